#pragma once

#include <cstdint>
#include <vector>

class CBox;
class CVector3;
class CGameObject;
class CImposterSet;
class CLightManager;
class CMeshInstance;
class CPhysicsWorld;
class CReflectionManager;
class CRenderContext;
class CRenderablePatchGrid;
class CShadowManager;
class CSpacialHeirarchy;
class CWeatherManager;
class IReflectedTerrain;

// The current level as the objects and services below the world see it. The
// level object (made by the factory as type 5) implements it; the world owns
// the level and answers it through GetCurrentLevel (core/GameObjectHost.h),
// null while no level is loaded.
class IGameLevel
{
public:
    virtual ~IGameLevel() = default;

    // Loads the named level; the world's LoadLevel answers the result.
    virtual bool Init(const char* name, int option) = 0;
    // One of the level's own objects by ID, or null. The world looks here
    // for an ID its own object map does not hold.
    virtual CGameObject* FindObjectById(uint32_t id) = 0;
    // The level's folder (ending in a separator), where its path files lie.
    virtual const char* GetLevelFolder() { return ""; }
    // The manager of the level's lights, which particles and the weather's
    // fog colour gather from; null while the level has none.
    virtual CLightManager* GetLightManager() { return nullptr; }

    // The level's clock in seconds and its time scale; what moves with the
    // level (bodies, paths, cut scenes) reads these, not the wall clock.
    virtual float GetLevelTime() const { return 0.0f; }
    virtual float GetLevelTimeScale() const { return 1.0f; }
    // The camera the level is seen through; null without one.
    virtual CGameObject* GetActiveCamera() { return nullptr; }
    // Pixels covered on screen by `size` world units at `point`.
    virtual float GetScreenSize(const CVector3& /*point*/, float /*size*/) const { return 0.0f; }
    // False when a sphere of the radius at the point lies in no part of the
    // level the camera saw in its last frame; true when it may be seen, or
    // while the level has nothing to tell it by.
    virtual bool IsSphereVisible(const CVector3& /*point*/, float /*radius*/) { return true; }

    // The level's parts, each null while the level has none.
    virtual CPhysicsWorld* GetPhysicsWorld() { return nullptr; }
    virtual CRenderablePatchGrid* GetPatchGrid() { return nullptr; }
    virtual CImposterSet* GetImposterSet() { return nullptr; }
    virtual CReflectionManager* GetReflectionManager() { return nullptr; }
    virtual CShadowManager* GetShadowManager() { return nullptr; }
    virtual CWeatherManager* GetWeatherManager() { return nullptr; }

    // What the environment-map passes draw of the level: its sky dome (into
    // the context's viewport and depth range) and its terrain. A level
    // without a sky dome answers false and draws none.
    virtual bool HasSkyDome() { return false; }
    virtual void RenderSkyDome(CRenderContext& /*context*/) {}
    virtual void RenderTerrain(CRenderContext& /*context*/) {}
    // The patch terrain as those passes prepare it for their eye; null
    // while the level has none.
    virtual IReflectedTerrain* GetReflectedTerrain() { return nullptr; }

    // What the level's bodies, creatures, cameras and cut scenes ask of it.
    // The sound cue of a contact between two surface materials of a kind (0
    // impact, 1 rolling, 2 sliding); -1 for none.
    virtual int32_t FindContactSound(uint8_t /*material*/, uint8_t /*otherMaterial*/,
                                     int32_t /*kind*/)
    {
        return -1;
    }
    // The box objects must stay inside (the world's bounds); false (and out
    // untouched) while the level has none, when nothing is out of bounds.
    virtual bool GetLevelBounds(CBox& /*out*/) { return false; }
    // The spatial index of the level's bounded objects; its root box is the
    // world's bounds.
    virtual CSpacialHeirarchy* GetLevelObjectSpace() { return nullptr; }

    // Objects the world does not keep itself (local ones, and networked ones
    // outside its map) live in the level, which owns them from then on and
    // answers the ID kept (0 for a local object).
    virtual uint32_t AddObject(CGameObject* /*object*/, uint32_t /*id*/) { return 0; }
    // Takes the object out and deletes it (unless it is kept by its owner);
    // false for an ID the level does not hold.
    virtual bool RemoveObjectById(uint32_t /*id*/) { return false; }
    // Whether the level keeps a time scale (paused levels answer 0 from
    // GetLevelTimeScale).
    virtual bool HasTimeScale() const { return false; }
    // The player the level is played by; null without one.
    virtual CGameObject* GetPlayer() { return nullptr; }
    // The level's camera list. Adding answers the camera's index; removing
    // takes a listed camera out (not deleting it) and answers true; a camera
    // not listed is deleted only when asked, and false is the answer.
    virtual int32_t AddCamera(CGameObject* /*camera*/) { return -1; }
    virtual bool RemoveCamera(CGameObject* /*camera*/, bool /*deleteIfAbsent*/ = false)
    {
        return false;
    }
    virtual void SetActiveCameraIndex(int32_t /*index*/) {}
    virtual int32_t GetActiveCameraIndex() const { return -1; }
    // The camera at an index of the list, and the index of a camera (-1
    // when not listed).
    virtual CGameObject* GetCamera(int32_t /*index*/) { return nullptr; }
    virtual int32_t FindCameraIndex(CGameObject* /*camera*/) { return -1; }
    // Appends the level's own mesh instances (its main mesh, then each of
    // its mesh list), which scripts animate by sequence name.
    virtual void GetMeshInstances(std::vector<CMeshInstance*>& /*out*/) {}
    // Appends the objects the level keeps by ID, in ID order: a session
    // exchanges them with its participants as it does the world's own.
    virtual void GetLevelObjects(std::vector<CGameObject*>& /*out*/) {}
};
