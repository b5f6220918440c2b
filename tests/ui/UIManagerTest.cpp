/*
 * Drives a C3DUIManager from end to end: a test describes a small UI mesh, the mesh tool builds it
 * and saves it to a temporary folder, and the manager loads it back before its lookups,
 * navigation, picking, cameras or memory charges are checked. Load is the shared way from
 * description to manager, and it also sets the viewport on which the pixel numbers depend. The
 * fixture makes its data set current for the length of a test and puts plain element classes into
 * the factory before anything is loaded. TooltipText, the factory rows and the graphics memory
 * counters are global, so tests that change them must put them back.
 */
#include "assets/SourceDataSet.h"
#include "core/InputEvent.h"
#include "core/PoolMemoryManager.h"
#include "core/math/CameraView.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIContainer.h"
#include "ui/3DUIElement.h"
#include "ui/3DUIManager.h"
#include "ui/TooltipText.h"
#include "ui/UICamera.h"
#include "ui/UIElementFactory.h"
#include "ui/UIMeshCarrier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using mesh_tool::UIMeshDesc;
using mesh_tool::UIPanel;

namespace
{
// Graphics memory as the memory contexts sample it: textures grow by 4 KiB
// with each button made and shrink as it goes.
int32_t g_UIGraphicsMemory[CPoolMemoryManager::kKindCount] = {};
// Only slot 1 moves in these tests, so the other kinds sample as zero.
void SampleUIGraphicsMemory(int32_t sample[CPoolMemoryManager::kKindCount])
{
    for (int k = 0; k < CPoolMemoryManager::kKindCount; ++k)
        sample[k] = g_UIGraphicsMemory[k];
}
class CTextureHungryElement : public C3DUIElement
{
public:
    // Constructor and destructor move the same slot by the same amount, so slot 1 stands at 4096
    // times the number of live elements and comes back to zero only when the last one is deleted.
    CTextureHungryElement() { g_UIGraphicsMemory[1] += 4096; }
    ~CTextureHungryElement() override { g_UIGraphicsMemory[1] -= 4096; }
};

// The engine's "menu right" control and the device slot of player 1.
constexpr int32_t kControlRight = 10;
// Differs from the slot 0 that Event() fills in by default, which does reach the elements.
constexpr int32_t kPlayerOneSlot = 2;

// A rasterizer that only reports a colour target of a given size.
class CSizedRasterizer : public CRasterizerInterface
{
public:
    CSizedRasterizer(uint32_t width, uint32_t height)
    {
        m_Info.m_Width = width;
        m_Info.m_Height = height;
    }
    // The only call here that gives a size, as both lock calls answer null. The pointer is to a
    // member, so it is good for as long as the rasterizer lives.
    CLockedSurfaceInfo* GetLockedSurfaceInfo() override { return &m_Info; }
    CLockedSurfaceInfo* LockBackBuffer() override { return nullptr; }
    CLockedSurfaceInfo* LockAuxSurface() override { return nullptr; }
    const uint32_t* GetFrameStats() override { return m_Stats; }
    const uint32_t* GetSecondaryStats() override { return m_Stats; }
    void DrawTriangles(const CScreenVertex*, int32_t, const uint16_t*, int32_t, CMaterial*,
                       CMaterial*, uint32_t) override
    {
    }

private:
    CLockedSurfaceInfo m_Info;
    uint32_t m_Stats[32] = {};
};

// Builds the text of a button panel, one key=value pair to a line: ButtonText("A", "B") gives
// type=button, ID=A and Right=B.
std::string ButtonText(const char* id, const char* right = "")
{
    return std::string("type=button\nID=") + id + "\nRight=" + right;
}

// Buttons and groups of the test are plain elements and containers: their
// own classes are not what is tested here.
class UIManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TooltipText.clear();
        // Has to come before any Load, because the manager reads its meshes through the current
        // data set.
        SetWorldDataSet(&m_DataSet);
    }
    void TearDown() override
    {
        // The global pointer is dropped while m_DataSet still exists; the managers, being locals
        // of the test bodies, are already gone by now.
        SetWorldDataSet(nullptr);
        TooltipText.clear();
    }

    // Loads a mesh written by the engine's writer through the data set, as
    // a screen loads its UI.
    void Load(C3DUIManager& manager, const UIMeshDesc& desc, const char* name, bool replace)
    {
        const std::string path = (m_Dir.Path() / name).string();
        std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildUIMesh(desc);
        // A fatal assertion returns from this function only, which is why callers wrap Load in
        // ASSERT_NO_FATAL_FAILURE: without it a test would go on with nothing loaded.
        ASSERT_TRUE(mesh->SaveToFile(path.c_str(), true));
        // With replace set, the new mesh takes the place of what was loaded; without it, a further
        // carrier is added behind the others.
        manager.LoadUIMesh(path.c_str(), replace);
        // A 320 x 240 screen: with the 90-degree camera five units away,
        // one unit is 32 pixels and (0, 0) is at the centre.
        const CBox screen = {{0.0f, 0.0f, 0.0f}, {320.0f, 240.0f, 1.0f}};
        manager.SetViewport(&screen);
    }

    // A navigation group "Nav" of A, B and C from left to right, each
    // naming the next as its right and left neighbours in a ring, and a
    // button "Pick" below whose pick square lies 1.5 units to the right.
    static UIMeshDesc Board()
    {
        UIMeshDesc desc;
        desc.rootCamera = true;
        // The closing 0 of a, b and c is the index of their parent, so nav must stay first in the
        // list. Their positions are relative to nav, which sits one unit up, and positive sideways
        // values lie to the left: C is at (-1.5, 0 + 1), which is screen x 160 + 48 = 208 and y
        // 120 - 32 = 88.
        desc.panels = {
            {"nav", {"type=button_group\nID=Nav"}, 0, 1, 0},
            {"a", {ButtonText("A", "B")}, 1.5f, 0, 1, 0xFFFF0000u, 0},
            {"b", {ButtonText("B", "C")}, 0, 0, 1, 0xFF00FF00u, 0},
            {"c", {ButtonText("C", "A")}, -1.5f, 0, 1, 0xFF0000FFu, 0},
        };
        // Names no parent panel, so it lands beside the group at the manager's top level.
        UIPanel pick{"pick", {ButtonText("Pick")}, 0, -2, 1};
        pick.collision = true;
        pick.collisionY = -1.5f;
        desc.panels.push_back(pick);
        return desc;
    }

    static CInputEvent Event(int32_t control, int32_t slot = 0)
    {
        CInputEvent event;
        event.m_Control = control;
        event.m_DeviceSlot = slot;
        return event;
    }

    testing_support::TempDir m_Dir;
    CSourceDataSet m_DataSet;
    CScopedUIElementMaker m_ButtonRow{"button", [] { return new C3DUIElement; }};
    // The factory's names have a space where the mesh text may have an underscore:
    // "type=button_group" is made by this row.
    CScopedUIElementMaker m_GroupRow{"button group", [] { return new C3DUIContainer; }};
};

TEST_F(UIManagerTest, LookupsIgnoreCaseAndStopAtOpaqueContainers)
{
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, Board(), "board.mesh", true));
    ASSERT_EQ(manager.GetCarriers().size(), 1u);
    auto* nav = dynamic_cast<C3DUIContainer*>(manager.FindElementByName("NAV"));
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->GetElementCount(), 3);
    // Inside the opaque group: found on the group, not from above.
    EXPECT_EQ(manager.FindElementByName("a"), nullptr);
    C3DUIElement* a = nav->FindElementByName("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetName(), "A");
    EXPECT_EQ(manager.FindElementByNameAnyDepth("A"), a);
    // Index 1, because Nav is element 0 and its three buttons count as the group's elements, not
    // the manager's.
    EXPECT_EQ(manager.FindElementByName("pick"), manager.GetElementAt(1));
    EXPECT_EQ(manager.FindElementByName(nullptr), nullptr);
    // A transparent group opens to searches from above.
    nav->SetTransparent(true);
    // The same kind of lookup gave null for "a" above, so the transparent flag alone makes the
    // difference.
    EXPECT_EQ(manager.FindElementByName("c"), nav->FindElementByName("C"));
}

TEST_F(UIManagerTest, NavigationSkipsDisabledTargetsAndEndsOnADisabledRing)
{
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, Board(), "board.mesh", true));
    auto* nav = dynamic_cast<C3DUIContainer*>(manager.FindElementByName("Nav"));
    ASSERT_NE(nav, nullptr);
    C3DUIElement* a = nav->FindElementByName("A");
    C3DUIElement* b = nav->FindElementByName("B");
    C3DUIElement* c = nav->FindElementByName("C");

    // Selected before it is highlighted, so that the highlight has to combine with the selection
    // and not overwrite it.
    a->SetState(UIState::kSelected);
    nav->Highlight("A");
    EXPECT_EQ(a->GetState(), UIState::kSelectedOver);
    b->SetState(UIState::kDisabled);
    CInputEvent right = Event(kControlRight);
    // A names B as its right neighbour; B is disabled, so the move goes on to B's own right
    // neighbour, C.
    manager.ProcessSingleCommand(right);
    EXPECT_EQ(nav->GetHighlightedChild(), "C");
    EXPECT_EQ(c->GetState(), UIState::kOver);
    // Losing the highlight takes away only the "over" half of the state: A is still selected.
    EXPECT_EQ(a->GetState(), UIState::kSelected);
    EXPECT_EQ(b->GetState(), UIState::kDisabled);

    // Player 1's events do not reach the elements under the default mask.
    CInputEvent otherPlayer = Event(kControlRight, kPlayerOneSlot);
    // Had this event got through, the highlight would have moved from C to its right neighbour A,
    // which is not disabled yet.
    manager.ProcessSingleCommand(otherPlayer);
    EXPECT_EQ(nav->GetHighlightedChild(), "C");

    // Every element of the ring disabled or hidden: the move ends.
    a->SetState(UIState::kDisabled);
    c->SetState(UIState::kHidden);
    // From C the ring leads to A, then B, then back to C, and none of them can take the highlight.
    // The walk has to notice that it has come round, or it would never return.
    nav->Navigate("C", C3DUIElement::kRight);
    EXPECT_EQ(nav->GetHighlightedChild(), "C");
    EXPECT_EQ(a->GetState(), UIState::kDisabled);
}

TEST_F(UIManagerTest, DisabledManagerTakesNoInputButTicks)
{
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, Board(), "board.mesh", true));
    auto* nav = dynamic_cast<C3DUIContainer*>(manager.FindElementByName("Nav"));
    ASSERT_NE(nav, nullptr);
    nav->Highlight("A");
    manager.SetDisabled(true);
    CInputEvent right = Event(kControlRight);
    manager.ProcessSingleCommand(right);
    EXPECT_EQ(nav->GetHighlightedChild(), "A");
    C3DUIElement* a = nav->FindElementByName("A");
    // The highlight put A in the over state, so its hover time grows by the whole tick although
    // the manager is disabled.
    manager.Tick(0.25f);
    EXPECT_FLOAT_EQ(a->GetHoverTime(), 0.25f);
    manager.SetDisabled(false);
    // The very same event now moves the highlight, so it was the disabled flag that held it back
    // before.
    manager.ProcessSingleCommand(right);
    EXPECT_EQ(nav->GetHighlightedChild(), "B");
}

TEST_F(UIManagerTest, HoverPublishesHelpTextAfterHalfASecond)
{
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, Board(), "board.mesh", true));
    C3DUIElement* pick = manager.FindElementByName("Pick");
    ASSERT_NE(pick, nullptr);
    pick->SetHelpText("Picks things");
    pick->SetState(UIState::kOver);
    // 0.3 s of hovering is short of the half second; the next tick brings it to 0.6 s and
    // publishes the text.
    manager.Tick(0.3f);
    EXPECT_EQ(TooltipText, "");
    manager.Tick(0.3f);
    EXPECT_EQ(TooltipText, "Picks things");
    // Emptied by hand so that the last check sees only what is published from here on.
    TooltipText.clear();
    pick->SetState(UIState::kNormal);
    manager.Tick(0.1f);
    EXPECT_FLOAT_EQ(pick->GetHoverTime(), 0.0f);
    pick->SetState(UIState::kOver);
    // Counting starts again from zero, so 0.3 s is too little. Had the earlier 0.6 s been kept,
    // the total of 0.9 s would publish the text at once.
    manager.Tick(0.3f);
    EXPECT_EQ(TooltipText, "");
}

TEST_F(UIManagerTest, CollisionChildPicksAndStaysHidden)
{
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, Board(), "board.mesh", true));
    C3DUIElement* pick = manager.FindElementByName("Pick");
    ASSERT_NE(pick, nullptr);
    CMeshInstance* hit = pick->GetHitNode();
    // The board gives Pick a collision square, so the node that is tested for hits is a separate
    // one and not the panel itself.
    ASSERT_NE(hit, pick->GetMeshInstance());
    EXPECT_TRUE(IsCollisionNodeName(hit->GetName()));
    EXPECT_FALSE(hit->IsVisible());
    // Pick square at (-1.5, -2): screen (208, 184); the visible square at
    // (160, 184) is not what picks.
    EXPECT_TRUE(pick->IsPointOverYou(208, 184));
    // The squares are 32 pixels wide and do not overlap: the visible one covers x 144 to 176, the
    // pick square 192 to 224.
    EXPECT_FALSE(pick->IsPointOverYou(160, 184));

    pick->SetState(UIState::kHidden);
    EXPECT_FALSE(pick->GetMeshInstance()->IsVisible());
    pick->SetState(UIState::kNormal);
    EXPECT_TRUE(pick->GetMeshInstance()->IsVisible());
    // Showing the element again must not spread to the collision child, or the pick square would
    // be drawn.
    EXPECT_FALSE(hit->IsVisible());
    EXPECT_TRUE(pick->IsPointOverYou(208, 184));

    // The mesh as a whole: a panel is over it, the background is not.
    EXPECT_TRUE(manager.IsPointOverMesh(160 + 48, 88));
    // The nearest panel is A, whose square begins at x 96 and y 72.
    EXPECT_FALSE(manager.IsPointOverMesh(10, 10));
}

TEST_F(UIManagerTest, RootCameraBeatsTheCameraElement)
{
    UIMeshDesc desc;
    UIPanel lens{"lens", {"type=camera\nID=View"}, 0, 0, 0};
    lens.cameraLens = true;
    desc.panels = {lens, {"b", {ButtonText("B")}, 0, 0, 1}};

    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, desc, "elementcam.mesh", true));
    auto* element = dynamic_cast<CUICamera*>(manager.FindElementByName("View"));
    ASSERT_NE(element, nullptr);
    // GetCameras lists the cameras at the root of the mesh, so one that belongs to an element is
    // not in it, though it can be the current camera.
    EXPECT_TRUE(manager.GetCameras().empty());
    EXPECT_EQ(manager.GetCamera(), element->GetCameraView());
    EXPECT_EQ(manager.GetCurrentCameraElement(), manager.GetElementIndex("View"));

    // The lens panel stays in the description, so the second mesh has both kinds of camera and the
    // manager must choose.
    desc.rootCamera = true;
    ASSERT_NO_FATAL_FAILURE(Load(manager, desc, "rootcam.mesh", true));
    ASSERT_EQ(manager.GetCameras().size(), 1u);
    EXPECT_EQ(manager.GetCamera(), manager.GetCameras()[0]);
    // -1 means that no element supplies the current camera.
    EXPECT_EQ(manager.GetCurrentCameraElement(), -1);
    EXPECT_FLOAT_EQ(manager.GetCamera()->m_XForm.position.x, -5.0f);
}

TEST_F(UIManagerTest, SecondMeshHangsUnderTheAttachPointItNames)
{
    UIMeshDesc first = Board();
    first.panels.push_back({"slot", {"type=attach point\nID=Slot"}, 3, 3, 0});
    UIMeshDesc second;
    // Type and location are written differently from the slot's own text, "attach_to" with an
    // underscore and "slot" in lower case, and must still match.
    second.rootTexts = {"type=attach_to\nlocation=slot"};
    second.panels = {{"extra", {ButtonText("Extra")}, 0, 0, 1}};
    UIMeshDesc lost = second;
    lost.rootTexts = {"type=attach to\nlocation=Nowhere"};

    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, first, "first.mesh", true));
    // The load order fixes the carrier indexes used below: 0 for the board, 1 for the mesh that
    // finds its slot, 2 for the one that does not.
    ASSERT_NO_FATAL_FAILURE(Load(manager, second, "second.mesh", false));
    ASSERT_NO_FATAL_FAILURE(Load(manager, lost, "lost.mesh", false));
    ASSERT_EQ(manager.GetCarriers().size(), 3u);
    C3DUIElement* slot = manager.FindElementByName("Slot");
    ASSERT_NE(slot, nullptr);
    CUIMeshCarrier* hung = manager.GetCarriers()[1];
    EXPECT_TRUE(hung->IsAttached());
    EXPECT_EQ(hung->GetMeshInstance()->GetParent(), slot->GetMeshInstance());
    EXPECT_NE(manager.FindElementByName("Extra"), nullptr);
    // A mesh whose attach point is not found is still kept as a carrier, only without a parent.
    CUIMeshCarrier* left = manager.GetCarriers()[2];
    EXPECT_FALSE(left->IsAttached());
    EXPECT_EQ(left->GetMeshInstance()->GetParent(), nullptr);
    // The first mesh's camera stays current.
    EXPECT_EQ(manager.GetCamera(), manager.GetCameras()[0]);
}

TEST_F(UIManagerTest, WidescreenCamerasKeepTheVerticalViewOf4By3)
{
    UIMeshDesc desc;
    desc.rootCamera = true;
    const float tanHalf = std::tan(desc.fieldOfView * 0.5f);
    struct WideCase
    {
        uint32_t m_Width, m_Height;
        bool m_Widescreen;
        float m_Growth;
    };
    // Growth is the screen's aspect over 4:3. At 90 degrees the horizontal half tangent goes from
    // 1 to 1.3333 on a 16:9 screen, and the vertical one stays put: 1 / (4/3) = 0.75 and 1.3333 /
    // (16/9) = 0.75. The other rows show that both the flag and a wider screen are needed.
    const WideCase cases[] = {
        {1600, 900, true, (16.0f / 9.0f) / (4.0f / 3.0f)},
        {1600, 900, false, 1.0f},
        {1024, 768, true, 1.0f},
    };
    for (const WideCase& c : cases)
    {
        // Declared before the manager so that it outlives it.
        CSizedRasterizer rasterizer(c.m_Width, c.m_Height);
        C3DUIManager manager;
        // Set ahead of the load, so that it is in force when the mesh's cameras are set up.
        manager.SetWidescreenCameras(c.m_Widescreen);
        ASSERT_NO_FATAL_FAILURE(Load(manager, desc, "wide.mesh", true));
        ASSERT_EQ(manager.GetCameras().size(), 1u);
        // Load gives every case the same 320 x 240 viewport, so the difference between the first
        // and last rows comes from the rasterizer's size.
        EXPECT_NEAR(manager.GetCameras()[0]->GetTanHalfFov(), tanHalf * c.m_Growth, 1e-4f)
            << c.m_Width << "x" << c.m_Height << " " << c.m_Widescreen;
    }
}

TEST_F(UIManagerTest, AMissingMeshGivesAnEmptyCarrier)
{
    C3DUIManager manager;
    // Calls the manager directly, since the Load helper would write the file first.
    manager.LoadUIMesh((m_Dir.Path() / "absent.mesh").c_str(), true);
    ASSERT_EQ(manager.GetCarriers().size(), 1u);
    EXPECT_EQ(manager.GetCarriers()[0]->GetMeshInstance(), nullptr);
    EXPECT_EQ(manager.GetCamera(), nullptr);
    EXPECT_EQ(manager.GetElementCount(), 0);
    EXPECT_FALSE(manager.IsPointOverMesh(10, 10));
}

TEST_F(UIManagerTest, ATypeWithoutClassMakesNoElementAndSaysSo)
{
    // Every known type has its class now: an empty maker stands for one
    // that has none.
    ASSERT_TRUE(UIElementFactory::SetMaker("tree control", UIElementFactory::Maker()));
    UIMeshDesc desc;
    desc.panels = {{"tree", {"type=tree_control\nID=Tree"}, 0, 0, 1}};
    C3DUIManager manager;
    // Must exist before the load, which is when the message is logged.
    testing_support::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(Load(manager, desc, "tree.mesh", true));
    // The factory is shared by all tests, so the empty maker is taken out as soon as the load is
    // over.
    UIElementFactory::ClearMaker("tree control");
    EXPECT_EQ(manager.GetElementCount(), 0);
    EXPECT_TRUE(log.Contains("no element class for type \"tree control\""));
}
} // namespace

namespace
{
TEST_F(UIManagerTest, LoadingAndUnloadingAreChargedToTheUIMemoryContext)
{
    // Installed before the memory manager is made, and taken out again only after that manager is
    // gone.
    CPoolMemoryManager::SetSampleFunction(SampleUIGraphicsMemory);
    // Takes over the button row from the fixture's plain maker, and must do so before Load makes
    // the elements.
    UIElementFactory::SetMaker("button", [] { return new CTextureHungryElement; });
    {
        CPoolMemoryManager memory;
        // Makes another context current, so that the load has to switch to the UI's own and back
        // again for the checks to hold.
        memory.PushContext(CPoolMemoryManager::kContextMisc);
        C3DUIManager manager;
        ASSERT_NO_FATAL_FAILURE(Load(manager, Board(), "board.mesh", true));
        EXPECT_EQ(memory.GetCurrentContext(), CPoolMemoryManager::kContextMisc);
        // Four buttons made while loading.
        EXPECT_EQ(memory.GetContextCounters(C3DUIManager::kMemoryContext)[1], 4 * 4096);
        EXPECT_EQ(memory.GetContextCounters(CPoolMemoryManager::kContextMisc)[1], 0);
        // The four elements give back 16384 bytes. Were that charged to the context current
        // outside, Misc would show -16384 and the UI context would keep its 16384.
        manager.Unload();
        EXPECT_EQ(memory.GetContextCounters(C3DUIManager::kMemoryContext)[1], 0);
        EXPECT_EQ(memory.GetContextCounters(CPoolMemoryManager::kContextMisc)[1], 0);
        EXPECT_EQ(memory.GetCurrentContext(), CPoolMemoryManager::kContextMisc);
    }
    CPoolMemoryManager::SetSampleFunction(nullptr);
    EXPECT_EQ(g_UIGraphicsMemory[1], 0);
}
} // namespace
