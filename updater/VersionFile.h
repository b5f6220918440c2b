#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace updater
{

// One file or folder of the installation as the update server lists it.
struct CUpdateFileEntry
{
    std::string name; // relative to the game folder, parts separated by '\'
    uint32_t crc = 0;
    int32_t size = 0; // negative: a folder

    void SetName(const char* text) { name = text ? text : ""; }
    bool IsFolder() const { return size < 0; }
};

// "version.bin": magic, entry count, list size, list CRC-32, then the list
// as one bzip2 stream.
constexpr uint32_t kVersionFileMagic = 0xE701B210u;
constexpr size_t kVersionHeaderSize = 16;
// Bounds of what a version file may state: the list is decompressed into
// memory, and every entry takes at least a NUL and eight bytes.
constexpr uint32_t kMaxVersionListSize = 16 * 1024 * 1024;
constexpr size_t kMinEntryBytes = 9;

// Reads a version file held in memory. False, with a reason in errorText,
// for a wrong magic, a list size past the bound, a count the list cannot
// hold, a damaged stream, a CRC mismatch, or an entry name that could leave
// the game folder.
bool ReadVersionFile(const uint8_t* bytes, size_t size, std::vector<CUpdateFileEntry>& entries,
                     std::string* errorText = nullptr);

// Appends count entries read from list; false when the list ends before
// they do or a name is not safe.
bool ParseVersionFileList(uint32_t count, const uint8_t* list, size_t listSize,
                          std::vector<CUpdateFileEntry>& entries, std::string* errorText = nullptr);

// A name stays inside the game folder: not empty, not absolute (no leading
// separator, no drive colon), no ".." part. Either slash separates parts.
bool IsSafeEntryName(const std::string& name);

// The version file of entries (the server side's writer, used by tests and
// tools).
std::vector<uint8_t> WriteVersionFile(const std::vector<CUpdateFileEntry>& entries);

// The engine's CRC-32 over a whole buffer.
uint32_t ComputeCrc32(const void* bytes, size_t count);

// One bzip2 stream of bytes (the server's ".bz2" files).
std::vector<uint8_t> CompressBzip2(const void* bytes, size_t count);

} // namespace updater
