/*
 * Exercises operations that walk a tree of mesh nodes: material flags, UV sets, render flags, the
 * search for transform tracks and the preloading of buffers. BlendTree supplies a root and a child
 * that draw on the root's materials, and CountingRasterizer records what it is handed without
 * drawing. Several checks come in pairs, one for the node alone and one for its subtree, so a call
 * that reaches too far or not far enough shows up. The last test looks at the geometry of the
 * tool's cube.
 */
#include "mesh/AnimTrack.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/UVSet.h"
#include "render/RasterizerInterface.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/mesh/MeshFixtures.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The caller gets the reference that comes with new and must release it after handing the material
// to a slot.
CMaterial* MaterialOfBlend(uint32_t mode)
{
    auto* material = new CMaterial;
    const uint32_t pixel = 0x80FFFFFFu; // translucent, so every mode applies
    material->InitFromPixels(&pixel, 4, 1, 1, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "m");
    material->SetBlendState(mode, 0, 0, false);
    return material;
}

// A root whose two faces use materials 0 and 1, and one child on a quad
// whose faces both use material 1.
struct BlendTree
{
    CShadedMesh root;
    CShadedMesh* child = new CShadedMesh;

    // Both materials are set on the root only, and the child's faces refer to them by index. So
    // mode1 affects root and child, while mode0 affects the root's first face alone.
    BlendTree(uint32_t mode0, uint32_t mode1)
    {
        auto quad = mesh_testing::MakeQuad(false);
        quad->AddUVSet(0, CUVSet::kFormatFloat, 2, 0);
        quad->GetUVSet(0)->m_Faces[0].m_MapIndex = 0;
        quad->GetUVSet(0)->m_Faces[1].m_MapIndex = 1;
        // release() gives up the unique_ptr's hold, so from here on the node is responsible for
        // the buffer.
        root.SetGeometryBuffer(quad.release(), true);
        auto childQuad = mesh_testing::MakeQuad(false);
        childQuad->AddUVSet(0, CUVSet::kFormatFloat, 2, 0);
        for (CUVFace& face : childQuad->GetUVSet(0)->m_Faces)
            face.m_MapIndex = 1;
        child->SetGeometryBuffer(childQuad.release(), true);
        root.AddChild(child, 0);
        for (uint32_t i = 0; i < 2; ++i)
        {
            CMaterial* material = MaterialOfBlend(i == 0 ? mode0 : mode1);
            root.SetMaterial(int32_t(i), material);
            material->Release();
        }
    }
};

// Notes the batches and materials it is given and creates no buffers, so a mesh does not gain a
// vertex buffer from it.
class CountingRasterizer : public CRasterizerInterface
{
public:
    CLockedSurfaceInfo* GetLockedSurfaceInfo() override { return nullptr; }
    CLockedSurfaceInfo* LockBackBuffer() override { return nullptr; }
    CLockedSurfaceInfo* LockAuxSurface() override { return nullptr; }
    const uint32_t* GetFrameStats() override { return m_Stats; }
    const uint32_t* GetSecondaryStats() override { return m_Stats; }
    void DrawTriangles(const CScreenVertex*, int32_t, const uint16_t*, int32_t, CMaterial*,
                       CMaterial*, uint32_t) override
    {
    }
    void PrepareMeshBatches(std::vector<CRenderableSource*>& sources) override
    {
        // Stores a copy of the list, which stays comparable after the caller's vector is gone.
        m_Batches.push_back(sources);
    }
    bool MakeMaterialResident(CMaterial* material) override
    {
        m_Resident.push_back(material);
        return true;
    }

    uint32_t m_Stats[6] = {};
    std::vector<std::vector<CRenderableSource*>> m_Batches;
    std::vector<CMaterial*> m_Resident;
};
} // namespace

TEST(ShadedMeshOpsTest, MaterialFlagsFollowTheFacesMaterials)
{
    const uint32_t kBlend300 = CShadedMesh::kNodeUsesBlend300;
    const uint32_t kTree300 = CShadedMesh::kNodeTreeUsesBlend300;
    const uint32_t kAll200 = CShadedMesh::kNodeAllBlend200;
    // In the second case only the root's first face uses 0x300, so the child still counts as all
    // 0x200. In the third, material 1 is 0x300 and used by both nodes, so both lose that flag.
    const struct
    {
        const char* name;
        uint32_t mode0, mode1;
        uint32_t rootFlags, childFlags;
    } cases[] = {
        {"both 0x200", 0x200, 0x200, kAll200, kAll200},
        {"one 0x300 on the root", 0x300, 0x200, kBlend300 | kTree300, kAll200},
        {"0x300 on the child's material", 0x200, 0x300, kBlend300 | kTree300, kBlend300 | kTree300},
        {"opaque", 0x100, 0x100, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlendTree tree(c.mode0, c.mode1);
        // Starts with all three flags set, so those that no longer apply must be cleared; the
        // unrelated bit 0x4 must survive.
        tree.root.m_nFlags = kBlend300 | kTree300 | kAll200 | 0x4;
        tree.root.UpdateMaterialFlags();
        EXPECT_EQ(tree.root.m_nFlags, c.rootFlags | 0x4);
        EXPECT_EQ(tree.child->m_nFlags, c.childFlags);
        // The render flags repeat two of the results: 0x10 goes with use of 0x300 and 0x20 with
        // all 0x200.
        EXPECT_EQ((tree.root.m_RenderFlags & 0x10) != 0, (c.rootFlags & kBlend300) != 0);
        EXPECT_EQ((tree.root.m_RenderFlags & 0x20) != 0, (c.rootFlags & kAll200) != 0);
    }

    // A node without faces uses no translucent material and counts as all
    // 0x200; a missing material clears that.
    CShadedMesh empty;
    empty.m_nFlags = kBlend300;
    empty.UpdateMaterialFlags();
    EXPECT_EQ(empty.m_nFlags, kAll200);
    BlendTree missing(0x200, 0x200);
    // Slot 0 is used by the root's first face but by no face of the child, so just the root loses
    // the flag.
    missing.root.SetMaterial(0, nullptr);
    missing.root.UpdateMaterialFlags();
    EXPECT_EQ(missing.root.m_nFlags & kAll200, 0u);
    EXPECT_NE(missing.child->m_nFlags & kAll200, 0u);
}

TEST(ShadedMeshOpsTest, UVSetsAndFlagsOverTheTree)
{
    BlendTree tree(0x100, 0x100);
    // Sits below the child so that the tree walks must get past a node without geometry.
    auto* bare = new CShadedMesh; // no geometry
    tree.child->AddChild(bare, 0);
    tree.root.m_nCoverageCount = 6;

    EXPECT_FALSE(tree.root.HasUVSet(2, true));
    tree.child->CreateUVSet(2, CUVSet::kFormatFloat, 2, false);
    EXPECT_FALSE(tree.root.HasUVSet(2, false));
    EXPECT_TRUE(tree.root.HasUVSet(2, true));
    EXPECT_FALSE(bare->HasUVSet(0, true));

    tree.root.CreateUVSet(0, CUVSet::kFormatFloat, 2, true);
    // The texture count is taken from the coverage count of the node itself: 6 on the root, 0 on
    // the child, where none was set.
    EXPECT_EQ(tree.root.GetGeometry()->GetUVSet(0)->m_TextureCount, 6);
    EXPECT_EQ(tree.child->GetGeometry()->GetUVSet(0)->m_TextureCount, 0);
    // Without the tree argument the set on the child must remain; the next removal includes the
    // subtree.
    tree.root.RemoveUVSet(2, false);
    EXPECT_TRUE(tree.root.HasUVSet(2, true));
    tree.root.RemoveUVSet(2, true);
    EXPECT_FALSE(tree.root.HasUVSet(2, true));

    tree.root.SetFlagsTree(0x1000, true, true);
    EXPECT_NE(bare->m_RenderFlags & 0x1000, 0u);
    // Clears the bit on the root alone, so the child keeps it from the call before.
    tree.root.SetFlagsTree(0x1000, false, false);
    EXPECT_EQ(tree.root.m_RenderFlags & 0x1000, 0u);
    EXPECT_NE(tree.child->m_RenderFlags & 0x1000, 0u);

    EXPECT_FALSE(tree.root.HasTransformTracks(true));
    // A track set with no tracks in it does not count; the one from MakeTrackSet does.
    bare->m_pTrackSet = std::make_unique<CAnimTrackSet>();
    EXPECT_FALSE(tree.root.HasTransformTracks(true));
    bare->m_pTrackSet = mesh_testing::MakeTrackSet();
    EXPECT_FALSE(tree.root.HasTransformTracks(false));
    EXPECT_TRUE(tree.root.HasTransformTracks(true));
}

TEST(ShadedMeshOpsTest, PreloadBuffersHandsOverTheTreeBreadthFirstOnce)
{
    auto cube = mesh_tool::BuildShape(mesh_tool::EShape::kTwoMaterialCube);
    auto* grandchild = new CShadedMesh;
    cube->GetChild(0)->AddChild(grandchild, 0);
    CountingRasterizer rasterizer;
    cube->PreloadBuffers(&rasterizer);
    ASSERT_EQ(rasterizer.m_Batches.size(), 1u);
    // The grandchild hangs below the first child but comes after the second: level by level, not
    // branch by branch.
    const std::vector<CRenderableSource*> order = {cube.get(), cube->GetChild(0), cube->GetChild(1),
                                                   grandchild};
    EXPECT_EQ(rasterizer.m_Batches[0], order);
    EXPECT_EQ(rasterizer.m_Resident,
              (std::vector<CMaterial*>{cube->GetMaterial(0), cube->GetMaterial(1)}));

    // Once the geometry has batches only the textures are looked at again.
    cube->m_pGeometry->m_VertexBufferHandle = 0;
    cube->PreloadBuffers(&rasterizer);
    EXPECT_EQ(rasterizer.m_Batches.size(), 1u);
    // Two materials from the first call and the same two again from the second make 4.
    EXPECT_EQ(rasterizer.m_Resident.size(), 4u);
    // Handle 0 was made up, so it is taken away before the cube is destroyed.
    cube->m_pGeometry->m_VertexBufferHandle = -2;
}

// Faces whose corners turn clockwise seen from in front face their viewer:
// every face of the tool's cube has its normal pointing out of the cube
// (its centre is the origin).
TEST(ShadedMeshOpsTest, TheToolsCubeFacesOut)
{
    auto cube = mesh_tool::BuildShape(mesh_tool::EShape::kTwoMaterialCube);
    CMeshGeometry* geometry = cube->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    // Six sides of two triangles each.
    ASSERT_EQ(geometry->GetFaceCount(), 12);
    for (int32_t face = 0; face < geometry->GetFaceCount(); ++face)
    {
        SCOPED_TRACE(face);
        // Holds the sum of the corners, not divided by 3, since only the sign of the product
        // matters. On a side at x = h the sum has x = 3h, and an outward normal (1, 0, 0) gives
        // 3h, above zero; an inward one gives -3h.
        CVector3 centre = {0.0f, 0.0f, 0.0f};
        for (int32_t c = 0; c < 3; ++c)
        {
            CVector3 corner;
            geometry->GetPosition(geometry->GetFaceVertex(face, c), corner);
            centre += corner;
        }
        EXPECT_GT(Vec3Dot(geometry->m_FaceNormals[size_t(face)], centre), 0.0f);
    }
}
