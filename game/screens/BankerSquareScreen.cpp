/*
 * Draws the boxes board and turns the mouse into moves on it. The line and box states live in the
 * logic; the board element reads them at each draw and is told the hovered line by the screen. On
 * the player's turn, Tick takes the pointer through HoverLineAt, the element's pick ray and
 * PickEdge to a line, and a select hands that line to the logic. Picking and drawing use the same
 * grid, so the two agree. Hover kind 4 means no line.
 */
#include "game/screens/BankerSquareScreen.h"

#include "assets/SourceDataSet.h"
#include "core/InputMan.h"
#include "core/Random.h"
#include "core/math/RayInfo.h"
#include "game/rules/BankerSquareLogic.h"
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
#include "ui/BaseUIContainer.h"
#include "ui/UIAttachPoint.h"
#include "ui/UINode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Indexed by CBankerUIElement::Material, so the order here must follow that enum.
const char* const kSquarePictures[CBankerUIElement::kMaterialCount] = {
    "DATA/UI/ingame/TheBankersASquare/Square_Banker.tga",
    "DATA/UI/ingame/TheBankersASquare/Square_Player.tga",
    "DATA/UI/ingame/TheBankersASquare/Bar_normal.tga",
    "DATA/UI/ingame/TheBankersASquare/bar_hilight.tga",
    "DATA/UI/ingame/TheBankersASquare/bar_red_hilight.tga",
    "DATA/UI/ingame/TheBankersASquare/Peg.tga",
};
constexpr uint32_t kSquareBlendMode = 512;
constexpr uint32_t kSquareColour = 0xFF808080u;
} // namespace

CBankerUIElement::CBankerUIElement(const float box[6], int32_t attachIndex,
                                   CBankerSquareLogic* logic)
    : m_AttachIndex(attachIndex), m_pLogic(logic)
{
    std::copy_n(box, 6, m_Box);
    SetName("banker_board");
    for (int32_t i = 0; i < kMaterialCount; ++i)
        m_pMaterials[i] =
            CFairpickScreen::FindBlendedMaterial(kSquarePictures[i], kSquareBlendMode);
    if (CMaterial* peg = m_pMaterials[kPeg])
        peg->m_MaterialFlags = (peg->m_MaterialFlags | 0x30000u) & ~0xC0000u;
    CFairpickScreen::ClearFlatQuad(m_Quad, kSquareColour);
}

void CBankerUIElement::SetHover(int32_t kind, int32_t row, int32_t column)
{
    m_HoverKind = kind;
    m_HoverRow = row;
    m_HoverColumn = column;
}

// Picks the picture of a lit or hovered line. While shuffling it is rolled anew for each line at
// each draw, so the lines flicker independently; otherwise it is red on the banker's turn, except
// while celebrating.
CMaterial* CBankerUIElement::LitMaterial() const
{
    const int32_t phase = m_pLogic ? m_pLogic->GetPhase() : -1;
    if (phase == CBankerSquareLogic::kPhaseCelebrate)
        return m_pMaterials[kLitLine];
    if (phase == CBankerSquareLogic::kPhaseShuffle)
        return m_pMaterials[EngineRand() % 2 ? kLitLine : kRedLine];
    return m_pMaterials[m_pLogic && m_pLogic->IsBankersTurn() ? kRedLine : kLitLine];
}

void CBankerUIElement::RenderSelectionBox(CRenderContext& context)
{
    if (!m_pLogic || !m_pNode || IsHidden())
        return;
    CXForm world;
    m_pNode->GetAttachPointWorldMatrix(m_AttachIndex, world);
    context.SetWorldTransform(&world);
    const int32_t w = m_pLogic->GetWidth();
    const int32_t h = m_pLogic->GetHeight();
    UpdateGridSizes();

    for (int32_t c = 0; c < w; ++c)
        for (int32_t r = 0; r < h; ++r)
        {
            const int32_t owner = m_pLogic->GetSquareOwner(r, c);
            if (owner == 1 || owner == 2)
                DrawPiece(context, kPieceBox, m_pMaterials[owner == 1 ? kPlayerBox : kBankerBox], r,
                          c, false);
        }
    for (int32_t r = 0; r <= h; ++r)
        for (int32_t c = 0; c <= w; ++c)
            DrawPiece(context, kPiecePeg, m_pMaterials[kPeg], r, c, false);
    for (int32_t c = 0; c < w; ++c)
        for (int32_t r = 0; r <= h; ++r)
        {
            const int32_t line = m_pLogic->GetHorizontalLine(r, c);
            const bool hovered = m_HoverKind == 2 && m_HoverRow == r && m_HoverColumn == c;
            // State 1 is lit and 2 is drawn. The hover is tested first, so it would hide a drawn
            // line; HoverLineAt refuses those.
            if (line == 1 || hovered)
                DrawPiece(context, kPieceHorizontal, LitMaterial(), r, c, false);
            else if (line == 2)
                DrawPiece(context, kPieceHorizontal, m_pMaterials[kDrawnLine], r, c, false);
        }
    for (int32_t c = 0; c <= w; ++c)
        for (int32_t r = 0; r < h; ++r)
        {
            const int32_t line = m_pLogic->GetVerticalLine(r, c);
            const bool hovered = m_HoverKind == 1 && m_HoverRow == r && m_HoverColumn == c;
            if (line == 1 || hovered)
                DrawPiece(context, kPieceVertical, LitMaterial(), r, c, true);
            else if (line == 2)
                DrawPiece(context, kPieceVertical, m_pMaterials[kDrawnLine], r, c, true);
        }
    context.SetWorldTransform(nullptr);
}

// The box gives min before max, so steps and offsets come out negative. For y from -100 to 100 and
// height 4, stepRow is -200 / 4 * 0.92 = -46 and offsetRow is -92, so rows 0 to 4 lie at p = -92
// to 92, centred on the attach point.
CBankerGrid CBankerGrid::FromBox(const float box[6], int32_t width, int32_t height)
{
    const int32_t w = std::max(width, 1);
    const int32_t h = std::max(height, 1);
    CBankerGrid grid;
    grid.stepRow = (box[1] - box[4]) / float(h) * 0.92f;
    grid.stepColumn = (box[2] - box[5]) / float(w) * 0.92f;
    grid.offsetRow = (box[1] - box[4]) * 0.46f;
    grid.offsetColumn = (box[2] - box[5]) * 0.46f;
    return grid;
}

// Steps are normally negative, so their size is tested without the sign. An infinite step would
// pass that test, which is why finiteness is checked as well.
bool CBankerGrid::IsUsable() const
{
    return std::isfinite(offsetRow) && std::isfinite(offsetColumn) &&
           std::fabs(stepRow) >= kMinStep && std::fabs(stepColumn) >= kMinStep &&
           std::isfinite(stepRow) && std::isfinite(stepColumn);
}

// Undoes the placement in DrawPiece. With stepRow -46 and offsetRow -92, p = 0 gives row -92 / -46
// = 2, the middle of a board 4 high, and p = -92 gives row 0.
bool CBankerGrid::PlaneToGrid(float p, float q, float& row, float& column) const
{
    if (!IsUsable())
        return false;
    const float r = (-p + offsetRow) / stepRow;
    const float c = (q + offsetColumn) / stepColumn;
    if (!std::isfinite(r) || !std::isfinite(c))
        return false;
    row = r;
    column = c;
    return true;
}

// Runs before each draw and each pick, so a changed board size takes effect at once. Without a
// logic the box counts as one square.
void CBankerUIElement::UpdateGridSizes()
{
    m_Grid = CBankerGrid::FromBox(m_Box, m_pLogic ? m_pLogic->GetWidth() : 1,
                                  m_pLogic ? m_pLogic->GetHeight() : 1);
}

bool CBankerUIElement::ScreenToGrid(float x, float y, float& row, float& column)
{
    CBaseUIContainer* container = GetContainer();
    if (!m_pLogic || !m_pNode || !container)
        return false;
    RayInfo ray;
    if (!container->MakePickRay(x, y, ray))
        return false;
    UpdateGridSizes();
    if (!m_Grid.IsUsable())
        return false;
    // The pieces lie in the attach point's plane x = 0, at (0, -u, v):
    // solve start + t d = position + p row1 + q row2 for p and q.
    CXForm frame;
    m_pNode->GetAttachPointWorldMatrix(m_AttachIndex, frame);
    const CVector3 d = ray.m_End - ray.m_Start;
    const CVector3 a = frame.Row(1);
    const CVector3 b = frame.Row(2);
    const CVector3 rhs = ray.m_Start - frame.position;
    const CVector3 normal = Vec3Cross(a, b);
    const float denominator = Vec3Dot(d, normal);
    if (std::fabs(denominator) < 1e-12f)
        return false;
    const float t = -Vec3Dot(rhs, normal) / denominator;
    const CVector3 hit = rhs + d * t; // on the plane, from its origin
    // hit = p a + q b: the 2 x 2 system of the plane's own axes.
    const float aa = Vec3Dot(a, a);
    const float ab = Vec3Dot(a, b);
    const float bb = Vec3Dot(b, b);
    const float ha = Vec3Dot(hit, a);
    const float hb = Vec3Dot(hit, b);
    // Solving with dot products allows for scaled or skewed rows. With perpendicular unit rows,
    // det is 1 and p and q are just ha and hb.
    const float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-12f)
        return false;
    const float p = (ha * bb - hb * ab) / det;
    const float q = (hb * aa - ha * ab) / det;
    return m_Grid.PlaneToGrid(p, q, row, column);
}

void CBankerUIElement::DrawPiece(CRenderContext& context, int32_t type, CMaterial* material,
                                 int32_t row, int32_t column, bool turned)
{
    if (!material)
        return;
    const float sR = m_Grid.stepRow;
    const float sC = m_Grid.stepColumn;
    const float uS = float(row) * sR - m_Grid.offsetRow;
    const float vS = float(column) * sC - m_Grid.offsetColumn;
    // The u and v spans of each piece, in steps from its grid point.
    static const float kSpans[4][4] = {
        {0.1f, 0.9f, 0.1f, 0.9f},       // box
        {0.15f, 0.85f, -0.1f, 0.1f},    // vertical line
        {-0.1f, 0.1f, 0.15f, 0.85f},    // horizontal line
        {-0.21f, 0.21f, -0.21f, 0.21f}, // peg
    };
    const float* span = kSpans[type];
    const float ua = uS + span[0] * sR;
    const float ub = uS + span[1] * sR;
    const float va = vS + span[2] * sC;
    const float vb = vS + span[3] * sC;
    const float positions[4][2] = {{-ua, vb}, {-ub, vb}, {-ub, va}, {-ua, va}};
    static const float kPlain[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const float kTurned[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    // The turned set moves each corner's coordinates on by one, a quarter turn, so the same line
    // picture serves vertical and horizontal lines.
    const float(*uv)[2] = turned ? kTurned : kPlain;
    CFairpickScreen::FillFlatQuad(m_Quad, 0.0f, positions, uv, kSquareColour);
    context.DrawQuad(m_Quad, material, nullptr, true);
}

CBankerSquareScreen::CBankerSquareScreen(CBankerSquareLogic* logic) : m_pLogic(logic) {}

CBankerSquareScreen::~CBankerSquareScreen() = default;

void CBankerSquareScreen::Build()
{
    m_pMainGroup = LoadBoardFor(kMeshPath, m_pLogic);
    if (m_pMainGroup)
    {
        m_pBankerScore = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_bankerscore");
        m_pPlayerScore = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_yourscore");
        m_pMessage = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_textcrawl");
    }
    // Without the attach point the board has no place: no board element.
    if (auto* board = PlaceBoardElement(
            [this](const CBoardBox& box)
            { return new CBankerUIElement(box.m_Corners, box.m_AttachIndex, m_pLogic); }))
        m_pBoard = board;
}

// The click is tested after the hover is updated, so the move is the line under the pointer in
// this very tick.
void CBankerSquareScreen::Tick(float seconds)
{
    if (!m_pMainGroup)
    {
        C3DUIActionLayer::Tick(seconds);
        return;
    }
    const CBoardPointer pointer = TickBoardPointer(seconds);
    CInputMan* input = pointer.m_pInput;
    if (m_pLogic && m_pLogic->GetPhase() == CBankerSquareLogic::kPhasePlayer &&
        !pointer.m_bPopupOpen)
    {
        HoverLineAt(pointer.m_X, pointer.m_Y);
        if (input && input->IsControlActive(kSelectControl, 0) && m_HoverKind != 4)
        {
            m_pLogic->SetLastMove(m_HoverKind, m_HoverRow, m_HoverColumn);
            // Must follow SetLastMove, which needs the hovered kind this clears. It also drops a
            // rollover sound still waiting to play.
            ResetTurnState();
        }
    }
    // State 0 is no hover, 1 a hover just begun and 2 one whose sound was asked for, so the sound
    // comes once per hover, not every tick.
    if (m_HoverState == 1)
    {
        m_HoverState = 2;
        if (m_pLogic)
            m_pLogic->PlayEffectByName("gen_case_rollover", true);
    }
}

// Clears the screen's hover and the board's copy together. The screen's row and column keep old
// values, which count only while the kind is not 4.
void CBankerSquareScreen::ClearHover()
{
    m_HoverKind = 4;
    m_HoverState = 0;
    if (m_pBoard)
        m_pBoard->SetHover(4, 0, 0);
}

int32_t CBankerSquareScreen::PickEdge(float row, float column, int32_t width, int32_t height,
                                      int32_t& r, int32_t& c)
{
    r = 0;
    c = 0;
    // No row or column a step or more off the board picks a line (the
    // tests below would refuse it), and only these fit an int32_t: the
    // rest is refused before it is converted. NaN fails every comparison.
    if (!(double(row) > -1.0 && double(row) < double(height) + 1.0 && double(column) > -1.0 &&
          double(column) < double(width) + 1.0))
        return 4;
    const float nearRow = std::round(row);
    const float nearColumn = std::round(column);
    const float offRow = std::fabs(row - nearRow);
    const float offColumn = std::fabs(column - nearColumn);
    // The nearer of the two lines through the cell's corner, unless the
    // point sits on a peg or too far out in a box.
    if (offColumn <= offRow)
    {
        // Along the rows, between pegs (r, c) and (r + 1, c).
        r = int32_t(std::floor(row));
        c = int32_t(nearColumn);
        // There is one more column line than boxes across, hence c <= width but r < height. Row
        // 4.3 on a board 4 high passes the first check and floors to 4, where no edge starts.
        if (offRow > kPegReach && offColumn < kEdgeReach && r >= 0 && r < height && c >= 0 &&
            c <= width)
            return CBankerSquareBoard::kVertical;
    }
    else
    {
        // Along the columns, between pegs (r, c) and (r, c + 1).
        r = int32_t(nearRow);
        c = int32_t(std::floor(column));
        if (offColumn > kPegReach && offRow < kEdgeReach && r >= 0 && r <= height && c >= 0 &&
            c < width)
            return CBankerSquareBoard::kHorizontal;
    }
    r = 0;
    c = 0;
    return 4;
}

void CBankerSquareScreen::HoverLineAt(int32_t x, int32_t y)
{
    if (!m_pLogic)
        return;
    // The pick ray takes the point on the screen the UI draws on.
    float width = 0.0f;
    float height = 0.0f;
    GetScreenSizeF(width, height);
    // x and y come in 800 x 600 layout pixels: on a screen 1024 wide, x = 400 becomes 400 * 1024 /
    // 800 = 512.
    const float sx = width > 0.0f ? float(x) * width / 800.0f : float(x);
    const float sy = height > 0.0f ? float(y) * height / 600.0f : float(y);
    float row = 0.0f;
    float column = 0.0f;
    int32_t r = 0;
    int32_t c = 0;
    int32_t kind = 4;
    if (m_pBoard && m_pBoard->ScreenToGrid(sx, sy, row, column))
        kind = PickEdge(row, column, m_pLogic->GetWidth(), m_pLogic->GetHeight(), r, c);
    if (kind == CBankerSquareBoard::kVertical && m_pLogic->GetVerticalLine(r, c) == 2)
        kind = 4;
    if (kind == CBankerSquareBoard::kHorizontal && m_pLogic->GetHorizontalLine(r, c) == 2)
        kind = 4;
    if (kind == 4)
    {
        ResetTurnState();
        return;
    }
    m_HoverKind = kind;
    m_HoverRow = r;
    m_HoverColumn = c;
    if (m_pBoard)
        m_pBoard->SetHover(kind, r, c);
    // Only a hover that starts from nothing asks for the sound; sliding straight from one line to
    // another leaves the state at 2.
    if (m_HoverState == 0)
        m_HoverState = 1;
}

void CBankerSquareScreen::HandleInputEvent(CInputEvent* event)
{
    if (m_pMainGroup)
        CFairpickScreen::HandleInputEvent(event);
}

// The UI manager owns the board element, so it is not deleted here. Its logic pointer is cleared
// instead, and a draw after that returns early.
void CBankerSquareScreen::Destroy()
{
    m_pMainGroup = nullptr;
    m_pLogic = nullptr;
    if (m_pBoard)
        m_pBoard->SetLogic(nullptr);
    m_pBoard = nullptr;
    m_pBankerScore = m_pPlayerScore = m_pMessage = nullptr;
    StopBoxMovie(m_pForegroundMovieBox);
    CFairpickScreen::Destroy();
}

void CBankerSquareScreen::ShowScores(int32_t playerCount, int32_t bankerCount)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%i", playerCount);
    WriteFieldText(m_pPlayerScore, text);
    std::snprintf(text, sizeof(text), "%i", bankerCount);
    WriteFieldText(m_pBankerScore, text);
}

void CBankerSquareScreen::ShowMessage(const char* text)
{
    WriteFieldText(m_pMessage, text);
}

// Blue stands for the player and red for the banker. A turn change queues the flip before the
// colour; setDirectly queues blue whatever playerTurn says.
void CBankerSquareScreen::ShowTurnIndicator(bool playerTurn, bool setDirectly)
{
    auto* flip = FindElementAs<CUINode>(Get3DUIManager(), "flip");
    if (!flip)
        return;
    if (setDirectly)
    {
        flip->QueueAnimation("blue", true, 1.0f, false);
        return;
    }
    flip->QueueTransition(playerTurn ? "flipback" : "flip", false, 1.0f, false);
    flip->QueueAnimation(playerTurn ? "blue" : "red", false, 1.0f, false);
}

// roundIndex counts from 0, so index 0 queues round1, for a hidden banner too.
void CBankerSquareScreen::ShowRoundBanner(int32_t roundIndex, bool hidden)
{
    auto* round = FindElementAs<CUINode>(Get3DUIManager(), "round");
    if (!round)
        return;
    round->SetState(hidden ? UIState::kHidden : UIState::kNormal);
    char name[24];
    std::snprintf(name, sizeof(name), "round%d", roundIndex + 1);
    round->QueueAnimation(name, true, 0.0f, false);
}

// Resets all undrawn lines, lighting about half of those in the first count / 2 columns when
// random is set: count 5 gives columns 0 and 1. Drawn lines, state 2, are kept.
void CBankerSquareScreen::RandomizeBoardEdges(int32_t count, bool random)
{
    if (!m_pLogic)
        return;
    const int32_t w = m_pLogic->GetWidth();
    const int32_t h = m_pLogic->GetHeight();
    auto pick = [&](int32_t column) { return random && column < count / 2 && EngineRand() % 2; };
    for (int32_t c = 0; c < w; ++c)
        for (int32_t r = 0; r <= h; ++r)
            if (m_pLogic->GetHorizontalLine(r, c) != 2)
                m_pLogic->SetHorizontalLine(r, c, pick(c) ? 1 : 0);
    for (int32_t c = 0; c <= w; ++c)
        for (int32_t r = 0; r < h; ++r)
            if (m_pLogic->GetVerticalLine(r, c) != 2)
                m_pLogic->SetVerticalLine(r, c, pick(c) ? 1 : 0);
}

void CBankerSquareScreen::RandomizeAllEdges()
{
    if (!m_pLogic)
        return;
    const int32_t w = m_pLogic->GetWidth();
    const int32_t h = m_pLogic->GetHeight();
    for (int32_t c = 0; c < w; ++c)
        for (int32_t r = 0; r <= h; ++r)
            m_pLogic->SetHorizontalLine(r, c, EngineRand() % 2 ? 1 : 0);
    for (int32_t c = 0; c <= w; ++c)
        for (int32_t r = 0; r < h; ++r)
            m_pLogic->SetVerticalLine(r, c, EngineRand() % 2 ? 1 : 0);
}

void CBankerSquareScreen::ResetTurnState()
{
    ClearHover();
}
