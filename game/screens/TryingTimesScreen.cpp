/*
 * Presents the case board of a game whose rules live in CTryingTimesLogic. Build finds the
 * numbered cells, lids, cases, buttons and strikes once and keeps their pointers, and the other
 * methods change the looks of these elements when called. Input flows the other way: Tick turns a
 * clicked case button into m_Selection on the logic and locks the button until ResetBoard.
 * Elements the mesh lacks stay null, and the methods skip them.
 */
#include "game/screens/TryingTimesScreen.h"

#include "game/rules/FairpickWorld.h"
#include "game/rules/TryingTimesLogic.h"
#include "render/RenderContext.h"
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
constexpr const char* kDealboardTexture = "multitexture_dealboard";
constexpr const char* kCaseTexture = "multitexture_colors";
constexpr const char* kLedTexture = "multitexture_led";
constexpr const char* kTryingBackground = "data/ui/ingame/tryingtimes/bink/background1.bik";

// "<prefix>0<i>" below 10, "<prefix><i>" from 10.
std::string TryingName(const char* prefix, int32_t index)
{
    // Index 7 with "but_" gives "but_07" and index 12 gives "but_12". Build and Tick both form
    // names here, so the lookup and the click test agree.
    char name[48];
    std::snprintf(name, sizeof(name), index < 10 ? "%s0%d" : "%s%d", prefix, int(index));
    return name;
}

// The transition is queued ahead of the animation, so the node passes through it into the lasting
// look. With a null transition it goes to the animation directly.
void QueueTryingLook(CUINode* node, const char* transition, const char* animation)
{
    if (!node)
        return;
    if (transition)
        node->QueueTransition(transition, false, 1.0f, false);
    node->QueueAnimation(animation, false, 1.0f, false);
}
} // namespace

CTryingTimesScreen::CTryingTimesScreen(CTryingTimesLogic* logic) : m_pLogic(logic) {}

CTryingTimesScreen::~CTryingTimesScreen() = default;

// Translates the logic's cell type into a frame of the symbol textures, whose order differs: type
// 1 is frame 2, type 3 is frame 5 and type 9 is frame 3. An unknown type gives -1, which callers
// have to check before using it as a frame. The deal board and the cases share this table.
int32_t CTryingTimesScreen::GetCellFrame(int32_t type)
{
    static constexpr int32_t kFrames[CTryingTimesLogic::kCellTypeCount] = {0, 2, 1,  5, 6, 7,
                                                                           8, 9, 10, 3, 4};
    return type >= 0 && type < CTryingTimesLogic::kCellTypeCount ? kFrames[type] : -1;
}

// Unlike the plain layers, which build on every activation, this one builds on the first and later
// activations just run the base class.
void CTryingTimesScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag && !m_bBuilt)
    {
        m_bBuilt = true;
        Build();
    }
}

C3DUIElement* CTryingTimesScreen::FindMainElement(const char* name) const
{
    return m_pMainGroup ? m_pMainGroup->FindElementByNameAnyDepth(name) : nullptr;
}

// Looks up everything the other methods use, so it has to run before them. Without the main group
// it stops early, and Tick then does nothing.
void CTryingTimesScreen::Build()
{
    SetClearBeforeDrawing(true);
    LoadCommonElements(GetCurrentRenderContext(), kMeshPath);
    m_pMainGroup =
        m_pUIManager
            ? dynamic_cast<C3DUIButtonGroup*>(m_pUIManager->FindElementByNameAnyDepth("ButG_Main"))
            : nullptr;
    if (!m_pMainGroup)
        return;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    // A logic given to the constructor wins. Otherwise the world's current one is used if it has
    // the right type, and if not the board shows no values.
    if (!m_pLogic && world)
        m_pLogic = dynamic_cast<CTryingTimesLogic*>(world->GetCurrentLogic());

    m_pMovieBox = dynamic_cast<CUIMovie*>(FindMainElement("Moviebox"));
    if (m_pMovieBox)
        m_pMovieBox->SetState(UIState::kHidden);
    m_pFrameMovie = dynamic_cast<CUIMovie*>(FindMainElement("Movie_frame"));
    if (m_pFrameMovie)
        PlayBoxMovie(m_pFrameMovie, kTryingBackground, false, 3);

    // -1 stands in for the sound cues when there is no world.
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    const int32_t select = world ? world->GetClickSoundCue(1) : -1;
    m_pBoardGroup = dynamic_cast<C3DUIButtonGroup*>(FindMainElement("butg_scoreboard"));
    // Cells are searched for inside the scoreboard group, but lids, cases and buttons in the main
    // group. All four depend on the scoreboard being there: without it none of them is looked up.
    if (m_pBoardGroup)
    {
        for (int32_t i = 0; i < kCellCount; ++i)
        {
            m_pCells[i] = dynamic_cast<CUINode*>(
                m_pBoardGroup->FindElementByNameAnyDepth(TryingName("Node_", i).c_str()));
            if (m_pCells[i])
                m_pCells[i]->SetAutoIdle(false);
            m_pLids[i] = dynamic_cast<CUINode*>(FindMainElement(TryingName("lid_", i).c_str()));
            if (m_pLids[i])
            {
                m_pLids[i]->SetAutoIdle(false);
                m_pLids[i]->SetState(UIState::kNormal);
            }
            m_pCases[i] = dynamic_cast<CUINode*>(FindMainElement(TryingName("case_", i).c_str()));
            if (m_pCases[i])
                m_pCases[i]->SetState(UIState::kNormal);
            m_pButtons[i] =
                dynamic_cast<C3DUIButton*>(FindMainElement(TryingName("but_", i).c_str()));
            if (m_pButtons[i])
            {
                m_pButtons[i]->SetRolloverSoundById(rollover, false);
                m_pButtons[i]->SetSelectSoundById(select, false);
            }
        }
    }
    m_pScoreText = dynamic_cast<C3DUITextField*>(FindMainElement("textfield_score"));
    SetScoreText("");
    if (auto* quit = dynamic_cast<C3DUIButton*>(FindMainElement("but_quit")))
    {
        quit->SetRolloverSoundById(rollover, false);
        quit->SetSelectSoundById(select, false);
    }
    for (int32_t i = 0; i < 3; ++i)
    {
        const std::string name = TryingName("node_strike_", i);
        // The strikes are looked for in the game group if there is one, and in the main group
        // otherwise.
        C3DUIElement* strike = m_pGameGroup ? m_pGameGroup->FindElementByNameAnyDepth(name.c_str())
                                            : FindMainElement(name.c_str());
        m_pStrikes[i] = dynamic_cast<CUINode*>(strike);
    }
    // Has to come last, since it writes to the cells, buttons and strikes found above and reads
    // the logic's cells.
    ResetBoard();
}

// Makes the buttons that Tick disabled clickable again and shows the logic's present cell values,
// so the logic must have filled its cells first. Lids and highlights are left as they are;
// CloseLids and UnhighlightAllCells handle those.
void CTryingTimesScreen::ResetBoard()
{
    for (int32_t i = 0; i < kCellCount; ++i)
    {
        if (m_pButtons[i])
            m_pButtons[i]->SetState(UIState::kNormal);
        ShowDealBoardValue(i);
    }
    ResetStrikes();
}

void CTryingTimesScreen::ResetStrikes()
{
    // All or nothing: if one strike is missing, the others are not reset either.
    if (!m_pStrikes[0] || !m_pStrikes[1] || !m_pStrikes[2])
        return;
    for (CUINode* strike : m_pStrikes)
        strike->QueueAnimation("idle", true, 1.0f, false);
}

// Strikes count from 1, so strike 1 shows m_pStrikes[0]. Numbers outside 1 to 3 are ignored.
void CTryingTimesScreen::ShowStrike(int32_t strike)
{
    if (strike < 1 || strike > 3)
        return;
    QueueTryingLook(m_pStrikes[strike - 1], "idle_showing", "showing");
}

void CTryingTimesScreen::ClearRoundGoal(int32_t /*threshold*/)
{
    // The goal is not shown: the field only goes blank.
    if (auto* goal = dynamic_cast<C3DUITextField*>(FindMainElement("textfield_roundGoal")))
    {
        goal->ClearText(goal->GetMaxLines());
        goal->AppendText("", true);
    }
}

// Null counts as empty text. The result tells whether there was a field to write to, not whether
// the text changed.
bool CTryingTimesScreen::SetScoreText(const char* text)
{
    if (!m_pMainGroup || !m_pScoreText)
        return false;
    m_pScoreText->ClearText(m_pScoreText->GetMaxLines());
    m_pScoreText->AppendText(text ? text : "", true);
    return true;
}

void CTryingTimesScreen::UpdateLeds()
{
    if (!m_pLogic || !m_pMainGroup)
        return;
    const int32_t lit = m_pLogic->m_PicksSinceOffer;
    for (int32_t i = 0; i < kLampCount; ++i)
    {
        // Lamps light from the end of the row: with 2 picks the last two get frame 1, with 0 none
        // does, and a count above kLampCount lights them all.
        const int32_t frame = i >= kLampCount - lit ? 1 : 0;
        // Recorded before the lookup, so m_LampFrames holds the state even for a lamp the mesh
        // does not have.
        m_LampFrames[i] = frame;
        if (C3DUIElement* lamp = FindMainElement(TryingName("node_hilight_", i).c_str()))
            lamp->SetMultiTextureFrame(kLedTexture, uint32_t(frame), false);
    }
}

void CTryingTimesScreen::CloseLids()
{
    for (CUINode* lid : m_pLids)
        QueueTryingLook(lid, nullptr, "idle");
}

void CTryingTimesScreen::UnhighlightAllCells()
{
    for (CUINode* cell : m_pCells)
        QueueTryingLook(cell, nullptr, "idle");
}

// Returns false for a cell out of range or missing from the mesh. The highlight stays until
// UnhighlightCell or UnhighlightAllCells queues the idle look.
bool CTryingTimesScreen::HighlightCell(int32_t cell)
{
    if (cell < 0 || cell >= kCellCount || !m_pCells[cell])
        return false;
    QueueTryingLook(m_pCells[cell], "idle_over", "over");
    return true;
}

void CTryingTimesScreen::UnhighlightCell(int32_t cell)
{
    if (cell >= 0 && cell < kCellCount)
        QueueTryingLook(m_pCells[cell], nullptr, "idle");
}

void CTryingTimesScreen::ShowDealBoardValue(int32_t cell)
{
    if (!m_pLogic || cell < 0 || cell >= kCellCount || !m_pCells[cell])
        return;
    // The type is read from the logic at the time of the call, so this has to be called again
    // after a cell changes. For an unknown type the cell keeps the frame it had.
    const int32_t frame = GetCellFrame(m_pLogic->m_Cells[cell]);
    if (frame >= 0)
        m_pCells[cell]->SetMultiTextureFrame(kDealboardTexture, uint32_t(frame), false);
}

void CTryingTimesScreen::RefreshCaseButtons()
{
    for (C3DUIButton* button : m_pButtons)
        if (button)
            button->UpdateHoverState();
}

// Takes a texture frame, not a cell type. The frame is passed on as unsigned without a check, so
// it must not be negative; RevealCase makes sure of that first.
bool CTryingTimesScreen::SetCaseSymbol(int32_t caseIndex, int32_t frame)
{
    if (caseIndex < 0 || caseIndex >= kCellCount || !m_pCases[caseIndex])
        return false;
    m_pCases[caseIndex]->SetMultiTextureFrame(kCaseTexture, uint32_t(frame), false);
    return true;
}

// True means the lid exists, not that something was queued: a null or empty animation name leaves
// the lid alone and still returns true.
bool CTryingTimesScreen::PlayLidAnimation(int32_t caseIndex, const char* animation)
{
    if (caseIndex < 0 || caseIndex >= kCellCount || !m_pLids[caseIndex])
        return false;
    if (animation && *animation)
        m_pLids[caseIndex]->QueueAnimation(animation, false, 1.0f, false);
    return true;
}

bool CTryingTimesScreen::RevealCase(int32_t caseIndex, int32_t type)
{
    const int32_t frame = GetCellFrame(type);
    if (caseIndex < 0 || caseIndex >= kCellCount || frame < 0)
        return false;
    // The symbol is set before the lid starts to open, so that the case never shows its earlier
    // one.
    SetCaseSymbol(caseIndex, frame);
    // Without a case the lid stays shut. If just the lid is missing, the symbol has been set but
    // the result is still false.
    if (!m_pCases[caseIndex])
        return false;
    return PlayLidAnimation(caseIndex, "open");
}

// Runs after the base class has updated the elements, then goes through the names of the selected
// ones. Names are compared without regard to case.
void CTryingTimesScreen::Tick(float seconds)
{
    if (!m_pMainGroup)
        return;
    CFairpickScreen::Tick(seconds);
    std::vector<std::string> selected;
    m_pMainGroup->CollectSelectedNames(selected);
    for (const std::string& name : selected)
    {
        // The board's own Quit asks, as the drawer's does, whether to leave.
        if (strcasecmp(name.c_str(), "but_quit") == 0)
        {
            // Taking Quit out of the selected state keeps it from being collected again on the
            // next frame, which would ask for the popup once more.
            if (auto* quit = dynamic_cast<C3DUIButton*>(FindMainElement("but_quit")))
                quit->SetState(UIState::kOver);
            if (CFairpickWorld* world = CFairpickWorld::GetInstance())
                world->ShowPopup(CFairpickWorld::kPopupQuitGame, true);
            continue;
        }
        for (int32_t i = 0; i < kCellCount; ++i)
        {
            if (strcasecmp(name.c_str(), TryingName("but_", i).c_str()) != 0)
                continue;
            // The choice is just stored for the logic to pick up. If two cases are selected in one
            // frame, the later name in the list wins, yet both buttons get disabled.
            if (m_pLogic)
                m_pLogic->m_Selection = i;
            // A case is clicked once per level.
            if (m_pButtons[i])
                m_pButtons[i]->SetState(UIState::kDisabled);
            break;
        }
    }
}

// The movies are stopped while their pointers are still set, and the base class comes last. With
// the main group null, Tick and the element lookups do nothing from here on.
void CTryingTimesScreen::Destroy()
{
    m_pMainGroup = nullptr;
    m_pBoardGroup = nullptr;
    m_pLogic = nullptr;
    StopBoxMovie(m_pMovieBox);
    StopBoxMovie(m_pFrameMovie);
    m_pMovieBox = nullptr;
    m_pFrameMovie = nullptr;
    m_pScoreText = nullptr;
    for (int32_t i = 0; i < kCellCount; ++i)
    {
        m_pCells[i] = nullptr;
        m_pLids[i] = nullptr;
        m_pCases[i] = nullptr;
        m_pButtons[i] = nullptr;
    }
    for (CUINode*& strike : m_pStrikes)
        strike = nullptr;
    CFairpickScreen::Destroy();
}

void CTryingTimesScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    // The base class gets input just while a case is to be chosen. In other phases the event goes
    // to the common elements alone, so the board does not react.
    if (m_pLogic && m_pLogic->GetPhase() == CTryingTimesLogic::kChooseCase)
        CFairpickScreen::HandleInputEvent(event);
    else if (m_pCommonElements)
        m_pCommonElements->ProcessSingleCommand(*event);
}
