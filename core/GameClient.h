#pragma once

#include <cstdint>

class CMessageReceiver;
struct ObjectMessage;

// The transport of a client session. This program carries no network: what
// the world hands it for the server goes nowhere.
class CGameClient
{
public:
    CGameClient() = default;
    virtual ~CGameClient() = default;
    CGameClient(const CGameClient&) = delete;
    CGameClient& operator=(const CGameClient&) = delete;

    // Messages from the server reach the world through its receiver.
    void SetReceiver(CMessageReceiver* receiver) { m_pReceiver = receiver; }
    CMessageReceiver* GetReceiver() const { return m_pReceiver; }

    virtual void Send(const ObjectMessage* message, uint8_t option1, uint8_t option2);
    // Advances the transport by the session clock's milliseconds.
    virtual void Tick(uint32_t milliseconds);

private:
    CMessageReceiver* m_pReceiver = nullptr;
};
