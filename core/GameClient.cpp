#include "core/GameClient.h"

#include "core/NetworkStats.h"

CGameClient::~CGameClient()
{
    while (!m_Pending.empty())
        ErasePending(m_Pending.begin()->first);
}

void CGameClient::ErasePending(uint32_t entry)
{
    m_Pending.erase(entry);
}

void CGameClient::Send(const ObjectMessage* /*message*/, uint8_t /*option1*/, uint8_t /*option2*/)
{
}

void CGameClient::Tick(uint32_t milliseconds)
{
    if (m_bConnected)
    {
        // Unsigned on purpose: a countdown that ran below zero (or has not
        // started) reads as a huge number and fires the heartbeat.
        m_HeartbeatCountdown -= milliseconds;
        if (m_HeartbeatCountdown > kHeartbeatMs)
        {
            SendHeartbeat();
            m_HeartbeatCountdown = kHeartbeatMs;
        }
        TickConnected();
    }
    if (m_bCountTime)
        m_CountedTime += milliseconds;
}

void CGameClient::GetCounters(CTransportCounters& out)
{
    out = CTransportCounters();
}
