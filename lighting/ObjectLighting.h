#pragma once

#include "core/math/Vector3.h"
#include "lighting/Light.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CLightManager;
class CMeshInstance;

// The lights that reach one object and its ambient colour. The record owns
// the lights made from its instance's light attach points: the local ones
// through a light manager of its own, the others (which live in the
// environment's light manager) in its owned-light list; all go with it.
class CObjectLighting
{
public:
    explicit CObjectLighting(CMeshInstance* owner = nullptr);
    ~CObjectLighting();
    CObjectLighting(const CObjectLighting&) = delete;
    CObjectLighting& operator=(const CObjectLighting&) = delete;

    // Every light the record keeps carries these selection bits; a gather
    // keeps the lights whose bits share one with its mask.
    static constexpr uint32_t kLightSelectBits = 0x7FFF;

    // The lights that reach the object (the switched-on ones), each left
    // with its attenuation at the reference point (the value for this object until another object
    // gathers). A null out fills the record's gathered list, cleared first;
    // a given list is appended to. False when no light was gathered.
    bool GatherLights(uint32_t mask, std::vector<CLight*>* out = nullptr);
    // Gives every gathered light its transform in the instance's local
    // space (CLight::m_ObjectXForm); nothing when the instance's world
    // transform cannot be inverted.
    void PrepareLightsForInstance(CMeshInstance* instance);
    // Every gathered light's contribution at a point with a normal, both in
    // the local space PrepareLightsForInstance prepared, with the ambient
    // lights' sum raised to at least the ambient colour.
    void ComputeLightColour(CVector3& out, const CVector3& point, const CVector3& normal);
    // Moves the reference point to the owner's bounding centre in world
    // space.
    void UpdatePosition();
    const std::vector<CLight*>& GetGatheredLights() const { return m_GatheredLights; }

    // What the hardware lights are made of: the lights that reach the
    // object, at most `limit` of them, each left with its attenuation at the
    // reference point as the software road's gather leaves it, so that both
    // roads light the object alike whichever object gathered last. out is
    // cleared first; false when there are none.
    bool GatherLights(uint32_t typeMask, size_t limit, std::vector<CLight*>& out);

    // A light that lights only this object: it goes into the record's own
    // light manager (made on first use), which owns it, and into the lights.
    void AddLocalLight(CLight* light);
    // A light deleted with the record unless it goes first.
    void AddOwnedLight(CLight* light);
    // Drops every reference to a light that is going away.
    void ForgetLight(CLight* light);

    CLightManager* GetLocalLightManager() const { return m_pLocalLights.get(); }
    const std::vector<CLight*>& GetOwnedLights() const { return m_OwnedLights; }

    CMeshInstance* m_pOwner = nullptr;
    std::vector<CLight*> m_Lights; // not owned
    // The ambient floor: the least ambient colour the object is lit with.
    CVector3 m_AmbientColor = {0.0f, 0.0f, 0.0f};
    CVector3 m_Position = {0.0f, 0.0f, 0.0f}; // where the object is lit

private:
    // Leaves the light with its attenuation at the reference point; false
    // (and nothing computed) for a missing or switched-off light.
    bool TakeLight(CLight* light) const;

    std::vector<CLight*> m_GatheredLights; // not owned
    std::unique_ptr<CLightManager> m_pLocalLights;
    std::vector<CLight*> m_OwnedLights;
};
