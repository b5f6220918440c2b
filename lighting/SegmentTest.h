#pragma once

#include "core/math/Vector3.h"

#include <cstdint>

// A test of one segment against whatever solid geometry the scene holds,
// as shadow and visibility rays need it. The physics world answers it; the
// lighting code only sees this interface.
class CSegmentTest
{
public:
    virtual ~CSegmentTest() = default;

    // True when something lies between from and to for a query of the given
    // collision class and query flags. alpha receives the surface alpha of
    // the nearest hit (255 for an opaque one) and is left alone on a miss.
    virtual bool TestSegment(const CVector3& from, const CVector3& to, uint32_t collisionClass,
                             uint32_t queryFlags, uint8_t& alpha) = 0;
};
