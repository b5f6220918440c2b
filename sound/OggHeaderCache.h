#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The Ogg header pages shared by the on-the-fly cache's ".cgg" files, each
// under the CRC-32 of its bytes. Its index file "OTF_Cache.dat" holds a
// version byte (0), the entry count, and per entry the key, the header
// length and the header bytes, integers little-endian. Lookups, additions
// and the index are guarded: files load on the main and the preload thread.
class OggHeaderCache
{
public:
    // The key of the bytes; an existing entry is kept.
    uint32_t AddHeader(const std::vector<uint8_t>& header);
    // False when the key is unknown.
    bool GetHeader(uint32_t key, std::vector<uint8_t>& header) const;
    size_t GetEntryCount() const;

    // Reading first empties the cache. A file that does not open leaves it
    // empty; a wrong version, a short file or a key that does not match its
    // bytes empties it too (false, with a line).
    bool ReadIndex(const char* path);
    bool ReadIndexBytes(const uint8_t* bytes, size_t size);
    // Replaces the index file whole or not at all.
    bool WriteIndex(const char* path);
    std::vector<uint8_t> WriteIndexBytes() const;

private:
    mutable std::mutex m_Lock;
    std::unordered_map<uint32_t, std::vector<uint8_t>> m_Entries;
};

// The process's cache, made by the first cache file loaded; null before.
OggHeaderCache* GetHeaderCache();
// Replaces the cache with an empty one and reads the index into it.
void OpenHeaderCache();
// Writes the index when the cache exists.
bool SaveHeaderIndex();
// Deletes the cache; with create, makes an empty one.
void ResetHeaderCache(bool create);

// Where the cache's files go: the data path's place under the user's cache
// folder ($XDG_CACHE_HOME, else ~/.cache, then "Ombrel Games/Tessaro/"),
// never the data folder, which is not the game's to write.
std::string GetOggCacheFolder();
std::string GetOggCacheWritePath(const std::string& dataPath);
// The existing cache file for a data path: beside it (shipped with the data)
// first, else in the user's cache folder; empty when none.
std::string FindOggCacheFile(const std::string& dataPath);
// The index path to read: the written one when it exists, else the one the
// data ships.
std::string GetOggCacheIndexPath(bool forWriting);
