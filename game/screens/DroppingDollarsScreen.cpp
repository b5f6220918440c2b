/*
 * Shows a board of falling cells and lets the player pick a column from its top row of offers.
 * Activation runs Build, which takes the current logic from the world, looks up movies and text
 * fields and puts a board element on the first box attachment of the "attach" element's mesh. Tick
 * turns the pointer into an offer column, marks it on the board and passes a new press to the
 * logic. The board reads values, states and fill from the logic at each draw, so a change there
 * shows without a call from the screen. Picking works in phase 4 with no popup open.
 */
#include "game/screens/DroppingDollarsScreen.h"

#include "assets/SourceDataSet.h"
#include "core/InputMan.h"
#include "core/Localization.h"
#include "core/math/XForm.h"
#include "game/rules/DroppingDollarsLogic.h"
#include "game/rules/FairpickWorld.h"
#include "mesh/AttachPoint.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"

#include <cstdio>
#include <string>

namespace
{
// The index is the cell state that RenderSelectionBox passes as the colour, so the order must fit
// the states the logic returns.
const char* const kDroppingDollarsColours[5] = {"Green", "Red", "White", "Purple", "Gold"};

CMaterial* FindDroppingDollarsMaterial(const char* path)
{
    // A material that is not found is passed on as null, and DrawCell leaves such cells empty.
    CMaterial* material = CFairpickScreen::FindDataSetMaterial(path);
    if (material)
        material->SetBlendState(512, 0, 0, true);
    return material;
}
} // namespace

CDroppingDollarsUIElement::CDroppingDollarsUIElement(const CBox& box, int32_t attachIndex,
                                                     CDroppingDollarsLogic* logic)
    : m_AttachIndex(attachIndex), m_pLogic(logic)
{
    const float width = box.max.y - box.min.y;
    const float height = box.max.z - box.min.z;
    // The divisor follows from DrawCell's layout: row 0 takes 1.85 row heights before row 1
    // starts, and 13 rows of one height after it make 14.85.
    m_RowHeight = height / 14.85f;
    m_ColumnWidth = width / 7.0f;
    m_HalfWidth = width * 0.5f;
    m_HalfHeight = height * 0.5f;
    char path[128];
    for (int32_t colour = 0; colour < 5; ++colour)
        for (int32_t value = 0; value <= 10; ++value)
        {
            if (value < 10)
                std::snprintf(path, sizeof(path), "DATA/UI/ingame/DroppingDollars/%d_%s.tga", value,
                              kDroppingDollarsColours[colour]);
            else
                std::snprintf(path, sizeof(path), "DATA/UI/ingame/DroppingDollars/dollar_%s.tga",
                              kDroppingDollarsColours[colour]);
            // Each colour has eleven slots, digits 0 to 9 and then the dollar at 10. Purple (3)
            // with value 7 lands in slot 3 * 11 + 7 = 40, and the last slot is 54.
            m_pItems[colour * 11 + value] = FindDroppingDollarsMaterial(path);
        }
    m_pFiller = FindDroppingDollarsMaterial("DATA/UI/ingame/DroppingDollars/filler.tga");
}

CMaterial* CDroppingDollarsUIElement::GetItemMaterial(int32_t colour, int32_t value) const
{
    // Both ranges are checked because the arguments come straight from the logic's cells. An
    // unexpected state or a negative value gives null, and the cell is not drawn.
    return colour >= 0 && colour < 5 && value >= 0 && value <= 10 ? m_pItems[colour * 11 + value]
                                                                  : nullptr;
}

void CDroppingDollarsUIElement::RenderSelectionBox(CRenderContext& context)
{
    CMeshInstance* node = GetMeshInstance();
    if (!node || !m_pLogic)
        return;
    CXForm world;
    node->GetAttachPointWorldMatrix(m_AttachIndex, world);
    context.SetWorldTransform(&world);
    for (int32_t r = 0; r < CDroppingDollarsLogic::kRows; ++r)
        for (int32_t c = 0; c < CDroppingDollarsLogic::kColumns; ++c)
        {
            // Columns beyond the logic's count are out of play. They get the filler in every row,
            // and their cell values are not asked for.
            if (c >= m_pLogic->GetColumnCount())
            {
                DrawCell(context, m_pFiller, kTint, c, r);
                continue;
            }
            const int32_t value = m_pLogic->GetCellValue(c, r);
            // Values above kDollar have no picture, so the cell stays open.
            if (value > CDroppingDollarsLogic::kDollar)
                continue;
            const uint32_t tint = c == m_HoveredColumn && r == m_HoveredRow ? kHoverTint : kTint;
            DrawCell(context, GetItemMaterial(m_pLogic->GetCellState(c, r), value), tint, c, r);
        }
    // The context must let go of the matrix here, since it is a local of this function.
    context.SetWorldTransform(nullptr);
}

void CDroppingDollarsUIElement::DrawCell(CRenderContext& context, CMaterial* material,
                                         uint32_t tint, int32_t column, int32_t row)
{
    if (!material)
        return;
    const float x0 = float(column) * m_ColumnWidth - m_HalfWidth;
    float y0 = float(row) * m_RowHeight - m_HalfHeight;
    // Row 0 is drawn two rows tall, but the rows below it move down by just 0.85 of a row. Row 1
    // therefore starts at 1.85 row heights and overlaps the offers by 0.15.
    if (row > 0)
        y0 += 0.85f * m_RowHeight;
    // The fill moves the cell rather than scaling it: 0 leaves it in its own place, 0.5 draws it
    // half a row nearer to row 0, and its height stays the same. This is what makes cells slide
    // between rows.
    const float y1 = y0 - m_RowHeight * (m_pLogic ? m_pLogic->GetCellFill(column, row) : 0.0f);
    const float x1 = x0 + m_ColumnWidth;
    const float y2 = y1 + m_RowHeight * (row == 0 ? 2.0f : 1.0f);
    // The horizontal coordinate is negated, so column 0 lies at the positive end of the box's y
    // axis. The corners sit at local x = 0, in the plane of the attach point.
    const CQuadVertex quad[4] = {
        {0.0f, -x0, y2, tint, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, -x1, y2, tint, 1.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, -x1, y1, tint, 1.0f, 1.0f, 1.0f, 1.0f},
        {0.0f, -x0, y1, tint, 0.0f, 1.0f, 0.0f, 1.0f},
    };
    context.DrawQuad(quad, material, nullptr, true);
}

CDroppingDollarsScreen::CDroppingDollarsScreen() = default;

CDroppingDollarsScreen::~CDroppingDollarsScreen() = default;

void CDroppingDollarsScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag)
        Build();
}

void CDroppingDollarsScreen::Build()
{
    LoadCommonElements(nullptr, kMeshPath);
    SetClearBeforeDrawing(true);
    // No offer has column -1, so the first one hovered after a build counts as new.
    m_LastColumn = -1;
    if (m_pGameGroup)
    {
        CFairpickWorld* world = CFairpickWorld::GetInstance();
        // The cast gives null when another game's logic is current. The board then draws nothing
        // and Tick does no picking.
        m_pLogic = world ? dynamic_cast<CDroppingDollarsLogic*>(world->GetCurrentLogic()) : nullptr;
        m_pMovieBox = dynamic_cast<CUIMovie*>(m_pGameGroup->FindElementByName("Moviebox"));
        if (m_pMovieBox)
            m_pMovieBox->SetState(0);
        m_pFrameMovie = dynamic_cast<CUIMovie*>(m_pGameGroup->FindElementByName("Movie_frame"));
        if (m_pFrameMovie)
            PlayBoxMovie(m_pFrameMovie, "data/ui/ingame/MovingForward/bink/background1.bik", false,
                         3);
        char name[32];
        for (int32_t n = 0; n < 11; ++n)
        {
            // The names run from "Moviebox_00" to "Moviebox_10", and the number is the n that
            // PlayRowMovie takes. A missing movie stays null and is skipped there.
            std::snprintf(name, sizeof(name), "Moviebox_%02d", n);
            m_pRowMovies[n] = dynamic_cast<CUIMovie*>(m_pGameGroup->FindElementByName(name));
        }
        auto field = [this](const char* fieldName)
        {
            auto* found = dynamic_cast<C3DUITextField*>(m_pGameGroup->FindElementByName(fieldName));
            // Clearing removes whatever text the mesh came with, so the fields are empty until the
            // first UpdateStatus.
            if (found)
                found->ClearText(1);
            return found;
        };
        m_pRoundField = field("textfield_round");
        m_pGoalField = field("textfield_goal");
        m_pScoreField = field("textfield_score");
    }
    C3DUIManager* manager = Get3DUIManager();
    C3DUIElement* attach = manager ? manager->FindElementByName("attach") : nullptr;
    CMeshInstance* node = attach ? attach->GetMeshInstance() : nullptr;
    const CShadedMesh* mesh = node ? node->m_pSourceMesh : nullptr;
    // Without the manager, the "attach" element or its mesh there is no place for a board. The
    // screen still runs, and Tick skips picking while m_pBoard is null.
    if (!mesh)
        return;
    for (int32_t index = 0; index < mesh->GetAttachPointCount(); ++index)
    {
        const CAttachPoint* point = mesh->GetAttachPoint(index);
        const auto* box = point && point->m_AttachType == AttachTypes::kBox
                              ? dynamic_cast<const CBoxAttachment*>(point)
                              : nullptr;
        if (!box)
            continue;
        // The index is kept along with the box because the board asks the mesh instance for that
        // attach point's world matrix on each draw. The search ends at the first box, so a mesh
        // with several still gets one board.
        m_pBoard = new CDroppingDollarsUIElement(box->m_Box, index, m_pLogic);
        m_pBoard->SetName("DroppingDollarsBoard");
        m_pBoard->SetSourceNode(attach->GetSourceCarrier(), false);
        m_pBoard->SetMeshInstance(node);
        manager->AddElement(m_pBoard);
        return;
    }
}

int32_t CDroppingDollarsScreen::GetOfferColumn(int32_t x, int32_t y, int32_t columnCount)
{
    // The right edge is exclusive and depends on the columns in play, while both vertical bounds
    // are inclusive. With 7 columns, x from 232 to 567 is accepted, and x = 300 gives 68 / 48 =
    // column 1.
    if (x < kOfferLeft || x >= kOfferLeft + kOfferColumnWidth * columnCount || y < kOfferTop ||
        y > kOfferBottom)
        return -1;
    return (x - kOfferLeft) / kOfferColumnWidth;
}

void CDroppingDollarsScreen::Tick(float seconds)
{
    CFairpickScreen::Tick(seconds);
    CGameWorld* world = GetGameWorld();
    CInputMan* input = world ? world->GetInputMan() : nullptr;
    int32_t x = -1;
    int32_t y = -1;
    GetLayoutCursor(x, y);
    CFairpickWorld* fairpick = CFairpickWorld::GetInstance();
    const bool popup = fairpick && fairpick->GetPopupCount() != 0;
    // Leaving here keeps the click latch as it is. After a pick that ends phase 4, a button still
    // held when the phase returns does not pick again.
    if (!m_pLogic || !m_pBoard || m_pLogic->GetPhase() != 4 || popup)
    {
        if (m_pBoard)
            m_pBoard->SetHoveredCell(-1, -1);
        return;
    }
    m_pBoard->SetHoveredCell(-1, -1);
    const int32_t column = GetOfferColumn(x, y, m_pLogic->GetColumnCount());
    if (column >= 0)
    {
        // GetOfferColumn accepts y from 97 to 138, so the quotient is at most 41 / 42 and the row
        // is 0: the hover stays in the offer row.
        const int32_t row = (y - kOfferTop) / 42;
        m_pBoard->SetHoveredCell(column, row);
        // The sound plays once on entering a cell, not on each tick. An offer that cannot be
        // selected is remembered too, but silently.
        if (column != m_LastColumn || row != m_LastRow)
        {
            if (m_pLogic->IsCellSelectable(column))
                m_pLogic->PlayEffectByName("gen_case_rollover", true);
            m_LastColumn = column;
            m_LastRow = row;
        }
    }
    else
        m_LastColumn = -1;
    const bool pressed = input && input->IsControlActive(1, 0);
    // One press gives at most one pick: the latch closes on the press and opens when the button is
    // up. Without an input manager, pressed is false and the latch opens.
    if (m_bClickLatch)
    {
        if (!pressed)
            m_bClickLatch = false;
    }
    else if (pressed)
    {
        // The latch closes wherever the pointer is, so a press begun beside the offers and dragged
        // onto one does not select it.
        m_bClickLatch = true;
        if (column >= 0 && m_pLogic->IsCellSelectable(column))
            m_pLogic->SelectCell(column);
    }
}

void CDroppingDollarsScreen::HandleInputEvent(CInputEvent* event)
{
    // Outside phase 4 the base handler is bypassed and the event goes to the common elements
    // alone, if they exist.
    if (m_pLogic && m_pLogic->GetPhase() == 4)
        CFairpickScreen::HandleInputEvent(event);
    else if (m_pCommonElements && event)
        m_pCommonElements->ProcessSingleCommand(*event);
}

void CDroppingDollarsScreen::UpdateStatus(int32_t roundIndex, int32_t winnings, int32_t goal)
{
    if (!m_pGameGroup)
        return;
    auto write = [](C3DUITextField* field, const char* text)
    {
        if (!field)
            return;
        // AppendText adds to what the field holds, so the old text has to go first.
        field->ClearText(1);
        field->AppendText(text, true);
    };
    char text[kMaxMoneyTextLength + 1];
    // The index counts from zero; players see rounds from one.
    std::snprintf(text, sizeof(text), "%d", roundIndex + 1);
    write(m_pRoundField, text);
    FormatMoney(text, winnings, false, true, true, -1);
    write(m_pGoalField, text);
    FormatMoney(text, goal, false, true, true, -1);
    write(m_pScoreField, text);
}

void CDroppingDollarsScreen::PlayRowMovie(int32_t n, int32_t column)
{
    // The range check guards the array of eleven movies and has to come before the lookup beside
    // it.
    if (n < 0 || n > 10 || !m_pRowMovies[n])
        return;
    char path[96];
    // The column picks the clip and n picks the place: n = 2 with column 5 plays "5_Row.bik" in
    // "Moviebox_02".
    std::snprintf(path, sizeof(path), "data/ui/ingame/DroppingDollars/bink/%d_Row.bik", column);
    PlayBoxMovie(m_pRowMovies[n], path, false, 3);
}

void CDroppingDollarsScreen::Destroy()
{
    m_pLogic = nullptr;
    m_pGameGroup = nullptr;
    // The movies are stopped while the pointers are still held, and the base class's Destroy runs
    // last.
    StopBoxMovie(m_pMovieBox);
    StopBoxMovie(m_pFrameMovie);
    m_pMovieBox = nullptr;
    m_pFrameMovie = nullptr;
    m_pRoundField = nullptr;
    m_pGoalField = nullptr;
    m_pScoreField = nullptr;
    m_pBoard = nullptr;
    CFairpickScreen::Destroy();
}
