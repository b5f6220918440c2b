#pragma once

#include "core/DeviceSampler.h"
#include "core/math/Vector2.h"

// A device that also reports a pointer position in game screen pixels.
class CCursorDeviceSampler : public CDeviceSampler
{
public:
    using CDeviceSampler::CDeviceSampler;

    virtual void GetCursorPosition(CVector2& position) = 0;
    // x for the x axis, y for the y axis; a negative value inverts that axis.
    virtual void SetSensitivity(const CVector2& sensitivity) = 0;
    // The rectangle the pointer stays in, as fractions of the screen.
    virtual void SetCursorBounds(const CVector2& minimum, const CVector2& maximum) = 0;
};
