/*
 * Checks how a full-screen display mode, an adapter and a depth format are chosen. The search
 * tests first fill an adapter list with made-up modes, then run the search through the fixture's
 * helper or call the lower-level functions directly, and finally read the chosen mode, the picture
 * size and the logged text. The list has to be filled before the call, since the functions under
 * test receive only an adapter index. The depth format test stands apart from the fixture and
 * compares the choice with the platform's own format checks.
 */
#include "render/DisplayModes.h"
#include "platform/gfx/GfxFormat.h"
#include "render/D3DDevice.h"
#include "tests/support/DisplayModeList.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using platform::GfxDisplayMode;
using platform::GfxFormat;
using testing_support::CDisplayModeList;
using testing_support::Mode16;
using testing_support::Mode32;

namespace
{
class DisplayModeSearch : public ::testing::Test
{
protected:
    // The full-screen search for an 800 x 600 (or given) picture at 32 bits.
    bool Choose(int32_t width = 800, int32_t height = 600, const int32_t* requested = nullptr,
                bool acceptInexact = true, int32_t bits = 32)
    {
        // Always searches adapter 0, so only the first adapter a test adds matters here. Each call
        // writes into the same m_Choice, so check one result before asking for the next.
        return ChooseFullScreenMode(0, bits, width, height, requested, acceptInexact, m_Choice);
    }

    CDisplayModeList m_Modes;
    CDisplayModeChoice m_Choice;
    testing_support::LogCapture m_Log;
};
} // namespace

TEST_F(DisplayModeSearch, ExactSizePrefersTheHigherRefreshRate)
{
    // The 75 Hz mode sits between the 60 and 70 Hz ones, so taking simply the first or the last
    // match would fail.
    m_Modes.AddAdapter("Card", {Mode32(800, 600, 60), Mode32(1024, 768, 60), Mode32(1024, 768, 75),
                                Mode32(1024, 768, 70)});
    ASSERT_TRUE(Choose(1024, 768));
    EXPECT_EQ(m_Choice.m_Mode.Width, 1024u);
    EXPECT_EQ(m_Choice.m_Mode.Height, 768u);
    EXPECT_EQ(m_Choice.m_Mode.RefreshRate, 75u);
    EXPECT_FALSE(m_Choice.m_bLetterbox);
    EXPECT_EQ(m_Choice.m_ContentWidth, 1024u);
    EXPECT_EQ(m_Choice.m_ContentHeight, 768u);
}

TEST_F(DisplayModeSearch, PickScoresWasteAndTiesGoToTheEarlierMode)
{
    const std::vector<GfxDisplayMode> modes = {Mode32(1280, 1024), Mode32(1024, 768),
                                               Mode32(1152, 864), Mode32(1024, 768),
                                               Mode32(640, 480)};
    uint32_t score = 0;
    EXPECT_EQ(PickDisplayMode(800, 600, modes, score), 1); // the smallest that fits
    // The score is the number of unused pixels: 224 x 768 + 168 x 800 = 306432, the same as 1024 x
    // 768 - 800 x 600. By that measure 1152 x 864 wastes 515328, so it loses.
    EXPECT_EQ(score, (1024u - 800u) * 768u + (768u - 600u) * 800u);
    EXPECT_EQ(PickDisplayMode(1024, 768, modes, score), 1); // equal twins: the earlier
    EXPECT_EQ(score, 0u);
    EXPECT_EQ(PickDisplayMode(1600, 1200, modes, score), -1);
    // When nothing fits, the index is -1 and the score is set as well, not left at the 0 of the
    // previous call.
    EXPECT_EQ(score, kNoModeScore);
}

TEST_F(DisplayModeSearch, SmallerPictureInALargerModeIsLetterboxedAndCentred)
{
    m_Modes.AddAdapter("Card", {Mode32(1280, 1024), Mode32(1024, 768)});
    ASSERT_TRUE(Choose(800, 600));
    EXPECT_EQ(m_Choice.m_Mode.Width, 1024u);
    EXPECT_TRUE(m_Choice.m_bLetterbox);
    // The screen size follows the mode, while the content size stays that of the picture.
    EXPECT_EQ(m_Choice.m_ScreenWidth, 1024u);
    EXPECT_EQ(m_Choice.m_ScreenHeight, 768u);
    EXPECT_EQ(m_Choice.m_ContentWidth, 800u);
    EXPECT_EQ(m_Choice.m_ContentHeight, 600u);

    // Not accepting inexact modes, 800 x 600 itself is the last resort.
    EXPECT_FALSE(Choose(800, 600, nullptr, false));
    EXPECT_TRUE(m_Log.Contains("Error in D3DRasterizer Init!\n"));
    EXPECT_NE(std::string(m_Choice.m_pErrorText).find("at least an 800x600 mode"),
              std::string::npos);
}

TEST_F(DisplayModeSearch, InexactModesRefusedFallBackTo800x600)
{
    m_Modes.AddAdapter("Card", {Mode32(800, 600), Mode32(1280, 1024)});
    // 1280 x 1024 would hold the picture but is not exact, so the search drops to 800 x 600 and
    // the content shrinks with it.
    ASSERT_TRUE(Choose(1024, 768, nullptr, false));
    EXPECT_EQ(m_Choice.m_Mode.Width, 800u);
    EXPECT_EQ(m_Choice.m_ContentWidth, 800u);
    EXPECT_EQ(m_Choice.m_ContentHeight, 600u);
    EXPECT_TRUE(m_Choice.m_bLetterbox); // the mode is not the picture's configured size

    // Accepted, the larger mode is used for the configured picture.
    ASSERT_TRUE(Choose(1024, 768, nullptr, true));
    EXPECT_EQ(m_Choice.m_Mode.Width, 1280u);
    EXPECT_EQ(m_Choice.m_ContentWidth, 1024u);
}

TEST_F(DisplayModeSearch, RequestedSizeOnlyWhenAtLeastThePictures)
{
    m_Modes.AddAdapter("Card", {Mode32(800, 600), Mode32(1024, 768), Mode32(640, 480)});
    const int32_t larger[2] = {1024, 768};
    ASSERT_TRUE(Choose(800, 600, larger));
    EXPECT_EQ(m_Choice.m_Mode.Width, 1024u); // the request drives the mode
    EXPECT_TRUE(m_Choice.m_bLetterbox);      // the picture stays the configured one
    EXPECT_EQ(m_Choice.m_ContentWidth, 800u);

    // The adapter does have a 640 x 480 mode, so the request is passed over for being smaller than
    // the picture, not for being unavailable.
    const int32_t smaller[2] = {640, 480};
    ASSERT_TRUE(Choose(800, 600, smaller));
    EXPECT_EQ(m_Choice.m_Mode.Width, 800u);
    EXPECT_FALSE(m_Choice.m_bLetterbox);

    // Were the width alone compared, this request would lead to the 1024 x 768 mode; its height of
    // 500 is below 600, so 800 x 600 is chosen.
    const int32_t narrower[2] = {1024, 500}; // larger one way only: ignored
    ASSERT_TRUE(Choose(800, 600, narrower));
    EXPECT_EQ(m_Choice.m_Mode.Width, 800u);
}

TEST_F(DisplayModeSearch, MissingDepthRetriesTheOtherAndSaysSo)
{
    m_Modes.AddAdapter("Card", {Mode32(800, 600)});
    ASSERT_TRUE(Choose(800, 600, nullptr, true, 16));
    EXPECT_TRUE(
        m_Log.Contains("CD3DRasterizer: No display mode found for 16bpp - trying for 32bpp\n"));
    EXPECT_EQ(m_Choice.m_Mode.Format, GfxFormat::X8R8G8B8);

    // Without this the old card would become adapter 1, and the search would still find the 32-bit
    // card at index 0.
    m_Modes.m_Adapters.clear();
    m_Modes.AddAdapter("Old card", {Mode16(800, 600)});
    m_Log.Clear();
    ASSERT_TRUE(Choose(800, 600, nullptr, true, 32));
    EXPECT_TRUE(m_Log.Contains("No display mode found for 32bpp - trying for 16bpp\n"));
    EXPECT_EQ(m_Choice.m_Mode.Format, GfxFormat::R5G6B5);
}

TEST_F(DisplayModeSearch, NoModeAtAllIsAnError)
{
    // The adapter exists but lists nothing, so neither depth can succeed. This gives a different
    // error from the one for having modes that are all unsuitable.
    m_Modes.AddAdapter("Card", {});
    EXPECT_FALSE(Choose());
    EXPECT_TRUE(m_Log.Contains("Error in D3DRasterizer Init - no display modes available!\n"));
    EXPECT_NE(std::string(m_Choice.m_pErrorText).find("hardware acceleration"), std::string::npos);
}

TEST_F(DisplayModeSearch, ModesAreListedFormatByFormatForTheDepth)
{
    const GfxDisplayMode a1{640, 480, 60, GfxFormat::A1R5G5B5};
    const GfxDisplayMode x1{800, 600, 60, GfxFormat::X1R5G5B5};
    const GfxDisplayMode argb{1024, 768, 60, GfxFormat::A8R8G8B8};
    // A1R5G5B5 is added before X1R5G5B5 yet must come out after it: the order comes from the
    // formats, not from the adapter's list.
    m_Modes.AddAdapter("Card", {a1, Mode32(800, 600), x1, argb, Mode16(1024, 768)});
    std::vector<GfxDisplayMode> modes;
    EnumerateDisplayModes(0, 32, modes);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].Format, GfxFormat::X8R8G8B8);
    EXPECT_EQ(modes[1].Format, GfxFormat::A8R8G8B8);
    EnumerateDisplayModes(0, 16, modes);
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[0].Format, GfxFormat::R5G6B5);
    EXPECT_EQ(modes[1].Format, GfxFormat::X1R5G5B5);
    EXPECT_EQ(modes[2].Format, GfxFormat::A1R5G5B5);
    // The vector still holds three modes from the call before, so this also shows that old
    // contents are cleared.
    EnumerateDisplayModes(1, 32, modes); // no such adapter
    EXPECT_TRUE(modes.empty());
}

TEST_F(DisplayModeSearch, BadAdapterFallsBackToTheFirst)
{
    m_Modes.AddAdapter("First", {Mode32(800, 600)});
    m_Modes.AddAdapter("Second", {Mode32(1024, 768)});
    EXPECT_EQ(GetD3DAdapterCount(), 2u);
    EXPECT_EQ(ChooseAdapter(1), 1u);
    // With two adapters the valid indices are 0 and 1; 2 is the first one past the end.
    EXPECT_EQ(ChooseAdapter(2), 0u);
    EXPECT_EQ(ChooseAdapter(-1), 0u);
    EXPECT_EQ(GetAdapterDescription(1), "Second");
    EXPECT_EQ(GetAdapterDescription(2), "Bad Adapter Count");
}

TEST(DepthFormats, OrderFollowsTheDisplayDepth)
{
    using F = GfxFormat;
    std::vector<F> order;
    GetDepthFormatOrder(F::R5G6B5, order);
    // Formats of the display's own depth group come first and the other group follows; the order
    // inside each group is the same for both displays.
    EXPECT_EQ(order, (std::vector<F>{F::D16, F::D16Lockable, F::D15S1, F::D32, F::D24X8, F::D24S8,
                                     F::D24X4S4}));
    GetDepthFormatOrder(F::X8R8G8B8, order);
    EXPECT_EQ(order, (std::vector<F>{F::D32, F::D24X8, F::D24S8, F::D24X4S4, F::D16, F::D16Lockable,
                                     F::D15S1}));

    // What the device takes is the first usable one of that order.
    const F deep = ChooseDepthFormat(F::X8R8G8B8);
    EXPECT_NE(deep, F::Unknown);
    GetDepthFormatOrder(F::X8R8G8B8, order);
    for (F format : order)
    {
        // Formats after the chosen one may be usable too, so only those ahead of it are checked.
        if (format == deep)
            break;
        // An earlier format may be passed over if it fails either test: as a depth surface, or
        // paired with this display format.
        EXPECT_FALSE(platform::GfxCheckFormat(platform::kGfxUsageDepthStencil,
                                              platform::GfxResourceType::Surface, format) &&
                     platform::GfxCheckDepthStencilMatch(F::X8R8G8B8, format));
    }
}
