#pragma once

#include "core/math/Vector3.h"
#include "lighting/Light.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class CLightManager;
class CMeshInstance;
class CObjectLighting;

// One light reaching one lighting record: the factor the record renders
// with, the factor it fades towards and when and for which positions that
// was computed. The record holds its links; the light keeps a back-reference
// to each so that either can go first.
struct CLightLink
{
    // m_Flags: the selection bits gathers test their masks against, and the
    // fading bit.
    static constexpr uint16_t kSelectBits = 0x7FFF;
    static constexpr uint16_t kFading = 0x8000;

    CLight* m_pLight = nullptr;
    CObjectLighting* m_pRecord = nullptr;
    float m_Current = 0.0f;
    float m_Target = 0.0f;
    // World time of the last computation; long ago for a new link.
    float m_ComputedAt = -100.0f;
    // (light move count << 16) | record position version at that time; 0
    // for a new link.
    int32_t m_Key = 0;
    uint16_t m_Flags = kSelectBits;
    uint8_t m_Spare[2] = {255, 255};
    // Where the light keeps this link; valid while m_pLight is set.
    std::list<CLightLink*>::iterator m_BackReference;

    // Moves the current factor by step towards the target; fading ends on
    // reaching it.
    void StepFade(float step);
    // Leaves the light's list and forgets the light; with removeFromRecord
    // the record drops the link too (which destroys it).
    void Unlink(bool removeFromRecord);
};

// The lighting record of one mesh instance: the lights that reach the
// instance's reference point, each with a cached factor that is recomputed
// only when the light or the object moved (at most once per refresh
// interval) and faded smoothly towards a new value. The record takes its
// lights from the environment's light manager current in the render
// context, from its own nested manager (local lights) and from any extra
// managers. It owns the lights made from its instance's attach points: the
// local ones through its nested manager, the others (which live in the
// environment's manager) in its owned-light list; all go with it.
class alignas(64) CObjectLighting
{
public:
    explicit CObjectLighting(CMeshInstance* owner = nullptr);
    ~CObjectLighting();
    CObjectLighting(const CObjectLighting&) = delete;
    CObjectLighting& operator=(const CObjectLighting&) = delete;

    // The selection bits of every link; a gather keeps the links that share
    // a bit with its mask.
    static constexpr uint32_t kLightSelectBits = CLightLink::kSelectBits;

    // Moves the reference point when it moved by more than the threshold
    // (squared distance); true then.
    bool SetPosition(const CVector3& point);
    // The owner's bounding centre in world space, taken once per change of
    // its transform.
    void UpdatePosition();
    // Rebuilds the link list from the managers' box queries at the
    // reference point, keeping the links of lights still found.
    void RefreshLights();
    // Refreshes (throttled), fades and recomputes the links that share a
    // bit with the mask, listing them in out (a null out: the record's own
    // link list, cleared first). True when anything changed.
    bool UpdateLights(uint32_t mask, std::vector<CLightLink*>* out = nullptr);
    // One light's factor left on the light; smooth lets a recomputation
    // wait for the refresh interval and fade. False when the light has no
    // link here.
    bool GetLightFactor(CLight* light, bool smooth);
    // The lights of the links that share a bit with the mask, each left
    // with the link's factor as its attenuation (the value for this object
    // until another object gathers). A null out fills the record's gathered
    // list and the program's object light list, both cleared first; a given
    // list is appended to. Returns the update's answer.
    bool GatherLights(uint32_t mask, std::vector<CLight*>* out = nullptr);
    // What the hardware lights are made of: at most `limit` of the lights
    // gathered as above. out is cleared first; false when there are none.
    bool GatherLights(uint32_t typeMask, size_t limit, std::vector<CLight*>& out);
    // Gives every gathered light its transform in the instance's local
    // space (CLight::m_ObjectXForm); nothing when the instance's world
    // transform cannot be inverted.
    void PrepareLightsForInstance(CMeshInstance* instance);
    // Every gathered light's contribution at a point with a normal, both in
    // the local space PrepareLightsForInstance prepared, with the ambient
    // lights' sum raised to at least the ambient colour.
    void ComputeLightColour(CVector3& out, const CVector3& point, const CVector3& normal);
    const std::vector<CLight*>& GetGatheredLights() const { return m_GatheredLights; }

    // A light that lights only this object: it goes into the record's own
    // light manager (made on first use), which owns it.
    void AddLocalLight(CLight* light);
    // A light deleted with the record unless it goes first.
    void AddOwnedLight(CLight* light);
    // Drops every reference to a light that is going away.
    void ForgetLight(CLight* light);
    // A further manager whose lights reach the object; not owned. The
    // record leaves it when destroyed.
    void AddExtraManager(CLightManager* manager);
    void RemoveExtraManager(CLightManager* manager);
    // The link list is rebuilt at the next update.
    void ForceRefresh() { m_RefreshedVersion = 0; }
    // Drops a link (the light's back-reference is already gone) and the
    // light from the gathered lists.
    void RemoveLink(CLightLink* link, CLight* light);
    // A manager the record takes lights from is going away.
    void OnManagerDestroyed(CLightManager* manager);

    CLightManager* GetLocalLightManager() const { return m_pLocalLights.get(); }
    const std::vector<CLight*>& GetOwnedLights() const { return m_OwnedLights; }
    const std::list<CLightLink>& GetLinks() const { return m_Links; }
    CLightLink* FindLink(const CLight* light);

    // What every draw of the instance reads, in the record's first cache
    // line (the record starts on one): the owner, the ambient floor, what
    // decides a refresh, the fades' clock and the links.
    CMeshInstance* m_pOwner = nullptr;
    // The ambient floor: the least ambient colour the object is lit with.
    CVector3 m_AmbientColor = {0.0f, 0.0f, 0.0f};
    uint16_t m_PositionVersion = 1;
    uint16_t m_RefreshedVersion = 0;
    float m_FadedAt = 0.0f;

private:
    std::list<CLightLink> m_Links;
    // Some link may be fading: the fade walk is skipped while none is.
    bool m_bFading = false;

public:
    float m_RefreshedAt = -100.0f;
    // The renderer's effect path notes the shader it last set up for.
    void* m_pEffect = nullptr;
    CVector3 m_Position = {0.0f, 0.0f, 0.0f}; // where the object is lit
    // Settings its users write after construction.
    float m_MoveThreshold = 0.001f; // squared distance
    float m_RefreshInterval = 0.5f; // seconds
    float m_FadeRate = 2.0f;        // factor units per second; 0: no fading
    bool m_bUseEnvironmentLights = true;
    bool m_bExtraHits = false;
    uint32_t m_RayFilter = 0; // CLight::kRayFilterNoShadows: no shadow rays

private:
    // The refresh of UpdateLights, when due.
    void RefreshIfDue(float now);
    // What every update does before it walks the links: the position, the
    // due refresh and the fades; answers the game time it ran at.
    float BeginUpdate(bool& changed);
    // The fades' step over dt seconds, brightest link first after it.
    void StepFades(float dt, bool& changed);
    // Recomputes a link whose light or position moved, when due; answers
    // whether the link is one of the mask's.
    bool ReadyLink(CLightLink& link, uint32_t mask, float now, bool& changed);
    // Recomputes a link's target at the reference point.
    void Recompute(CLightLink& link, float now, int32_t key, bool fade);
    int32_t KeyOf(const CLightLink& link) const;

    std::vector<CLightLink*> m_UpdatedLinks; // the update's own list
    std::vector<CLight*> m_GatheredLights;   // not owned
    std::unique_ptr<CLightManager> m_pLocalLights;
    std::vector<CLightManager*> m_ExtraManagers; // not owned
    std::vector<CLight*> m_OwnedLights;
};
