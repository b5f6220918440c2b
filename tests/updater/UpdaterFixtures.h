#pragma once

// Server trees and install folders for the updater's tests, made with the
// updater's own writers.

#include "tests/support/LoopbackHttpServer.h"
#include "updater/AuthCode.h"
#include "updater/StringTable.h"
#include "updater/VersionFile.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace updater_tests
{

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

inline updater::CUpdateFileEntry Entry(const std::string& name, const std::string& contents)
{
    updater::CUpdateFileEntry entry;
    entry.name = name;
    entry.size = int32_t(contents.size());
    entry.crc = updater::ComputeCrc32(contents.data(), contents.size());
    return entry;
}

inline std::string Bzip2(const std::string& contents)
{
    return Text(updater::CompressBzip2(contents.data(), contents.size()));
}

// Names of files in a folder tree that are left-over temporary files.
inline std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        if (item.path().filename().string().find(".part-") != std::string::npos)
            found.push_back(item.path().string());
    return found;
}

// "Updater.ini" for a server and path, with a valid code unless one is given.
inline void WriteIni(const std::filesystem::path& folder, const std::string& server,
                     const std::string& path, std::string code = std::string())
{
    if (code.empty())
        code = updater::ComputeAuthCode(server, path);
    WriteFile(folder / "Updater.ini", "[Updates]\nUpdateServer=" + server + "\nUpdatePath=" + path +
                                          "\nAuthCode=" + code + "\n");
}

// Loads the built-in texts once, with CR LF line breaks as the launcher does.
inline void UseBuiltInTexts()
{
    static const bool s_Loaded = []
    {
        updater::CStringTable& table = updater::GetStringTable();
        table.SetCrLfLineBreaks(true);
        table.RefreshEntries();
        table.LoadFromText(updater::kBuiltInStringTable);
        return true;
    }();
    (void)s_Loaded;
}

} // namespace updater_tests
