// The terrain painter on the generator's sample level: its interface mesh,
// the opener, the tool tabs and their brush settings, and the editor's
// commands, driven through the interface's command list and world ticks.
#include "editors/BitmapEditor.h"

#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "core/InputEvent.h"
#include "core/InputEventPacket.h"
#include "core/InputMan.h"
#include "core/math/CameraView.h"
#include "editors/Brushes.h"
#include "editors/ParamEditWidgets.h"
#include "level/GameLevel.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "terrain/BitmapLayers.h"
#include "terrain/LayerMergeOps.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainHeightLayer.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/SampleLevel.h"
#include "ui/3DDropBox.h"
#include "ui/3DScrollBar.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "world/GameWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using testing_support::ScopedWorkingDir;

namespace
{
// The number is padded to two digits, as the mesh names its tabs: Numbered("Tab", 4) gives
// "Tab04".
std::string Numbered(const char* prefix, int i)
{
    // Room for a prefix of up to 13 characters, two digits and the closing zero; snprintf would
    // cut a longer name short instead of writing past the end.
    char name[16];
    std::snprintf(name, sizeof(name), "%s%02d", prefix, i);
    return name;
}

// Writes the editor's interface and brush image into the working folder.
void GenerateBitmapEditData()
{
    // The data goes under the current folder, so the caller must have made its ScopedWorkingDir
    // first. A fatal assertion here leaves only this helper, not the calling test, which goes on
    // with its next line.
    std::string error;
    ASSERT_TRUE(datagen::GenerateOne(".", "BitmapEdit", error)) << error;
}

// Loads the generated mesh without a world or an editor and looks every widget up by name and
// type, so a renamed or mistyped widget fails here by name and not later as a command that does
// nothing.
TEST(BitmapEditMesh, HoldsTheTabsTheCommandsAndEveryToolPanel)
{
    ScopedWorkingDir dir;
    GenerateBitmapEditData();
    ASSERT_TRUE(std::filesystem::exists("data/ombcore/textures/basicbrush.tga"));
    CSourceDataSet dataSet;
    SetWorldDataSet(&dataSet);
    {
        // The manager lives in a block of its own so that it is destroyed while the data set is
        // still installed and alive.
        auto manager = std::make_unique<C3DUIManager>();
        manager->LoadUIMesh(C3DBitmapEditor::kMeshPath, true);
        // 'b' a button, 't' a text field, 'd' a drop box, 's' a scroll bar,
        // 'l' a list box.
        auto check = [](C3DUIElement* element, char kind, const std::string& name)
        {
            // A fatal assertion in a lambda returns from the lambda only: a missing widget is
            // reported by name and the loops go on to the next one.
            ASSERT_NE(element, nullptr) << name;
            switch (kind)
            {
            case 'b':
                EXPECT_NE(dynamic_cast<C3DUIButton*>(element), nullptr) << name;
                break;
            case 't':
                EXPECT_NE(dynamic_cast<C3DUITextField*>(element), nullptr) << name;
                break;
            case 'd':
            {
                auto* drop = dynamic_cast<C3DDropBox*>(element);
                // The list and label checks below dereference the box, so a wrong type has to stop
                // here.
                ASSERT_NE(drop, nullptr) << name;
                EXPECT_NE(drop->GetList(), nullptr) << name;
                EXPECT_NE(drop->GetLabel(), nullptr) << name;
                break;
            }
            case 's':
                EXPECT_NE(dynamic_cast<C3DScrollBar*>(element), nullptr) << name;
                break;
            case 'l':
                EXPECT_NE(dynamic_cast<C3DScrollListBox*>(element), nullptr) << name;
                break;
            // A kind letter without a case checks only that the element exists.
            default:
                break;
            }
        };
        for (const char* name : {"close", "SaveAll", "ToggleGrid"})
            check(manager->FindElementByNameAnyDepth(name), 'b', name);
        check(manager->FindElementByNameAnyDepth("BrushSize"), 't', "BrushSize");
        // The widgets that each of the tab groups must hold, whichever tool it belongs to.
        const std::vector<std::pair<const char*, char>> panel = {
            {"TitleBar", 't'},        {"EditSelect", 'd'},    {"SizeField", 't'},
            {"IntensityScroll", 's'}, {"IntensityEdit", 't'}, {"IntensityText", 't'}};
        // These belong to the last group alone; the loop below also checks that the other groups
        // lack them.
        const std::vector<std::pair<const char*, char>> heightMaps = {
            {"FileList", 'l'},      {"FilenameEdit", 't'},  {"AdditionalInfo", 't'},
            {"LoadHeightmap", 'b'}, {"SaveHeightmap", 'b'}, {"SaveTerrainMap", 'b'}};
        // Names in the mesh count from 1 while the editor's tab indices count from 0, so "Tab04"
        // and "Group04" belong to index 3.
        for (int i = 1; i <= C3DBitmapEditor::kTabCount; ++i)
        {
            const std::string tab = Numbered("Tab", i);
            check(manager->FindElementByNameAnyDepth(tab.c_str()), 'b', tab);
            const std::string name = Numbered("Group", i);
            C3DUIElement* group = manager->FindElementByNameAnyDepth(name.c_str());
            // This one stands in the test body and so ends the test, since the searches below need
            // a group to search in.
            ASSERT_NE(group, nullptr) << name;
            for (const auto& [child, kind] : panel)
                check(param_edit::FindWidget(group, child), kind, name + "/" + child);
            for (const auto& [child, kind] : heightMaps)
            {
                // The search starts at the group because the groups repeat the same child names; a
                // search through the whole manager could not tell whose "SizeField" it had found.
                C3DUIElement* found = param_edit::FindWidget(group, child);
                if (i == C3DBitmapEditor::kTabCount)
                    check(found, kind, name + "/" + child);
                else
                    EXPECT_EQ(found, nullptr) << name << "/" << child;
            }
        }
    }
    // The data set is a local of this test, so the global pointer to it is cleared before it goes
    // out of scope.
    SetWorldDataSet(nullptr);
}

TEST(BitmapEditorOpener, OpensNothingWithoutALoadedLevel)
{
    CGameWorld world;
    SetGameWorld(&world);
    world.Initialize(nullptr, nullptr, nullptr, false);
    InstallBitmapEditor();
    // Counted after Initialize, so that layers the world may bring itself do not count as
    // something the opener added.
    const size_t layers = world.GetLayerCount();
    OpenBitmapEditor();
    EXPECT_EQ(world.GetLayerCount(), layers);
    EXPECT_EQ(GetBitmapEditorCore(), nullptr);
    // The opener and the world pointer are global and would outlast the local world, so both are
    // cleared for the tests that follow.
    SetBitmapEditorOpener(nullptr);
    SetGameWorld(nullptr);
}

// The sample level, loaded once for the suite in a world of its own, with
// the editor's interface beside it.
class BitmapEditorOnLevel : public ::testing::Test
{
protected:
    // Failures are kept in s_bReady instead of being asserted here, and SetUp then fails each test
    // on it. The working folder comes first because the generators write into it, and the world
    // comes after the files it loads.
    static void SetUpTestSuite()
    {
        s_pDir = new ScopedWorkingDir();
        datagen::CDataSet set;
        s_bReady = datagen::WriteSampleLevel(set);
        // Leaving here keeps s_pWorld null, which is the case TearDownTestSuite tests for.
        if (!s_bReady)
            return;
        std::string error;
        s_bReady = datagen::GenerateOne(".", "BitmapEdit", error);
        s_pWorld = new CGameWorld();
        SetGameWorld(s_pWorld);
        s_pWorld->Initialize(nullptr, nullptr, nullptr, false);
        // The && keeps the level from being loaded when the interface data could not be generated.
        s_bReady = s_bReady && s_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false);
        // The level's own layers.
        s_BaseLayers = s_pWorld->GetLayerCount();
        InstallBitmapEditor();
    }
    static void TearDownTestSuite()
    {
        // Withdrawn before the world goes, so that nothing can open an editor on it any more.
        SetBitmapEditorOpener(nullptr);
        if (s_pWorld)
        {
            // Layers first (the editor's groups hold the level's terrain).
            for (int i = 0; i < 3; ++i)
                s_pWorld->Tick(1.0f / 30.0f);
            s_pWorld->UnloadLevel(false);
            // The global pointer is cleared before the delete so that it never points at a
            // destroyed world.
            SetGameWorld(nullptr);
            delete s_pWorld;
            s_pWorld = nullptr;
        }
        // The folder goes last, once the world that loaded its files is gone.
        delete s_pDir;
        s_pDir = nullptr;
    }
    void SetUp() override
    {
        // Readiness is checked first because Editor() walks the layers of a world that exists only
        // if the sample level was written.
        ASSERT_TRUE(s_bReady);
        // An editor left over from the test before would make OpenBitmapEditor add nothing, and
        // this test would run on used state.
        ASSERT_EQ(Editor(), nullptr);
        OpenBitmapEditor();
        m_pEditor = Editor();
        ASSERT_NE(m_pEditor, nullptr);
        ASSERT_NE(m_pEditor->GetCore(), nullptr);
    }
    void TearDown() override
    {
        // Asks the world and not m_pEditor, since a test may have closed its editor itself.
        // Command does go through m_pEditor, so a test that opens the editor again must store the
        // new pointer there.
        if (Editor())
        {
            Command("close");
            Tick(2);
        }
        EXPECT_EQ(GetBitmapEditorCore(), nullptr);
        // The world is shared by the suite, so each test has to hand it back with the layer count
        // it was given, including after loading the level again.
        EXPECT_EQ(s_pWorld->GetLayerCount(), s_BaseLayers);
    }

    // Finds the open editor among the world's layers, or gives null. An editor marked for removal
    // is passed over, so a closed one counts as gone even while it still stands in the layer list.
    static C3DBitmapEditor* Editor()
    {
        for (size_t i = 0; i < s_pWorld->GetLayerCount(); ++i)
            if (auto* editor = dynamic_cast<C3DBitmapEditor*>(s_pWorld->GetLayer(i)))
                if (!editor->IsMarkedForRemoval())
                    return editor;
        return nullptr;
    }
    // Steps the shared world by a thirtieth of a second each time. Commands, typed text and layer
    // removal take effect only in these ticks.
    static void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            s_pWorld->Tick(1.0f / 30.0f);
    }
    // A UI command the editor runs in the next tick.
    void Command(const char* name)
    {
        // AddCommand only queues the word; without the tick the expectations after it would see
        // the state from before.
        m_pEditor->Get3DUIManager()->AddCommand(name);
        Tick();
    }
    C3DUITextField* Field(int tab, const char* name)
    {
        // The tab is an index from 0, as in GetActiveTab, not the number in the widget's name.
        return param_edit::FindField(m_pEditor->GetTabGroup(tab), name);
    }
    float Radius(int32_t brush)
    {
        // A missing brush gives -1, which no expected radius equals, so a comparison fails instead
        // of crashing.
        CBaseBrush* b = m_pEditor->GetCore()->GetBrush(brush);
        return b ? b->GetProperties()->m_Radius : -1.0f;
    }
    CRenderablePatchGrid* Grid()
    {
        // Looked up on each call, since some tests unload and reload the level and a grid kept
        // from before would be stale. Null without a level, as the cast of a null pointer is null.
        auto* level = dynamic_cast<CGameLevel*>(s_pWorld->GetCurrentLevelObject());
        return level ? level->GetPatchGrid() : nullptr;
    }

    static ScopedWorkingDir* s_pDir;
    static CGameWorld* s_pWorld;
    static bool s_bReady;
    // Layer count with the level loaded and no editor open; an open editor adds two, its screen
    // and its core.
    static size_t s_BaseLayers;
    // Set anew by SetUp for each test and stale once the editor has closed and been ticked away.
    C3DBitmapEditor* m_pEditor = nullptr;
};
ScopedWorkingDir* BitmapEditorOnLevel::s_pDir = nullptr;
CGameWorld* BitmapEditorOnLevel::s_pWorld = nullptr;
bool BitmapEditorOnLevel::s_bReady = false;
size_t BitmapEditorOnLevel::s_BaseLayers = 0;
} // namespace

TEST_F(BitmapEditorOnLevel, OpensOnceWithItsCoreBelowAndTheFirstTabShowing)
{
    // The screen on top, the core at the bottom, and no second editor.
    ASSERT_EQ(s_pWorld->GetLayerCount(), s_BaseLayers + 2);
    // Index 0 is the bottom of the layer list. The cast turns the core into the layer base type,
    // so that both sides compare as the same kind of pointer.
    EXPECT_EQ(s_pWorld->GetLayer(0), static_cast<CGameActionLayer*>(m_pEditor->GetCore()));
    EXPECT_EQ(GetBitmapEditorCore(), m_pEditor->GetCore());
    OpenBitmapEditor();
    EXPECT_EQ(s_pWorld->GetLayerCount(), s_BaseLayers + 2);

    // Eight brushes; the ground-type tab paints the ground-type layer.
    CBaseBitmapEditor* core = m_pEditor->GetCore();
    EXPECT_EQ(core->GetBrushCount(), 8);
    EXPECT_NE(dynamic_cast<CEraserBrush*>(core->GetBrush(2)), nullptr);
    EXPECT_NE(dynamic_cast<CTerrainFlattenBrush*>(core->GetBrush(7)), nullptr);
    EXPECT_EQ(m_pEditor->GetActiveTab(), 0);
    EXPECT_EQ(m_pEditor->GetActiveLayerKind(), C3DBitmapEditor::kLayerGroundType);
    ASSERT_NE(core->GetActiveLayer(), nullptr);
    EXPECT_EQ(core->GetActiveLayer()->GetName(), "Terrain Type");
    EXPECT_EQ(core->GetActiveBrushIndex(), 0);
    EXPECT_EQ(core->GetSecondBrushIndex(), -1);
    // The first brush size is the first square's diagonal, whole.
    const float size = m_pEditor->GetBrushSize(0);
    EXPECT_GT(size, 0.0f);
    // A size equal to its own floor has no fraction, which checks the rounding without fixing the
    // sample level's square size here.
    EXPECT_EQ(size, std::floor(size));
    // Sizes are diameters and brushes hold radii, hence the half.
    EXPECT_FLOAT_EQ(Radius(0), size / 2.0f);
    for (int i = 0; i < C3DBitmapEditor::kTabCount; ++i)
    {
        ASSERT_NE(m_pEditor->GetTabGroup(i), nullptr) << i;
        EXPECT_EQ(m_pEditor->GetTabGroup(i)->GetState(),
                  i == 0 ? UIState::kNormal : UIState::kHidden)
            << i;
    }
    EXPECT_EQ(param_edit::GetText(Field(0, "TitleBar")), "Ground Type Edit");
}

TEST_F(BitmapEditorOnLevel, TabCommandsSelectOnlyTheSevenTabs)
{
    // The ravine tool: heights, with a second brush digging.
    Command("Tab04");
    EXPECT_EQ(m_pEditor->GetActiveTab(), 3);
    EXPECT_EQ(m_pEditor->GetActiveLayerKind(), C3DBitmapEditor::kLayerHeight);
    CBaseBitmapEditor* core = m_pEditor->GetCore();
    // Brush 4 is the one the stroke starts with and brush 5 goes along with it; the negative depth
    // checked below is what makes the second one dig.
    EXPECT_EQ(core->GetActiveBrushIndex(), 4);
    EXPECT_EQ(core->GetSecondBrushIndex(), 5);
    ASSERT_NE(core->GetActiveLayer(), nullptr);
    EXPECT_EQ(core->GetActiveLayer()->GetName(), "Terrain");
    auto* ravine = dynamic_cast<CTerrainRadialBrush*>(core->GetBrush(5));
    ASSERT_NE(ravine, nullptr);
    EXPECT_FLOAT_EQ(ravine->m_Depth, -0.3f);
    EXPECT_EQ(m_pEditor->GetTabGroup(3)->GetState(), UIState::kNormal);
    EXPECT_EQ(m_pEditor->GetTabGroup(0)->GetState(), UIState::kHidden);

    // No number past the seven tabs (nor none, nor 0) selects anything.
    for (const char* name : {"Tab09", "Tab08", "Tab00", "Tab", "TabX", "Tab-1", "tab99"})
    {
        // Tab index 3 stays selected throughout, so any word wrongly taken as a tab would show as
        // a changed index or a hidden group.
        Command(name);
        EXPECT_EQ(m_pEditor->GetActiveTab(), 3) << name;
        EXPECT_EQ(m_pEditor->GetTabGroup(3)->GetState(), UIState::kNormal) << name;
    }
    // Letter case is not looked at.
    Command("tab02");
    EXPECT_EQ(m_pEditor->GetActiveTab(), 1);
}

TEST_F(BitmapEditorOnLevel, TheSizeFieldIsKeptWithinZeroToThreeHundred)
{
    Command("Tab04");
    C3DUITextField* size = Field(3, "SizeField");
    ASSERT_NE(size, nullptr);
    // The tool's starting size, shown with two decimals; half of 30 is the radius of 15 checked
    // next.
    EXPECT_EQ(param_edit::GetText(size), "30.00");
    EXPECT_FLOAT_EQ(Radius(4), 15.0f);

    param_edit::SetText(size, "500");
    // The editor reads the field during the tick: 500 is cut to 300, which gives both brushes a
    // radius of 150.
    Tick();
    EXPECT_FLOAT_EQ(m_pEditor->GetBrushSize(3), 300.0f);
    EXPECT_FLOAT_EQ(Radius(4), 150.0f);
    EXPECT_FLOAT_EQ(Radius(5), 150.0f) << "the second brush too";
    EXPECT_EQ(param_edit::GetText(dynamic_cast<C3DUITextField*>(
                  m_pEditor->Get3DUIManager()->FindElementByNameAnyDepth("BrushSize"))),
              "75.00");

    // Negative sizes count as 0, which no brush takes.
    param_edit::SetText(size, "-5");
    // The stored size drops to 0 but the brushes keep the 150 from the step before, so size and
    // radius no longer match here.
    Tick();
    EXPECT_FLOAT_EQ(m_pEditor->GetBrushSize(3), 0.0f);
    EXPECT_FLOAT_EQ(Radius(4), 150.0f);
    EXPECT_FLOAT_EQ(Radius(5), 150.0f);
    // Other tabs keep their own sizes.
    Command("Tab06");
    // Brush 7 still has its own radius of 35, untouched by the edits made on the ravine tab.
    EXPECT_FLOAT_EQ(Radius(7), 35.0f);
}

TEST_F(BitmapEditorOnLevel, ToggleGridFlipsTheGridAndRedrawsEverySection)
{
    CRenderablePatchGrid* grid = Grid();
    ASSERT_NE(grid, nullptr);
    // With no sections the loops below would check nothing and pass.
    ASSERT_GT(grid->GetNumSections(), 0u);
    const bool before = grid->m_bShowGrid;
    // The second round flips the grid back, which tests both directions and leaves the shared
    // level as it was found.
    for (int round = 0; round < 2; ++round)
    {
        // Flags are cleared before each command so that a section left dirty earlier cannot pass
        // for one the command marked.
        for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
            grid->GetSection(int32_t(i)).SetDirty(false);
        Command("ToggleGrid");
        EXPECT_EQ(grid->m_bShowGrid, round == 0 ? !before : before);
        for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
            EXPECT_TRUE(grid->GetSection(int32_t(i)).IsDirty()) << i;
    }
}

TEST_F(BitmapEditorOnLevel, CloseTakesTheScreenAndTheCoreAway)
{
    // Closing from another tab than the first lets the last check show that a new editor starts at
    // tab 0 and does not resume the old one.
    Command("Tab02");
    Command("close");
    Tick(2);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(GetBitmapEditorCore(), nullptr);
    EXPECT_EQ(s_pWorld->GetLayerCount(), s_BaseLayers);
    // And it opens again.
    OpenBitmapEditor();
    // The old pointer is dead by now, and TearDown closes the editor through this member.
    m_pEditor = Editor();
    ASSERT_NE(m_pEditor, nullptr);
    EXPECT_EQ(m_pEditor->GetActiveTab(), 0);
}

TEST_F(BitmapEditorOnLevel, HeightMapsAreSavedAsTargaAndTextAndListed)
{
    Command("Tab07");
    ASSERT_EQ(m_pEditor->GetActiveTab(), C3DBitmapEditor::kHeightMapTab);
    EXPECT_EQ(m_pEditor->GetActiveLayerKind(), C3DBitmapEditor::kLayerNone);
    EXPECT_EQ(m_pEditor->GetCore()->GetActiveLayer(), nullptr) << "nothing to paint";
    const int tab = C3DBitmapEditor::kHeightMapTab;
    C3DUITextField* name = Field(tab, "FilenameEdit");
    C3DUITextField* info = Field(tab, "AdditionalInfo");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(info, nullptr);

    // Without a name nothing is written, and the panel says why.
    Command("SaveHeightmap");
    EXPECT_EQ(param_edit::GetText(info), "No file name");
    // Relies on no earlier test having saved a map in the suite's shared folder; the ramp test
    // below writes one and therefore has to stay after this one.
    EXPECT_TRUE(m_pEditor->GetHeightMapPaths().empty());

    param_edit::SetText(name, "ramp");
    Command("SaveHeightmap");
    const std::string targa = m_pEditor->GetHeightMapFolder() + "/ramp.tga";
    ASSERT_TRUE(std::filesystem::exists(targa));
    EXPECT_EQ(m_pEditor->GetHeightMapPaths(), std::vector<std::string>{targa});
    // rfind with position 0 tries only the start of the text, so a result of 0 means "begins
    // with".
    EXPECT_EQ(param_edit::GetText(info).rfind("PatchOrigin=", 0), 0u) << param_edit::GetText(info);
    // Guards the read of line index 2 below.
    ASSERT_GE(info->GetLineCount(), 3u);
    EXPECT_EQ(info->GetLineText(2).rfind("PatchSize=", 0), 0u);

    // It reads back as the terrain's own height map.
    CTerrainBitmapLayerDescriptor* layer =
        dynamic_cast<CTerrainBitmapLayerDescriptor*>(m_pEditor->GetHeightGroup()->GetLayer(0));
    ASSERT_NE(layer, nullptr);
    // Receives a material made by the call, which the caller then owns; the unique_ptr below takes
    // it over.
    CMaterial* built = nullptr;
    float patches[2] = {};
    CVector3 dimensions, origin;
    ASSERT_TRUE(layer->BuildHeightMapFromTerrain(built, patches, dimensions, origin, false));
    std::unique_ptr<CMaterial> expected(built);
    // Read back as the data set reads Targa sources.
    std::ifstream in(targa, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    CMaterial reloaded;
    ASSERT_TRUE(reloaded.LoadTargaFromMemory(bytes.data(), bytes.size(), 0, "ramp.tga"));
    CTextureBitmap* a = expected->GetTextureBitmap();
    CTextureBitmap* b = reloaded.GetTextureBitmap();
    // Equal sizes are required before the loop, which uses the first image's bounds to address
    // pixels in both.
    ASSERT_EQ(a->GetWidth(), b->GetWidth());
    ASSERT_EQ(a->GetHeight(), b->GetHeight());
    // Three texels for each patch plus one to close the last: 10 patches across would give 31.
    EXPECT_EQ(a->GetWidth(), uint32_t(3.0f * patches[0] + 1.0f));
    // Differences are counted and checked once, so a bad image gives one failure and not one for
    // each pixel.
    int differing = 0;
    for (uint32_t y = 0; y < a->GetHeight(); ++y)
        for (uint32_t x = 0; x < a->GetWidth(); ++x)
            differing += std::memcmp(a->GetPixelAddress(x, y), b->GetPixelAddress(x, y), 4) != 0;
    EXPECT_EQ(differing, 0);

    // The terrain map as text beside it.
    Command("SaveTerrainMap");
    // The name field still says "ramp", so the text file takes the same base name as the image.
    const std::string text = m_pEditor->GetHeightMapFolder() + "/ramp.omm";
    ASSERT_TRUE(std::filesystem::exists(text));
    EXPECT_GT(std::filesystem::file_size(text), 0u);

    // A second map is listed before it; choosing a listed map names it in
    // the file field.
    param_edit::SetText(name, "cliff");
    Command("SaveHeightmap");
    const std::string cliff = m_pEditor->GetHeightMapFolder() + "/cliff.tga";
    // The order is by name and not by time of saving: "cliff" comes before "ramp" although it was
    // written later.
    EXPECT_EQ(m_pEditor->GetHeightMapPaths(), (std::vector<std::string>{cliff, targa}));
    // A name that is in no list, so that "cliff" can come back into the field only through the
    // selection.
    param_edit::SetText(name, "other");
    auto* list = dynamic_cast<C3DScrollListBox*>(
        param_edit::FindWidget(m_pEditor->GetTabGroup(tab), "FileList"));
    ASSERT_NE(list, nullptr);
    list->SetSelectedLine(0);
    Tick();
    EXPECT_EQ(param_edit::GetText(name), "cliff");
}

TEST_F(BitmapEditorOnLevel, ATypedCapitalEWritesTheHeightsAsText)
{
    // Clears any leftover, since the test judges by the file's existence; remove simply returns
    // false when there is none.
    std::filesystem::remove("test.omm");
    const auto type = [](char c)
    {
        CInputEventPacket packet;
        CInputEvent event;
        event.m_Control = kTypedKeyControl;
        // The character travels as a number in m_Y. Going through unsigned char keeps codes above
        // 127 from turning negative where char is signed.
        event.m_Y = float(static_cast<unsigned char>(c));
        packet.AddEvent(event);
        s_pWorld->GetInputMan()->QueuePacket(packet);
        Tick();
    };
    // The small letter has to come first: once 'E' has written the file, its absence could no
    // longer be checked.
    type('e');
    EXPECT_FALSE(std::filesystem::exists("test.omm")) << "only the capital";
    type('E');
    ASSERT_TRUE(std::filesystem::exists("test.omm"));
    EXPECT_GT(std::filesystem::file_size("test.omm"), 0u);
    std::filesystem::remove("test.omm");
}

TEST_F(BitmapEditorOnLevel, SaveAllWritesTheGroundCacheTheLevelLoadsFrom)
{
    const char* cache = "data/levels/sample/ground.cache";
    // remove returns true only if the file was there, so this also proves that the cache existed
    // before; the one found after SaveAll must then be new.
    ASSERT_TRUE(std::filesystem::remove(cache));
    Command("SaveAll");
    ASSERT_TRUE(std::filesystem::exists(cache));
    // The editor goes before the unload because its groups hold the level's terrain.
    Command("close");
    Tick(2);
    ASSERT_EQ(Editor(), nullptr);

    s_pWorld->UnloadLevel(false);
    ASSERT_TRUE(s_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    // A static query, so it is asked right after the load it is meant to describe.
    EXPECT_TRUE(CGameLevel::WasPatchTerrainFromCache());
    // The loading screen goes.
    Tick(3);
}

TEST_F(BitmapEditorOnLevel, ALoadedRampRaisesTheTerrainAlongIt)
{
    // A 33 x 33 ramp from 0 in the west to 1 in the east, then the editor
    // opened again to list it.
    std::vector<uint32_t> ramp(33 * 33);
    // Rows are stored one after another and all alike: x = 0 gives 0, x = 16 gives 0.5 and x = 32
    // gives 1.
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            ramp[size_t(y * 33 + x)] = EncodeFractionAsOpaqueColor(float(x) / 32.0f);
    CMaterial image;
    image.InitFromPixels(ramp.data(), 4, 33, 33, kArgbRed, kArgbGreen, kArgbBlue, kArgbAlpha, 0,
                         nullptr);
    // The folder may not exist yet if no map was saved before; an existing one is left as it is.
    std::filesystem::create_directories(m_pEditor->GetHeightMapFolder());
    const std::string path = m_pEditor->GetHeightMapFolder() + "/ramp33.tga";
    ASSERT_TRUE(image.WriteTarga(path.c_str(), false, 0));
    Command("close");
    Tick(2);
    OpenBitmapEditor();
    m_pEditor = Editor();
    ASSERT_NE(m_pEditor, nullptr);
    const auto& paths = m_pEditor->GetHeightMapPaths();
    // Searched by path because other tests may have left maps in the folder, so the ramp's place
    // in the list is not fixed.
    const auto found = std::find(paths.begin(), paths.end(), path);
    ASSERT_NE(found, paths.end());

    Command("Tab07");
    // Height at the old strength first, then typed.
    EXPECT_FLOAT_EQ(m_pEditor->GetStrength(C3DBitmapEditor::kHeightMapTab), 200.0f);
    param_edit::SetText(Field(C3DBitmapEditor::kHeightMapTab, "IntensityEdit"), "150");
    Tick();
    EXPECT_FLOAT_EQ(m_pEditor->GetStrength(C3DBitmapEditor::kHeightMapTab), 150.0f);
    auto* list = dynamic_cast<C3DScrollListBox*>(
        param_edit::FindWidget(m_pEditor->GetTabGroup(C3DBitmapEditor::kHeightMapTab), "FileList"));
    ASSERT_NE(list, nullptr);
    // The list box shows the maps in the order of the paths, so the iterator's offset is the line
    // number. The selection and the load command are both handled in the one tick that Command
    // runs.
    list->SetSelectedLine(int32_t(found - paths.begin()));
    Command("LoadHeightmap");

    // The level's patch frame: x from 100 to 200, heights from 0.
    CRenderablePatchGrid* grid = Grid();
    ASSERT_NE(grid, nullptr);
    // The expected height grows evenly along x: at 125 it is 150 x 25 / 100 = 37.5. The tolerance
    // of 2 leaves room for resampling the image onto the patches.
    for (const float x : {101.0f, 125.0f, 150.0f, 175.0f, 199.0f})
        EXPECT_NEAR(grid->GetSurfacePoint(x, 50.0f).z, 150.0f * (x - 100.0f) / 100.0f, 2.0f) << x;

    // A path that names no image changes nothing.
    EXPECT_FALSE(m_pEditor->LoadHeightMap(m_pEditor->GetHeightMapFolder() + "/none.tga"));
    // Halfway along the ramp the height is still half of 150.
    EXPECT_NEAR(grid->GetSurfacePoint(150.0f, 50.0f).z, 75.0f, 2.0f);
}

TEST_F(BitmapEditorOnLevel, TheCursorPicksTheLayerPointOfTheTerrainUnderIt)
{
    Command("Tab03");
    CBitmapLayerDescriptor* layer = m_pEditor->GetCore()->GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    CRenderablePatchGrid* grid = Grid();
    ASSERT_NE(grid, nullptr);

    // Eighty metres above (150, 40), looking straight down.
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    // Row 0 is the viewing direction and row 2 points up in the picture, here towards positive y.
    // With a vertical view the picked x and y do not depend on how high the ground stands.
    camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    camera.m_XForm.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
    camera.m_XForm.orientation.row[2] = {0.0f, 1.0f, 0.0f};
    camera.m_XForm.position = {150.0f, 40.0f, 80.0f};
    camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
    camera.SetAspectRatio(1.0f);
    camera.m_Near = 1.0f;
    camera.m_Far = 500.0f;
    CVector2 point;
    ASSERT_TRUE(PickLayerPoint(camera, 0.5f, 0.5f, *grid, *layer, point));
    // The expected point comes from the grid's own surface at the same place, carried into layer
    // coordinates, and not from the picking code.
    const CVector3 below = layer->GetWorldToLayer().TransformPoint(grid->GetSurfacePoint(150, 40));
    EXPECT_NEAR(point.x, below.x, 1e-3f);
    EXPECT_NEAR(point.y, below.y, 1e-3f);
    // The level's height layer spans x from 100 to 200 and y from 0 to 100.
    EXPECT_NEAR(point.x, 0.5f, 1e-3f);
    // 40 of the 100 units along y is 0.4, just as x = 150 lies halfway between 100 and 200.
    EXPECT_NEAR(point.y, 0.4f, 1e-3f);

    // Looking up, nothing is under the cursor.
    camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, 1.0f};
    // Rows 0 and 1 are both reversed, so the frame keeps its handedness while the view turns from
    // down to up.
    camera.m_XForm.orientation.row[1] = {1.0f, 0.0f, 0.0f};
    EXPECT_FALSE(PickLayerPoint(camera, 0.5f, 0.5f, *grid, *layer, point));

    // A pick state of 1 is refused over the screen and elsewhere alike.
    EXPECT_EQ(m_pEditor->CursorToLayerPoint({400.0f, 300.0f}, point, 1), -1);
}

TEST_F(BitmapEditorOnLevel, TheEditorClosesWithItsLevel)
{
    // Every layer kind made, then the level goes under it.
    Command("Tab01");
    Command("Tab02");
    Command("Tab05");
    s_pWorld->UnloadLevel(false);
    // The unload happens with the editor still open; these ticks give it and its core time to
    // leave the layer list.
    Tick(2);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(GetBitmapEditorCore(), nullptr);
    // Without a level the word opens nothing.
    OpenBitmapEditor();
    EXPECT_EQ(Editor(), nullptr);

    // The level is put back for the tests and the suite teardown that follow, and TearDown expects
    // its layers to be there again.
    ASSERT_TRUE(s_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    Tick(3);
}
