#pragma once

#include "core/math/Vector3.h"

#include <cstdint>

// The nearest surface a segment test met.
struct CSegmentHit
{
    CVector3 m_Point = {0.0f, 0.0f, 0.0f};
    // 255 for an opaque surface; lower for a translucent one.
    uint8_t m_Alpha = 255;
};

// A test of one segment against whatever solid geometry the scene holds,
// as shadow and visibility rays need it. The physics world answers it; the
// lighting code only sees this interface.
class CSegmentTest
{
public:
    virtual ~CSegmentTest() = default;

    // True when something lies between from and to for a query of the given
    // collision class and query flags; hit then receives the nearest
    // surface's point and alpha, and is left alone on a miss.
    virtual bool TestSegment(const CVector3& from, const CVector3& to, uint32_t collisionClass,
                             uint32_t queryFlags, CSegmentHit& hit) = 0;
};
