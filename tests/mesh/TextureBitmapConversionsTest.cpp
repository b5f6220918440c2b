/*
 * Checks the conversions that rewrite a bitmap's storage in place: ARGB to palette indices, and
 * ARGB to DXT3 and back. MakeBlocks supplies bitmaps of flat blocks, so that the expected indices
 * and colours can be written down exactly. CBlockRasterizer is passed as the device for the DXT3
 * conversions; it records its calls and can be told to fail. After a success the tests check
 * depth, masks, flags, offsets and sizes together, because a conversion has to change them in
 * step; after a refusal they check that the bitmap is as it was.
 */
#include "lighting/lightmaps/Palette.h"
#include "mesh/TextureBitmap.h"
#include "tests/mesh/BlockRasterizer.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using mesh_testing::CBlockRasterizer;
using mesh_testing::kA, mesh_testing::kB, mesh_testing::kG, mesh_testing::kR;

namespace
{
// The characters lie lowest byte first: 0x44 is D, and 0x33 in the top byte is 3.
constexpr uint32_t kFormatDXT3 = 0x33545844u; // "DXT3"

// A w x h ARGB bitmap whose 4 x 4 blocks (or 2 x 2 quadrants of a 4 x 4
// bitmap) take the colours in turn, row by row.
void MakeBlocks(CTextureBitmap& bitmap, uint32_t w, uint32_t h, uint32_t cell,
                const std::vector<uint32_t>& colors, uint32_t request)
{
    std::vector<uint32_t> pixels(size_t(w) * h);
    // w should be a multiple of cell, and colors must not be empty, since its size is a divisor
    // below. In an 8 x 8 bitmap with cells of 4, texel 6, 0 is in block 1 and texel 3, 7 in block
    // 2.
    const uint32_t across = w / cell;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = colors[((y / cell) * across + x / cell) % colors.size()];
    bitmap.InitFromPixels(pixels.data(), 4, w, h, kR, kG, kB, kA, request);
}
} // namespace

TEST(TextureBitmapConversions, PalettizeEveryLevel)
{
    CTextureBitmap bitmap;
    // The blue 0xFF0000F0 is not in the palette and has to fall to the nearest entry, 0xFF0000FF
    // at index 3.
    MakeBlocks(bitmap, 4, 4, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000F0u, 0x00123456u},
               CTextureBitmap::kHasMipLevels);
    ASSERT_EQ(bitmap.GetLevelCount(), 3u);
    const uint32_t palette[4] = {0x00000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    ASSERT_TRUE(bitmap.Palettize(CColorPalette({palette, palette + 4})));

    EXPECT_EQ(bitmap.GetBitsPerPixel(), 8u);
    // Or-ed together, one comparison shows that all four masks are 0: an index has no colour bits
    // of its own.
    EXPECT_EQ(bitmap.GetRedMask() | bitmap.GetGreenMask() | bitmap.GetBlueMask() |
                  bitmap.GetAlphaMask(),
              0u);
    EXPECT_TRUE(bitmap.GetFlags() & CTextureBitmap::kPalettised);
    EXPECT_FALSE(bitmap.GetFlags() & CTextureBitmap::kStandardARGB);
    // At one byte per texel the 4 x 4, 2 x 2 and 1 x 1 levels take 16, 4 and 1 bytes, so they
    // start at 0, 16 and 20 and end at 21.
    EXPECT_EQ(bitmap.GetTopLevelSize(), 16u);
    EXPECT_EQ(bitmap.GetLevelOffset(1), 16u);
    EXPECT_EQ(bitmap.GetLevelOffset(2), 20u);
    EXPECT_EQ(bitmap.GetDataSize(), 21u);
    EXPECT_EQ(bitmap.GetPaletteEntryCount(), 4u);

    // Level 0 and its box-filtered level 1 hold the quadrants' indices; the
    // transparent quadrant matches the transparent entry.
    const uint8_t expected0[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 0, 0, 3, 3, 0, 0};
    const uint8_t* level0 = bitmap.GetLevelData(0);
    ASSERT_NE(level0, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(level0, level0 + 16),
              std::vector<uint8_t>(expected0, expected0 + 16));
    const uint8_t* level1 = bitmap.GetLevelData(1);
    EXPECT_EQ(std::vector<uint8_t>(level1, level1 + 4), (std::vector<uint8_t>{1, 2, 3, 0}));
    // The last texel blends all four quadrants, so the test demands no more than an index inside
    // the palette.
    EXPECT_LT(bitmap.GetLevelData(2)[0], 4u);
    EXPECT_EQ(bitmap.GetTexel(0, 0, 0).GetWord(), 0xFFFF0000u);
    EXPECT_EQ(bitmap.GetTexel(1, 1, 1).GetWord(), 0x00000000u);
}

TEST(TextureBitmapConversions, PalettizeRefusesWhatItCannotIndex)
{
    testing_support::LogCapture log;
    const uint32_t palette[1] = {0xFFFFFFFFu};
    CTextureBitmap wide;
    const uint16_t pixels[4] = {1, 2, 3, 4};
    wide.InitFromPixels(pixels, 2, 2, 2, 0xF800, 0x7E0, 0x1F, 0, 0);
    EXPECT_FALSE(wide.Palettize(CColorPalette({palette, palette + 1})));
    EXPECT_EQ(wide.GetBitsPerPixel(), 16u);

    CTextureBitmap argb;
    MakeBlocks(argb, 4, 4, 4, {0xFF808080u}, 0);
    // An empty range and a default-made palette both offer no entry to map a pixel to.
    EXPECT_FALSE(argb.Palettize(CColorPalette({palette, palette + 0})));
    EXPECT_FALSE(argb.Palettize(CColorPalette()));
    EXPECT_EQ(argb.GetBitsPerPixel(), 32u);
    EXPECT_EQ(argb.GetTexel(1, 1, 0).GetWord(), 0xFF808080u);
    // Three refused calls give one line each. rfind with position 0 tests for a prefix.
    EXPECT_EQ(log.Lines().size(), 3u);
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.rfind("CTextureBitmap: ", 0), 0u) << line;
}

TEST(TextureBitmapConversions, Dxt3RoundTripThroughTheRasterizer)
{
    CBlockRasterizer rasterizer;
    CTextureBitmap bitmap;
    const std::vector<uint32_t> colors = {0xFFFF0000u, 0x8800FF00u, 0x000000FFu, 0xFFFFFFFFu};
    // The colour cells line up with the 4 x 4 blocks of DXT3, so no block mixes two colours.
    // Channels are 0 or 255 and alphas are multiples of 17 (0x88 is 8 x 17), values that 5-6-5
    // colour and four-bit alpha keep exactly.
    MakeBlocks(bitmap, 8, 8, 4, colors, CTextureBitmap::kHasMipLevels);
    ASSERT_EQ(bitmap.GetLevelCount(), 4u);

    ASSERT_TRUE(bitmap.ConvertToDXT3(&rasterizer));
    // The 2 x 2 and 1 x 1 levels are not compressed.
    ASSERT_EQ(rasterizer.m_Calls.size(), 2u);
    EXPECT_EQ(rasterizer.m_Calls[0].width, 8u);
    // The pitch is in bytes of the ARGB source: 8 x 4 = 32 here and 4 x 4 = 16 for the next level.
    EXPECT_EQ(rasterizer.m_Calls[0].pitch, 32u);
    EXPECT_EQ(rasterizer.m_Calls[1].width, 4u);
    EXPECT_EQ(rasterizer.m_Calls[1].pitch, 16u);
    for (const auto& call : rasterizer.m_Calls)
    {
        EXPECT_EQ(call.sourceFormat, 21u);
        EXPECT_EQ(call.destinationFormat, kFormatDXT3);
    }
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 8u);
    EXPECT_TRUE(bitmap.GetFlags() & CTextureBitmap::kDXT3);
    EXPECT_FALSE(bitmap.GetFlags() & CTextureBitmap::kStandardARGB);
    EXPECT_EQ(bitmap.GetAlphaMask() | bitmap.GetRedMask(), 0u);
    // The levels that were not compressed are gone. A 4 x 4 block takes 16 bytes, so 8 x 8 needs
    // four blocks or 64 bytes, 4 x 4 needs 16, and the total is 80.
    EXPECT_EQ(bitmap.GetLevelCount(), 2u);
    EXPECT_EQ(bitmap.GetTopLevelSize(), 64u);
    EXPECT_EQ(bitmap.GetLevelOffset(1), 64u);
    EXPECT_EQ(bitmap.GetDataSize(), 80u);

    // Converting back restores the pixel format but not the lost levels: two remain, of 8 x 8 x 4
    // = 256 and 4 x 4 x 4 = 64 bytes.
    ASSERT_TRUE(bitmap.ConvertFromDXT3(&rasterizer));
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 32u);
    EXPECT_EQ(bitmap.GetAlphaMask(), kA);
    EXPECT_EQ(bitmap.GetRedMask(), kR);
    EXPECT_FALSE(bitmap.GetFlags() & CTextureBitmap::kDXT3);
    EXPECT_TRUE(bitmap.GetFlags() & CTextureBitmap::kStandardARGB);
    // The decoded pixels hold both alpha 0 and alpha 0x88, so both flags have to be set.
    EXPECT_TRUE(bitmap.GetFlags() & CTextureBitmap::kHasTransparent);
    EXPECT_TRUE(bitmap.GetFlags() & CTextureBitmap::kHasTranslucent);
    EXPECT_EQ(bitmap.GetLevelCount(), 2u);
    EXPECT_EQ(bitmap.GetTopLevelSize(), 256u);
    EXPECT_EQ(bitmap.GetLevelOffset(1), 256u);
    EXPECT_EQ(bitmap.GetDataSize(), 320u);
    // Solid blocks come back exactly, alpha in steps of 17.
    EXPECT_EQ(bitmap.GetTexel(1, 2, 0).GetWord(), colors[0]);
    EXPECT_EQ(bitmap.GetTexel(6, 0, 0).GetWord(), colors[1]);
    EXPECT_EQ(bitmap.GetTexel(3, 7, 0).a, 0u);
    EXPECT_EQ(bitmap.GetTexel(7, 7, 0).GetWord(), colors[3]);
}

TEST(TextureBitmapConversions, Dxt3RefusalsLeaveTheBitmap)
{
    testing_support::LogCapture log;
    CBlockRasterizer rasterizer;
    CTextureBitmap argb;
    MakeBlocks(argb, 8, 8, 4, {0xFF336699u}, 0);

    EXPECT_FALSE(argb.ConvertToDXT3(nullptr));
    EXPECT_TRUE(log.Contains("ConvertToDXT3: Error - NULL Device!\n"));
    // The bitmap is not DXT3 either, but the missing device is what must be reported.
    EXPECT_FALSE(argb.ConvertFromDXT3(nullptr));
    EXPECT_TRUE(log.Contains("ConvertFromDXT3: Error - NULL Device!\n"));
    EXPECT_FALSE(argb.ConvertFromDXT3(&rasterizer));
    EXPECT_TRUE(log.Contains("Not DXT3.\n"));

    // The device now fails although the arguments are good, so the old pixels must survive until
    // the new ones are complete. The switch is put back at once, or the later conversions would
    // fail for the wrong reason.
    rasterizer.m_bFail = true;
    EXPECT_FALSE(argb.ConvertToDXT3(&rasterizer));
    rasterizer.m_bFail = false;
    EXPECT_EQ(argb.GetBitsPerPixel(), 32u);
    EXPECT_EQ(argb.GetDataSize(), 256u);
    EXPECT_EQ(argb.GetTexel(5, 5, 0).GetWord(), 0xFF336699u);

    // Nothing of 4 x 4 to compress.
    CTextureBitmap small;
    MakeBlocks(small, 2, 2, 2, {0xFF336699u}, 0);
    EXPECT_FALSE(small.ConvertToDXT3(&rasterizer));
    EXPECT_EQ(small.GetBitsPerPixel(), 32u);

    // A 24-bit bitmap is made 32-bit ARGB first.
    CTextureBitmap rgb;
    const uint8_t pixels[8 * 4 * 3] = {0x10, 0x20, 0x30};
    rgb.InitFromPixels(pixels, 3, 8, 4, kR, kG, kB, 0, 0);
    // Forgets the earlier calls, so that the count below is of this conversion alone.
    rasterizer.m_Calls.clear();
    ASSERT_TRUE(rgb.ConvertToDXT3(&rasterizer));
    ASSERT_EQ(rasterizer.m_Calls.size(), 1u);
    // 32 is 8 texels of 4 bytes, where the 24-bit rows would give 24. The 8 x 4 texels make two
    // blocks, hence 32 bytes of data.
    EXPECT_EQ(rasterizer.m_Calls[0].pitch, 32u);
    EXPECT_EQ(rgb.GetDataSize(), 32u);
    EXPECT_TRUE(rgb.GetFlags() & CTextureBitmap::kDXT3);
}
