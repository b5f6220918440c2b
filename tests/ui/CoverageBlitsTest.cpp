/*
 * Checks the steps that turn ink drawn in a 24-bit scratch bitmap into coloured pixels on a target
 * surface. Ink is reduced to coverage values in the scratch bitmap's alpha plane, and
 * BlendCoverage then mixes a colour into the target by that plane. The reductions are fed ink
 * directly, while the blending tests fill the plane by hand, so each stage is checked without the
 * other. Rectangles include their right and bottom edges throughout, so {0, 0, 4, 0} is five
 * pixels wide and one high.
 */
#include "ui/CoverageBlits.h"
#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "assets/bitmap/OMGenericDibImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// A 24-bit scratch bitmap with its coverage plane.
std::unique_ptr<OMGenericDibImpl> MakeCoverageScratch(int width, int height)
{
    auto scratch = std::make_unique<OMGenericDibImpl>();
    EXPECT_TRUE(scratch->CreatePixels(width, height, 24));
    scratch->CreateAlphaPlane(0);
    return scratch;
}

// All three bytes get the same value, so the coverage expected does not depend on which channel a
// reduction reads.
void SetInk(OMGenericDibImpl& scratch, int x, int y, uint8_t ink)
{
    uint8_t* pixel = scratch.GetRow(y) + x * 3;
    pixel[0] = pixel[1] = pixel[2] = ink;
}

// The plane is indexed with the bitmap's width as its stride, without row padding; pixel rows go
// through GetRow instead.
uint8_t Coverage(const OMGenericDibImpl& scratch, int x, int y)
{
    return scratch.GetAlphaPlane()[y * scratch.m_Width + x];
}

} // namespace

TEST(CoverageBlits, ReductionsAverageBlocksFromTheFirstPixel)
{
    // The ink is a 2 x 2 block of 255 in the top left corner and a full-height column of 160 at x
    // = 4; the rest is 0.
    auto scratch = MakeCoverageScratch(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            SetInk(*scratch, x, y, uint8_t(x < 2 && y < 2 ? 255 : x == 4 ? 160 : 0));

    // The rectangle gives only the size: its position is not used.
    ReduceCoverage1(*scratch, {5, 5, 6, 5});
    // The rectangle is 6 - 5 + 1 = 2 wide and one high. The ink at (5, 5) and (6, 5) is 0, so 255
    // here shows that reading starts at the first pixel.
    EXPECT_EQ(Coverage(*scratch, 0, 0), 255);
    EXPECT_EQ(Coverage(*scratch, 1, 0), 255);
    EXPECT_EQ(Coverage(*scratch, 2, 0), 0);
    EXPECT_EQ(Coverage(*scratch, 0, 1), 0) << "one row only";

    scratch->CreateAlphaPlane(0);
    ReduceCoverage2(*scratch, {0, 0, 7, 7}); // 4 x 4 coverage values
    EXPECT_EQ(Coverage(*scratch, 0, 0), 255);
    EXPECT_EQ(Coverage(*scratch, 1, 0), 0);
    // The block covers x 4 to 5, and only column 4 has ink: (160 + 160 + 0 + 0) / 4 = 80.
    EXPECT_EQ(Coverage(*scratch, 2, 0), 80);
    EXPECT_EQ(Coverage(*scratch, 2, 3), 80);
    EXPECT_EQ(Coverage(*scratch, 4, 0), 0) << "outside the reduced size";

    scratch->CreateAlphaPlane(0);
    ReduceCoverage4(*scratch, {0, 0, 4, 4}); // (4 + 4) / 4 = 2 values a side
    // Four of the sixteen pixels hold 255, and integer division drops the fraction: 1020 / 16 =
    // 63. The next block has four pixels of 160, giving 40.
    EXPECT_EQ(Coverage(*scratch, 0, 0), 255 * 4 / 16);
    EXPECT_EQ(Coverage(*scratch, 1, 0), 160 * 4 / 16);
    EXPECT_EQ(Coverage(*scratch, 1, 1), 160 * 4 / 16);
    EXPECT_EQ(Coverage(*scratch, 2, 0), 0);

    // A rectangle larger than the scratch bitmap reads and writes inside it.
    ReduceCoverage4(*scratch, {0, 0, 400, 400});
    ReduceCoverage1(*scratch, {0, 0, 400, 400});
}

TEST(CoverageBlits, ClearScratchAreaRoundsToTheReduction)
{
    const struct
    {
        // Sizes round up to whole blocks of 1 << shift pixels, then stop at the bitmap's edge.
        // With shift 2, a rectangle 5 wide and 1 high clears 8 x 4; with shift 0, one of 100 x 100
        // clears the 10 x 10 there are. The area starts at (0, 0) even for the rectangle at (3,
        // 3).
        int shift;
        OMRect rect;
        int width, height; // area cleared
    } cases[] = {
        {0, {3, 3, 5, 4}, 3, 2}, {1, {0, 0, 2, 2}, 4, 4},     {2, {0, 0, 4, 0}, 8, 4},
        {2, {0, 0, 3, 3}, 4, 4}, {0, {0, 0, 99, 99}, 10, 10},
    };
    for (const auto& item : cases)
    {
        auto scratch = MakeCoverageScratch(10, 10);
        for (int y = 0; y < 10; ++y)
            std::memset(scratch->GetRow(y), 0xFF, 30);
        ClearScratchArea(*scratch, item.rect, item.shift);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(scratch->GetRow(y)[x * 3 + 2],
                          x < item.width && y < item.height ? 0 : 0xFF)
                    << "shift " << item.shift << " at " << x << "," << y;
    }
}

TEST(CoverageBlits, BlendCoverageAtEveryDepth)
{
    // Coverage 255, 0, 4, 128 and 200 in a row.
    auto scratch = MakeCoverageScratch(5, 1);
    // Full, none, a value too small to count at five bits, and two in between.
    const uint8_t plane[5] = {255, 0, 4, 128, 200};
    std::memcpy(scratch->GetAlphaPlane(), plane, 5);
    const uint32_t colour = 0x00FF8040u; // red FF, green 80, blue 40
    // 24 and 32 bits: each byte (pixel x (255 - c) + colour x c) >> 8.
    auto mix = [](uint32_t pixel, uint32_t c)
    {
        // The top byte passes through unmixed. The table does not use this formula for coverage
        // 255 or 0, because it would lose a step: 255 x 255 >> 8 is 254, yet full coverage must
        // give exactly FF and zero coverage must leave the pixel as it was.
        uint32_t out = pixel & 0xFF000000u;
        for (int shift : {0, 8, 16})
            out |= (((pixel >> shift & 0xFF) * (255 - c) + (colour >> shift & 0xFF) * c) >> 8)
                   << shift;
        return out;
    };
    const struct
    {
        int bits;
        int bytesPerPixel;
        uint32_t background;
        // The 15 and 16-bit values fit coverage scaled to 0..31 (128 gives 15, 200 gives 24) and
        // channels mixed in 31sts, rounded to nearest. Green 16 over 31 at coverage 128 is (31 x
        // 16 + 16 x 15) / 31 = 23.7, so 24. At 5-6-5, coverage 4 still clears green's lowest bit,
        // while coverage 0 leaves the pixel untouched.
        std::vector<uint32_t> expected;
    } cases[] = {
        // 5-5-5: colour (31, 16, 8) over (0, 31, 31); coverage 4 is level 0.
        {15,
         2,
         0x03FF,
         {0x7C00 | 16 << 5 | 8, 0x03FF, 0x03FF, 15 << 10 | 24 << 5 | 20, 24 << 10 | 19 << 5 | 13}},
        // 5-6-5: green blends its top five bits and leaves the lowest 0.
        {16,
         2,
         0x07FF,
         {0xF800 | 32 << 5 | 8, 0x07FF, 31 << 6 | 31, 15 << 11 | 24 << 6 | 20,
          24 << 11 | 19 << 6 | 13}},
        {24,
         3,
         0x102030,
         {0xFF8040, 0x102030, mix(0x102030, 4), mix(0x102030, 128), mix(0x102030, 200)}},
        // 32 bits: the fourth byte stays, also at full coverage.
        {32,
         4,
         0xAB102030,
         {0xABFF8040, 0xAB102030, mix(0xAB102030, 4), mix(0xAB102030, 128), mix(0xAB102030, 200)}},
    };
    for (const auto& item : cases)
    {
        std::vector<uint8_t> pixels(size_t(5 * item.bytesPerPixel));
        for (int x = 0; x < 5; ++x)
            std::memcpy(&pixels[size_t(x * item.bytesPerPixel)], &item.background,
                        size_t(item.bytesPerPixel));
        CBitmapSurfaceDesc target;
        target.m_pBits = pixels.data();
        target.m_Width = 5;
        target.m_Height = 1;
        // For the 32-bit case this is 20 bytes for 5 pixels, the only sign in the description that
        // a pixel takes four bytes and not three.
        target.m_Pitch = 5 * item.bytesPerPixel;
        // A 32-bit surface may describe itself as 24 bits with a 4-byte pitch.
        target.m_BitsPerPixel = item.bits == 32 ? 24 : item.bits;
        BlendCoverage(*scratch, target, {0, 0, 4, 0}, colour);
        std::vector<uint32_t> got;
        for (int x = 0; x < 5; ++x)
        {
            uint32_t value = 0;
            std::memcpy(&value, &pixels[size_t(x * item.bytesPerPixel)],
                        size_t(item.bytesPerPixel));
            got.push_back(value);
        }
        EXPECT_EQ(got, item.expected) << item.bits << " bits";
    }
}

TEST(CoverageBlits, BlendCoverageTouchesNothingOutsideTheTarget)
{
    auto scratch = MakeCoverageScratch(16, 16);
    std::memset(scratch->GetAlphaPlane(), 255, 16 * 16);
    const struct
    {
        int bits, bytesPerPixel;
        OMRect rect;
        // A value of 8, the target's width, means that the rectangle lies wholly outside and no
        // pixel may change. The rectangle from (-3, -2) to (30, 30) is also larger than the 16 x
        // 16 scratch bitmap, so reading has to be clipped as well as writing.
        int inkLeft, inkTop; // first target pixel with ink
    } cases[] = {
        {32, 4, {4, 5, 20, 20}, 4, 5},
        {24, 3, {-3, -2, 30, 30}, 0, 0},
        {16, 2, {7, 7, 7, 7}, 7, 7},
        {15, 2, {8, 8, 8, 30}, 8, 8},
    };
    for (const auto& item : cases)
    {
        // Exactly the target's bytes: a write past the edge shows under ASan.
        std::vector<uint8_t> pixels(size_t(8 * 8 * item.bytesPerPixel), 0);
        CBitmapSurfaceDesc target;
        target.m_pBits = pixels.data();
        target.m_Width = 8;
        target.m_Height = 8;
        target.m_Pitch = 8 * item.bytesPerPixel;
        target.m_BitsPerPixel = item.bits;
        BlendCoverage(*scratch, target, item.rect, 0xFFFFFF);
        int inked = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (pixels[size_t((y * 8 + x) * item.bytesPerPixel)] != 0)
                {
                    ++inked;
                    EXPECT_GE(x, item.inkLeft);
                    EXPECT_GE(y, item.inkTop);
                }
        if (item.inkLeft < 8)
        {
            // Full coverage has to store the colour itself: white at 5-6-5 is FFFF, with a low
            // byte of FF, whereas a blended pixel with green's lowest bit 0 would give DF.
            EXPECT_EQ(pixels[size_t((item.inkTop * 8 + item.inkLeft) * item.bytesPerPixel)], 0xFF)
                << item.bits;
        }
        EXPECT_EQ(inked > 0, item.inkLeft < 8) << item.bits;
    }
}
