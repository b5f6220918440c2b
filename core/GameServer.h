#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMessageReceiver;
struct CTransportCounters;
struct ObjectMessage;

// The transport of a server session. This program carries no network: what
// the world hands it for remote players goes nowhere and every counter reads
// 0. It keeps the session announcement with its random session key.
class CGameServer
{
public:
    // The announcement record: a fixed part, then the caller's payload.
    static constexpr uint32_t kGameIdentifier = 0xB0EF00AE;
    static constexpr uint8_t kProtocolVersion = 100;
    static constexpr size_t kAnnouncementNameOffset = 25;
    static constexpr size_t kAnnouncementNameSize = 64;
    static constexpr size_t kAnnouncementPayloadOffset = 89;
    // The size field counts the payload plus this; the last byte is 0.
    static constexpr size_t kAnnouncementOverhead = 90;

    CGameServer();
    virtual ~CGameServer() = default;
    CGameServer(const CGameServer&) = delete;
    CGameServer& operator=(const CGameServer&) = delete;

    // Messages from the connections reach the world through its receiver.
    void SetReceiver(CMessageReceiver* receiver) { m_pReceiver = receiver; }
    CMessageReceiver* GetReceiver() const { return m_pReceiver; }

    // A new session key, then the announcement.
    virtual bool Announce(const char* name, const void* payload, size_t length);
    // Builds the announcement record into the buffer; false (buffer emptied)
    // when the payload does not fit the record's 16-bit size field.
    virtual bool BuildAnnouncement(const char* name, const void* payload, size_t length);
    virtual void SetSecondSetting(int32_t value) { m_SecondSetting = value; }
    // Eight fresh bytes from the system's random source.
    virtual bool NewSessionKey();
    virtual void SetFirstSetting(int32_t value) { m_FirstSetting = value; }
    // The session drops a remote player, reports a join or a ready player.
    virtual void OnConnectionEvent(int32_t connection, int flag);
    virtual void SendTo(int32_t connection, const ObjectMessage* message, uint8_t option1,
                        uint8_t option2);
    // Advances the transport by the session clock's milliseconds.
    virtual void Tick(uint32_t milliseconds);
    virtual void GetCounters(CTransportCounters& out);
    // The counters kept for a connection; null when there are none.
    virtual const CTransportCounters* GetConnectionCounters(int32_t connection);
    virtual bool IsCongested(int32_t connection);

    const std::vector<uint8_t>& GetAnnouncement() const { return m_Announcement; }
    uint32_t GetSessionKeyLow() const { return m_SessionKey[0]; }
    uint32_t GetSessionKeyHigh() const { return m_SessionKey[1]; }
    int32_t GetFirstSetting() const { return m_FirstSetting; }
    int32_t GetSecondSetting() const { return m_SecondSetting; }

private:
    CMessageReceiver* m_pReceiver = nullptr;
    uint8_t m_ProtocolVersion = kProtocolVersion;
    uint32_t m_SessionKey[2] = {0, 0};
    int32_t m_FirstSetting = 0;
    int32_t m_SecondSetting = 1000;
    std::vector<uint8_t> m_Announcement;
};
