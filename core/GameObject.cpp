/*
 * Gives world objects their default behaviour: flags, name, removal and the walk along their
 * owners. Ownership is a chain of m_OwnerID links, each resolved through FindGameObject. Team and
 * player queries climb it to the first object that answers the wanted interface, while SetTeam
 * rewrites a link near its top. Destroy only marks the object, tells remote sessions where needed
 * and drops player control; it does not delete the object.
 */
#include "core/GameObject.h"

#include "core/GameObjectHost.h"
#include "core/ObjectMessage.h"
#include "platform/DebugPrint.h"

#include <cstdlib>
#include <cstring>

CGameObject::~CGameObject()
{
    // The name comes from strdup, so it is released with free, not delete.
    std::free(m_pName);
}

CGameObject* CGameObject::GetInterface(int kind)
{
    return kind == kInterfaceGameObject ? this : nullptr;
}

void CGameObject::Activate(bool /*flag*/) {}

bool CGameObject::ReceiveMessage(int32_t /*source*/, const ObjectMessage* /*message*/)
{
    return false;
}

ObjectMessage* CGameObject::PackCreateMessage(bool /*flag*/)
{
    return nullptr;
}

float CGameObject::GetPriority(int /*argument*/)
{
    return 1.0f;
}

void CGameObject::Tick(float /*seconds*/) {}

const char* CGameObject::GetName()
{
    return "<Game Object>";
}

void CGameObject::Destroy()
{
    m_Flags |= kFlagDestroy;
    // A server announces the removal to its clients; in a local session the
    // mark alone is the removal.
    if ((GetCurrentSessionMode() & kSessionModeServer) && (m_Flags & kFlagDestroyToAll))
    {
        // The message is a bare header: the object's ID and the message kind are all it carries.
        uint8_t bytes[ObjectMessage::kHeaderSize];
        const ObjectMessage* message =
            InitObjectMessage(bytes, ObjectMessage::kHeaderSize, m_ID, kObjectMessageDestroy);
        SendObjectMessageToRemote(message);
        DebugPrintf("CGameObject: Destroy Message Sent for Object ID=%d, %s\n",
                    static_cast<int>(m_ID), GetName());
    }
    if (m_Flags & kFlagControllable)
        RemovePlayerControl();
}

void CGameObject::OnOwnerChanged(int /*argument*/) {}

void CGameObject::SetNetworkFlags(bool networked, bool createToAll, bool sendUpdates,
                                  bool createToOwner, bool destroyToAll, bool option200,
                                  bool unreliable, bool clientCreatable)
{
    auto set = [this](uint32_t bit, bool on)
    {
        if (on)
            m_Flags |= bit;
        else
            m_Flags &= ~bit;
    };
    // A networked object gets kFlagNetworkOption whatever option200 says; the parameter counts
    // only when networked is false.
    if (networked)
    {
        set(kFlagNetworked | kFlagNetworkOption, true);
    }
    else
    {
        set(kFlagNetworked, false);
        set(kFlagNetworkOption, option200);
    }
    set(kFlagCreateToAll, createToAll);
    set(kFlagSendUpdates, sendUpdates);
    set(kFlagCreateToOwner, createToOwner);
    set(kFlagDestroyToAll, destroyToAll);
    set(kFlagUnreliable, unreliable);
    set(kFlagClientCreatable, clientCreatable);
}

// The search begins with the object itself, so a team asked for its team answers itself. An owner
// ID that finds no object ends the chain, and the answer is null.
CGameObject* CGameObject::FindInOwnerChain(int kind)
{
    CGameObject* current = this;
    for (int step = 0; step < kMaxOwnerChain && current; ++step)
    {
        if (CGameObject* found = current->GetInterface(kind))
            return found;
        current = FindGameObject(current->m_OwnerID);
    }
    // Still set only when the step limit stopped the walk. If 5 is owned by 6 and 6 by 5, the loop
    // would otherwise circle between them for good.
    if (current)
        DebugPrintf("CGameObject: owner chain of object %u does not end (owner cycle)\n", m_ID);
    return nullptr;
}

CGameObject* CGameObject::GetTeam()
{
    return FindInOwnerChain(kInterfaceTeam);
}

int32_t CGameObject::GetTeamId()
{
    CGameObject* team = GetTeam();
    // -1 stands for no team, so callers must test for it before using the result as an object ID.
    return team ? static_cast<int32_t>(team->m_ID) : -1;
}

int32_t CGameObject::GetOwnerPlayerIndex()
{
    return GetLocalPlayerIndexOf(FindInOwnerChain(kInterfacePlayer));
}

// Moves the whole owned group, not just this object. If 7 is owned by 5 and 5 by team 2,
// SetTeam(3) called on 7 sets the owner of 5 to 3, and 7 stays owned by 5.
void CGameObject::SetTeam(uint32_t newOwnerId)
{
    // Up to the first object whose owner is a team of the session; when the
    // chain leaves the world first, the last object reached.
    CGameObject* current = this;
    for (int step = 0; step < kMaxOwnerChain; ++step)
    {
        if (IsSessionTeamId(current->m_OwnerID))
            break;
        CGameObject* owner = FindGameObject(current->m_OwnerID);
        if (!owner)
            break;
        current = owner;
    }
    current->m_OwnerID = newOwnerId;
    // The mark goes on the object whose owner changed, which may not be the one the call was made
    // on.
    current->m_Flags |= kFlagChanged;
}

bool CGameObject::IsControlledByPlayer()
{
    return GetControllingPlayerIndex() >= 0;
}

int32_t CGameObject::GetControllingPlayerIndex()
{
    return GetLocalPlayerIndexControlling(m_ID);
}

void CGameObject::RemovePlayerControl()
{
    RemovePlayerControlOf(m_ID);
}

void CGameObject::SetName(const char* name)
{
    std::free(m_pName);
    // The object keeps its own copy, so the caller's text may go away afterwards; null leaves it
    // without a stored name.
    m_pName = name ? strdup(name) : nullptr;
}
