/*
 * Installs one of three light modes by writing its scale, colour functions and texture operation
 * to the shared modulation record and the matching globals of the colour code together, so that
 * the two stay in step.
 */
#include "lighting/LightModulation.h"

#include "platform/gfx/GfxTypes.h"

GlobalLightModulate g_GlobalLightModulate;

namespace
{
void Install(int32_t mode, float scale, ColorCompressFunction down, ColorExpandFunction up,
             platform::GfxTextureOp op)
{
    GlobalLightModulate& m = g_GlobalLightModulate;
    m.m_Mode = mode;
    m.m_ColorScale = scale;
    // The factor undoes the scale: 0.25 gives 4. A scale of zero must not be passed.
    m.m_ModulateFactor = 1.0f / scale;
    m.m_ScaleDown = down;
    m.m_ScaleUp = up;
    m.m_TextureOp = uint32_t(op);
    g_pColorCompress = down;
    g_pColorExpand = up;
    g_ColorLightScale = scale;
}
} // namespace

void ResetLightMultiplier()
{
    Install(0, 1.0f, ColorScaleIdentity, ColorStoreIdentity, platform::GfxTextureOp::Modulate);
}

void SetDefaultLightMultiplier()
{
    Install(1, 0.5f, ColorHalveRGB, ColorDoubleRGBSaturate, platform::GfxTextureOp::Modulate2x);
}

void SetLightMultiplier(int32_t n)
{
    if (n == 1)
        SetDefaultLightMultiplier();
    else if (n == 2)
        Install(2, 0.25f, ColorQuarterRGB, ColorQuadrupleRGBSaturate,
                platform::GfxTextureOp::Modulate4x);
    else
        ResetLightMultiplier();
}

int32_t GetLightMultiplierMode()
{
    return g_GlobalLightModulate.m_Mode;
}
