/*
 * Turns UI meshes into element trees and runs those trees through input, tick and drawing. A load
 * finds the mesh, wraps it in a carrier, walks its nodes to create elements, copies its lens
 * attach points into cameras, and then hangs later carriers on attach point elements of what is
 * already there. Carriers, elements and cameras go together when Unload runs, in a fixed order.
 * Input goes to elements directly, while button commands wait in a pending list until Tick
 * publishes them. Render needs a current camera and draws carriers before elements.
 */
#include "ui/3DUIManager.h"

#include "assets/SourceAsset.h"
#include "assets/SourceDataSet.h"
#include "core/FileIOStream.h"
#include "core/InputEvent.h"
#include "core/PoolMemoryManager.h"
#include "core/Profiler.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "core/math/RayInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/WeatherManager.h"
#include "ui/3DUIContainer.h"
#include "ui/3DUIElement.h"
#include "ui/ButtonSoundFile.h"
#include "ui/UIAttachPoint.h"
#include "ui/UICamera.h"
#include "ui/UIMeshCarrier.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace
{
// Every loaded UI mesh draws its finest level of detail.
constexpr float kUILODMetric = 0.01f;
// The clip planes of the widened frustum.
constexpr uint32_t kAllClipPlanes = 63;

// The world's data set comes first and the default one stands in when there is no world;
// LoadUIMesh still checks the result for null.
CSourceDataSet* AssetDataSet()
{
    if (CSourceDataSet* current = GetWorldDataSet())
        return current;
    return CSourceDataSet::GetDefault();
}

// Restores the low-detail flag when the load ends, whichever way.
class CFullDetailScope
{
public:
    // The initializer saves the flag before the body clears it, so the destructor puts back what
    // the caller had, not false.
    CFullDetailScope() : m_bSaved(CRenderOptions::s_bLowDetail)
    {
        CRenderOptions::s_bLowDetail = false;
    }
    ~CFullDetailScope() { CRenderOptions::s_bLowDetail = m_bSaved; }
    // A copy would write the saved flag back a second time, at the end of its own life.
    CFullDetailScope(const CFullDetailScope&) = delete;
    CFullDetailScope& operator=(const CFullDetailScope&) = delete;

private:
    bool m_bSaved;
};

} // namespace

C3DUIManager::C3DUIManager()
{
    ResetDefaultViewport();
}

C3DUIManager::~C3DUIManager()
{
    Unload();
}

void C3DUIManager::ResetDefaultViewport()
{
    float width = 0.0f;
    float height = 0.0f;
    GetScreenSizeF(width, height);
    m_DefaultViewport.min = {0.0f, 0.0f, 0.0f};
    m_DefaultViewport.max = {width, height, 1.0f};
    m_pViewport = &m_DefaultViewport;
}

// A null path, an unknown name or an asset that is no shaded mesh leaves mesh null, and a carrier
// is added all the same. The full detail scope spans the lookup and the build; the inner block
// ends its memory context and profile section before the build opens its own.
void C3DUIManager::LoadUIMesh(const char* path, bool replace)
{
    CFullDetailScope fullDetail;
    CShadedMesh* mesh = nullptr;
    {
        CMemoryContextScope memory(C3DUIManager::kMemoryContext);
        CProfileSection profile("LoadUIMesh", kProfileLoading);
        CSourceDataSet* dataSet = AssetDataSet();
        CSourceAsset* asset = dataSet && path ? dataSet->GetObjectByName(path) : nullptr;
        if (asset && asset->GetKind() == kAssetMesh)
            mesh = dynamic_cast<CShadedMesh*>(asset);
    }
    InitializeFromMesh(mesh, replace, path);
}

// The order matters: elements must exist before a later carrier can look for its attach point, and
// cameras must be in the list before one is made current. The manager is the environment context
// while it builds, and the previous one is put back at the end.
int32_t C3DUIManager::InitializeFromMesh(CShadedMesh* mesh, bool replace, const char* path)
{
    CProfileSection profile("C3DUIManager::InitializeFromMesh", kProfileLoading);
    CMemoryContextScope memory(C3DUIManager::kMemoryContext);
    CRenderContext* context = GetCurrentRenderContext();
    CEnvironmentContext* previous = context ? context->SetEnvironmentContext(this) : nullptr;

    // Unloading comes before the index is taken, so the new carrier of a replacing load has index
    // 0.
    if (replace)
    {
        Unload();
        CreateEnvironment(false);
    }
    // This is the slot push_back fills below: with two carriers already listed, the new one gets
    // index 2.
    const int32_t index = int32_t(m_Carriers.size());

    auto* carrier = new CUIMeshCarrier;
    {
        CProfileSection instanceProfile("C3DUIManager::InitializeMeshInstance", kProfileLoading);
        carrier->InitFromMesh(mesh);
        if (CMeshInstance* instance = carrier->GetMeshInstance())
            instance->SelectLOD(kUILODMetric);
    }
    m_Carriers.push_back(carrier);

    CMeshInstance* instance = carrier->GetMeshInstance();
    if (instance)
    {
        CProfileSection parseProfile("C3DUIManager::ParseScene", kProfileLoading);
        ParseScene(this, carrier, instance);
    }

    CRasterizerInterface* rasterizer = GetRasterizer();
    const float aspect = rasterizer ? rasterizer->GetScreenAspect() : kUIAspect;
    // The threshold lies 0.001 above 4:3, so a 4:3 display whose ratio is slightly rounded does
    // not count as wide.
    const bool widen = m_bWidescreenCameras && rasterizer && aspect > kWidescreenThreshold;
    if (mesh)
    {
        std::vector<uint32_t> cameraPoints;
        mesh->CollectAttachPointsByType(AttachTypes::kCamera, cameraPoints);
        for (uint32_t point : cameraPoints)
        {
            const auto* lens =
                dynamic_cast<const CCameraAttachInfo*>(mesh->GetAttachPoint(int32_t(point)));
            if (!lens)
                continue;
            auto* camera = new CCameraView;
            camera->SetAspectRatio(aspect);
            camera->SetFieldOfView(lens->m_FieldOfView);
            camera->m_XForm = lens->m_Matrix;
            camera->m_Far = lens->m_Far;
            camera->m_Near = lens->m_Near;
            // The lens angle is made for 4:3, so its half extent at distance 1 grows with the
            // display. A 90 degree lens on a 16:9 screen gives tan(45°) * 1.778 / 1.333, about
            // 1.333 in place of 1.
            if (widen)
                camera->SetFieldOfViewFromExtent(1.0f, std::tan(lens->m_FieldOfView * 0.5f) *
                                                           aspect / kUIAspect);
            m_Cameras.push_back(camera);
        }
    }
    // The first mesh camera replaces a camera element that AddElement may have picked during
    // parsing. Without mesh cameras index 0 is out of range, the call does nothing and the
    // element's camera stays.
    SetCurrentCamera(0);

    if (instance && m_LightManager)
    {
        instance->AddLocalLights();
        instance->CreateAttachedLights(*m_LightManager, true);
    }
    // The first carrier has no earlier content to hang on; from the second on, the attach point is
    // searched among the elements loaded so far.
    if (m_Carriers.size() >= 2)
        AttachCarrier(carrier, true);
    if (path)
        LoadButtonSounds(path);

    if (context)
        context->SetEnvironmentContext(previous);
    return index;
}

// Walks the nodes depth first, parents before children. The container parameter is local to each
// call, so an element that is a container receives what lies below its node, while the node's
// siblings still go to the outer container.
void C3DUIManager::ParseScene(CBaseUIContainer* container, CUIMeshCarrier* carrier,
                              CMeshInstance* node)
{
    int32_t attachIndex = -1;
    if (C3DUIElement* element = container->CreateElement(carrier, node, attachIndex))
    {
        container->AddElement(element);
        if (element->IsContainer())
            if (auto* asContainer = dynamic_cast<C3DUIContainer*>(element))
                container = asContainer;
    }
    // Leaf elements come after the node's own element, so they land inside it when it is a
    // container.
    container->CreateLeafElements(carrier, node);
    for (const CMeshInstance::ChildEntry& entry : node->m_Children)
        if (entry.m_pInstance)
            ParseScene(container, carrier, entry.m_pInstance);
    // Referenced nodes are kept in a list of the carrier, so each visited node picks out those
    // that have it as parent.
    for (CMeshInstance* xref : carrier->GetXRefNodes())
        if (xref && xref->GetParent() == node)
            ParseScene(container, carrier, xref);
}

void C3DUIManager::LoadButtonSounds(const char* path)
{
    const std::string companion = ButtonSoundFile::GetCompanionPath(path);
    if (!AssetOrFileExists(companion.c_str()))
        return;
    CFileIOStream stream;
    if (!stream.OpenFile(companion.c_str(), false))
        return;
    ButtonSoundFile::Read(stream, *this);
    stream.CloseFile();
}

// The swap comes before the element ticks: names added since the last tick become readable now,
// and names added by an element during this tick wait for the next. Clearing afterwards drops the
// commands published last time.
void C3DUIManager::Tick(float dt)
{
    CProfileSection profile("C3DUIManager::Tick", kProfileTick);
    m_Commands.swap(m_PendingCommands);
    m_PendingCommands.clear();
    if (m_WeatherManager)
        m_WeatherManager->Tick(dt);
    for (C3DUIElement* element : m_Elements)
        element->Tick(dt);
    for (CUIMeshCarrier* carrier : m_Carriers)
        if (carrier)
            carrier->Tick(dt);
}

// Each bit of the mask admits one player: a mask of 5 admits players 0 and 2, the initial mask of
// 1 only player 0. The range check also keeps the shift below 32, beyond which it would be
// undefined.
void C3DUIManager::ProcessSingleCommand(CInputEvent& event)
{
    const int player = event.GetPlayer();
    if (!m_bEnabled || player < 0 || player >= 32 || !(m_InputPlayerMask & (1u << player)))
        return;
    CProfileSection profile("C3DUIManager::ProcessSingleCommand", kProfileTick);
    for (C3DUIElement* element : m_Elements)
        element->HandleInput(event);
}

void C3DUIManager::Render(CRenderContext& context)
{
    CProfileSection profile("C3DUIManager::Render", kProfileRender);
    // Elements prepare themselves even when there is no camera and nothing is drawn.
    for (C3DUIElement* element : m_Elements)
        element->PreRender();
    if (!m_pCurrentCamera)
        return;

    CEnvironmentContext* previous = context.SetEnvironmentContext(this);
    CRasterizerInterface* rasterizer = context.GetRasterizer();
    // A custom viewport has its own shape: 400 by 200 gives 2.0, then times the pixel aspect. A
    // height of zero or less falls back to 4:3 instead of dividing by it.
    if (m_bCustomViewport)
    {
        const float width = m_pViewport->max.x - m_pViewport->min.x;
        const float height = m_pViewport->max.y - m_pViewport->min.y;
        float aspect = height > 0.0f ? width / height : kUIAspect;
        if (rasterizer)
            aspect *= rasterizer->GetPixelAspect();
        m_pCurrentCamera->SetAspectRatio(aspect);
    }
    else if (rasterizer)
    {
        m_pCurrentCamera->SetAspectRatio(rasterizer->GetScreenAspect());
    }
    // A pass that did not begin is not ended either; only the environment context has to be put
    // back, and the UI does not count as drawn.
    if (!context.BeginPass(*m_pCurrentCamera, m_pViewport, nullptr, true))
    {
        context.SetEnvironmentContext(previous);
        return;
    }
    if (m_bClearDepth)
        context.Clear(true, false, 0);

    const CPolyhedron* cull = nullptr;
    if (m_bFrustumClipping)
    {
        // The frustum is brought up to date before the wide one is fetched, so clipping and
        // culling follow this frame's camera and aspect ratio.
        m_pCurrentCamera->UpdateFrustumPolyhedron(true);
        if (const CPolyhedron* wide = m_pCurrentCamera->GetWideFrustumPolyhedron())
        {
            context.SetClipPlanesFromPolyhedron(*wide, nullptr);
            context.EnableAllClipPlanes(true);
            cull = wide;
        }
    }
    for (CUIMeshCarrier* carrier : m_Carriers)
        if (carrier)
            carrier->Render(context, cull);
    for (C3DUIElement* element : m_Elements)
    {
        // The mask is set again for each element because the end of every round turns the planes
        // off.
        context.SetClipPlaneMask(m_bFrustumClipping ? kAllClipPlanes : 0);
        element->RenderSelectionBox(context);
        if (m_bFrustumClipping)
            context.SetClipPlaneMask(0);
    }
    // Queued draws are flushed while the pass is open and the manager is still the environment
    // context.
    context.FlushRenderLists();
    context.EndPass();
    context.SetEnvironmentContext(previous);
    m_bDrawn = true;
}

bool C3DUIManager::IsPointOverMesh(int32_t x, int32_t y)
{
    CProfileSection profile("C3DUIManager::IsPointOverMesh", kProfileTick);
    if (!m_pCurrentCamera)
        return false;
    RayInfo ray;
    if (!MakePickRay(float(x), float(y), ray))
        return false;
    for (CUIMeshCarrier* carrier : m_Carriers)
    {
        CMeshInstance* instance = carrier ? carrier->GetMeshInstance() : nullptr;
        if (!instance)
            continue;
        // Each mesh is tested with a fresh copy, so whatever one test writes into the ray cannot
        // affect the next. The first hit ends the search, whether or not it is the nearest.
        RayInfo query;
        query.CopyConstruct(ray);
        if (instance->IntersectsRay(query, true))
            return true;
    }
    return false;
}

void C3DUIManager::SetViewport(const CBox* box)
{
    if (box)
    {
        m_DefaultViewport = *box;
        m_pViewport = &m_DefaultViewport;
        m_bCustomViewport = true;
        return;
    }
    ResetDefaultViewport();
    m_bCustomViewport = false;
}

// Elements go before the carriers whose nodes they were built from, and the camera pointer is
// cleared before its target can be deleted. Viewport, input mask and option flags survive.
void C3DUIManager::Unload()
{
    CMemoryContextScope memory(C3DUIManager::kMemoryContext);
    ClearElements();
    m_CurrentCameraElement = -1;
    m_pCurrentCamera = nullptr;
    for (CCameraView* camera : m_Cameras)
    {
        camera->FreeFrustumPolyhedra();
        delete camera;
    }
    m_Cameras.clear();
    ReleaseMembers();
    for (CUIMeshCarrier* carrier : m_Carriers)
        delete carrier;
    m_Carriers.clear();
    m_bDrawn = false;
}

void C3DUIManager::SetCurrentCamera(int32_t index)
{
    if (index < 0 || index >= int32_t(m_Cameras.size()))
        return;
    m_pCurrentCamera = m_Cameras[size_t(index)];
    m_CurrentCameraElement = -1;
}

// An index that is not a camera element falls back to the first mesh camera; with no mesh cameras
// either, the current camera stays as it was.
void C3DUIManager::SetCameraFromElement(int32_t elementIndex)
{
    if (auto* camera = dynamic_cast<CUICamera*>(GetElementAt(elementIndex)))
    {
        m_pCurrentCamera = camera->GetCameraView();
        m_CurrentCameraElement = elementIndex;
        return;
    }
    if (!m_Cameras.empty())
    {
        m_pCurrentCamera = m_Cameras[0];
        m_CurrentCameraElement = -1;
    }
}

// An element named "Camera", in any case, takes over each time one is added; another camera
// element is used only while there is no current camera. The base call must come first, since the
// index passed on is that of the last element in the list.
void C3DUIManager::AddElement(C3DUIElement* element)
{
    CBaseUIContainer::AddElement(element);
    if (!element)
        return;
    const bool named = strcasecmp(element->GetName().c_str(), "Camera") == 0;
    if (named || (!m_pCurrentCamera && dynamic_cast<CUICamera*>(element)))
        SetCameraFromElement(int32_t(m_Elements.size()) - 1);
}

// The mesh is detached first, so a carrier that names no location, or one that is not an attach
// point element, ends up without a parent.
void C3DUIManager::AttachCarrier(CUIMeshCarrier* carrier, bool refresh)
{
    if (!carrier)
        return;
    const std::string location = carrier->GetAttachLocation();
    if (CMeshInstance* instance = carrier->GetMeshInstance())
    {
        instance->DetachFromParent();
        if (!location.empty())
        {
            C3DUIElement* element = FindElementByNameAnyDepth(location.c_str());
            if (auto* point = dynamic_cast<CUIAttachPoint*>(element))
            {
                carrier->SetAttached(true);
                point->AttachCarrier(carrier);
            }
        }
    }
    if (refresh)
        RefreshElementsOfCarrier(carrier);
}

// Null and already listed carriers are ignored. A free slot is reused before the list grows,
// searched from the back: in {A, null, B, null} the new carrier takes index 3, and no other index
// moves.
void C3DUIManager::RegisterMeshCarrier(CUIMeshCarrier* carrier)
{
    if (!carrier || std::find(m_Carriers.begin(), m_Carriers.end(), carrier) != m_Carriers.end())
        return;
    AttachCarrier(carrier, false);
    auto freeSlot = std::find(m_Carriers.rbegin(), m_Carriers.rend(), nullptr);
    if (freeSlot != m_Carriers.rend())
        *freeSlot = carrier;
    else
        m_Carriers.push_back(carrier);
}
