#include "terrain/TerrainHeightLayer.h"

#include "terrain/PatchGroup.h"
#include "terrain/PatchSquare.h"
#include "tests/terrain/LayerFixtures.h"
#include "tests/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace layer_test;
using namespace terrain_test;

namespace
{
// A patch group whose squares are drawn by one texture region per cell
// column, as the patch grid's sections draw them.
class HeightRegionGroup : public CPatchGroup
{
public:
    int32_t GetTextureRegionCount() const override { return int32_t(m_Regions.size()); }
    CPatchTextureRegion* GetTextureRegion(int32_t i) override
    {
        return i >= 0 && size_t(i) < m_Regions.size() ? &m_Regions[size_t(i)] : nullptr;
    }
    std::vector<CPatchTextureRegion> m_Regions;
};

std::unique_ptr<HeightRegionGroup> MakeHeightRegionGroup(uint32_t w, uint32_t h,
                                                         const HeightFunction& height)
{
    auto group = std::make_unique<HeightRegionGroup>();
    const std::vector<CVector3> points = MakeLattice(w, h, height);
    Grid(*group).SetFromControlPoints(points.data(), w, h);
    group->RebuildTree();
    group->m_Regions.resize(w);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            group->GetSquareAtCell(int32_t(x), int32_t(y))->m_TextureRegionIndex = uint16_t(x);
    return group;
}

float At20(uint32_t, uint32_t)
{
    return 20.0f;
}

class HeightLayer : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Group = MakeHeightRegionGroup(10, 8, At20);
        m_Level.m_pTerrain = m_Group.get();
    }
    // Paints pixels of the loaded map with the world height z.
    void Paint(CTerrainBitmapLayerDescriptor& layer, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               float z)
    {
        const float f = (z - layer.GetPatchOrigin().z) / layer.GetPatchDimensions().z;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                Pixel(layer.GetTexture(), x, y) = EncodeFractionAsOpaqueColor(f);
        layer.BeginStroke();
        layer.ApplyRect({x0, y0, x1, y1});
        layer.EndStroke();
    }
    float ControlZ(uint32_t column, uint32_t row)
    {
        CVector3 p;
        Grid(*m_Group).GetControlPoint(column, row, p);
        return p.z;
    }

    std::unique_ptr<HeightRegionGroup> m_Group;
    FakeLevel m_Level;
    RecordingEditor m_Editor;
};
} // namespace

TEST_F(HeightLayer, MapHasAPixelPerControlPointWithHeadroom)
{
    CTerrainBitmapLayerDescriptor layer(&m_Level);
    layer.LoadIntoEditor(m_Editor);
    CMaterial* map = layer.GetTexture();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetTextureBitmap()->GetWidth(), 31u);
    EXPECT_EQ(map->GetTextureBitmap()->GetHeight(), 25u);
    EXPECT_FLOAT_EQ(layer.GetPatchOrigin().z, -480.0f);
    EXPECT_FLOAT_EQ(layer.GetPatchDimensions().z, 3500.0f);
    EXPECT_FLOAT_EQ(layer.GetPatchSize()[0], 10.0f);
    EXPECT_FLOAT_EQ(layer.GetPatchSize()[1], 8.0f);
    const uint32_t expected = 0xFF000000u | uint32_t(500.0f / 3500.0f * float(0xFFFFFF));
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 31; ++x)
            ASSERT_EQ(Pixel(map, x, y), expected) << x << "," << y;
    EXPECT_EQ(m_Editor.m_Selected, (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));

    // Exact: the terrain's own range.
    CMaterial* exact = nullptr;
    float counts[2];
    CVector3 dimensions, origin;
    ASSERT_TRUE(layer.BuildHeightMapFromTerrain(exact, counts, dimensions, origin, true));
    EXPECT_FLOAT_EQ(origin.z, 20.0f);
    delete exact;
}

TEST_F(HeightLayer, SamplingReachesTheLastPixelAndNoFurther)
{
    auto map = MakeImage(31, 3, 0xFF000000u);
    for (int y = 0; y < 3; ++y)
        Pixel(map.get(), 30, y) = 0xFFFFFFFFu;
    for (bool bilinear : {false, true})
    {
        EXPECT_FLOAT_EQ(
            CTerrainBitmapLayerDescriptor::SampleHeight(map.get(), 1.0f, 0.5f, 0, 0, bilinear),
            1.0f);
        EXPECT_FLOAT_EQ(
            CTerrainBitmapLayerDescriptor::SampleHeight(map.get(), 2.0f, 9.0f, 0, 0, bilinear),
            1.0f);
        EXPECT_FLOAT_EQ(
            CTerrainBitmapLayerDescriptor::SampleHeight(map.get(), 0.9f, 0.5f, 0, 0, bilinear),
            0.0f);
    }
    EXPECT_NEAR(
        CTerrainBitmapLayerDescriptor::SampleHeight(map.get(), 29.5f / 30.0f, 0.0f, 0, 0, true),
        0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(CTerrainBitmapLayerDescriptor::SampleHeight(nullptr, 0.5f, 0.5f, 0, 0, true),
                    0.0f);

    // The slope of the ramp: height 1 per 30 pixels across a map 30 wide.
    float height;
    CVector3 normal;
    CTerrainBitmapLayerDescriptor::HeightAndNormalAt(map.get(), 29.5f / 30.0f, 0.5f, 0.1f, 0.1f,
                                                     {30.0f, 2.0f, 30.0f}, 0, 0, height, normal);
    EXPECT_NEAR(height, 15.0f, 1e-3f);
    EXPECT_LT(normal.x, 0.0f);
    EXPECT_FLOAT_EQ(normal.z, 1.0f);
}

TEST_F(HeightLayer, LevelFrameOfZerosBecomesOnes)
{
    m_Level.m_Keys["PatchDimensions"] = "0 200 0";
    m_Level.m_Keys["PatchSize"] = "0 0";
    m_Level.m_Keys["PatchOrigin"] = "5, 6, 7";
    CTerrainBitmapLayerDescriptor layer(&m_Level);
    EXPECT_FLOAT_EQ(layer.GetPatchSize()[0], 1.0f);
    EXPECT_FLOAT_EQ(layer.GetPatchSize()[1], 1.0f);
    EXPECT_FLOAT_EQ(layer.GetPatchDimensions().x, 1.0f);
    EXPECT_FLOAT_EQ(layer.GetPatchDimensions().y, 200.0f);
    EXPECT_FLOAT_EQ(layer.GetPatchOrigin().y, 6.0f);
    const CVector3 unit = layer.GetWorldToLayer().TransformPoint({6.0f, 106.0f, 7.0f});
    EXPECT_FLOAT_EQ(unit.x, 1.0f);
    EXPECT_FLOAT_EQ(unit.y, 0.5f);
    // And back: the frame scales, so its inverse is no rigid one.
    const CVector3 world = layer.GetLayerToWorld().TransformPoint(unit);
    EXPECT_FLOAT_EQ(world.x, 6.0f);
    EXPECT_FLOAT_EQ(world.y, 106.0f);
}

TEST_F(HeightLayer, PaintingMovesTheControlPointsUnderThePixels)
{
    CTerrainBitmapLayerDescriptor layer(&m_Level);
    layer.LoadIntoEditor(m_Editor);
    ASSERT_EQ(layer.GetWidth(), 31);

    // The last column: the last control column takes the height, and the
    // squares of the last cell column are drawn again.
    Paint(layer, 30, 0, 30, 24, 100.0f);
    for (uint32_t row = 0; row <= 24; ++row)
        EXPECT_NEAR(ControlZ(30, row), 100.0f, 0.01f) << row;
    EXPECT_FLOAT_EQ(ControlZ(29, 5), 20.0f);
    CPatchSquare* last = m_Group->GetSquareAtCell(9, 4);
    EXPECT_NEAR(last->EvaluateSurfacePoint(1.0f, 0.5f).z, 100.0f, 0.01f);
    EXPECT_EQ(m_Group->m_Regions[9].m_bNeedsUpdate, 1);
    EXPECT_EQ(m_Group->m_Regions[8].m_bNeedsUpdate, 0);
    EXPECT_GE(m_Group->GetRoot()->GetBox().max.z, 99.9f) << "the tree's bounds follow";
    EXPECT_GT(m_Level.m_BoundsChanges, 0);

    // A pixel is its own control point; on a cell edge both cells see it.
    CPatchSquare* left = m_Group->GetSquareAtCell(4, 2);
    CPatchSquare* right = m_Group->GetSquareAtCell(5, 2);
    left->EvaluateSurfacePoint(0.5f, 0.5f); // cached before the edit
    right->EvaluateSurfacePoint(0.5f, 0.5f);
    Paint(layer, 15, 6, 15, 6, 50.0f);
    EXPECT_NEAR(ControlZ(15, 6), 50.0f, 0.01f);
    EXPECT_FLOAT_EQ(ControlZ(14, 6), 20.0f);
    EXPECT_FLOAT_EQ(ControlZ(16, 6), 20.0f);
    EXPECT_FLOAT_EQ(ControlZ(15, 7), 20.0f);
    EXPECT_NEAR(left->EvaluateSurfacePoint(1.0f, 0.0f).z, 50.0f, 0.01f);
    EXPECT_NEAR(right->EvaluateSurfacePoint(0.0f, 0.0f).z, 50.0f, 0.01f);
}

TEST_F(HeightLayer, PaintingOnANarrowLayerOrWithoutTerrainChangesNothing)
{
    // A map of one pixel column.
    CTerrainBitmapLayerDescriptor narrow(&m_Level);
    narrow.SetPatchFrame({30.0f, 24.0f, 100.0f}, 10.0f, 8.0f, {0.0f, 0.0f, 0.0f});
    narrow.SetTexture(MakeImage(1, 25, 0xFFFFFFFFu).release(), true, false);
    narrow.ApplyRect({0, 0, 0, 24});
    EXPECT_FLOAT_EQ(ControlZ(0, 0), 20.0f);

    // A level without patch terrain.
    FakeLevel empty;
    CTerrainBitmapLayerDescriptor alone(&empty);
    alone.SetPatchFrame({30.0f, 24.0f, 100.0f}, 10.0f, 8.0f, {0.0f, 0.0f, 0.0f});
    alone.SetTexture(MakeImage(31, 25, 0xFFFFFFFFu).release(), true, false);
    alone.ApplyRect({0, 0, 30, 24});
    alone.EndStroke();
    EXPECT_FALSE(alone.ExportHeightsAsText("heights.omm", 2, -1));
    EXPECT_EQ(empty.m_BoundsChanges, 0);
}
