#pragma once

#include "core/math/XForm.h"

class CRenderableInstance;

// One animated wave of the wind controller: the node it follows and the
// direction, strength and weight read from that node each tick.
class CWindLayer
{
public:
    CWindLayer() { m_Transform.SetIdentity(); }

    // Reads the node's world transform and size; nothing without a node.
    void Update();

    CRenderableInstance* m_pNode = nullptr; // a node of the wind controller, not owned
    CXForm m_Transform;
    float m_Strength = 1.0f;
    float m_InverseStrength = 1.0f;
    float m_Weight = 0.0f;
};
