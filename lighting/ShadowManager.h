#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <functional>
#include <vector>

class CBoundedObject;
class CDynamicShadow;
class CDynamicShadowMap;
class CLight;
class CMaterial;
class CMeshInstance;
class CRenderContext;
class CSpacialHeirarchy;
class IShadowReceiverSource;

// The dynamic (projected) shadows of a loaded level. It owns a fixed pool of
// shadows, each with a square texture of one size, and the colour-map
// shadows of lights. Once a frame it finds the objects near the camera that
// cast shadows, picks for each the light that darkens it most and hands the
// pool out to the largest-looking casters; a caster keeps its shadow (and
// the shadow its receiver geometry) for as long as it keeps its light.
//
// Only a level makes one: a UI environment has no shadows. Main thread only.
class CShadowManager
{
public:
    CShadowManager();
    virtual ~CShadowManager();
    CShadowManager(const CShadowManager&) = delete;
    CShadowManager& operator=(const CShadowManager&) = delete;

    // Deletes every shadow and shadow map and the ramp, binds the context
    // and the hierarchy, and switches shadows off until CreateShadowPool.
    void Reset(CRenderContext* renderContext, CSpacialHeirarchy* hierarchy);
    // counts[i] shadows of size 2^i, the largest first; a check factor of 0
    // keeps shadows off.
    void CreateShadowPool(const std::vector<uint32_t>& counts, float checkFactor);
    // A colour-map shadow for the light, when the device can draw one.
    virtual bool AddShadowMap(CLight* light);
    // The per-frame update, before the level's objects are drawn.
    void UpdateShadows();
    // Renders the silhouettes of the shadows cast by the instance, drawn
    // just now, and clears its pending byte.
    void RenderShadowTexturesFor(CMeshInstance* instance);
    // The projection volume of every bound shadow, in red.
    void DebugDrawShadows();
    // The depth ramp of hardware receiver layers: n texels wide, 4 rows.
    CMaterial* CreateRampTexture(uint32_t n);

    // The objects of the casters region that cast shadows, largest-looking
    // first.
    void GetShadowCastersInScene(std::vector<CBoundedObject*>& out);

    // The level's world time in seconds (the current level's clock unless a
    // time source is given).
    float GetWorldTime() const;

    CRenderContext* GetRenderContext() const { return m_pRenderContext; }
    CSpacialHeirarchy* GetSpatialHierarchy() const { return m_pHierarchy; }
    const std::vector<CDynamicShadow*>& GetShadows() const { return m_Shadows; }
    const std::vector<CDynamicShadowMap*>& GetShadowMaps() const { return m_ShadowMaps; }
    float GetCheckFactor() const { return m_CheckFactor; }
    float GetFadeInRate() const { return m_FadeInRate; }
    const CBox& GetCastersRegion() const { return m_CastersRegion; }
    CMaterial* GetRampMaterial() const { return m_pRamp; }

    // What the processor layers are cut from (the physics world's faces);
    // the level wires it. Without one, processor layers find no receivers.
    IShadowReceiverSource* m_pReceiverSource = nullptr;
    // Replaces the level's clock (tests, tools).
    std::function<float()> m_TimeSource;

private:
    void ReleaseAll();
    // Swaps the shadow bound to this pair into slot index, or records the
    // slot for attaching after all claims.
    void ClaimShadow(size_t index, CBoundedObject* caster, CLight* light);

    struct PendingAssignment
    {
        size_t m_Index;
        CBoundedObject* m_pCaster;
        CLight* m_pLight;
    };

    CRenderContext* m_pRenderContext = nullptr;
    CSpacialHeirarchy* m_pHierarchy = nullptr;
    std::vector<CDynamicShadow*> m_Shadows;       // owned
    std::vector<CDynamicShadowMap*> m_ShadowMaps; // owned
    float m_CheckFactor = 0.0f;
    float m_FadeInRate = 1.0f;
    uint32_t m_MaxLightsPerCaster = 1;
    float m_MinStrength = 0.2f;
    CBox m_CastersRegion = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    CMaterial* m_pRamp = nullptr; // owned
    std::vector<PendingAssignment> m_Pending;
};

// A bounded object casts shadows (kBoundedShadowCaster) while its mesh
// instance's casts-dynamic-shadow byte is set; the registering code calls
// this whenever it binds an object to its instance.
void UpdateShadowCasterFlag(CBoundedObject& object);
