#pragma once

#include "core/math/Vector3.h"

#include <cstdint>

// One key of a Bezier spline: an anchor point and two handle points, all
// positions in the spline's space (handles are points, not offsets), and a
// word the spline carries without interpreting. Stored as these ten 32-bit
// words.
class CBezierKey
{
public:
    CVector3 m_Anchor;
    CVector3 m_Handle1;
    CVector3 m_Handle2;
    uint32_t m_Value;
};

static_assert(sizeof(CBezierKey) == 40, "a key is ten 32-bit words");
