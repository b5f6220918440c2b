/*
 * Checks how colours are stored, converted from floats, blended, scaled and turned to and from
 * hue, saturation and value. Expected colours come from one helper that takes red, green, blue,
 * alpha, and are often compared as packed words, so a mismatch shows four channels at once.
 * Fractions are expected to be cut off, not rounded, and results held to 0..255. The random and
 * lighting tests depend on global state: the generator's seed and two function pointers.
 */
#include "core/math/Color.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{

// Reorders the arguments into the blue-first layout that the braces fill. The casts keep the low
// eight bits, so arguments must be 0 to 255; 256 would become 0.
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
    // Channels are multiplied by 255 and cut: 0.5 gives 127.5 and so 127, 0.999 gives 254.745 and
    // so 254. Alpha is 255 because the vector has none.
    for (const Case& c : cases)
        EXPECT_EQ(ColorFromVector3(c.rgb).GetWord(), c.expected.GetWord());
    EXPECT_EQ(PackColor4f(0.5f, 2.0f, -1.0f, 0.5f).GetWord(), Rgba(127, 255, 0, 127).GetWord());
}

TEST(Color, LerpTruncatesTheStepTowardZero)
{
    // The step is cut before it is added. From 10 to 0 at 0.55 it is -5.5, cut to -5, giving 5;
    // rounding down would give 4.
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
    // Red reaches 300 and stops at 255 instead of wrapping to 44; alpha stays 9 although the added
    // colour has 100.
    e.AddSaturate(Rgba(100, 100, 100, 100));
    EXPECT_EQ(e.GetWord(), Rgba(255, 200, 110, 9).GetWord());
}

TEST(Color, RandomOpaqueColourDrawsBlueThenGreenThenRed)
{
    // Seed right before the call: a draw in between would shift the values. They scale to 0, 144
    // and 49, all different, so a changed draw order fails.
    EngineSrand(1); // draws 41, 18467, 6334
    const CColor c = RandomOpaqueColor();
    EXPECT_EQ(c.b, 41 * 256 / 32767);
    EXPECT_EQ(c.g, 18467 * 256 / 32767);
    EXPECT_EQ(c.r, 6334 * 256 / 32767);
    EXPECT_EQ(c.a, 255);
}

TEST(Color, PackedLightingConversionsKeepAlpha)
{
    // 201 is odd, so halving shows that its low bit does not spill into the top bit of green.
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
    // 128 doubled and 64 quadrupled both reach 256 and must stop at 255; 127 and 63 give 254 and
    // 252, just inside the range.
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

TEST(Color, HueSaturationValueConversions)
{
    struct ToHsv
    {
        CColor color;
        float hue, saturation, value;
    };
    // Black and grey have no hue, so hue and saturation are 0 rather than a division by zero.
    // Magenta works out as 60 * (0 - 255) / 255 = -60 and wraps to 300.
    for (const ToHsv& c :
         {ToHsv{Rgba(0, 0, 0, 255), 0, 0, 0}, ToHsv{Rgba(128, 128, 128, 7), 0, 0, 128 / 255.0f},
          ToHsv{Rgba(255, 0, 0, 255), 0, 1, 1},
          ToHsv{Rgba(255, 0, 255, 255), 300, 1, 1}, // red largest, hue wraps
          ToHsv{Rgba(0, 255, 0, 255), 120, 1, 1}, ToHsv{Rgba(0, 0, 255, 255), 240, 1, 1},
          ToHsv{Rgba(0, 255, 255, 255), 180, 1, 1}, // green and blue tie
          ToHsv{Rgba(255, 255, 0, 255), 60, 1, 1}})
    {
        // Starting at -1, which no case expects, exposes an output that is left unwritten.
        float hue = -1, saturation = -1, value = -1;
        ConvertRGBToHSV(c.color, hue, saturation, value);
        EXPECT_FLOAT_EQ(hue, c.hue) << std::hex << c.color.GetWord();
        EXPECT_FLOAT_EQ(saturation, c.saturation) << std::hex << c.color.GetWord();
        EXPECT_FLOAT_EQ(value, c.value) << std::hex << c.color.GetWord();
    }

    struct ToRgb
    {
        float hue, saturation, value;
        CColor color;
    };
    // Hue 30 is half way through the first 60-degree sector, so green is 127. Out-of-range hues
    // give magenta, the colour at the start of the 300 to 360 sector.
    for (const ToRgb& c :
         {ToRgb{0, 1, 1, Rgba(255, 0, 0, 255)}, ToRgb{360, 1, 1, Rgba(255, 0, 0, 255)},
          ToRgb{120, 1, 1, Rgba(0, 255, 0, 255)}, ToRgb{240, 1, 0.5f, Rgba(0, 0, 127, 255)},
          ToRgb{30, 1, 1, Rgba(255, 127, 0, 255)}, ToRgb{77, 0, 0.5f, Rgba(127, 127, 127, 255)},
          // Out-of-range hues take the last sector, never overflow.
          ToRgb{1e30f, 1, 1, Rgba(255, 0, 255, 255)}, ToRgb{-1e30f, 1, 1, Rgba(255, 0, 255, 255)}})
    {
        CColor out = Rgba(1, 2, 3, 4);
        ConvertHSVToRGB(out, c.hue, c.saturation, c.value);
        EXPECT_EQ(out.GetWord(), c.color.GetWord()) << c.hue << " " << c.saturation;
    }

    // Every hue the colour panel shows survives the round trip.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51)
            {
                float hue, saturation, value;
                ConvertRGBToHSV(Rgba(r, g, b, 255), hue, saturation, value);
                EXPECT_GE(hue, 0.0f);
                EXPECT_LT(hue, 360.0f);
                CColor back;
                ConvertHSVToRGB(back, hue, saturation, value);
                // Cutting on the way back can lose one step, for example 50.99 becoming 50.
                EXPECT_NEAR(back.r, r, 1);
                EXPECT_NEAR(back.g, g, 1);
                EXPECT_NEAR(back.b, b, 1);
            }
}
