// ctest-labels: threads
#include "core/MemoryIOStream.h"
#include "core/Settings.h"
#include "tests/support/MovieClips.h"
#include "tests/support/TempDir.h"
#include "tests/ui/MovieTestRasterizer.h"
#include "ui/ManualTimer.h"
#include "ui/MovieCompanion.h"
#include "ui/MovieFileCache.h"
#include "ui/MovieFileEntry.h"
#include "ui/OMCachedBinkMovie.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace
{

constexpr uint32_t kCachedRed = 0xFFFF0000u;
constexpr uint32_t kCachedGreen = 0xFF00FF00u;
constexpr uint32_t kCachedBlue = 0xFF0000FFu;

class CachedMovieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setting is a pointer to this fixture's member, so TearDown clears it before the
        // member is destroyed.
        CSettings::SetActive(&m_Settings);
        // One accepted format of four bytes a pixel, which the four-byte copy in TexturePixel
        // relies on.
        m_Rasterizer.m_Accepted = {platform::GfxFormat::X8R8G8B8};
    }
    void TearDown() override { CSettings::SetActive(nullptr); }

    // Reads the first pixel only, enough for solid frames. The X byte of X8R8G8B8 carries no
    // colour, so it is forced to FF to compare with the constants. A missing texture gives opaque
    // black, which matches none of them.
    uint32_t TexturePixel(OMBinkMovie& movie)
    {
        auto* texture = m_Rasterizer.Of(movie.GetMaterial());
        uint32_t pixel = 0;
        if (texture)
            std::memcpy(&pixel, texture->pixels.data(), 4);
        return pixel | 0xFF000000u;
    }

    CSettings m_Settings;
    testing_support::CMovieTestRasterizer m_Rasterizer;
    CManualTimer m_Timer;
    testing_support::ScopedWorkingDir m_Dir;
};

} // namespace

// The game's movies read their clip and companion from the world's cache,
// hold both while open, and keep playing when the cache goes first.
TEST_F(CachedMovieTest, MoviesHoldTheirEntries)
{
    const auto clip = testing_support::WriteSolidClip(platform::MovieCodec::Ffv1, 8, 8,
                                                      {kCachedRed, kCachedGreen, kCachedBlue}, 10);
    std::ofstream("box.bik", std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
    // The companion says 64 x 32 while the clip is 8 x 8, so a width of 64 read back later can
    // only come from the companion file.
    CMovieCompanion companion;
    companion.m_DisplayWidth = 64;
    companion.m_DisplayHeight = 32;
    CMemoryIOStream stream;
    ASSERT_TRUE(companion.Serialize(stream, true));
    std::ofstream("box.oma", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.GetMemory()), stream.GetSize());

    OMCachedBinkMovie movie;
    EXPECT_FALSE(movie.Open("box.bik", true)) << "no cache";
    auto* cache = new CMovieFileCache;
    SetCurrentMovieFileCache(cache);
    EXPECT_FALSE(movie.Open("gone.bik", true));
    EXPECT_EQ(cache->GetEntryCount(), 0u);
    // The file on disk is "box.bik": opening must ignore case, while GetName keeps the spelling it
    // was given.
    ASSERT_TRUE(movie.Open("Box.BIK", true));
    EXPECT_EQ(movie.GetName(), "Box.BIK");
    ASSERT_NE(movie.GetClipEntry(), nullptr);
    ASSERT_NE(movie.GetCompanionEntry(), nullptr);
    // One reference is the cache's and one the movie's; deleting the cache below leaves 1.
    EXPECT_EQ(movie.GetClipEntry()->GetRefCount(), 2u);
    EXPECT_EQ(movie.GetMemorySize(), int32_t(clip.size())) << "the entry's size bounds the clip";
    EXPECT_EQ(movie.GetCompanion()->m_DisplayWidth, 64);

    // Unset first, so that the current cache never points at a deleted object.
    SetCurrentMovieFileCache(nullptr);
    delete cache;
    EXPECT_EQ(movie.GetClipEntry()->GetRefCount(), 1u);
    movie.SetTimer(&m_Timer, false);
    movie.Play(false);
    std::vector<uint32_t> shown;
    // Five ticks for three frames: PrepareFrame must return false on two of them, or the list
    // would be longer than expected.
    for (int tick = 0; tick < 5; ++tick)
    {
        m_Timer.m_Time += 0.1f;
        movie.Update(0.1f);
        if (movie.PrepareFrame())
            shown.push_back(TexturePixel(movie));
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{kCachedRed, kCachedGreen, kCachedBlue}));
    movie.ReleaseCacheEntries();
    EXPECT_EQ(movie.GetClipEntry(), nullptr);
}
