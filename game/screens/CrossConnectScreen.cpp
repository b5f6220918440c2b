/*
 * Draws a snake game's board and turns mouse and arrow-key input into moves for its logic object.
 * Build loads the mesh, finds the movies and text fields and places a board element holding the
 * same logic pointer as the screen. On each tick the pointer position becomes a grid cell, which
 * goes to the board as the hover and, on a new press, to the logic as a move. The board keeps no
 * game state: each draw asks the logic again for phase, cells, exit and snakes. Destroy has to cut
 * the board's logic pointer before the screen lets go of the board.
 */
#include "game/screens/CrossConnectScreen.h"

#include "assets/SourceDataSet.h"
#include "core/InputEvent.h"
#include "core/InputMan.h"
#include "core/Localization.h"
#include "core/Random.h"
#include "game/rules/CrossConnectLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PopupElements.h"
#include "mesh/AttachPoint.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "render/RenderContext.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIAttachPoint.h"
#include "ui/UIMovie.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The order must match the Material enum, since grid cell values and snake pieces are used
// directly as indices here: cell value 3 shows "50", and kBankerCorner (11) shows "Banker_Corner".
const char* const kCrossPictures[CCrossConnectUIElement::kMaterialCount] = {"blank",
                                                                            "10",
                                                                            "25",
                                                                            "50",
                                                                            "75",
                                                                            "100",
                                                                            "Player_selected",
                                                                            "Player_Trail",
                                                                            "Player_Corner",
                                                                            "Banker_selected",
                                                                            "Banker_Trail",
                                                                            "Banker_Corner",
                                                                            "End"};
constexpr uint32_t kCrossBlendMode = 512;
constexpr uint32_t kCrossPlain = 0xFF808080u;
constexpr uint32_t kCrossLit = 0xFFA0A0A0u;
constexpr uint32_t kCrossHover = 0xFFE0E0E0u;
constexpr uint32_t kCrossExitLit = 0xFFC0C0C0u;
// Shared by every board: the marked cells and the exit blink together.
float g_CrossBlinkTimer = 0.0f;

// Direction of travel from (ax, ay) to (bx, by).
int32_t CrossDirection(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    // Meant for neighbouring cells: x is compared first, so y counts only within one column. Rows
    // grow downwards, so a larger y is kDown. Two equal points give kUp.
    if (ax == bx)
        return by > ay ? CCrossConnectUIElement::kDown : CCrossConnectUIElement::kUp;
    return bx > ax ? CCrossConnectUIElement::kRight : CCrossConnectUIElement::kLeft;
}
} // namespace

CCrossConnectUIElement::CCrossConnectUIElement(const float box[6], int32_t attachIndex,
                                               CCrossConnectLogic* logic)
    : m_AttachIndex(attachIndex), m_pLogic(logic)
{
    std::copy_n(box, 6, m_Box);
    SetName("crossconnect_board");
    for (int32_t i = 0; i < kMaterialCount; ++i)
    {
        CMaterial* material =
            CFairpickScreen::FindBoardPicture("CrossConnect", kCrossPictures[i], kCrossBlendMode);
        if (material)
            material->m_MaterialFlags = (material->m_MaterialFlags | 0x30000u) & ~0xC0000u;
        // A picture that was not found stays null in its slot, and DrawCell then skips the cells
        // that use it.
        m_pMaterials[i] = material;
    }
    CFairpickScreen::ClearFlatQuad(m_Quad, kCrossPlain);
}

void CCrossConnectUIElement::SetHover(int32_t x, int32_t y)
{
    // The pair -1, -1 means no hover, as no drawn cell has negative coordinates.
    m_HoverX = x;
    m_HoverY = y;
}

CCrossConnectUIElement::CPiece
CCrossConnectUIElement::GetSnakePiece(const CCrossConnectLogic& logic, int32_t snake, int32_t index)
{
    CPiece piece;
    int32_t x = 0;
    int32_t y = 0;
    // A missing segment returns the default piece with material -1, which the drawing loop takes
    // as the end of the snake.
    if (!logic.GetSnakeSegment(snake, index, x, y))
        return piece;
    // Head, trail and corner pictures follow one another in the enum, so head + 1 is the trail and
    // head + 2 the corner of the same snake: 6, 7, 8 for the player and 9, 10, 11 for the banker.
    const int32_t head = snake == 0 ? kPlayerHead : kBankerHead;
    int32_t nx = 0;
    int32_t ny = 0;
    const bool hasNext = logic.GetSnakeSegment(snake, index + 1, nx, ny);
    // Segment 0 is the head, so index + 1 lies behind this one and the step from there to here is
    // the incoming direction. A snake of one segment has nothing behind its head and faces right.
    const int32_t incoming = hasNext ? CrossDirection(nx, ny, x, y) : kRight;
    if (index == 0)
        return {head, incoming};
    int32_t px = 0;
    int32_t py = 0;
    logic.GetSnakeSegment(snake, index - 1, px, py);
    const int32_t outgoing = CrossDirection(x, y, px, py);
    // The tail has no incoming step, so it is drawn as a straight trail along its outgoing one.
    // Equal directions also make a straight piece; what remains is a turn.
    if (!hasNext || incoming == outgoing)
        return {head + 1, hasNext ? incoming : outgoing};
    // Corner turns by incoming (rows) and outgoing (columns) direction.
    static constexpr int32_t kCorner[4][4] = {
        {0, 2, 0, 3}, // down
        {0, 0, 3, 0}, // right
        {0, 1, 0, 0}, // up
        {1, 0, 2, 0}, // left
    };
    // Two turns that join the same pair of sides share a rotation. Moving right (1) then up (2)
    // reads row 1, column 2 and gives 3; moving down (0) then left (3) joins the same left and
    // upper sides and gives 3 too.
    return {head + 2, kCorner[incoming][outgoing]};
}

void CCrossConnectUIElement::RenderSelectionBox(CRenderContext& context)
{
    // After the screen's Destroy the logic is null, so a board still held by the UI manager draws
    // nothing.
    if (!m_pLogic || !m_pNode || IsHidden())
        return;
    const int32_t n = m_pLogic->GetSize();
    if (n < 1)
        return;
    CXForm world;
    m_pNode->GetAttachPointWorldMatrix(m_AttachIndex, world);
    context.SetWorldTransform(&world);
    // Steps and half extents are refreshed on each draw because the grid size comes from the
    // logic; DrawCell relies on them. Both come from the same corner difference and share its
    // sign, so the grid stays centred on the attach point whichever corner is larger.
    m_StepX = (m_Box[1] - m_Box[4]) / float(n);
    m_StepY = (m_Box[2] - m_Box[5]) / float(n);
    m_OffsetX = (m_Box[1] - m_Box[4]) * 0.5f;
    m_OffsetY = (m_Box[2] - m_Box[5]) * 0.5f;
    const int32_t phase = m_pLogic->GetPhase();
    const float blink = CCrossConnectScreen::GetBlinkTimer();
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            const int32_t state = m_pLogic->GetCellState(x, y);
            if (state == CCrossConnectLogic::kOutside)
                continue;
            uint32_t colour = kCrossPlain;
            if (phase == CCrossConnectLogic::kPhaseIntro)
            {
                // Rows above the intro step flicker: each of their cells draws a new random number
                // per frame and is lit about half the time. The lit area grows downwards as the
                // step rises.
                if (y < m_pLogic->GetIntroStep() && EngineRand() % 2)
                    colour = kCrossLit;
            }
            else if (state == CCrossConnectLogic::kMarked)
            {
                // The hovered cell keeps its brighter colour through the blink. The other marked
                // cells are lit for the first 0.66 of the timer's one-second run.
                if (x == m_HoverX && y == m_HoverY)
                    colour = kCrossHover;
                else if (blink < 0.66f)
                    colour = kCrossLit;
            }
            // This comes after the choices above and replaces them, so on a win the whole board
            // flickers at random, marked and hovered cells included.
            if (phase == CCrossConnectLogic::kPhaseWon)
                colour = EngineRand() % 2 ? kCrossLit : kCrossPlain;
            const int32_t type = m_pLogic->GetGridCell(x, y);
            if (type >= 0 && type < kMaterialCount)
                DrawCell(context, type, x, y, colour, 0);
        }
    // Cells, exit and snakes lie in one plane and are drawn in that order, so the exit goes over
    // its cell and the snakes over both. In the won phase the timer restarts after 0.5 and stays
    // below 0.66, so an exit whose point goal is reached stays lit instead of blinking.
    DrawCell(context, kEnd, m_pLogic->GetExitX(), m_pLogic->GetExitY(),
             m_pLogic->IsPointGoalReached() && blink < 0.66f ? kCrossExitLit : kCrossPlain, 0);
    for (int32_t snake = 0; snake < 2; ++snake)
        for (int32_t i = 0; i < CCrossConnectLogic::kMaxSegments; ++i)
        {
            // Segments are taken from the head backwards until the first missing one, with
            // kMaxSegments as the upper bound.
            const CPiece piece = GetSnakePiece(*m_pLogic, snake, i);
            if (piece.material < 0)
                break;
            int32_t x = 0;
            int32_t y = 0;
            m_pLogic->GetSnakeSegment(snake, i, x, y);
            DrawCell(context, piece.material, x, y, kCrossPlain, piece.rotation);
        }
    // The world matrix is a local variable, so the context must not keep using it after this
    // function returns.
    context.SetWorldTransform(nullptr);
}

void CCrossConnectUIElement::DrawCell(CRenderContext& context, int32_t material, int32_t x,
                                      int32_t y, uint32_t colour, int32_t rotation)
{
    CMaterial* picture = GetMaterial(material);
    if (!picture)
        return;
    // Cell coordinates are moved so that the grid's middle is at zero, then x is negated for the
    // quad. With an extent of 12 and 12 cells, column 0 runs from u0 = -6 to u1 = -5 and is drawn
    // between 6 and 5.
    const float u0 = float(x) * m_StepX - m_OffsetX;
    const float u1 = u0 + m_StepX;
    const float w0 = float(y) * m_StepY - m_OffsetY;
    const float w1 = w0 + m_StepY;
    const float positions[4][2] = {{-u0, w1}, {-u1, w1}, {-u1, w0}, {-u0, w0}};
    static const float kTurns[4][4][2] = {
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
        {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
        {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
        {{1, 0}, {1, 1}, {0, 1}, {0, 0}},
    };
    // Each row of the table moves the texture corners on by one, a quarter turn per step, while
    // the quad itself stays put. The mask keeps the index within the four rows.
    const float(*uv)[2] = kTurns[rotation & 3];
    CFairpickScreen::FillFlatQuad(m_Quad, 0.0f, positions, uv, colour);
    context.DrawQuad(m_Quad, picture, nullptr, true);
}

CCrossConnectScreen::CCrossConnectScreen(CCrossConnectLogic* logic) : m_pLogic(logic) {}

CCrossConnectScreen::~CCrossConnectScreen() = default;

float CCrossConnectScreen::GetBlinkTimer()
{
    return g_CrossBlinkTimer;
}

void CCrossConnectScreen::Build()
{
    // Forgetting the column is enough to make the next marked cell count as new, because found
    // cells have x of 0 or more.
    m_LastX = -1;
    m_pMainGroup = LoadBoardFor(kMeshPath, m_pLogic);
    if (m_pMainGroup)
    {
        FindBoardMovies(m_pMainGroup, m_pMovieBox, m_pFrameMovie);
        m_pRoundsField = FindClearedField(m_pMainGroup, "textfield_rounds");
        m_pScoreField = FindClearedField(m_pMainGroup, "textfield_score");
        m_pTurnField = FindClearedField(m_pMainGroup, "textfield_turn");
        m_pGoalField = FindClearedField(m_pMainGroup, "textfield_Goal");
    }
    // Without the attach point the board has no place: no board element.
    if (auto* board = PlaceBoardElement(
            [this](const CBoardBox& box)
            { return new CCrossConnectUIElement(box.m_Corners, box.m_AttachIndex, m_pLogic); }))
        m_pBoard = board;
}

void CCrossConnectScreen::SetGridSize(int32_t n)
{
    if (n < 1)
        return;
    // The division is between integers, so cells are whole pixels and the remainder is left unused
    // at the right and bottom. For n = 12, 416 / 12 gives 34 and 400 / 12 gives 33, so the grid
    // covers 408 x 396 pixels.
    m_CellWidth = float(kAreaWidth / n);
    m_CellHeight = float(kAreaHeight / n);
}

bool CCrossConnectScreen::FindCellAt(int32_t x, int32_t y, int32_t& cx, int32_t& cy) const
{
    cx = -1;
    cy = -1;
    const int32_t n = m_pLogic ? m_pLogic->GetSize() : 0;
    // The left and top edges belong to the grid, the right and bottom ones do not. With 12 cells
    // of 34 pixels, x from 187 to 594 is inside, and x = 255 gives (255 - 187) / 34 = column 2.
    // This keeps both results within 0 to n - 1.
    if (n < 1 || float(x) < float(kAreaLeft) || float(y) < float(kAreaTop) ||
        float(x) >= float(kAreaLeft) + float(n) * m_CellWidth ||
        float(y) >= float(kAreaTop) + float(n) * m_CellHeight)
        return false;
    cx = int32_t(float(x - kAreaLeft) / m_CellWidth);
    cy = int32_t(float(y - kAreaTop) / m_CellHeight);
    return true;
}

void CCrossConnectScreen::Tick(float seconds)
{
    const CBoardPointer pointer = TickBoardPointer(seconds);
    // The hover is cleared first and set again below, so it goes out by itself when the phase
    // changes, a popup opens or the pointer leaves the marked cells.
    if (m_pBoard)
        m_pBoard->SetHover(-1, -1);
    const int32_t phase = m_pLogic ? m_pLogic->GetPhase() : -1;
    if (phase == CCrossConnectLogic::kPhasePlayer && !pointer.m_bPopupOpen)
    {
        int32_t cx = -1;
        int32_t cy = -1;
        bool found = false;
        // Leaving the grid forgets the last cell, so coming back to it plays the rollover sound
        // again. Crossing an unmarked cell inside the grid does not forget it.
        if (!FindCellAt(pointer.m_X, pointer.m_Y, cx, cy))
            m_LastX = -1;
        else if (m_pLogic->GetCellState(cx, cy) == CCrossConnectLogic::kMarked)
        {
            found = true;
            if (m_pBoard)
                m_pBoard->SetHover(cx, cy);
            if (cx != m_LastX || cy != m_LastY)
            {
                m_pLogic->PlayEffectByName("gen_case_rollover", true);
                m_LastX = cx;
                m_LastY = cy;
            }
        }
        // Without input the latch holds as it is.
        if (pointer.m_pInput && TakeNewPress(pointer.m_pInput, m_bMouseLatch) && found)
            m_pLogic->MovePlayerTo(cx, cy);
    }
    g_CrossBlinkTimer += seconds;
    // The blink runs in every phase, in a run half as long once the game is won. It restarts from
    // zero, dropping any overshoot.
    if (g_CrossBlinkTimer > (phase == CCrossConnectLogic::kPhaseWon ? 0.5f : 1.0f))
        g_CrossBlinkTimer = 0.0f;
}

void CCrossConnectScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    // Outside the player's phase the event goes just to the common elements; the base handler and
    // the arrow keys are skipped.
    if (!m_pLogic || m_pLogic->GetPhase() != CCrossConnectLogic::kPhasePlayer)
    {
        if (m_pCommonElements)
            m_pCommonElements->ProcessSingleCommand(*event);
        return;
    }
    CFairpickScreen::HandleInputEvent(event);
    // Only a key's event carries a key code; a pointer's x is a position.
    if (event->m_Control != kTypedKeyControl || (event->m_Flags & kInputFlagRelease))
        return;
    int32_t x = 0;
    int32_t y = 0;
    m_pLogic->GetPlayerHead(x, y);
    switch (int32_t(event->m_X))
    {
    case kKeyLeft:
        --x;
        break;
    case kKeyUp:
        --y;
        break;
    case kKeyRight:
        ++x;
        break;
    case kKeyDown:
        ++y;
        break;
    default:
        return;
    }
    // The arrow keys follow the same rule as the mouse: the target must be marked. Any other
    // neighbour leaves the head where it is.
    if (m_pLogic->GetCellState(x, y) != CCrossConnectLogic::kMarked)
        return;
    m_pLogic->MovePlayerTo(x, y);
    // The cell moved to counts as already visited, so a pointer resting on it does not set off the
    // rollover sound.
    m_LastX = x;
    m_LastY = y;
}

void CCrossConnectScreen::Destroy()
{
    // A null group makes NeedsBuild true again and turns UpdateStatus into a no-op.
    m_pMainGroup = nullptr;
    m_pLogic = nullptr;
    // The UI manager owns the board, so it is not deleted here. It must lose its logic pointer
    // while the screen can still reach it.
    if (m_pBoard)
        m_pBoard->SetLogic(nullptr);
    m_pBoard = nullptr;
    StopBoxMovie(m_pMovieBox);
    StopBoxMovie(m_pFrameMovie);
    m_pMovieBox = m_pFrameMovie = nullptr;
    m_pRoundsField = m_pScoreField = m_pTurnField = m_pGoalField = nullptr;
    CFairpickScreen::Destroy();
}

void CCrossConnectScreen::UpdateStatus(int32_t roundIndex, int32_t cash, bool bankersTurn,
                                       int32_t goal)
{
    if (!m_pMainGroup)
        return;
    char text[kMaxMoneyTextLength + 1];
    // The round index counts from zero and is shown from one: index 0 reads "1".
    std::snprintf(text, sizeof(text), "%d", roundIndex + 1);
    WriteFieldText(m_pRoundsField, text);
    FormatMoney(text, double(cash), false, true, true, -1);
    WriteFieldText(m_pScoreField, text);
    WriteFieldText(m_pTurnField, bankersTurn ? "Banker's Turn" : "Your Turn");
    FormatMoney(text, double(goal), false, true, true, -1);
    WriteFieldText(m_pGoalField, text);
}
