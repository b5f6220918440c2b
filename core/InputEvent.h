#pragma once

#include <cstdint>

class CInputEventPacket;

// Flag bits of an input event.
constexpr uint8_t kInputFlagShift = 0x01;
constexpr uint8_t kInputFlagControl = 0x02;
constexpr uint8_t kInputFlagAlt = 0x04;
constexpr uint8_t kInputFlagConsumed = 0x20;
// A release, or a pointer event that every layer must see even after a layer
// above consumed it.
constexpr uint8_t kInputFlagRelease = 0x40;

// Control 0 is the typed-key event; controls 1 to 4 are the pointer controls,
// whose events carry a screen position.
constexpr int kTypedKeyControl = 0;
constexpr int kFirstPointerControl = 1;
constexpr int kLastPointerControl = 4;

// One input event, copied by value. A typed-key event (control 0) carries the
// virtual-key code in x and the typed character in y; a pointer event the
// position in the game's screen pixels. The control is negated for a release.
class CInputEvent
{
public:
    // The packet holding the event (null while the packet is being built).
    CInputEventPacket* m_pPacket = nullptr;
    int32_t m_Control = 0;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Value = 0.0f;
    uint8_t m_Flags = 0;
    int32_t m_DeviceSlot = 0;

    // The local player whose device produced the event.
    int GetPlayer() const;
    // Consumed itself, or swallowed with its whole packet.
    bool IsConsumed() const;
    // Takes the event; with wholePacket also every event of its packet (the
    // other controls the same key press produced).
    void Consume(bool wholePacket);
    bool IsPointerEvent() const;
};
