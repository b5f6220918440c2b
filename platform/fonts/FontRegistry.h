#pragma once

#include <string>
#include <vector>

namespace platform
{

// The font files the game adds for its own use while it runs (its shipped
// ".ttf" faces). CFontFace looks for a family among them as among the files
// of its font folder. Registering a file twice keeps one entry; the list is
// shared by every thread.
void RegisterFontFile(const std::string& path);
// False when the file was not registered.
bool UnregisterFontFile(const std::string& path);
std::vector<std::string> GetRegisteredFontFiles();

} // namespace platform
