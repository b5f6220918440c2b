#pragma once

// A stand-in world whose current level answers a chosen light manager, made
// current for the holder's lifetime (the world's host goes back to none
// afterwards). It keeps no objects.

#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"

class CImposterSet;
class CLightManager;
class CReflectionManager;
class CRenderContext;

namespace test_support
{

class StandInLevel : public IGameLevel
{
public:
    bool Init(const char*, int) override { return true; }
    CGameObject* FindObjectById(uint32_t) override { return nullptr; }
    CLightManager* GetLightManager() override { return m_pLights; }
    CImposterSet* GetImposterSet() override { return m_pImposters; }
    CReflectionManager* GetReflectionManager() override { return m_pReflections; }
    bool HasSkyDome() override { return m_pSkyDome != nullptr; }
    void RenderSkyDome(CRenderContext& context) override { m_pSkyDome(context); }

    CLightManager* m_pLights = nullptr;
    CImposterSet* m_pImposters = nullptr;
    CReflectionManager* m_pReflections = nullptr;
    // What draws the sky dome; none: the level has none.
    void (*m_pSkyDome)(CRenderContext& context) = nullptr;
};

class StandInLevelHost : public IGameObjectHost
{
public:
    explicit StandInLevelHost(CLightManager* lights)
    {
        m_Level.m_pLights = lights;
        SetGameObjectHost(this);
    }
    ~StandInLevelHost() override { SetGameObjectHost(nullptr); }
    StandInLevelHost(const StandInLevelHost&) = delete;
    StandInLevelHost& operator=(const StandInLevelHost&) = delete;

    int GetSessionMode() override { return kSessionModeLocal; }
    void SendToRemote(const ObjectMessage*) override {}
    int32_t GetLocalPlayerIndex(CGameObject*) override { return -1; }
    int32_t GetLocalPlayerIndexControlling(uint32_t) override { return -1; }
    void RemovePlayerControl(uint32_t) override {}
    bool IsTeamId(uint32_t) override { return false; }
    CGameObject* FindObject(uint32_t) override { return nullptr; }
    uint32_t AddObject(CGameObject*, uint32_t) override { return 0; }
    void DeleteObject(uint32_t) override {}
    uint32_t SpawnObject(const CSpawnRecord&) override { return 0; }
    IGameLevel* GetCurrentLevel() override { return m_bHasLevel ? &m_Level : nullptr; }

    StandInLevel m_Level;
    // False: a world with no level loaded.
    bool m_bHasLevel = true;
};

} // namespace test_support
