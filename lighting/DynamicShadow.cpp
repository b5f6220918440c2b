/*
 * Casts a shadow by drawing the caster white on black into a texture from the light's side and
 * laying that texture over the surfaces behind it as darkening layers. After a light and caster
 * are attached, the update compares the present poses with the recorded ones and picks the
 * cheapest step that will do: recolour the layers, redraw the texture, or cut the layers again.
 * The projection view ties the two together, since texture and layers are both made with it. A
 * second kind of shadow renders the scene from the light into a colour map and registers itself
 * with that light.
 */
#include "lighting/DynamicShadow.h"
#include "render/TextureFormatCodes.h"

#include "core/math/BoundedObject.h"
#include "core/math/Polyhedron.h"
#include "core/math/SpacialHeirarchy.h"
#include "lighting/Light.h"
#include "lighting/MeshLayer.h"
#include "lighting/ShadowManager.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "render/EnvironmentContext.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shared by all shadow colours computed here, so a change shows up the next time a colour is
// worked out.
float g_ShadowIntensity = 0.75f;

// Movement (taxicab, over the caster's diameter) that makes the receivers
// be cut again, and the pose errors that make the silhouette be rendered
// again.
constexpr float kReprojectShare = 0.004f;
constexpr float kPositionError = 0.004f;
constexpr float kRotationError = 0.05f;
// An absolute distance in world units, unlike kReprojectShare, which is relative to the caster's
// diameter.
constexpr float kStaticMovement = 0.05f;

// Null when the manager, its context or the context's rasterizer is missing, so callers test one
// pointer instead of three.
CRasterizerInterface* RasterizerOf(const CShadowManager* manager)
{
    CRenderContext* context = manager ? manager->GetRenderContext() : nullptr;
    return context ? context->GetRasterizer() : nullptr;
}

// Cheaper than the true length and never shorter than it: a step of 1 on all three axes counts as
// 3, not 1.73.
float Taxicab(const CVector3& a, const CVector3& b)
{
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

float SmallestExtent(const CBox& box)
{
    const CVector3 e = box.GetExtent();
    return std::min({e.x, e.y, e.z});
}

bool IsIdentityXForm(const CXForm& xform)
{
    return xform.IsIdentity(0.0f);
}
} // namespace

void SetShadowIntensity(float value)
{
    g_ShadowIntensity = value;
}

float GetShadowIntensity()
{
    return g_ShadowIntensity;
}

// The light's colour is scaled by how steeply its first axis points up or down, from half to full.
// At intensity 0.75 a horizontal axis gives 0.375 of the colour and a vertical one 0.75.
CVector3 ComputeShadowColor(CLight& light)
{
    const CVector3 colour = light.GetColor();
    const float axisZ = std::fabs(light.GetWorldXForm().Row(0).z);
    return colour * ((0.5f + 0.5f * axisZ) * g_ShadowIntensity);
}

// The result is an amount of darkening, so fog, a fading caster and distance from the light all
// shrink it towards black, which darkens nothing. Without an instance only the attenuation is
// applied; without a context or fog state the visibility stays 1.
CVector3 ComputeCasterShadowColor(CMeshInstance* instance, CLight& light, float attenuation,
                                  CRenderContext* context)
{
    CVector3 colour = ComputeShadowColor(light);
    if (!instance)
        return colour * attenuation;
    const CVector3 position = instance->GetWorldXForm().position;
    float visibility = 1.0f;
    if (const CFogState* fog = context ? context->GetFogState() : nullptr)
    {
        const float layered = fog->GetLayeredFogFactor(position);
        const CVector3 toInstance = position - context->GetCamera().m_XForm.position;
        visibility = fog->ComputeFogFactor(layered, toInstance.Length());
    }
    return colour * (visibility * instance->GetOpacity() * attenuation);
}

// The strongest channel stands for the whole colour, so a purely red shadow of 0.6 is as strong as
// a grey one of 0.6.
float GetCasterShadowStrength(CMeshInstance* instance, CLight& light, float attenuation,
                              CRenderContext* context)
{
    const CVector3 c = ComputeCasterShadowColor(instance, light, attenuation, context);
    return std::max({c.x, c.y, c.z});
}

// Sets up an orthographic view that looks at the caster's centre from two radii away along the
// light's direction. Radius 2 with depth factor 1 gives distance 4, near 2 and far 6, which just
// encloses the caster's sphere; factor 3 moves far to 14, so surfaces up to 8 units behind the
// sphere fall inside. Light types other than these three leave the view untouched.
void BuildProjectionView(CCameraView& view, CLight& light, const CXForm& casterXForm, float radius,
                         float depthFactor)
{
    if (light.m_Type != CLight::kTypeDirectional && light.m_Type != CLight::kTypePoint &&
        light.m_Type != CLight::kTypeSpot)
        return;
    const float d = 2.0f * radius;
    const CVector3 centre = casterXForm.position;
    CVector3 direction = {0.0f, 0.0f, 0.0f};
    light.GetDirectionTo(centre, direction);
    view.m_XForm.SetIdentity();
    view.m_XForm.position = centre - direction * d;
    view.EnableOrthographic();
    view.m_XForm.LookAt(centre, casterXForm.Row(0));
    view.SetFieldOfViewFromExtent(d, radius);
    view.SetOrthographicWidth(d);
    // This equals the radius except for tiny casters, where the floor keeps the near distance
    // above zero.
    view.m_Near = std::max(d - radius, 0.01f);
    view.m_Far = view.m_Near + 2.0f * radius * depthFactor;
    view.SetAspectRatio(1.0f);
}

// ---------------------------------------------------------------------------
// CDynamicShadowBase

CDynamicShadowBase::CDynamicShadowBase(CShadowManager* manager, uint32_t size)
    : m_pManager(manager), m_Size(size)
{
    // Update measures movement from this pose before it has ever stored one, so it needs a defined
    // value from the start.
    m_RenderedXForm.SetIdentity();
}

CDynamicShadowBase::~CDynamicShadowBase()
{
    if (m_pTexture)
    {
        CRasterizerInterface* rasterizer = RasterizerOf(m_pManager);
        // The device textures are given back while the material still exists; the reference to it
        // is dropped only afterwards.
        if (rasterizer && m_pTexture->GetTextureBitmap() &&
            m_pTexture->GetTextureBitmap()->GetTextureLink())
            rasterizer->ReleaseMaterialTextures(m_pTexture);
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    m_View.FreeFrustumPolyhedra();
}

// Derived constructors call this once their format is known. Without a rasterizer the material is
// still made, but no device texture is requested for it.
void CDynamicShadowBase::CreateTexture(const char* name, uint32_t bytesPerPixel,
                                       const uint32_t masks[4],
                                       const std::vector<uint32_t>& formats)
{
    m_pTexture = new CMaterial();
    m_pTexture->InitFromPixels(nullptr, bytesPerPixel, m_Size, m_Size, masks[0], masks[1], masks[2],
                               masks[3], 128, name);
    if (CRasterizerInterface* rasterizer = RasterizerOf(m_pManager))
        rasterizer->CreateCustomTextureWithFormats(m_pTexture->GetTextureBitmap(), formats, m_Size,
                                                   m_Size, 1, true, false, false, false, false);
}

// Light and caster are borrowed, not owned. The instance is the caster's owner and may be null,
// which the later steps check for.
void CDynamicShadowBase::Attach(CLight* light, CBoundedObject* caster)
{
    m_pLight = light;
    m_pCaster = caster;
    m_pCasterInstance = caster ? caster->GetOwner() : nullptr;
}

// ---------------------------------------------------------------------------
// CDynamicShadow

CDynamicShadow::CDynamicShadow(CShadowManager* manager, uint32_t size)
    : CDynamicShadowBase(manager, size)
{
    // This 32-bit layout is the fallback when there is no surface info or it reports zero bytes
    // per pixel.
    uint32_t bytes = 4;
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    std::vector<uint32_t> formats = {kFormatR5G6B5};
    if (CRasterizerInterface* rasterizer = RasterizerOf(manager))
        if (CLockedSurfaceInfo* info = rasterizer->GetLockedSurfaceInfo())
        {
            formats.push_back(info->m_Format);
            if (info->m_BytesPerPixel)
            {
                bytes = info->m_BytesPerPixel;
                masks[0] = info->m_RedMask;
                masks[1] = info->m_GreenMask;
                masks[2] = info->m_BlueMask;
                masks[3] = info->m_AlphaMask;
            }
        }
    CreateTexture("Shadow Texture", bytes, masks, formats);
    // Clamped, and blended as destination x (1 - source colour) without fog:
    // a layer darkens what it covers by its colour.
    m_pTexture->m_MaterialFlags |= 0x1u | CMaterial::kClampU | CMaterial::kClampV;
    m_pTexture->m_MaterialFlags &= ~0x3C0000u;
    m_pTexture->UpdateDerivedFlags();
    m_pTexture->SetBlendState(0x200, 0, 0, true);
    m_ViewDrift.SetIdentity();
}

CDynamicShadow::~CDynamicShadow()
{
    // The layers are owned here and go first, because the base destructor, which runs after this
    // one, releases the texture they were built with.
    for (CMeshLayerBase* layer : m_Layers)
        delete layer;
    m_Layers.clear();
}

// Restarts the shadow for a new pair. Black darkens nothing under this material's blending, and
// the attach time starts the fade-in again from zero.
void CDynamicShadow::Attach(CLight* light, CBoundedObject* caster)
{
    CDynamicShadowBase::Attach(light, caster);
    m_View.m_XForm.position = {0.0f, 0.0f, 0.0f};
    m_RenderedXForm.position = {0.0f, 0.0f, 0.0f};
    m_Colour = CColor::FromWord(0xFF000000u);
    // Emptied but not deleted: the objects stay in m_Layers and remain owned by this shadow.
    for (CMeshLayerBase* layer : m_Layers)
        layer->Clear();
    m_AttachTime = m_pManager ? m_pManager->GetWorldTime() : 0.0f;
}

CColor CDynamicShadow::ComputeFrameColour()
{
    if (!m_pLight || !m_pCasterInstance)
        return CColor::FromWord(0xFF000000u);
    CRenderContext* context = m_pManager ? m_pManager->GetRenderContext() : nullptr;
    CVector3 colour =
        ComputeCasterShadowColor(m_pCasterInstance, *m_pLight, m_pLight->m_Attenuation, context);
    const float now = m_pManager ? m_pManager->GetWorldTime() : 0.0f;
    const float rate = m_pManager ? m_pManager->GetFadeInRate() : 1.0f;
    // With a rate of 2 the shadow reaches full strength half a time unit after Attach.
    const float fadeIn = std::clamp((now - m_AttachTime) * rate, 0.0f, 1.0f);

    float ratio = 0.0f;
    if (m_pManager && m_pCaster)
    {
        const CBox& caster = m_pCaster->GetBounds();
        CBox inside;
        const float casterExtent = SmallestExtent(caster);
        // The ratio compares the smallest side of the part of the caster's box inside the casters'
        // region with the smallest side of the whole box. It stays 0, giving a black and so
        // invisible shadow, when the box is flat, lies outside the region, or there is no manager
        // or caster.
        if (casterExtent > 0.0f && m_pManager->GetCastersRegion().Intersect(caster, inside) &&
            SmallestExtent(inside) > 0.0f)
            ratio = SmallestExtent(inside) / casterExtent;
    }
    // Eases the shadow out as the caster leaves the region: half inside still gives 1 - 0.5 * 0.5
    // = 0.75 of the colour, and fully inside gives 1.
    const float edge = 1.0f - (1.0f - ratio) * (1.0f - ratio);
    return ColorFromVector3(colour * (fadeIn * edge));
}

void CDynamicShadow::SetLayerColour(CColor /*oldColour*/, CColor newColour)
{
    for (CMeshLayerBase* layer : m_Layers)
    {
        if (auto* gpu = dynamic_cast<CGPUMeshLayer*>(layer))
        {
            CColor tint = newColour;
            tint.a = 255;
            gpu->SetTint(tint);
            continue;
        }
        // The cast is unchecked, so a layer that is not a CGPUMeshLayer has to be a CMeshLayer; a
        // third layer type would need its own branch above.
        auto* cut = static_cast<CMeshLayer*>(layer);
        if (cut->m_Strips.empty())
            continue;
        for (CMeshLayer::Vertex& vertex : cut->m_Vertices)
        {
            CColor colour = newColour;
            // The fade is baked into the vertex colour: a fade of 0.25 turns a channel of 200 into
            // 150, and a fade of 1 or more turns it black.
            colour.ScaleRGB(std::clamp(1.0f - vertex.m_Fade, 0.0f, 1.0f));
            vertex.m_Colour = colour.GetWord();
        }
    }
}

// Works from cheap to costly. A shadow that has barely changed is recoloured; a moved one has its
// layers cut again; a caster whose pose relative to the view has changed gets its texture redrawn,
// with or without a new cut.
void CDynamicShadow::Update()
{
    if (!m_pLight || !m_pCasterInstance)
        return;
    CMeshInstance& instance = *m_pCasterInstance;
    const CColor colour = ComputeFrameColour();
    const bool colourChanged = !(colour == m_Colour);

    CVector3 centre;
    const float radius = instance.GetBoundingSphere(centre);
    CXForm casterXForm = instance.GetWorldXForm();
    // The bounding sphere's centre replaces the instance's origin, so distances and the projection
    // refer to the middle of the mesh.
    casterXForm.position = centre;

    const float moved = Taxicab(m_RenderedXForm.position, centre);
    CRasterizerInterface* rasterizer = RasterizerOf(m_pManager);
    CTextureBitmap* bitmap = m_pTexture ? m_pTexture->GetTextureBitmap() : nullptr;
    // Texture state 1 means the picture has to be made anew, which forces both a redraw and a cut
    // below. A missing rasterizer or bitmap counts as loaded.
    const bool loaded = !(rasterizer && bitmap && rasterizer->GetTextureState(bitmap) == 1);
    const bool layersValid = loaded && !m_Layers.empty();
    const bool animated = instance.m_pAnimInfo != nullptr;

    // Without a dynamic light or animation, movement below the threshold leaves texture and layers
    // as they are, and the pose comparison is skipped altogether.
    if (layersValid && !(m_pLight->m_Flags & CLight::kFlagDynamic) && moved < kStaticMovement &&
        !animated)
    {
        if (colourChanged)
        {
            SetLayerColour(m_Colour, colour);
            m_Colour = colour;
        }
        return;
    }

    const bool disc = instance.m_pShadowTexture != nullptr;
    const CVector3 lightPosition = m_pLight->GetWorldXForm().position;
    // A light at the caster's centre has no direction to project along, and a zero radius would
    // divide by zero below. The previous layers and colour are kept in both cases.
    if ((std::fabs(centre.x - lightPosition.x) <= 0.00001f &&
         std::fabs(centre.y - lightPosition.y) <= 0.00001f &&
         std::fabs(centre.z - lightPosition.z) <= 0.00001f) ||
        radius <= 0.0f)
        return;

    CCameraView wanted;
    BuildProjectionView(wanted, *m_pLight, casterXForm, radius, instance.m_ShadowDepthFactor);

    const float diameter = 2.0f * radius;
    // Relative to size, so a caster of radius 1 is cut again after moving more than 0.004 * 2 =
    // 0.008 units. The view's position is tested too, which catches a light that moves around a
    // resting caster.
    const bool reproject =
        !loaded || moved / diameter > kReprojectShare ||
        Taxicab(m_View.m_XForm.position, wanted.m_XForm.position) / diameter > kReprojectShare;

    // The pose of the caster seen from the view at the last render against
    // now.
    CXForm lastWanted;
    // While the drift is identity this is simply m_View; after a redraw without a new cut it also
    // takes in the drift recorded then.
    m_View.m_XForm.Compose(m_ViewDrift, lastWanted);
    CXForm lastRelative, nowRelative;
    m_RenderedXForm.GetRelativeXForm(lastWanted, lastRelative);
    casterXForm.GetRelativeXForm(wanted.m_XForm, nowRelative);
    const float positionError =
        Vec3ApproxLength(lastRelative.position - nowRelative.position) * wanted.GetTanHalfFov();
    float rotationError = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotationError = std::max(rotationError, std::fabs(lastRelative.orientation.row[r][c] -
                                                              nowRelative.orientation.row[r][c]));
    // A disc caster has its own ready-made picture, so a missing rendered texture matters only for
    // the others.
    bool rerender = !loaded || positionError > kPositionError || rotationError > kRotationError ||
                    (!disc && !instance.m_bShadowTextureRendered);

    const auto renderTexture = [&]
    {
        // The pose is recorded for disc casters as well, although nothing is drawn for them, so
        // that later errors are measured from here.
        m_RenderedXForm = casterXForm;
        if (!disc)
            RenderShadowTexture();
    };

    if (reproject)
    {
        // The new view must be in place before the texture is drawn, because RenderShadowTexture
        // looks through m_View.
        m_View = wanted;
        if (!IsIdentityXForm(m_ViewDrift))
        {
            m_ViewDrift.SetIdentity();
            // With drift present, the texture was drawn for a pose other than the one m_View stood
            // for, so it cannot be kept for the new view.
            rerender = true;
        }
        if (rerender)
            renderTexture();
        // Set before projecting, which builds the new layers with m_Colour.
        m_Colour = colour;
        ProjectShadowOnEnvironment();
        return;
    }
    if (rerender)
    {
        // m_View itself stays put, because the existing layers were projected with it; how far the
        // wanted view has departed from it is kept as drift for the next comparison.
        m_View.m_XForm.GetRelativeXForm(wanted.m_XForm, m_ViewDrift);
        renderTexture();
    }
    if (colourChanged)
    {
        SetLayerColour(m_Colour, colour);
        m_Colour = colour;
    }
}

// Draws the caster into the shadow texture through m_View and leaves the context's camera,
// viewport, fog and pass as it found them. It returns false without an instance, texture or
// rasterizer, or when the render target cannot be switched.
bool CDynamicShadow::RenderShadowTexture()
{
    if (!m_pCasterInstance || !m_pTexture)
        return false;
    CMeshInstance& instance = *m_pCasterInstance;
    instance.m_bShadowTexturePending = false;
    instance.m_bShadowTextureRendered = true;

    CRenderContext* context = m_pManager ? m_pManager->GetRenderContext() : nullptr;
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    if (!rasterizer)
        return false;
    CTextureBitmap* bitmap = m_pTexture->GetTextureBitmap();
    if (!m_pTexture->GetDeviceTexture())
    {
        DebugPrintf("Loading Device Texture for Shadow...\n");
        rasterizer->MakeMaterialResident(m_pTexture);
    }
    // The render target is switched between passes, so an open pass is ended here and begun again
    // on both ways out below.
    const bool interrupted = context->IsInPass();
    if (interrupted)
        context->EndPass();

    // Read before the switch and used after it, so the decision rests on the state the texture had
    // on entry.
    const bool fresh = bitmap && rasterizer->GetTextureState(bitmap) == 1;
    if (!rasterizer->SwitchRenderTarget(m_pTexture, -1, 0, true, nullptr))
    {
        if (interrupted)
            context->BeginPass(nullptr, nullptr, true);
        return false;
    }
    // A fresh texture is cleared once without a viewport, because the drawing below uses an inset
    // one and would leave the border undefined.
    if (fresh)
    {
        context->BeginPass(nullptr, rasterizer, true);
        context->Clear(true, true, 0xFF000000u);
        context->EndPass();
    }

    // Everything drawn now comes out fully fogged: white.
    const CCameraView savedCamera = context->GetCamera();
    const CBox savedViewport = context->GetViewport();
    CFogState* fog = context->GetFogState();
    CFogParams savedFog;
    if (fog)
        savedFog = fog->GetParams();
    CFogParams white;
    white.SetDefaults();
    // No farther than the smallest near distance BuildProjectionView sets, so the caster lies
    // beyond it.
    white.m_FogDistance = 0.01f;
    white.m_FogColor = kColorOpaqueWhite;
    white.m_LayerInsideColor = kColorOpaqueWhite;
    white.m_UseLayeredFog = 0;

    CBox viewport;
    // Keeps the caster off the outermost texels: size 128 gives corners 1 and 126. The border
    // stays black, and since the texture is clamped, black is also what repeats outside it.
    viewport.FromCorners({1.0f, 1.0f, 0.0f}, {float(m_Size) - 2.0f, float(m_Size) - 2.0f, 1.0f});
    context->SetCameraAndViewport(m_View, &viewport);
    context->SetFogParameters(white);
    context->BeginPass(&viewport, rasterizer, true);
    context->Clear(true, true, 0xFF000000u);
    instance.SetHideAttachedObjectsTree(true, true);
    context->SubmitMeshInstance(&instance);
    // The lists are flushed while the attached objects are still hidden and the white fog is still
    // set; restoring either first would change what is drawn.
    context->FlushRenderLists();
    instance.SetHideAttachedObjectsTree(false, true);
    context->EndPass();

    context->SetCameraAndViewport(savedCamera, &savedViewport);
    if (fog)
        context->SetFogParameters(savedFog);
    rasterizer->SwitchRenderTarget(nullptr, -1, 0, false, nullptr);
    if (interrupted)
        context->BeginPass(nullptr, nullptr, true);
    return true;
}

void CDynamicShadow::ProjectShadowOnEnvironment()
{
    CRenderContext* context = m_pManager ? m_pManager->GetRenderContext() : nullptr;
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    // True only with a rasterizer, which is reached through the manager, so the hardware branch
    // below can use m_pManager unchecked.
    m_bHardwareLayers =
        rasterizer && rasterizer->GetCapability(12) && CGPUMeshLayer::CanDraw(rasterizer);

    m_View.UpdateFrustumPolyhedron(true);
    m_View.UpdateTextureProjection();
    CPolyhedron* volume = m_View.GetFrustumPolyhedron();
    // Without a volume the layers stay as they were.
    if (!volume)
        return;

    if (!m_bHardwareLayers && m_pCaster)
    {
        // Nothing between the light and the caster's box receives.
        const CBox& box = m_pCaster->GetBounds();
        const CVector3 forward = m_View.m_XForm.Row(0);
        for (int axis = 0; axis < 3; ++axis)
        {
            CVector3 e = {0.0f, 0.0f, 0.0f};
            e[axis] = 1.0f;
            // Of each pair of opposite box faces, the one turned towards the light cuts the
            // volume. For light straight down, forward is (0, 0, -1), so only the top face cuts;
            // an axis at right angles to the light cuts nothing.
            if (Vec3Dot(e, forward) < 0.0f)
                volume->ClipByPointAndNormal(box.max, e, 0.01f);
            if (Vec3Dot(-e, forward) < 0.0f)
                volume->ClipByPointAndNormal(box.min, -e, 0.01f);
            // These limits only print a warning; the projection goes on with the volume as it is.
            if (volume->GetFaceCount() > 32 || volume->GetVertexCount() > 32)
                DebugPrintf("CDynamicShadow::ProjectShadowOnEnvironment -- Warning Polyhedron has "
                            "high counts %d,%d!\n",
                            volume->GetFaceCount(), volume->GetVertexCount());
            const float diagonal = volume->GetBounds().GetExtent().Length();
            if (diagonal > 20.0f)
                DebugPrintf("CDynamicShadow::ProjectShadowOnEnvironment -- BigDim %f\n",
                            double(diagonal));
        }
    }

    // A caster with its own shadow texture uses that picture in place of the rendered one.
    CMaterial* texture = m_pCasterInstance && m_pCasterInstance->m_pShadowTexture
                             ? static_cast<CMaterial*>(m_pCasterInstance->m_pShadowTexture)
                             : m_pTexture;
    if (m_bHardwareLayers)
        CreateGPULayersFromProjection(
            m_View, m_pManager->GetSpatialHierarchy(), texture, m_Colour,
            m_pManager->GetRampMaterial(), m_Layers, kBoundedShadowReceiver,
            m_pCasterInstance ? m_pCasterInstance->m_pRoot : nullptr, false);
    else
        CreateLayersFromProjection(m_View, m_pManager ? m_pManager->m_pReceiverSource : nullptr,
                                   0x10, texture, m_Colour, CColor::FromWord(0xFF000000u), 1.0f,
                                   m_Layers, true,
                                   m_pManager ? m_pManager->GetSpatialHierarchy() : nullptr);
    // Gives the new layers their tint or faded vertex colours, using the same path as a later
    // colour change.
    SetLayerColour(m_Colour, m_Colour);
    m_View.FreeFrustumPolyhedron();
}

// ---------------------------------------------------------------------------
// CDynamicShadowMap

CDynamicShadowMap::CDynamicShadowMap(CShadowManager* manager, uint32_t size)
    : CDynamicShadowBase(manager, size)
{
    const uint32_t masks[4] = {0, 0, 0, 0};
    CreateTexture("Shadow Color Texture", 4, masks, {kFormatA8R8G8B8});
}

// The light's pointer is cleared only if it still names this map, since another map may have been
// attached to the light since.
CDynamicShadowMap::~CDynamicShadowMap()
{
    if (m_pLight && m_pLight->m_pShadowMap == this)
        m_pLight->m_pShadowMap = nullptr;
}

void CDynamicShadowMap::Attach(CLight* light, CBoundedObject* caster)
{
    // Moving to another light first withdraws from the old one, so that no light keeps pointing at
    // a map that no longer serves it.
    if (m_pLight && m_pLight != light && m_pLight->m_pShadowMap == this)
        m_pLight->m_pShadowMap = nullptr;
    CDynamicShadowBase::Attach(light, caster);
    if (light)
        light->m_pShadowMap = this;
}

// Renders what the light sees into the colour map. Unlike RenderShadowTexture it does not suspend
// an open pass, so it belongs between passes. It returns false without a rasterizer or light, or
// when the target cannot be switched.
bool CDynamicShadowMap::RenderColorMap()
{
    CRenderContext* context = m_pManager ? m_pManager->GetRenderContext() : nullptr;
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    if (!rasterizer || !m_pLight ||
        !rasterizer->SwitchRenderTarget(m_pTexture, -1, 0, true, nullptr))
        return false;
    const CCameraView savedCamera = context->GetCamera();
    m_pLight->GetShadowView(m_View);
    context->SetCameraAndViewport(m_View, nullptr);
    m_View.UpdateFrustumPolyhedron(false);
    // Without a hierarchy or a frustum volume this stays empty, and the map is just cleared to
    // black.
    CSpacialHeirarchy::ObjectList found;
    if (CSpacialHeirarchy* hierarchy = m_pManager->GetSpatialHierarchy())
        if (const CPolyhedron* volume = m_View.GetFrustumPolyhedron())
            hierarchy->QueryPolyhedron(*volume, &found, kBoundedRenderable);
    context->BeginPass(nullptr, rasterizer, true);
    context->Clear(true, true, 0xFF000000u);
    for (CBoundedObject* object : found)
        object->Render(*context);
    // Flushed inside the pass, while the map is still the render target and the light's camera is
    // set.
    context->FlushRenderLists();
    context->EndPass();
    rasterizer->SwitchRenderTarget(nullptr, -1, 0, false, nullptr);
    context->SetCameraAndViewport(savedCamera, nullptr);
    m_View.FreeFrustumPolyhedron();
    return true;
}
