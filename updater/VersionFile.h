#pragma once

#include <atomic>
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
// Bounds of one name: an installation's tree is shallow, and each level of
// a name costs a look at the disk.
constexpr size_t kMaxEntryNameLength = 512;
constexpr size_t kMaxEntryNameParts = 32;
constexpr size_t kMaxEntryNamePartLength = 255;

// Reads a version file held in memory. False, with a reason in errorText,
// for a wrong magic, a list size past the bound, a count the list cannot
// hold, a damaged stream, a CRC mismatch, an entry name that could leave
// the game folder or is past the bounds, or two names for the same local
// file (see EntryNameKey). A raised cancel flag stops the reading (false).
bool ReadVersionFile(const uint8_t* bytes, size_t size, std::vector<CUpdateFileEntry>& entries,
                     std::string* errorText = nullptr, const std::atomic<bool>* cancel = nullptr);

// Appends count entries read from list; false when the list ends before
// they do, a name is not safe, two names are the same file or the cancel
// flag is raised.
bool ParseVersionFileList(uint32_t count, const uint8_t* list, size_t listSize,
                          std::vector<CUpdateFileEntry>& entries, std::string* errorText = nullptr,
                          const std::atomic<bool>* cancel = nullptr);

// A name stays inside the game folder: not empty, not absolute (no leading
// separator, no drive colon), no ".." part. Either slash separates parts.
// It also keeps to the bounds: at most kMaxEntryNameLength characters,
// kMaxEntryNameParts parts, kMaxEntryNamePartLength characters a part.
bool IsSafeEntryName(const std::string& name);

// What a name is on a disk that finds names without regard to case: lower
// case, one '/' between parts, no empty parts. Two entries with the same
// key would overwrite each other at every run.
std::string EntryNameKey(const std::string& name);

// The version file of entries (the server side's writer, used by tests and
// tools).
std::vector<uint8_t> WriteVersionFile(const std::vector<CUpdateFileEntry>& entries);

// The engine's CRC-32 over a whole buffer.
uint32_t ComputeCrc32(const void* bytes, size_t count);

// One bzip2 stream of bytes (the server's ".bz2" files).
std::vector<uint8_t> CompressBzip2(const void* bytes, size_t count);

} // namespace updater
