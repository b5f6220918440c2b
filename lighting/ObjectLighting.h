#pragma once

#include "core/math/Vector3.h"
#include "lighting/Light.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The lights that reach one object and its ambient colour.
class CObjectLighting
{
public:
    // The object's lights, then the layer's global ones, at most `limit`
    // of them; false when there are none.
    bool GatherLights(uint32_t /*typeMask*/, size_t limit, std::vector<CLight*>& out) const
    {
        out.clear();
        for (CLight* light : m_Lights)
        {
            if (out.size() >= limit)
                break;
            if (light)
                out.push_back(light);
        }
        return !out.empty();
    }

    std::vector<CLight*> m_Lights; // not owned
    CVector3 m_AmbientColor = {0.0f, 0.0f, 0.0f};
    CVector3 m_Position = {0.0f, 0.0f, 0.0f}; // where the object is lit
};
