#pragma once

#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstdint>

// A light as the renderer reads it: its type (1 ambient, 2 directional,
// 3 point, 4 spot), intensity, flags (0x100: it only adds to the ambient
// term), world transform (row 0 the direction, the translation the
// position), range, spot angles and attenuation kind (2 linear, 3
// quadratic, otherwise constant).
class CLight
{
public:
    static constexpr uint32_t kFlagAmbientOnly = 0x100;

    virtual ~CLight() = default;

    virtual CVector3 GetColor() { return m_Color; }
    // The light's contribution at a world position.
    virtual CVector3 GetContributionAt(const CVector3& /*position*/)
    {
        return GetColor() * m_Intensity;
    }

    int32_t m_Type = 3;
    float m_Intensity = 1.0f;
    uint32_t m_Flags = 0;
    CXForm m_WorldTransform = CXForm().SetIdentity();
    CVector3 m_Color = {1.0f, 1.0f, 1.0f};
    float m_Range = 0.0f;
    float m_Theta = 0.0f; // spot cones, radians
    float m_Phi = 0.0f;
    int32_t m_AttenuationMode = 0;
};
