/*
 * Represents one participant in a session: it keeps the avatars the player drives, exchanges
 * messages with its counterpart at the other end and paces traffic to the connection's quality.
 * ReceiveMessage handles what comes in; the player's own messages go out through SendToSelf. Tick
 * handles readiness, delayed removal and repeated avatar requests, while TickNetworkUpdates runs
 * the networked part: updates go out, reports are exchanged, and differences between their
 * counters become the statistics that set the send interval for later updates. World, session and
 * team are looked up at each use and may be absent.
 */
#include "world/Player.h"

#include "core/ControllableObject.h"
#include "core/GameClient.h"
#include "core/GameLevelInterface.h"
#include "core/GameServer.h"
#include "core/InputEvent.h"
#include "core/ObjectMessage.h"
#include "core/math/CameraView.h"
#include "platform/DebugPrint.h"
#include "world/GameWorld.h"
#include "world/MessageManager.h"
#include "world/SessionManager.h"
#include "world/Team.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace
{
constexpr int kControlPreviousAvatar = 40;
constexpr int kControlNextAvatar = 41;
constexpr uint8_t kMessageStateA = 18;
constexpr uint8_t kMessageStateB = 25;
constexpr uint8_t kMessageRelayA = 23;
constexpr uint8_t kMessageRelayB = 24;
// History kept for the rates: reports older than this are dropped (keeping
// two), and a peer silent for longer than the second gets a copy pushed so
// that its silence shows up as drops.
constexpr float kReportHistorySeconds = 3.0f;
constexpr float kReportSilenceSeconds = 1.25f;
constexpr float kStatsHistorySeconds = 1.0f;

CGameWorld* World()
{
    return GetGameWorld();
}

CSessionManager* Session()
{
    CGameWorld* world = World();
    return world ? world->GetSessionManager() : nullptr;
}

// Without a world the mode is kSessionNone, so a test for server or client mode also proves that a
// world exists.
int Mode()
{
    CGameWorld* world = World();
    return world ? world->GetSessionMode() : CGameWorld::kSessionNone;
}

float ReadFloat(const ObjectMessage* message, size_t offset)
{
    const uint32_t bits = message->ReadUInt32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

CTransportCounters ReadCounters(const ObjectMessage* message, size_t offset)
{
    return {message->ReadUInt32(offset), message->ReadUInt32(offset + 4),
            message->ReadUInt32(offset + 8), message->ReadUInt32(offset + 12)};
}

bool HasSize(const ObjectMessage* message, size_t size, const char* what)
{
    if (message->m_Size >= size)
        return true;
    DebugPrintf("CPlayer: dropping a %s message of %u bytes; it needs %zu\n", what,
                static_cast<unsigned>(message->m_Size), size);
    return false;
}
} // namespace

CPlayer* AsPlayer(CGameObject* object)
{
    return object ? static_cast<CPlayer*>(object->GetInterface(CGameObject::kInterfacePlayer))
                  : nullptr;
}

CTeam* AsTeam(CGameObject* object)
{
    return object ? static_cast<CTeam*>(object->GetInterface(CGameObject::kInterfaceTeam))
                  : nullptr;
}

CPlayer::CPlayer()
{
    // kFlagCreateToAll lets the player's own object through the filter in SendReliableState. An
    // owner ID of -1 stands for no team until SetIdentity or a create message supplies one.
    m_Flags = kFlagNetworked | kFlagCreateToAll | kFlagInWorldMap;
    m_OwnerID = static_cast<uint32_t>(-1);
}

CPlayer::~CPlayer()
{
    // A player deleted without passing through Remove still has to leave the session and the team,
    // which know it by ID.
    if (CSessionManager* session = Session())
        session->RemovePlayer(m_ID);
    if (CTeam* team = GetOwnTeam())
        team->RemovePlayer(m_ID);
}

CGameObject* CPlayer::GetInterface(int kind)
{
    return kind == kInterfacePlayer ? this : CGameObject::GetInterface(kind);
}

void CPlayer::Activate(bool /*flag*/)
{
    if (CSessionManager* session = Session())
        session->AddPlayer(m_ID);
}

const char* CPlayer::GetName()
{
    return "<Player>";
}

CTeam* CPlayer::GetOwnTeam()
{
    CGameWorld* world = World();
    return world ? AsTeam(world->FindObject(m_OwnerID)) : nullptr;
}

// The create case in ReceiveMessage is the other half of this: it reads back the name and the
// owner ID. The name is copied at its full fixed size, whatever its length.
ObjectMessage* CPlayer::PackCreateMessage(bool /*flag*/)
{
    CGameWorld* world = World();
    if (!world)
        return nullptr;
    uint8_t* bytes = world->GetMessageBuffer(kCreateMessageSize);
    ObjectMessage* message =
        InitObjectMessage(bytes, kCreateMessageSize, m_ID, kObjectMessageCreateInactive);
    message->WriteUInt32(ObjectMessage::kCreateTickOffset, 0);
    message->WriteUInt8(ObjectMessage::kCreateObjectTypeOffset, 3);
    message->WriteUInt32(ObjectMessage::kCreateOwnerOffset, m_OwnerID);
    message->WriteUInt32(ObjectMessage::kCreateHeaderSize, 0);
    std::memcpy(bytes + kNameOffset, m_Name, kNameSize);
    return message;
}

// Builds a message carrying this player's own ID, so that it is meant for the same player's object
// at the destination. The size field has 16 bits, so header and payload together must stay below
// 65536 bytes. The payload may be null when the length is 0, as for the ready messages.
void CPlayer::SendToSelf(int32_t destination, uint8_t type, const void* payload, size_t length)
{
    CGameWorld* world = World();
    if (!world)
        return;
    std::vector<uint8_t> bytes(ObjectMessage::kHeaderSize + length);
    InitObjectMessage(bytes.data(), static_cast<uint16_t>(bytes.size()), m_ID, type);
    if (length > 0)
        std::memcpy(bytes.data() + ObjectMessage::kHeaderSize, payload, length);
    world->SendObjectMessage(destination, reinterpret_cast<const ObjectMessage*>(bytes.data()), 0,
                             1);
    world->FlushPackedMessages();
}

// ---------------------------------------------------------------------------
// Messages

bool CPlayer::ReceiveMessage(int32_t /*source*/, const ObjectMessage* message)
{
    // A true answer means that the type is known, even when the message was too short or was
    // ignored; a short player state is the exception and answers false.
    const int mode = Mode();
    switch (message->m_Type)
    {
    case kMessageJoinAnswer:
        if (HasSize(message, ObjectMessage::kHeaderSize + 2, "join answer"))
            HandleJoinAnswer(message);
        return true;
    case kObjectMessageCreate:
    case kObjectMessageCreateInactive:
        DebugPrintf("CPlayer: Handling Player State\n");
        if (!HasSize(message, kCreateMessageSize, "player state"))
            return false;
        // The name is terminated by force, because the received bytes may lack a zero.
        std::memcpy(m_Name, message->GetBytes() + kNameOffset, kNameSize);
        m_Name[kNameSize - 1] = '\0';
        m_OwnerID = message->ReadUInt32(ObjectMessage::kCreateOwnerOffset);
        return true;
    case kMessageServerReport:
    {
        if (!HasSize(message, kServerReportSize, "server report"))
            return true;
        CGameWorld* world = World();
        CGameClient* client = world ? world->GetClientTransport() : nullptr;
        if (!client)
            return true;
        // Offsets count from the start of the message: the sender's payload holds the share at 8
        // and the counters at 12, behind a 7-byte header.
        m_GrantedBandwidth = ReadFloat(message, 15);
        CTransportCounters own;
        client->GetCounters(own);
        // The own counters are taken when the peer's arrive, so that each pair describes the same
        // moment as nearly as possible.
        PushReport({m_SessionTime, ReadCounters(message, 19)}, own);
        UpdateNetworkStats();
        return true;
    }
    case kMessageClientReport:
    {
        if (!HasSize(message, kClientReportSize, "client report"))
            return true;
        m_ObserverPosition = {ReadFloat(message, 11), ReadFloat(message, 15),
                              ReadFloat(message, 19)};
        CGameWorld* world = World();
        CGameServer* server = world ? world->GetServerTransport() : nullptr;
        const CTransportCounters* own =
            server ? server->GetConnectionCounters(m_Connection) : nullptr;
        if (own)
        {
            PushReport({m_SessionTime, ReadCounters(message, 43)}, *own);
            UpdateNetworkStats();
        }
        return true;
    }
    case kMessageAvatarRequest:
        DebugPrintf("CPlayer: Handling Request Avatar\n");
        if (!HasSize(message, 15, "avatar request"))
            return true;
        // The request is copied because a failed attempt is repeated from Tick, when the caller's
        // message may be gone.
        m_SavedRequest.assign(message->GetBytes(), message->GetBytes() + message->m_Size);
        if (!CreateAvatarFor(reinterpret_cast<const ObjectMessage*>(m_SavedRequest.data())))
            m_bRequestPending = 1;
        return true;
    case kMessageNewAvatar:
    {
        DebugPrintf("CPlayer: Handling New Avatar\n");
        if (!HasSize(message, 11, "new avatar"))
            return true;
        const uint32_t id = message->ReadUInt32(ObjectMessage::kHeaderSize);
        DebugPrintf("CPlayer: New Avatar ID = %d\n", static_cast<int>(id));
        m_bAvatarRequested = 0;
        if (HasAvatar(id))
            DebugPrintf("CPlayer: Player %d Already Controls Object %d\n", static_cast<int>(m_ID),
                        static_cast<int>(id));
        else
            AddAvatar(id);
        return true;
    }
    case kMessageSwitchAvatar:
    {
        DebugPrintf("CPlayer: Handling Switch Avatar\n");
        if (!HasSize(message, 11, "switch avatar"))
            return true;
        const uint32_t id = message->ReadUInt32(ObjectMessage::kHeaderSize);
        // An ID that is not among this player's avatars is ignored. On a server SelectAvatar
        // stores the index and sends nothing back, so the two ends do not keep answering each
        // other.
        auto it = std::find(m_Avatars.begin(), m_Avatars.end(), id);
        if (it != m_Avatars.end())
            SelectAvatar(static_cast<int>(it - m_Avatars.begin()));
        return true;
    }
    case kMessageReady:
        m_bReady = 1;
        if (mode == CGameWorld::kSessionServer)
        {
            if (CGameServer* server = World()->GetServerTransport())
                server->OnConnectionEvent(m_Connection, 1);
        }
        return true;
    case kMessageRequestFinalReady:
        m_bFinalReady = 1;
        SendFinalReady();
        return true;
    case kMessageFinalReady:
        m_bFinalReady = 1;
        return true;
    case kMessageStateA:
    case kMessageStateB:
        return true;
    case kMessageRelayA:
    case kMessageRelayB:
        if (IsLocal())
            return true;
        if (message->m_Type == kMessageRelayA)
        {
            if (!HasSize(message, 11, "player value"))
                return true;
            m_ControlValue = static_cast<int32_t>(message->ReadUInt32(ObjectMessage::kHeaderSize));
        }
        // The server passes the message on unchanged, so that the copies of this player on other
        // machines can take the value too.
        if (mode == CGameWorld::kSessionServer)
            World()->SendObjectMessage(CGameWorld::kDestinationRemote, message, 0, 1);
        return true;
    default:
        return false;
    }
}

void CPlayer::HandleJoinAnswer(const ObjectMessage* message)
{
    uint16_t code;
    std::memcpy(&code, message->GetBytes() + ObjectMessage::kHeaderSize, sizeof(code));
    if (code == kJoinSessionFull)
    {
        DebugPrintf("CPlayer: Error... Starting can't add player.\n");
    }
    else if (code == kJoinNoStartPosition)
    {
        DebugPrintf("CPlayer: Warning... No Available Start Position!\n");
        CSessionManager* session = Session();
        if (CMessageManager* list = session ? session->GetMessageList() : nullptr)
            list->SetMessageLine("Waiting for avatar spawn location to become available...\n", 0);
        m_bAvatarRequested = 0;
    }
}

// ---------------------------------------------------------------------------
// Avatars

bool CPlayer::HasAvatar(uint32_t id) const
{
    return std::find(m_Avatars.begin(), m_Avatars.end(), id) != m_Avatars.end();
}

// Answers the avatar's index, or -1 when the object is unknown or already marked controllable. The
// mark keeps a second player from listing an object that another one already drives.
int CPlayer::AddAvatar(uint32_t id)
{
    auto it = std::find(m_Avatars.begin(), m_Avatars.end(), id);
    if (it != m_Avatars.end())
        return static_cast<int>(it - m_Avatars.begin());
    CGameWorld* world = World();
    CGameObject* object = world ? world->FindObject(id) : nullptr;
    if (!object || (object->m_Flags & kFlagControllable))
        return -1;
    object->m_Flags |= kFlagControllable;
    m_Avatars.push_back(id);
    const int index = static_cast<int>(m_Avatars.size()) - 1;
    // The first avatar becomes current by itself; later ones are added without changing a valid
    // selection.
    if (m_CurrentAvatar < 0 || m_CurrentAvatar >= static_cast<int>(m_Avatars.size()))
        SelectAvatar(index);
    return index;
}

void CPlayer::RemoveAvatar(uint32_t id)
{
    auto it = std::find(m_Avatars.begin(), m_Avatars.end(), id);
    if (it == m_Avatars.end())
        return;
    m_Avatars.erase(it);
    CGameWorld* world = World();
    if (CGameObject* object = world ? world->FindObject(id) : nullptr)
        object->m_Flags &= ~kFlagControllable;
    // The index is corrected only when it falls outside the list. With two avatars and index 1,
    // removing the last one leaves index 0; removing the remaining one gives -1, meaning no
    // avatar.
    if (m_CurrentAvatar < 0 || m_CurrentAvatar >= static_cast<int>(m_Avatars.size()))
    {
        m_CurrentAvatar = static_cast<int>(m_Avatars.size()) - 1;
        if (Mode() == CGameWorld::kSessionClient)
            SendSwitchAvatar();
    }
}

// An index out of range leaves the selection alone, unless the list is empty, which makes it -1. A
// client reports its current choice to the host in either case.
void CPlayer::SelectAvatar(int index)
{
    if (index >= 0 && index < static_cast<int>(m_Avatars.size()))
        m_CurrentAvatar = index;
    else if (m_Avatars.empty())
        m_CurrentAvatar = -1;
    if (Mode() == CGameWorld::kSessionClient)
        SendSwitchAvatar();
}

void CPlayer::SelectNextAvatar()
{
    if (m_Avatars.empty())
        return;
    const int count = static_cast<int>(m_Avatars.size());
    SelectAvatar((m_CurrentAvatar + 1) % count);
}

void CPlayer::SelectPreviousAvatar()
{
    if (m_Avatars.empty())
        return;
    const int count = static_cast<int>(m_Avatars.size());
    // Adding the count first keeps the operand from going negative: with three avatars, index 0
    // becomes 2 % 3 = 2.
    SelectAvatar((m_CurrentAvatar + count - 1) % count);
}

uint32_t CPlayer::GetCurrentAvatarId() const
{
    if (m_CurrentAvatar < 0 || m_CurrentAvatar >= static_cast<int>(m_Avatars.size()))
        return static_cast<uint32_t>(-1);
    return m_Avatars[static_cast<size_t>(m_CurrentAvatar)];
}

CGameObject* CPlayer::GetCurrentAvatar()
{
    const uint32_t id = GetCurrentAvatarId();
    CGameWorld* world = World();
    return id != static_cast<uint32_t>(-1) && world ? world->FindObject(id) : nullptr;
}

void CPlayer::SendSwitchAvatar()
{
    DebugPrintf("Sending Switch Avatar Message...\n");
    const uint32_t id = GetCurrentAvatarId();
    SendToSelf(CGameWorld::kDestinationHost, kMessageSwitchAvatar, &id, sizeof(id));
}

bool CPlayer::HandleControlEvent(CInputEvent* event)
{
    if (!event)
        return false;
    // Fetched before the selection changes, so a switching key still reaches the avatar driven
    // until now rather than the new one.
    CGameObject* avatar = GetCurrentAvatar();
    if (event->m_Control == kControlPreviousAvatar)
        SelectPreviousAvatar();
    else if (event->m_Control == kControlNextAvatar)
        SelectNextAvatar();
    auto* controllable = dynamic_cast<CControllableObject*>(avatar);
    if (!controllable)
        return false;
    controllable->OnInput(event);
    return true;
}

bool CPlayer::CreateAvatarFor(const ObjectMessage* request)
{
    CGameWorld* world = World();
    CGameObject* avatar = world ? world->CreateAvatar(this, request) : nullptr;
    if (!avatar)
    {
        DebugPrintf("CPlayer: id(%d) Could Not Create Avatar (start position unavailable)... "
                    "Will try again next tick!\n",
                    static_cast<int>(m_ID));
        return false;
    }
    // The avatar needs its ID from the world before the team, the avatar list and the message can
    // refer to it. AddAvatar looks the object up by that ID, so it has to come after AddObject.
    const uint32_t id = world->AddObject(avatar, static_cast<uint32_t>(-1));
    if (CTeam* team = GetOwnTeam())
        team->AddControlledObject(id);
    AddAvatar(id);
    SendToSelf(m_Connection, kMessageNewAvatar, &id, sizeof(id));
    return true;
}

void CPlayer::SendAvatarRequest(uint32_t a, uint32_t b)
{
    m_bAvatarRequested = 1;
    // The second argument goes first in the payload. The two values make 8 bytes, which with the
    // header give the 15 that the receiver requires.
    const uint32_t payload[2] = {b, a};
    SendToSelf(CGameWorld::kDestinationHost, kMessageAvatarRequest, payload, sizeof(payload));
}

// ---------------------------------------------------------------------------
// Session

int CPlayer::GetLocalIndex()
{
    CSessionManager* session = Session();
    return session ? session->GetLocalPlayerIndex(m_ID) : -1;
}

bool CPlayer::IsLocal()
{
    return GetLocalIndex() >= 0;
}

void CPlayer::SendReady()
{
    // Set before sending, so that Tick in a local session sends this once.
    m_bReady = 1;
    SendToSelf(CGameWorld::kDestinationHost, kMessageReady, nullptr, 0);
}

void CPlayer::RequestFinalReady()
{
    SendToSelf(m_Connection, kMessageRequestFinalReady, nullptr, 0);
}

void CPlayer::SendFinalReady()
{
    SendToSelf(CGameWorld::kDestinationHost, kMessageFinalReady, nullptr, 0);
}

void CPlayer::SendReliableState()
{
    CGameWorld* world = World();
    if (!world)
        return;
    // The level's objects and the world's, together in ID order.
    std::vector<CGameObject*> objects;
    if (IGameLevel* level = world->GetCurrentLevel())
        level->GetLevelObjects(objects);
    for (const auto& entry : world->GetObjectMap())
        objects.push_back(entry.second);
    // Null entries have to go before the sort, whose comparison reads the IDs.
    std::erase_if(objects, [](const CGameObject* object)
                  { return !object || !(object->m_Flags & kFlagCreateToAll); });
    std::stable_sort(objects.begin(), objects.end(),
                     [](const CGameObject* a, const CGameObject* b) { return a->m_ID < b->m_ID; });
    for (CGameObject* object : objects)
    {
        const uint32_t id = object->m_ID;
        ObjectMessage* create = object->PackCreateMessage(true);
        if (!create)
            continue;
        DebugPrintf("CSessionManager: Sending reliable State of %s, ID = %d to player %s.\n",
                    object->GetName(), static_cast<int>(id), m_Name);
        world->SendObjectMessage(m_Connection, create, 1, 1);
    }
}

void CPlayer::Disconnect()
{
    DebugPrintf("CPlayer: Disconnecting Player. ID = %d, name = %s\n", static_cast<int>(m_ID),
                m_Name);
    // Removal is put off: Tick counts up to kDisconnectDelay from here and then calls Remove.
    // Until then TickNetworkUpdates does nothing for this player.
    m_DisconnectTimer = 0.0f;
    m_bDisconnected = 1;
    m_Connection = kNoConnection;
}

void CPlayer::SetIdentity(const char* name, uint32_t teamId, int32_t connection,
                          uint32_t /*number*/)
{
    // Zeroing the whole array and copying at most one character less than it holds leaves the name
    // terminated. It also leaves no stale bytes behind the name for PackCreateMessage, which
    // copies the full array.
    std::memset(m_Name, 0, sizeof(m_Name));
    if (name)
        std::strncpy(m_Name, name, kNameSize - 1);
    m_OwnerID = teamId;
    m_Connection = connection;
    SetNetworkFlags(true, true, false, false, true, false, false, false);
}

void CPlayer::Remove()
{
    // RemoveAvatar takes the ID by value, so it may erase the element the ID came from. Each round
    // removes one entry, so the loop ends, and the objects lose their controllable mark.
    while (!m_Avatars.empty())
        RemoveAvatar(m_Avatars.back());
    if (CSessionManager* session = Session())
        session->RemovePlayer(m_ID);
    if (CTeam* team = GetOwnTeam())
        team->RemovePlayer(m_ID);
    Destroy();
    DebugPrintf("CPlayer: Destroying Player. ID = %d, name = %s\n", static_cast<int>(m_ID), m_Name);
}

void CPlayer::Tick(float seconds)
{
    const int mode = Mode();
    if (mode == CGameWorld::kSessionLocal && !m_bReady)
        SendReady();
    // A local player watches through the level's camera: its observer
    // position follows it.
    if (CGameWorld* world = World(); world && IsLocal())
        if (const CCameraView* view = world->GetActiveCameraView())
            m_ObserverPosition = view->m_XForm.position;
    if (m_bDisconnected)
    {
        m_DisconnectTimer += seconds;
        if (m_DisconnectTimer > kDisconnectDelay && !IsMarkedForRemoval())
            Remove();
        return;
    }
    if (mode == CGameWorld::kSessionServer && m_bRequestPending && !m_SavedRequest.empty())
    {
        // The saved request is tried again each tick until an avatar can be created; clearing the
        // flag then stops it.
        if (CreateAvatarFor(reinterpret_cast<const ObjectMessage*>(m_SavedRequest.data())))
            m_bRequestPending = 0;
    }
}

// ---------------------------------------------------------------------------
// Pacing and statistics

float CPlayer::PriorityThreshold(uint32_t counter, int levels, float baseStep, float accumulated,
                                 float interval)
{
    // The lowest set bit of the counter chooses the threshold. With three levels, counters 1 to 8
    // give the factors 1, 2, 1, 4, 1, 2, 1 and then FLT_MAX, so one pass in eight lets every
    // finite priority through. The ratio of accumulated time to interval raises the threshold when
    // a pass comes late, and the interval must not be 0. The limit of 32 keeps the shift within
    // the counter's width.
    for (int i = 0; i < levels && i < 32; ++i)
    {
        if (counter & (1u << i))
            return float(1u << i) * baseStep * accumulated / interval;
    }
    return FLT_MAX;
}

void CPlayer::TickClient(float seconds)
{
    m_SendAccumulator += seconds;
    if (m_SendAccumulator >= m_SendInterval)
    {
        // Reset to 0 rather than reduced by the interval, so a long frame leads to one message and
        // not to a burst.
        m_SendAccumulator = 0.0f;
        CGameWorld* world = World();
        auto* controllable =
            world ? dynamic_cast<CControllableObject*>(GetCurrentAvatar()) : nullptr;
        if (ObjectMessage* control = controllable ? controllable->PackControlMessage() : nullptr)
            world->SendObjectMessage(CGameWorld::kDestinationHost, control, 0, 1);
    }
    AdaptSendInterval(seconds);
}

void CPlayer::TickServer(float seconds)
{
    if (!IsConnected())
        return;
    m_SendAccumulator += seconds;
    // An interval below kMinSendInterval does not bring passes closer together; it raises the
    // threshold instead. If the accumulated time is twice the interval, the threshold doubles and
    // more objects can go out in that pass.
    if (m_SendAccumulator >= std::max(m_SendInterval, kMinSendInterval))
    {
        // The threshold picks which of the level's objects go out on this
        // pass: the lower an object's priority, the more passes send it.
        const float threshold = PriorityThreshold(m_UpdateCounter, m_PriorityLevels, m_BaseStep,
                                                  m_SendAccumulator, m_SendInterval);
        // Reset only now, because the threshold above needs the time gathered since the last pass.
        m_SendAccumulator = 0.0f;
        ++m_UpdateCounter;
        SendLevelUpdates(threshold);
    }
    AdaptSendInterval(seconds);
}

void CPlayer::SendLevelUpdates(float threshold)
{
    CGameWorld* world = World();
    IGameLevel* level = world ? world->GetCurrentLevel() : nullptr;
    if (!level)
        return;
    std::vector<CGameObject*> objects;
    level->GetLevelObjects(objects);
    CGameObject* avatar = GetCurrentAvatar();
    for (CGameObject* object : objects)
    {
        if (!(object->m_Flags & kFlagSendUpdates) || object->IsMarkedForRemoval() ||
            object->GetPriority(int(m_ID)) > threshold)
            continue;
        ObjectMessage* message = nullptr;
        // The player's own driven avatar goes out as its controls.
        auto* controllable = dynamic_cast<CControllableObject*>(object);
        if (object == avatar && (object->m_Flags & kFlagControllable) && controllable)
            message = controllable->PackControlMessage();
        else
            message = object->PackCreateMessage(false);
        if (message)
            world->SendObjectMessage(m_Connection, message, 0, 1);
    }
}

// Steers the send interval in three steps: it derives a pressure from drops, their trend and
// congestion, pulls the interval toward a bandwidth target if there is one, then stretches or
// shortens it by the pressure. Each change is a factor scaled by the tick's length, so the pace
// depends little on the frame rate.
void CPlayer::AdaptSendInterval(float seconds)
{
    CGameWorld* world = World();
    CSessionManager* session = Session();
    const int mode = Mode();
    const float* stats = m_Stats.m_Values;

    // A drop rate up to 4 % counts as no loss and 15 % as full loss; 9.5 % gives 0.055 / 0.11 =
    // 0.5.
    const float loss =
        std::clamp((stats[CNetworkStats::kSendDropRate] - 0.04f) / 0.11f, 0.0f, 1.0f);
    // Twice the drop rate's change per second, with a dead band from 0 to 0.04: a change of 0.05
    // gives 0.1 and then 0.06, while 0.01 gives 0. Falling drops stay negative, down to -0.5, and
    // ease the pressure.
    float trend = 2.0f * m_Rates.m_Values[CNetworkStats::kSendDropRate];
    if (trend > 0.04f)
        trend = std::clamp(trend - 0.04f, -0.5f, 1.0f);
    else if (trend >= 0.0f)
        trend = 0.0f;
    else
        trend = std::clamp(trend, -0.5f, 1.0f);

    bool congested = false;
    CGameServer* server = world ? world->GetServerTransport() : nullptr;
    CGameClient* client = world ? world->GetClientTransport() : nullptr;
    if (mode == CGameWorld::kSessionServer && server)
        congested = server->IsCongested(m_Connection);
    else if (mode == CGameWorld::kSessionClient && client)
        congested = client->IsCongested();
    // Congestion counts as pressure 1 and replaces the measured value, which ranges from -0.5 to
    // 2.
    const float pressure = congested ? 1.0f : trend + loss;

    // A target of 0 means none. A server splits the group's send figure evenly once two or more
    // remote players are in the game; a client uses what the last server report granted.
    float target = 0.0f;
    if (mode == CGameWorld::kSessionServer && session)
    {
        const int remote = session->CountRemotePlayersInGame();
        const CNetworkStats& group = session->GetGroupStats();
        if (remote >= 2)
            target = group.m_Values[CNetworkStats::kSendBandwidth] *
                     group.m_Values[CNetworkStats::kSendShare] / float(remote);
    }
    else if (mode == CGameWorld::kSessionClient)
    {
        target = m_GrantedBandwidth;
    }

    if (target > 0.0f)
    {
        const float own = stats[CNetworkStats::kSendShare] * stats[CNetworkStats::kSendBandwidth];
        if (target < own)
        {
            // Above the target the interval grows: at twice the target, by 20 % per second.
            m_SendInterval *= 1.0f + seconds * (own / target - 1.0f) * 0.2f;
        }
        else if (target > own && own > 0.0f)
        {
            // Below the target the interval shrinks, less so under pressure. At half the target k
            // amounts to 10 % per second; pressure 1 halves that to 5 %, pressure 2 stops it and
            // negative pressure leaves the full 10 %.
            const float u = 1.0f - pressure * 0.5f;
            const float k = seconds * (1.0f - own / target) * 0.2f;
            if (u > 1.0f)
                m_SendInterval *= 1.0f - k;
            else if (u > 0.0f)
                m_SendInterval *= 1.0f - u * k;
        }
    }
    // This step applies with or without a target. Pressure 1 lengthens the interval by 65 % per
    // second; without pressure it shortens by 25 % per second, so it drifts toward the floor until
    // drops or congestion push back.
    if (pressure > 0.0f)
        m_SendInterval *= 1.0f + seconds * pressure * 0.65f;
    else
        m_SendInterval *= 1.0f - seconds * 0.25f;

    const float floor = server ? kMinServerSendInterval : kMinSendInterval;
    // Written so that a NaN from damaged statistics lands on the floor.
    if (!(m_SendInterval >= floor))
        m_SendInterval = floor;
    if (m_SendInterval > kMaxSendInterval)
        m_SendInterval = kMaxSendInterval;
}

// The two queues run in parallel: an entry of one belongs to the entry at the same place in the
// other, so they have to be pushed and popped together.
void CPlayer::PushReport(const Report& report, const CTransportCounters& own)
{
    m_PeerReports.push_back(report);
    m_OwnCounters.push_back(own);
}

bool CPlayer::GetReportDeltas(CTransportCounters& a, CTransportCounters& b, float& span) const
{
    // Newest minus oldest, so the figures cover the whole kept history. Both queues must hold an
    // entry; with just one, the differences and the span are 0 and the answer is false.
    a = m_PeerReports.back().m_Counters - m_PeerReports.front().m_Counters;
    b = m_OwnCounters.back() - m_OwnCounters.front();
    span = m_PeerReports.back().m_Time - m_PeerReports.front().m_Time;
    return span > 0.0f;
}

void CPlayer::UpdateNetworkStats()
{
    if (CSessionManager* session = Session())
        session->MarkGroupStatsStale();
    CTransportCounters a, b;
    float span;
    GetReportDeltas(a, b, span);
    m_Stats.Compute(a, b, span);

    m_StatsHistory.push_back({m_Stats, m_SessionTime});
    // At least two entries stay, however old, so that a rate can still be formed from sparse
    // reports.
    while (m_StatsHistory.size() > 2 &&
           m_StatsHistory.front().m_Time < m_SessionTime - kStatsHistorySeconds)
        m_StatsHistory.pop_front();
    const float historySpan = m_StatsHistory.back().m_Time - m_StatsHistory.front().m_Time;
    // Rates are changes per second over the history. A span of 0, as with a single entry, keeps
    // the old rates and avoids a division by 0.
    if (historySpan > 0.0f)
    {
        for (int i = 0; i < CNetworkStats::kCount; ++i)
            m_Rates.m_Values[i] = (m_StatsHistory.back().m_Stats.m_Values[i] -
                                   m_StatsHistory.front().m_Stats.m_Values[i]) /
                                  historySpan;
    }
}

void CPlayer::TickNetworkUpdates(float seconds)
{
    CGameWorld* world = World();
    CSessionManager* session = Session();
    if (m_bDisconnected || !world || !session ||
        session->GetState() != CSessionManager::SESSION_RUNNING ||
        world->GetSessionMode() == CGameWorld::kSessionLocal)
        return;
    m_SessionTime += seconds;

    const int mode = world->GetSessionMode();
    CGameServer* server = world->GetServerTransport();
    CGameClient* client = world->GetClientTransport();
    // A server serves each ready remote player, a client its local ones; any other combination
    // returns before the report history is touched.
    if (mode == CGameWorld::kSessionServer && m_bReady && !IsLocal())
    {
        TickServer(seconds);
        m_ReportAccumulator += seconds;
        if (m_ReportAccumulator >= kReportInterval)
        {
            m_ReportAccumulator = 0.0f;
            const CTransportCounters* counters =
                server ? server->GetConnectionCounters(m_Connection) : nullptr;
            if (counters)
            {
                const int remote = session->CountRemotePlayersInGame();
                const CNetworkStats& group = session->GetGroupStats();
                // With fewer than two remote players the share sent is 0, which AdaptSendInterval
                // on the client takes as having no target.
                const float share = remote >= 2 ? group.m_Values[CNetworkStats::kReceiveBandwidth] *
                                                      group.m_Values[CNetworkStats::kReceiveShare] /
                                                      float(remote)
                                                : 0.0f;
                uint8_t payload[kServerReportSize - ObjectMessage::kHeaderSize];
                const uint32_t tick = world->GetTickCount();
                // Tick count at 0, session time at 4, share at 8, counters at 12; ReceiveMessage
                // reads the last two.
                std::memcpy(payload, &tick, 4);
                std::memcpy(payload + 4, &m_SessionTime, 4);
                std::memcpy(payload + 8, &share, 4);
                std::memcpy(payload + 12, counters, 16);
                SendToSelf(m_Connection, kMessageServerReport, payload, sizeof(payload));
            }
        }
    }
    else if (mode == CGameWorld::kSessionClient && IsLocal())
    {
        TickClient(seconds);
        m_ReportAccumulator += seconds;
        if (m_ReportAccumulator >= kReportInterval)
        {
            m_ReportAccumulator = 0.0f;
            // It carries the level camera's position (a local player's
            // observer position follows that camera), so only with a level.
            if (world->GetCurrentLevel() && client)
            {
                CTransportCounters counters;
                client->GetCounters(counters);
                // Zeroed because bytes 28 to 31 are not filled below. The camera position goes in
                // twice, at 4 and at 16; ReceiveMessage reads the first copy and the counters at
                // 36.
                uint8_t payload[kClientReportSize - ObjectMessage::kHeaderSize] = {};
                const uint32_t tick = world->GetTickCount();
                const float camera[3] = {m_ObserverPosition.x, m_ObserverPosition.y,
                                         m_ObserverPosition.z};
                std::memcpy(payload, &tick, 4);
                std::memcpy(payload + 4, camera, 12);
                std::memcpy(payload + 16, camera, 12);
                std::memcpy(payload + 32, &m_SessionTime, 4);
                std::memcpy(payload + 36, &counters, 16);
                SendToSelf(CGameWorld::kDestinationHost, kMessageClientReport, payload,
                           sizeof(payload));
            }
        }
    }
    else
    {
        return;
    }

    bool dropped = false;
    // One entry remains even if it is too old, so UpdateNetworkStats below has something to read.
    while (m_PeerReports.size() >= 2 &&
           m_PeerReports.front().m_Time < m_SessionTime - kReportHistorySeconds)
    {
        m_PeerReports.pop_front();
        m_OwnCounters.pop_front();
        dropped = true;
    }
    if (!m_PeerReports.empty() &&
        m_PeerReports.back().m_Time < m_SessionTime - kReportSilenceSeconds)
    {
        // The peer's counters are repeated at the current time beside fresh own ones, so whatever
        // was sent since its last report counts as not received. The copy becomes the newest
        // entry, so the next one is due only after another 1.25 seconds of silence.
        Report copy = m_PeerReports.back();
        copy.m_Time = m_SessionTime;
        CTransportCounters own = m_OwnCounters.back();
        if (mode == CGameWorld::kSessionServer)
        {
            if (const CTransportCounters* counters =
                    server ? server->GetConnectionCounters(m_Connection) : nullptr)
                own = *counters;
            DebugPrintf("CPlayer::TickNetworkUpdates - warning no recent stats from player (%d) - "
                        "forcing a push to increase drops measured!\n",
                        static_cast<int>(m_ID));
        }
        else
        {
            if (client)
                client->GetCounters(own);
            DebugPrintf("CPlayer::TickNetworkUpdates - warning no recent from server - forcing a "
                        "push to increase drops measured!\n");
        }
        PushReport(copy, own);
        UpdateNetworkStats();
    }
    else if (dropped)
    {
        // Dropping old entries moves the start of the span, so the figures change even without a
        // new report.
        UpdateNetworkStats();
    }
}
