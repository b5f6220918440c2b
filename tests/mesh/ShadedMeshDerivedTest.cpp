#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A geometry of the given vertices and faces (three indices each), one frame.
CMeshGeometry* MakeGeometry(CShadedMesh* owner, const std::vector<CVector3>& vertices,
                            const std::vector<uint16_t>& indices)
{
    auto* geometry =
        new CMeshGeometry(owner, int32_t(vertices.size()), int32_t(indices.size() / 3), 1, 0);
    geometry->m_Positions = vertices;
    geometry->m_FaceIndices = indices;
    return geometry;
}

// Gives each face of set 0 its corners' coordinates and the material slot.
void SetFaceUVs(CMeshGeometry& geometry, const std::vector<std::vector<float>>& uvs, int slot)
{
    geometry.AddUVSet(0, CUVSet::kFormatFloat, 2, 0);
    CUVSet* set = geometry.GetUVSet(0);
    for (int32_t f = 0; f < geometry.m_FaceCount; ++f)
    {
        set->m_Faces[size_t(f)].m_MapIndex = uint16_t(slot);
        for (int32_t c = 0; c < 3; ++c)
            set->SetElementUV(set->m_Faces[size_t(f)].m_Elements[c],
                              &uvs[size_t(f)][size_t(c) * 2]);
    }
}

// A quad 2 units wide in z = 0 split along its diagonal, mapped once across
// the texture.
CMeshGeometry* MakeMappedQuad(CShadedMesh* owner, float width)
{
    CMeshGeometry* quad = MakeGeometry(
        owner, {{0, 0, 0}, {width, 0, 0}, {width, width, 0}, {0, width, 0}}, {0, 1, 2, 0, 2, 3});
    SetFaceUVs(*quad, {{0, 0, 1, 0, 1, 1}, {0, 0, 1, 1, 0, 1}}, 0);
    return quad;
}

// The six points of radius r on the axes, as the eight faces of an
// octahedron.
CMeshGeometry* MakeOctahedron(CShadedMesh* owner, float r, const CVector3& at)
{
    std::vector<CVector3> points = {{r, 0, 0},  {-r, 0, 0}, {0, r, 0},
                                    {0, -r, 0}, {0, 0, r},  {0, 0, -r}};
    for (CVector3& p : points)
        p += at;
    return MakeGeometry(owner, points,
                        {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5});
}

// A material whose square bitmap has `levels` levels, level l filled with
// red = 10 * l.
CMaterial* MakeLevelledMaterial(uint32_t width, uint32_t levels)
{
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> offsets;
    for (uint32_t l = 0, w = width; l < levels; ++l, w = std::max(w / 2, 1u))
    {
        offsets.push_back(uint32_t(pixels.size() * 4));
        pixels.insert(pixels.end(), size_t(w) * w, 0xFF000000u | ((10u * l) << 16));
    }
    auto* material = new CMaterial;
    material->InitFromMipData(pixels.data(), uint32_t(pixels.size() * 4), offsets.data(), levels, 4,
                              width, width, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "levels");
    return material;
}

std::unique_ptr<CAnimTrackSet> ScaleTrackSet(float scale)
{
    auto track = std::make_unique<CAnimTrack>();
    CScaleKey key = {};
    key.m_Scale.SetIdentity();
    for (int i = 0; i < 3; ++i)
        key.m_Scale(i, i) = scale;
    track->m_ScaleKeys.push_back(key);
    auto set = std::make_unique<CAnimTrackSet>();
    set->AddTrack(std::move(track));
    return set;
}

CAttachPoint* AttachAt(const CVector3& position)
{
    CAttachPoint* point = CreateAttachPoint(AttachTypes::kString);
    point->m_Matrix.SetIdentity();
    point->m_Matrix.position = position;
    return point;
}
} // namespace

TEST(ShadedMeshDerivedTest, BoundsOfASphereAndOfNothing)
{
    CShadedMesh node;
    node.SetGeometryBuffer(MakeOctahedron(&node, 0.5f, {0, 0, 0}), true);
    node.UpdateBounds();
    EXPECT_FLOAT_EQ(node.m_BoundingRadius, 0.5f);
    EXPECT_FLOAT_EQ(node.m_InvBoundingRadius, 2.0f);
    EXPECT_FLOAT_EQ(node.m_PositionRange, 0.5f);
    EXPECT_FLOAT_EQ(node.m_BoundingBox.min.x, -0.5f);
    EXPECT_FLOAT_EQ(node.m_BoundingBox.max.z, 0.5f);
    EXPECT_FLOAT_EQ(node.m_AttributeRange, 1.0f);

    // Off the origin: the position range measures from the origin, the
    // radius from the centre.
    CShadedMesh moved;
    moved.SetGeometryBuffer(MakeOctahedron(&moved, 0.5f, {3, 0, 0}), true);
    moved.UpdateBounds();
    EXPECT_FLOAT_EQ(moved.m_Centre.x, 3.0f);
    EXPECT_FLOAT_EQ(moved.m_PositionRange, 3.5f);
    EXPECT_FLOAT_EQ(moved.m_BoundingRadius, 0.5f);

    // One track with a scale key scales the radius alone.
    moved.m_pTrackSet = ScaleTrackSet(0.5f);
    moved.UpdateBounds();
    EXPECT_FLOAT_EQ(moved.m_BoundingRadius, 0.25f);
    EXPECT_FLOAT_EQ(moved.m_PositionRange, 3.5f);

    CShadedMesh empty;
    empty.SetGeometryBuffer(new CMeshGeometry(&empty, 0, 0, 1, 0), true);
    empty.UpdateBounds();
    EXPECT_EQ(empty.m_BoundingBox.min.x, 0.0f);
    EXPECT_EQ(empty.m_BoundingBox.max.x, 0.0f);
    EXPECT_EQ(empty.m_Centre.x, 0.0f);
    EXPECT_EQ(empty.m_BoundingRadius, 0.0f);
    EXPECT_EQ(empty.m_InvBoundingRadius, 0.0f);
    EXPECT_EQ(empty.m_PositionRange, 0.0f);
    EXPECT_EQ(empty.m_AttributeRange, 1.0f);
}

TEST(ShadedMeshDerivedTest, AttributeRangeIsTheLargestCoordinate)
{
    CShadedMesh node;
    CMeshGeometry* quad = MakeMappedQuad(&node, 2.0f);
    node.SetGeometryBuffer(quad, true);
    const float far[2] = {-3.5f, 0.25f};
    quad->GetUVSet(0)->SetElementUV(0, far);
    node.UpdateAttributeRange();
    EXPECT_FLOAT_EQ(node.m_AttributeRange, 3.5f);
}

TEST(ShadedMeshDerivedTest, SubtreeRadiusAddsTheAttachOffsets)
{
    CShadedMesh root;
    root.SetGeometryBuffer(MakeOctahedron(&root, 0.5f, {0, 0, 0}), true);
    root.AddAttachPoint(AttachAt({0, 0, 0}), false, -1);
    root.AddAttachPoint(AttachAt({4, -2, 2}), false, -1);
    auto* child = new CShadedMesh;
    child->SetGeometryBuffer(MakeOctahedron(child, 1.0f, {0, 0, 0}), true);
    root.AddChild(child, 1);
    root.UpdateBounds();
    child->UpdateBounds();
    // 4 + (2 + 2) / 4 = 5, plus the child's 1.
    EXPECT_FLOAT_EQ(root.ComputeBoundingRadius(), 6.0f);
}

TEST(ShadedMeshDerivedTest, TextureCoverage)
{
    CShadedMesh root;
    root.m_nCoverageCount = 3;
    root.SetGeometryBuffer(MakeMappedQuad(&root, 2.0f), true);
    // A child whose faces use slot 1, with a corner pair sharing one
    // coordinate, scaled 3 by its own track set.
    auto* child = new CShadedMesh;
    CMeshGeometry* strip =
        MakeGeometry(child, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, std::vector<uint16_t>{0, 1, 2});
    SetFaceUVs(*strip, {{0, 0, 0, 0, 0.5f, 0}}, 1);
    child->SetGeometryBuffer(strip, true);
    child->m_pTrackSet = ScaleTrackSet(3.0f);
    root.AddChild(child, 0);

    testing_support::LogCapture log;
    child->ComputeTextureCoverage();
    ASSERT_EQ(root.m_TextureCoverage.size(), 3u);
    EXPECT_TRUE(root.m_nFlags & CShadedMesh::kNodeHasTextureCoverage);
    EXPECT_FLOAT_EQ(root.m_TextureCoverage[0], 2.0f);
    // Edges 1-2 (length 1 over 0.5) and 2-0 (sqrt 2 over 0.5), times 3.
    EXPECT_FLOAT_EQ(root.m_TextureCoverage[1], 3.0f * std::sqrt(2.0f) / 0.5f);
    EXPECT_TRUE(child->m_TextureCoverage.empty());
    // Slot 2 is used by nothing.
    EXPECT_EQ(root.m_TextureCoverage[2], 0.0f);
    EXPECT_TRUE(log.Contains("Warning: Texture Coverage Suspicious Value (#2 = 0.000000)"));
    EXPECT_FALSE(log.Contains("(#0 ="));

    // A huge model-space edge stays in the table and is reported.
    root.GetGeometry()->m_Positions[1].x = 1500.0f;
    root.GetGeometry()->m_Positions[2].x = 1500.0f;
    testing_support::LogCapture second;
    root.ComputeTextureCoverage();
    EXPECT_GT(root.m_TextureCoverage[0], 1000.0f);
    EXPECT_TRUE(second.Contains("Suspicious Value (#0 = "));
}

TEST(ShadedMeshDerivedTest, SampleFaceColorPicksTheMipLevel)
{
    struct Case
    {
        uint32_t width, levels;
        float coverage, texelSize;
        bool enabled;
        int expectedLevel; // -1: white
    } cases[] = {
        {256, 9, 4.0f, 0.0f, true, 0},  // no texel size: the full width
        {256, 9, 4.0f, 1.0f, true, 6},  // 256 -> 8, 4 -> 2
        {256, 9, 3.0f, 1.0f, true, 6},  // 3 is raised to 4
        {256, 9, 1e30f, 1.0f, true, 0}, // coarser than the bitmap: level 0
        {256, 9, 4.0f, 1.0f, false, -1},
        {32, 3, 4.0f, 1.0f, true, 2},   // 5 - 2 = 3, clamped to the last level
        {256, 3, 0.5f, 16.0f, true, 2}, // 8 - 0 = 8, clamped
    };
    for (const Case& c : cases)
    {
        CShadedMesh node;
        node.SetGeometryBuffer(MakeMappedQuad(&node, 2.0f), true);
        CMaterial* material = MakeLevelledMaterial(c.width, c.levels);
        node.SetMaterial(0, material);
        node.m_TextureCoverage = {c.coverage};
        CColor out = {1, 2, 3, 4};
        node.SampleFaceColor(out, 0, 0.5f, 0.5f, c.enabled, c.texelSize);
        if (c.expectedLevel < 0)
            EXPECT_EQ(out.r, 255);
        else
            EXPECT_EQ(out.r, 10 * c.expectedLevel) << c.width << " " << c.coverage;
        node.SetMaterial(0, nullptr);
        material->Release();
    }

    // A face without a material is white.
    CShadedMesh bare;
    bare.SetGeometryBuffer(MakeMappedQuad(&bare, 2.0f), true);
    CColor out = {1, 2, 3, 4};
    bare.SampleFaceColor(out, 1, 0.1f, 0.1f, true, 1.0f);
    EXPECT_EQ(out.r, 255);
    EXPECT_EQ(out.a, 255);
}

TEST(ShadedMeshDerivedTest, ApplyTransformMovesGeometryAttachPointsAndLODChildren)
{
    CShadedMesh root;
    root.SetGeometryBuffer(MakeOctahedron(&root, 0.5f, {0, 0, 0}), true);
    root.AddAttachPoint(AttachAt({2, 0, 0}), true, -1);
    root.AddAttachPoint(AttachAt({0, 5, 0}), false, -1);
    root.AddAttachPoint(AttachAt({0, 0, 7}), false, -1);
    auto* lod = new CShadedMesh;
    lod->m_nFlags |= CShadedMesh::kNodeLODChild;
    lod->SetGeometryBuffer(MakeOctahedron(lod, 0.5f, {0, 0, 0}), true);
    auto* plain = new CShadedMesh;
    plain->SetGeometryBuffer(MakeOctahedron(plain, 0.5f, {0, 0, 0}), true);
    root.AddChild(lod, 1);
    root.AddChild(plain, 2);

    CXForm shift;
    shift.SetIdentity();
    shift.position = {1, 0, 0};
    root.ApplyTransform(shift);

    EXPECT_FLOAT_EQ(root.GetGeometry()->m_Positions[0].x, -0.5f);
    EXPECT_FLOAT_EQ(root.GetGeometry()->m_Positions[2].x, -1.0f);
    EXPECT_FLOAT_EQ(root.GetAttachPointMatrix(0).position.x, 1.0f);
    ASSERT_EQ(root.m_FrameAttachMatrices[0].size(), 1u);
    EXPECT_FLOAT_EQ(root.m_FrameAttachMatrices[0][0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(root.m_Centre.x, -1.0f);
    // The level-of-detail child moved with it and now hangs at identity.
    EXPECT_FLOAT_EQ(lod->GetGeometry()->m_Positions[0].x, -0.5f);
    EXPECT_TRUE(root.GetAttachPointMatrix(1).IsIdentity(0.0f));
    // The other child stays, and so does its attach point's rotation.
    EXPECT_FLOAT_EQ(plain->GetGeometry()->m_Positions[0].x, 0.5f);
    EXPECT_FLOAT_EQ(root.GetAttachPointMatrix(2).position.x, -1.0f);
    EXPECT_FLOAT_EQ(root.GetAttachPointMatrix(2).position.z, 7.0f);
}
