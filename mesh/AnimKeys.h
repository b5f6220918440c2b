#pragma once

#include "core/math/Orientation.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3.h"

#include <cstdint>

// Keys of a keyframe track. Every key starts with its time in seconds
// (ascending within a list) and its inverse span, 1 / (next key's time - this
// key's time), which sampling multiplies by; the last key's span is unused.
struct CPositionKey
{
    float m_Time;
    float m_InvSpan;
    CVector3 m_Position;
};

struct CRotationKey
{
    float m_Time;
    float m_InvSpan;
    CQuaternion m_Rotation; // (0, 0, 0, 1) for a new key
};

// A 3x3 matrix applied before the rotation.
struct CScaleKey
{
    float m_Time;
    float m_InvSpan;
    COrientation m_Scale;
};

// The segment from this key to the next runs from m_Start to m_End.
struct CScalarKey
{
    float m_Time;
    float m_InvSpan;
    float m_Start;
    float m_End;
};

struct CMorphKey
{
    float m_Time;
    float m_InvSpan;
    float m_Weight;
};

struct CMorphIndexKey
{
    float m_Time;
    float m_InvSpan;
    int32_t m_Value;
};

static_assert(sizeof(CPositionKey) == 20 && sizeof(CRotationKey) == 24 && sizeof(CScaleKey) == 44 &&
              sizeof(CScalarKey) == 16 && sizeof(CMorphKey) == 12 && sizeof(CMorphIndexKey) == 12);

// The stretch of track time over which a sample stays the same.
struct CTrackInterval
{
    float start;
    float end;
};
