/*
 * Plays a mesh's "idle" animation as a scene seen through a camera attach point in that mesh. Tick
 * drives the states: it looks for the mesh asset until it is found, tries to begin until the
 * preconditions hold, then plays until the animation is done or input skips it, and End hands the
 * view back. A flag shared by the scenes lets one play at a time. The scene owns its mesh
 * instance, camera and bodies; the level's former active camera is only remembered, and is looked
 * up again before use.
 */
#include "ai/CutScene.h"

#include "ai/Cameras.h"
#include "assets/SourceDataSet.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/InputEvent.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/objects/Body.h"
#include "render/RenderContext.h"

#include <vector>

namespace
{
// Set on each playing tick, the first of which TryBegin runs itself; End and the destructor clear
// it if it still names their scene.
CCutScene* g_pPlaying = nullptr;
// Claimed in TryBegin and released by End or by destroying the playing scene; while it is true no
// other scene can begin.
bool g_bPlaying = false;
int32_t g_SceneCount = 0;
CCutScene::GlowFadeHook g_GlowFade = nullptr;

constexpr float kSceneExtent = 10000.0f;
constexpr uint32_t kBoundedRenderableFlag = 0x200;
constexpr uint32_t kGameFlagRenderable = 0x200;

const CAnimationSequence* FindIdle(CMeshInstance* instance)
{
    return instance && instance->m_pAnimInfo ? instance->m_pAnimInfo->FindSequence("idle", false)
                                             : nullptr;
}

// The scene's mesh when it has "idle", else the first instance below it
// that does, depth first.
CMeshInstance* FindIdleInstance(CMeshInstance* root)
{
    std::vector<CMeshInstance*> stack = {root};
    while (!stack.empty())
    {
        CMeshInstance* instance = stack.back();
        stack.pop_back();
        if (!instance)
            continue;
        if (FindIdle(instance))
            return instance;
        // Pushed in reverse so that the first child is popped next, which gives the depth-first
        // order.
        for (auto it = instance->m_Children.rbegin(); it != instance->m_Children.rend(); ++it)
            stack.push_back(it->m_pInstance);
    }
    return nullptr;
}
} // namespace

CCutScene::CCutScene(const char* meshFile, int32_t trigger, bool levelFlag, bool skippable,
                     bool fadeGlows)
    : m_MeshFile(meshFile ? meshFile : ""), m_Trigger(trigger), m_bLevelFlag(levelFlag),
      m_bSkippable(skippable), m_bFadeGlows(fadeGlows)
{
    ++g_SceneCount;
    CBox box;
    // The mesh is not loaded yet, so the bounds are a fixed large box about the origin.
    SetBounds(box.FromCentreAndRadius({0.0f, 0.0f, 0.0f}, kSceneExtent));
    SetFlagBits(kBoundedRenderableFlag, true);
    CGameObject::m_Flags |= kGameFlagRenderable;
    SetState(kStateWaitingToLoad);
}

CCutScene::~CCutScene()
{
    --g_SceneCount;
    // A scene destroyed while playing must release the flag, or no later scene could begin. The
    // former camera is made active again before the scene's own is deleted below.
    if (m_State == kStatePlaying)
    {
        RestoreCamera();
        g_bPlaying = false;
    }
    if (g_pPlaying == this)
        g_pPlaying = nullptr;
    ClearAttachedObjects();
    DeleteBodies();
    // The mesh asset stays in the data set: other objects of the level may
    // show the same mesh, and the data set frees it with the level.
    delete m_pMesh;
    m_pMesh = nullptr;
    // Deleting the camera also takes it out of the current level's list, through the destructor of
    // CGenericCam.
    if (m_bOwnsCamera)
        delete m_pCamera;
    m_pCamera = nullptr;
}

CCutScene* CCutScene::GetPlaying()
{
    return g_pPlaying;
}

int32_t CCutScene::GetSceneCount()
{
    return g_SceneCount;
}

void CCutScene::SetGlowFadeHook(GlowFadeHook hook)
{
    g_GlowFade = hook;
}

// Does nothing unless the scene was made with fadeGlows and a hook is installed. TryBegin passes
// -1 and End passes 1.
void CCutScene::SetGlowFade(float rate) const
{
    if (m_bFadeGlows && g_GlowFade)
        g_GlowFade(rate);
}

void CCutScene::DeleteBodies()
{
    // The bodies stand on nodes of the scene's own tree.
    for (CBody* body : m_Bodies)
    {
        body->ReleaseMeshInstance();
        delete body;
    }
    m_Bodies.clear();
}

void CCutScene::Load()
{
    CSourceDataSet* dataSet = GetWorldDataSet();
    auto* source = dataSet
                       ? dynamic_cast<CShadedMesh*>(dataSet->GetObjectByName(m_MeshFile.c_str()))
                       : nullptr;
    // The state stays at waiting, so the next Tick looks for the asset again.
    if (!source)
        return;
    if (!m_pMesh)
    {
        m_pMesh = new CMeshInstance();
        m_pMesh->MarkTree();
        m_pMesh->Init(source, nullptr, nullptr);
        CreateEffectsFromMesh(m_pMesh);
    }
    std::vector<CMeshInstance*> stack = {m_pMesh};
    // The search stops at the first camera attach point whose m_CameraValue is 1. With none found
    // m_pCamera stays null and TryBegin keeps refusing.
    while (!m_pCamera && !stack.empty())
    {
        CMeshInstance* instance = stack.back();
        stack.pop_back();
        if (!instance || !instance->m_pSourceMesh)
            continue;
        std::vector<uint32_t> points;
        instance->m_pSourceMesh->CollectAttachPointsByType(AttachTypes::kCamera, points);
        for (uint32_t index : points)
        {
            const auto* lens = dynamic_cast<const CCameraAttachInfo*>(
                instance->m_pSourceMesh->GetAttachPoint(int32_t(index)));
            if (!lens || lens->m_CameraValue != 1)
                continue;
            auto* camera = new CObserverCam();
            CXForm origin;
            origin.SetIdentity();
            // Init comes first because it enables the camera and resets the field-of-view limits.
            // Once disabled, the camera returns at once from UpdateCamera, which leaves its
            // placement to PlaceCamera.
            camera->Init(origin, 0, 0.975f);
            camera->SetEnabled(false);
            camera->GetView().SetFieldOfView(lens->m_FieldOfView);
            camera->SetMaxFieldOfView(lens->m_FieldOfView);
            camera->SetMinFieldOfView(lens->m_FieldOfView);
            // A near distance of 0.01 or less is replaced: 0.005 becomes 0.5, while 0.02 is kept.
            camera->GetView().m_Near = lens->m_Near > 0.01f ? lens->m_Near : 0.5f;
            camera->GetView().m_Far = lens->m_Far;
            if (IGameLevel* level = GetCurrentLevel())
                level->AddCamera(camera);
            m_pCamera = camera;
            m_bOwnsCamera = true;
            m_pCameraNode = instance;
            m_CameraAttach = int32_t(index);
            break;
        }
        for (auto it = instance->m_Children.rbegin(); it != instance->m_Children.rend(); ++it)
            stack.push_back(it->m_pInstance);
    }
    SetState(kStateLoaded);
}

bool CCutScene::TryBegin()
{
    if (g_bPlaying || !m_pMesh || !m_pCameraNode || !m_pCamera)
        return false;
    // An attempt that found no "idle" leaves its bodies behind, so each attempt starts from an
    // empty list.
    DeleteBodies();
    std::vector<CMeshInstance*> xrefs;
    m_pMesh->CollectXRefNodes(xrefs, true);
    for (CMeshInstance* node : xrefs)
    {
        auto* body = new CBody();
        body->SetMeshInstance(node, nullptr, false);
        m_Bodies.push_back(body);
    }
    m_pAnimated = FindIdleInstance(m_pMesh);
    const CAnimationSequence* idle = FindIdle(m_pAnimated);
    // The scene stays loaded but not playing, and the next Tick tries again.
    if (!idle)
        return false;
    m_pAnimated->PlayAnimation(idle, 0.0f, 0.0f, true, 1.0f, -1);

    if (IGameLevel* level = GetCurrentLevel())
    {
        // The scene's camera is found in the list now: an earlier camera
        // may have left it since the scene was loaded.
        int32_t index = level->FindCameraIndex(m_pCamera);
        if (index < 0)
            index = level->AddCamera(m_pCamera);
        // Kept as a pointer because an index may name another camera once the list changes. It
        // must be read before the scene's own camera becomes the active one.
        m_pSavedCamera = level->GetCamera(level->GetActiveCameraIndex());
        m_bSavedCamera = level->GetActiveCameraIndex() != -1;
        level->SetActiveCameraIndex(index);
    }
    SetState(kStatePlaying);
    g_bPlaying = true;
    // Runs the first playing step at once, which places the camera in the same tick that made it
    // active. The state must already be kStatePlaying, or Tick would not take that branch.
    Tick(0.01f);
    SetGlowFade(-1.0f);
    return true;
}

void CCutScene::RestoreCamera()
{
    IGameLevel* level = GetCurrentLevel();
    if (!level || !m_bSavedCamera)
        return;
    // A camera that left the list meanwhile restores nothing.
    const int32_t index = m_pSavedCamera ? level->FindCameraIndex(m_pSavedCamera) : -1;
    if (index >= 0)
        level->SetActiveCameraIndex(index);
    // Forgotten after one use, so a second call leaves the active camera alone.
    m_bSavedCamera = false;
    m_pSavedCamera = nullptr;
}

void CCutScene::End()
{
    RestoreCamera();
    SetState(kStateEnded);
    g_bPlaying = false;
    if (g_pPlaying == this)
        g_pPlaying = nullptr;
    SetGlowFade(1.0f);
    SetFinished(true);
    TickAttachedObjects(0.01f);
}

void CCutScene::PlaceCamera()
{
    if (!m_pCamera || !m_pCameraNode)
        return;
    CXForm point;
    m_pCameraNode->GetAttachPointWorldMatrix(m_CameraAttach, point);
    CXForm& view = m_pCamera->GetView().m_XForm;
    // The view's forward row is the point's second row negated, and its second row is the point's
    // first. For a point with identity axes this gives (0, -1, 0), (1, 0, 0) and (0, 0, 1): a
    // quarter turn about the third axis that keeps the handedness.
    view.orientation.row[0] = point.Row(1) * -1.0f;
    view.orientation.row[1] = point.Row(0);
    view.orientation.row[2] = point.Row(2);
    view.position = point.position;
}

void CCutScene::Tick(float dt)
{
    m_TimeInState += dt;
    m_TimeSinceEntry += dt;
    switch (m_State)
    {
    case kStateWaitingToLoad:
        // Loading and beginning can happen in one tick; when no asset was found, TryBegin refuses
        // for want of a mesh.
        Load();
        TryBegin();
        break;
    case kStateLoaded:
        TryBegin();
        break;
    case kStatePlaying:
        if (!m_pMesh || !m_pAnimated || m_pAnimated->IsCurrentAnimationDone())
        {
            End();
            break;
        }
        g_pPlaying = this;
        m_pMesh->TickControlOps(dt, false);
        // When the root itself carries "idle" it has just been ticked, and a second call would
        // advance it twice.
        if (m_pAnimated != m_pMesh)
            m_pAnimated->TickControlOps(dt, false);
        for (CBody* body : m_Bodies)
            body->Tick(dt);
        TickAttachedObjects(dt);
        // Comes last so that the camera reads the attach point after this tick's animation has
        // moved it.
        PlaceCamera();
        break;
    default:
        break;
    }
}

void CCutScene::Render(CRenderContext& context)
{
    if (m_State != kStatePlaying || !m_pMesh)
        return;
    context.SubmitMeshInstance(m_pMesh);
    for (CBody* body : m_Bodies)
        body->Render(context);
    RenderAttachedObjects(context);
}

void CCutScene::OnInput(CInputEvent* event)
{
    if (!event)
        return;
    // Runs for scenes that cannot be skipped as well, since it precedes that test.
    event->Consume(false);
    if (!m_bSkippable)
        return;
    switch (event->m_Control)
    {
    case 1:
    case 5:
    case 17:
    case 18:
    case 21:
        End();
        break;
    default:
        break;
    }
}

float CCutScene::GetTriggerValue(uint32_t triggerID) const
{
    // Trigger 0 needs no animation channel and reads 1 in every state. Other triggers read 0 until
    // TryBegin has found an animated instance.
    if (triggerID == 0)
        return 1.0f;
    return m_pAnimated ? m_pAnimated->GetCurrentScalarChannel(int(triggerID)) : 0.0f;
}
