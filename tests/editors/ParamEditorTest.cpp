// The parameter editor on the interface the generator writes: its mesh's
// panels and controls, and the editor and its panels on a started
// application, clicked through SDL events and the input manager.
#include "core/DebugSwitches.h"
#include "editors/BitmapEditor.h"
#include "editors/EditNavigator.h"
#include "mesh/AnimationInfo.h"
#include "tests/editors/ParamEditorFixture.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/ui/ElementPicker.h"
#include "ui/3DScrollBar.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>

using namespace param_editor_test;

namespace
{
TEST(ParamEditMesh, HoldsTheTreeTheControlsAndEveryPanelWithItsWidgets)
{
    testing_support::ScopedWorkingDir dir;
    GenerateParamEditData();
    ASSERT_TRUE(std::filesystem::exists("data/ombcore/textures/default.tga"));
    CSourceDataSet dataSet;
    SetWorldDataSet(&dataSet);
    {
        auto manager = std::make_unique<C3DUIManager>();
        manager->LoadUIMesh(kParamEditMesh, true);
        auto* main =
            dynamic_cast<C3DUIScrollTreeControl*>(manager->FindElementByNameAnyDepth("main"));
        ASSERT_NE(main, nullptr);
        EXPECT_NE(main->GetTree(), nullptr);
        EXPECT_NE(main->GetVerticalBar(), nullptr);

        // Each group's children by name: 'b' a button, 't' a text field,
        // 'l' a list box, 'r' a scroll tree, 'g' anything.
        struct Group
        {
            const char* name;
            std::vector<std::pair<const char*, char>> children;
        };
        const std::vector<Group> groups = {
            {"MainControls",
             {{"Help", 'l'}, {"Datatype", 't'}, {"CopyButton", 'b'}, {"PasteButton", 'b'}}},
            {"LoadSave",
             {{"Filename", 't'},
              {"Directory", 't'},
              {"SelectedFile", 't'},
              {"Save", 'b'},
              {"SaveSelected", 'b'},
              {"LoadSelected", 'b'},
              {"Done", 'b'},
              {"Pick", 'b'}}},
            {"BooleanEdit", {{"Label", 't'}, {"BooleanCheckbox", 'b'}}},
            {"SingleValue", {{"Value", 't'}, {"IncButton", 'b'}, {"DecButton", 'b'}}},
            {"ColorEdit", {{"EditX", 't'}, {"EditY", 't'}, {"EditZ", 't'}, {"EditW", 't'}}},
            {"4DVectorEdit", {{"EditX", 't'}, {"EditY", 't'}, {"EditZ", 't'}, {"EditW", 't'}}},
            {"3DVectorEdit",
             {{"EditX", 't'}, {"EditZ", 't'}, {"Pick", 'b'}, {"Move", 'b'}, {"Focus", 'b'}}},
            {"OrientationEdit",
             {{"EditX", 't'},
              {"ScaleY", 't'},
              {"AxisZ", 't'},
              {"Angle", 't'},
              {"Pick", 'b'},
              {"Move", 'b'},
              {"Focus", 'b'},
              {"Rotate", 'b'},
              {"Up", 'b'}}},
            {"BoxEdit", {{"EditY", 't'}, {"EditDX", 't'}, {"EditDZ", 't'}, {"Scale", 'b'}}},
            {"EnumEdit",
             {{"ListBox", 'l'},
              {"CurrentValue", 't'},
              {"ChangeButton", 'b'},
              {"Info1", 't'},
              {"Info2", 't'}}},
            {"PathEdit",
             {{"ListBox", 'l'},
              {"PathName", 't'},
              {"NewButton", 'b'},
              {"CurrentNode", 't'},
              {"EditMode", 'b'},
              {"NumNodes", 't'},
              {"SaveButton", 'b'}}},
            {"VectorEdit",
             {{"NumElements", 't'},
              {"InsertPosition", 't'},
              {"DeletePosition", 't'},
              {"InsertButton", 'b'},
              {"DeleteButton", 'b'},
              {"ClearButton", 'b'}}},
            {"File",
             {{"Filename", 't'},
              {"BrowseButton", 'b'},
              {"BrowseMenu", 'g'},
              {"BrowseTree", 'r'},
              {"OKButton", 'b'},
              {"CancelButton", 'b'}}},
        };
        for (const Group& group : groups)
        {
            auto* parent =
                dynamic_cast<CBaseUIContainer*>(manager->FindElementByNameAnyDepth(group.name));
            ASSERT_NE(parent, nullptr) << group.name;
            for (const auto& [name, kind] : group.children)
            {
                C3DUIElement* child = parent->FindElementByNameAnyDepth(name);
                ASSERT_NE(child, nullptr) << group.name << "/" << name;
                if (kind == 'b')
                {
                    EXPECT_NE(dynamic_cast<C3DUIButton*>(child), nullptr) << name;
                }
                if (kind == 't')
                {
                    EXPECT_NE(dynamic_cast<C3DUITextField*>(child), nullptr) << name;
                }
                if (kind == 'l')
                {
                    EXPECT_NE(dynamic_cast<C3DScrollListBox*>(child), nullptr) << name;
                }
                if (kind == 'r')
                {
                    auto* tree = dynamic_cast<C3DUIScrollTreeControl*>(child);
                    ASSERT_NE(tree, nullptr) << name;
                    EXPECT_NE(tree->GetTree(), nullptr);
                }
            }
        }
    }
    SetWorldDataSet(nullptr);
}

// Every bar of the editors' screens, the lists' among them, has a thumb
// whose "SlideMe" gives the track the bar reads the pointer along: a bar
// without one ignores every press.
TEST(EditorMeshes, EveryScrollBarHasAThumbToDrag)
{
    testing_support::ScopedWorkingDir dir;
    std::string error;
    for (const char* builder : {"Navigator", "ParamEdit", "BitmapEdit"})
        ASSERT_TRUE(datagen::GenerateOne(".", builder, error)) << error;
    CSourceDataSet dataSet;
    SetWorldDataSet(&dataSet);
    for (const char* path :
         {CEditNavigator::kMeshPath, CParamEditor::kMeshPath, C3DBitmapEditor::kMeshPath})
    {
        auto manager = std::make_unique<C3DUIManager>();
        manager->LoadUIMesh(path, true);
        std::vector<CBaseUIContainer*> open = {manager.get()};
        int bars = 0;
        while (!open.empty())
        {
            CBaseUIContainer* container = open.back();
            open.pop_back();
            for (int32_t i = 0; i < container->GetElementCount(); ++i)
            {
                C3DUIElement* element = container->GetElementAt(i);
                if (auto* bar = dynamic_cast<C3DScrollBar*>(element))
                {
                    ++bars;
                    C3DUIElement* nub = bar->FindElementByName("Nub");
                    CMeshInstance* node = nub ? nub->GetMeshInstance() : nullptr;
                    EXPECT_TRUE(node && node->m_pAnimInfo &&
                                node->m_pAnimInfo->FindSequence("SlideMe", false))
                        << path << ": " << bar->GetName() << (nub ? "" : " has no thumb");
                }
                if (auto* inner = dynamic_cast<CBaseUIContainer*>(element))
                    open.push_back(inner);
            }
        }
        EXPECT_GT(bars, 0) << path;
    }
    SetWorldDataSet(nullptr);
}

TEST_F(ParamEditorOnScreen, SelectingRowsShowsTheirPanelsAndTheButtonsEditTheValue)
{
    ASSERT_EQ(m_pEditor->GetTree()->GetVisibleCount(), 7);
    // The selected line shows in green.
    EXPECT_EQ(m_pEditor->GetTree()->GetHighlightColor().y, 0.6f);
    // The record has no panel: none shows.
    EXPECT_EQ(m_pEditor->GetSelectedDef(), m_pRecord);
    for (const char* name : ParamEditPanelNames())
        EXPECT_FALSE(PanelShown(name)) << name;

    // The check box turns the boolean on; its help reads from the top,
    // however far the last help was scrolled.
    auto* helpList = dynamic_cast<C3DScrollListBox*>(Widget("MainControls", "Help"));
    ASSERT_NE(helpList, nullptr);
    C3DUITextField* help = helpList->GetTextField();
    ASSERT_NE(help, nullptr);
    help->SetScrollOffset(2.0f);
    ASSERT_TRUE(ClickRow(kRowOn));
    EXPECT_EQ(help->GetScrollOffset(), 0.0f);
    // A long help wraps into lines, three in view, instead of being
    // squeezed into one.
    EXPECT_EQ(help->GetVisibleLines(), 3u);
    std::string longHelp;
    for (int word = 0; word < 30; ++word)
        longHelp += "helpful" + std::to_string(word) + " ";
    param_edit::SetText(help, longHelp);
    EXPECT_GT(help->GetLineCount(), 2u);
    std::string shown;
    for (uint32_t line = 0; line < help->GetLineCount(); ++line)
        shown += help->GetLineText(line);
    std::erase(shown, ' ');
    std::erase(longHelp, ' ');
    EXPECT_EQ(shown, longHelp) << "no letters lost";
    // Its bar at its end scrolls the last line into view, and the type line
    // stays below the help's box.
    ASSERT_NE(helpList->GetVerticalBar(), nullptr);
    helpList->GetVerticalBar()->SetPosition(1.0f);
    Frame();
    EXPECT_EQ(help->GetScrollOffset(), -float(help->GetLineCount() - help->GetVisibleLines()));
    // A player drags its thumb back to the top and down to the bottom.
    ASSERT_TRUE(DragThumb(helpList->GetVerticalBar(), false));
    EXPECT_EQ(help->GetScrollOffset(), 0.0f);
    EXPECT_FALSE(helpList->GetVerticalBar()->IsDragging());
    ASSERT_TRUE(DragThumb(helpList->GetVerticalBar(), true));
    EXPECT_EQ(help->GetScrollOffset(), -float(help->GetLineCount() - help->GetVisibleLines()));
    C3DUIElement* datatype = Widget("MainControls", "Datatype");
    ASSERT_NE(datatype, nullptr);
    EXPECT_GT(BoxOf(*datatype).top, BoxOf(*help).bottom);
    EXPECT_TRUE(PanelShown("BooleanEdit"));
    ASSERT_TRUE(Click("BooleanEdit", "BooleanCheckbox"));
    EXPECT_EQ(ParamLoad<uint32_t>(Member(0)), 1u);

    // An integer steps once at the press, again 0.3 s later, then every
    // 0.05 s.
    ASSERT_TRUE(ClickRow(kRowCount));
    EXPECT_FALSE(PanelShown("BooleanEdit"));
    EXPECT_TRUE(PanelShown("SingleValue"));
    ASSERT_TRUE(Click("SingleValue", "IncButton", true));
    EXPECT_EQ(ParamLoad<int32_t>(Member(1)), 1);
    Release("SingleValue", "IncButton");
    ASSERT_TRUE(Click("SingleValue", "DecButton"));
    EXPECT_EQ(ParamLoad<int32_t>(Member(1)), 0);

    // A string shares the panel but takes its text only: no steps; a number
    // after it has them again.
    for (const auto& [row, steps] : {std::pair{kRowName, false}, std::pair{kRowScale, true}})
    {
        ASSERT_TRUE(ClickRow(row));
        EXPECT_TRUE(PanelShown("SingleValue"));
        for (const char* name : {"IncButton", "DecButton"})
            EXPECT_EQ(Widget("SingleValue", name)->GetState() != UIState::kHidden, steps)
                << row << " " << name;
    }

    // Selecting the record again hides the panel and shows none.
    ASSERT_TRUE(ClickRow(kRowRecord));
    for (const char* name : ParamEditPanelNames())
        EXPECT_FALSE(PanelShown(name)) << name;
}
std::string g_BoxCaption;
platform::MessageBoxAnswer RecordBox(const char* caption, const char*, platform::MessageBoxButtons)
{
    g_BoxCaption = caption ? caption : "";
    return platform::MessageBoxAnswer::Ok;
}

namespace
{
// The editor opened from its navigator, which stays on the screen beside it.
class ParamEditorBesideNavigator : public ParamEditorOnScreen
{
protected:
    void GenerateMoreData() override
    {
        std::string error;
        ASSERT_TRUE(datagen::GenerateOne(".", "Navigator", error)) << error;
    }
    // The grid points of the screen where the element takes a click.
    std::set<std::pair<int, int>> PointsOf(C3DUIElement* element)
    {
        std::set<std::pair<int, int>> points;
        if (!element)
            return points;
        testing_support::CElementPicker picker(*element);
        for (int y = 3; y < m_pWorld->GetScreenHeight(); y += 6)
            for (int x = 3; x < m_pWorld->GetScreenWidth(); x += 6)
                if (picker.IsPointOverYou(x, y))
                    points.emplace(x, y);
        return points;
    }
    // Whether the element covers any point of the same grid.
    bool IsOnScreen(C3DUIElement* element)
    {
        testing_support::CElementPicker picker(*element);
        for (int y = 3; y < m_pWorld->GetScreenHeight(); y += 6)
            for (int x = 3; x < m_pWorld->GetScreenWidth(); x += 6)
                if (picker.IsPointOverYou(x, y))
                    return true;
        return false;
    }
};
} // namespace

namespace
{
// The editor with every picture it reads as it opens and draws (the tree's
// link pieces beside its own), the data folder taken as the generator left
// it before the editor first opens.
class ParamEditorOnItsData : public ParamEditorOnScreen
{
protected:
    void GenerateMoreData() override
    {
        std::string error;
        ASSERT_TRUE(datagen::GenerateOne(".", "TreeLinks", error)) << error;
        m_pDataBefore = std::make_unique<testing_support::CFolderSnapshot>("data");
    }
    std::unique_ptr<testing_support::CFolderSnapshot> m_pDataBefore;
};
} // namespace

TEST_F(ParamEditorOnItsData, OpeningAndDrawingItLeaveTheDataFolderAsItWas)
{
    // An installed game's data folder cannot be written: the pictures the
    // editor reads by name ship in the form the engine converts them to.
    ASSERT_NE(m_pDataBefore, nullptr);
    ASSERT_TRUE(std::filesystem::exists("data/ombcore/textures/treelinks.tga"));
    ASSERT_TRUE(ClickRow(kRowTint));
    ASSERT_TRUE(PanelShown("ColorEdit"));
    CRenderContext* context = m_pWorld->GetRenderContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->BeginPass(nullptr, nullptr, true));
    context->EndPass();
    m_pEditor->GetLayer()->Render(context, nullptr);
    Frames(2);
    EXPECT_EQ(m_pDataBefore->Differences(testing_support::CFolderSnapshot("data")), "");
}

TEST_F(ParamEditorBesideNavigator, NoPanelOfTheEditorLiesOnTheNavigator)
{
    InstallEditNavigator();
    OpenEditNavigator();
    Frames(2);
    ASSERT_NE(GetEditNavigator(), nullptr);
    C3DUIManager* navigatorUI = GetEditNavigator()->Get3DUIManager();
    ASSERT_NE(navigatorUI, nullptr);
    std::set<std::pair<int, int>> navigator;
    for (const char* name : {"Navigator", "Done"})
    {
        const auto points = PointsOf(navigatorUI->FindElementByNameAnyDepth(name));
        EXPECT_FALSE(points.empty()) << name << " is not on screen";
        navigator.insert(points.begin(), points.end());
    }
    // Each group of the editor shown in turn (the panels share one place,
    // one shows at a time), the value tree and its scroll bars among them.
    C3DUIManager* editorUI = m_pEditor->GetLayer()->Get3DUIManager();
    for (const char* name : {"main", "MainControls", "LoadSave", "BooleanEdit", "SingleValue",
                             "ColorEdit", "4DVectorEdit", "3DVectorEdit", "OrientationEdit",
                             "BoxEdit", "EnumEdit", "PathEdit", "VectorEdit", "File", "BrowseMenu"})
    {
        C3DUIElement* group = editorUI->FindElementByNameAnyDepth(name);
        ASSERT_NE(group, nullptr) << name;
        const int32_t state = group->GetState();
        group->SetState(UIState::kNormal);
        Frame();
        EXPECT_TRUE(IsOnScreen(group)) << name << " is not on screen";
        // Only the navigator's own points can be shared: those are asked.
        testing_support::CElementPicker picker(*group);
        size_t shared = 0;
        for (const auto& [x, y] : navigator)
            shared += picker.IsPointOverYou(x, y) ? 1 : 0;
        EXPECT_EQ(shared, 0u) << name << " lies on the navigator";
        group->SetState(state);
    }
}

TEST_F(ParamEditorBesideNavigator, TheNavigatorsNameFieldsShowTheirBoxAndNameBeforeAnyTyping)
{
    // A row through the folder and file fields (the left quarter of the
    // screen, low down), before and after the navigator opens.
    const float sx = float(m_pWorld->GetScreenWidth()) / 800.0f;
    const float sy = float(m_pWorld->GetScreenHeight()) / 600.0f;
    const auto row = [&](float y, float x0, float x1)
    {
        std::vector<uint32_t> pixels;
        for (float x = x0; x <= x1; x += 2.0f)
            pixels.push_back(Pixel(int(x * sx), int(y * sy)));
        return pixels;
    };
    const auto changed = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            count += a[i] != b[i] ? 1 : 0;
        return count;
    };
    Frames(2);
    std::vector<std::vector<uint32_t>> before;
    for (const float y : {508.0f, 532.0f})
        for (const auto& [x0, x1] : {std::pair{86.0f, 236.0f}, std::pair{22.0f, 74.0f}})
            before.push_back(row(y, x0, x1));
    InstallEditNavigator();
    OpenEditNavigator();
    Frames(2);
    ASSERT_NE(GetEditNavigator(), nullptr);
    size_t i = 0;
    for (const float y : {508.0f, 532.0f})
    {
        // The empty field's box covers its whole width; its name, letters
        // on a clear plate, only part of the space before it.
        const std::vector<uint32_t> field = row(y, 86.0f, 236.0f);
        EXPECT_EQ(changed(before[i], field), field.size()) << "the box at " << y;
        const std::vector<uint32_t> caption = row(y, 22.0f, 74.0f);
        EXPECT_GT(changed(before[i + 1], caption), 2u) << "the name at " << y;
        i += 2;
    }
}

TEST_F(ParamEditorBesideNavigator, TheFileListsBarBringsTheLastOfManyFilesIntoViewAndReach)
{
    // Twenty scripts in the first kind's folder: more than the list's rows.
    CParamDef* script = m_pManager->FindParamDef("Script");
    ASSERT_NE(script, nullptr);
    void* value = script->CreateValue();
    std::string text;
    WriteParameterText(script, value, text);
    script->DeleteValue(value);
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "data/terrain/Step%02d.script", i);
        std::filesystem::create_directories("data/terrain");
        std::ofstream(name, std::ios::binary) << text;
    }
    InstallEditNavigator();
    OpenEditNavigator();
    Frames(2);
    ASSERT_NE(GetEditNavigator(), nullptr);
    ASSERT_EQ(GetEditNavigator()->GetFileNames().size(), size_t(kFiles));
    auto* list = dynamic_cast<C3DScrollListBox*>(
        GetEditNavigator()->Get3DUIManager()->FindElementByNameAnyDepth("FileList"));
    ASSERT_NE(list, nullptr);
    C3DUITextField* field = list->GetTextField();
    ASSERT_NE(field, nullptr);
    const auto rows = int32_t(field->GetVisibleLines());
    ASSERT_LT(rows, kFiles);
    EXPECT_EQ(list->GetSelectedLine(), 0);
    EXPECT_EQ(field->GetScrollOffset(), 0.0f);

    // The thumb dragged to the bottom of the bar: the last file is chosen
    // and shown on the bottom row.
    ASSERT_TRUE(DragThumb(list->GetVerticalBar(), true));
    EXPECT_EQ(list->GetSelectedLine(), kFiles - 1);
    EXPECT_EQ(field->GetScrollOffset(), float(rows - kFiles));

    // A click on a row now shown takes the file on it: the second row from
    // the bottom holds the last file but one.
    const testing_support::CScreenPart box = BoxOf(*field);
    ASSERT_LT(box.top, box.bottom);
    const float rowHeight = float(box.bottom - box.top) / float(rows);
    const int rowY = box.top + int((float(rows) - 1.5f) * rowHeight);
    Button(true, (box.left + box.right) / 2, rowY);
    Frame();
    Button(false, (box.left + box.right) / 2, rowY);
    Frames(2);
    EXPECT_EQ(list->GetSelectedLine(), kFiles - 2);
    EXPECT_EQ(field->GetLineText(uint32_t(kFiles - 2)), "Step18.script");

    // Back at the top, then a short click on the track below the thumb
    // pages down by one boxful of rows.
    ASSERT_TRUE(DragThumb(list->GetVerticalBar(), false));
    EXPECT_EQ(list->GetSelectedLine(), 0);
    EXPECT_EQ(field->GetScrollOffset(), 0.0f);
    int x = 0, y = 0;
    ASSERT_TRUE(CentreOf(list->GetVerticalBar(), x, y));
    Button(true, x, y);
    Frames(2);
    Button(false, x, y);
    Frames(2);
    EXPECT_EQ(list->GetSelectedLine(), rows);
}

TEST_F(ParamEditorOnScreen, PanelsReadTheirFieldsAndTheVectorPanelInsertsDeletesAndClears)
{
    // A red typed past a byte wraps: 300 stores 44.
    ASSERT_TRUE(ClickRow(kRowTint));
    ASSERT_TRUE(PanelShown("ColorEdit"));
    const char* const channels[4] = {"EditX", "EditY", "EditZ", "EditW"};
    const char* const typed[4] = {"300", "0", "0", "255"};
    for (int i = 0; i < 4; ++i)
        param_edit::SetText(
            param_edit::FindField(Widget("ParamEditRoot", "ColorEdit"), channels[i]), typed[i]);
    Frame();
    EXPECT_EQ(ParamLoad<uint32_t>(Member(4)), 0xFF2C0000u);

    // The vector: Insert at -1 appends, Delete at -1 does nothing, Clear
    // empties once and then reports no change.
    ASSERT_TRUE(ClickRow(kRowValues));
    ASSERT_TRUE(PanelShown("VectorEdit"));
    void* values = Member(5);
    ASSERT_TRUE(Click("VectorEdit", "InsertButton"));
    ASSERT_TRUE(Click("VectorEdit", "InsertButton"));
    EXPECT_EQ(CVectorParamDef::GetCount(values), 2u);
    EXPECT_EQ(param_edit::GetText(
                  param_edit::FindField(Widget("ParamEditRoot", "VectorEdit"), "NumElements")),
              "Num Elements: 2");
    // The vector's row stays folded: the tree's rows are the same.
    EXPECT_EQ(m_pEditor->GetTree()->GetVisibleCount(), 7);
    param_edit::SetText(
        param_edit::FindField(Widget("ParamEditRoot", "VectorEdit"), "DeletePosition"), "-1");
    ASSERT_TRUE(Click("VectorEdit", "DeleteButton"));
    EXPECT_EQ(CVectorParamDef::GetCount(values), 2u);
    ASSERT_TRUE(Click("VectorEdit", "ClearButton"));
    EXPECT_EQ(CVectorParamDef::GetCount(values), 0u);
    auto* vector = dynamic_cast<CVectorParamDef*>(m_pManager->FindParamDef("NumberVector"));
    ASSERT_NE(vector, nullptr);
    EXPECT_FALSE(vector->UpdateEditor(values, 0.04f));
    EXPECT_EQ(param_edit::GetText(
                  param_edit::FindField(Widget("ParamEditRoot", "VectorEdit"), "NumElements")),
              "Num Elements: 0");
}

TEST_F(ParamEditorOnScreen, CopyPasteSaveAndLoadSelected)
{
    // Copy the integer at 5, change it, paste it back.
    ParamStore<int32_t>(Member(1), 5);
    ASSERT_TRUE(ClickRow(kRowCount));
    ASSERT_TRUE(Click("MainControls", "CopyButton"));
    EXPECT_EQ(m_pEditor->GetClipboard().rfind("Integer = ", 0), 0u);
    ASSERT_TRUE(Click("SingleValue", "IncButton"));
    EXPECT_EQ(ParamLoad<int32_t>(Member(1)), 6);
    ASSERT_TRUE(Click("MainControls", "PasteButton"));
    EXPECT_EQ(ParamLoad<int32_t>(Member(1)), 5);

    // Across definitions the paste is refused: the button is disabled and
    // stays so.
    ASSERT_TRUE(ClickRow(kRowScale));
    ParamStore<float>(Member(2), 2.5f);
    C3DUIElement* paste = Widget("MainControls", "PasteButton");
    EXPECT_EQ(paste->GetState(), UIState::kDisabled);
    ASSERT_TRUE(Click("MainControls", "PasteButton"));
    EXPECT_EQ(ParamLoad<float>(Member(2)), 2.5f);
    // Still disabled, the pointer resting over it.
    EXPECT_TRUE(paste->GetState() == UIState::kDisabled ||
                paste->GetState() == UIState::kDisabledOver);

    // Save writes text that reads back equal.
    CStringParamDef::SetText(Member(3), "saved name");
    ASSERT_TRUE(Click("LoadSave", "Save"));
    void* read = m_pManager->LoadParameterFile(m_pRecord, m_FileName.c_str(), false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(m_pRecord->Compare(read, m_pValue, nullptr), 0);
    EXPECT_EQ(ParamLoad<int32_t>(m_pRecord->GetMemberData(read, 1)), 5);
    EXPECT_STREQ(CStringParamDef::GetText(m_pRecord->GetMemberData(read, 3)), "saved name");
    m_pRecord->DeleteValue(read);

    // LoadSelected of a file without the selected type's key leaves the
    // value; with the key it reads it.
    C3DUIElement* loadSave = Widget("ParamEditRoot", "LoadSave");
    {
        std::ofstream(WorkingFolder() / "saved" / "other.param") << "Boolean = 1\n";
        std::ofstream(WorkingFolder() / "saved" / "number.param") << "Number = 7.5\n";
    }
    param_edit::SetText(param_edit::FindField(loadSave, "SelectedFile"), "other.param");
    ASSERT_TRUE(Click("LoadSave", "LoadSelected"));
    EXPECT_EQ(ParamLoad<float>(Member(2)), 2.5f);
    param_edit::SetText(param_edit::FindField(loadSave, "SelectedFile"), "number.param");
    ASSERT_TRUE(Click("LoadSave", "LoadSelected"));
    EXPECT_EQ(ParamLoad<float>(Member(2)), 7.5f);
}

TEST_F(ParamEditorOnScreen, AFailedSaveSaysSoAndKeepsTheValueAndDoneCloses)
{
    // A file where the save folder should be: nothing can be written below.
    std::ofstream(WorkingFolder() / "blocker") << "x";
    const std::string blocked = (WorkingFolder() / "blocker" / "record.param").string();
    m_pManager->EditValue(m_pRecord, m_pValue, blocked.c_str());
    ParamStore<int32_t>(Member(1), 9);
    const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(RecordBox);
    g_BoxCaption.clear();
    EXPECT_FALSE(m_pEditor->Save());
    ASSERT_NE(GetMessageManager(), nullptr);
    EXPECT_NE(GetMessageManager()->GetLineText(0).find("record.param"), std::string::npos);
    // In a window a box says so too.
    const CRenderOptions* options = CSettings::GetRenderOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(g_BoxCaption, options->m_bFullScreen ? "" : "Save Error!");
    EXPECT_EQ(ParamLoad<int32_t>(Member(1)), 9);

    // Saving the selected node there fails alike.
    GetMessageManager()->SetMessageLine("", 0);
    C3DUIElement* loadSave = Widget("ParamEditRoot", "LoadSave");
    param_edit::SetText(param_edit::FindField(loadSave, "SelectedFile"), "part.param");
    ASSERT_TRUE(Click("LoadSave", "SaveSelected"));
    EXPECT_NE(GetMessageManager()->GetLineText(0).find("part.param"), std::string::npos);
    platform::SetMessageBoxHandler(previous);

    ASSERT_TRUE(Click("LoadSave", "Done"));
    EXPECT_FALSE(m_pManager->IsParamEditorOpen());
    EXPECT_EQ(m_pManager->GetParamEditor(), nullptr);
    m_pEditor = nullptr;
    Frames(2);
}

TEST_F(ParamEditorChoices, TheSoundPanelPreviewsEachNewLineAndChangesOnlyToALineOfTheList)
{
    CSoundRecorder sounds;
    ParamStore<int32_t>(Member(0), 1);
    ASSERT_TRUE(ClickRow(kRowNoise));
    ASSERT_TRUE(PanelShown("EnumEdit"));
    // "NONE", then every sound in its category's colour; the value's line
    // is highlighted and nothing plays yet.
    C3DUITextField* lines = List("EnumEdit")->GetTextField();
    ASSERT_EQ(lines->GetLineCount(), 4u);
    EXPECT_EQ(lines->GetLineText(0), "NONE");
    EXPECT_EQ(lines->GetLineText(2), "Tune");
    // On the list's dark blue: white, and pale red and pale blue.
    EXPECT_EQ(lines->GetLineColor(0), 0xFFFFFFFFu);
    EXPECT_EQ(lines->GetLineColor(1), 0xFFFFC0C0u);
    EXPECT_EQ(lines->GetLineColor(3), 0xFFC0C0FFu);
    EXPECT_EQ(List("EnumEdit")->GetSelectedLine(), 2);
    EXPECT_EQ(Text("EnumEdit", "CurrentValue"), "Tune");
    EXPECT_TRUE(sounds.m_Played.empty());

    // A new line plays at once; the next one stops it first; "NONE" plays
    // nothing.
    Highlight(3);
    EXPECT_EQ(sounds.m_Played, std::vector<int32_t>{2});
    Highlight(1);
    EXPECT_EQ(sounds.m_Played, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(sounds.m_Stopped, std::vector<int32_t>{101});
    Highlight(0);
    EXPECT_EQ(sounds.m_Played.size(), 2u);
    EXPECT_EQ(sounds.m_Stopped, (std::vector<int32_t>{101, 102}));

    // Change on the value's own line changes nothing and the button is
    // ready again.
    Highlight(2);
    ASSERT_TRUE(Click("EnumEdit", "ChangeButton"));
    EXPECT_EQ(ParamLoad<int32_t>(Member(0)), 1);
    C3DUIElement* change = Widget("EnumEdit", "ChangeButton");
    EXPECT_FALSE(param_edit::IsOn(change));

    // A line past the list (the list's text grew a line the panel did not
    // write) neither plays nor changes the value.
    lines->AppendText("\nstray", true);
    const size_t played = sounds.m_Played.size();
    Highlight(4);
    ASSERT_EQ(List("EnumEdit")->GetSelectedLine(), 4);
    EXPECT_EQ(sounds.m_Played.size(), played);
    ASSERT_TRUE(Click("EnumEdit", "ChangeButton"));
    EXPECT_EQ(ParamLoad<int32_t>(Member(0)), 1);

    // Another line and Change: the value and its name follow.
    Highlight(3);
    ASSERT_TRUE(Click("EnumEdit", "ChangeButton"));
    EXPECT_EQ(ParamLoad<int32_t>(Member(0)), 2);
    EXPECT_EQ(Text("EnumEdit", "CurrentValue"), "Wind");

    // Leaving the row stops the preview.
    const size_t stopped = sounds.m_Stopped.size();
    ASSERT_TRUE(ClickRow(kRowRecord));
    EXPECT_EQ(sounds.m_Stopped.size(), stopped + 1);
}

TEST_F(ParamEditorChoices, TheChoiceListsBarReachesItsLastLine)
{
    ASSERT_TRUE(ClickRow(kRowShape));
    ASSERT_TRUE(PanelShown("EnumEdit"));
    C3DScrollListBox* list = List("EnumEdit");
    const uint32_t lines = list->GetTextField()->GetLineCount();
    ASSERT_GT(lines, list->GetTextField()->GetVisibleLines());
    ASSERT_TRUE(DragThumb(list->GetVerticalBar(), true));
    EXPECT_EQ(list->GetSelectedLine(), int32_t(lines) - 1);
    ASSERT_TRUE(Click("EnumEdit", "ChangeButton"));
    EXPECT_EQ(ParamLoad<int32_t>(Member(1)), int32_t(lines) - 1);
    EXPECT_EQ(Text("EnumEdit", "CurrentValue"), list->GetTextField()->GetLineText(lines - 1));
}

TEST_F(ParamEditorChoices, EnumerationAndTypeListsChangeTheValueToTheHighlightedLine)
{
    // An enumeration lists its names; Change takes the highlighted one.
    ASSERT_TRUE(ClickRow(kRowShape));
    ASSERT_TRUE(PanelShown("EnumEdit"));
    EXPECT_EQ(Text("EnumEdit", "CurrentValue"), "CUSTOM");
    EXPECT_EQ(List("EnumEdit")->GetTextField()->GetLineCount(), 16u);
    Highlight(2);
    ASSERT_TRUE(Click("EnumEdit", "ChangeButton"));
    EXPECT_EQ(ParamLoad<int32_t>(Member(1)), 2);
    EXPECT_EQ(Text("EnumEdit", "CurrentValue"), "LINEAR_SPIKE");

    // A script: row 0 is "NULL", row 1 the first action; back on row 0 the
    // type is none again.
    auto* script = dynamic_cast<CPolyParamDef*>(m_pManager->FindParamDef("Script"));
    ASSERT_NE(script, nullptr);
    ASSERT_GT(script->GetNumTypes(), 0);
    ASSERT_TRUE(ClickRow(kRowAction));
    EXPECT_EQ(List("EnumEdit")->GetTextField()->GetLineText(0), "NULL");
    EXPECT_EQ(Text("EnumEdit", "Info1"), "Category:");
    Highlight(1);
    ASSERT_TRUE(Click("EnumEdit", "ChangeButton"));
    EXPECT_EQ(CPolyParamDef::GetTypeIndex(Member(2)), 0);
    EXPECT_EQ(Text("EnumEdit", "CurrentValue"), script->GetTypeName(0));
    EXPECT_EQ(Text("EnumEdit", "Info2"), script->GetTypeCategory(0));
    Highlight(0);
    ASSERT_TRUE(Click("EnumEdit", "ChangeButton"));
    EXPECT_EQ(CPolyParamDef::GetTypeIndex(Member(2)), -1);
    EXPECT_EQ(Text("EnumEdit", "CurrentValue"), "NULL");

    // A predicate offers no "NULL": row 0 is the first predicate.
    auto* predicate = dynamic_cast<CPolyParamDef*>(m_pManager->FindParamDef("Predicate"));
    ASSERT_NE(predicate, nullptr);
    ASSERT_NE(CPolyParamDef::GetTypeIndex(Member(3)), 0);
    ASSERT_TRUE(ClickRow(kRowCondition));
    EXPECT_EQ(List("EnumEdit")->GetTextField()->GetLineText(0), predicate->GetTypeName(0));
    Highlight(0);
    ASSERT_TRUE(Click("EnumEdit", "ChangeButton"));
    EXPECT_EQ(CPolyParamDef::GetTypeIndex(Member(3)), 0);
}

// The same record in a suite of its own, to keep each suite short.
class ParamEditorTools : public ParamEditorChoices
{
};

TEST_F(ParamEditorTools, ACurvePresetReplacesTheControlPointsAndRebuildsTheCurve)
{
    void* curve = Member(6);
    ASSERT_EQ(CVectorParamDef::GetCount(
                  m_pRecord->GetMemberDef(m_pValue, 6)
                      ->GetMemberData(curve, CFunctionCurveParamDef::kControlPoints)),
              0u);
    C3DUITreeControl* tree = m_pEditor->GetTree();
    tree->SetNodeExpanded(tree->GetRowNode(kRowCurve - tree->GetFirstRow()), true);
    const int32_t rows = tree->GetVisibleCount();
    ASSERT_TRUE(ClickRow(kRowCurveType));
    ASSERT_TRUE(PanelShown("EnumEdit"));
    // LINEAR_WAVE: five points.
    Highlight(5);
    ASSERT_TRUE(Click("EnumEdit", "ChangeButton"));
    CParamDef* curveDef = m_pRecord->GetMemberDef(m_pValue, 6);
    void* points = curveDef->GetMemberData(curve, CFunctionCurveParamDef::kControlPoints);
    ASSERT_EQ(CVectorParamDef::GetCount(points), 5u);
    EXPECT_EQ(ParamLoad<float>(CVectorParamDef::GetArray(points)), 0.5f);
    // The preset is used up: the type is CUSTOM again, the curve's row is
    // selected and its members were built anew.
    EXPECT_EQ(
        ParamLoad<int32_t>(curveDef->GetMemberData(curve, CFunctionCurveParamDef::kCurveType)), 0);
    EXPECT_EQ(m_pEditor->GetSelectedDef(), curveDef);
    CUITreeNode* curveNode = tree->GetRowNode(kRowCurve - tree->GetFirstRow());
    ASSERT_NE(curveNode, nullptr);
    ASSERT_FALSE(curveNode->m_Children.empty());
    CUITreeNode* pointsNode = curveNode->m_Children.back();
    EXPECT_EQ(pointsNode->m_Children.size(), 5u);
    EXPECT_EQ(tree->GetVisibleCount(), rows);
}

TEST_F(ParamEditorTools, ARightClickPutsBackThePointFromBeforePickingOnlyWhilePicking)
{
    auto point = [&] { return ParamLoad<CVector3>(Member(5)); };
    ParamStore(Member(5), CVector3{1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(ClickRow(kRowPlace));
    ASSERT_TRUE(PanelShown("3DVectorEdit"));
    EXPECT_EQ(Text("3DVectorEdit", "EditY"), "2.00");

    auto rightClick = [&]
    {
        float x = 100.5f, y = 500.5f;
        m_pWorld->GetInputMan()->GetHost()->GameScreenToClient(x, y);
        testing_support::PushMouseButton(SDL_BUTTON_RIGHT, true, int(x), int(y), m_WindowId);
        Frame();
        testing_support::PushMouseButton(SDL_BUTTON_RIGHT, false, int(x), int(y), m_WindowId);
        Frame();
    };
    // Not picking: a right click keeps whatever the value is.
    ParamStore(Member(5), CVector3{5.0f, 5.0f, 5.0f});
    Frame();
    EXPECT_EQ(Text("3DVectorEdit", "EditX"), "5.00");
    rightClick();
    EXPECT_EQ(point().x, 5.0f);

    // Picking moves the point (without a level, to the origin); a right
    // click puts back the point from before picking and ends it.
    ASSERT_TRUE(Click("3DVectorEdit", "Pick"));
    C3DUIElement* pick = Widget("3DVectorEdit", "Pick");
    ASSERT_TRUE(param_edit::IsOn(pick));
    EXPECT_EQ(point().x, 0.0f);
    rightClick();
    EXPECT_EQ(point().x, 5.0f);
    EXPECT_EQ(point().z, 5.0f);
    EXPECT_FALSE(param_edit::IsOn(pick));

    // A quick left click ends picking and keeps the picked point.
    ASSERT_TRUE(Click("3DVectorEdit", "Pick"));
    ASSERT_TRUE(param_edit::IsOn(pick));
    Button(true, 100, 500);
    Frame();
    Button(false, 100, 500);
    Frame();
    EXPECT_FALSE(param_edit::IsOn(pick));
    ParamStore(Member(5), CVector3{7.0f, 8.0f, 9.0f});
    Frame();
    EXPECT_EQ(point().y, 8.0f) << "no longer picking";
}

std::string Label(const CUITreeNode* node)
{
    return node && node->m_pLabel && node->m_pLabel->GetText() ? node->m_pLabel->GetText() : "";
}

// Every level of the tree lists its files before its folders, and no
// label starts with ".".
void ExpectFilesBeforeFolders(const CUITreeNode* node)
{
    bool folderSeen = false;
    for (const CUITreeNode* child : node->m_Children)
    {
        const std::string label = Label(child);
        EXPECT_NE(label.rfind('.', 0), 0u) << label;
        const bool folder = !child->m_Children.empty();
        EXPECT_FALSE(folderSeen && !folder) << label << " follows a folder";
        folderSeen = folderSeen || folder;
        ExpectFilesBeforeFolders(child);
    }
}

TEST_F(ParamEditorTools, TheFileBrowserListsTheDataFolderAndOKTakesTheChosenFile)
{
    namespace fs = std::filesystem;
    for (const char* name : {"data/fx/sub/c.mesh", "data/fx/a.mesh", "data/fx/b.tga",
                             "data/fx/sub/e.mesh", "data/fx/.hidden/d.mesh"})
    {
        fs::create_directories(fs::path(name).parent_path());
        std::ofstream(name) << "x";
    }
    CStringParamDef::SetText(Member(4), "data/FX/sub/C.mesh");
    ASSERT_TRUE(ClickRow(kRowModel));
    ASSERT_TRUE(PanelShown("File"));
    EXPECT_EQ(Text("File", "Filename"), "data/FX/sub/C.mesh");
    EXPECT_EQ(Widget("File", "BrowseMenu")->GetState(), UIState::kHidden);

    ASSERT_TRUE(Click("File", "BrowseButton"));
    // The menu's buttons take clicks once their looks settled.
    Frames(15);
    auto* browser = dynamic_cast<C3DUIScrollTreeControl*>(Widget("File", "BrowseTree"));
    ASSERT_NE(browser, nullptr);
    C3DUITreeControl* tree = browser->GetTree();
    EXPECT_NE(Widget("File", "BrowseMenu")->GetState(), UIState::kHidden);
    EXPECT_EQ(Widget("File", "BrowseButton")->GetState(), UIState::kHidden);
    ExpectFilesBeforeFolders(tree->GetRoot());

    // The value's item is selected, its folders opened.
    CUITreeNode* chosen = tree->GetSelectedNode();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(Label(chosen), "c.mesh");
    ASSERT_NE(chosen->m_pParent, nullptr);
    EXPECT_EQ(Label(chosen->m_pParent), "sub");
    EXPECT_TRUE(chosen->m_pParent->m_bExpanded);
    CUITreeNode* fx = chosen->m_pParent->m_pParent;
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(Label(fx), "fx");
    EXPECT_TRUE(fx->m_bExpanded);
    // Only the pattern's files: the picture is left out.
    ASSERT_EQ(fx->m_Children.size(), 2u);
    EXPECT_EQ(Label(fx->m_Children[0]), "a.mesh");

    // OK takes the chosen item's path and closes the browser.
    browser->SelectNode(fx->m_Children[0]->m_Row);
    ASSERT_TRUE(Click("File", "OKButton"));
    EXPECT_STREQ(CStringParamDef::GetText(Member(4)), "data/fx/a.mesh");
    EXPECT_EQ(Text("File", "Filename"), "data/fx/a.mesh");
    EXPECT_EQ(Widget("File", "BrowseMenu")->GetState(), UIState::kHidden);
    EXPECT_NE(Widget("File", "BrowseButton")->GetState(), UIState::kHidden);
    EXPECT_EQ(tree->GetVisibleCount(), 0);
}

TEST_F(ParamEditorTools, FieldPanelsShowAndRebuildTheirValues)
{
    // A box shows its centre and size; a typed size keeps the centre.
    const float box[6] = {0.0f, 0.0f, 0.0f, 2.0f, 4.0f, 6.0f};
    std::memcpy(Member(7), box, sizeof(box));
    ASSERT_TRUE(ClickRow(kRowBounds));
    ASSERT_TRUE(PanelShown("BoxEdit"));
    EXPECT_EQ(Text("BoxEdit", "EditY"), "2.00");
    EXPECT_EQ(Text("BoxEdit", "EditDZ"), "6.00");
    auto type = [&](const char* panel, const char* name, const char* text)
    {
        auto* field = dynamic_cast<C3DUITextField*>(Widget(panel, name));
        ASSERT_NE(field, nullptr);
        field->SetState(UIState::kSelected);
        param_edit::SetText(field, text);
        Frame();
        field->SetState(UIState::kNormal);
    };
    type("BoxEdit", "EditDX", "4");
    float now[6] = {};
    std::memcpy(now, Member(7), sizeof(now));
    EXPECT_FLOAT_EQ(now[0], -1.0f);
    EXPECT_FLOAT_EQ(now[3], 3.0f);
    EXPECT_FLOAT_EQ(now[5], 6.0f);

    // A frame turned a quarter about z and scaled by 2 shows scale, axis
    // and angle; a typed angle of 0 leaves the scaled axes.
    CXForm frame;
    frame.orientation.FromAxisAngle({0.0f, 0.0f, 1.0f}, 1.5707964f);
    for (CVector3& row : frame.orientation.row)
        row = row * 2.0f;
    frame.position = {1.0f, 2.0f, 3.0f};
    ParamStore(Member(8), frame);
    ASSERT_TRUE(ClickRow(kRowFrame));
    ASSERT_TRUE(PanelShown("OrientationEdit"));
    EXPECT_EQ(Text("OrientationEdit", "EditZ"), "3.00");
    EXPECT_EQ(Text("OrientationEdit", "ScaleY"), "2.00");
    EXPECT_EQ(Text("OrientationEdit", "AxisZ"), "1.00");
    EXPECT_EQ(Text("OrientationEdit", "Angle"), "90.00");
    type("OrientationEdit", "Angle", "0");
    const CXForm rebuilt = ParamLoad<CXForm>(Member(8));
    EXPECT_NEAR(rebuilt.orientation.row[0].x, 2.0f, 1e-5f);
    EXPECT_NEAR(rebuilt.orientation.row[1].y, 2.0f, 1e-5f);
    EXPECT_NEAR(rebuilt.orientation.row[0].y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(rebuilt.position.y, 2.0f);

    // "Up" levels a tilted frame: the heading keeps its direction across
    // the ground, the third axis points up, the position stays.
    CXForm tilted;
    tilted.orientation.FromAxisAngle({0.6f, 0.8f, 0.0f}, 0.5f);
    tilted.orientation.RotateAboutAxis({0.0f, 0.0f, 1.0f}, 0.7f);
    tilted.position = {4.0f, 5.0f, 6.0f};
    ParamStore(Member(8), tilted);
    Frame();
    ASSERT_TRUE(Click("OrientationEdit", "Up"));
    const CXForm level = ParamLoad<CXForm>(Member(8));
    const CVector3 heading = tilted.orientation.row[0];
    const float across = std::sqrt(heading.x * heading.x + heading.y * heading.y);
    EXPECT_NEAR(level.orientation.row[0].x, heading.x / across, 1e-5f);
    EXPECT_NEAR(level.orientation.row[0].y, heading.y / across, 1e-5f);
    EXPECT_EQ(level.orientation.row[0].z, 0.0f);
    EXPECT_NEAR(level.orientation.row[1].x, -heading.y / across, 1e-5f);
    EXPECT_EQ(level.orientation.row[2].z, 1.0f);
    EXPECT_EQ(level.position.z, 6.0f);
    EXPECT_FALSE(param_edit::IsOn(Widget("OrientationEdit", "Up")));

    // 2D and 4D vectors share a panel: the 2D one hides the last fields.
    const struct
    {
        int row;
        int member;
        int used;
    } vectors[] = {{kRowSpan, 9, 2}, {kRowQuad, 10, 4}};
    for (const auto& vector : vectors)
    {
        SCOPED_TRACE(vector.used);
        for (int i = 0; i < vector.used; ++i)
            ParamStore(ParamOffset(Member(vector.member), size_t(i) * 4), float(i + 1));
        ASSERT_TRUE(ClickRow(vector.row));
        ASSERT_TRUE(PanelShown("4DVectorEdit"));
        EXPECT_EQ(Text("4DVectorEdit", "EditY"), "2.00");
        EXPECT_EQ(Widget("4DVectorEdit", "EditW")->GetState() == UIState::kHidden,
                  vector.used == 2);
        type("4DVectorEdit", "EditX", "5");
        EXPECT_EQ(ParamLoad<float>(Member(vector.member)), 5.0f);
        EXPECT_EQ(ParamLoad<float>(ParamOffset(Member(vector.member), 4)), 2.0f);
    }
}

TEST_F(ParamEditorChoices, TheOrientationGizmoShowsItsAxesInRedGreenAndBlue)
{
    // The other members' gizmos are drawn too: they lie behind the camera.
    ParamStore(Member(5), CVector3{-100.0f, 0.0f, 0.0f});
    const float away[6] = {-101.0f, -1.0f, -1.0f, -99.0f, 1.0f, 1.0f};
    std::memcpy(Member(7), away, sizeof(away));
    CXForm frame;
    frame.SetIdentity();
    ParamStore(Member(8), frame);
    ASSERT_TRUE(ClickRow(kRowFrame));

    CRenderContext* context = m_pWorld->GetRenderContext();
    ASSERT_NE(context, nullptr);
    const int width = m_pWorld->GetRasterizerWidth();
    const int height = m_pWorld->GetRasterizerHeight();
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = {-4.0f, -3.0f, 2.5f};
    camera.m_XForm.LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    camera.SetFieldOfView(1.0f);
    camera.SetAspectRatio(float(width) / float(height));
    camera.m_Near = 0.1f;
    camera.m_Far = 50.0f;
    context->SetCameraAndViewport(camera, nullptr);
    ASSERT_TRUE(context->BeginPass(nullptr, nullptr, true));
    context->Clear(true, true, 0xFF000000);
    EXPECT_EQ(m_pEditor->DrawGizmos(context), 1);
    context->EndPass();

    // Per colour: how many pixels, and their mean height on the screen.
    int count[3] = {};
    double rows[3] = {};
    CLockedSurfaceInfo* info = context->GetRasterizer()->LockBackBuffer();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->m_Bits, nullptr);
    for (uint32_t y = 0; y < info->m_Height; ++y)
        for (uint32_t x = 0; x < info->m_Width; ++x)
        {
            const uint32_t p = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(info->m_Bits) + y * info->m_Pitch)[x];
            const uint32_t channel[3] = {p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF};
            for (int c = 0; c < 3; ++c)
                if (channel[c] >= 0xC0 && channel[(c + 1) % 3] < 0x40 &&
                    channel[(c + 2) % 3] < 0x40)
                {
                    ++count[c];
                    rows[c] += double(y);
                }
        }
    context->GetRasterizer()->UnlockBackBuffer();
    for (int c = 0; c < 3; ++c)
        ASSERT_GE(count[c], 30) << "colour " << c;
    // z points up: the blue axis lies above the red and the green.
    EXPECT_LT(rows[2] / count[2], rows[0] / count[0]);
    EXPECT_LT(rows[2] / count[2], rows[1] / count[1]);
}

// The back buffer's pixel at a point of the screen, 0xRRGGBB.
uint32_t PixelAt(CRenderContext* context, float x, float y)
{
    CLockedSurfaceInfo* info = context->GetRasterizer()->LockBackBuffer();
    uint32_t pixel = 0xDEADBEEF;
    if (info && info->m_Bits && x >= 0.0f && y >= 0.0f && uint32_t(x) < info->m_Width &&
        uint32_t(y) < info->m_Height)
        pixel = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(info->m_Bits) +
                                                  uint32_t(y) * info->m_Pitch)[uint32_t(x)] &
                0xFFFFFF;
    context->GetRasterizer()->UnlockBackBuffer();
    return pixel;
}

TEST_F(ParamEditorChoices, TheColourPanelOfPureRedDrawsWhiteRedAndBlackCorners)
{
    ParamStore<uint32_t>(Member(11), 0xFFFF0000u);
    ASSERT_TRUE(ClickRow(kRowTintChoice));
    ASSERT_TRUE(PanelShown("ColorEdit"));
    CRenderContext* context = m_pWorld->GetRenderContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->BeginPass(nullptr, nullptr, true));
    context->Clear(true, true, 0xFF808080u);
    context->EndPass();
    m_pEditor->GetLayer()->Render(context, nullptr);

    // The square stands 30 units to each side of the panel's node; each
    // corner is read a few units inside.
    CMeshInstance* node = Widget("ParamEditRoot", "ColorEdit")->GetMeshInstance();
    ASSERT_NE(node, nullptr);
    const CXForm world = node->GetWorldXForm();
    auto cornerPixel = [&](float left, float up)
    {
        CVector3 view;
        TransformPointByMatrix4(view, context->GetViewMatrix(),
                                world.TransformPoint({1.0f, left, up}));
        CVector4 screen;
        context->ProjectToScreen(view, screen);
        return PixelAt(context, screen.x, screen.y);
    };
    auto near = [](uint32_t pixel, uint32_t expected)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int(pixel >> shift & 0xFF) - int(expected >> shift & 0xFF)) > 0x30)
                return false;
        return true;
    };
    const uint32_t topLeft = cornerPixel(26.0f, 26.0f);
    const uint32_t topRight = cornerPixel(-26.0f, 26.0f);
    const uint32_t bottomLeft = cornerPixel(26.0f, -26.0f);
    const uint32_t bottomRight = cornerPixel(-26.0f, -26.0f);
    EXPECT_TRUE(near(topLeft, 0xFFFFFF)) << std::hex << topLeft;
    EXPECT_TRUE(near(topRight, 0xFF0000)) << std::hex << topRight;
    EXPECT_TRUE(near(bottomLeft, 0x000000)) << std::hex << bottomLeft;
    EXPECT_TRUE(near(bottomRight, 0x000000)) << std::hex << bottomRight;

    // Dragging in the hue bar from its middle turns red to cyan; a press
    // in the square's bottom half then darkens it. The fields follow.
    auto screenOf = [&](float left, float up)
    {
        CVector3 view;
        TransformPointByMatrix4(view, context->GetViewMatrix(),
                                world.TransformPoint({1.0f, left, up}));
        CVector4 screen;
        context->ProjectToScreen(view, screen);
        return screen;
    };
    ASSERT_EQ(m_pWorld->GetScreenWidth(), m_pWorld->GetRasterizerWidth());
    const CVector4 bar = screenOf(-46.0f, 0.0f);
    Button(true, int(bar.x), int(bar.y));
    Frames(2);
    Button(false, int(bar.x), int(bar.y));
    Frame();
    const CColor cyan = CColor::FromWord(ParamLoad<uint32_t>(Member(11)));
    EXPECT_LT(cyan.r, 0x30);
    EXPECT_GT(cyan.g, 0xC0);
    EXPECT_GT(cyan.b, 0xC0);
    EXPECT_EQ(Text("ColorEdit", "EditY"), std::to_string(cyan.g));
    const CVector4 low = screenOf(-29.0f, -15.0f);
    Button(true, int(low.x), int(low.y));
    Frames(2);
    Button(false, int(low.x), int(low.y));
    Frame();
    const CColor dark = CColor::FromWord(ParamLoad<uint32_t>(Member(11)));
    EXPECT_LT(dark.g, 0xA0);
    EXPECT_GT(dark.g, 0x20);
    EXPECT_EQ(dark.a, 0xFF);
}
// The editor on a record of one path.
class ParamEditorPaths : public ParamEditorChoices
{
protected:
    const char* RecordName() const override { return "PathRecord"; }
    std::vector<EditedMember> Members() const override { return {{"Path", "Route"}}; }
    void Key(SDL_Scancode key)
    {
        testing_support::PushKey(key, true);
        Frame();
        testing_support::PushKey(key, false);
        Frame();
    }
    // A click in the world view, left of and below the panels.
    void WorldClick(Uint8 button)
    {
        float x = 100.5f, y = 500.5f;
        m_pWorld->GetInputMan()->GetHost()->GameScreenToClient(x, y);
        testing_support::PushMouseButton(button, true, int(x), int(y), m_WindowId);
        Frame();
        testing_support::PushMouseButton(button, false, int(x), int(y), m_WindowId);
        Frame();
    }
    std::string Said() { return GetMessageManager()->GetLineText(0); }
    static bool Linked(C3DPath* path, int32_t a, int32_t b)
    {
        return path->FindEdgeTo(a, b) >= 0 && path->FindEdgeTo(b, a) >= 0;
    }
};

TEST_F(ParamEditorPaths, ThePanelChoosesAndMakesPathsAndEditModeBuildsTheGraph)
{
    CAIMan* ai = GetCurrentAIManager();
    ASSERT_NE(ai, nullptr);
    C3DPath* alpha = ai->FindOrLoadPath("alpha");
    ASSERT_TRUE(ClickRow(1));
    ASSERT_TRUE(PanelShown("PathEdit"));
    // "NULL", then every loaded path; none is the value.
    C3DUITextField* lines = List("PathEdit")->GetTextField();
    ASSERT_EQ(lines->GetLineCount(), 2u);
    EXPECT_EQ(lines->GetLineText(1), "alpha");
    EXPECT_EQ(List("PathEdit")->GetSelectedLine(), 0);
    EXPECT_EQ(Text("PathEdit", "PathName"), "NULL");

    // A row makes its path the value.
    List("PathEdit")->SetSelectedLine(1);
    Frame();
    EXPECT_EQ(CPathParamDef::GetPath(Member(0)), alpha);
    EXPECT_EQ(Text("PathEdit", "PathName"), "alpha");

    // "New" with "NULL" typed makes nothing; with a name, that path.
    auto name = [&](const char* text)
    {
        auto* field = dynamic_cast<C3DUITextField*>(Widget("PathEdit", "PathName"));
        ASSERT_NE(field, nullptr);
        param_edit::SetText(field, text);
        ASSERT_TRUE(Click("PathEdit", "NewButton"));
    };
    name("null");
    EXPECT_EQ(CPathParamDef::GetPath(Member(0)), alpha);
    name("beta");
    C3DPath* beta = CPathParamDef::GetPath(Member(0));
    ASSERT_NE(beta, nullptr);
    EXPECT_STREQ(beta->GetName(), "beta");
    EXPECT_EQ(List("PathEdit")->GetTextField()->GetLineCount(), 3u);
    EXPECT_EQ(List("PathEdit")->GetSelectedLine(), 2);

    // Edit mode. Without a level the pick point is 2 ahead of a camera at
    // the origin looking along x.
    ASSERT_TRUE(Click("PathEdit", "EditMode"));
    EXPECT_NE(Said().find("Path Editing Mode ON."), std::string::npos);
    // Space from nothing: two joined nodes half a unit above the pick
    // point, the second dragged; a right click ends the drag and keeps it
    // selected, and Space adds a node joined to it.
    Key(SDL_SCANCODE_SPACE);
    EXPECT_EQ(Said(), "Creating New Edge From Scratch.");
    ASSERT_EQ(beta->GetNodeCount(), 2);
    EXPECT_TRUE(Linked(beta, 0, 1));
    EXPECT_FLOAT_EQ(beta->GetNode(1)->m_Position.x, 2.0f);
    EXPECT_FLOAT_EQ(beta->GetNode(1)->m_Position.z, 0.5f);
    WorldClick(SDL_BUTTON_RIGHT);
    EXPECT_EQ(Text("PathEdit", "CurrentNode"), "1");
    Key(SDL_SCANCODE_SPACE);
    EXPECT_EQ(Said(), "Creating New Edge From Selected.");
    ASSERT_EQ(beta->GetNodeCount(), 3);
    EXPECT_TRUE(Linked(beta, 1, 2));
    EXPECT_FALSE(Linked(beta, 0, 2));
    EXPECT_EQ(Text("PathEdit", "NumNodes"), "3");
    WorldClick(SDL_BUTTON_RIGHT);

    // Node 2 is selected; node 0 lies in the line of sight, the others
    // aside. L and a click on node 0 link the two both ways; U and a click
    // unlink them; a second unlink finds no edge.
    beta->GetNode(0)->m_Position = {10.0f, 0.0f, 0.0f};
    beta->GetNode(1)->m_Position = {10.0f, 10.0f, 0.0f};
    beta->GetNode(2)->m_Position = {10.0f, -10.0f, 0.0f};
    const struct
    {
        SDL_Scancode key;
        const char* asked;
        const char* said;
        bool linked;
    } steps[] = {
        {SDL_SCANCODE_L, "Select Node To Link To.", "Building Edge.", true},
        {SDL_SCANCODE_U, "Select Node To Unlink.", "Deleting Edge.", false},
        {SDL_SCANCODE_U, "Select Node To Unlink.", "Cannot Delete Edge!", false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.said);
        Key(step.key);
        EXPECT_EQ(Said(), step.asked);
        WorldClick(SDL_BUTTON_LEFT);
        EXPECT_EQ(Said(), step.said);
        EXPECT_EQ(Linked(beta, 2, 0), step.linked);
        EXPECT_EQ(Text("PathEdit", "CurrentNode"), "2");
    }
    EXPECT_TRUE(Linked(beta, 1, 2));
    // A node cannot link to itself: node 2, moved into the line of sight in
    // front of node 0, is the one the click finds.
    beta->GetNode(2)->m_Position = {5.0f, 0.0f, 0.0f};
    Key(SDL_SCANCODE_L);
    WorldClick(SDL_BUTTON_LEFT);
    EXPECT_EQ(Said(), "Cannot Build Edge!");

    // Delete takes the selected node's edges away and selects nothing; a
    // right click then leaves edit mode.
    WorldClick(SDL_BUTTON_LEFT);
    Key(SDL_SCANCODE_DELETE);
    EXPECT_EQ(Said(), "Deleting Selected.");
    EXPECT_FALSE(Linked(beta, 1, 2));
    EXPECT_EQ(Text("PathEdit", "CurrentNode"), "-1");
    WorldClick(SDL_BUTTON_RIGHT);
    EXPECT_FALSE(param_edit::IsOn(Widget("PathEdit", "EditMode")));

    // Saving writes the path into the (here: working) level folder; a path
    // that cannot be saved says so instead of "Done".
    ASSERT_TRUE(Click("PathEdit", "SaveButton"));
    EXPECT_EQ(Said(), "Done Saving...");
    EXPECT_TRUE(std::filesystem::exists("beta.path"));
    beta->SetName("../beta");
    ASSERT_TRUE(Click("PathEdit", "SaveButton"));
    EXPECT_EQ(Said(), "Could not save path ../beta!");
    beta->SetName("beta");
    // Escape leaves edit mode too; then keys build nothing.
    ASSERT_TRUE(Click("PathEdit", "EditMode"));
    EXPECT_TRUE(param_edit::IsOn(Widget("PathEdit", "EditMode")));
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(param_edit::IsOn(Widget("PathEdit", "EditMode")));
    Key(SDL_SCANCODE_SPACE);
    EXPECT_EQ(beta->GetNodeCount(), 3);
}

TEST_F(ParamEditorPaths, LeavingThePathRowTakesItsEditModeLineOffTheScreen)
{
    ASSERT_TRUE(ClickRow(1));
    ASSERT_TRUE(PanelShown("PathEdit"));
    ASSERT_TRUE(Click("PathEdit", "EditMode"));
    ASSERT_NE(Said().find("Path Editing Mode ON."), std::string::npos);
    // The record's row: the path's panel goes, and its line with it.
    ASSERT_TRUE(ClickRow(0));
    EXPECT_FALSE(PanelShown("PathEdit"));
    EXPECT_EQ(Said(), "");
    EXPECT_FALSE(GetMessageManager()->HasVisibleText());
}
} // namespace

namespace
{
// A record whose first member holds a record holding a record whose one
// member's name is far wider than the value tree, then a string and enough
// members that the tree runs past its lines.
constexpr const char* kDeepLongName = "AMemberNameLongEnoughToRunFarPastTheRightEdgeOfTheValueTree";
constexpr const char* kDeepFillers[] = {"F00", "F01", "F02", "F03", "F04", "F05", "F06", "F07",
                                        "F08", "F09", "F10", "F11", "F12", "F13", "F14", "F15",
                                        "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23"};
class ParamEditorDeepTree : public ParamEditorOnScreen
{
protected:
    const char* RecordName() const override { return "DeepRecord"; }
    void PrepareWorld() override
    {
        CParamManager* manager = m_pWorld->GetParamManager();
        ASSERT_NE(manager, nullptr);
        auto* inner = new CMultiParamDef("DeepInner");
        inner->AddMember(manager->FindParamDef("Integer"), kDeepLongName, nullptr, 0);
        ASSERT_TRUE(manager->RegisterParamDef(inner));
        auto* middle = new CMultiParamDef("DeepMiddle");
        middle->AddMember(inner, "Inner", nullptr, 0);
        ASSERT_TRUE(manager->RegisterParamDef(middle));
    }
    std::vector<EditedMember> Members() const override
    {
        std::vector<EditedMember> members = {{"DeepMiddle", "Middle"}, {"String", "Note"}};
        for (const char* name : kDeepFillers)
            members.push_back({"Integer", name});
        return members;
    }

    // Clicks the middle of a row of the value tree (counted from the first
    // row shown) in one of its depth columns.
    ::testing::AssertionResult ClickTree(int row, int column)
    {
        C3DUITreeControl* tree = m_pEditor->GetTree();
        const int width = m_pWorld->GetScreenWidth();
        const int height = m_pWorld->GetScreenHeight();
        const auto over = [&](int x, int y)
        {
            return tree->IsPointOverYou(x, y) && tree->GetHitRow() == row &&
                   tree->GetHitColumn() == column;
        };
        for (int py = 1; py < height; py += 2)
            for (int px = 1; px < width; px += 2)
                if (over(px, py))
                {
                    int bottom = py;
                    while (bottom + 1 < height && over(px, bottom + 1))
                        ++bottom;
                    int right = px;
                    while (right + 1 < width && over(right + 1, py))
                        ++right;
                    Button(true, (px + right) / 2, (py + bottom) / 2);
                    Frame();
                    Button(false, (px + right) / 2, (py + bottom) / 2);
                    Frames(2);
                    return ::testing::AssertionSuccess();
                }
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << " is not on screen";
    }

    // Where the row's label begins and ends across the tree's box, as the
    // tree places it for drawing.
    std::pair<float, float> LabelSpan(const CUITreeNode* node) const
    {
        const char* text = node->m_pLabel->GetText();
        const float start = node->m_pLabel->GetLineTransform().position.y;
        return {start, start + node->m_pLabel->GetWidth(text, int(std::strlen(text)), true, true)};
    }
};
} // namespace

TEST_F(ParamEditorDeepTree, TheBarsBringALongLabelAndTheLastRowsIntoView)
{
    C3DUITreeControl* tree = m_pEditor->GetTree();
    C3DUIScrollTreeControl* scroller = m_pEditor->GetScrollTree();
    ASSERT_NE(scroller, nullptr);
    // Open the nested records by their boxes, one depth column left of
    // their labels.
    ASSERT_TRUE(ClickTree(1, 1));
    ASSERT_TRUE(ClickTree(2, 2));
    ASSERT_EQ(tree->GetVisibleCount(), 29);
    const CUITreeNode* deep = tree->GetRowNode(3);
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(deep->GetDepth(), 4);
    ASSERT_EQ(std::string(deep->m_pLabel->GetText()).rfind(kDeepLongName, 0), 0u);

    // The long label runs past the box's right edge, where it is cut.
    const CBox& box = tree->GetBox();
    EXPECT_GT(LabelSpan(deep).second, box.max.y + 100.0f);
    EXPECT_EQ(tree->GetHorizontalOffset(), 0.0f);

    // The horizontal thumb dragged to the right end brings the label's end
    // in: the label moves left with the offset and ends inside the box.
    ASSERT_TRUE(DragThumb(scroller->GetHorizontalBar(), true));
    EXPECT_GT(tree->GetHorizontalOffset(), 0.0f);
    EXPECT_NEAR(LabelSpan(deep).first,
                box.min.y + 4.0f * tree->GetIndent() - tree->GetHorizontalOffset(), 1e-3f);
    EXPECT_LE(LabelSpan(deep).second, box.max.y + 0.5f);
    EXPECT_GT(LabelSpan(deep).second, box.max.y - 10.0f) << "scrolled no further than needed";
    // Clicks count columns from the scrolled start: the box's middle now
    // lies on the deep label's end, which takes the click.
    const float middle = (box.max.y - box.min.y) * 0.5f + tree->GetHorizontalOffset();
    ASSERT_TRUE(ClickTree(3, int(middle / tree->GetIndent())));
    EXPECT_EQ(tree->GetSelectedNode(), deep);
    ASSERT_TRUE(DragThumb(scroller->GetHorizontalBar(), false));
    EXPECT_EQ(tree->GetHorizontalOffset(), 0.0f);

    // The vertical thumb dragged to the bottom shows the last rows, and the
    // last one takes a click.
    ASSERT_TRUE(DragThumb(scroller->GetVerticalBar(), true));
    EXPECT_EQ(tree->GetFirstRow(), tree->GetVisibleCount() - tree->GetVisibleLines());
    ASSERT_TRUE(ClickTree(tree->GetVisibleLines() - 1, 3));
    EXPECT_EQ(tree->GetSelectedNode(), tree->GetVisibleList().back());
    ASSERT_TRUE(DragThumb(scroller->GetVerticalBar(), false));
    EXPECT_EQ(tree->GetFirstRow(), 0);
}

TEST_F(ParamEditorDeepTree, ALabelThatGrowsWithItsValueCanBeScrolledTo)
{
    C3DUITreeControl* tree = m_pEditor->GetTree();
    C3DUIScrollTreeControl* scroller = m_pEditor->GetScrollTree();
    ASSERT_NE(scroller, nullptr);
    // Folded, the rows are about as wide as the box: the bar scrolls them
    // a few pixels at most.
    ASSERT_TRUE(ClickRow(2));
    const CUITreeNode* note = tree->GetSelectedNode();
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(PanelShown("SingleValue"));
    ASSERT_TRUE(DragThumb(scroller->GetHorizontalBar(), true));
    const float folded = tree->GetHorizontalOffset();
    EXPECT_LT(folded, 20.0f);
    ASSERT_TRUE(DragThumb(scroller->GetHorizontalBar(), false));

    // A long text typed as the value makes the row's label run past the
    // box, and the bar now reaches its end.
    auto* field = dynamic_cast<C3DUITextField*>(Widget("SingleValue", "Value"));
    ASSERT_NE(field, nullptr);
    field->SetState(UIState::kSelected);
    param_edit::SetText(field, "a note typed far longer than the value tree is wide");
    Frame();
    field->SetState(UIState::kNormal);
    Frames(2);
    ASSERT_STREQ(CStringParamDef::GetText(Member(1)),
                 "a note typed far longer than the value tree is wide");
    const CBox& box = tree->GetBox();
    EXPECT_GT(LabelSpan(note).second, box.max.y + 50.0f);
    ASSERT_TRUE(DragThumb(scroller->GetHorizontalBar(), true));
    EXPECT_GT(tree->GetHorizontalOffset(), folded + 50.0f);
    EXPECT_LE(LabelSpan(note).second, box.max.y + 0.5f);
}
