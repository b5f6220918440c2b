#include "core/math/CameraView.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "mesh/VertexChannelGroups.h"
#include "render/EnvironmentContext.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using mesh_tool::EShape;

namespace
{
// One triangle batch: the material's name and the triangle count.
using Batch = std::pair<std::string, int32_t>;

// Writes down which material every triangle batch is drawn with.
class CBatchRecorder : public testing_support::CRecordingRasterizer
{
public:
    void DrawTriangles(const CScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                       int32_t triangleCount, CMaterial* material, CMaterial* second,
                       uint32_t word) override
    {
        CRecordingRasterizer::DrawTriangles(vertices, vertexCount, indices, triangleCount, material,
                                            second, word);
        m_Batches.emplace_back(material ? material->GetName() : "none", triangleCount);
    }
    std::vector<Batch> TakeBatches() { return std::exchange(m_Batches, {}); }

    std::vector<Batch> m_Batches;
};

// Meshes of the mesh tool instanced without a rasterizer, so they keep
// their editable geometry and go the software road; seen from five units
// in front (-z) by a 90-degree camera, culling off so that every face of
// the cube is drawn.
class SoftwareMeshRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Rasterizer.m_bCullMode = false;
        m_Context.Init(&m_Rasterizer, nullptr);
        CCameraView camera = testing_support::MakeTestCamera();
        camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, 1.0f};
        camera.m_XForm.orientation.row[1] = {0.0f, 1.0f, 0.0f};
        camera.m_XForm.orientation.row[2] = {-1.0f, 0.0f, 0.0f};
        camera.m_XForm.position = {0.5f, 0.5f, -5.0f};
        m_Context.SetCameraAndViewport(camera, nullptr);
        m_Context.BeginPass(nullptr, nullptr, true);
    }
    void TearDown() override
    {
        if (m_Context.IsInPass())
            m_Context.EndPass();
    }

    CMeshInstance& Make(EShape shape)
    {
        m_Mesh = mesh_tool::BuildShape(shape);
        m_Instance = std::make_unique<CMeshInstance>();
        m_Instance->Init(m_Mesh.get(), nullptr, nullptr);
        m_Instance->EnableVertexState(true);
        return *m_Instance;
    }

public:
    CMeshGeometry& Geometry() { return *m_Mesh->GetGeometry(); }
    CMaterial& Material(int32_t number) { return *m_Mesh->GetMaterial(number); }
    CMeshInstance& Instance() { return *m_Instance; }

protected:
    // Draws the instance and answers the batches drawn at once.
    std::vector<Batch> Submit()
    {
        m_Rasterizer.TakeBatches();
        m_Context.SubmitMeshInstance(m_Instance.get());
        return m_Rasterizer.TakeBatches();
    }

    CBatchRecorder m_Rasterizer;
    CRenderContext m_Context;
    std::unique_ptr<CShadedMesh> m_Mesh;
    std::unique_ptr<CMeshInstance> m_Instance;
};

std::vector<Batch> Concatenate(std::vector<Batch> a, const std::vector<Batch>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void NoFaceGroups(CMeshGeometry& geometry)
{
    geometry.m_pTextureRectGroup.reset();
}
void EmptyFaceGroups(CMeshGeometry& geometry)
{
    geometry.m_pTextureRectGroup = std::make_unique<CVertexChannelGroups>();
}
void BuiltFaceGroups(CMeshGeometry& geometry)
{
    geometry.RebuildTextureRectGroup();
}
} // namespace

// Face groups are drawn in order; each run of groups on one material is one
// batch with that material. Without face groups each run of faces on one
// material counts as a group. Materials flagged not to be drawn, or whose
// texture is wholly transparent, draw nothing.
TEST_F(SoftwareMeshRoadTest, EachRunOfOneMaterialIsOneBatch)
{
    struct Case
    {
        const char* name;
        EShape shape;
        void (*groups)(CMeshGeometry&);
        std::function<void(SoftwareMeshRoadTest&)> change;
        std::vector<Batch> batches;
    } cases[] = {
        {"quad without face groups",
         EShape::kTexturedQuad,
         NoFaceGroups,
         {},
         {{"quad_checker", 2}}},
        {"quad with an empty face-group table",
         EShape::kTexturedQuad,
         EmptyFaceGroups,
         {},
         {{"quad_checker", 2}}},
        {"quad with its face groups",
         EShape::kTexturedQuad,
         BuiltFaceGroups,
         {},
         {{"quad_checker", 2}}},
        {"cube: groups on two materials",
         EShape::kTwoMaterialCube,
         BuiltFaceGroups,
         {},
         {{"cube_wood", 6}, {"cube_glass", 6}}},
        {"cube without face groups",
         EShape::kTwoMaterialCube,
         NoFaceGroups,
         {},
         {{"cube_wood", 6}, {"cube_glass", 6}}},
        {"cube whose materials interleave, without face groups",
         EShape::kTwoMaterialCube,
         NoFaceGroups,
         [](SoftwareMeshRoadTest& t)
         {
             // Faces 2 and 3 (the second side) move to the glass.
             for (int32_t face : {2, 3})
                 t.Geometry().GetUVSet(0)->m_Faces[size_t(face)].m_MapIndex = 1;
         },
         {{"cube_wood", 2}, {"cube_glass", 2}, {"cube_wood", 2}, {"cube_glass", 6}}},
        {"cube whose glass page draws with the wood, without face groups",
         EShape::kTwoMaterialCube,
         NoFaceGroups,
         [](SoftwareMeshRoadTest& t) {
             t.Instance().m_pMaterialOverrides = {&t.Material(0), &t.Material(0)};
         },
         {{"cube_wood", 12}}},
        {"cube whose interleaved pages all draw with the glass, without face groups",
         EShape::kTwoMaterialCube,
         NoFaceGroups,
         [](SoftwareMeshRoadTest& t)
         {
             for (int32_t face : {2, 3})
                 t.Geometry().GetUVSet(0)->m_Faces[size_t(face)].m_MapIndex = 1;
             t.Instance().m_pMaterialOverrides = {&t.Material(1), &t.Material(1)};
         },
         {{"cube_glass", 12}}},
        {"cube lit by two lightmap pages, without face groups",
         EShape::kTwoMaterialCube,
         NoFaceGroups,
         [](SoftwareMeshRoadTest& t)
         {
             // The first side on lightmap page 0, every other face on page 1.
             CMeshGeometry& geometry = t.Geometry();
             geometry.AddUVSet(2, CUVSet::kFormatFloat, 2, geometry.GetVertexCount());
             for (int32_t face = 0; face < geometry.GetFaceCount(); ++face)
                 geometry.GetUVSet(2)->m_Faces[size_t(face)].m_MapIndex = face < 2 ? 0 : 1;
             t.Instance().m_LightmapMaterials = {&t.Material(0), &t.Material(1)};
         },
         {{"cube_wood", 2}, {"cube_wood", 4}, {"cube_glass", 6}}},
        {"glass flagged not drawn",
         EShape::kTwoMaterialCube,
         BuiltFaceGroups,
         [](SoftwareMeshRoadTest& t) { t.Material(1).m_MaterialFlags |= 0x800000; },
         {{"cube_wood", 6}}},
        {"wood's texture wholly transparent",
         EShape::kTwoMaterialCube,
         BuiltFaceGroups,
         [](SoftwareMeshRoadTest& t)
         { t.Material(0).GetTextureBitmap()->SetFlags(CTextureBitmap::kAllAlphaZero); },
         {{"cube_glass", 6}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(c.shape);
        c.groups(Geometry());
        if (c.change)
            c.change(*this);
        EXPECT_EQ(Submit(), c.batches);
        EXPECT_TRUE(m_Context.GetRenderList().empty());
        EXPECT_EQ(m_Context.GetTriangleCount(), 0);
    }
}

// A translucent run (the instance below full opacity on a material not of
// blend mode 0x200, or a material of blend mode 0x300) is moved into the
// sorted list while deferral is on: all such runs of one draw share one
// group, keyed by the camera's distance to the instance's centre, and are
// drawn triangle by triangle when the lists are flushed.
TEST_F(SoftwareMeshRoadTest, TranslucentRunsShareOneSortedGroup)
{
    struct Case
    {
        const char* name;
        EShape shape;
        float opacity;
        bool defer;
        std::function<void(SoftwareMeshRoadTest&)> change;
        std::vector<Batch> now;
        int32_t sortedTriangles; // in the group; no group when 0
        std::vector<Batch> atFlush;
    } cases[] = {
        {"opaque quad", EShape::kTexturedQuad, 1.0f, true, {}, {{"quad_checker", 2}}, 0, {}},
        {"half-opaque quad",
         EShape::kTexturedQuad,
         0.5f,
         true,
         {},
         {},
         2,
         {{"quad_checker", 1}, {"quad_checker", 1}}},
        {"half-opaque quad without face groups",
         EShape::kTexturedQuad,
         0.5f,
         true,
         [](SoftwareMeshRoadTest& t) { NoFaceGroups(t.Geometry()); },
         {},
         2,
         {{"quad_checker", 1}, {"quad_checker", 1}}},
        {"half-opaque quad without deferral",
         EShape::kTexturedQuad,
         0.5f,
         false,
         {},
         {{"quad_checker", 2}},
         0,
         {}},
        {"half-opaque quad on blend mode 0x200",
         EShape::kTexturedQuad,
         0.5f,
         true,
         [](SoftwareMeshRoadTest& t) { t.Material(0).SetBlendState(0x200, 0x40, 0, false); },
         {{"quad_checker", 2}},
         0,
         {}},
        {"opaque cube with glass of blend mode 0x300",
         EShape::kTwoMaterialCube,
         1.0f,
         true,
         [](SoftwareMeshRoadTest& t) { t.Material(1).SetBlendState(0x300, 0x40, 0, false); },
         {{"cube_wood", 6}},
         6,
         std::vector<Batch>(6, {"cube_glass", 1})},
        {"half-opaque cube",
         EShape::kTwoMaterialCube,
         0.5f,
         true,
         {},
         {{"cube_glass", 6}},
         6,
         std::vector<Batch>(6, {"cube_wood", 1})},
        {"half-opaque cube with glass of blend mode 0x300: both runs in one group",
         EShape::kTwoMaterialCube,
         0.5f,
         true,
         [](SoftwareMeshRoadTest& t) { t.Material(1).SetBlendState(0x300, 0x40, 0, false); },
         {},
         12,
         Concatenate(std::vector<Batch>(6, {"cube_glass", 1}),
                     std::vector<Batch>(6, {"cube_wood", 1}))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!m_Context.IsInPass())
            m_Context.BeginPass(nullptr, nullptr, true);
        m_Context.SetDeferTranslucent(c.defer);
        Make(c.shape);
        Geometry().RebuildTextureRectGroup();
        // Changes may take the face groups away again.
        if (c.change)
            c.change(*this);
        m_Instance->SetOpacity(c.opacity);
        EXPECT_EQ(Submit(), c.now);
        EXPECT_EQ(m_Context.GetOpenGroup(), -1) << "the group is closed";
        EXPECT_EQ(m_Context.GetTriangleCount(), 0);

        const std::vector<CRenderContext::RenderItem>& list = m_Context.GetRenderList();
        if (c.sortedTriangles == 0)
        {
            EXPECT_TRUE(list.empty());
        }
        else
        {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].m_Kind, CRenderContext::kItemGroup);
            EXPECT_EQ(list[0].m_bSort, 1);
            EXPECT_EQ(list[0].m_End - list[0].m_First, c.sortedTriangles);
            for (const CRenderContext::RenderItem& item : m_Context.GetGroupList())
                EXPECT_EQ(item.m_Kind, CRenderContext::kItemScreenTriangle);
        }
        m_Context.FlushRenderLists();
        // Drawn far to near: the materials mix, so they are compared sorted.
        std::vector<Batch> drawn = m_Rasterizer.TakeBatches();
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, c.atFlush);
        m_Context.EndPass();
    }
}

// The group of the half-opaque quad is keyed by the squared distance from
// the camera to the quad's centre, five units in front of it.
TEST_F(SoftwareMeshRoadTest, SortedGroupIsKeyedByTheInstanceCentre)
{
    Make(EShape::kTexturedQuad);
    m_Instance->SetOpacity(0.5f);
    Submit();
    ASSERT_EQ(m_Context.GetRenderList().size(), 1u);
    EXPECT_NEAR(m_Context.GetRenderList()[0].m_Key, 25.0f, 1e-3f);
}

// The faces of an instance are faded by its opacity, drawn at once or from
// the sorted list, as its hardware batches are; an opaque one unfaded.
TEST_F(SoftwareMeshRoadTest, FacesAreFadedByTheInstancesOpacity)
{
    for (const bool defer : {false, true})
        for (const float opacity : {1.0f, 0.75f, 0.2f})
        {
            SCOPED_TRACE(testing::Message() << "defer " << defer << " opacity " << opacity);
            m_Context.SetDeferTranslucent(defer);
            Make(EShape::kTwoMaterialCube);
            m_Instance->SetOpacity(opacity);
            m_Rasterizer.m_Fades.clear();
            Submit();
            m_Context.FlushRenderLists();
            ASSERT_FALSE(m_Rasterizer.m_Fades.empty());
            for (float fade : m_Rasterizer.m_Fades)
                EXPECT_EQ(fade, opacity);
        }
}

// With partial rendering only the faces listed for this frame are drawn;
// a geometry without face groups cannot list any and draws whole.
TEST_F(SoftwareMeshRoadTest, PartialRenderingDrawsOnlyTheActiveFaces)
{
    struct Case
    {
        const char* name;
        bool groups;
        bool partial;
        std::vector<int32_t> active;
        std::vector<Batch> batches;
        size_t vertices; // of the last batch
    } cases[] = {
        {"off", true, false, {}, {{"quad_checker", 2}}, 4},
        {"no face active", true, true, {}, {}, 0},
        {"face 1 active", true, true, {1}, {{"quad_checker", 1}}, 3},
        {"both active", true, true, {1, 0}, {{"quad_checker", 2}}, 4},
        {"no face groups", false, true, {1}, {{"quad_checker", 2}}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(EShape::kTexturedQuad);
        if (c.groups)
        {
            Geometry().RebuildTextureRectGroup();
            ASSERT_EQ(Geometry().m_pTextureRectGroup->m_GroupFaces.size(), 1u);
        }
        m_Instance->EnablePartialRender(c.partial);
        for (int32_t face : c.active)
            m_Instance->AddPartialRenderFace(face);
        m_Rasterizer.m_Vertices.clear();
        EXPECT_EQ(Submit(), c.batches);
        EXPECT_EQ(m_Rasterizer.m_Vertices.size(), c.vertices);
        m_Instance->EnablePartialRender(false);
    }
}

// Each draw fogs the instance for the current environment: halfway into a
// fog layer two units thick whose top is one unit above the quad, and no
// fog at all once the environment has none.
TEST_F(SoftwareMeshRoadTest, DrawsFogTheInstanceForTheCurrentEnvironment)
{
    Make(EShape::kTexturedQuad);
    CEnvironmentContext environment;
    environment.CreateEnvironment(false);
    m_Context.SetEnvironmentContext(&environment);
    CFogParams fog;
    fog.SetDefaults();
    fog.m_UseLayeredFog = 1;
    fog.m_LayerBottom = -1.0f;
    fog.m_LayerTop = 1.0f;
    m_Context.SetFogParameters(fog);
    ASSERT_NE(m_Context.GetFogState(), nullptr);

    Submit();
    const CMeshInstanceVertexState& state = *m_Instance->m_pVertexState;
    EXPECT_FLOAT_EQ(state.m_FogFactor, 0.5f);
    ASSERT_FALSE(state.m_Vertices.empty());
    for (const CMeshInstanceVertexState::VertexEntry& entry : state.m_Vertices)
        EXPECT_FLOAT_EQ(entry.m_FogFactor, 0.5f);

    m_Context.SetEnvironmentContext(nullptr);
    Submit();
    EXPECT_FLOAT_EQ(state.m_FogFactor, 1.0f);
    for (const CMeshInstanceVertexState::VertexEntry& entry : state.m_Vertices)
        EXPECT_FLOAT_EQ(entry.m_FogFactor, 1.0f);
}

// Face numbers outside the geometry in a list are passed over; the faces
// around them draw.
TEST_F(SoftwareMeshRoadTest, FaceListsPassOverNumbersOutsideTheGeometry)
{
    Make(EShape::kTexturedQuad);
    const uint32_t faces[] = {7, 1, 0xFFFFFFFFu, 2};
    const CRenderContext::FaceList list{4, faces};
    m_Context.BeginInstance(m_Instance.get());
    EXPECT_EQ(m_Context.DrawMeshFaces(m_Instance.get(), &list, 1, false), 1);
    EXPECT_EQ(m_Context.GetScreenVertexCount(), 3);
    m_Context.DrawPendingTriangles(nullptr, nullptr);
}
