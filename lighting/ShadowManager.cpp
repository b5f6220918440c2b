/*
 * Shares a fixed pool of dynamic shadows among the caster and light pairs that matter most from
 * the camera. UpdateShadows gathers the casters in range, largest on screen first, ranks the
 * lights on each by shadow strength and claims pool entries from the front. A pair that already
 * has a shadow keeps it by being swapped into place, so only new pairs are attached. Entries past
 * the last claim are detached. Reset must come before CreateShadowPool, since it empties the pool
 * and zeroes the check factor, which leaves UpdateShadows idle.
 */
#include "lighting/ShadowManager.h"

#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/math/BoundedObject.h"
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "core/math/Polyhedron.h"
#include "core/math/ScalarMath.h"
#include "core/math/SpacialHeirarchy.h"
#include "lighting/DynamicShadow.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/MeshLayer.h"
#include "lighting/ObjectLighting.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "render/EnvironmentContext.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/RenderableSource.h"

#include <algorithm>

namespace
{
// Casters are renderable objects flagged as shadow casters.
constexpr uint32_t kCasterMask = kBoundedRenderable | kBoundedShadowCaster;
constexpr float kRegionMargin = 8.0f;

// Sort key for casters: half the length of the box's extent over the distance from the camera to
// its centre, so 2 at a distance of 10 gives 0.2.
float ApparentSize(const CBoundedObject& object, const CVector3& camera)
{
    const CBox& box = object.GetBounds();
    const CVector3 centre = (box.min + box.max) * 0.5f;
    const float distance = (centre - camera).Length();
    // Avoids dividing by zero; a caster centred exactly on the camera sorts last.
    if (distance == 0.0f)
        return 0.0f;
    return (box.GetExtent() * 0.5f).Length() / distance;
}
} // namespace

// The scene queries filter on this bit, so a change to m_bShadowOn reaches them only through this
// call. An object without an owner counts as no caster.
void UpdateShadowCasterFlag(CBoundedObject& object)
{
    const CMeshInstance* instance = object.GetOwner();
    object.SetFlagBits(kBoundedShadowCaster, instance && instance->m_bShadowOn);
}

CShadowManager::CShadowManager() = default;

CShadowManager::~CShadowManager()
{
    ReleaseAll();
}

void CShadowManager::ReleaseAll()
{
    for (CDynamicShadow* shadow : m_Shadows)
        delete shadow;
    m_Shadows.clear();
    for (CDynamicShadowMap* map : m_ShadowMaps)
        delete map;
    m_ShadowMaps.clear();
    if (m_pRamp)
    {
        // The ramp's textures are released while the material is still held; after Release the
        // pointer may no longer be valid.
        CRasterizerInterface* rasterizer =
            m_pRenderContext ? m_pRenderContext->GetRasterizer() : nullptr;
        if (rasterizer)
            rasterizer->ReleaseMaterialTextures(m_pRamp);
        m_pRamp->Release();
        m_pRamp = nullptr;
    }
}

void CShadowManager::Reset(CRenderContext* renderContext, CSpacialHeirarchy* hierarchy)
{
    // Runs before the new context is stored, because the ramp's textures belong to the old
    // context's rasterizer.
    ReleaseAll();
    m_pRenderContext = renderContext;
    m_pHierarchy = hierarchy;
    m_CheckFactor = 0.0f;
    m_MaxLightsPerCaster = 1;
    m_MinStrength = 0.2f;
}

void CShadowManager::CreateShadowPool(const std::vector<uint32_t>& counts, float checkFactor)
{
    // Index i asks for counts[i] shadows built with 1 << i, highest index first: {0, 2, 1} gives
    // one with 4, then two with 2. A second call appends to the pool.
    for (size_t i = counts.size(); i-- > 0;)
        for (uint32_t n = 0; n < counts[i]; ++n)
            m_Shadows.push_back(new CDynamicShadow(this, 1u << i));
    m_CheckFactor = checkFactor;
    CRasterizerInterface* rasterizer =
        m_pRenderContext ? m_pRenderContext->GetRasterizer() : nullptr;
    if (!counts.empty() && rasterizer && rasterizer->GetCapability(12) && !m_pRamp)
        m_pRamp = CreateRampTexture(32);
}

bool CShadowManager::AddShadowMap(CLight* light)
{
    CRasterizerInterface* rasterizer =
        m_pRenderContext ? m_pRenderContext->GetRasterizer() : nullptr;
    if (!rasterizer || !rasterizer->GetCapability(13))
        return false;
    auto* map = new CDynamicShadowMap(this, 512);
    // Attached to a light with no single caster. UpdateShadows passes over lights that have a
    // shadow map, so they take nothing from the pool.
    map->Attach(light, nullptr);
    m_ShadowMaps.push_back(map);
    return true;
}

float CShadowManager::GetWorldTime() const
{
    if (m_TimeSource)
        return m_TimeSource();
    IGameLevel* level = GetCurrentLevel();
    return level ? level->GetLevelTime() : 0.0f;
}

CMaterial* CShadowManager::CreateRampTexture(uint32_t n)
{
    // With n at 1 the falling part would divide by zero below.
    if (n < 2)
        return nullptr;
    // The ramp rises over the first tenth and falls over the rest. For n = 32, k is 3: texels 0 to
    // 2 climb from 0 towards 0.5, and texels 3 to 31 drop from 0.5 to exactly 0, as (31 - 3) / 28
    // is 1.
    const uint32_t k = uint32_t(float(n) * 0.1f + 0.5f);
    // Every row is the same ramp; the texture is square because the
    // texture cache takes square textures only (a 4-row strip would never
    // reach the device).
    std::vector<uint32_t> pixels(size_t(n) * n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float v =
            i < k ? EvaluateCubicBezier(float(i) / float(k), 0.0f, 0.0f, 0.5f, 0.5f)
                  : EvaluateCubicBezier(float(i - k) / float(n - k - 1), 0.5f, 0.5f, 0.25f, 0.0f);
        const uint32_t packed = PackColor4f(v, v, v, v).GetWord();
        for (uint32_t row = 0; row < n; ++row)
            pixels[size_t(row) * n + i] = packed;
    }
    auto* material = new CMaterial();
    material->InitFromPixels(pixels.data(), 4, n, n, 0xFF000000u, 0x00FF0000u, 0x0000FF00u,
                             0x000000FFu, 0x112, "RampTexture");
    material->m_MaterialFlags = (material->m_MaterialFlags | 0x30000u) & ~0xC0000u;
    material->m_ExtraWord = 4; // the texture stage mode
    if (CRasterizerInterface* rasterizer =
            m_pRenderContext ? m_pRenderContext->GetRasterizer() : nullptr)
        rasterizer->MakeMaterialResident(material);
    return material;
}

void CShadowManager::GetShadowCastersInScene(std::vector<CBoundedObject*>& out)
{
    if (!m_pHierarchy || !m_pRenderContext)
        return;
    CSpacialHeirarchy::ObjectList& results = m_pHierarchy->GetResults();
    results.clear();
    CCameraView camera = m_pRenderContext->GetCamera();
    const CVector3 eye = camera.m_XForm.position;
    float distance = 0.0f;
    if (!camera.IsOrthographic())
    {
        // A narrower field of view reaches farther: a factor of 100 gives 50 at a field of view of
        // 2, and 100 at 1.
        distance = m_CheckFactor / camera.GetFieldOfView();
        CBox region;
        region.FromCorners(eye, eye);
        for (int corner = 0; corner < 4; ++corner)
            region.AddPoint(
                camera.m_XForm.TransformPoint(camera.GetPlaneCornerAtDistance(corner, distance)));
        region.ExpandBy(kRegionMargin);
        m_CastersRegion = region;
        CSpacialHeirarchy::ObjectList found;
        m_pHierarchy->QueryBox(region, &found, kCasterMask);
        results = found;
    }
    else
    {
        // An orthographic view has no field of view to scale by, so its frustum bounds the query
        // and the far distance is the limit.
        camera.UpdateFrustumPolyhedron(false);
        const CPolyhedron* volume = camera.GetFrustumPolyhedron();
        if (!volume)
            return;
        CSpacialHeirarchy::ObjectList found;
        m_pHierarchy->QueryPolyhedron(*volume, &found, kCasterMask);
        results = found;
        m_CastersRegion = volume->GetBounds();
        distance = camera.m_Far;
    }

    for (CBoundedObject* object : results)
    {
        CMeshInstance* instance = object->GetOwner();
        if (!instance || !instance->m_bShadowOn || instance->m_bShadowDisabled ||
            !(instance->GetOpacity() > 0.0f))
            continue;
        const CVector3 position = instance->GetWorldXForm().position;
        // Lets a large caster count while its centre is beyond the limit: radius 5 at 58 units
        // gives 58 - 10 = 48, within a limit of 50.
        const float diameter =
            instance->m_pSource ? 2.0f * instance->m_pSource->m_BoundingRadius : 0.0f;
        if (Vec3ApproxLength(eye - position) - diameter <= distance)
            out.push_back(object);
    }
    // UpdateShadows stops when the pool runs out, so the order decides who goes without.
    std::sort(out.begin(), out.end(),
              [&eye](const CBoundedObject* a, const CBoundedObject* b)
              { return ApparentSize(*a, eye) > ApparentSize(*b, eye); });
}

// Puts the pair's existing shadow at index, or queues an attachment. The search covers the whole
// pool, since an entry before index may be queued for a new pair yet still hold this one; the swap
// then moves it here and the queued index gets the other shadow.
void CShadowManager::ClaimShadow(size_t index, CBoundedObject* caster, CLight* light)
{
    for (size_t i = 0; i < m_Shadows.size(); ++i)
        if (m_Shadows[i]->m_pCaster == caster && m_Shadows[i]->m_pLight == light)
        {
            std::swap(m_Shadows[i], m_Shadows[index]);
            return;
        }
    m_Pending.push_back({index, caster, light});
}

void CShadowManager::UpdateShadows()
{
    if (!m_pHierarchy || !m_pRenderContext || m_Shadows.empty() || m_CheckFactor == 0.0f)
        return;
    CEnvironmentContext* environment = m_pRenderContext->GetEnvironmentContext();
    if (!environment || !environment->m_LightManager)
        return;

    for (CDynamicShadowMap* map : m_ShadowMaps)
        map->RenderColorMap();

    std::vector<CBoundedObject*> casters;
    GetShadowCastersInScene(casters);

    m_Pending.clear();
    size_t next = 0;
    std::vector<std::pair<CLight*, float>> selection;
    for (CBoundedObject* caster : casters)
    {
        if (next >= m_Shadows.size())
            break;
        CMeshInstance* instance = caster->GetOwner();
        if (!instance || !instance->m_pLighting)
            continue;
        // Must run just before GetObjectLightList, which takes no instance and so can't tell
        // casters apart.
        instance->m_pLighting->GatherLights(0x7FFF);
        selection.clear();
        for (CLight* light : GetObjectLightList())
        {
            // Set before the zero test below, so that attenuation can't rule these lights out.
            if (light->m_Flags & CLight::kFlagNoShadowRays)
                light->m_Attenuation = 1.0f;
            if (!(light->m_Flags & CLight::kFlagCastsShadows) || light->m_Attenuation == 0.0f ||
                light->m_pShadowMap)
                continue;
            const float strength =
                GetCasterShadowStrength(instance, *light, light->m_Attenuation, m_pRenderContext);
            if (strength < m_MinStrength)
                continue;
            // Keeps the selection strongest first, with ties in list order. With a limit of 1, a
            // 0.6 arriving after a 0.4 goes in front and the 0.4 is cut off.
            auto at = std::find_if(selection.begin(), selection.end(),
                                   [strength](const std::pair<CLight*, float>& entry)
                                   { return strength > entry.second; });
            selection.insert(at, {light, strength});
            if (selection.size() > m_MaxLightsPerCaster)
                selection.resize(m_MaxLightsPerCaster);
        }
        for (const auto& [light, strength] : selection)
        {
            if (next >= m_Shadows.size())
                break;
            ClaimShadow(next, caster, light);
            ++next;
        }
    }
    // Waits until every claim is made: attaching earlier could overwrite a pair that a later claim
    // would have reused, and swaps may still change which shadow sits at an index.
    for (const PendingAssignment& pending : m_Pending)
        m_Shadows[pending.m_Index]->Attach(pending.m_pLight, pending.m_pCaster);
    m_Pending.clear();

    for (size_t i = 0; i < next; ++i)
        m_Shadows[i]->Update();
    // Detached entries no longer match a pair, so one that returns later is attached afresh.
    for (size_t i = next; i < m_Shadows.size(); ++i)
        m_Shadows[i]->Attach(nullptr, nullptr);
}

void CShadowManager::RenderShadowTexturesFor(CMeshInstance* instance)
{
    if (!instance)
        return;
    // Goes through the whole pool, as one caster can hold a shadow for each of several lights.
    for (CDynamicShadow* shadow : m_Shadows)
        if (shadow->m_pCasterInstance == instance)
            shadow->RenderShadowTexture();
    instance->m_bShadowTexturePending = false;
}

void CShadowManager::DebugDrawShadows()
{
    if (!m_pRenderContext)
        return;
    for (CDynamicShadow* shadow : m_Shadows)
    {
        if (!shadow->m_pCaster || !shadow->m_pCasterInstance)
            continue;
        // Works on a copy, so building the polyhedron leaves the shadow's own view alone.
        CCameraView view = shadow->m_View;
        if (!view.UpdateFrustumPolyhedron(true))
            continue;
        view.GetFrustumPolyhedron()->DebugDraw(
            [this](const CVector3& from, const CVector3& to, const CColor& colour)
            { m_pRenderContext->DrawLine(from, to, colour.GetWord()); },
            CColor::FromWord(0xFFFF0000u));
    }
}
