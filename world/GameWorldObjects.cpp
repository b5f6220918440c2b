// The world's object registry: adding an object by session mode, its ID,
// and finding and removing objects in the world's map or the level.

#include "world/GameWorld.h"

#include "core/GameLevelInterface.h"
#include "core/GameObject.h"
#include "core/ObjectMessage.h"
#include "platform/DebugPrint.h"
#include "world/Player.h"

uint32_t CGameWorld::AddObject(CGameObject* object, uint32_t requestedId)
{
    if (!object)
        return 0;
    if (object->m_Flags & CGameObject::kFlagAdded)
    {
        DebugPrintf("CGameWorld: Warning - Object %d already addded!\n",
                    static_cast<int>(object->m_ID));
        return object->m_ID;
    }
    object->m_Flags |= CGameObject::kFlagAdded;
    if (!(object->m_Flags & CGameObject::kFlagNetworked))
    {
        AssignObjectID(object, static_cast<uint32_t>(-1));
        if (m_pLevel)
            m_pLevel->AddObject(object, object->m_ID);
        return 0;
    }

    switch (m_SessionMode)
    {
    case kSessionLocal:
        break;
    case kSessionServer:
    {
        const uint32_t id = AssignObjectID(object, requestedId);
        object->Activate(true);
        const uint8_t reliable = (object->m_Flags & CGameObject::kFlagUnreliable) ? 0 : 1;
        if (object->m_Flags & CGameObject::kFlagCreateToAll)
        {
            if (ObjectMessage* create = object->PackCreateMessage(true))
            {
                create->m_Type = kObjectMessageCreate;
                SendObjectMessage(kDestinationRemote, create, 1, reliable);
            }
        }
        else if (object->m_Flags & CGameObject::kFlagCreateToOwner)
        {
            // Only the owning player's machine hears of it.
            auto* owner = dynamic_cast<CPlayer*>(FindObject(object->m_OwnerID));
            ObjectMessage* create = owner ? object->PackCreateMessage(true) : nullptr;
            if (create)
            {
                create->m_Type = kObjectMessageCreate;
                SendObjectMessage(owner->GetConnection(), create, 1, reliable);
            }
        }
        return id;
    }
    case kSessionClient:
        if (!(object->m_Flags & CGameObject::kFlagClientCreatable))
        {
            DebugPrintf((object->m_Flags & CGameObject::kFlagNotifyServer)
                            ? "GameWorld: Notifying Server of New Object\n"
                            : "GameWorld: Ignoring New Object Creation\n");
            delete object;
            return 0;
        }
        break;
    default:
        return 0;
    }
    const uint32_t id = AssignObjectID(object, requestedId);
    object->Activate(true);
    return id;
}

uint32_t CGameWorld::AssignObjectID(CGameObject* object, uint32_t requestedId)
{
    if (!(object->m_Flags & CGameObject::kFlagNetworked))
    {
        object->m_ID = static_cast<uint32_t>(-1);
        return object->m_ID; // such objects live in a level
    }
    // A client keeps the ID the server gave, unless it may create the object itself.
    if (m_SessionMode != kSessionClient || (object->m_Flags & CGameObject::kFlagClientCreatable))
    {
        if (requestedId != static_cast<uint32_t>(-1) && requestedId != 0)
        {
            object->m_ID = requestedId;
            if (requestedId >= m_NextObjectID)
                m_NextObjectID = requestedId + 1;
        }
        else
        {
            object->m_ID = m_NextObjectID++;
        }
    }
    if (object->m_Flags & CGameObject::kFlagInWorldMap)
    {
        auto [it, inserted] = m_Objects.emplace(object->m_ID, object);
        if (!inserted && it->second != object)
        {
            // An ID given twice: the newer object takes the entry and the
            // older one leaves the world with it, rather than being lost.
            DebugPrintf("CGameWorld: object ID %u given twice; replacing the older object\n",
                        object->m_ID);
            delete it->second;
            it->second = object;
        }
    }
    else if (m_pLevel)
    {
        // Networked objects outside the world's map live in the level.
        m_pLevel->AddObject(object, object->m_ID);
    }
    return object->m_ID;
}

CGameObject* CGameWorld::FindWorldObject(uint32_t id)
{
    auto it = m_Objects.find(id);
    return it == m_Objects.end() ? nullptr : it->second;
}

CGameObject* CGameWorld::FindObject(uint32_t id)
{
    if (CGameObject* object = FindWorldObject(id))
        return object;
    return m_pLevel ? m_pLevel->FindObjectById(id) : nullptr;
}

bool CGameWorld::RemoveObjectFromMap(uint32_t id)
{
    auto it = m_Objects.find(id);
    if (it == m_Objects.end())
        return m_pLevel ? m_pLevel->RemoveObjectById(id) : false;
    CGameObject* object = it->second;
    m_Objects.erase(it);
    delete object;
    return true;
}

void CGameWorld::DeleteObject(uint32_t id)
{
    RemoveObjectFromMap(id);
}
