// Nodes, cameras, attach points and mesh carriers of UI meshes written by
// the mesh tool and loaded as a screen loads them.

#include "ui/UINode.h"
#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIManager.h"
#include "ui/UIAttachPoint.h"
#include "ui/UICamera.h"
#include "ui/UIMeshCarrier.h"
#include "ui/UITextureSwapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using mesh_tool::UIAnimation;
using mesh_tool::UIMeshDesc;
using mesh_tool::UIPanel;

namespace
{
constexpr float kNodeTick = 0.1f;

// A rasterizer that draws nothing and writes down the clip-plane mask in
// force for every draw it is asked for.
class CMaskRecordingRasterizer : public CRasterizerInterface
{
public:
    CMaskRecordingRasterizer()
    {
        m_Info.m_Width = 800;
        m_Info.m_Height = 600;
    }
    CLockedSurfaceInfo* GetLockedSurfaceInfo() override { return &m_Info; }
    CLockedSurfaceInfo* LockBackBuffer() override { return nullptr; }
    CLockedSurfaceInfo* LockAuxSurface() override { return nullptr; }
    const uint32_t* GetFrameStats() override { return m_Stats; }
    const uint32_t* GetSecondaryStats() override { return m_Stats; }
    void DrawTriangles(const CScreenVertex*, int32_t, const uint16_t*, int32_t, CMaterial*,
                       CMaterial*, uint32_t) override
    {
        m_DrawMasks.push_back(m_Mask);
    }
    void DrawInstanceSection(CRenderableInstance*, int32_t, CMaterial*) override
    {
        m_DrawMasks.push_back(m_Mask);
    }
    void SetClipPlaneMask(uint32_t mask) override { m_Mask = mask; }
    void DrawLines(const CScreenVertex*, int32_t vertexCount, const uint16_t*, uint32_t) override
    {
        m_LineVertices += vertexCount;
    }

    std::vector<uint32_t> m_DrawMasks;
    int32_t m_LineVertices = 0;
    uint32_t m_Mask = 0;

private:
    CLockedSurfaceInfo m_Info;
    uint32_t m_Stats[32] = {};
};

class UINodeTest : public testing::Test
{
protected:
    void SetUp() override { SetWorldDataSet(&m_DataSet); }
    void TearDown() override { SetWorldDataSet(nullptr); }

    // Writes the mesh with the engine's writer (after the edit, when given)
    // and loads it into the manager as a screen does.
    void Load(C3DUIManager& manager, const UIMeshDesc& desc, const char* name, bool replace,
              const std::function<void(CShadedMesh&)>& edit = nullptr)
    {
        const std::string path = (m_Dir.Path() / name).string();
        std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildUIMesh(desc);
        if (edit)
            edit(*mesh);
        ASSERT_TRUE(mesh->SaveToFile(path.c_str(), true));
        manager.LoadUIMesh(path.c_str(), replace);
    }

    // A root camera and a "node" panel "Board" with five sequences.
    static UIMeshDesc AnimatedBoard()
    {
        UIMeshDesc desc;
        desc.rootCamera = true;
        UIPanel board{"board", {"type=node\nID=Board\nanimation=intro"}, 0, 0, 1};
        board.animations = {{"intro", 1.0f, 0},
                            {"trans", 0.5f, 0},
                            {"main", 0.5f, 0},
                            {"Idle", 1.0f, 0},
                            {"spin", 0.5f, 1}};
        desc.panels = {board};
        return desc;
    }

    static const char* Current(CUINode& node)
    {
        const CAnimationSequence* sequence = node.GetMeshInstance()->GetCurrentSequence();
        return sequence ? sequence->m_Name : "";
    }

    // Ticks until the node's sequence changes (at most ten seconds); the
    // seconds it took.
    static float TickUntilChange(C3DUIManager& manager, CUINode& node)
    {
        const std::string before = Current(node);
        float elapsed = 0.0f;
        while (before == Current(node) && elapsed < 10.0f)
        {
            manager.Tick(kNodeTick);
            elapsed += kNodeTick;
        }
        return elapsed;
    }

    testing_support::TempDir m_Dir;
    CSourceDataSet m_DataSet;
};

TEST_F(UINodeTest, QueuedAnimationsPlayAtTheEndOfTheOneBefore)
{
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, AnimatedBoard(), "board.mesh", true));
    auto* board = dynamic_cast<CUINode*>(manager.FindElementByName("Board"));
    ASSERT_NE(board, nullptr);
    EXPECT_STREQ(board->GetTypeName(), "Node");
    EXPECT_STREQ(Current(*board), "intro");

    board->QueueTransition("trans", false, 1.0f, false);
    board->QueueAnimation("main", false, 1.0f, false);
    // The transition waits for the second of "intro", the queued animation
    // for the half second of the transition, then "Idle" follows.
    const float intro = TickUntilChange(manager, *board);
    EXPECT_STREQ(Current(*board), "trans");
    EXPECT_GE(intro, 1.0f - 1e-3f);
    EXPECT_LE(intro, 1.0f + 2 * kNodeTick + 1e-3f);
    EXPECT_TRUE(board->GetTransitionAnimation().empty());
    EXPECT_EQ(board->GetQueuedAnimation(), "main");
    const float transition = TickUntilChange(manager, *board);
    EXPECT_STREQ(Current(*board), "main");
    EXPECT_GE(transition, 0.5f - 1e-3f);
    EXPECT_LE(transition, 0.5f + 2 * kNodeTick + 1e-3f);
    TickUntilChange(manager, *board);
    EXPECT_STREQ(Current(*board), "Idle");
    EXPECT_EQ(board->GetState(), UIState::kNormal);

    // A current "Idle" that has ended is not started again.
    for (int i = 0; i < 20; ++i)
        manager.Tick(kNodeTick);
    EXPECT_STREQ(Current(*board), "Idle");
    EXPECT_GT(board->GetMeshInstance()->GetCurrentAnimTime(), 1.5f);

    // A looping sequence is never cut off by "idle".
    board->QueueAnimation("spin", true, 1.0f, false);
    for (int i = 0; i < 20; ++i)
        manager.Tick(kNodeTick);
    EXPECT_STREQ(Current(*board), "spin");

    // Nor is a sequence held still at its end (a slider's thumb posed at
    // the end of its track): it is a pose, not a run that ended.
    board->PlayAnimationByName("main", 0.5f, 0.0f, 1, 0.0f);
    board->GetMeshInstance()->GetTopKeySequence()->SetSpeed(0.0f);
    ASSERT_STREQ(Current(*board), "main");
    ASSERT_TRUE(board->GetMeshInstance()->IsCurrentAnimationDone());
    for (int i = 0; i < 20; ++i)
        manager.Tick(kNodeTick);
    EXPECT_STREQ(Current(*board), "main");
}

TEST_F(UINodeTest, HideWhenDoneHidesInsteadOfIdling)
{
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, AnimatedBoard(), "board.mesh", true));
    auto* board = dynamic_cast<CUINode*>(manager.FindElementByName("Board"));
    ASSERT_NE(board, nullptr);
    // Played now: "intro" is cut short.
    board->QueueAnimation("main", true, 2.0f, true);
    manager.Tick(kNodeTick);
    EXPECT_STREQ(Current(*board), "main");
    EXPECT_FLOAT_EQ(board->GetMeshInstance()->GetCurrentAnimSpeed(), 2.0f);
    for (int i = 0; i < 5; ++i)
        manager.Tick(kNodeTick);
    EXPECT_EQ(board->GetState(), UIState::kHidden);
    EXPECT_FALSE(board->GetMeshInstance()->IsVisible());
    EXPECT_STREQ(Current(*board), "main");
}

TEST_F(UINodeTest, OffsetsMoveTheNodeFromItsBaseTransform)
{
    UIMeshDesc desc;
    desc.panels = {{"board", {"type=node\nID=Board"}, 2, 3, 1}};
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, desc, "board.mesh", true));
    auto* board = dynamic_cast<CUINode*>(manager.FindElementByName("Board"));
    ASSERT_NE(board, nullptr);
    EXPECT_FLOAT_EQ(board->GetBaseTransform().position.y, 2.0f);
    board->SetOffset(0.0f, 0.5f, -1.0f);
    const CVector3& local = board->GetMeshInstance()->GetLocalMatrix().position;
    EXPECT_FLOAT_EQ(local.y, 2.5f);
    EXPECT_FLOAT_EQ(local.z, 2.0f);
}

TEST_F(UINodeTest, CameraElementFollowsItsAnimatedAttachPoint)
{
    UIMeshDesc desc;
    UIPanel lens{"lens", {"type=camera\nID=View\ndefault_animation=dolly"}, 0, 0, 0};
    lens.cameraLens = true;
    lens.animations = {{"dolly", 1.0f, 0, 0.0f, 0.0f, 2.0f, 0.0f}};
    desc.panels = {lens, {"b", {"type=node\nID=B"}, 0, 0, 1}};
    desc.fieldOfView = 1.2f;

    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, desc, "dolly.mesh", true));
    auto* view = dynamic_cast<CUICamera*>(manager.FindElementByName("View"));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(manager.GetCamera(), view->GetCameraView());
    EXPECT_FLOAT_EQ(manager.GetCamera()->GetFieldOfView(), 1.2f);
    EXPECT_FLOAT_EQ(manager.GetCamera()->m_Near, 0.5f);
    EXPECT_FLOAT_EQ(manager.GetCamera()->m_Far, 100.0f);

    // Elements tick before the meshes move: a tick of no time brings the
    // camera to where the node is now.
    for (int i = 0; i < 5; ++i)
        manager.Tick(kNodeTick);
    manager.Tick(0.0f);
    EXPECT_NEAR(manager.GetCamera()->m_XForm.position.y, 1.0f, 1e-3f);
    for (int i = 0; i < 6; ++i)
        manager.Tick(kNodeTick);
    manager.Tick(0.0f);
    // The sequence ends on its last whole frame, a frame short of the end.
    EXPECT_NEAR(manager.GetCamera()->m_XForm.position.y, 2.0f, 2.0f / 30.0f + 1e-3f);
}

TEST_F(UINodeTest, CameraWithoutLensTakesTheDefaultLens)
{
    UIMeshDesc desc;
    desc.panels = {{"lens", {"type=camera\nID=View"}, 0, 0, 0}};
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, desc, "plain.mesh", true));
    auto* view = dynamic_cast<CUICamera*>(manager.FindElementByName("View"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetCameraAttachIndex(), -1);
    EXPECT_FLOAT_EQ(view->GetCameraView()->GetFieldOfView(), CUICamera::kDefaultFieldOfView);
    EXPECT_FLOAT_EQ(view->GetCameraView()->m_Near, 1.0f);
    EXPECT_FLOAT_EQ(view->GetCameraView()->m_Far, 2000.0f);

    // Made by hand without an attach point: the same lens, at the node.
    CUICamera loose;
    EXPECT_EQ(loose.GetCameraView(), nullptr);
    loose.SetMeshInstance(view->GetMeshInstance());
    loose.ParseProperties("type=camera", -1);
    ASSERT_NE(loose.GetCameraView(), nullptr);
    EXPECT_FLOAT_EQ(loose.GetCameraView()->GetFieldOfView(), CUICamera::kDefaultFieldOfView);
}

TEST_F(UINodeTest, SecondMeshHangsWithItsAttachToPointOnTheAttachPoint)
{
    UIMeshDesc first;
    first.rootCamera = true;
    first.panels = {{"slot", {"type=attach point\nID=Slot"}, 3, 3, 0}};
    UIMeshDesc second;
    second.rootTexts = {"type=attach to\nlocation=Slot"};
    second.panels = {{"extra", {"type=node\nID=Extra"}, 0.5f, 0, 1}};
    const auto moveText = [](float y, float z)
    {
        return [y, z](CShadedMesh& mesh)
        {
            for (int32_t i = 0; i < mesh.GetAttachPointCount(); ++i)
                if (mesh.GetAttachPoint(i)->m_AttachType == AttachTypes::kString)
                    mesh.GetAttachPoint(i)->m_Matrix.position = {0.0f, y, z};
        };
    };

    C3DUIManager manager;
    // The slot's attach point lies one unit above its node; the hung mesh's
    // "attach to" point one unit left of its root.
    ASSERT_NO_FATAL_FAILURE(Load(manager, first, "first.mesh", true,
                                 [&](CShadedMesh& mesh)
                                 {
                                     CShadedMesh* slot = mesh.FindNodeByName("slot");
                                     ASSERT_NE(slot, nullptr);
                                     moveText(0.0f, 1.0f)(*slot);
                                 }));
    ASSERT_NO_FATAL_FAILURE(Load(manager, second, "second.mesh", false, moveText(1.0f, 0.0f)));
    auto* slot = dynamic_cast<CUIAttachPoint*>(manager.FindElementByName("Slot"));
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot->GetTypeName(), "Attach Point");
    CUIMeshCarrier* hung = manager.GetCarriers()[1];
    EXPECT_EQ(hung->GetAttachLocation(), "Slot");
    EXPECT_FLOAT_EQ(hung->GetAttachToTransform().position.y, 1.0f);
    ASSERT_TRUE(hung->IsAttached());

    // The "attach to" point (0, 1, 0) of the hung root lands on the slot's
    // point (0, 3, 4).
    CMeshInstance* root = hung->GetMeshInstance();
    EXPECT_EQ(root->GetParent(), slot->GetMeshInstance());
    const CVector3 root_position = root->GetWorldXForm().position;
    EXPECT_NEAR(root_position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(root_position.z, 4.0f, 1e-5f);
    // A node of the hung mesh keeps its place on its root.
    auto* extra = dynamic_cast<CUINode*>(manager.FindElementByName("Extra"));
    ASSERT_NE(extra, nullptr);
    EXPECT_NEAR(extra->GetMeshInstance()->GetWorldXForm().position.y, 2.5f, 1e-5f);
    EXPECT_NEAR(extra->GetMeshInstance()->GetWorldXForm().position.z, 4.0f, 1e-5f);
}

TEST_F(UINodeTest, CarriersSkipNodesOutsideTheFrustumAndClipStraddlingOnes)
{
    // Three meshes seen by the root camera of the first: one wholly in view,
    // one larger than the view, one far to the side.
    CMaskRecordingRasterizer rasterizer;
    CRenderContext context;
    context.Init(&rasterizer, nullptr);
    C3DUIManager manager;
    UIMeshDesc inside;
    inside.rootCamera = true;
    inside.panels = {{"small", {"type=node\nID=Small"}, 0, 0, 1}};
    UIMeshDesc straddling;
    straddling.panels = {{"large", {"type=node\nID=Large"}, 0, 0, 40}};
    UIMeshDesc outside;
    outside.panels = {{"far", {"type=node\nID=Far"}, 80, 0, 1}};
    ASSERT_NO_FATAL_FAILURE(Load(manager, inside, "inside.mesh", true));
    ASSERT_NO_FATAL_FAILURE(Load(manager, straddling, "straddling.mesh", false));
    ASSERT_NO_FATAL_FAILURE(Load(manager, outside, "outside.mesh", false));
    ASSERT_EQ(manager.GetCarriers().size(), 3u);

    // The cull test itself, against the camera's widened frustum.
    CCameraView* camera = manager.GetCamera();
    ASSERT_NE(camera, nullptr);
    camera->UpdateFrustumPolyhedron(true);
    const CPolyhedron* wide = camera->GetWideFrustumPolyhedron();
    ASSERT_NE(wide, nullptr);
    const int32_t expected[3] = {0, 63, -1};
    for (size_t i = 0; i < 3; ++i)
    {
        CMeshInstance* node = manager.GetCarriers()[i]->GetMeshInstance();
        EXPECT_EQ(CUIMeshCarrier::CullNode(*node, wide), expected[i]) << i;
        EXPECT_EQ(CUIMeshCarrier::CullNode(*node, nullptr), 0) << i;
    }

    // Drawn with frustum clipping: the far mesh never reaches the rasterizer.
    // Without frustum clipping every mesh goes to the rasterizer unclipped;
    // with it the far mesh is skipped and the large one drawn with all six
    // planes.
    const auto masks = [&]
    {
        std::vector<uint32_t> drawn;
        drawn.swap(rasterizer.m_DrawMasks);
        return drawn;
    };
    manager.Render(context);
    EXPECT_EQ(masks(), (std::vector<uint32_t>{0, 0, 0}));
    manager.SetFrustumClipping(true);
    manager.Render(context);
    EXPECT_EQ(masks(), (std::vector<uint32_t>{0, 63}));
    context.DetachRasterizer();
}

TEST_F(UINodeTest, TextureSwapperStandsInForTheNamedMaterialOnTheWholeTree)
{
    // "screen" and a child panel under it share the mesh's materials; the
    // screen's own material is two-sided, clamped in u, mirrored in v and
    // alpha-tested.
    UIMeshDesc desc;
    desc.panels = {{"screen", {"type=node\nID=Screen"}, 0, 0, 1},
                   {"frame", {"type=node\nID=Frame"}, 0, 0.5f, 1, 0xFFFFFFFFu, 0}};
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, desc, "screen.mesh", true,
                                 [](CShadedMesh& mesh)
                                 {
                                     CMaterial* own = mesh.GetMaterial(0);
                                     own->SetBlendState(0x200, 0x30, 5, true);
                                     own->m_MaterialFlags |=
                                         CMaterial::kClampU | CMaterial::kMirrorV;
                                 }));
    C3DUIElement* screen = manager.FindElementByName("Screen");
    ASSERT_NE(screen, nullptr);
    CMeshInstance* node = screen->GetMeshInstance();
    CMeshInstance* frame = manager.FindElementByName("Frame")->GetMeshInstance();
    CMaterial* own = node->GetMaterial(0);
    ASSERT_NE(own, nullptr);

    const auto make = [&](const char* properties)
    {
        auto swapper = std::make_unique<CUITextureSwapper>();
        swapper->SetMeshInstance(node);
        swapper->SetSourceNode(manager.GetCarriers()[0], false);
        swapper->ParseProperties(properties, -1);
        return swapper;
    };
    CMaterial standIn;
    standIn.SetBlendState(0x100, 0x77, 9, false);
    standIn.m_MaterialFlags = CMaterial::kUnlit | CMaterial::kMirrorU;
    CXForm scale;
    scale.SetIdentity();
    scale.ScaleAxes(0.5f, 0.25f, 1.0f, false);

    // No such material: nothing changes.
    std::unique_ptr<CUITextureSwapper> lost = make("material_name=ui_none");
    EXPECT_EQ(lost->GetMaterialIndex(), -1);
    lost->SetTexture(&standIn, &scale);
    EXPECT_EQ(node->GetMaterial(0), own);

    std::unique_ptr<CUITextureSwapper> swapper = make("material_name=UI_SCREEN");
    EXPECT_STREQ(swapper->GetTypeName(), "Texture Swapper");
    ASSERT_EQ(swapper->GetMaterialIndex(), 0);
    swapper->SetTexture(&standIn, &scale);
    for (CMeshInstance* instance : {node, frame, manager.GetCarriers()[0]->GetMeshInstance()})
    {
        EXPECT_EQ(instance->GetMaterial(0), &standIn);
        ASSERT_NE(instance->GetTextureMatrix(0), nullptr);
        EXPECT_FLOAT_EQ(instance->GetTextureMatrix(0)->Row(1).y, 0.25f);
    }
    // It draws as the material it stands in for: the kept flag bits and the
    // blend state come over, its own other bits stay.
    EXPECT_EQ(standIn.m_MaterialFlags & CUITextureSwapper::kKeptMaterialFlags,
              own->m_MaterialFlags & CUITextureSwapper::kKeptMaterialFlags);
    EXPECT_NE(standIn.m_MaterialFlags & CMaterial::kUnlit, 0u);
    EXPECT_EQ(standIn.m_MaterialFlags & CMaterial::kMirrorU, 0u);
    EXPECT_NE(standIn.m_MaterialFlags & CMaterial::kTwoSided, 0u);
    EXPECT_EQ(standIn.GetBlendMode(), own->GetBlendMode());
    EXPECT_EQ(standIn.m_RenderFlags & CMaterial::kAlphaRefMask,
              own->m_RenderFlags & CMaterial::kAlphaRefMask);
    EXPECT_EQ(standIn.m_BlendParameter & 0xFFu, own->m_BlendParameter & 0xFFu);

    // Back to the mesh's own material, without the stand-in's scale.
    swapper->SetTexture(nullptr, nullptr);
    for (CMeshInstance* instance : {node, frame})
    {
        EXPECT_EQ(instance->GetMaterial(0), own);
        EXPECT_TRUE(instance->GetTextureMatrix(0)->IsIdentity(0.0f));
    }
}

TEST_F(UINodeTest, SelectedElementsShowADebugBoxWhileEngineDebuggingIsOn)
{
    CMaskRecordingRasterizer rasterizer;
    CRenderContext context;
    context.Init(&rasterizer, nullptr);
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, AnimatedBoard(), "board.mesh", true));
    C3DUIElement* board = manager.FindElementByName("Board");
    ASSERT_NE(board, nullptr);
    const uint8_t saved = GetDebugSwitches().m_bEngineDebugging;
    struct BoxCase
    {
        bool m_Debugging;
        int32_t m_State;
        bool m_Box;
    };
    const BoxCase cases[] = {
        {true, UIState::kSelected, true},
        {true, UIState::kSelectedOver, true},
        {false, UIState::kSelected, false},
        {true, UIState::kOver, false},
    };
    for (const BoxCase& c : cases)
    {
        GetDebugSwitches().m_bEngineDebugging = c.m_Debugging;
        board->SetState(c.m_State);
        rasterizer.m_LineVertices = 0;
        manager.Render(context);
        EXPECT_EQ(rasterizer.m_LineVertices > 0, c.m_Box) << c.m_Debugging << " " << c.m_State;
    }
    GetDebugSwitches().m_bEngineDebugging = saved;
    context.DetachRasterizer();
}

TEST_F(UINodeTest, FixtureQuadsAreWellFormed)
{
    // Each side of a panel's square has corners of its own: building its
    // normals needed no repair of shared edges, and none is left to make.
    testing_support::LogCapture log;
    UIMeshDesc desc = AnimatedBoard();
    UIPanel pick{"pick", {"type=node\nID=Pick"}, 2, 0, 1};
    pick.collision = true;
    desc.panels.push_back(pick);
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildUIMesh(desc);
    for (const char* name : {"board", "pick", "JOINT_COLLISION_pick"})
    {
        CShadedMesh* node = mesh->FindNodeByName(name);
        ASSERT_NE(node, nullptr) << name;
        CMeshGeometry* geometry = node->GetGeometry();
        ASSERT_NE(geometry, nullptr) << name;
        EXPECT_EQ(geometry->GetFaceCount(), 4) << name;
        EXPECT_EQ(geometry->GetVertexCount(), 8) << name;
        EXPECT_EQ(geometry->RepairConnectivity(nullptr), 0) << name;
    }
    C3DUIManager manager;
    ASSERT_NO_FATAL_FAILURE(Load(manager, desc, "board.mesh", true));
    EXPECT_FALSE(log.Contains("Malformed Mesh"));
}
} // namespace
