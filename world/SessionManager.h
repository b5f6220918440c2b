#pragma once

#include "core/NetworkStats.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMessageManager;
class CPlayer;
class CTeam;
struct ObjectMessage;

// One game session: which players and teams take part, which players are
// controlled on this machine, the session's progress from the waiting room
// to the end, and the session messages (addressed to object ID 1) exchanged
// between participants. The game runs a local session with no players of its
// own, so it mostly idles; its tick still runs every world tick.
//
// Session messages come from outside in server and client sessions, so each
// is checked before it is obeyed: its length, and for the messages that only
// the session's authority may send (player IDs, states, end of game, end of
// session), that it came from the authority. A team switch is obeyed from the
// authority or from the connection that owns the player.
class CSessionManager
{
public:
    // Session states.
    static constexpr int32_t SESSION_UNINITIALIZED = 0;
    static constexpr int32_t SESSION_WAITING_ROOM = 1;
    static constexpr int32_t SESSION_START_LOADING = 2;
    static constexpr int32_t SESSION_WAITING_ALL_AVATARS_READY = 3;
    static constexpr int32_t SESSION_WAITING_FINAL_READY = 4;
    static constexpr int32_t SESSION_PAUSED = 5;
    static constexpr int32_t SESSION_RUNNING = 6;
    static constexpr int32_t SESSION_STOPED = 7;
    static constexpr int32_t SESSION_OVER = 8;

    // Session message types and their fixed sizes (header included).
    static constexpr uint8_t kMessageJoinAnswer = 2;
    static constexpr uint8_t kMessageText = 13;
    static constexpr uint8_t kMessageJoinRequest = 15;
    static constexpr uint8_t kMessageLocalPlayerId = 16;
    static constexpr uint8_t kMessageState = 17;
    static constexpr uint8_t kMessageEndOfGame = 18;
    static constexpr uint8_t kMessageGameInfo = 19;
    static constexpr uint8_t kMessageTeamSwitch = 20;
    static constexpr uint8_t kMessageEndSession = 21;
    static constexpr uint8_t kMessageGameInfoRequest = 22;
    static constexpr uint16_t kJoinAnswerSize = 9;
    static constexpr uint16_t kTextFixedSize = 12; // then the text and its NUL
    static constexpr uint16_t kLocalPlayerIdSize = 11;
    static constexpr uint16_t kStateSize = 11;
    static constexpr uint16_t kEndOfGameSize = 23; // game type, three team results
    static constexpr uint16_t kGameInfoFixedSize = 11;
    static constexpr uint16_t kTeamSwitchSize = 16;

    // Text scopes.
    static constexpr uint8_t kScopePlayer = 0;
    static constexpr uint8_t kScopeTeam = 1;
    static constexpr uint8_t kScopeEveryone = 2;

    static constexpr size_t kPasswordSize = 32;
    static constexpr uint8_t kAnyTeam = 255;
    static constexpr int32_t kDefaultMaxPlayers = 16;

    // A join request's record.
    struct JoinRecord
    {
        uint32_t m_Number = 0;
        std::vector<uint8_t> m_TeamChoices; // team index per player, kAnyTeam for any
        std::vector<std::string> m_Names;
        std::string m_Password;
    };

    CSessionManager();
    ~CSessionManager();
    CSessionManager(const CSessionManager&) = delete;
    CSessionManager& operator=(const CSessionManager&) = delete;

    // Once per world tick, after the transports and the network tick.
    void Tick(float seconds);
    // Once per world tick with the session clock's elapsed time.
    void NetworkTick(float seconds);
    // Session messages (addressed to ID 1); false for a type it does not
    // handle or a message it refuses.
    bool HandleSystemMessage(int32_t source, const ObjectMessage* message);
    void HandlePlayerDisconnect(int32_t connection);

    void SetState(int32_t state, int32_t destination);
    int32_t GetState() const { return m_State; }
    void SetPaused(bool paused);
    void EndSession();
    static const char* GetStateName(int32_t state);

    // Who may join. Joins are accepted up to the maximum, into the team each
    // player asks for, without a password, until a host says otherwise.
    void SetJoinPolicy(bool acceptJoins, bool automaticTeams, bool passwordRequired,
                       int32_t maxPlayers);
    void SetPassword(const char* password);
    void SetGameType(int32_t type) { m_GameType = type; }

    // Players and teams.
    void AddPlayer(uint32_t playerId);
    void RemovePlayer(uint32_t playerId);
    void AddTeam(uint32_t teamId);
    CPlayer* GetPlayer(size_t index);
    CPlayer* GetFirstPlayer() { return GetPlayer(0); }
    CPlayer* GetSessionPlayer(size_t index);
    size_t GetSessionPlayerCount() const { return m_AllPlayers.size(); }
    bool IsLocalPlayer(CPlayer* player);
    int GetLocalPlayerIndex(uint32_t playerId) const;
    bool IsLocalPlayerId(uint32_t playerId) const { return GetLocalPlayerIndex(playerId) >= 0; }
    int GetLocalPlayerIndexControlling(uint32_t objectId);
    int32_t GetTeamId(size_t index) const;
    CTeam* GetTeam(size_t index);
    size_t GetTeamCount() const { return m_Teams.size(); }
    // Whether the ID names a team of the session.
    bool IsTeamId(uint32_t id) const;
    void GetLocalPlayers(std::vector<CPlayer*>& out);
    // Players controlled on this machine.
    size_t GetLocalPlayerCount() const { return m_LocalPlayers.size(); }
    int CountRemotePlayersInGame();
    // The team with the fewest members below its capacity (team 0 is never
    // chosen); 0 when none has room.
    uint32_t FindLeastFilledTeam();

    // Text lines.
    void SendTextTo(uint32_t addressee, uint32_t player, const char* text);
    void SendText(uint32_t addressee, const ObjectMessage* message);
    // A type-13 message for the addressee and scope.
    static std::vector<uint8_t> BuildTextMessage(uint32_t addressee, uint8_t scope,
                                                 const char* text);
    // A type-15 join request carrying the record.
    static std::vector<uint8_t> BuildJoinRequest(const JoinRecord& record);
    // Reads a join request's record; false when the message does not hold one.
    static bool ReadJoinRequest(const ObjectMessage* message, JoinRecord& record);
    // A type-19 game information message.
    static std::vector<uint8_t> BuildGameInfoMessage(const uint8_t* bytes, int32_t length);

    // The last end-of-game message (null before the first).
    const ObjectMessage* GetEndOfGameMessage() const;

    const CNetworkStats& GetGroupStats();
    void MarkGroupStatsStale() { m_bGroupStatsStale = true; }
    CMessageManager* GetMessageList() const { return m_pMessageList; }

    // Whether a message from this source speaks for the session's authority
    // (this machine in a local or server session, the server for a client).
    bool IsFromAuthority(int32_t source) const;

private:
    void SendJoinAnswer(int32_t connection, uint16_t code);
    void HandleJoinRequest(int32_t source, const ObjectMessage* message);
    // False when the sender may not move the player.
    bool HandleTeamSwitch(int32_t source, const ObjectMessage* message);
    // A scope-0 text line straight to a connection (the sender of a request).
    void SendTextToConnection(int32_t connection, const char* text);
    void HandleEndOfGame(const ObjectMessage* message);
    void SendGameInfo(int32_t destination);
    void DropRemotePlayers();
    // False, with a log line, when the message is shorter than `size`.
    bool CheckSize(const ObjectMessage* message, size_t size) const;

    int32_t m_State = SESSION_UNINITIALIZED;
    float m_UpdateInterval = 0.5f;
    float m_UpdateAccumulator = 0.0f;
    std::vector<uint8_t> m_EndOfGame;
    uint8_t m_bAcceptJoins = 1;
    uint8_t m_bAutomaticTeams = 0;
    uint8_t m_bPasswordRequired = 0;
    int32_t m_MaxPlayers = kDefaultMaxPlayers;
    char m_Password[kPasswordSize] = {};
    int32_t m_GameType = 0;
    std::vector<uint32_t> m_LocalPlayers;
    std::vector<uint32_t> m_Teams;
    std::vector<uint32_t> m_AllPlayers;
    CMessageManager* m_pMessageList = nullptr;
    bool m_bOwnsMessageList = false;
    CNetworkStats m_GroupStats;
    bool m_bGroupStatsStale = true;
};
