#pragma once

#include <string>

namespace platform
{

// The user's "My Games" folder: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share. False when no home folder can be found; `out` then
// holds an empty text (paths built on it are relative to the working folder).
bool GetMyGamesFolder(std::string& out);

// The game's save folder: My Games + "/Ombrel Games/" + gameFolderName + "/".
// The result of GetMyGamesFolder; the text is built either way.
bool GetSaveFolder(const char* gameFolderName, std::string& out);

// Maps a data path to the file system. Both '\' and '/' separate components.
// Each component that does not exist under its exact name is looked up
// without regard to letter case in its folder; the data mixes "DATA/UI",
// "Data/ui" and "data/ui". True when the whole path names an existing file
// or folder; `out` then holds its real name. False otherwise, with `out` the
// resolved part followed by the rest as given (with '/' separators), so a
// file about to be created lands beside its existing folders.
bool ResolvePath(const char* path, std::string& out);

// The folder holding the running program, with no trailing '/'.
bool GetProgramFolder(std::string& out);

bool GetCurrentFolder(std::string& out);
bool SetCurrentFolder(const char* path);

// Creates every folder of `path` that is missing (the whole path is a
// folder). True when the folder exists afterwards.
bool CreateFolders(const std::string& path);

} // namespace platform
