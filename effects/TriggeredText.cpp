/*
 * Sends a text to the installed sink when the wait has run out, the showing limit is not reached
 * and the trigger is on.
 */
#include "effects/TriggeredText.h"

#include "effects/TriggeredTextConstants.h"

void CTriggeredText::Init(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t,
                          CAttachObjectSourceData* data)
{
    m_pCarrier = carrier;
    m_pInstance = instance;
    // Null for source data of another type; Tick and CollectTriggerIDs then do nothing.
    m_pConstants = dynamic_cast<CTriggeredTextConstants*>(data);
    m_ShownCount = 0;
    m_Timer = 0.0f;
}

void CTriggeredText::Tick(float dt)
{
    if (!m_pConstants)
        return;
    // Runs down while the trigger is off too, so a later trigger may show at once.
    m_Timer -= dt;
    if (m_Timer > 0.0f || m_ShownCount >= m_pConstants->m_MaxCount ||
        !(m_pConstants->m_Trigger.EvaluateTrigger(m_pCarrier, m_pInstance) > 0.0f))
        return;
    // The count and the timer move even when no message list takes the text.
    if (TriggeredTextSink sink = GetTriggeredTextSink())
        sink(m_pConstants->m_Text.c_str(), m_pConstants->m_Region);
    ++m_ShownCount;
    m_Timer = m_pConstants->m_WaitTime;
}

void CTriggeredText::CollectTriggerIDs(std::set<uint32_t>& ids)
{
    if (m_pConstants)
        m_pConstants->m_Trigger.CollectTriggerIDs(ids);
}
