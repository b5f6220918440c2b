#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxSurfaceUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace platform;

namespace
{

float FromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace

TEST(GfxHalfFloat, RoundsToNearestEven)
{
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        uint16_t half;
    } cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},  // largest finite half
        {65519.99f, 0x7BFF}, // just below the tie with infinity
        {65520.0f, 0x7C00},  // the tie rounds to even: infinity
        {kInf, 0x7C00},
        {-kInf, 0xFC00},
        {58640.0f, 0x7B28},              // tie between 0x7B28 and 0x7B29: even
        {58672.0f, 0x7B2A},              // tie between 0x7B29 and 0x7B2A: even
        {1.0f + 1.0f / 2048.0f, 0x3C00}, // tie at 1: down to even
        {1.0f + 3.0f / 2048.0f, 0x3C02}, // tie above an odd mantissa: up
        {FromBits(0x3F801001), 0x3C01},  // just above a tie: up
        {0.000060975552f, 0x03FF},       // largest subnormal
        {0.00006103515625f, 0x0400},     // smallest normal, 2^-14
        {std::ldexp(1.0f, -24), 0x0001}, // smallest subnormal
        {std::ldexp(1.0f, -25), 0x0000}, // tie with zero: even
        {std::ldexp(1.5f, -25), 0x0001}, // between 2^-25 and 2^-24: the smallest
        {-std::ldexp(1.5f, -25), 0x8001},
        {std::ldexp(3.0f, -25), 0x0002}, // 1.5 units: tie, up to even 2
        {std::ldexp(5.0f, -25), 0x0002}, // 2.5 units: tie, down to even 2
        {std::ldexp(1.0f, -26), 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GfxFloatToHalf(c.value), c.half) << c.value;
    EXPECT_EQ(GfxFloatToHalf(std::nanf("")) & 0x7C00, 0x7C00);
    EXPECT_NE(GfxFloatToHalf(std::nanf("")) & 0x03FF, 0);

    // Every finite half converts back to itself.
    for (uint32_t half = 0; half < 0x10000; ++half)
    {
        if ((half & 0x7C00) != 0x7C00)
        {
            ASSERT_EQ(GfxFloatToHalf(GfxHalfToFloat(uint16_t(half))), half) << half;
        }
    }
}

TEST(GfxHalfFloat, NonFiniteFloatTexelsDecodeToTheEndsOfTheRange)
{
    // R32F texels: NaN and minus infinity give 0, plus infinity 255.
    const float texels[4] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 0.5f};
    std::vector<uint8_t> dds;
    ASSERT_TRUE(GfxEncodeImageFile(dds, GfxImageFileFormat::Dds, GfxFormat::R32F, 2, 2,
                                   reinterpret_cast<const uint8_t*>(texels)));
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(GfxDecodeImageFile(dds.data(), dds.size(), width, height, argb));
    EXPECT_EQ(argb, (std::vector<uint32_t>{0xFF000000, 0xFFFF0000, 0xFF000000, 0xFF800000}));

    // Half-float texels (red, green, blue, alpha), likewise.
    const uint16_t halves[4] = {0x7E00, 0x7C00, 0xFC00, 0x3800};
    ASSERT_TRUE(GfxEncodeImageFile(dds, GfxImageFileFormat::Dds, GfxFormat::A16B16G16R16F, 1, 1,
                                   reinterpret_cast<const uint8_t*>(halves)));
    ASSERT_TRUE(GfxDecodeImageFile(dds.data(), dds.size(), width, height, argb));
    EXPECT_EQ(argb, (std::vector<uint32_t>{0x8000FF00}));
}

TEST(GfxImageFile, BmpRowsAreBottomFirstBgrAndPaddedToFourBytes)
{
    // Three pixels a row: nine bytes of colour and three of zero padding.
    const uint32_t pixels[6] = {0xFF112233, 0xFF445566, 0xFF778899,
                                0x00AABBCC, 0xFFDDEEFF, 0x80010203};
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(GfxEncodeImageFile(bmp, GfxImageFileFormat::Bmp, GfxFormat::A8R8G8B8, 3, 2,
                                   reinterpret_cast<const uint8_t*>(pixels)));
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin(), bmp.begin() + 6),
              (std::vector<uint8_t>{'B', 'M', 78, 0, 0, 0}));
    EXPECT_EQ(
        std::vector<uint8_t>(bmp.begin() + 54, bmp.end()),
        (std::vector<uint8_t>{0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD, 0x03, 0x02, 0x01, 0, 0, 0,
                              0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0}));
    // Read back top row first, opaque: the file keeps no alpha.
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(GfxDecodeImageFile(bmp.data(), bmp.size(), width, height, argb));
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(argb, (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC,
                                           0xFFDDEEFF, 0xFF010203}));
}
