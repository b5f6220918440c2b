#pragma once

#include "core/GameObjectHost.h"

class CGameWorld;

// The game objects' view of one world (core/GameObjectHost.h): the world
// publishes its own host while it is the current world. Sends, players and
// objects go to the world and its session manager; without a session
// manager there are no players and no teams.
class CWorldObjectHost : public IGameObjectHost
{
public:
    explicit CWorldObjectHost(CGameWorld& world) : m_World(world) {}

    int GetSessionMode() override;
    void SendToRemote(const ObjectMessage* message) override;
    int32_t GetLocalPlayerIndex(CGameObject* player) override;
    int32_t GetLocalPlayerIndexControlling(uint32_t objectId) override;
    void RemovePlayerControl(uint32_t objectId) override;
    bool IsTeamId(uint32_t id) override;
    CGameObject* FindObject(uint32_t id) override;
    uint32_t AddObject(CGameObject* object, uint32_t requestedId) override;
    void DeleteObject(uint32_t id) override;
    uint32_t SpawnObject(const CSpawnRecord& record) override;
    IGameLevel* GetCurrentLevel() override;
    CGameObject* GetLocalPlayer(int32_t index) override;
    CGameObject* GetPlayerAvatar(CGameObject* player, int32_t index) override;
    float GetPlayerControlValue(int32_t index, int control) override;
    const float* GetPlayerControlCurves(int32_t index) override;

private:
    CGameWorld& m_World;
};
