#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

class CMovieFileEntry;

// Movie files kept whole in memory up to a byte cap, so that a clip opens
// at once when a screen shows it. Preload starts a file's read in the
// background; Get hands out the complete data with a reference for the
// caller. Entries are kept in least-recently-used order, and Trim evicts
// the oldest that no movie holds. Paths compare without regard to case.
class CMovieFileCache
{
public:
    static constexpr uint64_t kDefaultCap = 64ull * 1024 * 1024;

    CMovieFileCache() = default;
    // Entries that movies still hold live on until they release them.
    ~CMovieFileCache();
    CMovieFileCache(const CMovieFileCache&) = delete;
    CMovieFileCache& operator=(const CMovieFileCache&) = delete;

    void SetCap(uint64_t bytes) { m_Cap = bytes; }
    uint64_t GetCap() const { return m_Cap; }
    // Drops files until the cache fits its cap; files that movies hold stay.
    void Trim();

    // Makes sure the file is cached and its read started.
    void Preload(const char* path);
    // The complete file with one reference for the caller (who releases it),
    // or null when it cannot be read; a file that fails leaves nothing behind.
    CMovieFileEntry* Get(const char* path);
    void ReleaseAll();

    uint64_t GetTotal() const { return m_Total; }
    size_t GetEntryCount() const { return m_Map.size(); }
    // The entries from most to least recently used.
    const std::list<CMovieFileEntry*>& GetRecencyList() const { return m_Recency; }

private:
    struct NoCaseHash
    {
        size_t operator()(const std::string& text) const;
    };
    struct NoCaseEqual
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    // Takes the entry out of the map and the list and drops the cache's
    // reference.
    void Evict(CMovieFileEntry* entry);

    std::unordered_map<std::string, CMovieFileEntry*, NoCaseHash, NoCaseEqual> m_Map;
    std::list<CMovieFileEntry*> m_Recency; // front: most recently used
    uint64_t m_Total = 0;
    uint64_t m_Cap = kDefaultCap;
};

// The cache of the running world (null when none); the world that owns it
// sets it and clears it again.
CMovieFileCache* GetCurrentMovieFileCache();
void SetCurrentMovieFileCache(CMovieFileCache* cache);
