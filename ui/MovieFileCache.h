#pragma once

#include <cstdint>

// Movie files kept in memory up to a byte cap, so clips start without
// waiting for the disk. This build keeps no files.
class CMovieFileCache
{
public:
    static constexpr uint64_t kDefaultCap = 64ull * 1024 * 1024;

    CMovieFileCache() = default;
    ~CMovieFileCache() = default;
    CMovieFileCache(const CMovieFileCache&) = delete;
    CMovieFileCache& operator=(const CMovieFileCache&) = delete;

    void SetCap(uint64_t bytes) { m_Cap = bytes; }
    uint64_t GetCap() const { return m_Cap; }
    // Drops files until the cache fits its cap.
    void Trim();

private:
    uint64_t m_Cap = kDefaultCap;
};
