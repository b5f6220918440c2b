/*
 * Copies and moves packets of events while keeping each event's packet pointer aimed at the packet
 * that now holds it.
 */
#include "core/InputEventPacket.h"

#include <utility>

CInputEventPacket::CInputEventPacket(const CInputEventPacket& other)
    : m_Events(other.m_Events), m_Consumed(other.m_Consumed)
{
    AdoptEvents();
}

CInputEventPacket::CInputEventPacket(CInputEventPacket&& other) noexcept
    : m_Events(std::move(other.m_Events)), m_Consumed(other.m_Consumed)
{
    AdoptEvents();
}

CInputEventPacket& CInputEventPacket::operator=(const CInputEventPacket& other)
{
    if (this != &other)
    {
        m_Events = other.m_Events;
        m_Consumed = other.m_Consumed;
        AdoptEvents();
    }
    return *this;
}

CInputEventPacket& CInputEventPacket::operator=(CInputEventPacket&& other) noexcept
{
    if (this != &other)
    {
        m_Events = std::move(other.m_Events);
        m_Consumed = other.m_Consumed;
        AdoptEvents();
    }
    return *this;
}

// Copied or moved events still carry the pointer they had in the source, so each copy and move
// must end here. AddEvent leaves the pointer as it was given.
void CInputEventPacket::AdoptEvents()
{
    for (CInputEvent& event : m_Events)
        event.m_pPacket = this;
}
