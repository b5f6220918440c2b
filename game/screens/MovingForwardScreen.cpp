/*
 * Shows a square grid of tiles and passes the player's picks to the logic. Build finds the fixed
 * elements; BuildGrid must follow before anything works on squares, because it chooses the grid
 * and fills m_Squares, whose index is the square number used throughout. m_Closed and
 * m_Highlighted run parallel to it and help choose a square's cover picture. The logic knows which
 * squares are covered; ShowReachableSquares and LeadsToCoveredSquare both walk the board through
 * VisitExitLines. Tick reports selected buttons and follows the mouse, and Destroy frees the
 * square records.
 */
#include "game/screens/MovingForwardScreen.h"

#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/MovingForwardLogic.h"
#include "game/screens/PopupElements.h"
#include "platform/DebugPrint.h"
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
// Indexed by the tile type's number, so the order has to match the order of CMovingForwardLogic's
// types.
const char* const kMovingForwardTileNames[CMovingForwardLogic::kTileTypeCount] = {
    "up",      "down",      "left",       "right",     "upleft",
    "upright", "updown",    "leftright",  "downleft",  "downright",
    "3way_up", "3way_left", "3way_right", "3way_down", "4way"};

std::string MovingForwardName(const char* format, int32_t index)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}
} // namespace

CMovingForwardScreen::CMovingForwardScreen(CMovingForwardLogic* logic) : m_pLogic(logic) {}

// Frees the records when Destroy has not run; after Destroy the list is empty, so nothing is
// deleted twice.
CMovingForwardScreen::~CMovingForwardScreen()
{
    for (CButtoncase* record : m_Squares)
        delete record;
}

// A type out of range gives "4way"; BuildGrid relies on this when it has no logic and passes -1.
const char* CMovingForwardScreen::GetTileAnimationName(int32_t tileType)
{
    if (tileType < 0 || tileType >= CMovingForwardLogic::kTileTypeCount)
        return "4way";
    return kMovingForwardTileNames[tileType];
}

// Gives null for a number outside the grid. Other methods lean on this check: once BuildGrid has
// run, a record returned here also means that m_Closed and m_Highlighted have an entry for the
// square.
CButtoncase* CMovingForwardScreen::GetSquare(int32_t square) const
{
    return square >= 0 && size_t(square) < m_Squares.size() ? m_Squares[size_t(square)] : nullptr;
}

bool CMovingForwardScreen::IsHighlighted(int32_t square) const
{
    return square >= 0 && size_t(square) < m_Highlighted.size() &&
           m_Highlighted[size_t(square)] != 0;
}

int32_t CMovingForwardScreen::GetCoverFrame(int32_t square) const
{
    CButtoncase* record = GetSquare(square);
    return record && record->m_pCase ? int32_t(record->m_pCase->GetMultiTextureFrame()) : -1;
}

void CMovingForwardScreen::SetCoverFrame(int32_t square, int32_t frame)
{
    CButtoncase* record = GetSquare(square);
    if (record && record->m_pCase && frame >= 0)
        record->m_pCase->SetMultiTextureFrame(kCoverSet, uint32_t(frame), false);
}

void CMovingForwardScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag)
        Build();
}

void CMovingForwardScreen::Build()
{
    CFairpickWorld* world = GetFairpickWorld();
    LoadCommonElements(world ? world->GetRenderContext() : nullptr, kMeshPath);
    m_pMainGroup = FindElementAs<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    if (!m_pMainGroup)
        return;
    // The running logic wins over the constructor's if it is of this game's type.
    if (auto* running = dynamic_cast<CMovingForwardLogic*>(GetRunningLogic()))
        m_pLogic = running;

    m_pMovieBox = FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox");
    if (m_pMovieBox)
        m_pMovieBox->SetState(UIState::kHidden);
    m_pFrameMovie = FindElementAs<CUIMovie>(m_pMainGroup, "Movie_frame");
    PlayBoxMovie(m_pFrameMovie, "data/ui/ingame/MovingForward/bink/background1.bik", false, 3);
    PlayBoxMovie(FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_casesworth"),
                 "data/ui/ingame/MovingForward/bink/8.bik", true, 3);
    if (auto* score = FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_score"))
    {
        score->SetState(UIState::kNormal);
        PlayBoxMovie(score, "data/ui/ingame/MovingForward/bink/10.bik", true, 3);
    }
    m_pValueField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_casevalue");
    m_pScoreField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_score");
    WriteFieldText(m_pValueField, "");
    WriteFieldText(m_pScoreField, "");
    if (C3DUIElement* next = m_pMainGroup->FindElementByName("textfield_nextoffer"))
        next->SetState(UIState::kHidden);
    for (int32_t i = 0; i < 3; ++i)
        m_pStrikes[i] =
            FindElementAs<CUINode>(m_pMainGroup, MovingForwardName("node_strike_%02i", i).c_str());
}

void CMovingForwardScreen::BuildGrid(int32_t size, int32_t squareCount)
{
    m_Size = int8_t(size);
    m_SquareCount = int8_t(squareCount);
    m_pGridGroup = nullptr;
    static const char* const kGroups[4] = {"butg_3x3", "butg_4x4", "butg_5x5", "butg_6x6"};
    // Size 4 gives group 1, "butg_4x4"; sizes up to 3 use the 3x3 group and sizes above 5 the 6x6
    // one.
    const int32_t current = size <= 3 ? 0 : (size == 4 ? 1 : (size == 5 ? 2 : 3));
    for (int32_t i = 0; i < 4; ++i)
    {
        auto* group = FindElementAs<C3DUIButtonGroup>(m_pMainGroup, kGroups[i]);
        if (!group)
            continue;
        group->SetState(i == current ? UIState::kNormal : UIState::kHidden);
        if (i == current)
            m_pGridGroup = group;
    }
    // The frame picture counts from size 3, so size 5 gives frame 2.
    if (m_pMainGroup)
        if (C3DUIElement* frame = m_pMainGroup->FindElementByName("node_frame"))
            frame->SetMultiTextureFrame("multitexture_frame", uint32_t(size > 3 ? size - 3 : 0),
                                        false);

    m_bGridComplete =
        BuildCaseButtons(m_pGridGroup, m_Squares, "but", "case", "lid", squareCount - 1, 0, -1, -1);
    if (!m_bGridComplete || int32_t(m_Squares.size()) < squareCount)
    {
        // Everything below reads the records by square: the missing ones
        // are never reached, and the logic ends the round.
        m_bGridComplete = false;
        DebugPrintf("CMovingForwardScreen: the %dx%d grid has %d of its %d squares\n", size, size,
                    int32_t(m_Squares.size()), squareCount);
    }
    // Sized by the records made rather than by squareCount, so that the three lists keep one
    // length even on an incomplete grid.
    m_Closed.assign(m_Squares.size(), 1);
    m_Highlighted.assign(m_Squares.size(), 0);
    for (int32_t i = 0; i < int32_t(m_Squares.size()); ++i)
    {
        CButtoncase* record = m_Squares[size_t(i)];
        record->SetState(UIState::kNormal);
        record->PlayLidAnimation(GetTileAnimationName(m_pLogic ? m_pLogic->GetTileType(i) : -1));
        if (record->m_pCase)
            record->m_pCase->SetAutoIdle(false);
        SetCoverFrame(i, kCoverSelectable);
    }
    ResetStrikes();
    m_Hovered = -1;
}

void CMovingForwardScreen::ShowRound(int32_t roundIndex)
{
    if (!m_pMainGroup)
        return;
    if (C3DUIElement* rounds = m_pMainGroup->FindElementByName("node_rounds"))
        rounds->SetMultiTextureFrame("multitexture_rounds",
                                     uint32_t(roundIndex < 0 ? 0 : roundIndex), false);
}

void CMovingForwardScreen::UpdateTexts(int32_t stepValue, int32_t /*roundIndex*/,
                                       float roundWinnings)
{
    if (!m_pMainGroup)
        return;
    WriteFieldMoney(m_pValueField, float(stepValue));
    WriteFieldMoney(m_pScoreField, roundWinnings);
}

void CMovingForwardScreen::HideCasesLeft()
{
    if (!m_pLogic || !m_pMainGroup)
        return;
    for (int32_t i = 0; i < 5; ++i)
        if (C3DUIElement* node =
                m_pMainGroup->FindElementByName(MovingForwardName("Node_CasesLeft_0%i", i).c_str()))
            node->SetState(UIState::kHidden);
}

void CMovingForwardScreen::CloseAllSquares()
{
    for (CButtoncase* record : m_Squares)
        record->PlayCaseAnimation("open_idle", "idle");
}

// Makes a covered square selectable and returns whether it did. Hidden buttons and squares that
// the logic does not report as covered stay as they are, and without a logic no square is enabled.
bool CMovingForwardScreen::EnableSquare(int32_t square, bool highlight)
{
    CButtoncase* record = GetSquare(square);
    if (!record || record->GetButtonState() == UIState::kHidden || !m_pLogic ||
        m_pLogic->GetCovered(square) != 1)
        return false;
    record->SetState(UIState::kNormal);
    if (highlight)
        m_Highlighted[size_t(square)] = 1;
    SetCoverFrame(square, highlight ? kCoverReachable : kCoverSelectable);
    return true;
}

void CMovingForwardScreen::EnableAllCovered()
{
    for (int32_t i = 0; i < int32_t(m_Squares.size()); ++i)
        EnableSquare(i, false);
}

// Calls visit for each square on the straight lines out of the tile's exits, from the nearest to
// the board's edge, leaving out the starting square. A false from visit ends the whole walk, not
// only the current line. On a 4x4 grid square 5 is row 1, column 1: an exit to the right visits 6
// and 7, one downwards 9 and 13.
template <typename Visit>
void CMovingForwardScreen::VisitExitLines(int32_t square, int32_t tileType, Visit&& visit) const
{
    const int32_t n = m_Size;
    if (n <= 0 || square < 0 || square >= m_SquareCount)
        return;
    const int32_t row = square / n;
    const int32_t column = square % n;
    struct Line
    {
        int32_t exit, dr, dc;
    };
    const Line lines[4] = {{CMovingForwardLogic::kExitUp, -1, 0},
                           {CMovingForwardLogic::kExitDown, 1, 0},
                           {CMovingForwardLogic::kExitLeft, 0, -1},
                           {CMovingForwardLogic::kExitRight, 0, 1}};
    for (const Line& line : lines)
    {
        if (!CMovingForwardLogic::TileOpensToward(tileType, line.exit))
            continue;
        // Row and column are stepped separately because the bare number would run from the end of
        // one row into the next, from 7 to 8 on a 4x4 grid.
        for (int32_t r = row + line.dr, c = column + line.dc; r >= 0 && r < n && c >= 0 && c < n;
             r += line.dr, c += line.dc)
            if (!visit(r * n + c))
                return;
    }
}

// Returns how many squares were opened for picking; 0 means that the tile leads to no covered
// square.
int32_t CMovingForwardScreen::ShowReachableSquares(int32_t square, int32_t tileType)
{
    // Every visible square is disabled first, so that the enabling below leaves just the reachable
    // ones selectable.
    for (CButtoncase* record : m_Squares)
        if (record->GetButtonState() != UIState::kHidden)
            record->SetState(UIState::kDisabled);
    int32_t enabled = 0;
    VisitExitLines(square, tileType,
                   [&](int32_t each)
                   {
                       enabled += EnableSquare(each, true) ? 1 : 0;
                       return true;
                   });
    return enabled;
}

// Looks along the same lines as ShowReachableSquares but changes no square, and stops at the first
// covered one. Missing and hidden squares are passed over. Without a logic the answer is false.
bool CMovingForwardScreen::LeadsToCoveredSquare(int32_t square, int32_t tileType) const
{
    bool found = false;
    VisitExitLines(square, tileType,
                   [&](int32_t each)
                   {
                       CButtoncase* record = GetSquare(each);
                       if (!record || record->GetButtonState() == UIState::kHidden)
                           return true;
                       found = m_pLogic && m_pLogic->GetCovered(each) == 1;
                       return !found;
                   });
    return found;
}

void CMovingForwardScreen::RevealSquare(int32_t square, int32_t tileType)
{
    CButtoncase* record = GetSquare(square);
    if (!record)
        return;
    record->OpenCase(GetTileAnimationName(tileType), "idle_hidden", "hidden");
    // From here on ClearHighlights leaves this square's cover alone, until CoverSquare marks it
    // closed again.
    m_Closed[size_t(square)] = 0;
}

void CMovingForwardScreen::CoverSquare(int32_t square)
{
    CButtoncase* record = GetSquare(square);
    if (!record)
        return;
    record->PlayCaseAnimation("open_idle", "idle");
    m_Closed[size_t(square)] = 1;
}

// Puts the case back to idle with the opened cover frame; m_Closed keeps its value.
void CMovingForwardScreen::ResetTile(int32_t square)
{
    CButtoncase* record = GetSquare(square);
    if (!record || !record->m_pCase)
        return;
    record->m_pCase->QueueAnimation("idle", false, 1.0f, false);
    SetCoverFrame(square, kCoverOpened);
}

// Drops every mark. Squares still closed also get the judged cover frame, while revealed ones keep
// theirs.
void CMovingForwardScreen::ClearHighlights()
{
    for (int32_t i = 0; i < int32_t(m_Squares.size()); ++i)
    {
        if (m_Closed[size_t(i)])
            SetCoverFrame(i, kCoverJudged);
        m_Highlighted[size_t(i)] = 0;
    }
}

// Strikes count from 1, so strike 2 uses the node named "node_strike_01". Numbers outside 1 to 3
// are ignored.
void CMovingForwardScreen::ShowStrike(int32_t strike)
{
    if (strike < 1 || strike > 3 || !m_pStrikes[strike - 1])
        return;
    m_pStrikes[strike - 1]->QueueTransition("idle_showing", false, 1.0f, false);
    m_pStrikes[strike - 1]->QueueAnimation("showing", false, 1.0f, false);
}

void CMovingForwardScreen::ResetStrikes()
{
    if (!m_pStrikes[0] || !m_pStrikes[1] || !m_pStrikes[2])
        return;
    for (CUINode* strike : m_pStrikes)
        strike->QueueAnimation("idle", true, 1.0f, false);
}

void CMovingForwardScreen::Tick(float seconds)
{
    if (!m_pGridGroup)
        return;
    CFairpickScreen::Tick(seconds);

    std::vector<std::string> selected;
    m_pGridGroup->CollectSelectedNames(selected);
    for (const std::string& name : selected)
        for (int32_t i = 0; i < int32_t(m_Squares.size()); ++i)
        {
            // The buttons' names carry the square number with two digits, as in "but_07" or
            // "but_12", so each name is rebuilt and compared without regard to case.
            const std::string button = MovingForwardName(i < 10 ? "but_0%i" : "but_%i", i);
            if (strcasecmp(name.c_str(), button.c_str()) != 0)
                continue;
            if (m_pLogic)
                m_pLogic->SetSelection(i);
            if (C3DUIElement* element = m_pGridGroup->FindElementByName(name.c_str()))
                element->SetState(UIState::kDisabled);
            break;
        }

    // Every tick of the shuffle gives each cover a new random frame below 3, which makes the
    // covers flicker.
    if (m_pLogic && m_pLogic->GetPhase() == CMovingForwardLogic::kPhaseShuffle)
        for (int32_t i = 0; i < int32_t(m_Squares.size()); ++i)
            SetCoverFrame(i, EngineRand() % 3);

    int32_t hovered = -1;
    // Searched from the end, so the highest number wins if several buttons report the mouse.
    for (int32_t i = int32_t(m_Squares.size()) - 1; i >= 0 && hovered == -1; --i)
        if (m_Squares[size_t(i)]->GetButtonState() == UIState::kOver)
            hovered = i;
    // The square the mouse left gets its cover back before the new one is marked. Moving from 4 to
    // 9, square 4 returns to its reachable or selectable frame and m_Hovered to -1; then 9 gets a
    // hovered frame. A mouse that rests changes nothing.
    if (m_Hovered != -1 && m_Hovered != hovered)
    {
        SetCoverFrame(m_Hovered, IsHighlighted(m_Hovered) ? kCoverReachable : kCoverSelectable);
        m_Hovered = -1;
    }
    if (hovered != -1 && hovered != m_Hovered)
    {
        m_Hovered = hovered;
        SetCoverFrame(hovered, IsHighlighted(hovered) ? kCoverReachableHovered : kCoverHovered);
    }
}

void CMovingForwardScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    const int32_t phase = m_pLogic ? m_pLogic->GetPhase() : -1;
    if (phase == CMovingForwardLogic::kPhasePick)
    {
        CFairpickScreen::HandleInputEvent(event);
        return;
    }
    // Outside the pick only the side panel hears the player.
    if (m_pCommonElements)
        m_pCommonElements->ProcessSingleCommand(*event);
}

void CMovingForwardScreen::Destroy()
{
    m_pMainGroup = nullptr;
    m_pLogic = nullptr;
    StopBoxMovie(m_pMovieBox);
    StopBoxMovie(m_pFrameMovie);
    m_pMovieBox = nullptr;
    m_pFrameMovie = nullptr;
    m_pValueField = nullptr;
    m_pScoreField = nullptr;
    m_pGridGroup = nullptr;
    for (CUINode*& strike : m_pStrikes)
        strike = nullptr;
    // The screen owns the records. Clearing the list after the deletion keeps the destructor from
    // deleting them again, and the two mark lists are emptied with it to stay the same length.
    for (CButtoncase* record : m_Squares)
        delete record;
    m_Squares.clear();
    m_Closed.clear();
    m_Highlighted.clear();
    CFairpickScreen::Destroy();
}
