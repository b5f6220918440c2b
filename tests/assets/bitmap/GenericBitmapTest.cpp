/*
 * Checks the uncompressed bitmap through its handles: shared ownership, row layout, colour keys,
 * mirroring, and blits that convert, blend or scale. The tests build small pictures, run one
 * operation and compare raw row bytes or packed 16-bit values with results worked out by hand.
 * Rectangles have inclusive corners throughout, so {0, 0, 0, 0} means one pixel. Where an
 * operation must be refused, the test checks the return value or the missing pixels, often with
 * the log message as well.
 */
#include "assets/bitmap/OMGenericDibImpl.h"

#include "tests/assets/bitmap/BitmapTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bitmap_test;

namespace
{

// The count lives in the bitmap, so a copied handle raises it to 2 and the end of the inner scope
// brings it back to 1. A move hands the bitmap over and must leave the source handle empty.
TEST(GenericBitmapTest, HandlesShareOneBitmap)
{
    CBitmapHandle first = CreateGenericBitmap({4, 4}, 24);
    IOMBitmap* bitmap = first.Get();
    {
        CBitmapHandle second = first;
        EXPECT_EQ(bitmap->Common().m_RefCount, 2);
    }
    EXPECT_EQ(bitmap->Common().m_RefCount, 1);
    CBitmapHandle moved = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(moved.Get(), bitmap);
}

TEST(GenericBitmapTest, SizeBoundsAndDepths)
{
    CBitmapHandle bmp = CreateGenericBitmap({640, 480}, 24);
    OMRect box;
    bmp->GetBounds(&box);
    EXPECT_EQ(box.x1, 639);
    EXPECT_EQ(box.y1, 479);
    // Rows are padded to a multiple of four bytes. 640 x 3 = 1920 needs no padding, 3 x 3 = 9
    // becomes 12, and 3 pixels of two bytes make 6, which becomes 8.
    EXPECT_EQ(bmp->Common().m_Pitch, 1920);
    EXPECT_EQ(CreateGenericBitmap({3, 1}, 24)->Common().m_Pitch, 12);
    EXPECT_EQ(CreateGenericBitmap({3, 1}, 15)->Common().m_Pitch, 8);

    testing_support::LogCapture log;
    // A refused depth or size still yields a bitmap object, only without pixels, so callers must
    // test m_pPixels and not the handle.
    EXPECT_EQ(CreateGenericBitmap({4, 4}, 12)->Common().m_pPixels, nullptr);
    EXPECT_EQ(CreateGenericBitmap({0, 4}, 24)->Common().m_pPixels, nullptr);
    EXPECT_EQ(CreateGenericBitmap({100000, 4}, 24)->Common().m_pPixels, nullptr);
    EXPECT_TRUE(log.Contains("OMGenericDibImpl:"));
}

TEST(GenericBitmapTest, ColorKeyHidesPixels)
{
    CBitmapHandle bmp = CreateGenericBitmap({2, 1}, 32);
    bmp->SetPixel(0, 0, 0xFF00FF); // magenta as red | green << 8 | blue << 16
    bmp->SetPixel(1, 0, 0x00FF00);
    bmp->SetColorKey(0xFF00FF);
    // GetPixel gives -1 for a pixel that matches the key, and also for a position outside the
    // bitmap, as x = 2 shows below.
    EXPECT_EQ(bmp->GetPixel(0, 0), -1);
    EXPECT_EQ(bmp->GetPixel(1, 0), 0x00FF00);
    // A key with a bit set above the 24 colour bits hides nothing, so the magenta pixel can be
    // read again.
    bmp->SetColorKey(0x01FF00FF);
    EXPECT_EQ(bmp->GetPixel(0, 0), 0xFF00FF);
    EXPECT_EQ(bmp->GetPixel(2, 0), -1);
}

TEST(GenericBitmapTest, MirrorReversesRowsAndAlpha)
{
    CBitmapHandle bmp = MakeBitmap24(3, 1,
                                     [](int x, int) {
                                         return Bgr{uint8_t(x), uint8_t(x + 10), uint8_t(x + 20)};
                                     });
    OMGenericDibImpl* g = Generic(bmp);
    g->CreateAlphaPlane(0);
    const uint8_t alpha[3] = {1, 2, 3};
    std::memcpy(g->GetAlphaPlane(), alpha, 3);
    bmp->MirrorHorizontal();
    // Pixels move as whole three-byte groups: the last one, 2, 12, 22, comes first with its
    // channels still in order. Reversing single bytes would give 22, 12, 2. The alpha plane must
    // turn with the colours, or each pixel would get another one's alpha.
    const std::vector<uint8_t> expected = {2, 12, 22, 1, 11, 21, 0, 10, 20};
    EXPECT_EQ(PixelBytes(*g), expected);
    EXPECT_EQ(g->GetAlphaPlane()[0], 3);
    EXPECT_EQ(g->GetAlphaPlane()[2], 1);
}

// Reads pixel x of row 0 as a packed 16-bit value. The memcpy avoids reading the byte row through
// a uint16_t pointer.
uint16_t Read16(const OMGenericDibImpl& bmp, int x = 0)
{
    uint16_t v;
    std::memcpy(&v, bmp.GetRow(0) + 2 * x, 2);
    return v;
}

TEST(GenericBitmapTest, RowConversionsBetweenDepths)
{
    CBitmapHandle src24 = MakeBitmap24(1, 1, [](int, int) { return Bgr{0x18, 0x7C, 0xF8}; });
    CBitmapHandle to15 = CreateGenericBitmap({1, 1}, 15);
    CBitmapHandle to16 = CreateGenericBitmap({1, 1}, 16);
    ASSERT_TRUE(src24->BltTo(to15, {0, 0, 0, 0}, {0, 0, 0, 0}));
    ASSERT_TRUE(src24->BltTo(to16, {0, 0, 0, 0}, {0, 0, 0, 0}));
    // Red 0xF8 gives 31 and blue 0x18 gives 3 in five bits. Green 0x7C is 124: 15 in five bits,
    // but 31 in the six bits of the 16-bit format.
    EXPECT_EQ(Read16(*Generic(to15)), 31 << 10 | 15 << 5 | 3);
    EXPECT_EQ(Read16(*Generic(to16)), 31 << 11 | 31 << 5 | 3);

    CBitmapHandle back15 = CreateGenericBitmap({1, 1}, 15);
    ASSERT_TRUE(to16->BltTo(back15, {0, 0, 0, 0}, {0, 0, 0, 0}));
    // Going from 16 to 15 bits drops the lowest green bit, so 31 becomes 15.
    EXPECT_EQ(Read16(*Generic(back15)), 31 << 10 | 15 << 5 | 3);

    CBitmapHandle to24 = CreateGenericBitmap({1, 1}, 24);
    ASSERT_TRUE(to16->BltTo(to24, {0, 0, 0, 0}, {0, 0, 0, 0}));
    // Widening shifts the values up and leaves the low bits zero: 31 becomes 0xF8, not 0xFF. The
    // source colour was chosen with those bits clear, so it comes back exactly.
    EXPECT_EQ(PixelBytes(*Generic(to24)), (std::vector<uint8_t>{0x18, 0x7C, 0xF8}));

    testing_support::LogCapture log;
    CBitmapHandle to8 = CreateGenericBitmap({1, 1}, 8);
    EXPECT_FALSE(src24->BltTo(to8, {0, 0, 0, 0}, {0, 0, 0, 0}));
    EXPECT_TRUE(log.Contains("Unsupported blt"));
}

// Magenta source pixels with the key enabled leave the destination alone.
TEST(GenericBitmapTest, ColorKeyedBlitLeavesTheDestination)
{
    CBitmapHandle src = MakeBitmap24(3, 1,
                                     [](int x, int) {
                                         return x == 1 ? Bgr{0xFF, 0x00, 0xFF} : Bgr{0, 0xFF, 0};
                                     });
    src->SetColorKey(0xFF00FF);
    CBitmapHandle dst = CreateGenericBitmap({3, 1}, 15);
    for (int x = 0; x < 3; ++x)
    {
        const uint16_t v = 0x1234;
        std::memcpy(Generic(dst)->GetRow(0) + 2 * x, &v, 2);
    }
    ASSERT_TRUE(src->BltToAt(dst, 0, 0));
    // Full green, 0xFF, is 31 in five bits. The prefilled 0x1234 differs from that, so an
    // untouched pixel can be told from a written one.
    EXPECT_EQ(Read16(*Generic(dst), 0), 31 << 5);
    EXPECT_EQ(Read16(*Generic(dst), 1), 0x1234);
    EXPECT_EQ(Read16(*Generic(dst), 2), 31 << 5);
}

TEST(GenericBitmapTest, AlphaBlendOntoFifteenBits)
{
    CBitmapHandle src = MakeBitmap24(1, 1, [](int, int) { return Bgr{0xF8, 0, 0}; });
    // Alpha 128 is reduced to 16 parts of 32. Half of 31 is 15.5, cut to 15, which red loses and
    // blue gains; red therefore ends at 16, not 15.
    Generic(src)->CreateAlphaPlane(128);
    CBitmapHandle dst = CreateGenericBitmap({1, 1}, 15);
    const uint16_t red = 31 << 10;
    std::memcpy(Generic(dst)->GetRow(0), &red, 2);
    ASSERT_TRUE(src->BltTo(dst, {0, 0, 0, 0}, {0, 0, 0, 0}));
    // a = 16: red 31 - 15, blue 0 + 15.
    EXPECT_EQ(Read16(*Generic(dst)), 16 << 10 | 15);
}

// Enlarging fills the new alpha plane by the same filter as the colours;
// reducing averages boxes.
TEST(GenericBitmapTest, FilteredScalingFiltersColoursAndAlpha)
{
    CBitmapHandle src = MakeBitmap24(2, 2, [](int, int) { return Bgr{100, 100, 100}; });
    Generic(src)->CreateAlphaPlane(200);
    CBitmapHandle big = CreateGenericBitmap({5, 5}, 24);
    ASSERT_TRUE(src->BltToFiltered(big, {0, 0, 1, 1}, {0, 0, 4, 4}));
    OMGenericDibImpl* g = Generic(big);
    // The target had no alpha plane, so the filtered blit must have made one. ASSERT stops the
    // test here before the loop would read through a null pointer.
    ASSERT_NE(g->GetAlphaPlane(), nullptr);
    for (int i = 0; i < 25; ++i)
    {
        // Filtering equal values must return the same value, also at the edges. Weights that do
        // not add up to one, or rounding that loses a step, would show as something other than 200
        // or 100.
        EXPECT_EQ(g->GetAlphaPlane()[i], 200) << i;
        EXPECT_EQ(g->GetRow(i / 5)[(i % 5) * 3], 100) << i;
    }

    CBitmapHandle checker = MakeBitmap24(4, 4,
                                         [](int x, int y) {
                                             return ((x + y) & 1) ? Bgr{200, 0, 0} : Bgr{0, 0, 0};
                                         });
    CBitmapHandle small = CreateGenericBitmap({2, 2}, 24);
    ASSERT_TRUE(checker->BltToFiltered(small, {0, 0, 3, 3}, {0, 0, 1, 1}));
    // Each 2 x 2 box of the checker holds two blues of 200 and two of 0, so the average is 100.
    // Byte 3 of row 1 is the blue of pixel (1, 1).
    EXPECT_EQ(Generic(small)->GetRow(1)[3], 100);

    CBitmapHandle to15 = CreateGenericBitmap({2, 2}, 15);
    // Filtered scaling from 24 bits refuses a 15-bit target, although the plain blit converts
    // between the two.
    EXPECT_FALSE(checker->BltToFiltered(to15, {0, 0, 3, 3}, {0, 0, 1, 1}));
}

TEST(GenericBitmapTest, GenericRefusesPalettizedData)
{
    CBitmapHandle bmp = CreateGenericBitmap({1, 1}, 24);
    const uint8_t image[40] = {'O', 'M'};
    testing_support::LogCapture log;
    EXPECT_FALSE(bmp->AttachImage(image, sizeof(image)));
    // The flag is set even though the image is refused, so a failed attach does not leave the
    // bitmap's flags as they were.
    EXPECT_TRUE(bmp->Common().m_Flags & kBitmapPalettized);
    EXPECT_TRUE(log.Contains("Generic dib trying to load from palettized data."));
}

} // namespace
