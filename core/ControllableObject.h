#pragma once

class CInputEvent;

// Mix-in of objects that a player drives: the level hands them its input
// events.
class CControllableObject
{
public:
    CControllableObject() = default;
    virtual ~CControllableObject() = default;

    virtual void OnInput(CInputEvent* event);
    virtual int GetControlState();
    virtual int GetControlFlags();

    float m_SpeedFactor = 1.0f;
};
