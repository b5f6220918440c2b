/*
 * Checks what a render context does with mesh instances: which it draws at once, queues or skips,
 * and what lighting level, material and texture detail it gives them. The context runs against a
 * recording rasterizer, so expectations are read from its lists of drawn instances, calls and
 * texture requests instead of from pixels. The fixture sets a camera and opens a pass before each
 * test. A test then completes its node tree, initialises an instance from the root and hands that
 * to the context. Held keys and the engine debugging switch outlive a single test, so the fixture
 * resets or restores them.
 */
#include "core/DebugSwitches.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/GeometrySections.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "platform/KeyCodes.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <set>
#include <vector>

using testing_support::CRecordingRasterizer;

namespace
{
// The node comes from a plain new and the tests never delete it: each caller passes the pointer on
// to AddChild.
CShadedMesh* MakeNode(const char* name, uint32_t flags = 0)
{
    auto* node = new CShadedMesh;
    node->SetName(name);
    node->m_nFlags = flags;
    return node;
}

// Returns the index of the new attach point, which AddChild takes to say where on the parent the
// child hangs.
uint32_t AddPlainAttach(CShadedMesh& node, float x, float y, float z)
{
    CAttachPoint* point = CreateAttachPoint(AttachTypes::kGeneric);
    point->m_Matrix.SetIdentity();
    point->m_Matrix.position = {x, y, z};
    return uint32_t(node.AddAttachPoint(point, false, -1));
}

// Hangs a coarser version of the node, switching below size pixels.
CShadedMesh* AddLODChild(CShadedMesh& node, const char* name, float size)
{
    // The cast relies on CreateAttachPoint making a CLODPixelAttach for kLODPixel; m_SwitchSize
    // exists only on that type, so the two must be changed together.
    auto* point = static_cast<CLODPixelAttach*>(CreateAttachPoint(AttachTypes::kLODPixel));
    point->m_Matrix.SetIdentity();
    point->m_SwitchSize = size;
    CShadedMesh* child = MakeNode(name, CShadedMesh::kNodeLODChild);
    node.AddChild(child, uint32_t(node.AddAttachPoint(point, false, -1)));
    return child;
}

// Draws every source with batches on the hardware road.
class CHardwareRasterizer : public CRecordingRasterizer
{
public:
    bool RequiresSoftwareRendering(CRenderableSource*) override { return false; }
    uint32_t GetTextureCacheFrame() override { return m_TextureFrame; }
    // Stands in for a clock: a test raises it by hand to begin a new texture cache frame, and
    // while it stays put the context sees the same frame again.
    uint32_t m_TextureFrame = 1;
};

// One face of zeroed geometry in one batch with its buffers: enough for a
// node to be drawn.
void GiveFace(CShadedMesh& node)
{
    auto* geometry = new CMeshGeometry(&node, 3, 1, 1, 0);
    geometry->m_pSections = std::make_unique<CGeometrySections>();
    // Offsets are running bounds with one more entry than there are sections: the single section
    // covers faces 0 up to 1 and vertices 0 up to 3, matching the counts given to the geometry.
    geometry->m_pSections->m_FaceOffsets = {0, 1};
    geometry->m_pSections->m_VertexOffsets = {0, 3};
    geometry->m_VertexBufferHandle = 0;
    node.m_pGeometry = geometry;
}

// HeldKey is a free function with no access to the fixture, so the simulated keyboard has to live
// at namespace scope.
std::set<int> g_HeldKeys;
bool HeldKey(int key)
{
    return g_HeldKeys.count(key) != 0;
}

class MeshDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.m_KeyQuery = HeldKey;
        g_HeldKeys.clear();
        // The switch is global to the process; it is saved here because tests may overwrite it,
        // and TearDown puts it back for whatever runs next.
        m_SavedDebugging = GetDebugSwitches().m_bEngineDebugging;
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        m_Context.BeginPass(nullptr, nullptr, true);
        // Drops the calls recorded during setup, so that a test comparing the whole log sees only
        // what it caused itself.
        m_Rasterizer.TakeLog();
    }
    void TearDown() override
    {
        GetDebugSwitches().m_bEngineDebugging = m_SavedDebugging;
        g_HeldKeys.clear();
    }

    // Declared before the context, which keeps working with its address: members are destroyed in
    // reverse order, so the rasterizer outlives the context.
    CHardwareRasterizer m_Rasterizer;
    CRenderContext m_Context;
    uint8_t m_SavedDebugging = 0;
};

// A body with two coarser levels (switching below 100 and 20 pixels).
struct ThreeLevels
{
    // The root stands before the instance for the sake of destruction order: the instance made
    // from it goes first.
    CShadedMesh root;
    CMeshInstance instance;
    ThreeLevels()
    {
        root.SetName("body");
        GiveFace(root);
        GiveFace(*AddLODChild(root, "lod100", 100.0f));
        GiveFace(*AddLODChild(root, "lod20", 20.0f));
        // Comes last so that the instance is made from a root that already has both coarser levels
        // and their geometry; a level hung later would not be part of this call.
        instance.Init(&root, nullptr, nullptr);
    }
};
} // namespace

// Each row sets the debug switch, the held keys and the forced level, draws once and compares the
// one instance that reached the rasterizer. Digit keys count from one while levels count from
// zero: Alt with '2' gives levels[1].
TEST_F(MeshDrawingTest, DebugKeysAndForcedLevelPickTheLevelDrawn)
{
    ThreeLevels mesh;
    ASSERT_EQ(mesh.instance.m_nLODCount, 3);
    CMeshInstance* levels[3] = {mesh.instance.m_LODs[0].m_pInstance,
                                mesh.instance.m_LODs[1].m_pInstance,
                                mesh.instance.m_LODs[2].m_pInstance};
    m_Context.SetDeferTranslucent(false);

    struct Case
    {
        bool debugging;
        std::set<int> keys;
        int32_t forced;
        CMeshInstance* expected;
    };
    const Case cases[] = {
        {true, {platform::kKeyAlt, '2'}, -1, levels[1]},
        {true, {platform::kKeyAlt, '1', '3'}, -1, levels[0]}, // the first key down wins
        {true, {platform::kKeyAlt, '9'}, 2, levels[2]},       // no such level: the forced one
        {false, {platform::kKeyAlt, '2'}, 2, levels[2]},      // keys need engine debugging
        {true, {'2'}, 0, levels[0]},                          // and Alt
    };
    for (const Case& c : cases)
    {
        GetDebugSwitches().m_bEngineDebugging = c.debugging;
        g_HeldKeys = c.keys;
        mesh.instance.m_nForcedLOD = c.forced;
        // The rasterizer keeps adding to this list, so it is emptied per row; otherwise the size
        // check would fail from the second row on.
        m_Rasterizer.m_DrawnInstances.clear();
        m_Context.RenderMeshInstance(&mesh.instance);
        // A fatal check, because the next line reads element 0.
        ASSERT_EQ(m_Rasterizer.m_DrawnInstances.size(), 1u);
        EXPECT_EQ(m_Rasterizer.m_DrawnInstances[0], c.expected);
        EXPECT_EQ(m_Context.m_LastMeshFlags, 3u); // nothing deferred: drawn at once
    }
}

TEST_F(MeshDrawingTest, HiddenParentStillDrawsChildrenThatDrawWithIt)
{
    CShadedMesh root;
    root.SetName("parent");
    GiveFace(root);
    // The 0x2 flag is the only difference that matters between the two children: with it the child
    // is drawn under a hidden parent, without it the child disappears along with the parent.
    CShadedMesh* withParent = MakeNode("with", 0x2);
    CShadedMesh* alone = MakeNode("alone");
    GiveFace(*withParent);
    GiveFace(*alone);
    root.AddChild(withParent, AddPlainAttach(root, 1, 0, 0));
    root.AddChild(alone, AddPlainAttach(root, 2, 0, 0));
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    instance.SetVisible(false);
    m_Context.SetDeferTranslucent(false);

    m_Context.RenderMeshInstance(&instance);

    ASSERT_EQ(m_Rasterizer.m_DrawnInstances.size(), 1u);
    // The recorded pointer has a more general type, so it is cast back to reach the name.
    // Comparing names works here because the child instances were created inside Init and the test
    // holds no pointers to them.
    const char* name = static_cast<CMeshInstance*>(m_Rasterizer.m_DrawnInstances[0])->GetName();
    EXPECT_STREQ(name, "with");
}

TEST_F(MeshDrawingTest, HalfOpaqueInstanceIsQueuedWholeForTheSortedList)
{
    CShadedMesh root;
    GiveFace(root);
    root.m_RenderFlags = 0x10000; // neither translucent nor opaque-when-faded
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    instance.SetOpacity(0.5f);
    // Deferral has to be on for anything to be queued; the list is then emptied so that the size
    // check counts this one draw.
    m_Context.SetDeferTranslucent(true);
    m_Context.ResetRenderLists();

    m_Context.RenderMeshInstance(&instance);

    EXPECT_EQ(m_Context.m_LastMeshFlags, 21u);
    EXPECT_TRUE(m_Rasterizer.m_DrawnInstances.empty());
    ASSERT_EQ(m_Context.GetRenderList().size(), 1u);
    EXPECT_EQ(m_Context.GetRenderList()[0].m_Kind, uint32_t(CRenderContext::kItemInstance));
    EXPECT_EQ(m_Context.GetRenderList()[0].m_pInstance, &instance);

    // An opaque instance is drawn at once and nothing is queued.
    instance.SetOpacity(1.0f);
    // Removes the entry queued by the half-opaque draw, so an empty list afterwards speaks for the
    // opaque one. The drawn list needs no clearing, since the first half left it empty.
    m_Context.ResetRenderLists();
    m_Context.RenderMeshInstance(&instance);
    EXPECT_TRUE(m_Context.GetRenderList().empty());
    EXPECT_EQ(m_Rasterizer.m_DrawnInstances.size(), 1u);
}

// While the level skips imposters, an instance that stands for one is not
// drawn when submitted; any other instance is.
TEST_F(MeshDrawingTest, SubmittedImposterInstancesWaitForTheImposterPass)
{
    CShadedMesh root;
    GiveFace(root);
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    m_Context.SetDeferTranslucent(false);
    struct Case
    {
        bool skip;
        // An index of -1 means the instance stands for no imposter; 3 is simply an index that is
        // not -1.
        int32_t imposter;
        size_t drawn;
    } const cases[] = {{true, 3, 0}, {true, -1, 1}, {false, 3, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.skip << " " << c.imposter);
        m_Context.m_bSkipImposters = c.skip ? 1 : 0;
        instance.m_ImposterIndex = c.imposter;
        m_Rasterizer.m_DrawnInstances.clear();
        m_Context.SubmitMeshInstance(&instance);
        EXPECT_EQ(m_Rasterizer.m_DrawnInstances.size(), c.drawn);
    }
}

// Runs of faces and sorted alpha faces of a section draw with the material
// the whole section draws with: the instance's effective one, overrides
// included, looked up by the section's material number.
TEST_F(MeshDrawingTest, SectionsDrawWithTheInstancesEffectiveMaterial)
{
    std::unique_ptr<CShadedMesh> cube = mesh_tool::BuildShape(mesh_tool::EShape::kTwoMaterialCube);
    cube->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance instance;
    instance.Init(cube.get(), nullptr, nullptr);
    CMaterial replacement;
    // Overrides are keyed by material number, not by section index, so the loop below works out
    // each section's number before deciding which material to expect.
    instance.SetMaterialOverride(1, &replacement, false);
    CGeometryBuffer* geometry = cube->m_pGeometry;
    ASSERT_EQ(geometry->GetSectionCount(), 2);
    for (int32_t section = 0; section < 2; ++section)
    {
        const int32_t number = geometry->GetSectionUVPage(section, 0);
        // A section numbered 1 must give the replacement; the other must still give the cube's own
        // material, which shows that the override does not spill over.
        EXPECT_EQ(instance.GetSectionMaterial(section),
                  number == 1 ? &replacement : cube->GetMaterial(number))
            << section;
    }
}

TEST_F(MeshDrawingTest, LightingLevelFollowsTheProjectedSize)
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    // An orthographic view makes projected size independent of distance, so a row can set its size
    // through the mesh's range alone.
    camera.EnableOrthographic();
    camera.SetOrthographicWidth(8.0f);
    m_Context.SetCameraAndViewport(camera, nullptr);
    const float pixelsPerUnit = m_Context.GetPixelsPerUnit();
    ASSERT_GT(pixelsPerUnit, 0.0f);

    CShadedMesh root;
    GiveFace(root);
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    instance.EnableVertexState(true);
    // Levels run from 1 for large meshes to 6 for small ones, the two bounds passed here.
    instance.SetupLighting(true, 1.0f, 6.0f, true);
    ASSERT_TRUE(instance.m_pVertexState && instance.m_pLighting);

    struct Case
    {
        float pixels;
        float level;
    };
    // The outer rows check clamping: 300 pixels gives no less than level 1, and 1 pixel no more
    // than level 6. The middle row lies halfway between 200 and 5, where a straight line from 1 to
    // 6 gives 3.5; the expected level is the whole number 3.
    const Case cases[] = {
        {300.0f, 1.0f}, {200.0f, 1.0f}, {102.5f, 3.0f}, {5.0f, 6.0f}, {1.0f, 6.0f}};
    for (const Case& c : cases)
    {
        // Inverts the projection: a range of pixels / pixelsPerUnit projects back to the wanted
        // number of pixels, which the next check confirms within rounding.
        root.m_PositionRange = c.pixels / pixelsPerUnit;
        EXPECT_NEAR(m_Context.GetMeshProjectedSize(&instance), c.pixels, 1e-3f);
        // The level is updated as part of DrawMesh, so this call must come before the level is
        // read. With no coarser versions, the instance itself is what gets drawn.
        EXPECT_EQ(m_Context.DrawMesh(&instance), &instance);
        EXPECT_EQ(instance.m_pVertexState->m_CurrentLevel, c.level) << c.pixels;
    }
}

TEST_F(MeshDrawingTest, SizeChoosesTheLevelAndCullsTooSmallInstances)
{
    ThreeLevels mesh;
    mesh.root.m_BoundingRadius = 1.0f;
    CMeshInstance& body = mesh.instance;
    // 90-degree camera over 800 pixels: focal length 400. A radius-1 body at
    // distance d is 800 / d pixels across.
    const auto at = [&](float distance)
    {
        CXForm place;
        place.SetIdentity();
        place.position = {distance, 0.0f, 0.0f};
        body.SetLocalMatrix(place);
        // The distance is measured from the world matrix, so it has to be refreshed after the
        // local one changes and before drawing.
        body.UpdateWorldMatrix();
        return m_Context.DrawMesh(&body);
    };
    EXPECT_EQ(at(4.0f), body.m_LODs[0].m_pInstance);  // 200 pixels
    EXPECT_EQ(at(16.0f), body.m_LODs[1].m_pInstance); // 50 pixels
    EXPECT_EQ(at(80.0f), body.m_LODs[2].m_pInstance); // 10 pixels

    body.m_fMinDrawSize = 20.0f;
    // The limit is stored twice, as a size and as its inverse square, and writing the fields
    // directly means keeping them in step: 1 / (20 x 20) = 1 / 400. At distance 80 the body is 10
    // pixels across and is culled; at 16 it is 50 and stays.
    body.m_fMinDrawSizeInvSq = 1.0f / 400.0f;
    EXPECT_EQ(at(80.0f), nullptr);
    EXPECT_EQ(at(16.0f), body.m_LODs[1].m_pInstance);

    // Level of detail switched off draws the instance itself.
    m_Context.m_ContextFlags |= CRenderContext::kNoLevelOfDetail;
    // At this distance the second level was chosen before, so getting the body back shows that the
    // flag bypasses the choice by size.
    EXPECT_EQ(at(16.0f), &body);
}

TEST_F(MeshDrawingTest, TexturesAreToldTheirSizeOncePerCacheFrame)
{
    CShadedMesh root;
    GiveFace(root);
    for (int i = 0; i < 2; ++i)
    {
        auto* material = new CMaterial;
        material->InitFromPixels(nullptr, 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "m");
        root.m_Materials.push_back(material);
    }
    root.m_nMaterialCount = 2;
    root.m_nCoverageCount = 2;
    // One coverage value per material, in the same order; the values differ so that a mixed-up
    // order would show in the requests.
    root.m_TextureCoverage = {2.0f, 0.5f};
    root.m_PositionRange = 2.0f;
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    const auto place = [&](float distance)
    {
        CXForm xform;
        xform.SetIdentity();
        xform.position = {distance, 0.0f, 0.0f};
        instance.SetLocalMatrix(xform);
        instance.UpdateWorldMatrix();
    };
    // A reference to the rasterizer's own list, so clearing it here empties the record and later
    // requests appear in it directly.
    std::vector<float>& requests = m_Rasterizer.m_Record.m_Requests;
    const float scale = m_Context.GetSizeScale();
    ASSERT_GT(scale, 0.0f);

    // Perspective: coverage x size scale over the distance to the nearest
    // point of the mesh (10 - 2), made resident on the way.
    place(10.0f);
    EXPECT_TRUE(m_Context.UpdateTextureDetail(&instance));
    EXPECT_EQ(m_Rasterizer.TakeLog(),
              (std::vector<std::string>{"MakeMaterialResident", "MakeMaterialResident"}));
    ASSERT_EQ(requests.size(), 2u);
    // With 8 units to the nearest point, the first texture asks for a quarter of the scale and the
    // second for a sixteenth.
    EXPECT_FLOAT_EQ(requests[0], 2.0f * scale / 8.0f);
    EXPECT_FLOAT_EQ(requests[1], 0.5f * scale / 8.0f);

    // Once per cache frame.
    EXPECT_FALSE(m_Context.UpdateTextureDetail(&instance));
    EXPECT_EQ(requests.size(), 2u);

    // Reaching inside the near distance counts as at it (near 1).
    requests.clear();
    // Without a new frame number the update would be refused, as it was just above, and there
    // would be nothing to measure.
    m_Rasterizer.m_TextureFrame = 2;
    // The nearest point is 2.5 - 2 = 0.5 away, inside the near distance, so the divisor becomes 1
    // and the request is coverage times scale.
    place(2.5f);
    EXPECT_TRUE(m_Context.UpdateTextureDetail(&instance));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FLOAT_EQ(requests[0], 2.0f * scale);

    // Orthographic: no distance.
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.EnableOrthographic();
    camera.SetOrthographicWidth(8.0f);
    m_Context.SetCameraAndViewport(camera, nullptr);
    requests.clear();
    m_Rasterizer.m_TextureFrame = 3;
    EXPECT_TRUE(m_Context.UpdateTextureDetail(&instance));
    ASSERT_EQ(requests.size(), 2u);
    // The size scale is read again because it belongs to the current camera; the value saved
    // earlier was for the perspective one.
    EXPECT_FLOAT_EQ(requests[1], 0.5f * m_Context.GetSizeScale());
}
