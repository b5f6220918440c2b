#pragma once

class CInputEvent;
struct ObjectMessage;

// Mix-in of objects that a player drives: the level hands them its input
// events.
class CControllableObject
{
public:
    CControllableObject() = default;
    virtual ~CControllableObject() = default;

    virtual void OnInput(CInputEvent* event);
    // The message that carries the object's controls to the other side of a
    // session (client to server, server to its controlling player); null
    // when it has none to send.
    virtual ObjectMessage* PackControlMessage();
    virtual int GetControlFlags();

    float m_SpeedFactor = 1.0f;
};
