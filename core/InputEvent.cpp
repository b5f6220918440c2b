/*
 * Answers questions about one input event and marks it consumed, sharing the swallowed state of a
 * whole packet through the event's packet pointer.
 */
#include "core/InputEvent.h"

#include "core/InputEventPacket.h"
#include "core/InputMan.h"

int CInputEvent::GetPlayer() const
{
    return CInputMan::GetPlayerOfSlot(m_DeviceSlot);
}

bool CInputEvent::IsConsumed() const
{
    return (m_Flags & kInputFlagConsumed) || (m_pPacket && m_pPacket->m_Consumed);
}

void CInputEvent::Consume(bool wholePacket)
{
    m_Flags |= kInputFlagConsumed;
    if (wholePacket && m_pPacket)
        m_pPacket->m_Consumed = 1;
}

bool CInputEvent::IsPointerEvent() const
{
    // Widened before negating, because the smallest int32_t has no positive counterpart; a release
    // of control 3 arrives as -3 and still counts.
    const int64_t control = m_Control < 0 ? -static_cast<int64_t>(m_Control) : m_Control;
    return control >= kFirstPointerControl && control <= kLastPointerControl;
}
