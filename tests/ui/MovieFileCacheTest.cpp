// ctest-labels: threads
#include "ui/MovieFileCache.h"
#include "tests/support/TempDir.h"
#include "ui/MovieFileEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

class MovieFileCacheTest : public ::testing::Test
{
protected:
    // A file of size bytes counting up from seed; its path.
    std::string Write(const std::string& name, size_t size, uint8_t seed = 0)
    {
        const std::string path = (m_Dir.Path() / name).string();
        std::vector<char> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(uint8_t(seed + i));
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(size));
        return path;
    }
    std::string PathOf(const std::string& name) const { return (m_Dir.Path() / name).string(); }

    // The names of the cached files from most to least recently used.
    static std::vector<std::string> Order(const CMovieFileCache& cache)
    {
        std::vector<std::string> names;
        for (const CMovieFileEntry* entry : cache.GetRecencyList())
            names.push_back(entry->GetPath().substr(entry->GetPath().rfind('/') + 1));
        return names;
    }

    testing_support::TempDir m_Dir;
};

using Names = std::vector<std::string>;

} // namespace

// One entry per file whatever the letter case of the path asked for: one
// read into one block on a 64-byte boundary.
TEST_F(MovieFileCacheTest, PathsDifferingInCaseShareOneEntry)
{
    std::filesystem::create_directories(m_Dir.Path() / "Movies");
    const std::string path = Write("Movies/Intro.BIK", 1000, 7);
    CMovieFileCache cache;
    cache.Preload(path.c_str());
    const std::string lower = PathOf("Movies/intro.bik");
    CMovieFileEntry* entry = cache.Get(lower.c_str());
    ASSERT_NE(entry, nullptr);
    CMovieFileEntry* again = cache.Get(PathOf("MOVIES/INTRO.bik").c_str());
    EXPECT_EQ(again, entry);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    EXPECT_EQ(cache.GetTotal(), 1000u);
    EXPECT_EQ(entry->GetRefCount(), 3u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(entry->GetData()) % 64, 0u);
    ASSERT_EQ(entry->GetSize(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(entry->GetData()[i], uint8_t(7 + i)) << i;
    EXPECT_FALSE(entry->IsReading());
    entry->Release();
    again->Release();
}

// A file that cannot be read gives null and leaves the cache as it was.
TEST_F(MovieFileCacheTest, UnreadableFilesLeaveNothingBehind)
{
    const std::string kept = Write("kept.bik", 300);
    Write("empty.bik", 0);
    std::filesystem::create_directories(m_Dir.Path() / "folder.bik");
    CMovieFileCache cache;
    cache.Preload(kept.c_str());
    for (const char* name : {"missing.bik", "empty.bik", "folder.bik"})
    {
        EXPECT_EQ(cache.Get(PathOf(name).c_str()), nullptr) << name;
        EXPECT_EQ(cache.GetEntryCount(), 1u) << name;
        EXPECT_EQ(cache.GetTotal(), 300u) << name;
    }
    EXPECT_EQ(cache.Get(nullptr), nullptr);
}

// Over the cap, the least recently used entries that no movie holds go
// first; a held entry moves to the front instead.
TEST_F(MovieFileCacheTest, EvictionSparesHeldEntries)
{
    CMovieFileCache cache;
    cache.SetCap(350);
    for (const char* name : {"a", "b", "c"})
        cache.Preload(Write(name, 100).c_str());
    CMovieFileEntry* a = cache.Get(PathOf("a").c_str()); // held, and most recent
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Order(cache), (Names{"a", "c", "b"}));

    cache.Preload(Write("d", 100).c_str()); // 400 > 350: b goes
    EXPECT_EQ(Order(cache), (Names{"d", "a", "c"}));
    cache.SetCap(150);
    cache.Trim(); // c goes; a is held and moves to the front; d goes
    EXPECT_EQ(Order(cache), (Names{"a"}));
    EXPECT_EQ(cache.GetTotal(), 100u);
    EXPECT_EQ(a->GetData()[99], uint8_t(99));
    a->Release();
}

// With every entry held, one pass looks at each once and the total stays
// above the cap.
TEST_F(MovieFileCacheTest, TrimStopsAfterOnePassWhenAllAreHeld)
{
    CMovieFileCache cache;
    std::vector<CMovieFileEntry*> held;
    for (const char* name : {"a", "b", "c"})
    {
        Write(name, 100);
        held.push_back(cache.Get(PathOf(name).c_str()));
        ASSERT_NE(held.back(), nullptr);
    }
    cache.SetCap(10);
    cache.Trim();
    EXPECT_EQ(cache.GetTotal(), 300u);
    EXPECT_EQ(Order(cache), (Names{"c", "b", "a"}));
    for (CMovieFileEntry* entry : held)
        entry->Release();
    cache.Trim(); // now nobody holds them
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    EXPECT_EQ(cache.GetTotal(), 0u);
}

// A held entry outlives the cache; entries still being read when they are
// evicted or the cache goes end their read first.
TEST_F(MovieFileCacheTest, EntriesEndCleanlyWhileReadsRun)
{
    const size_t big = 8u << 20;
    const std::string large = Write("large.bik", big, 3);
    const std::string small = Write("small.bik", 64, 1);
    for (int round = 0; round < 4; ++round)
    {
        auto* cache = new CMovieFileCache;
        CMovieFileEntry* kept = cache->Get(small.c_str());
        ASSERT_NE(kept, nullptr);
        cache->SetCap(big / 2);
        cache->Preload(large.c_str()); // over the cap: evicted at once, likely mid-read
        EXPECT_EQ(cache->GetEntryCount(), 1u);
        cache->SetCap(big * 2);
        cache->Preload(large.c_str()); // read again; the cache goes while it runs
        delete cache;
        EXPECT_EQ(kept->GetRefCount(), 1u);
        EXPECT_EQ(kept->GetData()[63], uint8_t(64));
        kept->Release();
    }
}

TEST_F(MovieFileCacheTest, TheCurrentCacheIsPublished)
{
    EXPECT_EQ(GetCurrentMovieFileCache(), nullptr);
    CMovieFileCache cache;
    SetCurrentMovieFileCache(&cache);
    EXPECT_EQ(GetCurrentMovieFileCache(), &cache);
    SetCurrentMovieFileCache(nullptr);
}
