/*
 * Shows the pyramid game's state on its mesh and passes the player's clicks to the logic. Logic
 * and mesh number panels and bricks differently: panels are translated on each access, while Build
 * stores the bricks by the logic's number once. Tick works in a fixed order: base update, clicks
 * to SelectPanel, hover light, then one pulse counter shared by the flagged bricks. The setters
 * skip elements that were not found, so a mesh without some of them still works. Destroy clears
 * the element pointers, which lets the next Activate build again.
 */
#include "game/screens/PyramidSchemeScreen.h"

#include "game/rules/FairpickWorld.h"
#include "game/rules/PyramidSchemeLogic.h"
#include "game/screens/PopupElements.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr const char* kPyramidBars = "multitexture_bars";
constexpr const char* kPyramidBricks = "multitexture_bricks";

std::string PyramidName(const char* format, int32_t index)
{
    // A finished name has room for 63 characters; snprintf cuts off the rest.
    char name[64];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// The first brick of a brick's row.
int32_t PyramidRowStart(int32_t brick)
{
    // Adds the row widths 1, 2, 3 and so on while the next row still starts at or before the
    // brick. For brick 4 the start goes 0, 1, 3 and stops there, because 3 + 3 is past 4.
    int32_t start = 0;
    for (int32_t width = 1; start + width <= brick; ++width)
        start += width;
    return start;
}
} // namespace

int32_t CPyramidSchemeScreen::GetPanelMeshNumber(int32_t panel)
{
    // The quotient picks the mesh column, counted down from 9, and the remainder picks the row of
    // ten. Panel 0 gives 9, panel 1 gives 19, panel 3 gives 8 and panel 29 gives 20.
    return (9 - panel / 3) + 10 * (panel % 3);
}

int32_t CPyramidSchemeScreen::GetMeshPanel(int32_t meshNumber)
{
    // Undoes GetPanelMeshNumber: the ones digit is the column, the tens digit the row. Mesh 19
    // gives 3 * 0 + 1 = 1, and mesh 20 gives 3 * 9 + 2 = 29.
    return 3 * (9 - meshNumber % 10) + meshNumber / 10;
}

int32_t CPyramidSchemeScreen::GetBrickMeshNumber(int32_t brick)
{
    const int32_t start = PyramidRowStart(brick);
    // A brick and its mirror image in the row add up to 2 * start + width - 1, so subtracting one
    // gives the other. In the row of bricks 3 to 5 the sum is 8: 3 becomes 5, 4 stays and 5
    // becomes 3.
    return 2 * start + CPyramidSchemeLogic::GetRowWidth(brick) - 1 - brick;
}

CPyramidSchemeScreen::CPyramidSchemeScreen(CPyramidSchemeLogic* logic) : m_pLogic(logic) {}

CPyramidSchemeScreen::~CPyramidSchemeScreen() = default;

void CPyramidSchemeScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    // A repeated activation keeps the board that is already built; after Destroy the group is null
    // and a new one is made.
    if (flag && !m_pGameGroup)
        Build();
}

void CPyramidSchemeScreen::Build()
{
    CFairpickWorld* world = GetFairpickWorld();
    LoadCommonElements(world ? world->GetRenderContext() : nullptr, kMeshPath);
    // Its prompt and score change in place over an empty background: the
    // frame is cleared first, so no earlier text shows through.
    SetClearBeforeDrawing(true);
    m_HoveredPanel = -1;
    if (!m_pGameGroup)
        return;
    // The cast gives null when the running game is of another type; the logic given to the
    // constructor then stays in use.
    if (auto* running = dynamic_cast<CPyramidSchemeLogic*>(GetRunningLogic()))
        m_pLogic = running;

    for (int32_t m = 0; m < kPanelCount; ++m)
    {
        m_pHighlights[m] =
            FindElementAs<CUINode>(m_pGameGroup, PyramidName("Node_Dealboard_%02i_H", m).c_str());
        m_pPanels[m] =
            FindElementAs<CUINode>(m_pGameGroup, PyramidName("Node_Dealboard_%02i", m).c_str());
        m_pButtons[m] =
            FindElementAs<C3DUIButton>(m_pGameGroup, PyramidName("but_%02i", m).c_str());
    }

    // The bricks' node and text names repeat the board's text names: each
    // is looked up in its own group only.
    if (auto* pyramid = FindElementAs<C3DUIButtonGroup>(m_pGameGroup, "butg_pyramid"))
        for (int32_t m = 0; m < kBrickCount; ++m)
        {
            // The mapping is its own inverse, so the same function also turns a mesh number into
            // the logic's brick. Mesh brick 3 is stored at index 5.
            const int32_t brick = GetBrickMeshNumber(m);
            m_pBricks[brick] = FindElementAs<CUINode>(pyramid, PyramidName("Node_%02i", m).c_str());
            m_pBrickTexts[brick] =
                FindElementAs<C3DUITextField>(pyramid, PyramidName("textfield_%02i", m).c_str());
            WriteFieldText(m_pBrickTexts[brick], "");
        }

    // The box starts hidden; other code reaches it through GetMovieBox.
    m_pMovieBox = FindElementAs<CUIMovie>(m_pGameGroup, "Moviebox");
    if (m_pMovieBox)
        m_pMovieBox->SetState(UIState::kHidden);
    PlayBoxMovie(FindElementAs<CUIMovie>(m_pGameGroup, "Moviebox_eye"),
                 "data/ui/ingame/PyramidScheme/bink/eye.bik", true, 3);
    m_pFrameMovie = FindElementAs<CUIMovie>(m_pGameGroup, "Movie_frame");
    PlayBoxMovie(m_pFrameMovie, "data/ui/ingame/MovingForward/bink/background1.bik", false, 3);

    m_pBoardGroup = FindElementAs<C3DUIButtonGroup>(m_pGameGroup, "ButG_dealBoard");
    m_pDescriptionText = FindElementAs<C3DUITextField>(m_pGameGroup, "textfield_description");
    m_pRoundText = FindElementAs<C3DUITextField>(m_pGameGroup, "textfield_round");
    WriteFieldText(m_pDescriptionText, "");
    WriteFieldText(m_pRoundText, "");
}

void CPyramidSchemeScreen::Tick(float seconds)
{
    if (!m_pGameGroup)
        return;
    CFairpickScreen::Tick(seconds);

    std::vector<std::string> selected;
    m_pGameGroup->CollectSelectedNames(selected);
    for (const std::string& name : selected)
        for (int32_t m = 0; m < kPanelCount; ++m)
        {
            // Names are compared without regard to case. The number in a button's name is a mesh
            // number, so it is translated before the logic sees it.
            if (strcasecmp(name.c_str(), PyramidName("but_%02i", m).c_str()) != 0)
                continue;
            const bool taken = m_pLogic && m_pLogic->SelectPanel(GetMeshPanel(m));
            // A refused click leaves the button lit under the pointer.
            m_pGameGroup->SetStateByName(name, taken ? UIState::kDisabled : UIState::kOver);
        }

    // Stays -1 when no button is in the over state, which tells UpdateHover to put the last light
    // out.
    int32_t mousePanel = -1;
    for (int32_t m = 0; m < kPanelCount; ++m)
        if (m_pButtons[m] && m_pButtons[m]->GetState() == UIState::kOver)
            mousePanel = GetMeshPanel(m);
    UpdateHover(mousePanel);

    // Moves one picture per Tick, whatever the elapsed seconds, and runs from 3 to 19 before it
    // wraps to 3. All pulsing bricks use this one counter, so they stay in step.
    ++m_PulseFrame;
    if (m_PulseFrame > kLastPulseFrame || m_PulseFrame < kFirstPulseFrame)
        m_PulseFrame = kFirstPulseFrame;
    for (int32_t brick = 0; brick < kBrickCount; ++brick)
        if (m_bPulse[brick] && m_pBricks[brick])
            m_pBricks[brick]->SetMultiTextureFrame(kPyramidBricks, uint32_t(m_PulseFrame), false);
}

void CPyramidSchemeScreen::UpdateHover(int32_t mousePanel)
{
    const int32_t phase = m_pLogic ? m_pLogic->GetPhase() : -1;
    const bool picking =
        phase == CPyramidSchemeLogic::kPhasePicking || phase == CPyramidSchemeLogic::kPhasePicked;
    const int32_t h = mousePanel;
    // A reference, so the writes below change m_HoveredPanel itself.
    int32_t& r = m_HoveredPanel;
    // The old panel is put back before a new one is considered. Moving straight from one panel to
    // the next therefore does both in one call, and if the new panel may not light, none stays
    // marked.
    if (r != -1 && r != h)
    {
        const int32_t m = GetPanelMeshNumber(r);
        if (picking && m_pHighlights[m])
            m_pHighlights[m]->QueueAnimation("Idle", false, 1.0f, false);
        // Frame 0 is the unlit look while picking, frame 1 in the other phases.
        SetPanelFrame(m, picking ? 0 : 1);
        SetPanelButtonState(m, UIState::kNormal);
        r = -1;
    }
    // Returning when the panel is unchanged keeps the rollover sound to one play per entry.
    if (h == -1 || h == r || !m_pLogic)
        return;
    // While picking, the panels still on the board light; while placing,
    // the panels opened in this turn.
    if (picking ? m_pLogic->IsPanelTaken(h) : !m_pLogic->IsPanelPicked(h))
        return;
    r = h;
    m_pLogic->PlayEffectCue(FindSoundCue("gen_case_rollover"), true);
    // The button keeps its lit look: our buttons take the pointer's over
    // state from pointer events only, so a reset here would drop the light
    // on the next frame while the pointer rests on the panel.
    SetPanelFrame(GetPanelMeshNumber(h), 2);
}

void CPyramidSchemeScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    const int32_t phase = m_pLogic ? m_pLogic->GetPhase() : -1;
    // kPhasePicked lights panels like picking does in UpdateHover, but it gets no board input
    // here.
    if (m_pGameGroup && (phase == CPyramidSchemeLogic::kPhasePicking ||
                         phase == CPyramidSchemeLogic::kPhasePlacing))
    {
        CFairpickScreen::HandleInputEvent(event);
        return;
    }
    // Outside picking and placing only the side panel hears the player.
    if (m_pCommonElements)
        m_pCommonElements->ProcessSingleCommand(*event);
}

void CPyramidSchemeScreen::Destroy()
{
    m_pLogic = nullptr;
    m_pGameGroup = nullptr;
    // The movies are stopped while their pointers are still held; clearing them first would leave
    // nothing to stop.
    StopBoxMovie(m_pMovieBox);
    StopBoxMovie(m_pFrameMovie);
    m_pMovieBox = nullptr;
    m_pFrameMovie = nullptr;
    m_pPanelNode = nullptr;
    for (int32_t m = 0; m < kPanelCount; ++m)
    {
        m_pHighlights[m] = nullptr;
        m_pPanels[m] = nullptr;
        m_pButtons[m] = nullptr;
    }
    for (int32_t brick = 0; brick < kBrickCount; ++brick)
    {
        m_pBricks[brick] = nullptr;
        m_pBrickTexts[brick] = nullptr;
    }
    m_pRoundText = nullptr;
    m_pDescriptionText = nullptr;
    m_pBoardGroup = nullptr;
    // The base class goes last, after this class has dropped its own pointers.
    CFairpickScreen::Destroy();
}

bool CPyramidSchemeScreen::IsPulsing(int32_t brick) const
{
    return brick >= 0 && brick < kBrickCount && m_bPulse[brick];
}

void CPyramidSchemeScreen::SetBrick(int32_t brick, int32_t frame, const char* text)
{
    // Both the node and the text field must exist, otherwise neither is changed.
    if (brick < 0 || brick >= kBrickCount || !m_pBricks[brick] || !m_pBrickTexts[brick])
        return;
    // A negative frame leaves the picture alone, so a caller can change only the text.
    if (frame >= 0)
        m_pBricks[brick]->SetMultiTextureFrame(kPyramidBricks, uint32_t(frame), false);
    // Another frame does not end a pulse: the flag stays and the next Tick draws over the picture.
    // Call ClearPulseFlags before giving a pulsing brick a still picture.
    if (frame == 3)
        m_bPulse[brick] = true;
    if (text)
        WriteFieldText(m_pBrickTexts[brick], text);
}

void CPyramidSchemeScreen::SetPanelFrame(int32_t meshNumber, int32_t frame)
{
    // The mesh number is not checked here, so callers must pass 0 to 29. Both nodes get the same
    // frame to keep the lit and plain versions alike.
    for (CUINode* node : {m_pHighlights[meshNumber], m_pPanels[meshNumber]})
        if (node)
            node->SetMultiTextureFrame(kPyramidBars, uint32_t(frame), false);
}

void CPyramidSchemeScreen::SetPanelButtonState(int32_t meshNumber, int32_t state)
{
    if (m_pButtons[meshNumber])
        m_pButtons[meshNumber]->SetState(state);
}

void CPyramidSchemeScreen::SetPanelState(int32_t panel, int32_t state)
{
    if (panel < 0 || panel >= kPanelCount)
        return;
    const int32_t m = GetPanelMeshNumber(panel);
    CUINode* highlight = m_pHighlights[m];
    int32_t frame = 0;
    int32_t button = UIState::kNormal;
    // Takes the logic's panel number. States 0 and 5 hide the button, so the panel can no longer
    // be clicked; the others make it normal again. An unknown state gives frame 0 and a normal
    // button.
    switch (state)
    {
    case 0:
        if (highlight)
            highlight->QueueAnimation("Over", false, 1.0f, false);
        frame = 3;
        button = UIState::kHidden;
        break;
    case 1:
        if (highlight)
            highlight->QueueAnimation("Idle", false, 1.0f, false);
        break;
    case 2:
        frame = 2;
        break;
    case 3:
        if (highlight)
        {
            // The transition is queued ahead of the "Over" animation it leads into.
            highlight->QueueTransition("Over_idle", false, 1.0f, false);
            highlight->QueueAnimation("Over", false, 1.0f, false);
        }
        break;
    case 4:
        frame = 1;
        break;
    case 5:
        SetPanelText(panel, " ");
        frame = 3;
        button = UIState::kHidden;
        break;
    default:
        break;
    }
    SetPanelFrame(m, frame);
    SetPanelButtonState(m, button);
}

void CPyramidSchemeScreen::SetPanelText(int32_t panel, const char* text)
{
    if (!m_pBoardGroup || panel < 0 || panel >= kPanelCount)
        return;
    // Searches only the board group, because the pyramid has fields of the same names: panel 0
    // writes "textfield_09", and a brick has a "textfield_09" too.
    WriteFieldText(
        FindElementAs<C3DUITextField>(
            m_pBoardGroup, PyramidName("textfield_%02i", GetPanelMeshNumber(panel)).c_str()),
        text);
}

void CPyramidSchemeScreen::ShowPrompt(int32_t count)
{
    if (!m_pDescriptionText || !m_pLogic)
        return;
    // The text stays empty outside picking and placing, which wipes the old prompt. The count
    // matters only while picking.
    char text[64] = "";
    if (m_pLogic->GetPhase() == CPyramidSchemeLogic::kPhasePicking)
        std::snprintf(text, sizeof(text), "Pick %d panels from the flipboard above.", count);
    else if (m_pLogic->GetPhase() == CPyramidSchemeLogic::kPhasePlacing)
        std::snprintf(text, sizeof(text), "Choose a green value to place on the pyramid.");
    WriteFieldText(m_pDescriptionText, text);
}

void CPyramidSchemeScreen::ShowRoundTitle(int32_t roundIndex)
{
    if (!m_pRoundText)
        return;
    char text[32];
    // The index counts from 0, so round index 0 reads "Round 1".
    std::snprintf(text, sizeof(text), "Round %d", roundIndex + 1);
    WriteFieldText(m_pRoundText, text);
}

void CPyramidSchemeScreen::ShowScore(int32_t dollars)
{
    if (m_pGameGroup)
        WriteFieldMoney(FindElementAs<C3DUITextField>(m_pGameGroup, "textfield_score"),
                        float(dollars));
}

void CPyramidSchemeScreen::ShowLevelFrame(int32_t roundIndex)
{
    auto* frame = m_pGameGroup ? FindElementAs<CUINode>(m_pGameGroup, "Node_frame") : nullptr;
    if (!frame)
        return;
    // Indexes 0 to 4 have a picture each; from 5 on the frame is hidden. The index must not be
    // negative, since it is cast to unsigned.
    if (roundIndex < 5)
    {
        frame->SetState(UIState::kNormal);
        frame->SetMultiTextureFrame("multitexture_frame", uint32_t(roundIndex), false);
    }
    else
        frame->SetState(UIState::kHidden);
}

void CPyramidSchemeScreen::ClearPulseFlags()
{
    // Nothing else lowers these flags. The bricks keep the last pulse picture until SetBrick gives
    // them another.
    for (bool& pulse : m_bPulse)
        pulse = false;
}
