#pragma once

#include "core/math/Box.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstddef>
#include <cstdint>

class CIOStream;

// The description a light is made from, and the record a light attach point
// stores: 120 bytes of 32-bit fields, little-endian (reversed on a
// byte-swapping stream).
struct CLightDesc
{
    // Light kinds (m_Type).
    static constexpr int32_t kAmbient = 1;
    static constexpr int32_t kDirectional = 2;
    static constexpr int32_t kPoint = 3;
    static constexpr int32_t kSpot = 4;
    // Bits of m_Flags that only the description carries.
    static constexpr uint32_t kFlagLocal = 0x80;
    static constexpr uint32_t kFlagHasTrack = 0x800;
    static constexpr int kStoredSize = 120;

    // Everything to its default: no kind, no flags, black, identity
    // transform, ranges 100000, a box of half-size 100000 about the origin,
    // falloff mode 2, priority 1.
    void Init();
    // Type, flags and colour first; the transform is reset to the identity
    // (it is never used: the transform a light is made with places it), and
    // the rest moves only when the first fields did. True when every field
    // was moved; a short read keeps the fields read so far and leaves the
    // others as they were.
    bool Serialize(CIOStream& stream, bool write);

    int32_t m_Type;
    uint32_t m_Flags;
    CVector3 m_Color;
    CXForm m_Transform;
    float m_Spare;
    // Point and spot range; directional radius.
    float m_Range;
    // The ambient volume, in the space of the transform the light is made
    // with.
    CBox m_Box;
    int32_t m_FalloffMode;
    // Point and spot inner range; directional inner radius.
    float m_InnerRange;
    // Spot: the full cone angle in degrees; directional: the length.
    float m_ConeAngle;
    // Spot: the full inner cone angle in degrees; directional: the inner
    // length.
    float m_InnerConeAngle;
    // Ambient priority.
    float m_Priority;
};

static_assert(sizeof(CLightDesc) == CLightDesc::kStoredSize);
static_assert(offsetof(CLightDesc, m_Transform) == 20);
static_assert(offsetof(CLightDesc, m_Range) == 72);
static_assert(offsetof(CLightDesc, m_FalloffMode) == 100);
static_assert(offsetof(CLightDesc, m_Priority) == 116);
