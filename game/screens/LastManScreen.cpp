#include "game/screens/LastManScreen.h"

#include "core/InputMan.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/LastManLogic.h"
#include "game/screens/PopupElements.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::string LastManElementName(const char* format, int32_t index)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}
} // namespace

CLastManScreen::CLastManScreen(CLastManLogic* logic) : m_pLogic(logic) {}

CLastManScreen::~CLastManScreen() = default;

void CLastManScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag && !m_pGameGroup)
        Build();
}

C3DUIElement* CLastManScreen::FindCaseNode(int32_t cell) const
{
    return m_pGameGroup
               ? m_pGameGroup->FindElementByName(LastManElementName("node_%02i", cell).c_str())
               : nullptr;
}

C3DUIElement* CLastManScreen::FindFrameNode() const
{
    return m_pGameGroup ? m_pGameGroup->FindElementByName("node_frame") : nullptr;
}

void CLastManScreen::Build()
{
    CFairpickWorld* world = GetFairpickWorld();
    LoadCommonElements(world ? world->GetRenderContext() : nullptr, kMeshPath);
    if (!m_pGameGroup)
        return;
    if (auto* running = dynamic_cast<CLastManLogic*>(GetRunningLogic()))
        m_pLogic = running;
    m_pMovieBox = FindElementAs<CUIMovie>(m_pGameGroup, "Moviebox");
    if (m_pMovieBox)
        m_pMovieBox->SetState(UIState::kHidden);
    m_pFrameMovie = FindElementAs<CUIMovie>(m_pGameGroup, "Movie_frame");
    PlayBoxMovie(m_pFrameMovie, "data/ui/ingame/MovingForward/bink/background1.bik", false, 3);
    for (int32_t cell = 0; cell < kCells; ++cell)
    {
        m_pButtons[cell] =
            FindElementAs<C3DUIButton>(m_pGameGroup, LastManElementName("but_%02i", cell).c_str());
        m_pCellMovies[cell] = FindElementAs<CUIMovie>(
            m_pGameGroup, LastManElementName("movieBox_%02i", cell).c_str());
        m_pEffects[cell] =
            m_pGameGroup->FindElementByName(LastManElementName("node_effects_%02i", cell).c_str());
        if (!m_pEffects[cell])
            continue;
        m_pEffects[cell]->SetState(UIState::kHidden);
        if (C3DUIElement* node = FindCaseNode(cell))
            node->SetState(UIState::kNormal);
    }
    m_pTurnMovie = FindElementAs<CUIMovie>(m_pGameGroup, "moviebox_turn");
    m_pScoreField = FindElementAs<C3DUITextField>(m_pGameGroup, "textfield_yourscore");
    WriteFieldText(m_pScoreField, "");
}

void CLastManScreen::Tick(float seconds)
{
    int x = 0;
    int y = 0;
    CFairpickWorld* world = GetFairpickWorld();
    CInputMan* input = world ? world->GetInputMan() : nullptr;
    if (input)
        input->GetCursorPosition(0, x, y);
    if (!m_pGameGroup)
    {
        C3DUIActionLayer::Tick(seconds);
        return;
    }
    CFairpickScreen::Tick(seconds);
    if (!m_pLogic)
        return;

    std::vector<std::string> selected;
    m_pGameGroup->CollectSelectedNames(selected);
    for (const std::string& name : selected)
        for (int32_t cell = 0; cell < kCells; ++cell)
        {
            if (strcasecmp(name.c_str(), LastManElementName("but_%02i", cell).c_str()) != 0)
                continue;
            if (m_pLogic->GetAnchor() < 0 &&
                m_pLogic->GetCellState(cell) == CLastManBoard::kPresent)
                m_pLogic->BeginDrag(cell, x, y);
            if (m_pButtons[cell])
                m_pButtons[cell]->SetState(UIState::kOver);
            // The press that anchored is not the press that takes.
            m_bMouseLatch = true;
            return;
        }

    const bool selecting = input && input->IsControlActive(kSelectControl, 0);
    if (m_bMouseLatch)
    {
        if (!selecting)
            m_bMouseLatch = false;
    }
    else if (selecting)
    {
        m_bMouseLatch = true;
        if (m_pLogic->GetAnchor() >= 0)
        {
            // The logic takes a click with an anchor as the taking press.
            m_pLogic->BeginDrag(0, x, y);
            return;
        }
    }
    if (input && input->IsControlActive(kCancelControl, 0))
        m_pLogic->ClearHighlights();
    if (m_pLogic->GetPhase() != CLastManLogic::kPhasePlayer)
        return;

    int32_t hovered = -1;
    for (int32_t cell = 0; cell < kCells; ++cell)
        if (m_pButtons[cell] && m_pButtons[cell]->GetState() == UIState::kOver)
            hovered = cell;
    if (m_pLogic->GetAnchor() >= 0)
    {
        if (hovered != -1)
            m_DragTarget = hovered;
        m_pLogic->UpdateDragHighlight(m_DragTarget, x, y);
        return;
    }
    if (m_RolledOver != -1 && m_RolledOver != hovered)
        RestoreRollover();
    if (hovered == -1 || hovered == m_RolledOver ||
        m_pLogic->GetCellState(hovered) != CLastManBoard::kPresent)
        return;
    m_pLogic->PlayEffectByName("gen_case_rollover", true);
    if (m_pEffects[hovered])
    {
        m_pEffects[hovered]->SetState(UIState::kNormal);
        m_pEffects[hovered]->SetMultiTextureFrame("multitexture_effects", 0, false);
    }
    if (C3DUIElement* node = FindCaseNode(hovered))
        node->SetState(UIState::kNormal);
    m_pLogic->UpdateDragHighlight(hovered, x, y);
    m_RolledOver = hovered;
}

void CLastManScreen::RestoreRollover()
{
    const int32_t cell = m_RolledOver;
    m_RolledOver = -1;
    C3DUIElement* node = FindCaseNode(cell);
    const bool removed = m_pLogic && m_pLogic->GetCellState(cell) == CLastManBoard::kRemoved;
    if (m_pEffects[cell])
    {
        m_pEffects[cell]->SetState(removed ? UIState::kNormal : UIState::kHidden);
        if (removed)
            m_pEffects[cell]->SetMultiTextureFrame("multitexture_effects", 2, false);
    }
    if (node)
        node->SetState(removed ? UIState::kHidden : UIState::kNormal);
}

void CLastManScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    if (m_pLogic && m_pLogic->GetPhase() == CLastManLogic::kPhasePlayer)
    {
        CFairpickScreen::HandleInputEvent(event);
        return;
    }
    // Outside the player's turn the board ignores the player.
    if (m_pCommonElements)
        m_pCommonElements->ProcessSingleCommand(*event);
}

void CLastManScreen::Destroy()
{
    m_pGameGroup = nullptr;
    if (m_pLogic)
        m_pLogic->FreeSearchBuffer();
    m_pLogic = nullptr;
    StopBoxMovie(m_pMovieBox);
    StopBoxMovie(m_pFrameMovie);
    m_pMovieBox = nullptr;
    m_pFrameMovie = nullptr;
    m_pScoreField = nullptr;
    m_pTurnMovie = nullptr;
    for (int32_t cell = 0; cell < kCells; ++cell)
    {
        m_pButtons[cell] = nullptr;
        m_pCellMovies[cell] = nullptr;
        m_pEffects[cell] = nullptr;
    }
    CFairpickScreen::Destroy();
}

void CLastManScreen::SetCellValue(int32_t cell, int32_t valueIndex)
{
    if (C3DUIElement* node = FindCaseNode(cell))
        node->SetMultiTextureFrame("multitexture_values", uint32_t(valueIndex), false);
}

bool CLastManScreen::IsOutsideBoard(int32_t cell) const
{
    return cell >= 0 && cell < kCells && m_pButtons[cell] &&
           m_pButtons[cell]->GetState() == UIState::kHidden;
}

void CLastManScreen::SetCellState(int32_t cell, int32_t state)
{
    if (cell < 0 || cell >= kCells || !m_pEffects[cell])
        return;
    C3DUIElement* effects = m_pEffects[cell];
    C3DUIElement* node = FindCaseNode(cell);
    // A cell outside this round's square is no case at all: the shuffle and
    // the round's start show no case there, which a click could not take.
    if (IsOutsideBoard(cell))
    {
        effects->SetState(UIState::kHidden);
        if (node)
            node->SetState(UIState::kHidden);
        return;
    }
    switch (state)
    {
    case 0:
        effects->SetState(UIState::kHidden);
        break;
    case 1:
        effects->SetState(UIState::kNormal);
        effects->SetMultiTextureFrame("multitexture_effects", 0, false);
        break;
    case 2:
        effects->SetState(UIState::kNormal);
        effects->SetMultiTextureFrame("multitexture_effects", m_bPlayerTurn ? 1 : 3, false);
        break;
    case 3:
        effects->SetState(UIState::kNormal);
        effects->SetMultiTextureFrame("multitexture_effects", 2, false);
        if (node)
            node->SetState(UIState::kHidden);
        return;
    default:
        break;
    }
    if (node)
        node->SetState(UIState::kNormal);
}

void CLastManScreen::StopCellMovie(int32_t cell)
{
    if (cell >= 0 && cell < kCells && m_pCellMovies[cell])
        StopBoxMovie(m_pCellMovies[cell]);
}

void CLastManScreen::SetBoardSize(int32_t size)
{
    if (C3DUIElement* frame = FindFrameNode())
        frame->SetMultiTextureFrame("multitexture_frames",
                                    size == 6   ? 1
                                    : size == 8 ? 2
                                                : 0,
                                    false);
    const int32_t first = (8 - size) / 2;
    for (int32_t cell = 0; cell < kCells; ++cell)
    {
        if (!m_pButtons[cell])
            continue;
        const int32_t row = cell / 8;
        const int32_t column = cell % 8;
        const bool inside =
            row >= first && row < first + size && column >= first && column < first + size;
        m_pButtons[cell]->SetState(inside ? UIState::kNormal : UIState::kHidden);
        if (m_pEffects[cell])
            m_pEffects[cell]->SetState(UIState::kHidden);
        if (C3DUIElement* node = FindCaseNode(cell))
            node->SetState(inside ? UIState::kNormal : UIState::kHidden);
    }
    m_RolledOver = -1;
    m_bMouseLatch = false;
}

void CLastManScreen::SetPlayerTurn(bool playerTurn)
{
    m_bPlayerTurn = playerTurn;
    if (m_pTurnMovie)
        PlayBoxMovie(m_pTurnMovie,
                     playerTurn ? "data/ui/ingame/lastmanstanding/bink/yourturn.bik"
                                : "data/ui/ingame/lastmanstanding/bink/bankers turn.bik",
                     true, 3);
}

void CLastManScreen::ShowWinnings(float amount)
{
    if (m_pGameGroup && m_pScoreField)
        WriteFieldMoney(m_pScoreField, amount);
}
