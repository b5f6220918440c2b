/*
 * Binds the elements of a 36-square board mesh to per-square arrays by name and keeps them in step
 * with the game's logic. Build fills the arrays once the mesh is loaded, and Destroy drops the
 * pointers before the base class tears down. Tick hands clicked squares to the logic and, in phase
 * 5, moves one cover highlight after the pointer. The setters take a square index or plain numbers
 * and skip elements that the mesh did not supply.
 */
#include "game/screens/PerfectPathScreen.h"

#include "core/Localization.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/PerfectPathLogic.h"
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

CPerfectPathScreen::CPerfectPathScreen() = default;

CPerfectPathScreen::~CPerfectPathScreen() = default;

void CPerfectPathScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag)
        Build();
}

void CPerfectPathScreen::Build()
{
    LoadCommonElements(nullptr, kMeshPath);
    if (!m_pGameGroup)
        return;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    // The cast yields null when another kind of game is running; Tick then still disables clicked
    // squares but passes no choice on.
    m_pLogic = world ? dynamic_cast<CPerfectPathLogic*>(world->GetCurrentLogic()) : nullptr;
    char name[32];
    for (int32_t k = 0; k < 36; ++k)
    {
        // Indices are padded to two digits, so the names run from but_00 to but_35, and Tick
        // rebuilds the same names to recognise clicks.
        std::snprintf(name, sizeof(name), "but_%02i", k);
        m_pButtons[k] = dynamic_cast<C3DUIButton*>(m_pGameGroup->FindElementByName(name));
        if (m_pButtons[k])
            m_pButtons[k]->SetRolloverSoundByName("gen_case_rollover", false);
        std::snprintf(name, sizeof(name), "node_cover_%02i", k);
        m_pCovers[k] = dynamic_cast<CUINode*>(m_pGameGroup->FindElementByName(name));
        std::snprintf(name, sizeof(name), "node_%02i", k);
        m_pValues[k] = dynamic_cast<CUINode*>(m_pGameGroup->FindElementByName(name));
        SetCover(k, 0);
    }
    C3DUIManager* manager = Get3DUIManager();
    if (!manager)
        return;
    m_pScoreField = dynamic_cast<C3DUITextField*>(manager->FindElementByName("textfield_score"));
    m_pRoundField = dynamic_cast<C3DUITextField*>(manager->FindElementByName("textfield_round"));
    for (C3DUITextField* field : {m_pScoreField, m_pRoundField})
        if (field)
            field->ClearText(1);
    if (auto* movie = dynamic_cast<CUIMovie*>(manager->FindElementByName("Moviebox_bgmovie")))
        PlayBoxMovie(movie, "data/ui/shell/background/background_fallinglights.bik", true, 3);
}

// Does no range check: callers must pass 0 to 35. The idle animation is queued along with the
// frame so that a cover opened by SetSquareState is put back in place.
void CPerfectPathScreen::SetCover(int32_t square, uint32_t frame)
{
    if (CUINode* cover = m_pCovers[square])
    {
        cover->QueueAnimation("idle", false, 1.0f, false);
        cover->SetMultiTextureFrame("multitexture_over", frame, true);
    }
}

void CPerfectPathScreen::SetBoardSize(int32_t width, int32_t height)
{
    // Width 4 wins whatever the height; otherwise the height decides. A 5 by 4 board gives frame
    // 1, 5 by 5 gives 2 and 6 by 6 gives 3.
    if (m_pGameGroup)
        if (C3DUIElement* frame = m_pGameGroup->FindElementByName("node_frame"))
            frame->SetMultiTextureFrame("multitexture_frames",
                                        width == 4    ? 0
                                        : height == 4 ? 1
                                        : height == 5 ? 2
                                                      : 3,
                                        true);
    for (int32_t k = 0; k < 36; ++k)
        if (m_pButtons[k])
            m_pButtons[k]->SetState(CPerfectPathLogic::IsSquareInBoard(k, width, height)
                                        ? UIState::kNormal
                                        : UIState::kHidden);
    m_HighlightedSquare = -1;
}

void CPerfectPathScreen::SetSquareValueFrame(int32_t square, int32_t value)
{
    // Negative values are refused before the cast, which would turn them into huge frame numbers.
    if (square >= 0 && square < 36 && m_pValues[square] && value >= 0)
        m_pValues[square]->SetMultiTextureFrame("multitexture_values", uint32_t(value), true);
}

void CPerfectPathScreen::SetSquareState(int32_t square, int32_t state)
{
    if (square < 0 || square >= 36 || !m_pCovers[square])
        return;
    if (state == 0 || state == 1)
        SetCover(square, uint32_t(state));
    else if (state == 2)
    {
        // The lifting animation is followed by a transition into idle_hidden, so the cover stays
        // away. States other than 0, 1 and 2 change nothing.
        m_pCovers[square]->QueueAnimation("hidden", false, 1.0f, false);
        m_pCovers[square]->QueueTransition("idle_hidden", false, 1.0f, false);
    }
}

void CPerfectPathScreen::UpdateStatus(float roundWinnings, int32_t roundIndex)
{
    if (!m_pGameGroup)
        return;
    if (m_pScoreField)
    {
        char money[kMaxMoneyTextLength + 1];
        FormatMoney(money, roundWinnings, false, true, true, -1);
        m_pScoreField->ClearText(1);
        m_pScoreField->AppendText(money, true);
    }
    if (m_pRoundField)
    {
        char round[16];
        // The index counts from 0, so round index 0 is shown as "1".
        std::snprintf(round, sizeof(round), "%d", roundIndex + 1);
        m_pRoundField->ClearText(1);
        m_pRoundField->AppendText(round, true);
    }
}

void CPerfectPathScreen::Tick(float seconds)
{
    if (!m_pGameGroup)
        return;
    CFairpickScreen::Tick(seconds);
    // The group is tested again because the base Tick has run in between and the group is used
    // right below.
    if (!m_pGameGroup)
        return;
    std::vector<std::string> selected;
    m_pGameGroup->CollectSelectedNames(selected);
    for (const std::string& name : selected)
    {
        for (int32_t k = 0; k < 36; ++k)
        {
            char button[32];
            std::snprintf(button, sizeof(button), "but_%02i", k);
            if (strcasecmp(button, name.c_str()) != 0)
                continue;
            if (m_pLogic)
                m_pLogic->SetChosenSquare(k);
            // A square is chosen once.
            m_pGameGroup->SetStateByName(name, UIState::kDisabled);
            break;
        }
    }
    // Clicks are handled above in whatever phase the game is; only the highlight is limited to
    // phase 5.
    if (!m_pLogic || m_pLogic->GetPhase() != 5)
        return;
    int32_t over = -1;
    for (int32_t k = 0; k < 36; ++k)
        if (m_pButtons[k] && m_pButtons[k]->GetState() == UIState::kOver)
            over = k;
    // The old cover is restored before the new one is lit, so at most one is tracked. Moving from
    // square 3 to 4 sets cover 3 to frame 0, then cover 4 to frame 1; leaving the board ends with
    // -1.
    if (m_HighlightedSquare != -1 && m_HighlightedSquare != over)
    {
        SetCover(m_HighlightedSquare, 0);
        m_HighlightedSquare = -1;
    }
    if (over != -1 && over != m_HighlightedSquare)
    {
        SetCover(over, 1);
        m_HighlightedSquare = over;
    }
}

void CPerfectPathScreen::HandleInputEvent(CInputEvent* event)
{
    // Outside phase 5, or without a logic, the board gets no input and only the common elements
    // still see the event.
    if (m_pLogic && m_pLogic->GetPhase() == 5)
        CFairpickScreen::HandleInputEvent(event);
    else if (m_pCommonElements && event)
        m_pCommonElements->ProcessSingleCommand(*event);
}

void CPerfectPathScreen::Destroy()
{
    // The screen does not own these elements, so the pointers are cleared before the base class
    // destroys what they point into.
    m_pLogic = nullptr;
    for (int32_t k = 0; k < 36; ++k)
    {
        m_pButtons[k] = nullptr;
        m_pCovers[k] = nullptr;
        m_pValues[k] = nullptr;
    }
    m_pScoreField = nullptr;
    m_pRoundField = nullptr;
    CFairpickScreen::Destroy();
}
