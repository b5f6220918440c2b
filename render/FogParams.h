#pragma once

#include "core/math/Color.h"

#include <cstdint>

// The values of a "FogParams" record: distance fog along the view direction
// and an optional horizontal fog layer with its own colour and visibility.
// Ten 32-bit fields in the record's member order (the parameter system reads
// and writes the same bytes).
struct CFogParams
{
    float m_FogDistance;       // zero-visibility distance
    float m_FarClipPlane;      // far clip plane for rendering
    float m_LODScalar;         // distances and clip planes scale by this at low detail
    CColor m_FogColor;         //
    float m_OffsetCoefficient; // least fogginess anywhere (thickens the fog)
    uint32_t m_UseLayeredFog;  // 32-bit boolean
    float m_LayerBottom;
    float m_LayerTop;
    float m_LayerDistance; // zero-visibility distance inside the layer
    CColor m_LayerInsideColor;

    // 1000000, 1000, 1.0, opaque white, 0, off, 0, 0, 100000, opaque white.
    void SetDefaults();

    // This record becomes a blend of a toward b at t. Distances blend
    // through their reciprocals (a distance of 0 or below counts as
    // infinitely far), the other numbers linearly; layered fog is on when
    // either side has it; colours move from a's toward b's.
    void Lerp(const CFogParams& a, const CFogParams& b, float t);
    // The same with the result in out (the weather code's form).
    static void Blend(CFogParams& out, const CFogParams& from, const CFogParams& to, float t)
    {
        out.Lerp(from, to, t);
    }

    bool operator==(const CFogParams& other) const;
};

static_assert(sizeof(CFogParams) == 40, "the FogParams record: ten 32-bit fields");
