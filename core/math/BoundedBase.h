#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <cstring>

// The record that opens every bounded object, octree node and static BSP
// node: the box, seven plane-hint bytes of the visibility tests and a spare
// byte.
class CBoundedBase
{
public:
    CBox m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    uint8_t m_PlaneHints[7] = {};
    uint8_t m_Spare = 0;

    void Clear()
    {
        m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        std::memset(m_PlaneHints, 0, sizeof(m_PlaneHints));
        m_Spare = 0;
    }
};
