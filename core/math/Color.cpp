/*
 * Does the byte arithmetic for packed and float colours. Float results are clamped before they
 * become bytes, so large or negative input ends at 255 or 0 instead of wrapping. The packed-word
 * functions work on three channels inside one integer and keep alpha. Callers can reach a compress
 * and an expand function through two global pointers, which have to match each other and the light
 * scale.
 */
#include "core/math/Color.h"

#include "core/Random.h"

#include <algorithm>
#include <cmath>

namespace
{

// trunc(value) clamped to 0..255, safe for any float.
uint8_t ClampTruncate(float value)
{
    // The negated test also sends NaN to 0. Both range checks must precede the cast, because
    // converting an out-of-range float is undefined.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return uint8_t(value);
}

uint8_t LerpChannel(uint8_t c, uint8_t target, float t)
{
    const int diff = int(target) - int(c);
    // A step past a whole channel's width lands on the same clamped end; a
    // NaN step (from a NaN t) moves nothing. Either way the conversion to
    // int stays in range.
    float step = float(diff) * t;
    step = std::isnan(step) ? 0.0f : std::clamp(step, -256.0f, 256.0f);
    // The cast drops the fraction: from 200 toward 100 at t = 0.257 the step is -25.7, giving 175.
    // A step smaller than 1 moves nothing, so repeated small steps can stop short of the target.
    const int moved = int(c) + int(step);
    return uint8_t(std::clamp(moved, 0, 255));
}

uint32_t MapRGB(uint32_t w, uint32_t (*channel)(uint32_t))
{
    // channel must return at most 255, or its extra bits would spill into the channel above.
    return (w & 0xFF000000u) | channel((w >> 16) & 0xFF) << 16 | channel((w >> 8) & 0xFF) << 8 |
           channel(w & 0xFF);
}

} // namespace

// Change these three together: halving, doubling and 0.5 describe one multiplier.
ColorCompressFunction g_pColorCompress = ColorHalveRGB;
ColorExpandFunction g_pColorExpand = ColorDoubleRGBSaturate;
float g_ColorLightScale = 0.5f;

void CColor::Lerp(const CColor& target, float t)
{
    r = LerpChannel(r, target.r, t);
    g = LerpChannel(g, target.g, t);
    b = LerpChannel(b, target.b, t);
    a = LerpChannel(a, target.a, t);
}

void CColor::ScaleRGB(float f)
{
    r = ClampTruncate(float(r) * f);
    g = ClampTruncate(float(g) * f);
    b = ClampTruncate(float(b) * f);
}

void CColor::ScaleChannels(float red, float green, float blue, float alpha)
{
    r = ClampTruncate(float(r) * red);
    g = ClampTruncate(float(g) * green);
    b = ClampTruncate(float(b) * blue);
    a = ClampTruncate(float(a) * alpha);
}

void CColor::AddSaturate(const CColor& other)
{
    // Added as int, since 200 + 100 would wrap to 44 in a byte.
    r = uint8_t(std::min(255, int(r) + int(other.r)));
    g = uint8_t(std::min(255, int(g) + int(other.g)));
    b = uint8_t(std::min(255, int(b) + int(other.b)));
}

uint8_t ColorChannelFromFloat(float v)
{
    return ClampTruncate(v * 255.0f);
}

CColor ColorFromVector3(const CVector3& rgb)
{
    // The initialiser follows the byte order blue, green, red, so z comes first.
    return {ColorChannelFromFloat(rgb.z), ColorChannelFromFloat(rgb.y),
            ColorChannelFromFloat(rgb.x), 255};
}

CColor PackColor4f(float red, float green, float blue, float alpha)
{
    return {ColorChannelFromFloat(blue), ColorChannelFromFloat(green), ColorChannelFromFloat(red),
            ColorChannelFromFloat(alpha)};
}

CColor RandomOpaqueColor()
{
    // A draw of 32767 gives 256, which the byte keeps as 0.
    CColor c;
    c.b = uint8_t(EngineRand() * 256 / kEngineRandMax);
    c.g = uint8_t(EngineRand() * 256 / kEngineRandMax);
    c.r = uint8_t(EngineRand() * 256 / kEngineRandMax);
    c.a = 255;
    return c;
}

uint32_t ColorScaleIdentity(uint32_t w)
{
    return w;
}

uint32_t ColorHalveRGB(uint32_t w)
{
    // The mask clears the bit that each channel shifts into the one below: red 1 would otherwise
    // turn into green 128.
    return (w & 0xFF000000u) | ((w >> 1) & 0x7F7F7Fu);
}

uint32_t ColorQuarterRGB(uint32_t w)
{
    return (w & 0xFF000000u) | ((w >> 2) & 0x3F3F3Fu);
}

void ColorStoreIdentity(uint32_t* dest, uint32_t w)
{
    *dest = w;
}

// The top bit marks channels whose double would pass 255: 127 gives 254, 128 gives 255. Halving
// loses the low bit, so 201 comes back as 200.
void ColorDoubleRGBSaturate(uint32_t* dest, uint32_t w)
{
    *dest = MapRGB(w, [](uint32_t c) -> uint32_t { return (c & 0x80) ? 255 : c * 2; });
}

void ColorQuadrupleRGBSaturate(uint32_t* dest, uint32_t w)
{
    *dest = MapRGB(w, [](uint32_t c) -> uint32_t { return c < 64 ? c * 4 : 255; });
}

void ConvertRGBToHSV(const CColor& color, float& hue, float& saturation, float& value)
{
    const float red = float(color.r) / 255.0f;
    const float green = float(color.g) / 255.0f;
    const float blue = float(color.b) / 255.0f;
    value = std::max({red, green, blue});
    const float minimum = std::min({red, green, blue});
    hue = 0.0f;
    saturation = 0.0f;
    // Black must leave before the division by value, and grey, below, before the division by
    // delta.
    if (value == 0.0f)
        return;
    saturation = (value - minimum) / value;
    if (value == minimum)
        return;
    const float delta = value - minimum;
    // Hue is counted in sixths of the circle, red at 0, green at 2, blue at 4. Magenta gives (0 -
    // 1) / 1 = -1, or -60 degrees, which wraps to 300.
    if (red == value)
        hue = (green - blue) / delta;
    else if (blue == value && green != value)
        hue = 4.0f + (red - green) / delta;
    else
        hue = 2.0f + (blue - red) / delta;
    hue *= 60.0f;
    if (hue < 0.0f)
        hue += 360.0f;
}

void ConvertHSVToRGB(CColor& out, float hue, float saturation, float value)
{
    float red = value;
    float green = value;
    float blue = value;
    if (saturation != 0.0f)
    {
        if (hue == 360.0f)
            hue = 0.0f;
        const float scaled = hue / 60.0f;
        const float sector = std::floor(scaled);
        const float f = scaled - sector;
        const float p = value * (1.0f - saturation);
        // Across a sector q falls from value to p while t rises from p to value. Hue 90 at full
        // saturation and value has sector 1 and f = 0.5, so row 1 gives 0.5, 1, 0, stored as 127,
        // 255, 0.
        const float q = value * (1.0f - saturation * f);
        const float t = value * (1.0f - saturation * (1.0f - f));
        // Compared as floats: a hue far out of range must not overflow an
        // integer conversion; such hues take the last sector's formula.
        const float rows[6][3] = {{value, t, p}, {q, value, p}, {p, value, t},
                                  {p, q, value}, {t, p, value}, {value, p, q}};
        int row = 5;
        for (int i = 0; i < 5; ++i)
            if (sector == float(i))
                row = i;
        red = rows[row][0];
        green = rows[row][1];
        blue = rows[row][2];
    }
    out.r = ClampTruncate(red * 255.0f);
    out.g = ClampTruncate(green * 255.0f);
    out.b = ClampTruncate(blue * 255.0f);
    out.a = 255;
}
