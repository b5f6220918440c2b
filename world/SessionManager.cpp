/*
 * Keeps the shared state of a game session: its phase, its player and team ids, its join rules and
 * its end-of-game record. Incoming messages pass a sender filter and size checks before they are
 * dispatched to handlers, which answer with byte vectors laid out as an ObjectMessage header plus
 * fields. Ticks move the phase from loading to running, except on a client, which takes its phase
 * from received state messages. Players and teams are stored as ids and looked up in the world at
 * each use, so callers must expect null. A joining machine is told the phase first and then the id
 * of each player made for it.
 */
#include "world/SessionManager.h"

#include "core/GameLevelInterface.h"
#include "core/GameObjectFactory.h"
#include "core/GameServer.h"
#include "core/NetworkSerialize.h"
#include "core/ObjectMessage.h"
#include "core/Serialize.h"
#include "core/SerializeVarUInt32.h"
#include "platform/DebugPrint.h"
#include "world/GameWorld.h"
#include "world/MessageManager.h"
#include "world/Player.h"
#include "world/Team.h"

#include <algorithm>
#include <cstring>

namespace
{
CGameWorld* SessionWorld()
{
    return GetGameWorld();
}

// Having no world counts as kSessionNone, so callers can compare modes without a null check of
// their own.
int SessionMode()
{
    CGameWorld* world = SessionWorld();
    return world ? world->GetSessionMode() : CGameWorld::kSessionNone;
}

CGameObject* FindSessionObject(uint32_t id)
{
    CGameWorld* world = SessionWorld();
    return world ? world->FindObject(id) : nullptr;
}

// The result points into the vector and lives only as long as the vector is neither changed nor
// destroyed. Builders return an empty vector on failure, so callers test for that before coming
// here.
const ObjectMessage* AsMessage(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<const ObjectMessage*>(bytes.data());
}

// Session messages go out reliably and at once.
void Send(int32_t destination, const ObjectMessage* message)
{
    CGameWorld* world = SessionWorld();
    if (!world || !message)
        return;
    // The last argument asks for reliable delivery, the same one NetworkTick sets per object. The
    // flush then pushes the message out instead of leaving it to wait in a pack.
    world->SendObjectMessage(destination, message, 0, 1);
    world->FlushPackedMessages();
}

// The size counts the header too. Bytes that a caller doesn't write stay zero, and some messages
// depend on that: text lines get their terminating NUL this way and relayed team switches their
// cleared flag. The size is cut to 16 bits, so builders with variable content must test against
// 0xFFFF first.
std::vector<uint8_t> MakeMessage(uint8_t type, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    InitObjectMessage(bytes.data(), static_cast<uint16_t>(size), kSessionManagerObjectId, type);
    return bytes;
}
} // namespace

// Prefers the global message list and empties it of earlier lines. Without one it creates a
// private list and records the ownership, so that the destructor knows which of the two it holds.
CSessionManager::CSessionManager()
{
    if (CMessageManager* global = GetMessageManager())
    {
        m_pMessageList = global;
        m_pMessageList->ClearAllLines();
    }
    else
    {
        m_pMessageList = new CMessageManager();
        m_bOwnsMessageList = true;
    }
}

// A shared list belongs to someone else and must outlive this object's use of it, so only a
// private one is deleted.
CSessionManager::~CSessionManager()
{
    if (m_bOwnsMessageList)
        delete m_pMessageList;
}

const char* CSessionManager::GetStateName(int32_t state)
{
    // The table is indexed by the numeric state, so a new state needs its name at the matching
    // position.
    static const char* const kNames[] = {
        "SESSION_UNINITIALIZED",
        "SESSION_WAITING_ROOM",
        "SESSION_START_LOADING",
        "SESSION_WAITING_ALL_AVATARS_READY",
        "SESSION_WAITING_FINAL_READY",
        "SESSION_PAUSED",
        "SESSION_RUNNING",
        "SESSION_STOPED",
        "SESSION_OVER",
    };
    // States can arrive from the network as a raw 32-bit value. For example, 0xFFFFFFFF becomes -1
    // here and gets the undefined name instead of indexing outside the table.
    if (state < 0 || state > SESSION_OVER)
        return "SESSION_UNDEFINED";
    return kNames[state];
}

bool CSessionManager::IsFromAuthority(int32_t source) const
{
    // Connection numbers are positive. This machine delivers its own
    // messages as 0 in a local session and as the host (-2) otherwise; a
    // client's server is the host too.
    if (SessionMode() == CGameWorld::kSessionLocal)
        return source == 0 || source == CGameWorld::kDestinationHost;
    return source == CGameWorld::kDestinationHost;
}

// Tests a minimum and not an exact length, so longer messages pass. Handlers rely on it before
// they read or write at fixed offsets.
bool CSessionManager::CheckSize(const ObjectMessage* message, size_t size) const
{
    if (message->m_Size >= size)
        return true;
    DebugPrintf("CSessionManager: dropping session message %d of %u bytes; it needs at least "
                "%zu\n",
                static_cast<int>(message->m_Type), static_cast<unsigned>(message->m_Size), size);
    return false;
}

// ---------------------------------------------------------------------------
// Ticks

void CSessionManager::Tick(float seconds)
{
    if (m_pMessageList)
        m_pMessageList->Tick(seconds);
    // A client doesn't advance the phase itself; it waits for kMessageState from the host.
    if (SessionMode() == CGameWorld::kSessionClient)
        return;
    switch (m_State)
    {
    case SESSION_START_LOADING:
        // Loading is over once the world has a level.
        if (CGameWorld* world = SessionWorld(); world && world->GetCurrentLevel())
            SetState(SESSION_WAITING_ALL_AVATARS_READY, 0);
        break;
    case SESSION_WAITING_ALL_AVATARS_READY:
    {
        // The players are gathered first and asked only after the whole list has passed. One
        // player who isn't ready or has no avatar ends the tick before anybody has been asked for
        // the final confirmation. Ids that resolve to no player don't hold up the session.
        std::vector<CPlayer*> players;
        for (uint32_t id : m_AllPlayers)
        {
            if (CPlayer* player = AsPlayer(FindSessionObject(id)))
            {
                if (!player->IsReady() || !player->GetCurrentAvatar())
                    return;
                players.push_back(player);
            }
        }
        for (CPlayer* player : players)
            player->RequestFinalReady();
        // Leaving this state at once keeps RequestFinalReady from being repeated on the next tick.
        SetState(SESSION_WAITING_FINAL_READY, CGameWorld::kDestinationAll);
        break;
    }
    case SESSION_WAITING_FINAL_READY:
        // This is reached a tick after the requests at the earliest, because the switch handles
        // one state per call. A player whose object has gone is not waited for.
        for (uint32_t id : m_AllPlayers)
        {
            CPlayer* player = AsPlayer(FindSessionObject(id));
            if (player && !player->IsFinalReady())
                return;
        }
        SetState(SESSION_RUNNING, CGameWorld::kDestinationAll);
        break;
    default:
        break;
    }
}

// A server first sends out its changed objects at a fixed interval. After that the session's
// players are ticked on every call and in any mode, as long as there is a world.
void CSessionManager::NetworkTick(float seconds)
{
    CGameWorld* world = SessionWorld();
    if (!world)
        return;
    if (world->GetSessionMode() == CGameWorld::kSessionServer)
    {
        m_UpdateAccumulator += seconds;
        if (m_UpdateAccumulator >= m_UpdateInterval)
        {
            // Subtracting keeps the remainder, so the average rate holds when frames are uneven.
            // With an interval of 0.1, an accumulator of 0.25 gives one pass now and leaves 0.15,
            // which triggers another pass on the next call.
            m_UpdateAccumulator -= m_UpdateInterval;
            // The level's objects first, then the world's own: a send goes
            // to the transport only, so neither list changes meanwhile.
            std::vector<CGameObject*> objects;
            if (IGameLevel* level = world->GetCurrentLevel())
                level->GetLevelObjects(objects);
            std::vector<uint32_t> ids;
            for (const auto& [id, object] : world->GetObjectMap())
                ids.push_back(id);
            // Sorting makes the sending order follow the ids and not the order in which the map
            // happens to be walked.
            std::sort(ids.begin(), ids.end());
            for (uint32_t id : ids)
                objects.push_back(world->FindWorldObject(id));
            for (CGameObject* object : objects)
            {
                // The id lookup may yield null. Objects marked for destruction are passed over, as
                // an update would announce something that is about to go.
                if (!object || !(object->m_Flags & CGameObject::kFlagChanged) ||
                    (object->m_Flags & CGameObject::kFlagDestroy))
                    continue;
                // The flag is cleared before packing, so a change raised while the object packs
                // itself stays marked for the next pass. If packing yields no message, nothing is
                // sent until the object is marked again.
                object->m_Flags &= ~CGameObject::kFlagChanged;
                if (ObjectMessage* create = object->PackCreateMessage(false))
                {
                    const uint8_t reliable =
                        (object->m_Flags & CGameObject::kFlagUnreliable) ? 0 : 1;
                    world->SendObjectMessage(CGameWorld::kDestinationRemote, create, 1, reliable);
                }
            }
        }
    }
    // A player may leave the session while it is ticked.
    const std::vector<uint32_t> players = m_AllPlayers;
    for (uint32_t id : players)
    {
        if (CPlayer* player = AsPlayer(FindSessionObject(id)))
            player->TickNetworkUpdates(seconds);
    }
}

// ---------------------------------------------------------------------------
// States

void CSessionManager::SetState(int32_t state, int32_t destination)
{
    DebugPrintf("CSessionManager: Sending Session State %s to all.\n", GetStateName(state));
    // The local state changes whatever the destination is. HandleJoinRequest uses this to pass in
    // the current state, which informs one newcomer and leaves this machine as it was.
    m_State = state;
    std::vector<uint8_t> message = MakeMessage(kMessageState, kStateSize);
    reinterpret_cast<ObjectMessage*>(message.data())
        ->WriteUInt32(ObjectMessage::kHeaderSize, static_cast<uint32_t>(state));
    Send(destination, AsMessage(message));
}

// Only running and paused can be exchanged. A pause asked for in another phase, such as loading,
// is dropped and not remembered for later.
void CSessionManager::SetPaused(bool paused)
{
    if (SessionMode() == CGameWorld::kSessionClient)
        return;
    if (m_State == SESSION_RUNNING && paused)
        SetState(SESSION_PAUSED, CGameWorld::kDestinationAll);
    else if (m_State == SESSION_PAUSED && !paused)
        SetState(SESSION_RUNNING, CGameWorld::kDestinationAll);
}

// Reports one connection event per remote player to the server transport, so a connection with two
// players is reported twice. Players of this machine are left out, whether they are known by local
// id or by the host connection. Without a server transport it does nothing.
void CSessionManager::DropRemotePlayers()
{
    CGameWorld* world = SessionWorld();
    CGameServer* server = world ? world->GetServerTransport() : nullptr;
    if (!server)
        return;
    for (uint32_t id : m_AllPlayers)
    {
        CPlayer* player = AsPlayer(FindSessionObject(id));
        if (player && !IsLocalPlayer(player) &&
            player->GetConnection() != CGameWorld::kDestinationHost)
            server->OnConnectionEvent(player->GetConnection(), 1);
    }
}

// Called directly or through kMessageEndSession. On a client it has no effect, even though the
// message still counts as handled.
void CSessionManager::EndSession()
{
    if (SessionMode() == CGameWorld::kSessionClient)
        return;
    DropRemotePlayers();
    SetState(SESSION_OVER, CGameWorld::kDestinationAll);
}

// The rules are consulted when a join request arrives, so a change doesn't touch players already
// in the session. Lowering the maximum below the current number removes nobody, and a maximum of 0
// refuses every join.
void CSessionManager::SetJoinPolicy(bool acceptJoins, bool automaticTeams, bool passwordRequired,
                                    int32_t maxPlayers)
{
    m_bAcceptJoins = acceptJoins ? 1 : 0;
    m_bAutomaticTeams = automaticTeams ? 1 : 0;
    m_bPasswordRequired = passwordRequired ? 1 : 0;
    m_MaxPlayers = maxPlayers;
}

void CSessionManager::SetPassword(const char* password)
{
    // Clearing the whole buffer and copying at most kPasswordSize - 1 characters keeps it
    // terminated. A longer password is cut, and join requests are then compared with the cut form.
    // Null sets an empty password.
    std::memset(m_Password, 0, sizeof(m_Password));
    if (password)
        std::strncpy(m_Password, password, kPasswordSize - 1);
}

// Null until a game has ended. The pointer refers to the kept record and becomes invalid when the
// next end-of-game message replaces it.
const ObjectMessage* CSessionManager::GetEndOfGameMessage() const
{
    return m_EndOfGame.empty() ? nullptr : AsMessage(m_EndOfGame);
}

// ---------------------------------------------------------------------------
// Messages

bool CSessionManager::HandleSystemMessage(int32_t source, const ObjectMessage* message)
{
    // The result tells whether the message was consumed, not whether a request was granted: a
    // refused join still returns true. False stands for unknown types and for messages dropped
    // because of their sender, size or content.
    if (!message || message->m_Size < ObjectMessage::kHeaderSize)
        return false;
    const uint8_t type = message->m_Type;
    // This first switch only filters senders. The listed types change this machine's session
    // state, so they must come from the authority. Text, joins, team switches and information
    // requests may come from any connection, and the join and team-switch handlers test for
    // themselves what they allow.
    switch (type)
    {
    case kMessageLocalPlayerId:
    case kMessageState:
    case kMessageEndOfGame:
    case kMessageGameInfo:
    case kMessageEndSession:
        if (!IsFromAuthority(source))
        {
            DebugPrintf("CSessionManager: ignoring session message %d from connection %d: only "
                        "the session's authority sends it\n",
                        static_cast<int>(type), static_cast<int>(source));
            return false;
        }
        break;
    default:
        break;
    }

    switch (type)
    {
    case kMessageText:
    {
        // The extra byte leaves room for at least the terminating NUL, so an empty text is the
        // shortest line accepted.
        if (!CheckSize(message, kTextFixedSize + 1))
            return false;
        const uint8_t* bytes = message->GetBytes();
        const char* text = reinterpret_cast<const char*>(bytes + kTextFixedSize);
        // The text is used as a C string later on, so its end must lie within the bytes that the
        // message really has.
        if (!std::memchr(text, 0, message->m_Size - kTextFixedSize))
        {
            DebugPrintf("CSessionManager: dropping a text line from connection %d: its text has "
                        "no terminating NUL\n",
                        static_cast<int>(source));
            return false;
        }
        // On a server, only lines arriving from the host itself are shown; client lines are passed
        // to SendText for routing. SendText delivers to the host for the everyone scope, and that
        // copy comes back with the host as its source, so it is displayed and not routed again.
        if (SessionMode() == CGameWorld::kSessionServer && source != CGameWorld::kDestinationHost)
        {
            // A client's line goes on with the client as its addressee.
            std::vector<uint8_t> copy(bytes, bytes + message->m_Size);
            auto* forwarded = reinterpret_cast<ObjectMessage*>(copy.data());
            forwarded->WriteUInt32(ObjectMessage::kHeaderSize, static_cast<uint32_t>(source));
            SendText(static_cast<uint32_t>(source), forwarded);
        }
        else if (m_pMessageList)
        {
            m_pMessageList->SetMessageLine(text, 0);
        }
        return true;
    }
    case kMessageJoinRequest:
        HandleJoinRequest(source, message);
        return true;
    case kMessageLocalPlayerId:
    {
        if (!CheckSize(message, kLocalPlayerIdSize))
            return false;
        const uint32_t id = message->ReadUInt32(ObjectMessage::kHeaderSize);
        // Only the initial state is replaced. HandleJoinRequest sends the session state before the
        // player ids, so a phase that has already arrived must not be set back to the waiting
        // room.
        if (m_State == SESSION_UNINITIALIZED)
            m_State = SESSION_WAITING_ROOM;
        if (CPlayer* player = AsPlayer(FindSessionObject(id)))
            DebugPrintf("Received Local Player ID = %d, Player = %s\n", static_cast<int>(id),
                        player->GetPlayerName());
        else
            DebugPrintf("Received Local Player ID = %d, but Player Object Is Not Here!",
                        static_cast<int>(id));
        // The id is kept even if its player object isn't here yet; GetPlayer returns null for it
        // until the object can be found. The order of arrival decides the local player index.
        m_LocalPlayers.push_back(id);
        return true;
    }
    case kMessageState:
        if (!CheckSize(message, kStateSize))
            return false;
        m_State = static_cast<int32_t>(message->ReadUInt32(ObjectMessage::kHeaderSize));
        DebugPrintf("CSessionMan: Setting State to %s\n", GetStateName(m_State));
        return true;
    case kMessageEndOfGame:
        if (!CheckSize(message, kEndOfGameSize))
            return false;
        HandleEndOfGame(message);
        return true;
    case kMessageGameInfo:
    {
        if (!CheckSize(message, kGameInfoFixedSize))
            return false;
        // The unsigned field is read as signed, so a value such as 0xFFFFFFFF turns into -1 and is
        // handled as zero length.
        const int32_t length =
            static_cast<int32_t>(message->ReadUInt32(ObjectMessage::kHeaderSize));
        CGameWorld* world = SessionWorld();
        // CheckSize has already passed, so the subtraction can't wrap. A message with 10 bytes
        // after its fixed part may claim at most 10 bytes of information.
        if (length > 0 && size_t(length) > size_t(message->m_Size) - kGameInfoFixedSize)
        {
            DebugPrintf("CSessionManager: dropping game information of %d bytes in a message of "
                        "%u bytes\n",
                        static_cast<int>(length), static_cast<unsigned>(message->m_Size));
            return false;
        }
        bool accepted;
        if (length <= 0)
        {
            DebugPrintf("CSessionManager: Recived zero length GameInfo.\n");
            // Without a world there is nowhere to store the information, and that doesn't count as
            // an error. A refusal by the world is only logged, and the message still counts as
            // handled.
            accepted = !world || world->SetGameInfo(nullptr, 0);
        }
        else
        {
            accepted =
                !world || world->SetGameInfo(message->GetBytes() + kGameInfoFixedSize, length);
        }
        if (!accepted)
            DebugPrintf("CSessionManager: Error setting Game Info.\n");
        return true;
    }
    case kMessageTeamSwitch:
        if (!CheckSize(message, kTeamSwitchSize))
            return false;
        return HandleTeamSwitch(source, message);
    case kMessageEndSession:
        EndSession();
        return true;
    case kMessageGameInfoRequest:
        SendGameInfo(source);
        return true;
    default:
        return false;
    }
}

std::vector<uint8_t> CSessionManager::BuildGameInfoMessage(const uint8_t* bytes, int32_t length)
{
    // A null pointer or a length of zero or less gives a valid message with length 0, which the
    // receiver handles as empty information.
    const size_t n = length > 0 && bytes ? size_t(length) : 0;
    // The size field of a message has 16 bits, so the fixed part, the spare byte and the
    // information must fit into 0xFFFF together. An empty vector tells the caller that nothing can
    // be sent.
    if (kGameInfoFixedSize + 1 + n > 0xFFFF)
    {
        DebugPrintf("CSessionManager: game information of %zu bytes does not fit a message\n", n);
        return {};
    }
    // The record carries one spare byte after the information.
    std::vector<uint8_t> message = MakeMessage(kMessageGameInfo, kGameInfoFixedSize + 1 + n);
    reinterpret_cast<ObjectMessage*>(message.data())
        ->WriteUInt32(ObjectMessage::kHeaderSize, static_cast<uint32_t>(n));
    if (n > 0)
        std::memcpy(message.data() + kGameInfoFixedSize, bytes, n);
    return message;
}

void CSessionManager::SendGameInfo(int32_t destination)
{
    CGameWorld* world = SessionWorld();
    if (!world)
        return;
    std::vector<uint8_t> message =
        BuildGameInfoMessage(world->GetGameInfo(), world->GetGameInfoSize());
    if (!message.empty())
        Send(destination, AsMessage(message));
}

// Relies on the caller having checked kEndOfGameSize, since the fields are written at fixed
// offsets into the copy. A client keeps the received values, while a local or server session
// replaces them with its own game type and team results.
void CSessionManager::HandleEndOfGame(const ObjectMessage* message)
{
    DebugPrintf("SessionManager: Ending Game.\n");
    m_State = SESSION_STOPED;
    m_EndOfGame.assign(message->GetBytes(), message->GetBytes() + message->m_Size);
    auto* kept = reinterpret_cast<ObjectMessage*>(m_EndOfGame.data());
    const int mode = SessionMode();
    if (mode == CGameWorld::kSessionLocal || mode == CGameWorld::kSessionServer)
    {
        kept->WriteUInt32(ObjectMessage::kHeaderSize, static_cast<uint32_t>(m_GameType));
        // A session with fewer than three teams reports 0 for the missing ones.
        for (size_t i = 0; i < 3; ++i)
        {
            CTeam* team = GetTeam(i);
            // The results follow the 4-byte game type directly: teams 0, 1 and 2 land 4, 8 and 12
            // bytes after the header.
            kept->WriteUInt32(ObjectMessage::kHeaderSize + 4 + 4 * i,
                              team ? static_cast<uint32_t>(team->GetResult()) : 0u);
        }
    }
    if (mode == CGameWorld::kSessionServer)
    {
        DebugPrintf("SessionManager: Sending End Game Message.\n");
        DropRemotePlayers();
        // Sent from a copy: the delivery may replace the kept message.
        const std::vector<uint8_t> copy = m_EndOfGame;
        Send(CGameWorld::kDestinationRemote, AsMessage(copy));
    }
    if (CGameWorld* world = SessionWorld())
        world->FlushPackedMessages();
}

// Sends straight to the connection and bypasses SendText, which would take the addressee of a
// player-scope line as a player object id. That way an answer also reaches a sender whose player
// can't be found.
void CSessionManager::SendTextToConnection(int32_t connection, const char* text)
{
    const std::vector<uint8_t> message =
        BuildTextMessage(static_cast<uint32_t>(connection), kScopePlayer, text);
    if (!message.empty())
        Send(connection, AsMessage(message));
}

// Returns false only when the sender may not move the player. Unknown players or teams and full
// teams are answered with a text line and count as handled. The caller has checked the message
// size.
bool CSessionManager::HandleTeamSwitch(int32_t source, const ObjectMessage* message)
{
    const uint32_t playerId = message->ReadUInt32(ObjectMessage::kHeaderSize);
    const uint32_t teamId = message->ReadUInt32(ObjectMessage::kHeaderSize + 4);
    const bool tellOthers = message->ReadUInt8(ObjectMessage::kHeaderSize + 8) != 0;
    CGameWorld* world = SessionWorld();

    CPlayer* player = AsPlayer(FindSessionObject(playerId));
    if (!player)
    {
        SendTextToConnection(source, "Error switching teams!\n");
        return true;
    }
    // The authority may move any player; another connection may move only players that belong to
    // it.
    if (!IsFromAuthority(source) && player->GetConnection() != source)
    {
        DebugPrintf("CSessionManager: ignoring a team switch for player %u from connection %d, "
                    "which does not own the player\n",
                    playerId, static_cast<int>(source));
        return false;
    }
    // Being on the requested team already ends the matter: no lists change and nothing is relayed.
    if (player->GetTeamId() == static_cast<int32_t>(teamId))
        return true;
    CTeam* newTeam = AsTeam(FindSessionObject(teamId));
    if (!newTeam)
    {
        SendTextToConnection(source, "Error switching teams!\n");
        return true;
    }
    // The room is tested before anything is removed, so a player refused by a full team stays on
    // the old one.
    if (newTeam->GetPlayerCount() < newTeam->GetCapacity())
    {
        CGameObject* avatar = player->GetCurrentAvatar();
        // The player and the avatar are entered in separate lists of a team, so both must leave
        // the old team and both must enter the new one. A player without a team skips the removal.
        if (CTeam* oldTeam = AsTeam(player->GetTeam()))
        {
            oldTeam->RemovePlayer(playerId);
            if (avatar)
                oldTeam->RemoveControlledObject(avatar->m_ID);
        }
        newTeam->AddPlayer(playerId);
        player->m_OwnerID = teamId;
        // Setting the changed flag makes a server's NetworkTick send the new owner with the next
        // update.
        player->m_Flags |= CGameObject::kFlagChanged;
        if (avatar)
        {
            newTeam->AddControlledObject(avatar->m_ID);
            avatar->m_OwnerID = teamId;
            avatar->m_Flags |= CGameObject::kFlagChanged;
        }
        if (tellOthers)
        {
            // The flag byte that asks to tell others isn't written and stays 0 from MakeMessage.
            // Receivers therefore apply the switch without relaying it once more.
            std::vector<uint8_t> relay = MakeMessage(kMessageTeamSwitch, kTeamSwitchSize);
            auto* out = reinterpret_cast<ObjectMessage*>(relay.data());
            out->WriteUInt32(ObjectMessage::kHeaderSize, playerId);
            out->WriteUInt32(ObjectMessage::kHeaderSize + 4, teamId);
            Send(CGameWorld::kDestinationRemote, out);
        }
    }
    else
    {
        SendTextToConnection(source, "Sorry, the requested team is full.\n");
    }
    if (world)
        world->FlushPackedMessages();
    return true;
}

// ---------------------------------------------------------------------------
// Joining

std::vector<uint8_t> CSessionManager::BuildJoinRequest(const JoinRecord& record)
{
    // Writes the fields after room kept for the header, which is filled in last because it needs
    // the total size. The order of the fields must match ReadJoinRequest. An empty vector reports
    // failure.
    CNetworkSerialize stream(false);
    stream.SetHeaderSize(ObjectMessage::kHeaderSize);
    stream.OpenFile(nullptr, true);
    // The serialize functions take fields they could also read into, so a constant record needs a
    // copy that can be changed.
    JoinRecord copy = record;
    bool ok = SerializeVarUInt32(copy.m_Number, stream, true) &&
              SerializeByteVector(&copy.m_TeamChoices, stream, true, false) &&
              SerializeStringVector(&copy.m_Names, stream, true, false) &&
              SerializeString(&copy.m_Password, stream, true);
    // CloseFile stands on the left so that it runs even after a field has failed. The bytes are
    // fetched only once the stream is closed.
    ok = stream.CloseFile() && ok;
    std::vector<uint8_t> bytes = stream.GetMessageBytes();
    if (!ok || bytes.size() > 0xFFFF)
    {
        DebugPrintf("CSessionManager: a join request of %zu bytes does not fit a message\n",
                    bytes.size());
        return {};
    }
    InitObjectMessage(bytes.data(), static_cast<uint16_t>(bytes.size()), kSessionManagerObjectId,
                      kMessageJoinRequest);
    return bytes;
}

bool CSessionManager::ReadJoinRequest(const ObjectMessage* message, JoinRecord& record)
{
    // Joins are written uncompressed. A compressed record is refused before
    // it is read: a few kilobytes of it could unpack to gigabytes of names.
    static constexpr uint8_t kBzip2Signature[3] = {'B', 'Z', 'h'};
    // The size test must come first, since a message with fewer than three bytes after its header
    // has no full signature to compare.
    if (message->m_Size >= ObjectMessage::kHeaderSize + 3 &&
        std::memcmp(message->GetBytes() + ObjectMessage::kHeaderSize, kBzip2Signature, 3) == 0)
    {
        DebugPrintf("CSessionManager: refusing a compressed join request\n");
        return false;
    }
    CNetworkSerialize stream(false);
    stream.SetHeaderSize(ObjectMessage::kHeaderSize);
    stream.OpenFile(nullptr, false);
    stream.AttachMessage(message);
    // Starting from an empty record keeps old values out of the result. The chain below stops at
    // the first field that fails, and the fields after it stay at their defaults.
    record = JoinRecord();
    const bool ok = SerializeVarUInt32(record.m_Number, stream, false) &&
                    SerializeByteVector(&record.m_TeamChoices, stream, false, true) &&
                    SerializeStringVector(&record.m_Names, stream, false, true) &&
                    SerializeString(&record.m_Password, stream, false);
    stream.CloseFile();
    // One team choice per joining player, and at least one player.
    return ok && !record.m_Names.empty() && record.m_Names.size() == record.m_TeamChoices.size();
}

// The code goes out as two bytes in this machine's byte order. HandleJoinRequest uses it for
// refusals; players who are admitted get the session state and their ids instead.
void CSessionManager::SendJoinAnswer(int32_t connection, uint16_t code)
{
    std::vector<uint8_t> message = MakeMessage(kMessageJoinAnswer, kJoinAnswerSize);
    std::memcpy(message.data() + ObjectMessage::kHeaderSize, &code, sizeof(code));
    Send(connection, AsMessage(message));
}

// Returns the id of the team with the fewest occupants that still has room, or 0 if there is none.
// The search starts at index 1, so the first team is never picked automatically, though a join
// record can still name it.
uint32_t CSessionManager::FindLeastFilledTeam()
{
    uint32_t best = 0;
    uint64_t bestOccupancy = UINT64_MAX;
    for (size_t i = 1; i < m_Teams.size(); ++i)
    {
        CTeam* team = GetTeam(i);
        if (!team)
            continue;
        // Players without avatars don't show among the controlled objects and are added
        // separately. A team with 3 controlled objects and 2 such players counts as 5, which is
        // full at a capacity of 5.
        uint64_t occupancy = team->GetControlledObjectCount();
        for (size_t n = 0; n < team->GetPlayerCount(); ++n)
        {
            CPlayer* member = team->GetPlayer(n);
            if (member && member->GetAvatarIds().empty())
                ++occupancy;
        }
        // The strict comparison lets the earlier team win a tie: with occupancies of 4, 2 and 2,
        // the first team with 2 is chosen.
        if (occupancy < team->GetCapacity() && occupancy < bestOccupancy)
        {
            best = team->m_ID;
            bestOccupancy = occupancy;
        }
    }
    return best;
}

void CSessionManager::HandleJoinRequest(int32_t source, const ObjectMessage* message)
{
    DebugPrintf("CSessionManager: Handling Player Join...\n");
    CGameWorld* world = SessionWorld();
    const int mode = SessionMode();
    if (!world || (mode != CGameWorld::kSessionLocal && mode != CGameWorld::kSessionServer))
    {
        // Only the session's authority admits players.
        DebugPrintf("CSessionManager: ignoring a join request: this machine does not host the "
                    "session\n");
        return;
    }
    // The refusals run from cheap to specific: joins closed, record malformed, password wrong,
    // session full. Each one sends its own code and returns before any object is made.
    if (!m_bAcceptJoins)
    {
        SendJoinAnswer(source, CPlayer::kJoinNotAccepted);
        return;
    }
    JoinRecord record;
    if (!ReadJoinRequest(message, record))
    {
        DebugPrintf("CSessionManager: a join request from connection %d is malformed\n",
                    static_cast<int>(source));
        SendJoinAnswer(source, CPlayer::kJoinMalformed);
        return;
    }
    if (m_bPasswordRequired && record.m_Password != m_Password)
    {
        SendJoinAnswer(source, CPlayer::kJoinWrongPassword);
        return;
    }
    // The group is admitted or refused as a whole. With a maximum of 8 and 6 players present, 2
    // names pass, while 3 would make 9 and are refused. Signed 64-bit values keep a negative
    // maximum from turning into a huge one.
    if (int64_t(m_MaxPlayers) < int64_t(m_AllPlayers.size() + record.m_Names.size()))
    {
        SendJoinAnswer(source, CPlayer::kJoinSessionFull);
        return;
    }

    DebugPrintf("Sending Session State to new person (id == %d).\n", static_cast<int>(source));
    // Must come before the player ids below, as a newcomer still in its initial state would
    // otherwise fall back to the waiting room when the first id arrives.
    SetState(m_State, source);
    for (size_t i = 0; i < record.m_Names.size(); ++i)
    {
        const uint8_t choice = record.m_TeamChoices[i];
        uint32_t teamId = 0;
        // The choice is an index into the team list, not a team id. With three teams, 2 picks the
        // last one, while 3 or kAnyTeam leaves the id at 0 for the automatic choice.
        if (choice != kAnyTeam && choice < m_Teams.size())
            teamId = m_Teams[choice];
        if (m_bAutomaticTeams || teamId == 0)
            teamId = FindLeastFilledTeam();

        CGameObject* made = world->CreateObjectByKind(kObjectTypePlayer);
        CPlayer* player = AsPlayer(made);
        if (!player)
        {
            DebugPrintf("CSessionManager: the world makes no player object\n");
            // The object isn't in the world yet, so it is still ours to delete. Leaving the loop
            // gives up the remaining names, but players already added stay and the connection is
            // still reported below.
            delete made;
            break;
        }
        player->SetIdentity(record.m_Names[i].c_str(), teamId, source, record.m_Number);
        // Done for the first player of a remote request only, and before that player is added to
        // the world.
        if (mode == CGameWorld::kSessionServer && i == 0 && source != CGameWorld::kDestinationHost)
            player->SendReliableState();
        const uint32_t id = world->AddObject(player, static_cast<uint32_t>(-1));
        // Looking the id up again shows whether the world really holds this object. If not,
        // ownership has stayed here and the player must be deleted.
        if (world->FindObject(id) != player)
        {
            DebugPrintf("CSessionManager: the world did not take player %s\n",
                        record.m_Names[i].c_str());
            delete player;
            break;
        }
        // Teams store player ids, so this has to wait until the world has assigned one. If teamId
        // names no team, the player joins without one.
        if (CTeam* team = AsTeam(FindSessionObject(teamId)))
            team->AddPlayer(id);
        // One answer is sent per player, in the order of the names, and the receiver numbers its
        // local players in that order.
        std::vector<uint8_t> answer = MakeMessage(kMessageLocalPlayerId, kLocalPlayerIdSize);
        reinterpret_cast<ObjectMessage*>(answer.data())
            ->WriteUInt32(ObjectMessage::kHeaderSize, id);
        Send(source, AsMessage(answer));
        DebugPrintf("Sending New Player ID Message to Player %s, ID = %d\n",
                    player->GetPlayerName(), static_cast<int>(id));
    }
    if (mode == CGameWorld::kSessionServer)
    {
        if (CGameServer* server = world->GetServerTransport())
            server->OnConnectionEvent(source, 0);
    }
    world->FlushPackedMessages();
}

// ---------------------------------------------------------------------------
// Text lines

std::vector<uint8_t> CSessionManager::BuildTextMessage(uint32_t addressee, uint8_t scope,
                                                       const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // The terminating NUL counts towards the 16-bit message size. It isn't copied with the text
    // but comes from the zero-filled buffer, and receivers drop lines that lack it.
    if (kTextFixedSize + length + 1 > 0xFFFF)
    {
        DebugPrintf("CSessionManager: a text line of %zu characters does not fit a message\n",
                    length);
        return {};
    }
    std::vector<uint8_t> message = MakeMessage(kMessageText, kTextFixedSize + length + 1);
    auto* out = reinterpret_cast<ObjectMessage*>(message.data());
    out->WriteUInt32(ObjectMessage::kHeaderSize, addressee);
    out->WriteUInt8(ObjectMessage::kHeaderSize + 4, scope);
    if (length > 0)
        std::memcpy(message.data() + kTextFixedSize, text, length);
    return message;
}

// The second argument is written as the scope byte of the message and isn't a player id:
// HandlePlayerDisconnect passes kScopeEveryone there.
void CSessionManager::SendTextTo(uint32_t addressee, uint32_t player, const char* text)
{
    const std::vector<uint8_t> message =
        BuildTextMessage(addressee, static_cast<uint8_t>(player), text);
    if (!message.empty())
        SendText(addressee, AsMessage(message));
}

void CSessionManager::SendText(uint32_t addressee, const ObjectMessage* message)
{
    CGameWorld* world = SessionWorld();
    // The minimum size makes sure that the scope byte read below is part of the message.
    if (!world || !message || message->m_Size < kTextFixedSize)
        return;
    // Our own copy: each delivery may reuse whatever buffer the caller built it in.
    const std::vector<uint8_t> copy(message->GetBytes(), message->GetBytes() + message->m_Size);
    const ObjectMessage* line = AsMessage(copy);
    const int mode = world->GetSessionMode();
    // A client doesn't route lines itself. It hands them to the host, whose own SendText then
    // decides by scope.
    if (mode == CGameWorld::kSessionClient)
    {
        Send(CGameWorld::kDestinationHost, line);
        return;
    }
    switch (line->ReadUInt8(ObjectMessage::kHeaderSize + 4))
    {
    case kScopeTeam:
        if (CTeam* team = AsTeam(FindSessionObject(addressee)))
        {
            // The ids are copied first, so a change to the team during a delivery can't disturb
            // the loop.
            const std::vector<uint32_t> members = team->GetPlayerIds();
            for (uint32_t id : members)
            {
                if (CPlayer* member = AsPlayer(FindSessionObject(id)))
                    Send(member->GetConnection(), line);
            }
        }
        break;
    case kScopeEveryone:
        // Remote machines get the line only from a server. The host's own copy goes out in either
        // case, and its delivery is what displays the line here.
        if (mode == CGameWorld::kSessionServer)
            Send(CGameWorld::kDestinationRemote, line);
        Send(CGameWorld::kDestinationHost, line);
        break;
    case kScopePlayer:
        if (CPlayer* player = AsPlayer(FindSessionObject(addressee)))
        {
            // A local session has no need of a connected player, so there the line is sent
            // regardless.
            if (player->IsConnected() || mode == CGameWorld::kSessionLocal)
                Send(player->GetConnection(), line);
        }
        break;
    default:
        break;
    }
}

// Several players can share one connection, and each of them is disconnected and announced. The
// list is copied because disconnecting a player may change it.
void CSessionManager::HandlePlayerDisconnect(int32_t connection)
{
    const std::vector<uint32_t> players = m_AllPlayers;
    for (uint32_t id : players)
    {
        CPlayer* player = AsPlayer(FindSessionObject(id));
        if (!player || player->GetConnection() != connection)
            continue;
        player->Disconnect();
        std::string text = "Player ";
        text += player->GetPlayerName();
        text += " has left the game.\n";
        // The everyone scope doesn't use the addressee, so 0 is enough.
        SendTextTo(0, kScopeEveryone, text.c_str());
    }
}

// ---------------------------------------------------------------------------
// Players and teams

void CSessionManager::AddPlayer(uint32_t playerId)
{
    // Removing first keeps each id in the list at most once. Adding a known id moves it to the
    // end: 4, 7, 9 becomes 7, 9, 4 after adding 4, which also shifts the indexes used by
    // GetSessionPlayer.
    RemovePlayer(playerId);
    m_AllPlayers.push_back(playerId);
}

void CSessionManager::RemovePlayer(uint32_t playerId)
{
    m_AllPlayers.erase(std::remove(m_AllPlayers.begin(), m_AllPlayers.end(), playerId),
                       m_AllPlayers.end());
}

// Keeps the list in ascending order by inserting before the first larger id: 7 goes between 5 and
// 9. Later teams move up by one index, which matters because join requests choose teams by index.
// An id that arrives out of order is logged but still inserted.
void CSessionManager::AddTeam(uint32_t teamId)
{
    auto larger =
        std::find_if(m_Teams.begin(), m_Teams.end(), [teamId](uint32_t id) { return id > teamId; });
    if (larger != m_Teams.end())
        DebugPrintf("CSessionMan: Received Team ID %d Out Of Order!\n", static_cast<int>(teamId));
    m_Teams.insert(larger, teamId);
}

// Takes an index among this machine's own players. Null means that the index is out of range or
// that the player object can't be found at the moment.
CPlayer* CSessionManager::GetPlayer(size_t index)
{
    return index < m_LocalPlayers.size() ? AsPlayer(FindSessionObject(m_LocalPlayers[index]))
                                         : nullptr;
}

// Indexes all players of the session, so the same number can mean a different player than in
// GetPlayer.
CPlayer* CSessionManager::GetSessionPlayer(size_t index)
{
    return index < m_AllPlayers.size() ? AsPlayer(FindSessionObject(m_AllPlayers[index])) : nullptr;
}

bool CSessionManager::IsLocalPlayer(CPlayer* player)
{
    return player && IsLocalPlayerId(player->m_ID);
}

int CSessionManager::GetLocalPlayerIndex(uint32_t playerId) const
{
    auto it = std::find(m_LocalPlayers.begin(), m_LocalPlayers.end(), playerId);
    return it == m_LocalPlayers.end() ? -1 : static_cast<int>(it - m_LocalPlayers.begin());
}

// Compares with the avatar each local player currently controls, and returns the first match or
// -1.
int CSessionManager::GetLocalPlayerIndexControlling(uint32_t objectId)
{
    for (size_t i = 0; i < m_LocalPlayers.size(); ++i)
    {
        CPlayer* player = GetPlayer(i);
        if (player && player->GetCurrentAvatarId() == objectId)
            return static_cast<int>(i);
    }
    return -1;
}

// Out-of-range indexes give -1, so callers can probe for teams without knowing how many there are.
int32_t CSessionManager::GetTeamId(size_t index) const
{
    return index < m_Teams.size() ? static_cast<int32_t>(m_Teams[index]) : -1;
}

CTeam* CSessionManager::GetTeam(size_t index)
{
    return index < m_Teams.size() ? AsTeam(FindSessionObject(m_Teams[index])) : nullptr;
}

// Consults only the list of ids, so it can be true for a team whose object the world can't find.
bool CSessionManager::IsTeamId(uint32_t id) const
{
    return std::find(m_Teams.begin(), m_Teams.end(), id) != m_Teams.end();
}

// Players that can't be found are left out, so a position in the result may differ from the local
// player index. If the first of two is absent, the second ends up at position 0.
void CSessionManager::GetLocalPlayers(std::vector<CPlayer*>& out)
{
    out.clear();
    for (size_t i = 0; i < m_LocalPlayers.size(); ++i)
    {
        if (CPlayer* player = GetPlayer(i))
            out.push_back(player);
    }
}

int CSessionManager::CountRemotePlayersInGame()
{
    int count = 0;
    for (uint32_t id : m_AllPlayers)
    {
        CPlayer* player = AsPlayer(FindSessionObject(id));
        if (player && !IsLocalPlayer(player) && player->IsConnected())
            ++count;
    }
    return count;
}

// The result is cached and worked out again only after the stale flag has been raised.
const CNetworkStats& CSessionManager::GetGroupStats()
{
    if (!m_bGroupStatsStale)
        return m_GroupStats;
    // Cleared before the work starts, so if no figures are available the previous ones stay in use
    // until the flag is raised again.
    m_bGroupStatsStale = false;
    const int mode = SessionMode();
    if (mode == CGameWorld::kSessionClient)
    {
        if (CPlayer* player = GetFirstPlayer())
            m_GroupStats = player->GetStats();
    }
    else if (mode == CGameWorld::kSessionServer)
    {
        // Counters are added up while the time spans are averaged, because the players' reports
        // cover roughly the same period. Counts of 100 and 300 over spans of 2 and 4 are computed
        // as 400 over 3.
        CTransportCounters sumA, sumB;
        float spans = 0.0f;
        int count = 0;
        for (uint32_t id : m_AllPlayers)
        {
            CPlayer* player = AsPlayer(FindSessionObject(id));
            if (!player || IsLocalPlayer(player))
                continue;
            CTransportCounters a, b;
            float span;
            // A player without report deltas is left out of both the sums and the count, so the
            // average isn't pulled down.
            if (!player->GetReportDeltas(a, b, span))
                continue;
            sumA += a;
            sumB += b;
            spans += span;
            ++count;
        }
        // With no reports at all the division would be by zero, so the earlier figures are kept.
        if (count > 0)
            m_GroupStats.Compute(sumA, sumB, spans / float(count));
    }
    return m_GroupStats;
}
