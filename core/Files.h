#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The engine's file-system helpers outside the streams. Every function that
// takes a file name resolves it first (ResolveDataPath, then the platform's
// case-insensitive lookup with either slash kind); DeleteFileByName alone
// skips ResolveDataPath (it never deletes in the language folder) but still
// finds the name with either slash and any letter case. Paths are relative
// to the working directory.

// Maps a data path to the path to open: the current language's folder
// (LocalizePath at GetLanguageIndex) when it holds the file (true), else the
// path as given (false).
bool ResolveDataPath(const char* path, std::string& resolved);
// The same for the given language.
bool ResolveDataPathForLanguage(const char* path, int32_t languageIndex, std::string& resolved);

// Loads maxBytes (-1: all) from offset into a new block one byte longer than
// the data, that byte a NUL, so text can be parsed in place. The count goes
// to size when given. Null when the file cannot be opened or the offset lies
// beyond its end. Release with FreeFileBuffer.
uint8_t* LoadFile(const char* path, uint32_t* size, uint32_t offset = 0, int maxBytes = -1);
// LoadFile through the shared buffer for small files; the block may be
// shared with other callers loading the same file and must not be changed.
// While the shared buffer is busy the data comes in a block of its own.
uint8_t* LoadFileShared(const char* path, uint32_t* size, uint32_t offset = 0, int maxBytes = -1);
void FreeFileBuffer(uint8_t* block);
bool IsSharedBufferFree();
void ReleaseSharedFileBuffer();

// Writes count bytes at offset. The file is replaced whole or not at all:
// the new contents go to a temporary file in the same folder, which is
// flushed to disk and renamed over the old one. Without truncate the old
// contents outside the written range are kept. False when anything failed;
// the old file is then untouched.
bool SaveFile(const char* path, const void* bytes, uint32_t count, uint32_t offset = 0,
              bool createFolder = false, bool truncate = true);
// Replaces the file whole, as SaveFile does, without a word when it cannot:
// for caches, which are simply not written where they cannot be.
bool SaveFileQuietly(const char* path, const void* bytes, uint32_t count);

std::FILE* OpenResolvedFile(const char* path, const char* mode);
// A file, folder or wildcard match exists. Null gives false.
bool FileExists(const char* path);
uint32_t GetFileSizeByName(const char* path);
// True when target must be rebuilt from source: false without a source,
// true without a target, else true when the source is not older.
bool IsFileOutOfDate(const char* target, const char* source);
bool DeleteFileByName(const char* path);
// Creates every folder up to the last separator ('\' or '/'); "X:" drive
// components are skipped. A folder path needs a trailing separator.
bool CreateDirectoryPath(const char* path);
void GetWorkingDirectory(std::string& out);
// The user's save folder for this game (the folder named by the active
// settings), ending in a separator; false when the documents folder could
// not be found (the text is built either way).
bool GetSaveFolder(std::string& out);
// The save folder of the given game-folder name.
bool GetSaveFolderFor(const char* gameFolderName, std::string& out);

// Appends folder + '/' + name for every file (not folder) whose name matches
// pattern ('*' and '?', letter case ignored); with recurse, subfolders whose
// names do not begin with '.' follow the folder's own files.
void ScanDirectory(const char* folder, const char* pattern, std::vector<std::string>& names,
                   bool recurse);
// ScanDirectory, then sorted by a case-insensitive comparison of the paths.
void ListFilesSorted(const char* folder, const char* pattern, std::vector<std::string>& names,
                     bool recurse);
bool MatchesWildcard(const char* name, const char* pattern);

// Just after the last '.', or null when there is none.
const char* GetFileExtension(const char* name);
// The path up to and including its last separator; empty when there is none
// or the only one is the first character.
void GetDirectoryOfPath(const char* path, std::string& out);
// Just after the last separator, or the whole path (a separator in the first
// character does not count).
const char* GetFileNameFromPath(const char* path);
// Reports a file that could not be opened or read; nothing is thrown.
void ThrowBadFileException(const char* name);
