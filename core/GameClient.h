#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CMessageReceiver;
struct CTransportCounters;
struct ObjectMessage;

// The transport of a client session. This program carries no network: what
// the world hands it for the server goes nowhere and every counter reads 0.
// It keeps the heartbeat countdown and a time counter.
class CGameClient
{
public:
    // A heartbeat goes out at most this often while connected.
    static constexpr uint32_t kHeartbeatMs = 2000;

    CGameClient() = default;
    virtual ~CGameClient();
    CGameClient(const CGameClient&) = delete;
    CGameClient& operator=(const CGameClient&) = delete;

    // Messages from the server reach the world through its receiver.
    void SetReceiver(CMessageReceiver* receiver) { m_pReceiver = receiver; }
    CMessageReceiver* GetReceiver() const { return m_pReceiver; }

    virtual void SetConnected(bool connected) { m_bConnected = connected ? 1 : 0; }
    // Called on every tick while connected.
    virtual void TickConnected() {}
    virtual void SendHeartbeat() {}
    virtual void ErasePending(uint32_t entry);
    virtual void Send(const ObjectMessage* message, uint8_t option1, uint8_t option2);
    // Advances the transport by the session clock's milliseconds: counts the
    // heartbeat down while connected and the counted time while counting.
    virtual void Tick(uint32_t milliseconds);
    virtual bool IsCongested() { return false; }
    virtual void GetCounters(CTransportCounters& out);

    bool IsConnected() const { return m_bConnected != 0; }
    void SetTimeCounting(bool on) { m_bCountTime = on ? 1 : 0; }
    uint32_t GetCountedTime() const { return m_CountedTime; }
    uint32_t GetHeartbeatCountdown() const { return m_HeartbeatCountdown; }

private:
    CMessageReceiver* m_pReceiver = nullptr;
    std::unordered_map<uint32_t, std::unique_ptr<std::vector<uint8_t>>> m_Pending;
    uint8_t m_bConnected = 0;
    uint8_t m_bCountTime = 0;
    uint32_t m_CountedTime = 0;
    uint32_t m_HeartbeatCountdown = 0;
};
