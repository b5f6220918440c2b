#pragma once

#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"

#include <cstdint>

namespace testing_support
{

// A world of a local session with no players or teams; what it does with
// objects is the deriving host's.
class LocalSessionHost : public IGameObjectHost
{
public:
    int GetSessionMode() override { return kSessionModeLocal; }
    void SendToRemote(const ObjectMessage*) override {}
    int32_t GetLocalPlayerIndex(CGameObject*) override { return -1; }
    int32_t GetLocalPlayerIndexControlling(uint32_t) override { return -1; }
    void RemovePlayerControl(uint32_t) override {}
    bool IsTeamId(uint32_t) override { return false; }
};

// A world that answers one level (or none) as the current one and finds,
// adds and deletes objects by ID through it, as the game's world does;
// installed as the objects' host while it lives.
class LevelHost : public LocalSessionHost
{
public:
    explicit LevelHost(IGameLevel* level) : m_pLevel(level) { SetGameObjectHost(this); }
    ~LevelHost() override { SetGameObjectHost(nullptr); }
    LevelHost(const LevelHost&) = delete;
    LevelHost& operator=(const LevelHost&) = delete;

    CGameObject* FindObject(uint32_t id) override
    {
        return m_pLevel ? m_pLevel->FindObjectById(id) : nullptr;
    }
    uint32_t AddObject(CGameObject* object, uint32_t id) override
    {
        return m_pLevel ? m_pLevel->AddObject(object, id) : 0;
    }
    void DeleteObject(uint32_t id) override
    {
        if (m_pLevel)
            m_pLevel->RemoveObjectById(id);
    }
    uint32_t SpawnObject(const CSpawnRecord&) override { return 0; }
    IGameLevel* GetCurrentLevel() override { return m_pLevel; }

    IGameLevel* m_pLevel;
};

} // namespace testing_support
