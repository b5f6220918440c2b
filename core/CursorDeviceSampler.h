#pragma once

#include "core/DeviceSampler.h"

// A device that also reports a pointer position in game screen pixels.
class CCursorDeviceSampler : public CDeviceSampler
{
public:
    using CDeviceSampler::CDeviceSampler;

    virtual void GetCursorPosition(float& x, float& y) = 0;
    // A negative value inverts that axis.
    virtual void SetSensitivity(float x, float y) = 0;
    // The rectangle the pointer stays in, as fractions of the screen.
    virtual void SetCursorBounds(float minX, float minY, float maxX, float maxY) = 0;
};
