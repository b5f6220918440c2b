#pragma once

#include "core/math/Box.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <vector>

class CEnvironmentContext;
class CLight;
class CObjectLighting;
class CRenderContext;
class CSegmentTest;
class CShadowManager;
class CSpacialHeirarchy;
class CXFormNode;

// The lights of one environment (a level or a 3D UI layer), or of one mesh
// instance's local lights. The manager owns its lights: a light it deletes
// leaves every list that holds it, and a light deleted elsewhere leaves the
// manager. Lights are kept in priority order: a light with a priority
// (CLight::kFlagPriority) goes after every light of equal or higher priority,
// any other light last.
//
// The owner is the environment the lights belong to, or null. Through it the
// manager registers its lights in the environment's spatial hierarchy and
// asks its shadow manager; without an owner, or with one that has no
// hierarchy, the queries test no boxes and return every light of the kind
// asked for (the priority rule aside).
class CLightManager
{
public:
    explicit CLightManager(CEnvironmentContext* owner = nullptr) : m_pOwner(owner) {}
    ~CLightManager();
    CLightManager(const CLightManager&) = delete;
    CLightManager& operator=(const CLightManager&) = delete;

    CEnvironmentContext* GetOwner() const { return m_pOwner; }
    CSpacialHeirarchy* GetSpatialHierarchy() const;
    CShadowManager* GetShadowManager() const;

    // Takes ownership and tells the records the light may reach. A light
    // held by another manager leaves that one first.
    void AddLight(CLight* light);
    // Takes the first occurrence of the light out of the list (nothing when
    // it is absent); deletes it when asked. Always empties the gathered
    // light list.
    void RemoveLight(CLight* light, bool deleteIt);
    void DeleteAllLights();
    const std::vector<CLight*>& GetLights() const { return m_Lights; }

    // Replaces the lights by a dim ambient light over the whole world and a
    // warm directional light from above.
    void AddDefaultLights();

    // The lights holding all mask bits whose bounds overlap the box (every
    // one without a hierarchy), each with attenuation 1. Of the lights with
    // a priority only those of the highest priority met are taken. A null
    // out fills the gathered light list, cleared first; a given list is
    // appended to.
    void GatherLightsInBox(const CBox& box, uint32_t mask, std::vector<CLight*>* out = nullptr);
    // The same for a point, each light left with its attenuation there
    // (shadow rays through the lighting world unless rayFilter is
    // CLight::kRayFilterNoShadows); without a hierarchy lights whose bounds
    // miss the point are listed with attenuation 0.
    void GatherLightsAtPoint(const CVector3& point, uint32_t mask, bool extraHits,
                             uint32_t rayFilter, std::vector<CLight*>* out = nullptr);

    // Checks every light for a move, in list order (once per level tick).
    void UpdateMovedLights();
    // A light of this manager moved: its bounds follow, and the records
    // around its old and new bounds refresh their links.
    void OnLightMoved(CLight* light);
    // The records the light may reach refresh their links at their next
    // update.
    void InvalidateLitObjects(CLight* light);
    // Every light's volume; for shadow-casting lights, their reach at a probe
    // in front of the camera.
    void DebugDrawLights(CRenderContext& context);

    // Records that take lights from this manager and must hear when lights
    // change; not owned.
    void RegisterLighting(CObjectLighting* lighting);
    void UnregisterLighting(CObjectLighting* lighting);
    const std::vector<CObjectLighting*>& GetRegisteredLighting() const { return m_Records; }

private:
    // The records of the objects the hierarchy finds in the box.
    void InvalidateRecordsIn(const CBox& box);

    std::vector<CLight*> m_Lights; // owned
    std::vector<CObjectLighting*> m_Records;
    CEnvironmentContext* m_pOwner;
};

// The program-wide result lists (main thread only): a query given no list
// fills GetGatheredLightList, a record's gather given no list fills
// GetObjectLightList. Neither owns its lights.
std::vector<CLight*>& GetGatheredLightList();
std::vector<CLight*>& GetObjectLightList();

// The world that shadow rays are traced through (the level's physics world
// wires itself here); null: no shadow rays.
void SetLightingSegmentTest(CSegmentTest* world);
CSegmentTest* GetLightingSegmentTest();

// The current level's light manager; null without a level or while the
// level has none.
CLightManager* GetCurrentLevelLightManager();
// Gathers the current level's enabled lights at a point, as effects see them
// (their own shadow-ray filter, no extra hits), and sums their colour there
// for a surface with that normal into out. False, with out untouched, when
// there is no level light manager.
bool GatherLevelLightColorAtPoint(const CVector3& point, const CVector3& normal, CVector3& out);

// Sums of the contributions of listed lights at a point with a normal:
// the gathered list in world space, the object list in world space, and the
// object list in the object's local space (with each light's object-space
// transform).
void AccumulateGatheredLightColor(CVector3& out, const CVector3& normal, const CVector3& point);
void AccumulateObjectLightColor(CVector3& out, const CVector3& normal, const CVector3& point);
void AccumulateObjectLightColorLocal(CVector3& out, const CVector3& normal, const CVector3& point);
// Gives every light of the object list its transform in the node's local
// space; nothing when the list is empty or the node's transform cannot be
// inverted.
void ComputeLocalLightTransforms(CXFormNode* node);
