#pragma once

#include "core/math/Vector3.h"

// How a node's surface sways: the wave and the scales the renderer applies
// to the per-vertex warp values, which the geometry keeps as its vertex
// colours. Nineteen floats, in the order the mesh file stores them; the
// renderable source hands them to the shaders as its parameter block.
struct CWarpParameters
{
    float m_WaveSpeed = 0.0f;
    float m_WavePeriod = 0.0f;
    // 1 / period, 0 when the period is not positive.
    float m_InvWavePeriod = 0.0f;
    float m_MaxSlope = 0.0f;
    // The largest distance of a vertex from the open border of the surface.
    float m_BorderRange = 0.0f;
    float m_Spare[3] = {0.0f, 0.0f, 0.0f};
    float m_ColourScale = 0.0f;
    float m_InvColourScale = 0.0f;
    float m_ChannelScale[3] = {0.0f, 0.0f, 0.0f};
    CVector3 m_Direction1 = {0.0f, 0.0f, 0.0f};
    CVector3 m_Direction2 = {0.0f, 0.0f, 0.0f};

    static constexpr int kFloatCount = 19;
    float* AsFloats() { return &m_WaveSpeed; }
    const float* AsFloats() const { return &m_WaveSpeed; }
};
static_assert(sizeof(CWarpParameters) == CWarpParameters::kFloatCount * sizeof(float),
              "the warp block is read and written as 19 packed floats");
