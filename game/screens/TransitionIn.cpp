/*
 * Covers the change from the case selection to a game with an animated curtain and swaps the
 * layers behind it. Build starts the curtain, and Tick adds up the time until a single timed step
 * does the whole swap; the layer destroys itself once that step is done and the animation has
 * ended. Mesh and timing come from CTransition, so a change there affects this curtain too.
 */
#include "game/screens/TransitionIn.h"

#include "game/rules/FairpickWorld.h"
#include "game/screens/PopupElements.h"
#include "game/screens/Transition.h"
#include "platform/DebugPrint.h"
#include "sound/SoundMan.h"
#include "ui/3DUIManager.h"
#include "ui/UINode.h"
#include "world/WinGameApp.h"

// The layer passed in is kept as a plain pointer and has to stay valid until the timed step
// destroys it.
CTransitionIn::CTransitionIn(CGameActionLayer* caseSelection, int32_t gameType)
    : m_pCaseSelection(caseSelection), m_GameType(gameType)
{
    CFairpickWorld* world = GetFairpickWorld();
    if (world && world->GetPopupCount() > 0)
        world->ClearPopups();
}

CTransitionIn::~CTransitionIn()
{
    DebugPrintf("Transition IN deleting.\n");
}

void CTransitionIn::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag)
        Build();
}

void CTransitionIn::Build()
{
    SetModal(true);
    LoadUI(CTransition::kMeshPath, true);
    CFairpickWorld* world = GetFairpickWorld();
    if (CSoundMan* sounds = world ? world->GetSoundManager() : nullptr)
        sounds->StopAllSounds();
    m_pCurtain = FindElementAs<CUINode>(Get3DUIManager(), "transition");
    if (m_pCurtain)
        m_pCurtain->QueueAnimation("idle", false, 1.0f, false);
}

void CTransitionIn::Tick(float seconds)
{
    // Destroy may have been called already, and a layer waiting to be removed must not run the
    // swap.
    if (IsMarkedForRemoval())
        return;
    C3DUIActionLayer::Tick(seconds);
    m_Timer += seconds;
    CFairpickWorld* world = GetFairpickWorld();
    if (!world)
        return;
    // The flag makes the step run once, and the comparison lets a long frame overshoot: 0.65 s
    // plus a frame of 0.1 s still triggers it.
    if (!m_bDone && m_Timer >= CTransition::kDestroyTime)
    {
        m_bDone = 1;
        if (m_pCaseSelection)
            m_pCaseSelection->Destroy();
        m_pCaseSelection = nullptr;
        world->RemoveBackground();
        world->ShowInstructions(m_GameType, true, true);
        world->SetCurrentGameType(m_GameType);
        world->SelectMusic(false, nullptr);
        // Comes after the instructions are opened, so that their layer does not end up above the
        // curtain.
        world->BringLayerToTop(this);
        // Building the instructions took time the next frame must not count.
        if (CWinGameApp* app = GetWinGameApp())
            app->ResetFrameClock();
    }
    else
    {
        // The last layer in the list is the top one. On all other frames the curtain moves back up
        // if something was put above it.
        const size_t count = world->GetLayerCount();
        if (count > 0 && world->GetLayer(count - 1) != this)
        {
            world->BringLayerToTop(this);
            DebugPrintf("Bringing transition layer to top.\n");
        }
    }
    // Without a curtain to wait for, the timed step alone decides.
    if (m_bDone && IsElementAnimationDone(m_pCurtain))
        Destroy();
}

void CTransitionIn::Destroy()
{
    m_pCurtain = nullptr;
    C3DUIActionLayer::Destroy();
    DebugPrintf("Transition IN screen going away.\n");
}
