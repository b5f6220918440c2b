// The scroll list box and the drop box of a UI mesh written by the mesh
// tool: the list's text field, scroll bar and highlight mark, and the drop
// box's label, button and list.

#include "assets/SourceDataSet.h"
#include "core/InputEvent.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DDropBox.h"
#include "ui/3DScrollBar.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UINode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace testing_support;
using mesh_tool::UIMeshDesc;
using mesh_tool::UIPanel;

namespace
{
// The list's rows are one unit high: a box 5 high with five lines.
constexpr float kListLineHeight = 1.0f;

// Panels of a list box hanging from panel `parent` (-1: the root), its
// text field showing five lines, a vertical bar and a highlight mark.
void AddListPanels(UIMeshDesc& desc, const std::string& id, const std::string& flags, int parent)
{
    const int list = int(desc.panels.size());
    UIPanel box{"list", {"type=scroll list box\nID=" + id + "\n" + flags}, 0, 0, 0.1f};
    box.parent = parent;
    desc.panels.push_back(box);
    UIPanel text{"text", {}, 0, 0, 0.1f};
    text.parent = list;
    text.boxes.push_back({"type=text field\nID=Text\nnum_lines=5", {{0, -2, -5}, {0, 2, 0}}});
    desc.panels.push_back(text);
    UIPanel bar{"vbar", {"type=scroll bar\nID=VScroll"}, 3, 0, 0.1f};
    bar.parent = list;
    desc.panels.push_back(bar);
    UIPanel mark{"mark", {"type=node\nID=Highlight"}, 0, 0, 0.5f};
    mark.parent = list;
    desc.panels.push_back(mark);
}

class ListWidgets : public testing::Test
{
protected:
    void SetUp() override { SetWorldDataSet(&m_DataSet); }
    void TearDown() override
    {
        m_Manager.reset();
        SetWorldDataSet(nullptr);
    }

    void Load(const UIMeshDesc& desc)
    {
        const std::string path =
            (m_Dir.Path() / ("lists" + std::to_string(++m_Loads) + ".mesh")).string();
        ASSERT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true));
        m_Manager = std::make_unique<C3DUIManager>();
        m_Manager->LoadUIMesh(path.c_str(), true);
    }
    C3DScrollListBox* LoadList(const std::string& flags, int lines)
    {
        UIMeshDesc desc;
        desc.rootCamera = true;
        AddListPanels(desc, "list", flags, -1);
        Load(desc);
        auto* list = dynamic_cast<C3DScrollListBox*>(m_Manager->FindElementByNameAnyDepth("list"));
        if (!list || !list->GetTextField())
            return nullptr;
        for (int i = 0; i < lines; ++i)
            list->GetTextField()->AddLine(("line " + std::to_string(i)).c_str());
        list->Update(true);
        return list;
    }
    // How far the highlight mark has moved down its list, in rows.
    static float HighlightRow(C3DScrollListBox& list)
    {
        CMeshInstance* mark = list.GetHighlight()->GetMeshInstance();
        return -mark->GetLocalMatrix().position.z / kListLineHeight;
    }
    static bool HighlightShown(C3DScrollListBox& list)
    {
        return list.GetHighlight()->GetMeshInstance()->IsVisible();
    }

    TempDir m_Dir;
    LogCapture m_Log;
    CSourceDataSet m_DataSet;
    std::unique_ptr<C3DUIManager> m_Manager;
    int m_Loads = 0;
};
} // namespace

TEST_F(ListWidgets, ItemScrollMovesTheCurrentLineAndKeepsItInView)
{
    C3DScrollListBox* list = LoadList("item_scroll", 11);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetVerticalBar(), nullptr);
    ASSERT_NE(list->GetHighlight(), nullptr);
    EXPECT_STREQ(list->GetTypeName(), "Scroll List Box");
    EXPECT_TRUE(list->IsItemScroll());
    C3DUITextField* field = list->GetTextField();
    EXPECT_EQ(list->GetVerticalBar()->GetStopCount(), 11);

    // The bar chooses the line: half way down is line 5, shown on row 5 of
    // a list scrolled to keep it at the bottom.
    list->GetVerticalBar()->SetPosition(0.5f);
    list->Tick(0.02f);
    EXPECT_EQ(list->GetSelectedLine(), 5);

    // Selecting a line out of view scrolls to show it on the bottom row,
    // and back to the top row from below.
    const struct
    {
        int32_t line;
        float offset;
        float bar;
    } steps[] = {{0, 0.0f, 0.0f}, {10, -6.0f, 1.0f}, {7, -6.0f, 0.7f}, {2, -2.0f, 0.2f}};
    for (const auto& step : steps)
    {
        list->SetSelectedLine(step.line);
        EXPECT_EQ(list->GetSelectedLine(), step.line);
        EXPECT_FLOAT_EQ(field->GetScrollOffset(), step.offset) << step.line;
        EXPECT_NEAR(list->GetVerticalBar()->GetPosition(), step.bar, 1e-5f) << step.line;
        EXPECT_TRUE(HighlightShown(*list)) << step.line;
        EXPECT_NEAR(HighlightRow(*list), float(step.line) + step.offset, 1e-4f) << step.line;
    }
}

TEST_F(ListWidgets, LineScrollHidesAnOutOfViewHighlightAndScrollsSmoothly)
{
    C3DScrollListBox* list = LoadList("smooth_scroll", 11);
    ASSERT_NE(list, nullptr);
    C3DUITextField* field = list->GetTextField();
    C3DScrollBar* bar = list->GetVerticalBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetStopCount(), -1) << "continuous";
    EXPECT_FLOAT_EQ(bar->GetStep(), 1.0f / 7.0f);

    // The bar at its end shows lines 6..10; line 1 is above the view and its
    // highlight hidden.
    list->SetSelectedLine(1);
    bar->SetPosition(1.0f);
    list->Tick(0.02f);
    EXPECT_FLOAT_EQ(field->GetScrollOffset(), -6.0f);
    EXPECT_FALSE(HighlightShown(*list));

    // Half a row of scrolling moves the highlight half a line.
    bar->SetPosition(0.5f / 6.0f);
    list->Tick(0.02f);
    EXPECT_FLOAT_EQ(field->GetScrollOffset(), -0.5f);
    EXPECT_TRUE(HighlightShown(*list));
    EXPECT_NEAR(HighlightRow(*list), 0.5f, 1e-4f);

    // A line below the view brings the bar so that it shows on the bottom
    // row.
    list->SetSelectedLine(9);
    list->Tick(0.02f);
    EXPECT_FLOAT_EQ(field->GetScrollOffset(), -5.0f);
    EXPECT_NEAR(HighlightRow(*list), 4.0f, 1e-4f);
}

TEST_F(ListWidgets, DropBoxShowsTheChosenLineAndEscapeRestoresIt)
{
    UIMeshDesc desc;
    desc.rootCamera = true;
    desc.panels.push_back({"drop", {"type=drop box\nID=drop"}, 0, 0, 0.1f});
    UIPanel label{"label", {}, 0, 0, 0.1f};
    label.parent = 0;
    label.boxes.push_back({"type=text field\nID=Label", {{0, -2, -1}, {0, 2, 0}}});
    desc.panels.push_back(label);
    UIPanel button{"button", {"type=button\nID=Button"}, 3, 0, 1.0f};
    button.parent = 0;
    desc.panels.push_back(button);
    AddListPanels(desc, "Scroll Box", "item_scroll", 0);
    ASSERT_NO_FATAL_FAILURE(Load(desc));
    auto* drop = dynamic_cast<C3DDropBox*>(m_Manager->FindElementByNameAnyDepth("drop"));
    ASSERT_NE(drop, nullptr);
    ASSERT_NE(drop->GetList(), nullptr);
    ASSERT_NE(drop->GetButton(), nullptr);
    ASSERT_NE(drop->GetLabel(), nullptr);
    EXPECT_EQ(drop->GetList()->GetState(), UIState::kHidden);
    auto label0 = [&] { return drop->GetLabel()->GetLineText(0); };

    drop->AddItem("A");
    EXPECT_EQ(label0(), "A");
    drop->AddItem("B");
    drop->AddItem("C");
    EXPECT_EQ(label0(), "A");

    // Open while the button is selected; moving to "C" shows it.
    drop->GetButton()->SetSelected(true);
    drop->Tick(0.02f);
    EXPECT_TRUE(drop->IsOpen());
    EXPECT_TRUE(drop->TakesInputFirst());
    EXPECT_NE(drop->GetList()->GetState(), UIState::kHidden);
    drop->GetList()->SetSelectedLine(2);
    CInputEvent down;
    down.m_Control = kTypedKeyControl;
    down.m_X = 40.0f;
    drop->HandleInput(down);
    EXPECT_EQ(label0(), "C");

    // Escape goes back to the line chosen when the list opened, and the list
    // closes at the next tick.
    CInputEvent escape;
    escape.m_Control = kTypedKeyControl;
    escape.m_X = 27.0f;
    drop->HandleInput(escape);
    EXPECT_EQ(label0(), "A");
    EXPECT_EQ(drop->GetList()->GetSelectedLine(), 0);
    drop->Tick(0.02f);
    EXPECT_FALSE(drop->IsOpen());
    EXPECT_FALSE(drop->TakesInputFirst());

    // A click away from the box closes an open list.
    drop->GetButton()->SetSelected(true);
    drop->Tick(0.02f);
    ASSERT_TRUE(drop->IsOpen());
    CInputEvent away;
    away.m_Control = -1;
    away.m_X = 1.0f;
    away.m_Y = 1.0f;
    drop->HandleInput(away);
    drop->Tick(0.02f);
    EXPECT_FALSE(drop->IsOpen());

    drop->ClearItems();
    EXPECT_EQ(drop->GetCurrentLine(), -1);
    EXPECT_EQ(label0(), "");
    drop->AddItem("D");
    EXPECT_EQ(label0(), "D");
}
