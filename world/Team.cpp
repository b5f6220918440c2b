/*
 * Keeps a team's membership as lists of object IDs and looks the objects up in the world only when
 * asked, so no object pointers are stored here. Activation enters the team in the session.
 * PackCreateMessage and ReadCreateMessage share one layout of fixed fields followed by three ID
 * lists, so a change to either needs the same change in the other. ReceiveMessage takes over such
 * a message or records a won or lost result.
 */
#include "world/Team.h"

#include "core/ObjectMessage.h"
#include "platform/DebugPrint.h"
#include "world/GameWorld.h"
#include "world/Player.h"
#include "world/SessionManager.h"

#include <algorithm>
#include <cstring>

namespace
{
// Removes every copy, since a received create message may bring the same ID twice. An absent ID
// leaves the list as it was.
void EraseId(std::vector<uint32_t>& ids, uint32_t id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

CGameObject* FindTeamObject(uint32_t id)
{
    CGameWorld* world = GetGameWorld();
    return world ? world->FindObject(id) : nullptr;
}
} // namespace

CTeam::CTeam()
{
    m_Flags |= kFlagInWorldMap;
}

CGameObject* CTeam::GetInterface(int kind)
{
    return kind == kInterfaceTeam ? this : CGameObject::GetInterface(kind);
}

void CTeam::Activate(bool /*flag*/)
{
    // Without a world or session manager the team is simply not entered, and nothing here tries
    // again later.
    CGameWorld* world = GetGameWorld();
    if (CSessionManager* session = world ? world->GetSessionManager() : nullptr)
        session->AddTeam(m_ID);
}

const char* CTeam::GetName()
{
    return "<Team>";
}

void CTeam::Tick(float /*seconds*/) {}

void CTeam::SetTeamName(const char* name)
{
    // Zeroing first keeps a terminator behind the at most 31 copied characters, and clears the
    // rest of a longer old name, which PackCreateMessage would otherwise send along. A null name
    // leaves the team nameless.
    std::memset(m_Name, 0, sizeof(m_Name));
    if (name)
        std::strncpy(m_Name, name, kNameSize - 1);
}

// The member players, name, result, capacity and m_Value survive a reset.
void CTeam::Reset()
{
    m_Controlled.clear();
    std::fill(std::begin(m_Ids), std::end(m_Ids), 0xFFFFFFFFu);
    for (auto& values : m_Values)
        values.clear();
    for (auto& points : m_Points)
        points.clear();
    m_Further.clear();
    m_Third.clear();
}

void CTeam::AddPlayer(uint32_t id)
{
    // Erasing first keeps the ID single: adding 7 to {7, 9} gives {9, 7}, so the indices GetPlayer
    // takes can shift.
    EraseId(m_Players, id);
    m_Players.push_back(id);
    m_Flags |= kFlagChanged;
}

void CTeam::RemovePlayer(uint32_t id)
{
    // The team is marked changed even when the ID was not a member.
    EraseId(m_Players, id);
    m_Flags |= kFlagChanged;
}

void CTeam::AddControlledObject(uint32_t id)
{
    EraseId(m_Controlled, id);
    m_Controlled.push_back(id);
    m_Flags |= kFlagChanged;
}

void CTeam::RemoveControlledObject(uint32_t id)
{
    EraseId(m_Controlled, id);
    m_Flags |= kFlagChanged;
}

bool CTeam::HasPlayer(uint32_t id) const
{
    return std::find(m_Players.begin(), m_Players.end(), id) != m_Players.end();
}

CPlayer* CTeam::GetPlayer(size_t n)
{
    if (n >= m_Players.size())
        return nullptr;
    return AsPlayer(FindTeamObject(m_Players[n]));
}

CGameObject* CTeam::GetControlledObject(size_t n)
{
    return n < m_Controlled.size() ? FindTeamObject(m_Controlled[n]) : nullptr;
}

ObjectMessage* CTeam::PackCreateMessage(bool /*flag*/)
{
    // Two players and three controlled objects give 80 + 4 * 5 = 100 bytes. The size must fit 16
    // bits, so 16363 IDs (65532 bytes) still go and one more does not.
    const size_t size =
        kListsOffset + 4 * (m_Players.size() + m_Controlled.size() + m_Third.size());
    CGameWorld* world = GetGameWorld();
    if (!world || size > 0xFFFF)
    {
        DebugPrintf("CTeam: team %u has too many members for its create message\n", m_ID);
        return nullptr;
    }
    uint8_t* bytes = world->GetMessageBuffer(static_cast<uint32_t>(size));
    ObjectMessage* message =
        InitObjectMessage(bytes, static_cast<uint16_t>(size), m_ID, kObjectMessageCreateInactive);
    message->WriteUInt32(ObjectMessage::kCreateTickOffset, 0);
    message->WriteUInt8(ObjectMessage::kCreateObjectTypeOffset, 4);
    message->WriteUInt32(ObjectMessage::kCreateOwnerOffset, m_OwnerID);
    std::memcpy(bytes + kNameOffset, m_Name, kNameSize);
    for (int i = 0; i < 3; ++i)
        message->WriteUInt32(kIdsOffset + 4 * size_t(i), m_Ids[i]);
    message->WriteUInt32(kResultOffset, static_cast<uint32_t>(m_Result));
    // The counts let the reader check the length and split the single run of IDs back into three
    // lists.
    message->WriteUInt32(kCountsOffset, static_cast<uint32_t>(m_Players.size()));
    message->WriteUInt32(kCountsOffset + 4, static_cast<uint32_t>(m_Controlled.size()));
    message->WriteUInt32(kCountsOffset + 8, static_cast<uint32_t>(m_Third.size()));
    message->WriteUInt32(kValueOffset, m_Value);
    size_t at = kListsOffset;
    for (const auto* list : {&m_Players, &m_Controlled, &m_Third})
    {
        for (uint32_t id : *list)
        {
            message->WriteUInt32(at, id);
            at += 4;
        }
    }
    return message;
}

bool CTeam::ReadCreateMessage(const ObjectMessage* message)
{
    const size_t size = message->m_Size;
    if (size < kListsOffset)
    {
        DebugPrintf("CTeam: a create message of %zu bytes is shorter than its %zu fixed bytes\n",
                    size, kListsOffset);
        return false;
    }
    // Held in 64 bits so the sum below cannot wrap: in 32 bits a count of 0x40000000 times 4 would
    // become 0 and pass the length check.
    uint64_t counts[3];
    for (int i = 0; i < 3; ++i)
        counts[i] = message->ReadUInt32(kCountsOffset + 4 * size_t(i));
    // Nothing has been stored yet, so a refused message leaves the team untouched. Extra bytes
    // after the lists are accepted and ignored.
    if (kListsOffset + 4 * (counts[0] + counts[1] + counts[2]) > size)
    {
        DebugPrintf("CTeam: a create message of %zu bytes is too short for the ID counts it "
                    "gives\n",
                    size);
        return false;
    }
    const uint8_t* bytes = message->GetBytes();
    std::memcpy(m_Name, bytes + kNameOffset, kNameSize);
    // The sender may have filled all 32 bytes, so the terminator is forced.
    m_Name[kNameSize - 1] = '\0';
    for (int i = 0; i < 3; ++i)
        m_Ids[i] = message->ReadUInt32(kIdsOffset + 4 * size_t(i));
    m_Result = static_cast<int32_t>(message->ReadUInt32(kResultOffset));
    m_Value = message->ReadUInt32(kValueOffset);
    size_t at = kListsOffset;
    // The same order in which PackCreateMessage writes the lists.
    std::vector<uint32_t>* lists[3] = {&m_Players, &m_Controlled, &m_Third};
    for (int i = 0; i < 3; ++i)
    {
        lists[i]->clear();
        for (uint64_t n = 0; n < counts[i]; ++n, at += 4)
            lists[i]->push_back(message->ReadUInt32(at));
    }
    return true;
}

bool CTeam::ReceiveMessage(int32_t /*source*/, const ObjectMessage* message)
{
    DebugPrintf("CTeam: Receiving Object Message!\n");
    switch (message->m_Type)
    {
    case kObjectMessageCreate:
    case kObjectMessageCreateInactive:
        if (!ReadCreateMessage(message))
            return false;
        // A team announced by a create message is shared with the session,
        // so it takes the announced ID into the world's map.
        m_Flags |= kFlagNetworked;
        Tick(0.0f);
        return true;
    case kMessageWon:
        // The message type alone carries the outcome; no field of the body is read.
        m_Result = kResultWon;
        return true;
    case kMessageLost:
        m_Result = kResultLost;
        return true;
    default:
        return false;
    }
}
