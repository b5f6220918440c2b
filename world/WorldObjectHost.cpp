/*
 * Forwards the game objects' requests to one world, held by reference, which must outlive this
 * host. Object, spawn and level calls pass straight through, while player and team questions
 * mostly go through the session manager, fetched on each call and checked for null. Players travel
 * as plain game objects and are narrowed with AsPlayer where their own data is needed.
 */
#include "world/WorldObjectHost.h"

#include "core/InputMan.h"
#include "platform/DebugPrint.h"
#include "world/GameWorld.h"
#include "world/Player.h"
#include "world/SessionManager.h"

#include <vector>

int CWorldObjectHost::GetSessionMode()
{
    return m_World.GetSessionMode();
}

void CWorldObjectHost::SendToRemote(const ObjectMessage* message)
{
    m_World.SendObjectMessage(CGameWorld::kDestinationRemote, message, 1, 1);
    // Flushing after each send keeps this message from waiting to be packed with later ones.
    m_World.FlushPackedMessages();
}

int32_t CWorldObjectHost::GetLocalPlayerIndex(CGameObject* player)
{
    CPlayer* local = AsPlayer(player);
    return local ? local->GetLocalIndex() : -1;
}

int32_t CWorldObjectHost::GetLocalPlayerIndexControlling(uint32_t objectId)
{
    CSessionManager* session = m_World.GetSessionManager();
    return session ? session->GetLocalPlayerIndexControlling(objectId) : -1;
}

void CWorldObjectHost::RemovePlayerControl(uint32_t objectId)
{
    CSessionManager* session = m_World.GetSessionManager();
    if (!session)
        return;
    // The loop goes on after a match, so if several players hold the object, each of them loses
    // it.
    for (size_t i = 0; i < session->GetSessionPlayerCount(); ++i)
    {
        CPlayer* player = session->GetSessionPlayer(i);
        if (!player || !player->HasAvatar(objectId))
            continue;
        DebugPrintf("CControllableObject: Removing Control by Player ID %s! (this ID = %d)\n",
                    player->GetPlayerName(), static_cast<int>(objectId));
        player->RemoveAvatar(objectId);
    }
}

bool CWorldObjectHost::IsTeamId(uint32_t id)
{
    CSessionManager* session = m_World.GetSessionManager();
    return session && session->IsTeamId(id);
}

CGameObject* CWorldObjectHost::FindObject(uint32_t id)
{
    return m_World.FindObject(id);
}

uint32_t CWorldObjectHost::AddObject(CGameObject* object, uint32_t requestedId)
{
    return m_World.AddObject(object, requestedId);
}

void CWorldObjectHost::DeleteObject(uint32_t id)
{
    m_World.DeleteObject(id);
}

uint32_t CWorldObjectHost::SpawnObject(const CSpawnRecord& record)
{
    return m_World.SpawnObject(record);
}

IGameLevel* CWorldObjectHost::GetCurrentLevel()
{
    return m_World.GetCurrentLevel();
}

CGameObject* CWorldObjectHost::GetLocalPlayer(int32_t index)
{
    CSessionManager* session = m_World.GetSessionManager();
    if (!session || index < 0)
        return nullptr;
    std::vector<CPlayer*> players;
    session->GetLocalPlayers(players);
    // The index is a position in the list just filled: with two local players, 0 and 1 give a
    // player and 2 gives null.
    return size_t(index) < players.size() ? players[size_t(index)] : nullptr;
}

CGameObject* CWorldObjectHost::GetPlayerAvatar(CGameObject* object, int32_t index)
{
    CPlayer* player = AsPlayer(object);
    if (!player)
        return nullptr;
    // A negative index asks for the current avatar; others are positions in the player's avatar
    // list.
    if (index < 0)
        return player->GetCurrentAvatar();
    const std::vector<uint32_t>& avatars = player->GetAvatarIds();
    // The list holds ids, not pointers, so the answer is whatever the world finds under that id
    // now.
    return size_t(index) < avatars.size() ? m_World.FindObject(avatars[size_t(index)]) : nullptr;
}

float CWorldObjectHost::GetPlayerControlValue(int32_t index, int control)
{
    // A local player's index is the player its device slots answer to.
    CInputMan* input = m_World.GetInputMan();
    // A negative index, such as the -1 GetLocalPlayerIndex gives for a non-player, reads as 0 and
    // does not reach the input manager.
    return input && index >= 0 ? input->GetControlValue(control, index, -1) : 0.0f;
}

const float* CWorldObjectHost::GetPlayerControlCurves(int32_t index)
{
    // Here the index is a position in the local player list, whereas GetPlayerControlValue hands
    // it directly to the input manager.
    CPlayer* player = AsPlayer(GetLocalPlayer(index));
    return player ? player->GetControlCurves() : nullptr;
}
