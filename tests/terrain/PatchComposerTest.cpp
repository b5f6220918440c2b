#include "terrain/TerrainTypeGrid.h"

#include "core/math/CameraView.h"
#include "mesh/Material.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchTextureSet.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/terrain/GroundTextureFixture.h"
#include "tests/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

using namespace terrain_test;

namespace
{
// Mask rectangles of the sets made in code, one per kind, so that a quad's
// mask coordinates tell its kind.
struct Rect
{
    float u0, v0, u1, v1;
};
constexpr Rect kFullRect = {0.5f, 0.5f, 0.75f, 0.75f};
constexpr Rect kCornerRect = {0.0f, 0.0f, 0.25f, 0.25f};
constexpr Rect kEdgeRect = {0.75f, 0.0f, 1.0f, 0.25f};

CPatchTextureEntry Entry(CMaterial* texture, const Rect& r)
{
    CPatchTextureEntry e;
    e.m_Texture = texture;
    e.m_U0 = r.u0, e.m_V0 = r.v0, e.m_U1 = r.u1, e.m_V1 = r.v1;
    return e;
}

// Which mask rectangle a quad's mask coordinates lie in.
bool InRect(const CQuadVertex* quad, const Rect& r)
{
    for (int k = 0; k < 4; ++k)
        if (quad[k].u0 < r.u0 || quad[k].u0 > r.u1 || quad[k].v0 < r.v0 || quad[k].v0 > r.v1)
            return false;
    return true;
}

class PatchComposerTest : public testing::Test
{
protected:
    // A 3 x 3 terrain of cells 3 units wide; the type grid maps a square to
    // each leaf, all of type 0, with `sets` texture sets made in code.
    void Make(int32_t cells, int32_t squares, int sets)
    {
        m_pGroup = MakeGroup(uint32_t(cells), uint32_t(cells), Flat);
        m_Grid.Resize(squares, squares);
        for (int32_t y = 0; y < squares; ++y)
            for (int32_t x = 0; x < squares; ++x)
                m_Grid.SetSquareType(x, y, 0, false, false);
        for (int i = 0; i < sets; ++i)
        {
            auto set = std::make_unique<CPatchTextureSet>();
            set->m_Index = uint32_t(i);
            set->m_GroundAtlas = set->m_BlendAtlas = &m_Atlas;
            set->m_GroundTextures = {Entry(&m_Atlas, {0.0f, 0.0f, 1.0f, 1.0f})};
            set->m_FullMasks = {Entry(&m_Atlas, kFullRect)};
            set->m_CornerBlends = {Entry(&m_Atlas, kCornerRect)};
            set->m_EdgeBlends = {Entry(&m_Atlas, kEdgeRect)};
            m_Grid.AddTextureSet(std::move(set));
        }
        for (int32_t j = 0; j < m_Grid.GetLatticeRows(); ++j)
            for (int32_t i = 0; i < m_Grid.GetLatticeColumns(); ++i)
                m_Grid.SetLatticePoint(i, j, {uint8_t(i), uint8_t(j), 200, 255});
    }

    CTerrainPatch AllLeaves() const
    {
        CTerrainPatch patch;
        for (int32_t i = 0; i < m_pGroup->GetSquareCount(); ++i)
            patch.m_Leaves.push_back(m_pGroup->GetSquare(i));
        return patch;
    }

    void Build(const CTerrainPatch& patch)
    {
        m_Grid.BuildPatchQuads(*m_pGroup, m_Switches, patch, m_Layers, m_Quads);
    }

    CMaterial m_Atlas;
    std::unique_ptr<CPatchGroup> m_pGroup;
    CTerrainTypeGrid m_Grid;
    CPatchTerrainSwitches m_Switches;
    std::vector<CPatchLayerQuads> m_Layers;
    std::vector<CQuadVertex> m_Quads;
};
} // namespace

TEST_F(PatchComposerTest, OneTypeDrawsFourFullQuartersPerSquareTheSameEachTime)
{
    Make(3, 3, 1);
    Build(AllLeaves());
    ASSERT_EQ(m_Layers.size(), 1u);
    EXPECT_EQ(m_Layers[0].m_Count, 36u);
    ASSERT_EQ(m_Quads.size(), 36u * 4);
    std::set<std::pair<int, int>> corners;
    for (size_t q = 0; q < 36; ++q)
    {
        const CQuadVertex* quad = &m_Quads[4 * q];
        EXPECT_TRUE(InRect(quad, kFullRect)) << q;
        // A quarter of a 3-unit square: 1.5 units on a side, NW, NE, SE, SW.
        EXPECT_FLOAT_EQ(quad[1].x - quad[0].x, 1.5f);
        EXPECT_FLOAT_EQ(quad[2].y - quad[1].y, 1.5f);
        EXPECT_FLOAT_EQ(quad[3].x - quad[2].x, -1.5f);
        corners.insert({int(quad[0].x * 2), int(quad[0].y * 2)});
    }
    EXPECT_EQ(corners.size(), 36u) << "every quarter once";

    const std::vector<CQuadVertex> first = m_Quads;
    Build(AllLeaves());
    ASSERT_EQ(m_Quads.size(), first.size());
    EXPECT_EQ(std::memcmp(m_Quads.data(), first.data(), first.size() * sizeof(CQuadVertex)), 0);
}

TEST_F(PatchComposerTest, VertexColoursComeFromTheLatticeOrMidGrey)
{
    Make(3, 3, 1);
    Build(AllLeaves());
    std::set<uint32_t> seen;
    for (const CQuadVertex& v : m_Quads)
    {
        // Lattice point (i, j) lies at (1.5 i, 1.5 j) and holds (i, j, 200).
        const CColor c = CColor::FromWord(v.color);
        EXPECT_EQ(c.b, uint8_t(std::lround(v.x / 1.5f)));
        EXPECT_EQ(c.g, uint8_t(std::lround(v.y / 1.5f)));
        EXPECT_EQ(c.r, 200);
        EXPECT_EQ(c.a, 255);
    }
    m_Switches.m_bLatticeColoursOff = true;
    Build(AllLeaves());
    for (const CQuadVertex& v : m_Quads)
        EXPECT_EQ(v.color, 0xFF808080u);
}

TEST_F(PatchComposerTest, LayersFollowTheRanksAndTypesBeyondTheMaskNeverDraw)
{
    Make(3, 3, 65);
    // A higher type in the middle square: the lower type fills every square,
    // the higher one the middle square's corner masks only.
    m_Grid.SetSquareType(1, 1, 1, false, false);
    Build(AllLeaves());
    ASSERT_EQ(m_Layers.size(), 2u);
    EXPECT_EQ(m_Layers[0].m_Set, 0u);
    EXPECT_EQ(m_Layers[0].m_Count, 36u);
    EXPECT_EQ(m_Layers[1].m_Set, 1u);
    ASSERT_EQ(m_Layers[1].m_Count, 4u);
    for (uint32_t q = 0; q < 4; ++q)
        EXPECT_TRUE(InRect(&m_Quads[4 * (m_Layers[1].m_First + q)], kCornerRect));

    // Type 64 lies beyond the 64 types a square's mask holds.
    m_Grid.SetSquareType(1, 1, 64, false, false);
    Build(AllLeaves());
    ASSERT_EQ(m_Layers.size(), 1u);
    EXPECT_EQ(m_Layers[0].m_Set, 0u);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            m_Grid.SetSquareType(x, y, 64, false, false);
    Build(AllLeaves());
    EXPECT_TRUE(m_Layers.empty());
    EXPECT_TRUE(m_Quads.empty());
}

TEST_F(PatchComposerTest, TwoByTwoMappingDrawsOnlyTheLeavesOfThePatch)
{
    Make(6, 3, 1);
    m_Grid.SetMapping(CTerrainTypeGrid::Mapping2x2);
    // Cell (3, 2): the north-east quarter of square (1, 1).
    CTerrainPatch patch;
    patch.m_Leaves = {m_pGroup->GetSquareAtCell(3, 2)};
    Build(patch);
    ASSERT_EQ(m_Quads.size(), 4u);
    EXPECT_FLOAT_EQ(m_Quads[0].x, 9.0f);
    EXPECT_FLOAT_EQ(m_Quads[0].y, 6.0f);
    EXPECT_FLOAT_EQ(m_Quads[2].x, 12.0f);
    EXPECT_FLOAT_EQ(m_Quads[2].y, 9.0f);

    // A leaf whose cell the grid cannot deliver draws nothing, in either
    // mapping; so does one the grid has no cell for.
    ASSERT_TRUE(m_pGroup->GetGridStructure()->SetCacheSize(0));
    Build(patch);
    EXPECT_TRUE(m_Quads.empty());
    m_Grid.SetMapping(CTerrainTypeGrid::MappingPerLeaf);
    Build(patch);
    EXPECT_TRUE(m_Quads.empty());
    ASSERT_TRUE(m_pGroup->GetGridStructure()->SetCacheSize(CBaseStructure::kDefaultCacheSize));
    m_Grid.SetMapping(CTerrainTypeGrid::Mapping2x2);
    CPatchSquare stray;
    stray.m_CellIndex = 1000;
    patch.m_Leaves = {&stray};
    Build(patch);
    EXPECT_TRUE(m_Quads.empty());
    m_Grid.SetMapping(CTerrainTypeGrid::MappingPerLeaf);
    Build(patch);
    EXPECT_TRUE(m_Quads.empty());
}

TEST_F(PatchComposerTest, SpatialMappingDrawsTheSquaresUnderTheBox)
{
    Make(3, 4, 1);
    m_Grid.SetMapping(CTerrainTypeGrid::MappingSpatial);
    m_Grid.SetBounds({{0.0f, 0.0f, 0.0f}, {8.0f, 8.0f, 1.0f}}); // squares 2 units wide
    struct Case
    {
        CBox m_Box;
        size_t m_Squares;
    };
    const Case cases[] = {
        {{{0.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 0.0f}}, 4},   // exactly 2 x 2 squares
        {{{1.0f, 1.0f, 0.0f}, {3.0f, 2.5f, 0.0f}}, 4},   // touching 2 x 2
        {{{-6.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 0.0f}}, 1},  // mostly west of the grid
        {{{9.0f, 9.0f, 0.0f}, {20.0f, 20.0f, 0.0f}}, 0}, // outside
    };
    for (const Case& c : cases)
    {
        CTerrainPatch patch;
        patch.m_Box = c.m_Box;
        Build(patch);
        EXPECT_EQ(m_Quads.size(), c.m_Squares * 16) << c.m_Box.min.x << "," << c.m_Box.min.y;
    }
    CTerrainPatch patch;
    patch.m_Box = {{6.0f, 2.0f, 0.0f}, {8.0f, 4.0f, 0.0f}};
    Build(patch);
    ASSERT_EQ(m_Quads.size(), 16u);
    EXPECT_FLOAT_EQ(m_Quads[0].x, 6.0f); // square (3, 1), north-west quarter
    EXPECT_FLOAT_EQ(m_Quads[0].y, 2.0f);
}

// The composer on Mesa's GL: a top-down view of a 3 x 3-square patch
// composed onto a target cleared to magenta.
class PatchComposerFrames : public GroundTextureFixture
{
protected:
    void SetUp() override
    {
        GroundTextureFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "ground", kWidth, kHeight, m_Window, m_Settings, m_Rasterizer));
    }
    void TearDown() override
    {
        m_Grid.reset();
        m_Rasterizer.reset();
        m_Window.Destroy();
        GroundTextureFixture::TearDown();
    }

    // Renders the patch from 10 units above its middle: 16 pixels a unit,
    // the patch's middle at the window's.
    void Compose()
    {
        CRenderContext context;
        context.Init(m_Rasterizer.get(), nullptr);
        m_Rasterizer->SetCullMode(false);
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, -1.0f};
        camera.m_XForm.orientation.row[1] = {1.0f, 0.0f, 0.0f};
        camera.m_XForm.orientation.row[2] = {0.0f, -1.0f, 0.0f};
        camera.m_XForm.position = {4.5f, 4.5f, 10.0f};
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(float(kWidth) / float(kHeight));
        camera.m_Near = 1.0f;
        camera.m_Far = 100.0f;
        context.SetCameraAndViewport(camera, nullptr);
        ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFFFF00FFu);
        CTerrainPatch patch;
        for (int32_t i = 0; i < m_pGroup->GetSquareCount(); ++i)
            patch.m_Leaves.push_back(m_pGroup->GetSquare(i));
        CPatchTerrainSwitches switches;
        switches.m_bLatticeColoursOff = true;
        m_Grid->ComposePatchTexture(context, *m_pGroup, switches, patch);
        context.EndPass();
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        return testing_support::PicturePixel(*m_Rasterizer, x, y);
    }

    void Load(const std::string& ini)
    {
        m_pGroup = MakeGroup(3, 3, Flat);
        m_Grid = std::make_unique<CTerrainTypeGrid>();
        m_Grid->Resize(3, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x)
                m_Grid->SetSquareType(x, y, 0, false, false);
        m_Grid->LoadTextureSets(ini.c_str(), true, true, m_Rasterizer.get());
    }

    static constexpr uint32_t kWidth = 320, kHeight = 200;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
    std::unique_ptr<CPatchGroup> m_pGroup;
    std::unique_ptr<CTerrainTypeGrid> m_Grid;
};

TEST_F(PatchComposerFrames, AHigherTypeShowsThroughItsCornerMasksAndNoGapRemains)
{
    WriteMasks();
    const std::string ini = Ini("[General]\nNumSets=2\n[Default]\nNumGroundTextures=1\n" +
                                MaskKeys() + "[TextureSet01]\nName=Red\nGroundTexture01=" +
                                Texture("ground/red.tga", 32, FlatColour(0xFFFF0000u)) +
                                "\n[TextureSet02]\nName=Blue\nGroundTexture01=" +
                                Texture("ground/blue.tga", 32, FlatColour(0xFF0000FFu)) + "\n");
    Load(ini);
    ASSERT_EQ(m_Grid->GetTextureSetCount(), 2);

    // Pixels at a world offset from the patch's middle, 16 to the unit; the
    // view is symmetric about the middle, so its handedness does not matter.
    auto at = [&](float dx, float dy)
    { return Pixel(int32_t(160.0f + 16.0f * dx), int32_t(100.0f + 16.0f * dy)); };
    constexpr uint32_t kRed = 0xFF0000u, kBlue = 0x0000FFu, kMagenta = 0xFF00FFu;
    auto near = [](uint32_t pixel, uint32_t colour)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 24)
                return false;
        return true;
    };

    for (int variant = 0; variant < 2; ++variant)
    {
        SCOPED_TRACE(variant ? "blue middle square" : "all red");
        if (variant)
            m_Grid->SetSquareType(1, 1, 1, false, false);
        Compose();
        for (float dy = -4.3f; dy <= 4.31f; dy += 0.2f)
            for (float dx = -4.3f; dx <= 4.31f; dx += 0.2f)
            {
                const uint32_t pixel = at(dx, dy);
                ASSERT_NE(pixel, kMagenta) << dx << "," << dy;
                // The middle square's corner masks are opaque in the half of
                // each quarter towards the middle: 0.75 units around it.
                const float m = std::max(std::fabs(dx), std::fabs(dy));
                if (std::fabs(m - 0.75f) < 0.2f)
                    continue; // filtered edge
                const bool blue = variant && m < 0.75f;
                EXPECT_TRUE(near(pixel, blue ? kBlue : kRed))
                    << dx << "," << dy << " " << std::hex << pixel;
            }
    }
}
