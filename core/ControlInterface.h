#pragma once

#include "core/InputEvent.h"

#include <vector>

// What the engine asks of its input: the queued events and the strength with
// which a control is held.
class CControlInterface
{
public:
    // Appends a copy of every queued event, in order. The copies point at the
    // queued packets, which live until ClearEvents.
    virtual void GetEvents(std::vector<CInputEvent>& events) = 0;
    virtual void ClearEvents() = 0;
    // Strongest value of the control among the devices of `player` (-1 any
    // player) whose slot bit is set in `deviceMask` (-1 every device).
    virtual float GetControlValue(int control, int player, int deviceMask) = 0;
    virtual ~CControlInterface() = default;
};
