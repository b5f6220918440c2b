#pragma once

#include "core/math/Vector3.h"

#include <cstdint>
#include <vector>

class CLight;

// The lights that reach one drawn object: those placed near it, then its
// layer's global lights, with the layer's ambient colour.
class CObjectLighting
{
public:
    CObjectLighting() = default;
    virtual ~CObjectLighting() = default;
    CObjectLighting(const CObjectLighting&) = delete;
    CObjectLighting& operator=(const CObjectLighting&) = delete;

    // Lists the lights of the groups in the mask into `out` (this base
    // keeps one group and lists them all); false when there are none.
    virtual bool GatherLights(uint32_t /*groupMask*/, std::vector<CLight*>& out)
    {
        out = m_Lights;
        return !out.empty();
    }

    std::vector<CLight*> m_Lights; // not owned
    CVector3 m_AmbientColor = {0.0f, 0.0f, 0.0f};
};
