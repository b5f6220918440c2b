/*
 * Fills, blends and compares fog records. Lerp picks a rule by kind of field, builds the result in
 * a local record and stores it whole at the end.
 */
#include "render/FogParams.h"

#include <cstring>

namespace
{
float InverseOrZero(float distance)
{
    return distance > 0.0f ? 1.0f / distance : 0.0f;
}

// Distances blend harmonically: the visibility falls off with the inverse.
float BlendDistance(float a, float b, float t)
{
    // Blending 100 and 300 at t 0.5 averages 0.01 and 0.00333 to 0.00667, which gives 150, not
    // 200. If b is 0 instead, the inverse is 0.005 and the result 200; two unset distances stay 0.
    const float ia = InverseOrZero(a);
    const float inverse = ia + (InverseOrZero(b) - ia) * t;
    return inverse > 0.0f ? 1.0f / inverse : 0.0f;
}

float BlendLinear(float a, float b, float t)
{
    return a + (b - a) * t;
}
} // namespace

void CFogParams::SetDefaults()
{
    m_FogDistance = 1000000.0f;
    m_FarClipPlane = 1000.0f;
    m_LODScalar = 1.0f;
    m_FogColor = kColorOpaqueWhite;
    m_OffsetCoefficient = 0.0f;
    m_UseLayeredFog = 0;
    m_LayerBottom = 0.0f;
    m_LayerTop = 0.0f;
    m_LayerDistance = 100000.0f;
    m_LayerInsideColor = kColorOpaqueWhite;
}

void CFogParams::Lerp(const CFogParams& a, const CFogParams& b, float t)
{
    // a or b may be this record: read everything before writing.
    CFogParams out;
    out.m_FogDistance = BlendDistance(a.m_FogDistance, b.m_FogDistance, t);
    out.m_LayerDistance = BlendDistance(a.m_LayerDistance, b.m_LayerDistance, t);
    out.m_FarClipPlane = BlendDistance(a.m_FarClipPlane, b.m_FarClipPlane, t);
    out.m_LODScalar = BlendLinear(a.m_LODScalar, b.m_LODScalar, t);
    out.m_OffsetCoefficient = BlendLinear(a.m_OffsetCoefficient, b.m_OffsetCoefficient, t);
    out.m_LayerBottom = BlendLinear(a.m_LayerBottom, b.m_LayerBottom, t);
    out.m_LayerTop = BlendLinear(a.m_LayerTop, b.m_LayerTop, t);
    // A flag has no halfway value, so it is on for the whole blend, even at t 0 or 1.
    out.m_UseLayeredFog = (a.m_UseLayeredFog || b.m_UseLayeredFog) ? 1u : 0u;
    out.m_FogColor = a.m_FogColor;
    out.m_FogColor.Lerp(b.m_FogColor, t);
    out.m_LayerInsideColor = a.m_LayerInsideColor;
    out.m_LayerInsideColor.Lerp(b.m_LayerInsideColor, t);
    *this = out;
}

bool CFogParams::operator==(const CFogParams& other) const
{
    // Compares bits, which works because ten 32-bit fields leave no padding; 0.0 and -0.0 count as
    // different.
    return std::memcmp(this, &other, sizeof(CFogParams)) == 0;
}
