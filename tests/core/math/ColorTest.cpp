#include "core/math/Color.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{

CColor Rgba(int r, int g, int b, int a)
{
    return {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)};
}

} // namespace

TEST(Color, BytesAreBlueGreenRedAlphaAndTheWordIsAARRGGBB)
{
    const CColor c = Rgba(0x11, 0x22, 0x33, 0x44);
    uint8_t bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(c.GetWord(), 0x44112233u);
    uint32_t word;
    std::memcpy(&word, &c, 4);
    EXPECT_EQ(word, 0x44112233u) << "the memory form read as a little-endian word";
    EXPECT_EQ(CColor::FromWord(0x44112233u), c);
}

TEST(Color, FloatConversionsTruncateAndClamp)
{
    struct Case
    {
        CVector3 rgb;
        CColor expected;
    } cases[] = {
        {{1.0f, 0.5f, -0.2f}, Rgba(255, 127, 0, 255)},
        {{1.2f, 0.0f, 0.0f}, Rgba(255, 0, 0, 255)},
        {{0.999f, 0.004f, 0.5f}, Rgba(254, 1, 127, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorFromVector3(c.rgb).GetWord(), c.expected.GetWord());
    EXPECT_EQ(PackColor4f(0.5f, 2.0f, -1.0f, 0.5f).GetWord(), Rgba(127, 255, 0, 127).GetWord());
}

TEST(Color, LerpTruncatesTheStepTowardZero)
{
    struct Case
    {
        int from, to;
        float t;
        int expected;
    } cases[] = {{10, 20, 0.55f, 15},
                 {10, 0, 0.55f, 5},
                 {0, 255, 1.0f, 255},
                 {200, 100, 2.0f, 0},
                 // Steps past any int clamp at the ends; a NaN step moves nothing.
                 {10, 20, 1e30f, 255},
                 {10, 20, -1e30f, 0},
                 {10, 20, std::numeric_limits<float>::quiet_NaN(), 10}};
    for (const Case& c : cases)
    {
        CColor col = Rgba(c.from, c.from, c.from, c.from);
        col.Lerp(Rgba(c.to, c.to, c.to, c.to), c.t);
        EXPECT_EQ(col.r, c.expected) << c.from << "->" << c.to << " at " << c.t;
        EXPECT_EQ(col.a, c.expected) << "alpha too";
    }
}

TEST(Color, ScalingAndSaturatingAdd)
{
    CColor c = Rgba(200, 100, 10, 77);
    c.ScaleRGB(2.0f);
    EXPECT_EQ(c.GetWord(), Rgba(255, 200, 20, 77).GetWord());

    CColor d = Rgba(200, 100, 10, 255);
    d.ScaleChannels(2, 1, 1, 0.5f);
    EXPECT_EQ(d.GetWord(), Rgba(255, 100, 10, 127).GetWord());

    CColor e = Rgba(200, 100, 10, 9);
    e.AddSaturate(Rgba(100, 100, 100, 100));
    EXPECT_EQ(e.GetWord(), Rgba(255, 200, 110, 9).GetWord());
}

TEST(Color, RandomOpaqueColourDrawsBlueThenGreenThenRed)
{
    EngineSrand(1); // draws 41, 18467, 6334
    const CColor c = RandomOpaqueColor();
    EXPECT_EQ(c.b, 41 * 256 / 32767);
    EXPECT_EQ(c.g, 18467 * 256 / 32767);
    EXPECT_EQ(c.r, 6334 * 256 / 32767);
    EXPECT_EQ(c.a, 255);
}

TEST(Color, PackedLightingConversionsKeepAlpha)
{
    const uint32_t w = Rgba(201, 64, 7, 0x80).GetWord();
    EXPECT_EQ(ColorScaleIdentity(w), w);
    EXPECT_EQ(ColorHalveRGB(w), Rgba(100, 32, 3, 0x80).GetWord());
    EXPECT_EQ(ColorQuarterRGB(w), Rgba(50, 16, 1, 0x80).GetWord());

    struct Case
    {
        void (*expand)(uint32_t*, uint32_t);
        CColor in, expected;
    } cases[] = {
        {ColorStoreIdentity, Rgba(1, 2, 3, 4), Rgba(1, 2, 3, 4)},
        {ColorDoubleRGBSaturate, Rgba(128, 64, 127, 9), Rgba(255, 128, 254, 9)},
        {ColorQuadrupleRGBSaturate, Rgba(64, 63, 1, 9), Rgba(255, 252, 4, 9)},
    };
    for (const Case& c : cases)
    {
        uint32_t out = 0;
        c.expand(&out, c.in.GetWord());
        EXPECT_EQ(out, c.expected.GetWord());
    }

    // Until the lighting code installs its pair: x2 with the scale 0.5.
    EXPECT_EQ(g_pColorCompress, &ColorHalveRGB);
    EXPECT_EQ(g_pColorExpand, &ColorDoubleRGBSaturate);
    EXPECT_FLOAT_EQ(g_ColorLightScale, 0.5f);
}
