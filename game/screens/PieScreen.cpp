/*
 * Runs a wheel of 24 slices whose motion lives in mesh animations: the spinner's animation speed
 * is the spin, and the nub's phase sets its strength. StartSpin reads the nub, sets the spinner
 * going and raises a request on the logic; repeated SlowSpinner calls then bring it to rest. Slice
 * pictures go through SetSliceFrame, which records the frame so that Tick can step the bust
 * animations. The fly-in text sits in a second UI manager, which this screen has to create, tick,
 * render and delete itself.
 */
#include "game/screens/PieScreen.h"

#include "core/Localization.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/PieLogic.h"
#include "mesh/MeshInstance.h"
#include "render/RenderContext.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UINode.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr const char* kSliceTexture = "multitexture_values";
constexpr const char* kIndicatorTexture = "multitexture_indicator";
// AdvanceBustAnimations steps only frames above 2, so setting this frame is what starts the
// animation.
constexpr int32_t kFirstAddedBustFrame = 3;

CMeshInstance* PieNodeOf(CUINode* node)
{
    return node ? node->GetMeshInstance() : nullptr;
}

// Returns a string rather than the local buffer, which ends with the call; a caller's c_str()
// lasts until its full statement is done.
std::string PieMoneyText(float amount)
{
    char text[kMaxMoneyTextLength + 1];
    FormatMoney(text, double(amount), false, true, true, -1);
    return text;
}
} // namespace

CPieScreen::CPieScreen(CPieLogic* logic) : m_pLogic(logic) {}

CPieScreen::~CPieScreen()
{
    // Destroy only unloads this manager; the object itself is freed here.
    delete m_pFlyinManager;
    m_pFlyinManager = nullptr;
}

void CPieScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag && !m_bBuilt)
    {
        m_bBuilt = true;
        Build();
    }
}

C3DUIElement* CPieScreen::FindBoardElement(const char* name) const
{
    return m_pUIManager ? m_pUIManager->FindElementByNameAnyDepth(name) : nullptr;
}

// Hands the field's own line limit back to ClearText so that clearing does not change it. An empty
// text leaves the field blank.
void CPieScreen::WriteText(C3DUITextField* field, const char* text)
{
    if (!field)
        return;
    field->ClearText(field->GetMaxLines());
    field->AppendText(text, true);
}

void CPieScreen::Build()
{
    m_pFlyinManager = new C3DUIManager;
    m_pFlyinManager->SetWidescreenCameras(m_bWidescreenCameras);
    m_pFlyinManager->SetTextAnimation(!m_bStillText);
    m_pFlyinManager->LoadUIMesh(kFlyinPath, false);

    LoadCommonElements(GetCurrentRenderContext(), kMeshPath);
    if (!m_pUIManager || !m_pFlyinManager)
        return;

    CFairpickWorld* world = CFairpickWorld::GetInstance();
    // A logic given to the constructor takes precedence; the world is asked only when there is
    // none.
    if (!m_pLogic && world)
        m_pLogic = dynamic_cast<CPieLogic*>(world->GetCurrentLogic());

    char name[32];
    for (int32_t i = 0; i < kSliceCount; ++i)
    {
        // Names run from node_value_00 to node_value_23. A slice whose node or text is missing
        // stays null, and ShowSliceValue then returns false for it.
        std::snprintf(name, sizeof(name), "node_value_%02i", int(i));
        m_pSliceNodes[i] = dynamic_cast<CUINode*>(FindBoardElement(name));
        std::snprintf(name, sizeof(name), "textfield_%02i", int(i));
        m_pSliceTexts[i] = dynamic_cast<C3DUITextField*>(FindBoardElement(name));
        WriteText(m_pSliceTexts[i], "");
    }

    m_pSpinner = dynamic_cast<CUINode*>(FindBoardElement("Spinner"));
    if (m_pSpinner)
        m_pSpinner->QueueAnimation("Spin", true, 0.0f, false);

    m_pSpinButton = dynamic_cast<C3DUIButton*>(FindBoardElement("but_spin"));
    if (m_pSpinButton)
    {
        if (world)
            m_pSpinButton->SetRolloverSoundById(world->GetClickSoundCue(0), false);
        m_pSpinButton->SetSelectSoundByName("pie_click_spin", false);
    }

    m_pScoreText = dynamic_cast<C3DUITextField*>(FindBoardElement("textfield_score"));
    WriteText(m_pScoreText, "");
    // These two elements belong to the fly-in mesh, so they are looked up in its manager and not
    // through FindBoardElement.
    m_pFlyinText = dynamic_cast<C3DUITextField*>(
        m_pFlyinManager->FindElementByNameAnyDepth("textfield_animated"));
    WriteText(m_pFlyinText, "");
    m_pFlyinNode = dynamic_cast<CUINode*>(
        m_pFlyinManager->FindElementByNameAnyDepth("node_textfield_animated"));

    m_pNub = dynamic_cast<CUINode*>(FindBoardElement("node_nub"));
    if (m_pNub)
        m_pNub->QueueAnimation("animate", true, 0.0f, false);

    m_pIndicator = dynamic_cast<CUINode*>(FindBoardElement("node_indicator"));
    m_pSpinsText = dynamic_cast<C3DUITextField*>(FindBoardElement("textfield_Spins"));
    WriteText(m_pSpinsText, "");
    m_pRoundText = dynamic_cast<C3DUITextField*>(FindBoardElement("textfield_round"));
    WriteText(m_pRoundText, "");
}

void CPieScreen::Tick(float seconds)
{
    CFairpickScreen::Tick(seconds);
    if (!m_pUIManager || !m_pFlyinManager)
        return;
    m_pFlyinManager->Tick(seconds);
    AdvanceBustAnimations();
    // The nub swings only while the logic waits for a spin; in other phases its speed is left as
    // it was last set.
    if (m_pLogic && m_pLogic->GetPhase() == CPieLogic::kWaitForSpin)
        BounceNub();

    std::vector<std::string> clicked;
    m_pUIManager->CollectSelectedNames(clicked);
    for (const std::string& name : clicked)
    {
        if (strcasecmp(name.c_str(), "But_Spin") == 0)
        {
            // Moves the button on from its selected state, so that one click does not start a spin
            // again on the next tick.
            if (m_pSpinButton)
                m_pSpinButton->SetState(2);
            StartSpin();
            break;
        }
    }
}

void CPieScreen::Destroy()
{
    for (int32_t i = 0; i < kSliceCount; ++i)
    {
        m_pSliceNodes[i] = nullptr;
        m_pSliceTexts[i] = nullptr;
    }
    m_pSpinner = nullptr;
    m_pNub = nullptr;
    m_pSpinButton = nullptr;
    m_pScoreText = nullptr;
    m_pFlyinText = nullptr;
    m_pFlyinNode = nullptr;
    m_pIndicator = nullptr;
    m_pSpinsText = nullptr;
    m_pRoundText = nullptr;
    m_pLogic = nullptr;
    if (m_pFlyinManager)
        m_pFlyinManager->Unload();
    CFairpickScreen::Destroy();
}

void CPieScreen::Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock)
{
    CFairpickScreen::Render(renderContext, backBufferLock);
    if (m_bHidden || !renderContext || !m_pFlyinManager)
        return;
    if (GetClearBeforeDrawing() && renderContext->GetRasterizer())
        renderContext->Clear(true, true, m_ClearColour);
    m_pFlyinManager->Render(*renderContext);
}

void CPieScreen::HandleInputEvent(CInputEvent* event)
{
    CFairpickScreen::HandleInputEvent(event);
    if (event && m_pFlyinManager && !m_bHidden)
        m_pFlyinManager->ProcessSingleCommand(*event);
}

// A positive value shows its money text on frame 0. An added bust starts at frame 3 and is
// animated by later ticks, while other values jump straight to the last frame. The text is cleared
// first so that a bust shows no earlier amount.
bool CPieScreen::ShowSliceValue(int32_t slice, float value)
{
    if (slice < 0 || slice >= kSliceCount || !m_pSliceNodes[slice] || !m_pSliceTexts[slice])
        return false;
    WriteText(m_pSliceTexts[slice], "");
    if (value > 0.0f)
    {
        WriteText(m_pSliceTexts[slice], PieMoneyText(value).c_str());
        SetSliceFrame(slice, 0);
    }
    else if (value == CPieLogic::kAddedBust)
        SetSliceFrame(slice, kFirstAddedBustFrame);
    else
        SetSliceFrame(slice, GetLastSliceFrame(slice));
    return true;
}

// Gives one slice the wanted frame and puts the others back to their resting picture: the last
// frame for negative values, frame 0 otherwise. A bust still animating is thereby moved to its
// end, where AdvanceBustAnimations leaves it alone.
void CPieScreen::HighlightSlice(int32_t slice, int32_t frame)
{
    if (!m_pLogic || slice < 0 || slice >= kSliceCount || !m_pSliceNodes[slice])
        return;
    for (int32_t i = 0; i < kSliceCount; ++i)
    {
        CUINode* node = m_pSliceNodes[i];
        if (!node)
            continue;
        if (i == slice)
            SetSliceFrame(i, frame);
        else if (m_pLogic->GetSlice(i) < 0.0f)
            SetSliceFrame(i, GetLastSliceFrame(i));
        else
            SetSliceFrame(i, 0);
    }
}

void CPieScreen::SetIndicator(bool on)
{
    // Frame 0 is the lit lamp and frame 1 the dark one.
    if (m_pIndicator)
        m_pIndicator->SetMultiTextureFrame(kIndicatorTexture, on ? 0 : 1, false);
}

void CPieScreen::ShowScore(float amount)
{
    WriteText(m_pScoreText, PieMoneyText(amount).c_str());
}

void CPieScreen::ShowSpinsLeft()
{
    if (!m_pLogic)
        return;
    char text[16];
    // With 3 spins granted and 1 used, the text reads "2".
    std::snprintf(text, sizeof(text), "%i", int(m_pLogic->GetSpinCount() - m_pLogic->m_Spins));
    WriteText(m_pSpinsText, text);
}

void CPieScreen::ShowRound()
{
    if (!m_pLogic)
        return;
    char text[16];
    std::snprintf(text, sizeof(text), "%i", int(m_pLogic->m_RoundIndex) + 1);
    WriteText(m_pRoundText, text);
}

void CPieScreen::ShowFlyinAmount(float amount)
{
    if (!m_pFlyinText || !m_pFlyinNode)
        return;
    m_pFlyinNode->QueueAnimation("animate", true, 1.0f, false);
    WriteText(m_pFlyinText, PieMoneyText(amount).c_str());
}

void CPieScreen::ClearFlyinText()
{
    WriteText(m_pFlyinText, "");
}

// Without reset the nub freezes where it is and keeps its phase. With reset it returns to time 0,
// from where BounceNub can set it moving again.
void CPieScreen::StopNub(bool reset)
{
    CMeshInstance* nub = PieNodeOf(m_pNub);
    if (!nub)
        return;
    nub->SetCurrentAnimSpeed(0.0f);
    if (reset)
        nub->SetCurrentAnimTime(0.0f);
}

// Stops the spinner where it stands: the animation time is kept, so the pointer stays on its
// slice.
void CPieScreen::ResetSpinner()
{
    if (!PieNodeOf(m_pSpinner))
        return;
    SetIndicator(true);
    SetSpinnerSpeed(0.0f);
}

float CPieScreen::GetSpinnerSpeed() const
{
    CMeshInstance* spinner = PieNodeOf(m_pSpinner);
    return spinner ? spinner->GetCurrentAnimSpeed() : 0.0f;
}

void CPieScreen::SetSpinnerSpeed(float speed)
{
    if (CMeshInstance* spinner = PieNodeOf(m_pSpinner))
        spinner->SetCurrentAnimSpeed(speed);
}

bool CPieScreen::IsSpinning() const
{
    return GetSpinnerSpeed() > 0.0f;
}

// A saved speed of 0 means "not paused". A second pause therefore cannot overwrite the saved speed
// with 0, and resuming without a pause does nothing.
void CPieScreen::PauseSpinner(bool on)
{
    if (on)
    {
        if (m_SavedSpeed == 0.0f)
        {
            m_SavedSpeed = GetSpinnerSpeed();
            SetSpinnerSpeed(0.0f);
        }
    }
    else if (m_SavedSpeed != 0.0f)
    {
        SetSpinnerSpeed(m_SavedSpeed);
        m_SavedSpeed = 0.0f;
    }
}

void CPieScreen::SlowSpinner(float amount)
{
    CMeshInstance* spinner = PieNodeOf(m_pSpinner);
    if (!spinner)
        return;
    const float speed = spinner->GetCurrentAnimSpeed();
    const float length = spinner->GetCurrentSequenceLength();
    // Written as negated comparisons so that a NaN speed or length also ends in a reset.
    if (!(speed >= kRestSpeed) || !(length > 0.0f))
    {
        ResetSpinner();
        return;
    }
    // With an amount of 0.025, a speed of 0.03 drops to 0.005 in the middle of a slice, and the
    // next call resets the spinner. At 2 % into a slice the speed stays 0.03, so the pointer moves
    // on before it may stop.
    spinner->SetCurrentAnimSpeed(SlowedSpeed(speed, spinner->GetCurrentAnimTime(), length, amount));
}

void CPieScreen::DisableSpinButton()
{
    if (!m_pSpinButton)
        return;
    m_pSpinButton->SetState(7);
    m_pSpinButton->UpdateHoverState();
}

void CPieScreen::EnableSpinButton()
{
    if (!m_pSpinButton)
        return;
    m_pSpinButton->SetState(1);
    m_pSpinButton->UpdateHoverState();
}

bool CPieScreen::StartSpin()
{
    CMeshInstance* spinner = PieNodeOf(m_pSpinner);
    CMeshInstance* nub = PieNodeOf(m_pNub);
    // Everything is checked before anything changes, so a refused spin leaves no request behind.
    if (!spinner || !nub || !m_pLogic)
        return false;
    // The nub's phase is added to a base speed of 1: phase 0 gives 1.0, phase 0.5 gives 1.5.
    spinner->SetCurrentAnimSpeed(1.0f + nub->GetCurrentAnimPhase());
    m_pLogic->m_bSpinRequest = true;
    return true;
}

// Turns the nub round within 0.05 of either end, since a tick rarely lands exactly on it. With a
// length of 2.0 it reverses from 1.95 on. Between the margins the speed is untouched, so a nub
// frozen in mid-swing stays still.
void CPieScreen::BounceNub()
{
    CMeshInstance* nub = PieNodeOf(m_pNub);
    if (!nub)
        return;
    const float time = nub->GetCurrentAnimTime();
    const float length = nub->GetCurrentSequenceLength();
    if (time >= length - 0.05f)
        nub->SetCurrentAnimSpeed(-1.0f);
    else if (time <= 0.05f)
        nub->SetCurrentAnimSpeed(1.0f);
}

// Steps each running bust by one frame per call, whatever time has passed. With 10 frames it goes
// from 3 up to 9 and stops there; frames 0 to 2 and the unset -1 do not move.
void CPieScreen::AdvanceBustAnimations()
{
    for (int32_t i = 0; i < kSliceCount; ++i)
    {
        CUINode* node = m_pSliceNodes[i];
        if (!node)
            continue;
        const int32_t frame = m_SliceFrames[i];
        const int32_t last = GetLastSliceFrame(i);
        if (frame > 2 && frame < last)
            SetSliceFrame(i, frame + 1);
    }
}

int32_t CPieScreen::GetLastSliceFrame(int32_t slice) const
{
    CUINode* node = GetSliceNode(slice);
    // Without a node the result is -1, which SetSliceFrame ignores.
    return node ? node->GetMultiTextureFrameCount(kSliceTexture) - 1 : -1;
}

void CPieScreen::SetSliceFrame(int32_t slice, int32_t frame)
{
    CUINode* node = GetSliceNode(slice);
    // The frame is recorded only when the node accepted it, so m_SliceFrames does not run ahead of
    // the picture shown.
    if (node && frame >= 0 && node->SetMultiTextureFrame(kSliceTexture, uint32_t(frame), false))
        m_SliceFrames[slice] = frame;
}
