#pragma once

#include <cstdint>

class CMessageReceiver;
struct ObjectMessage;

// The transport of a server session. This program carries no network: what
// the world hands it for remote players goes nowhere.
class CGameServer
{
public:
    CGameServer() = default;
    virtual ~CGameServer() = default;
    CGameServer(const CGameServer&) = delete;
    CGameServer& operator=(const CGameServer&) = delete;

    // Messages from the connections reach the world through its receiver.
    void SetReceiver(CMessageReceiver* receiver) { m_pReceiver = receiver; }
    CMessageReceiver* GetReceiver() const { return m_pReceiver; }

    virtual void SendTo(int32_t connection, const ObjectMessage* message, uint8_t option1,
                        uint8_t option2);
    // Advances the transport by the session clock's milliseconds.
    virtual void Tick(uint32_t milliseconds);

private:
    CMessageReceiver* m_pReceiver = nullptr;
};
