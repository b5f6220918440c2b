/*
 * Holds the one pointer through which game objects reach the current world and wraps the world's
 * operations in free functions. SetGameObjectHost publishes or clears the pointer; the accessors
 * load it, forward to the host when there is one and otherwise give a neutral answer such as 0,
 * -1, false, null or kSessionModeNone. Nothing here owns the host, so whoever publishes it must
 * clear it before the host goes.
 */
#include "core/GameObjectHost.h"

#include <atomic>

namespace
{
// Set and cleared on the main thread; read wherever an object asks.
std::atomic<IGameObjectHost*> g_pHost{nullptr};
} // namespace

void SetGameObjectHost(IGameObjectHost* host)
{
    g_pHost = host;
}

IGameObjectHost* GetGameObjectHost()
{
    return g_pHost;
}

int GetCurrentSessionMode()
{
    // Loaded once into a local, so that the test and the call use the same value; a second load
    // could find the pointer cleared in between.
    IGameObjectHost* host = g_pHost;
    return host ? host->GetSessionMode() : kSessionModeNone;
}

void SendObjectMessageToRemote(const ObjectMessage* message)
{
    if (IGameObjectHost* host = g_pHost)
        host->SendToRemote(message);
}

int32_t GetLocalPlayerIndexOf(CGameObject* player)
{
    IGameObjectHost* host = g_pHost;
    // A null player is answered with -1 here and does not reach the host.
    return host && player ? host->GetLocalPlayerIndex(player) : -1;
}

int32_t GetLocalPlayerIndexControlling(uint32_t objectId)
{
    IGameObjectHost* host = g_pHost;
    return host ? host->GetLocalPlayerIndexControlling(objectId) : -1;
}

void RemovePlayerControlOf(uint32_t objectId)
{
    if (IGameObjectHost* host = g_pHost)
        host->RemovePlayerControl(objectId);
}

bool IsSessionTeamId(uint32_t id)
{
    IGameObjectHost* host = g_pHost;
    return host && host->IsTeamId(id);
}

CGameObject* FindGameObject(uint32_t id)
{
    IGameObjectHost* host = g_pHost;
    return host ? host->FindObject(id) : nullptr;
}

uint32_t AddGameObject(CGameObject* object, uint32_t requestedId)
{
    IGameObjectHost* host = g_pHost;
    // A null object also gives 0, and the host is not asked.
    return host && object ? host->AddObject(object, requestedId) : 0;
}

void DeleteGameObject(uint32_t id)
{
    if (IGameObjectHost* host = g_pHost)
        host->DeleteObject(id);
}

uint32_t SpawnGameObject(const CSpawnRecord& record)
{
    IGameObjectHost* host = g_pHost;
    return host ? host->SpawnObject(record) : 0;
}

IGameLevel* GetCurrentLevel()
{
    IGameObjectHost* host = g_pHost;
    return host ? host->GetCurrentLevel() : nullptr;
}

CGameObject* GetLocalPlayerObject(int32_t index)
{
    IGameObjectHost* host = g_pHost;
    return host ? host->GetLocalPlayer(index) : nullptr;
}

CGameObject* GetPlayerAvatar(CGameObject* player, int32_t index)
{
    IGameObjectHost* host = g_pHost;
    return host && player ? host->GetPlayerAvatar(player, index) : nullptr;
}

float GetPlayerControlValue(int32_t index, int control)
{
    IGameObjectHost* host = g_pHost;
    return host ? host->GetPlayerControlValue(index, control) : 0.0f;
}

const float* GetPlayerControlCurves(int32_t index)
{
    IGameObjectHost* host = g_pHost;
    return host ? host->GetPlayerControlCurves(index) : nullptr;
}
