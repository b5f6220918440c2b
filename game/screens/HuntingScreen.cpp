/*
 * Draws the hunting grid and turns pointer positions into revealed cells. CHuntingUIElement paints
 * the tiles in the space of the mesh's attach point, while CHuntingScreen works out in screen
 * coordinates which tile the pointer is on. Neither keeps a copy of the cells: both ask the logic
 * for the grid size and for the frame of a cell. In Tick the screen passes the hovered tile to the
 * element and a new press to the logic's RevealCell. The two mappings are separate, so a change to
 * the layout has to be made in both.
 */
#include "game/screens/HuntingScreen.h"

#include "assets/SourceDataSet.h"
#include "core/InputMan.h"
#include "core/Localization.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/HuntingLogic.h"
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
#include "ui/UINode.h"

#include <cstdio>
#include <string>

namespace
{
// The position in this list is the frame number that the logic reports, so the order must not
// change. Frame 0 is the covered tile, digits start at 3 and their _y pictures at 15: digit 7 is
// frame 10, or 22 with _y.
const char* const kHuntingPictures[CHuntingUIElement::kFrameCount] = {
    "DATA/UI/ingame/HuntingForDollars/Tile_Blank.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_Over.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_Empty.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_0.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_1.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_2.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_3.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_4.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_5.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_6.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_7.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_8.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_9.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_$.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_Banker.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_0_y.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_1_y.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_2_y.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_3_y.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_4_y.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_5_y.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_6_y.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_7_y.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_8_y.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_9_y.tga",
    "DATA/UI/ingame/HuntingForDollars/Tile_$_y.tga",
};

std::string HuntingName(const char* format, int32_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}
} // namespace

// --- CHuntingUIElement

CHuntingUIElement::CHuntingUIElement(const float boxMin[3], const float boxMax[3],
                                     int32_t attachIndex, CHuntingLogic* logic)
    : m_AttachIndex(attachIndex), m_pLogic(logic)
{
    // The corners are copied, so the caller's box need not outlive this element.
    for (int32_t i = 0; i < 3; ++i)
    {
        m_BoxMin[i] = boxMin[i];
        m_BoxMax[i] = boxMax[i];
    }
    SetName("hunting_grid");
    // Materials are looked up once here and not while drawing. One that is not found makes
    // RenderSelectionBox leave out the tiles that need it.
    for (int32_t i = 0; i < kFrameCount; ++i)
        m_pMaterials[i] = CFairpickScreen::FindDataSetMaterial(kHuntingPictures[i]);
}

const char* CHuntingUIElement::GetFramePicture(int32_t frame)
{
    // Gives null for a frame outside the list.
    return frame >= 0 && frame < kFrameCount ? kHuntingPictures[frame] : nullptr;
}

void CHuntingUIElement::RenderSelectionBox(CRenderContext& context)
{
    if (!m_pLogic || !m_pNode || IsHidden())
        return;
    const int32_t n = m_pLogic->GetGridSize();
    if (n <= 0)
        return;
    // The grid is flat: columns divide the box along y and rows along z, and x is not used.
    const float h = m_BoxMax[1] - m_BoxMin[1];
    const float w = m_BoxMax[2] - m_BoxMin[2];
    CXForm world;
    m_pNode->GetAttachPointWorldMatrix(m_AttachIndex, world);
    // Stays in force for the context until it is reset after the loops, so an early return must
    // not be added in between.
    context.SetWorldTransform(&world);
    const bool sweeping = m_pLogic->GetPhase() == CHuntingLogic::kPhaseUncover;
    for (int32_t c = 0; c < CHuntingLogic::kMaxGrid; ++c)
        for (int32_t r = 0; r < CHuntingLogic::kMaxGrid; ++r)
        {
            // The loops cover the largest grid, not just the current size; a cell with a negative
            // frame is not drawn.
            const int32_t frame = m_pLogic->GetCellFrame(c, r);
            if (frame < 0)
                continue;
            const bool hovered = c == m_HoverColumn && r == m_HoverRow;
            // The hover picture replaces the cell's own, so the screen must set the hover on
            // covered tiles only.
            CMaterial* material = GetMaterial(hovered ? kOverFrame : frame);
            if (!material)
                continue;
            // The grid is centred on the attach point. With h = 8 and n = 4, column 0 spans y -4
            // to -2 and column 3 spans 2 to 4. Rows run the other way: with w = 8, row 0 spans z 4
            // down to 2.
            const float y0 = float(c) * h / float(n) - h / 2.0f;
            const float y1 = float(c + 1) * h / float(n) - h / 2.0f;
            const float z1 = w / 2.0f - float(r) * w / float(n);
            const float z0 = w / 2.0f - float(r + 1) * w / float(n);
            // During the uncover phase each tile draws its colour at random for every frame, which
            // makes the grid flicker. In other phases the test stops early and takes no random
            // number.
            const uint32_t colour = sweeping && EngineRand() % 2 == 1 ? kSweepColour : kTileColour;
            // The corner order must match that of kPlain: y0 with z1 is the texture's (0, 0), y1
            // with z0 its (1, 1).
            const float corners[4][2] = {{y0, z1}, {y1, z1}, {y1, z0}, {y0, z0}};
            static const float kPlain[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            CFairpickScreen::FillFlatQuad(m_Quad, 0.0f, corners, kPlain, colour);
            context.DrawQuad(m_Quad, material, nullptr, true);
        }
    context.SetWorldTransform(nullptr);
}

// --- CHuntingScreen

CHuntingScreen::CHuntingScreen(CHuntingLogic* logic) : m_pLogic(logic) {}

CHuntingScreen::~CHuntingScreen() = default;

void CHuntingScreen::Build()
{
    // Forgets the last hovered tile, so the first one the pointer meets plays its sound.
    m_LastColumn = -1;
    m_pMainGroup = LoadBoardFor(kMeshPath, m_pLogic);
    if (m_pMainGroup)
    {
        FindBoardMovies(m_pMainGroup, m_pMovieBox, m_pFrameMovie, kFrameMoviePath);
        m_pRoundsField = FindClearedField(m_pMainGroup, "textfield_rounds");
        m_pGuessesField = FindClearedField(m_pMainGroup, "textfield_guesses");
        m_pGoalField = FindClearedField(m_pMainGroup, "textfield_Goal");
    }
    // Without the attach point the grid has no place: no grid element.
    if (auto* grid = PlaceBoardElement(
            [this](const CBoardBox& box) {
                // The corners array holds the minimum in its first three floats and the maximum in
                // the next three.
                return new CHuntingUIElement(box.m_Corners, box.m_Corners + 3, box.m_AttachIndex,
                                             m_pLogic);
            }))
        m_pGrid = grid;
}

void CHuntingScreen::SetGridSize(int32_t n)
{
    // Prevents a division by zero; the tile size set before then stays in use.
    if (n <= 0)
        return;
    m_TileWidth = float(kAreaWidth / n);
    m_TileHeight = float(kAreaHeight / n);
}

// Besides writing the texts, this finds the strike nodes, so ShowStrike and ResetStrikes have no
// effect until it has run once. The strike count passed in is not used.
void CHuntingScreen::UpdateStatus(int32_t roundIndex, int32_t guesses, int32_t /*strikes*/,
                                  int64_t goal)
{
    if (!m_pMainGroup)
        return;
    char text[64];
    std::snprintf(text, sizeof(text), "%d", roundIndex + 1);
    WriteFieldText(m_pRoundsField, text);
    std::snprintf(text, sizeof(text), "Guesses Left:\n%d", guesses);
    WriteFieldText(m_pGuessesField, text);
    for (int32_t i = 0; i < 3; ++i)
        m_pStrikes[i] =
            FindElementAs<CUINode>(m_pMainGroup, HuntingName("node_strike_%02i", i).c_str());
    // A goal of -1 leaves the goal text as it is.
    if (m_pGoalField && goal != -1)
    {
        char money[kMaxMoneyTextLength + 1];
        FormatMoney(money, double(goal), false, true, true, -1);
        WriteFieldText(m_pGoalField, (std::string("Cash Goal:\n") + money).c_str());
    }
}

void CHuntingScreen::ShowStrike(int32_t strike)
{
    // Strike 1 is stored at index 0; other values than 1 to 3 are ignored.
    if (strike < 1 || strike > 3 || !m_pStrikes[strike - 1])
        return;
    m_pStrikes[strike - 1]->QueueTransition("idle_showing", false, 1.0f, false);
    m_pStrikes[strike - 1]->QueueAnimation("showing", false, 1.0f, false);
}

void CHuntingScreen::ResetStrikes()
{
    // Does nothing unless all three nodes were found, so the loop can use them without a test.
    if (!m_pStrikes[0] || !m_pStrikes[1] || !m_pStrikes[2])
        return;
    for (CUINode* strike : m_pStrikes)
        strike->QueueAnimation("idle", true, 1.0f, false);
}

// Finds the tile under a screen position. On false, column and row are left untouched, and Tick
// relies on this by setting them to -1 first.
bool CHuntingScreen::TileAt(int32_t x, int32_t y, int32_t& column, int32_t& row) const
{
    const int32_t n = m_pLogic ? m_pLogic->GetGridSize() : 0;
    const int32_t tileWidth = int32_t(m_TileWidth);
    const int32_t tileHeight = int32_t(m_TileHeight);
    // Positions left of or above the grid must be refused before dividing, as -1 / 50 is 0 and
    // would count as the first tile. With n = 3 and a width of 50 the grid is 150 wide, and an
    // offset of 120 falls in column 2.
    if (n <= 0 || tileWidth <= 0 || tileHeight <= 0 || x < kAreaLeft || y < kAreaTop ||
        x >= kAreaLeft + n * tileWidth || y >= kAreaTop + n * tileHeight)
        return false;
    column = (x - kAreaLeft) / tileWidth;
    row = (y - kAreaTop) / tileHeight;
    return true;
}

void CHuntingScreen::Tick(float seconds)
{
    const CBoardPointer pointer = TickBoardPointer(seconds);
    if (!m_pGrid || !m_pLogic || m_pLogic->GetPhase() != CHuntingLogic::kPhasePlay ||
        pointer.m_bPopupOpen)
    {
        // Outside play or under an open popup no tile stays highlighted.
        if (m_pGrid)
            m_pGrid->SetHovered(-1, -1);
        return;
    }
    m_pGrid->SetHovered(-1, -1);
    int32_t column = -1;
    int32_t row = -1;
    // TileAt must come first, since the cell may be asked for only once column and row are valid.
    // Frame 0 means still covered.
    const bool covered =
        TileAt(pointer.m_X, pointer.m_Y, column, row) && m_pLogic->GetCellFrame(column, row) == 0;
    if (covered)
    {
        m_pGrid->SetHovered(column, row);
        // Plays the sound on entering a tile, not on every tick spent over it. Leaving the grid
        // resets m_LastColumn, so coming back to the same tile sounds again.
        if (column != m_LastColumn || row != m_LastRow)
        {
            m_pLogic->PlayEffectByName("gen_case_rollover", true);
            m_LastColumn = column;
            m_LastRow = row;
        }
    }
    else if (column == -1)
        m_LastColumn = -1;

    // The press is tested first so that the latch is handled on each tick of play, also away from
    // covered tiles. With the tests swapped, a button held down elsewhere could count as a new
    // press on reaching a tile.
    if (TakeNewPress(pointer.m_pInput, m_bClickLatch) && covered)
        m_pLogic->RevealCell(column, row);
}

void CHuntingScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    // During play the base class gets the event; without a logic it goes the same way as outside
    // play.
    if (m_pLogic && m_pLogic->GetPhase() == CHuntingLogic::kPhasePlay)
    {
        CFairpickScreen::HandleInputEvent(event);
        return;
    }
    // Outside play only the side panel hears the player.
    if (m_pCommonElements)
        m_pCommonElements->ProcessSingleCommand(*event);
}

void CHuntingScreen::Destroy()
{
    // Movies are stopped before their pointers are dropped. The grid element is only forgotten
    // here, not deleted.
    StopBoxMovie(m_pMovieBox);
    StopBoxMovie(m_pFrameMovie);
    m_pMovieBox = nullptr;
    m_pFrameMovie = nullptr;
    m_pMainGroup = nullptr;
    m_pRoundsField = nullptr;
    m_pGuessesField = nullptr;
    m_pGoalField = nullptr;
    for (CUINode*& strike : m_pStrikes)
        strike = nullptr;
    m_pGrid = nullptr;
    m_pLogic = nullptr;
    CFairpickScreen::Destroy();
}
