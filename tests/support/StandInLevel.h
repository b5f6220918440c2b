#pragma once

// A stand-in world whose current level answers a chosen light manager, made
// current for the holder's lifetime (the world's host goes back to none
// afterwards). It keeps no objects.

#include "core/GameLevelInterface.h"
#include "core/GameObject.h"
#include "core/GameObjectHost.h"
#include "core/math/Box.h"
#include "tests/support/LevelHost.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

class CImposterSet;
class CLightManager;
class CReflectionManager;
class CRenderContext;
class CWeatherManager;
class IReflectedTerrain;

namespace test_support
{

class StandInLevel : public IGameLevel
{
public:
    bool Init(const char*, int) override { return true; }
    CGameObject* FindObjectById(uint32_t) override { return nullptr; }
    const char* GetLevelFolder() override { return m_LevelFolder.c_str(); }
    CLightManager* GetLightManager() override { return m_pLights; }
    CImposterSet* GetImposterSet() override { return m_pImposters; }
    CReflectionManager* GetReflectionManager() override { return m_pReflections; }
    bool HasSkyDome() override { return m_pSkyDome != nullptr; }
    void RenderSkyDome(CRenderContext& context) override { m_pSkyDome(context); }
    void RenderTerrain(CRenderContext& context) override
    {
        if (m_Terrain)
            m_Terrain(context);
    }
    IReflectedTerrain* GetReflectedTerrain() override { return m_pReflectedTerrain; }
    CPhysicsWorld* GetPhysicsWorld() override { return m_pPhysics; }
    float GetLevelTimeScale() const override { return m_TimeScale; }
    float GetLevelTime() const override { return m_Time; }
    int32_t FindContactSound(uint8_t material, uint8_t other, int32_t kind) override
    {
        return m_ContactSound ? m_ContactSound(material, other, kind) : -1;
    }
    bool GetLevelBounds(CBox& out) override
    {
        if (!m_bHasObjectSpace)
            return false;
        out = m_ObjectSpace;
        return true;
    }
    CGameObject* GetPlayer() override { return m_pPlayer; }
    // The camera list: indices shift down when an earlier camera leaves, as
    // the level's own list does.
    int32_t AddCamera(CGameObject* camera) override
    {
        m_Cameras.push_back(camera);
        return int32_t(m_Cameras.size()) - 1;
    }
    bool RemoveCamera(CGameObject* camera, bool deleteIfAbsent = false) override
    {
        const int32_t index = FindCameraIndex(camera);
        if (index < 0)
        {
            if (deleteIfAbsent)
                delete camera;
            return false;
        }
        m_Cameras.erase(m_Cameras.begin() + index);
        if (m_ActiveCamera > index)
            --m_ActiveCamera;
        else if (m_ActiveCamera == index)
            m_ActiveCamera = -1;
        return true;
    }
    void SetActiveCameraIndex(int32_t index) override { m_ActiveCamera = index; }
    int32_t GetActiveCameraIndex() const override { return m_ActiveCamera; }
    CGameObject* GetCamera(int32_t index) override
    {
        return index >= 0 && index < int32_t(m_Cameras.size()) ? m_Cameras[size_t(index)] : nullptr;
    }
    int32_t FindCameraIndex(CGameObject* camera) override
    {
        auto it = std::find(m_Cameras.begin(), m_Cameras.end(), camera);
        return it == m_Cameras.end() ? -1 : int32_t(it - m_Cameras.begin());
    }
    CGameObject* GetActiveCamera() override { return GetCamera(m_ActiveCamera); }
    CWeatherManager* GetWeatherManager() override { return m_pWeather; }
    float GetScreenSize(const CVector3&, float size) const override
    {
        return size * m_PixelsPerMetre;
    }
    bool IsSphereVisible(const CVector3& point, float radius) override
    {
        return m_SphereVisible ? m_SphereVisible(point, radius) : true;
    }

    // The level's folder (ending in a separator); none by default.
    std::string m_LevelFolder;
    CLightManager* m_pLights = nullptr;
    CImposterSet* m_pImposters = nullptr;
    CReflectionManager* m_pReflections = nullptr;
    // What draws the sky dome; none: the level has none.
    void (*m_pSkyDome)(CRenderContext& context) = nullptr;
    // What draws the terrain, and the terrain the environment-map passes
    // prepare; none: the level has no terrain.
    std::function<void(CRenderContext&)> m_Terrain;
    IReflectedTerrain* m_pReflectedTerrain = nullptr;
    CPhysicsWorld* m_pPhysics = nullptr;
    float m_TimeScale = 1.0f;
    float m_Time = 0.0f;
    int32_t (*m_ContactSound)(uint8_t, uint8_t, int32_t) = nullptr;
    bool m_bHasObjectSpace = false;
    CBox m_ObjectSpace = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    CGameObject* m_pPlayer = nullptr;
    std::vector<CGameObject*> m_Cameras;
    int32_t m_ActiveCamera = -1;
    CWeatherManager* m_pWeather = nullptr;
    // The on-screen size it reports: pixels per metre wherever the point.
    float m_PixelsPerMetre = 0.0f;
    // What its camera sees of a sphere; none: every sphere.
    std::function<bool(const CVector3&, float)> m_SphereVisible;
};

class StandInLevelHost : public testing_support::LocalSessionHost
{
public:
    StandInLevelHost() : StandInLevelHost(nullptr) {}
    explicit StandInLevelHost(CLightManager* lights)
    {
        m_Level.m_pLights = lights;
        SetGameObjectHost(this);
    }
    ~StandInLevelHost() override { SetGameObjectHost(nullptr); }
    StandInLevelHost(const StandInLevelHost&) = delete;
    StandInLevelHost& operator=(const StandInLevelHost&) = delete;

    CGameObject* FindObject(uint32_t) override { return nullptr; }
    uint32_t AddObject(CGameObject*, uint32_t) override { return 0; }
    void DeleteObject(uint32_t) override {}
    uint32_t SpawnObject(const CSpawnRecord&) override { return 0; }
    IGameLevel* GetCurrentLevel() override { return m_bHasLevel ? &m_Level : nullptr; }
    // The level's player is local player 0; its avatars are m_Avatars, the
    // first one current.
    CGameObject* GetLocalPlayer(int32_t index) override
    {
        return index == 0 ? m_Level.m_pPlayer : nullptr;
    }
    CGameObject* GetPlayerAvatar(CGameObject* player, int32_t index) override
    {
        if (!player || player != m_Level.m_pPlayer || m_Avatars.empty())
            return nullptr;
        index = index < 0 ? 0 : index;
        return size_t(index) < m_Avatars.size() ? m_Avatars[size_t(index)] : nullptr;
    }

    StandInLevel m_Level;
    std::vector<CGameObject*> m_Avatars;
    // False: a world with no level loaded.
    bool m_bHasLevel = true;
};

} // namespace test_support
