#pragma once

#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstdint>

// A light of a scene: an ambient term, a direction (row 0 of its transform),
// or a point or spot at its transform's position with a range.
class CLight
{
public:
    static constexpr uint8_t kAmbient = 1;
    static constexpr uint8_t kDirectional = 2;
    static constexpr uint8_t kPoint = 3;
    static constexpr uint8_t kSpot = 4;
    // The light only adds to the ambient term.
    static constexpr uint32_t kAmbientOnly = 0x100;

    CLight() { m_XForm.SetIdentity(); }
    virtual ~CLight() = default;
    CLight(const CLight&) = delete;
    CLight& operator=(const CLight&) = delete;

    // Red, green and blue in 0..1.
    virtual CVector3 GetColor() { return m_Color; }
    // What the light adds at a world position: its colour times its
    // intensity, fading to nothing at the range for point and spot lights.
    virtual CVector3 GetContributionAt(const CVector3& position);

    uint8_t m_Type = kDirectional;
    float m_Intensity = 1.0f;
    uint32_t m_Flags = 0;
    CXForm m_XForm;
    CVector3 m_Color = {1.0f, 1.0f, 1.0f};
    float m_Range = 0.0f; // 0: no fall-off
};

inline CVector3 CLight::GetContributionAt(const CVector3& position)
{
    CVector3 light = GetColor() * m_Intensity;
    if ((m_Type == kPoint || m_Type == kSpot) && m_Range > 0.0f)
    {
        const CVector3 d = position - m_XForm.position;
        const float distance = d.Length();
        const float fade = distance >= m_Range ? 0.0f : 1.0f - distance / m_Range;
        light *= fade;
    }
    return light;
}
