#pragma once

#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <vector>

class CBoundedObject;
class CLight;
class CMaterial;
class CMeshInstance;
class CMeshLayerBase;
class CRenderContext;
class CShadowManager;

// One shadow of the shadow manager: a caster, the light it is cast by, a
// square texture and the view of the caster from the light.
class CDynamicShadowBase
{
public:
    CDynamicShadowBase(CShadowManager* manager, uint32_t size);
    // Releases the texture's device texture and deletes the texture.
    virtual ~CDynamicShadowBase();
    CDynamicShadowBase(const CDynamicShadowBase&) = delete;
    CDynamicShadowBase& operator=(const CDynamicShadowBase&) = delete;

    // Binds the shadow to a light and a caster (both null to detach).
    virtual void Attach(CLight* light, CBoundedObject* caster);
    virtual void Update() {}
    virtual bool RenderShadowTexture() { return false; }

    CShadowManager* m_pManager = nullptr;
    CMaterial* m_pTexture = nullptr; // owned
    uint32_t m_Size = 0;
    CLight* m_pLight = nullptr;
    CCameraView m_View;
    CBoundedObject* m_pCaster = nullptr;
    CMeshInstance* m_pCasterInstance = nullptr;
    // The caster's orientation with its bounding-sphere centre as position
    // when the texture was last rendered.
    CXForm m_RenderedXForm;

protected:
    // Makes the texture a render target of the first format that works.
    void CreateTexture(const char* name, uint32_t bytesPerPixel, const uint32_t masks[4],
                       const std::vector<uint32_t>& formats);
};

// A projected shadow: the caster's white silhouette rendered from the light
// into the texture, projected onto the receivers around it through receiver
// layers and tinted with the shadow colour. The receivers are cut again only
// when the caster or the light moved noticeably for the caster's size; the
// silhouette is rendered again only when the caster's pose seen from the
// light changed.
class CDynamicShadow : public CDynamicShadowBase
{
public:
    CDynamicShadow(CShadowManager* manager, uint32_t size);
    ~CDynamicShadow() override;

    void Attach(CLight* light, CBoundedObject* caster) override;
    void Update() override;
    bool RenderShadowTexture() override;
    void ProjectShadowOnEnvironment();
    void SetLayerColour(CColor oldColour, CColor newColour);
    // This frame's colour: the caster's shadow colour faded in after the
    // attach and out at the border of the casters region.
    CColor ComputeFrameColour();

    CColor m_Colour = CColor::FromWord(0xFFFFFFFFu);
    CXForm m_ViewDrift;
    float m_AttachTime = 0.0f;
    bool m_bHardwareLayers = false;
    std::vector<CMeshLayerBase*> m_Layers; // owned
};

// A light's colour-map shadow: the scene rendered from the light's own
// shadow view into a colour texture.
class CDynamicShadowMap : public CDynamicShadowBase
{
public:
    CDynamicShadowMap(CShadowManager* manager, uint32_t size);
    // Leaves the light's shadow-map link when it still points here.
    ~CDynamicShadowMap() override;

    void Attach(CLight* light, CBoundedObject* caster) override;
    void Update() override { RenderShadowTexture(); }
    bool RenderShadowTexture() override { return RenderColorMap(); }
    bool RenderColorMap();
};

// The colour of the light's shadows: its colour, halved for a horizontal
// main axis, times the global shadow intensity.
CVector3 ComputeShadowColor(CLight& light);
// The same seen on a caster: times the fog visibility at the instance, its
// opacity and the attenuation.
CVector3 ComputeCasterShadowColor(CMeshInstance* instance, CLight& light, float attenuation,
                                  CRenderContext* context);
// The largest channel of the caster's shadow colour.
float GetCasterShadowStrength(CMeshInstance* instance, CLight& light, float attenuation,
                              CRenderContext* context);
// Points an orthographic view from the light at a caster of the given
// radius; a light of no direction (ambient, none) leaves the view alone.
void BuildProjectionView(CCameraView& view, CLight& light, const CXForm& casterXForm, float radius,
                         float depthFactor);

// The global shadow intensity, 0.75 at first.
void SetShadowIntensity(float value);
float GetShadowIntensity();
