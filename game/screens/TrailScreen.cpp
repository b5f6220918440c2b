/*
 * Draws the bridge game's board as flat quads and turns the cursor into a bridge position the
 * player may build on. CTrailScreen::Tick finds the free bridge under the cursor, hands it to the
 * board element as the hover and, on a new press, to the logic as a move. The element keeps no
 * copy of the position: at each draw it asks the logic to classify every type and cell. Drawing
 * and hit test work in different units but share the same peg factor, so a change to the layout of
 * one has to be made in the other too.
 */
#include "game/screens/TrailScreen.h"

#include "assets/SourceDataSet.h"
#include "core/InputMan.h"
#include "core/Localization.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/TrailBlazerLogic.h"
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
// The order has to match the Material enum, since the constructor stores each picture under its
// index here and DrawPiece picks by the enum's values.
const char* const kTrailPictures[CTrailUIElement::kMaterialCount] = {"Line_Red", "Line_Blue",
                                                                     "Peg_Red", "Peg_Blue"};
constexpr uint32_t kTrailBlendMode = 512;
// Both tables hold fractions of the distance between two pegs of one colour, with one entry per
// board size from 4 to 9.
constexpr float kTrailPegFactors[6] = {0.20f, 0.22f, 0.24f, 0.26f, 0.28f, 0.30f};
constexpr float kTrailWidthFactors[6] = {0.10f, 0.13f, 0.15f, 0.17f, 0.20f, 0.22f};
} // namespace

CTrailUIElement::CTrailUIElement(const float box[6], int32_t attachIndex, CTrailBlazerLogic* logic)
    : m_AttachIndex(attachIndex), m_pLogic(logic)
{
    // The corners are copied, so the caller's array need not outlive the constructor.
    std::copy_n(box, 6, m_Box);
    SetName("trail_board");
    for (int32_t i = 0; i < kMaterialCount; ++i)
        m_pMaterials[i] =
            CFairpickScreen::FindBoardPicture("TrailBlazer", kTrailPictures[i], kTrailBlendMode);
    CFairpickScreen::ClearFlatQuad(m_Quad, kDim);
}

void CTrailUIElement::SetHover(int32_t a, int32_t b, int32_t type)
{
    m_HoverA = a;
    m_HoverB = b;
    m_HoverType = type;
}

// Works out the board's measures anew at each draw, then goes through every type and cell. Pieces
// the logic calls bright are drawn bright, placed ones dim, and a free one shows just while it is
// hovered.
void CTrailUIElement::RenderSelectionBox(CRenderContext& context)
{
    if (!m_pLogic || !m_pNode || IsHidden())
        return;
    const int32_t n = m_pLogic->GetSize();
    // Below two pegs a side the steps further down would divide by zero.
    if (n < 2)
        return;
    CXForm world;
    m_pNode->GetAttachPointWorldMatrix(m_AttachIndex, world);
    context.SetWorldTransform(&world);
    // The pegs fill 95 percent of the box, centred.
    m_ExtentA = (m_Box[1] - m_Box[4]) * 0.95f;
    m_ExtentB = (m_Box[2] - m_Box[5]) * 0.95f;
    // n pegs have n - 1 gaps between them: 5 pegs over an extent of 4 units stand 1 unit apart,
    // from -2 to 2.
    m_StepA = m_ExtentA / float(n - 1);
    m_StepB = m_ExtentB / float(n - 1);
    m_T1 = CTrailScreen::GetPegFactor(n);
    m_T2 = CTrailScreen::GetWidthFactor(n);
    // The type is the outer loop, so the pegs, which have the highest types, are drawn after all
    // the bridges.
    for (int32_t type = 0; type <= CTrailBlazerLogic::kBluePeg; ++type)
        for (int32_t b = 0; b < n; ++b)
            for (int32_t a = 0; a < n; ++a)
            {
                const int32_t c = m_pLogic->ClassifyPlacement(type, a, b);
                const bool hovered = type == m_HoverType && a == m_HoverA && b == m_HoverB;
                if (c == CTrailBlazerLogic::kBright)
                    DrawPiece(context, type, a, b, true);
                else if (c == CTrailBlazerLogic::kPlaced || hovered)
                    DrawPiece(context, type, a, b, hovered);
            }
    // The transform set above points to a local variable, so it must not stay set after the
    // return.
    context.SetWorldTransform(nullptr);
}

// Turns a type and cell into a quad around the board's centre. Expects a type from 0 to 5 and the
// steps and factors that RenderSelectionBox has just set.
void CTrailUIElement::DrawPiece(CRenderContext& context, int32_t type, int32_t a, int32_t b,
                                bool bright)
{
    static constexpr int32_t kMaterialOf[6] = {kLineRed,  kLineBlue, kLineRed,
                                               kLineBlue, kPegRed,   kPegBlue};
    CMaterial* material = m_pMaterials[kMaterialOf[type]];
    if (!material)
        return;
    const float sA = m_StepA;
    const float sB = m_StepB;
    const float u = float(a) * sA - m_ExtentA / 2.0f;
    const float w = float(b) * sB - m_ExtentB / 2.0f;
    // Even types are red and odd ones blue. Red pieces are shifted half a step along B and blue
    // ones half a step along A, so the two peg grids interleave and their bridges can cross.
    const bool red = type % 2 == 0;
    const float uc = red ? u : u + sA / 2.0f;
    const float wc = red ? w + sB / 2.0f : w;
    float u0 = 0.0f;
    float u1 = 0.0f;
    float w0 = 0.0f;
    float w1 = 0.0f;
    if (type <= CTrailBlazerLogic::kBlueVertical)
    {
        // A bridge runs from the edge of one peg to the edge of the next. With a step of 1 and 5
        // pegs a side the factors are 0.22 and 0.13, so it spans 0.11 to 0.89 from the first peg's
        // centre and is 0.13 wide.
        u0 = uc - sA * m_T2 / 2.0f;
        u1 = uc + sA * m_T2 / 2.0f;
        w0 = wc + sB * m_T1 / 2.0f;
        w1 = wc + sB - sB * m_T1 / 2.0f;
    }
    else if (type <= CTrailBlazerLogic::kBlueHorizontal)
    {
        // The same shape along A: length and width swap axes.
        u0 = uc + sA * m_T1 / 2.0f;
        u1 = uc + sA - sA * m_T1 / 2.0f;
        w0 = wc - sB * m_T2 / 2.0f;
        w1 = wc + sB * m_T2 / 2.0f;
    }
    else
    {
        // A peg is centred on its point and takes the full peg factor of a step each way, which is
        // why the bridges leave out half of it at either end.
        u0 = uc - sA * m_T1 / 2.0f;
        u1 = uc + sA * m_T1 / 2.0f;
        w0 = wc - sB * m_T1 / 2.0f;
        w1 = wc + sB * m_T1 / 2.0f;
    }
    // A is mirrored here, so a larger a lies further towards negative coordinates. The corner
    // order has to stay in line with the two UV tables.
    const float positions[4][2] = {{-u0, w1}, {-u1, w1}, {-u1, w0}, {-u0, w0}};
    static const float kPlain[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const float kTurned[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    // Both directions share one line picture per colour, so horizontal bridges use coordinates
    // turned by a quarter to keep the picture running along the bridge.
    const bool turned =
        type == CTrailBlazerLogic::kRedHorizontal || type == CTrailBlazerLogic::kBlueHorizontal;
    const float(*uv)[2] = turned ? kTurned : kPlain;
    CFairpickScreen::FillFlatQuad(m_Quad, 0.1f, positions, uv, bright ? kBright : kDim);
    context.DrawQuad(m_Quad, material, nullptr, true);
}

CTrailScreen::CTrailScreen(CTrailBlazerLogic* logic) : m_pLogic(logic) {}

CTrailScreen::~CTrailScreen() = default;

// The size is clamped to the table: 4 or less gives 0.20, 7 gives 0.26, and 9 or more gives 0.30.
float CTrailScreen::GetPegFactor(int32_t n)
{
    return kTrailPegFactors[std::clamp(n - 4, 0, 5)];
}

float CTrailScreen::GetWidthFactor(int32_t n)
{
    return kTrailWidthFactors[std::clamp(n - 4, 0, 5)];
}

void CTrailScreen::Build()
{
    // No found bridge has a negative a, so the first one hovered after a build plays the rollover
    // sound.
    m_LastA = -1;
    m_pMainGroup = LoadBoardFor(kMeshPath, m_pLogic);
    if (m_pMainGroup)
    {
        FindBoardMovies(m_pMainGroup, m_pMovieBox, m_pFrameMovie, kFrameMoviePath);
        m_pRoundsField = FindClearedField(m_pMainGroup, "textfield_rounds");
        m_pScoreField = FindClearedField(m_pMainGroup, "textfield_score");
    }
    // Without the attach point the board has no place: no board element.
    if (auto* board = PlaceBoardElement(
            [this](const CBoardBox& box)
            { return new CTrailUIElement(box.m_Corners, box.m_AttachIndex, m_pLogic); }))
        m_pBoard = board;
}

// Maps a layout pixel to a cell by division and then to a bridge direction by where the point lies
// inside the cell. The outputs are set to -1 first, so they hold no stale cell when the result is
// false.
bool CTrailScreen::FindBridgeAt(int32_t x, int32_t y, int32_t& type, int32_t& a, int32_t& b) const
{
    type = -1;
    a = -1;
    b = -1;
    if (!m_pLogic)
        return false;
    const int32_t n = m_pLogic->GetSize();
    if (n < 2)
        return false;
    const float stepX = kAreaWidth / float(n - 1);
    const float stepY = kAreaHeight / float(n - 1);
    const float pegX = stepX * GetPegFactor(n);
    const float pegY = stepY * GetPegFactor(n);
    // Blue pegs start half a step in, and half a peg is added so that a cell begins at its peg's
    // left edge. With 5 pegs a side stepX is 76.25 and pegX 16.775, so x = 324 gives 77 + 8.39 -
    // 38.13 = 47.26: column 0, past the peg.
    const float X = float(x - kAreaLeft) + pegX / 2.0f - stepX / 2.0f;
    const float Y = float(y - kAreaTop) + pegX / 2.0f;
    // Must come before the casts, which round towards zero and would take a point just outside for
    // column or row 0.
    if (X < 0.0f || Y < 0.0f)
        return false;
    const int32_t ca = int32_t(X / stepX);
    const int32_t cb = int32_t(Y / stepY);
    const float rx = float(int32_t(X - float(ca) * stepX));
    const float ry = float(int32_t(Y - float(cb) * stepY));
    int32_t found = -1;
    // Past the peg in x but level with it in y is a horizontal bridge, the reverse a vertical one.
    // On the peg itself or in the open middle of the cell found stays -1.
    if (rx > pegX && ry < pegY)
        found = CTrailBlazerLogic::kBlueHorizontal;
    else if (rx < pegX && ry > pegY)
        found = CTrailBlazerLogic::kBlueVertical;
    if (found < 0 || m_pLogic->ClassifyPlacement(found, ca, cb) != CTrailBlazerLogic::kFree)
        return false;
    type = found;
    a = ca;
    b = cb;
    return true;
}

// The hover is cleared before the phase and popup checks, so none lingers once the player's turn
// is over or a popup opens. The press is tested whether or not a bridge was found, so a button
// pressed elsewhere and dragged onto a bridge does not count as new there.
void CTrailScreen::Tick(float seconds)
{
    const CBoardPointer pointer = TickBoardPointer(seconds);
    if (m_pBoard)
        m_pBoard->SetHover(-1, -1, CTrailBlazerLogic::kBlueHorizontal);
    if (!m_pLogic || m_pLogic->GetPhase() != CTrailBlazerLogic::kPhasePlayer ||
        pointer.m_bPopupOpen)
        return;
    int32_t type = -1;
    int32_t a = -1;
    int32_t b = -1;
    const bool found = FindBridgeAt(pointer.m_X, pointer.m_Y, type, a, b);
    if (found)
    {
        if (m_pBoard)
            m_pBoard->SetHover(a, b, type);
        // The sound plays when the hover moves to another bridge, not on each frame it rests
        // there. Leaving the bridges resets m_LastA, so coming back to the same one sounds again.
        if (a != m_LastA || b != m_LastB || type != m_LastType)
        {
            m_pLogic->PlayEffectByName("crs_rollover", true);
            m_LastA = a;
            m_LastB = b;
            m_LastType = type;
        }
    }
    else
        m_LastA = -1;
    // Without input the latch holds as it is.
    if (pointer.m_pInput && TakeNewPress(pointer.m_pInput, m_bMouseLatch) && found)
        m_pLogic->PlacePiece(type, a, b);
}

// Outside the player's phase the base class handling is bypassed and the event goes just to the
// common elements.
void CTrailScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    if (m_pLogic && m_pLogic->GetPhase() == CTrailBlazerLogic::kPhasePlayer)
    {
        CFairpickScreen::HandleInputEvent(event);
        return;
    }
    if (m_pCommonElements)
        m_pCommonElements->ProcessSingleCommand(*event);
}

void CTrailScreen::Destroy()
{
    m_pMainGroup = nullptr;
    m_pLogic = nullptr;
    // The board belongs to the UI manager and may outlast this call, so it has to lose its logic
    // pointer as well; without one it draws nothing.
    if (m_pBoard)
        m_pBoard->SetLogic(nullptr);
    m_pBoard = nullptr;
    m_pRoundsField = m_pScoreField = nullptr;
    StopBoxMovie(m_pMovieBox);
    StopBoxMovie(m_pFrameMovie);
    m_pMovieBox = m_pFrameMovie = nullptr;
    CFairpickScreen::Destroy();
}

// The round index counts from 0 and is shown from 1. Does nothing before the mesh is loaded or
// after Destroy.
void CTrailScreen::UpdateStatus(int32_t roundIndex, int32_t amount)
{
    if (!m_pMainGroup)
        return;
    char text[kMaxMoneyTextLength + 1];
    WriteFieldText(m_pRoundsField, "");
    WriteFieldText(m_pScoreField, "");
    std::snprintf(text, sizeof(text), "%d", roundIndex + 1);
    WriteFieldText(m_pRoundsField, text);
    FormatMoney(text, double(amount), false, true, true, -1);
    WriteFieldText(m_pScoreField, text);
}
