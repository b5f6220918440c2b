#pragma once

#include "core/GameLevelInterface.h"
#include "core/GameObject.h"
#include "core/math/Box.h"
#include "level/GroundCache.h"
#include "level/LevelSettings.h"
#include "render/EnvironmentContext.h"
#include "render/WeatherManager.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

class CBoundedObject;
class CCollisionObject;
class CControlInterface;
class CFogState;
class CGroundDetail;
class CImposterSet;
class CIOStream;
class CLevelEffectSet;
class CLoadingScreen;
class CMeshInstance;
class COctree;
class CPhysicsShadowReceivers;
class CRenderablePatchGrid;
class CRenderContext;
class CSegmentTest;
class CShadedMesh;
class CVisibilityNetwork;

// One loaded 3D level: the environment of the world's scene (fog, lights,
// shadows, reflections, weather), the spatial index of its objects, its
// terrain meshes and sky, its physics world and visibility network, the game
// objects living in it and its cameras. The world makes it through the
// object factory, keeps it as its current level and deletes it when the
// level is unloaded; the level owns everything it makes.
class CGameLevel : public CEnvironmentContext,
                   public CGameObject,
                   public IGameLevel,
                   public IWeatherLevel
{
public:
    // The interface kind a level answers with itself.
    static constexpr int kInterfaceLevel = 12;
    // A local object with this flag is ticked; one without it is passive.
    static constexpr uint32_t kFlagUpdated = CGameObject::kFlagNetworkOption;
    // The id of the one level value: the weather's wind strength.
    static constexpr int32_t kLevelValueWind = 1000;

    // What RenderEnvironment draws.
    enum : uint32_t
    {
        kRenderShadows = 0x1,
        kRenderReflections = 0x2,
        kRenderPrepareTerrain = 0x4,
        kRenderPrepareImposters = 0x8,
        kRenderForeground = 0x10,
        kRenderTerrain = 0x20,
        kRenderObjects = 0x40,
        kRenderSky = 0x100,
        kRenderWeather = 0x200,
        kRenderGlows = 0x400,
        kRenderNoClear = 0x800,
        kRenderAll = 0x7FF,
    };

    // The keys the debug hotkeys read; the platform's by default, a test's
    // own when it installs them.
    struct KeyReader
    {
        bool (*isDown)(int key);
        // Whether the key went down since it was last asked.
        bool (*wasPressed)(int key);
    };
    static void SetKeyReader(const KeyReader* reader);

    CGameLevel();
    ~CGameLevel() override;

    // ---- the level as the world and the services see it
    // Loads the level from its text; false when it cannot stand (a terrain
    // mesh missing), after the message was shown and logged.
    bool Init(const char* levelText, int option) override;
    CGameObject* FindObjectById(uint32_t id) override;
    const char* GetLevelFolder() override { return m_AuxillaryFolder.c_str(); }
    CLightManager* GetLightManager() override { return m_LightManager; }
    float GetLevelTime() const override { return m_LevelTime; }
    float GetLevelTimeScale() const override { return m_TimeScale; }
    CGameObject* GetActiveCamera() override;
    CPhysicsWorld* GetPhysicsWorld() override { return m_pPhysicsWorld; }
    CReflectionManager* GetReflectionManager() override { return m_ReflectionManager; }
    CShadowManager* GetShadowManager() override { return m_ShadowManager; }
    CWeatherManager* GetWeatherManager() override { return m_WeatherManager; }
    // ---- the level as its weather sees it
    bool GetWeatherCamera(CXForm& view, float& nearDistance) override;
    CMeshInstance* GetWeatherSkyInstance() override { return m_pSkyInstance; }
    void GetWeatherTerrainInstances(std::vector<CMeshInstance*>& out) override
    {
        out.insert(out.end(), m_TerrainMeshes.begin(), m_TerrainMeshes.end());
    }
    void ApplyWeatherFog(const CWeatherEvent& event) override;
    CRenderablePatchGrid* GetPatchGrid() override { return m_pPatchGrid; }
    CGroundDetail* GetGroundDetail() const { return m_pGroundDetail; }
    // At grass detail 0.75 or more: the grass goes, and with a record file
    // name comes back from that file (the editors' profiles call it).
    void RebuildGroundDetail(const char* fileName);
    CImposterSet* GetImposterSet() override { return m_pImposterSet; }
    CSpacialHeirarchy* GetLevelObjectSpace() override;
    uint32_t AddObject(CGameObject* object, uint32_t id) override;
    bool RemoveObjectById(uint32_t id) override;
    int32_t AddCamera(CGameObject* camera) override;
    bool RemoveCamera(CGameObject* camera, bool deleteIfAbsent = false) override;
    bool GetLevelBounds(CBox& out) override
    {
        out = m_WorldBounds;
        return true;
    }
    void SetActiveCameraIndex(int32_t index) override { m_ActiveCamera = index; }
    void GetMeshInstances(std::vector<CMeshInstance*>& out) override
    {
        out.insert(out.end(), m_TerrainMeshes.begin(), m_TerrainMeshes.end());
    }
    void GetLevelObjects(std::vector<CGameObject*>& out) override;
    // The session's local player (its first); null without one.
    CGameObject* GetPlayer() override;
    // The cue of the effect set's contact table for the unordered pair of
    // materials and the kind; -1 for none.
    int32_t FindContactSound(uint8_t material, uint8_t otherMaterial, int32_t kind) override;

    // ---- the game object
    CGameObject* GetInterface(int kind) override;
    // Advances level time, the objects, physics and effects by dt, then moves
    // the active camera by the program's input (UpdateActiveCamera).
    void Tick(float dt) override;
    // The same tick without the camera's move: for a caller that moves the
    // camera itself (the parameter editor, which decides when the view takes
    // input).
    void TickWithoutCamera(float dt);
    // Moves the active camera for a tick of dt with the input given (null:
    // none): a free camera by the input alone, one with a target after the
    // target's transform and mesh.
    void UpdateActiveCamera(float dt, CControlInterface* input);

    // ---- cameras
    int32_t GetActiveCameraIndex() const override { return m_ActiveCamera; }
    size_t GetCameraCount() const { return m_Cameras.size(); }
    CGameObject* GetCamera(int32_t index) override
    {
        return index >= 0 && size_t(index) < m_Cameras.size() ? m_Cameras[size_t(index)] : nullptr;
    }
    int32_t FindCameraIndex(CGameObject* camera) override
    {
        for (size_t i = 0; i < m_Cameras.size(); ++i)
            if (m_Cameras[i] == camera)
                return int32_t(i);
        return -1;
    }
    // The next enabled camera after the active one; nothing without cameras.
    void SelectNextCamera();
    // The camera every level falls back on: one free camera (a
    // `CObserverCam`) for the whole program.
    static CGameObject* GetDefaultCamera();

    // ---- drawing
    virtual void RenderEnvironment(CRenderContext* context, const CBox* viewport, uint32_t flags);
    virtual void RenderSkyDome(CRenderContext* context, const CBox* viewport);
    // The sky and terrain as the environment-map passes draw them, into the
    // context's own viewport and depth range.
    bool HasSkyDome() override { return m_pSkyInstance != nullptr; }
    void RenderSkyDome(CRenderContext& context) override { RenderSkyDome(&context, nullptr); }
    void RenderTerrain(CRenderContext& context) override { RenderTerrain(&context); }
    IReflectedTerrain* GetReflectedTerrain() override;
    virtual void RenderForeground(CRenderContext*, const CBox*) {}
    virtual void RenderGameSpecificAT(CRenderContext*) {}
    virtual void RenderGameSpecificAO(CRenderContext*) {}
    virtual void RenderTerrain(CRenderContext* context);
    virtual void AnimateEnvironmentMeshes(float dt);
    // The viewport (the whole screen when null) less the depth shares kept
    // for the foreground and the sky.
    void GetMainViewport(CBox& out, const CBox* viewport) const;
    bool IsLightDebugOn() const { return s_bLightDebug; }
    // Bakes the level's static light into its lightmap files (the terrain
    // pass's Ctrl+Shift+F4 to F7); false when some mesh was not written.
    virtual bool GenerateLightData(float metersPerTexel, uint32_t textureSize, bool fit,
                                   int32_t passes);
    bool IsDebugDrawOn() const { return s_bDebugDraw; }
    // What an editor draws over the ground once the terrain is down (the
    // terrain painter's brush cursor): one for the whole program, none by
    // default. Environment-map passes do not draw it.
    using TerrainOverlay = void (*)(CRenderContext* context);
    static void SetTerrainOverlay(TerrainOverlay draw) { s_TerrainOverlay = draw; }
    static TerrainOverlay GetTerrainOverlay() { return s_TerrainOverlay; }
    int32_t GetDebugDrawMode() const { return s_DebugDrawMode; }
    // F8 while debugging: the cull camera stays where it was while the view
    // moves on (and the frame's query tree is drawn); F8 again lets it go.
    static bool IsCullCameraFrozen() { return s_bCullCameraFrozen; }

    // ---- loading steps
    virtual void InitRenderQuality();
    virtual void InitWeather();
    virtual void CreateImposters();
    virtual bool InitTerrain();
    virtual void PreInitTerrain() {}
    virtual void CreatePatchTerrain();
    virtual void CreateGroundDetail(const char* recordName);
    virtual void InitCollision(bool enable);
    virtual void AddLights();
    virtual void LoadFoliage();
    virtual void LoadLogicScript();
    virtual void InitShadowsAndEnvironmentMaps();
    virtual void CreateTerrainBodies();
    virtual void CreateTerrainAttachments();
    virtual void CreateTerrainObjects();
    virtual void CreateBodiesForMesh(CMeshInstance* instance);
    virtual void CreateAttachmentsForMesh(CMeshInstance* instance);
    virtual void CreateObjectsForMesh(CMeshInstance* instance);
    virtual void CreateBodyForAttachPoint(CMeshInstance* instance, int32_t index);
    virtual void CreateObjectForAttachPoint(CMeshInstance* instance, int32_t index);
    virtual void CreateAttachmentForAttachPoint(CMeshInstance* instance, int32_t index);
    // The world bounds of the terrain meshes: every node's box (and a
    // "worldbounds" point's), grown by 1; exactly the point's box when
    // WorldBoundsExclusive is set; (-1, -1, -1) to (1, 1, 1) without meshes.
    CBox ComputeWorldBounds() const;

    // ---- loading screen
    virtual bool ShowLoadingScreen();
    virtual void SetLoadingStage(int32_t stage);
    virtual void HideLoadingScreen();
    bool HasLoadingScreen() const { return m_pLoadingScreen != nullptr; }

    // ---- caches
    bool LoadSkeletonCache(const uint8_t digest[16]);
    void SaveSkeletonCache(const uint8_t digest[16]);
    // The ground cache, whole or not at all; false without patch terrain.
    bool SavePatchTerrainCache(const char* fileName);
    // The level's asset database, "AssetDatabase.omb" in its folder: read
    // as the level loads, written by the world's save of the level's assets.
    std::string GetObjectSetFileName() const;

    // ---- values
    float GetLevelValue(int32_t id) const;
    int32_t GetLevelValueId() const { return kLevelValueWind; }
    // Pixels covered by `size` world units at `point` for the active view.
    float GetScreenSize(const CVector3& point, float size) const override;
    // Asked of the visibility network's query for the last frame drawn.
    bool IsSphereVisible(const CVector3& point, float radius) override;
    const std::string& GetLevelText() const { return m_LevelText; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }

    // ---- parts, for the world and the tools
    COctree* GetOctree() const { return m_pOctree; }
    CLevelEffectSet* GetEffectSet() const { return m_pEffectSet; }
    CFogState* GetSkyFogState() const { return m_pSkyFogState; }
    CVisibilityNetwork* GetVisibilityNetwork() const { return m_pVisibilityNetwork; }
    const std::vector<CMeshInstance*>& GetTerrainMeshes() const { return m_TerrainMeshes; }
    CMeshInstance* GetSkyInstance() const { return m_pSkyInstance; }
    const std::list<CGameObject*>& GetUpdatedObjects() const { return m_UpdatedObjects; }
    const std::list<CGameObject*>& GetPassiveObjects() const { return m_PassiveObjects; }
    size_t GetNetworkedObjectCount() const { return m_Objects.size(); }
    const std::unordered_map<uint32_t, CGameObject*>& GetNetworkedObjects() const
    {
        return m_Objects;
    }
    const CBox& GetWorldBounds() const { return m_WorldBounds; }
    bool IsSkyFirst() const { return m_bSkyFirst != 0; }
    void SetSkyFirst(bool first) { m_bSkyFirst = first ? 1 : 0; }
    CCollisionObject* GetTerrainCollision() const { return m_pTerrainCollision; }
    const CBox& GetLastViewBox() const { return m_LastViewBox; }
    // Puts a sky instance (owned from now on) in place of the current one.
    void SetSkyInstance(CMeshInstance* instance);

    // The cross-reference switch the level text sets; on at program start.
    static bool GetCrossReferenceFlag() { return s_bLoadXRefs; }
    static void SetCrossReferenceFlag(bool on) { s_bLoadXRefs = on; }
    // The last ground cache's header matched; the grid came from the cache.
    static bool WasGroundCacheCurrent() { return s_bGroundCacheCurrent; }
    static bool WasPatchTerrainFromCache() { return s_bPatchTerrainFromCache; }

protected:
    // Adds a bounded object that is not yet in the hierarchy.
    void RegisterBounded(CGameObject* object);
    bool LoadTerrainMeshes();
    void CreateSky();
    void CreateCutScenes();
    void CreateDefaultObserverCamera();
    // A glow emitter for each "glow=" string point of the instance (and,
    // when recursive, of its children).
    void CreateGlows(CMeshInstance* instance, bool recursive);
    // Into the world as a local object, or straight into the level without
    // a world.
    void AddLevelObject(CGameObject* object);
    bool IsObjectAttachPoint(CMeshInstance* instance, int32_t index);
    void CreatePhysicsWorld(bool enable);
    void CreatePatchCollision();
    void UpdatePatchLightingAndCache();
    bool IsCameraEnabled(CGameObject* camera) const;
    // A networked object marked for destruction: the world deletes it by ID.
    void DeleteLevelObject(uint32_t id);
    // Parts whose classes other subsystems provide.
    void DeleteLevelParts();
    void FadeImposterTransitions(float dt);
    // The frame's list of drawn objects, shared by every level.
    static void ClearRenderItems();
    void RenderPatchTerrain(CRenderContext* context);
    // The glows, over the pass's whole depth range.
    void RenderGlows(CRenderContext* context, const CBox& passViewport);
    // F10 (debug draw) and F9 (light debug) with Ctrl and Shift.
    void ReadDebugKeys();
    // The debug views those keys switch on, over the frame's visible objects.
    void DrawDebugViews(CRenderContext* context, const std::vector<CBoundedObject*>& visible);
    // N held while debugging: the normals of the ground and the terrain
    // meshes.
    void DrawTerrainNormals(CRenderContext* context);
    // F4 to F7 with Ctrl and Shift: each key pressed bakes the light data.
    void ReadLightDataKeys(bool (*pressed)(int key));
    // What writes the patch terrain into the ground cache; empty without one.
    std::function<bool(CIOStream&)> PatchTerrainWriter();

    std::string m_LevelText;
    std::string m_AuxillaryFolder;
    COctree* m_pOctree = nullptr;
    CFogState* m_pSkyFogState = nullptr;
    CLevelEffectSet* m_pEffectSet = nullptr;
    CVisibilityNetwork* m_pVisibilityNetwork = nullptr;
    CGroundDetail* m_pGroundDetail = nullptr;
    CRenderablePatchGrid* m_pPatchGrid = nullptr;
    CImposterSet* m_pImposterSet = nullptr;
    std::vector<CMeshInstance*> m_TerrainMeshes;
    CMeshInstance* m_pSkyInstance = nullptr;
    std::list<CGameObject*> m_UpdatedObjects;
    std::list<CGameObject*> m_PassiveObjects;
    std::unordered_map<uint32_t, CGameObject*> m_Objects;
    std::vector<CGameObject*> m_Cameras;
    int32_t m_ActiveCamera = -1;
    float m_LevelTime = 0.0f;
    float m_TimeScale = 1.0f;
    float m_NearDepthShare = 0.05f;
    float m_FarDepthShare = 0.05f;
    uint8_t m_bSkyFirst = 0;
    CPhysicsWorld* m_pPhysicsWorld = nullptr;
    CCollisionObject* m_pTerrainCollision = nullptr;
    CCollisionObject* m_pPatchCollision = nullptr;
    // What the shadow manager cuts its processor layers from (owned).
    CPhysicsShadowReceivers* m_pShadowReceivers = nullptr;
    // What the patch terrain's lightmap bake casts its rays at (owned).
    CSegmentTest* m_pBakeSegmentTest = nullptr;
    CLoadingScreen* m_pLoadingScreen = nullptr;
    CBox m_LastViewBox = {};
    float m_ProjectionScale = 0.0f;
    CBox m_WorldBounds = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    CLevelDetail m_Detail;
    CTerrainDigest m_CacheDigest = {};

    static inline bool s_bLoadXRefs = true;
    static inline bool s_bGroundCacheCurrent = false;
    static inline bool s_bPatchTerrainFromCache = false;
    static inline bool s_bDebugDraw = false;
    static inline int32_t s_DebugDrawMode = 0;
    static inline bool s_bLightDebug = false;
    static inline bool s_bWireframe = false;
    static inline bool s_bCullCameraFrozen = false;
    static inline TerrainOverlay s_TerrainOverlay = nullptr;
};

// The order of the frame's drawn objects: by level-of-detail entry (none
// first), then by source mesh, then near to far along the axis by the box's
// minimum corner. A strict weak order: equal keys compare false both ways.
bool RenderItemLess(const CBoundedObject* a, const CBoundedObject* b, const CVector3& axis);
void SortRenderItems(std::vector<CBoundedObject*>& items, const CVector3& axis);
