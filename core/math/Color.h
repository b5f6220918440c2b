#pragma once

#include "core/math/Vector3.h"

#include <cstdint>

// A 32-bit colour stored as the bytes blue, green, red, alpha. Read as one
// little-endian word it is 0xAARRGGBB, the renderer's colour word, so it is
// handed over unchanged. Float colours are CVector3 (red, green, blue) in
// 0..1; every float-to-byte conversion multiplies, truncates toward zero and
// clamps to 0..255.
class CColor
{
public:
    uint8_t b, g, r, a;

    uint32_t GetWord() const
    {
        return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
    }
    static CColor FromWord(uint32_t w)
    {
        return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    }

    // Every channel moves toward target by trunc((target - c) * t).
    void Lerp(const CColor& target, float t);
    // Red, green and blue times f; alpha unchanged.
    void ScaleRGB(float f);
    // Each channel times its own factor.
    void ScaleChannels(float red, float green, float blue, float alpha);
    // Red, green and blue add, saturating at 255; alpha unchanged.
    void AddSaturate(const CColor& other);

    bool operator==(const CColor& o) const { return GetWord() == o.GetWord(); }
};

static_assert(sizeof(CColor) == 4, "CColor is the four-byte colour word");

constexpr CColor kColorOpaqueWhite = {255, 255, 255, 255};

// trunc(v * 255) clamped to 0..255.
uint8_t ColorChannelFromFloat(float v);
// rgb.x red, rgb.y green, rgb.z blue; alpha 255.
CColor ColorFromVector3(const CVector3& rgb);
CColor PackColor4f(float red, float green, float blue, float alpha);
// Blue, green, red from three draws of the engine generator; alpha 255.
CColor RandomOpaqueColor();

// Hue in degrees (0 up to 360), saturation and value in 0..1. A grey or
// black colour has hue 0, and black saturation 0 too. Alpha is ignored.
void ConvertRGBToHSV(const CColor& color, float& hue, float& saturation, float& value);
// The hexcone conversion back: hue in degrees (360 counts as 0), saturation
// and value in 0..1; each channel times 255, truncated and clamped; alpha 255.
void ConvertHSVToRGB(CColor& out, float hue, float saturation, float value);

// Packed-colour conversions between display range and the reduced lighting
// range of the light multiplier. Alpha is always kept.
uint32_t ColorScaleIdentity(uint32_t w);
uint32_t ColorHalveRGB(uint32_t w);
uint32_t ColorQuarterRGB(uint32_t w);
void ColorStoreIdentity(uint32_t* dest, uint32_t w);
void ColorDoubleRGBSaturate(uint32_t* dest, uint32_t w);
void ColorQuadrupleRGBSaturate(uint32_t* dest, uint32_t w);

using ColorCompressFunction = uint32_t (*)(uint32_t);
using ColorExpandFunction = void (*)(uint32_t*, uint32_t);

// The pair and scale of the current light multiplier, installed by the
// lighting code; until it does, the x2 pair and the scale 0.5.
extern ColorCompressFunction g_pColorCompress;
extern ColorExpandFunction g_pColorExpand;
extern float g_ColorLightScale;
