#pragma once

#include "core/math/Color.h"

#include <cstdint>

// How light colours are scaled so that lighting can exceed full white: in
// mode 1 (x2) colours go to the hardware halved and the texture stage
// doubles them back, in mode 2 (x4) quartered and quadrupled, in mode 0
// (x1) unchanged. Each call installs the matching colour pair and scale of
// core/math/Color.h, which the renderer reads.
struct GlobalLightModulate
{
    int32_t m_Mode = 1;
    float m_ColorScale = 0.5f;
    float m_ModulateFactor = 2.0f;
    ColorCompressFunction m_ScaleDown = ColorHalveRGB;
    ColorExpandFunction m_ScaleUp = ColorDoubleRGBSaturate;
    // The texture-stage colour operation (GfxTextureOp): 4 modulate, 5
    // modulate 2x, 6 modulate 4x.
    uint32_t m_TextureOp = 5;
};

// The program's modulation; mode 1 until a call changes it.
extern GlobalLightModulate g_GlobalLightModulate;

// Mode 0; the rasterizer's choice on devices without a modulate-4x stage.
void ResetLightMultiplier();
// Mode 1.
void SetDefaultLightMultiplier();
// 1 gives mode 1, 2 gives mode 2, anything else mode 0 (so a saved mode
// number restores itself).
void SetLightMultiplier(int32_t n);
int32_t GetLightMultiplierMode();
