#pragma once

#include "core/GameObject.h"
#include "core/NetworkStats.h"
#include "core/math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class CInputEvent;
class CTeam;

// One participant of a session: its name, team, connection, the objects it
// controls (its avatars, one of them current), its readiness while the
// session starts, and the bookkeeping that paces how often its state is
// exchanged. Created through the world's object factory (type 3).
class CPlayer : public CGameObject
{
public:
    static constexpr size_t kNameSize = 32;
    static constexpr int32_t kNoConnection = -1;
    // The player's create message: fixed fields, a zero word, the name.
    static constexpr uint16_t kCreateMessageSize = 52;
    static constexpr size_t kNameOffset = 20;

    // Messages addressed to a player.
    static constexpr uint8_t kMessageJoinAnswer = 2;
    static constexpr uint8_t kMessageServerReport = 5;
    static constexpr uint8_t kMessageClientReport = 6;
    static constexpr uint8_t kMessageAvatarRequest = 15;
    static constexpr uint8_t kMessageNewAvatar = 16;
    static constexpr uint8_t kMessageSwitchAvatar = 17;
    static constexpr uint8_t kMessageReady = 19;
    static constexpr uint8_t kMessageRequestFinalReady = 20;
    static constexpr uint8_t kMessageFinalReady = 21;
    static constexpr uint16_t kServerReportSize = 35;
    static constexpr uint16_t kClientReportSize = 59;

    // Join answer codes.
    static constexpr uint16_t kJoinSessionFull = 0;
    static constexpr uint16_t kJoinWrongPassword = 1;
    static constexpr uint16_t kJoinNotAccepted = 2;
    static constexpr uint16_t kJoinNoStartPosition = 3;
    static constexpr uint16_t kJoinMalformed = 4;

    // Pacing.
    static constexpr float kInitialSendInterval = 0.05f;
    static constexpr float kMinSendInterval = 0.03f;
    static constexpr float kMinServerSendInterval = 0.015f;
    static constexpr float kMaxSendInterval = 0.25f;
    static constexpr float kReportInterval = 0.33f;
    static constexpr float kDisconnectDelay = 0.5f;

    // A peer's report: when it was taken (session time) and its counters.
    struct Report
    {
        float m_Time = 0.0f;
        CTransportCounters m_Counters;
    };

    CPlayer();
    ~CPlayer() override;

    CGameObject* GetInterface(int kind) override;
    void Activate(bool flag) override;
    bool ReceiveMessage(int32_t source, const ObjectMessage* message) override;
    ObjectMessage* PackCreateMessage(bool flag) override;
    void Tick(float seconds) override;
    const char* GetName() override;

    // Asks the world for an avatar; false (to be retried) when it has none.
    virtual bool CreateAvatarFor(const ObjectMessage* request);
    virtual void TickClient(float seconds);
    virtual void TickServer(float seconds);
    // Releases the avatars, leaves the session and the team, and destroys itself.
    virtual void Remove();
    virtual void SendFinalReady();
    virtual void SendAvatarRequest(uint32_t a, uint32_t b);
    // Controls 40 and 41 cycle the avatars; the event then goes to the
    // avatar that was current when it arrived. True when that avatar took it.
    virtual bool HandleControlEvent(CInputEvent* event);
    virtual void HandleJoinAnswer(const ObjectMessage* message);

    // Avatars.
    int AddAvatar(uint32_t id); // its index, -1 when missing or controlled by another
    void RemoveAvatar(uint32_t id);
    void SelectAvatar(int index);
    void SelectNextAvatar();
    void SelectPreviousAvatar();
    CGameObject* GetCurrentAvatar();
    uint32_t GetCurrentAvatarId() const;
    int GetCurrentAvatarIndex() const { return m_CurrentAvatar; }
    const std::vector<uint32_t>& GetAvatarIds() const { return m_Avatars; }
    bool HasAvatar(uint32_t id) const;
    void SendSwitchAvatar();

    // The session.
    int GetLocalIndex();
    bool IsLocal();
    bool IsConnected() const { return !m_bDisconnected && m_Connection != kNoConnection; }
    void SendReady();
    void RequestFinalReady();
    void SendReliableState();
    void Disconnect();
    void SetIdentity(const char* name, uint32_t teamId, int32_t connection, uint32_t number);
    int32_t GetConnection() const { return m_Connection; }
    const char* GetPlayerName() const { return m_Name; }
    bool IsReady() const { return m_bReady != 0; }
    bool IsFinalReady() const { return m_bFinalReady != 0; }
    bool IsDisconnected() const { return m_bDisconnected != 0; }
    bool IsAvatarRequestPending() const { return m_bRequestPending != 0; }
    const CVector3& GetObserverPosition() const { return m_ObserverPosition; }
    // The look response curves of the player's creature: three curves of
    // four control values, one per look pair.
    const float* GetControlCurves() const { return m_ControlTuning; }

    // Network pacing and statistics.
    void TickNetworkUpdates(float seconds);
    void UpdateNetworkStats();
    void AdaptSendInterval(float seconds);
    // The level's objects whose priority is within the threshold, to this
    // player's connection.
    void SendLevelUpdates(float threshold);
    // Objects whose priority is at most this are sent on this update pass:
    // the lowest of the `levels` bits set in the counter picks the power of
    // two; no such bit admits every object.
    static float PriorityThreshold(uint32_t counter, int levels, float baseStep, float accumulated,
                                   float interval);
    float GetSendInterval() const { return m_SendInterval; }
    void SetSendInterval(float interval) { m_SendInterval = interval; }
    const CNetworkStats& GetStats() const { return m_Stats; }
    CNetworkStats& GetStats() { return m_Stats; }
    const CNetworkStats& GetStatRates() const { return m_Rates; }
    CNetworkStats& GetStatRates() { return m_Rates; }
    float GetSessionTime() const { return m_SessionTime; }
    float GetGrantedBandwidth() const { return m_GrantedBandwidth; }
    uint32_t GetUpdateCounter() const { return m_UpdateCounter; }
    // The counter deltas and span of the kept reports; false when the span
    // is not positive.
    bool GetReportDeltas(CTransportCounters& a, CTransportCounters& b, float& span) const;

private:
    void SendToSelf(int32_t destination, uint8_t type, const void* payload, size_t length);
    void PushReport(const Report& report, const CTransportCounters& own);
    CTeam* GetOwnTeam();

    int32_t m_Connection = kNoConnection;
    CNetworkStats m_Stats;
    struct StatsEntry
    {
        CNetworkStats m_Stats;
        float m_Time;
    };
    std::deque<StatsEntry> m_StatsHistory;
    CNetworkStats m_Rates;
    float m_SendInterval = kInitialSendInterval;
    float m_SendAccumulator = 0.0f;
    float m_BaseStep = 0.05f;
    int m_PriorityLevels = 5;
    uint32_t m_UpdateCounter = 0;
    float m_ReportAccumulator = 0.0f;
    CVector3 m_ObserverPosition = {0.0f, 0.0f, 0.0f};
    char m_Name[kNameSize] = {};
    uint8_t m_bReady = 0;
    uint8_t m_bFinalReady = 0;
    uint8_t m_bDisconnected = 0;
    uint8_t m_bAvatarRequested = 0;
    uint8_t m_bRequestPending = 0;
    float m_DisconnectTimer = 0.0f;
    float m_SessionTime = 0.0f;
    float m_GrantedBandwidth = 0.0f;
    std::deque<Report> m_PeerReports{Report()};
    std::deque<CTransportCounters> m_OwnCounters{CTransportCounters()};
    std::vector<uint32_t> m_Avatars;
    int m_CurrentAvatar = -1;
    std::vector<uint8_t> m_SavedRequest;
    float m_ControlTuning[12] = {0.0f,  0.2f, 0.2f, 0.2f, 0.0f, 0.08f,
                                 0.25f, 1.0f, 0.0f, 0.0f, 0.2f, 1.0f};
    int32_t m_ControlValue = -1;
};

// The object as a player or a team, or null when it is not one.
CPlayer* AsPlayer(CGameObject* object);
CTeam* AsTeam(CGameObject* object);
