#include "game/screens/Transition.h"

#include "assets/SourceAsset.h"
#include "assets/SourceDataSet.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PopupElements.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "sound/SoundMan.h"
#include "ui/3DUIManager.h"
#include "ui/UIMeshCarrier.h"
#include "ui/UINode.h"

#include <vector>

namespace
{
// The UI meshes that layers staying on the stack still draw. Their managers
// hold no reference on them, so the purge of unused assets would free them
// under a live layer: they are marked to be kept for the purge, and given
// back their own flags after it.
std::vector<CSourceAsset*> KeepShownMeshes(CGameWorld& world)
{
    std::vector<CSourceAsset*> kept;
    for (size_t i = 0; i < world.GetLayerCount(); ++i)
    {
        auto* layer = dynamic_cast<C3DUIActionLayer*>(world.GetLayer(i));
        C3DUIManager* manager =
            layer && !layer->IsMarkedForRemoval() ? layer->Get3DUIManager() : nullptr;
        if (!manager)
            continue;
        for (CUIMeshCarrier* carrier : manager->GetCarriers())
        {
            CMeshInstance* instance = carrier ? carrier->GetMeshInstance() : nullptr;
            CSourceAsset* mesh = instance ? instance->m_pSourceMesh : nullptr;
            if (!mesh || (mesh->GetFlags() & CSourceAsset::kPersistent))
                continue;
            mesh->SetFlags(uint8_t(mesh->GetFlags() | CSourceAsset::kPersistent));
            kept.push_back(mesh);
        }
    }
    return kept;
}

void StopAllTransitionSounds()
{
    CFairpickWorld* world = GetFairpickWorld();
    if (CSoundMan* sounds = world ? world->GetSoundManager() : nullptr)
        sounds->StopAllSounds();
}
} // namespace

CTransition::CTransition(CGameActionLayer* from, CGameActionLayer* next)
    : m_pFrom(from), m_pNext(next)
{
}

CTransition::~CTransition() = default;

void CTransition::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag)
        Build();
}

void CTransition::Build()
{
    SetModal(true);
    LoadUI(kMeshPath, true);
    CFairpickWorld* world = GetFairpickWorld();
    // The curtain has to outlive the purge of unused assets at 0.7 s.
    if (CSourceDataSet* dataSet = world ? world->GetDataSet() : nullptr)
        if (CSourceAsset* asset = dataSet->GetObjectByName(kMeshPath))
            asset->SetFlags(uint8_t(asset->GetFlags() | CSourceAsset::kPersistent));
    StopAllTransitionSounds();
    m_pCurtain = FindElementAs<CUINode>(Get3DUIManager(), "transition");
    if (m_pCurtain)
        m_pCurtain->QueueAnimation("idle", false, 1.0f, false);
}

void CTransition::Tick(float seconds)
{
    if (IsMarkedForRemoval())
        return;
    C3DUIActionLayer::Tick(seconds);
    m_Timer += seconds;
    CFairpickWorld* world = GetFairpickWorld();
    if (!world)
        return;
    if (!m_bDestroyed && m_Timer >= kDestroyTime)
    {
        m_bDestroyed = 1;
        if (m_pFrom)
            m_pFrom->Destroy();
        m_pFrom = nullptr;
        StopAllTransitionSounds();
        world->ForgetCurrentLogic();
        if (world->GetPopupCount() > 0)
            world->ClearPopups();
        if (CRasterizerInterface* rasterizer = GetRasterizer())
        {
            rasterizer->FlushTextures();
            rasterizer->DestroyAllTextures();
        }
        if (CSourceDataSet* dataSet = world->GetDataSet())
        {
            const std::vector<CSourceAsset*> kept = KeepShownMeshes(*world);
            dataSet->NukeObjects(nullptr);
            for (CSourceAsset* mesh : kept)
                mesh->SetFlags(uint8_t(mesh->GetFlags() & ~CSourceAsset::kPersistent));
        }
        CRenderContext* context = world->GetRenderContext();
        if (CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr)
            rasterizer->RecreateDeviceResources();
        world->ShowBackground(true);
    }
    if (!m_bNextInserted && m_Timer >= kInsertTime)
    {
        m_bNextInserted = 1;
        world->InsertLayerAtTickPosition(m_pNext);
        m_pNext = nullptr;
        world->SelectMusic(true, nullptr);
        world->SetCurrentGameType(0);
    }
    // Without a curtain to wait for, the timed steps alone decide: the
    // transition never goes before the game is gone and the next layer is in.
    if (m_bDestroyed && m_bNextInserted && IsElementAnimationDone(m_pCurtain))
        Destroy();
}

void CTransition::Destroy()
{
    m_pCurtain = nullptr;
    C3DUIActionLayer::Destroy();
    DebugPrintf("Transition screen going away.\n");
}
