#pragma once

#include "core/InputEvent.h"

#include <cstdint>
#include <vector>

// The events one raw happening produced (a key press with its typed-key event
// and every control bound to the key). A handler may swallow the packet as a
// whole. A copy points its events at itself.
class CInputEventPacket
{
public:
    CInputEventPacket() = default;
    CInputEventPacket(const CInputEventPacket& other);
    CInputEventPacket(CInputEventPacket&& other) noexcept;
    CInputEventPacket& operator=(const CInputEventPacket& other);
    CInputEventPacket& operator=(CInputEventPacket&& other) noexcept;

    void AddEvent(const CInputEvent& event) { m_Events.push_back(event); }
    bool IsEmpty() const { return m_Events.empty(); }

    std::vector<CInputEvent> m_Events;
    uint8_t m_Consumed = 0;

private:
    void AdoptEvents();
};
