/*
 * Tests CGroundDetail without drawing anything: its counts, its handling of unusable records, the
 * window of sections that follows the camera, the growth and lighting of quads, and what the
 * renderer is given. Record, Make and MakeMeadow turn text into a parsed value and then into an
 * object over a flat terrain of ground type 0. PrepareForRender moves the window and fills
 * sections but drops their quads afterwards, so tests that read quads call FillSection themselves.
 * One test passes a rasterizer that records its calls; the others pass null.
 */
#include "terrain/GroundDetail.h"

#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/Settings.h"
#include "mesh/Material.h"
#include "render/RasterizerInterface.h"
#include "terrain/PatchGroup.h"
#include "terrain/TerrainTypeGrid.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/terrain/PatchLightmapFixtures.h"
#include "tests/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace terrain_test;

namespace
{
// Keeps what the grass asks of the renderer.
class GrassRecordingRasterizer : public CRasterizerInterface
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
    // Appends, so the length of the list also shows how often and for how many sources this was
    // called.
    void PrepareMeshBatches(std::vector<CRenderableSource*>& sources) override
    {
        m_Prepared.insert(m_Prepared.end(), sources.begin(), sources.end());
    }
    // Copies the indices, because the caller's list can change with the next move of the window.
    void RefreshMeshBatchSections(CRenderableSource* node,
                                  const std::vector<int32_t>& sections) override
    {
        m_Refreshed.push_back({node, sections});
    }
    // Keeps the pointer only as a record; the node is being destroyed and must not be used through
    // it.
    void ReleaseMeshBatches(CRenderableSource* node) override { m_Released.push_back(node); }
    int32_t CreateCustomTextureWithFormats(CTextureBitmap*, std::vector<uint32_t> formats, uint32_t,
                                           uint32_t, uint32_t, bool, bool, bool, bool,
                                           bool) override
    {
        // Replaces the list of an earlier call, so a test sees the formats of the latest texture
        // only.
        m_Formats = formats;
        return 0;
    }

    uint32_t m_Stats[6] = {};
    std::vector<CRenderableSource*> m_Prepared;
    std::vector<std::pair<CRenderableSource*, std::vector<int32_t>>> m_Refreshed;
    std::vector<CRenderableSource*> m_Released;
    std::vector<uint32_t> m_Formats;
};

// Accepts boxes whose minimum x is below a limit.
class LeftOf : public IBoxVisibility
{
public:
    explicit LeftOf(float x) : m_X(x) {}
    // Looks at the minimum edge alone, so a box that straddles the limit is accepted.
    bool AcceptsBox(CBoundedBase& bounds) override { return bounds.m_Box.min.x < m_X; }
    float m_X;
};

// Grass over an 8 x 8 patch terrain (cells 3 units wide) of ground type 0,
// with red art in a data set of the test's own.
class GroundDetailTest : public testing::Test
{
protected:
    // The active settings are the fixture's own member, so a test can change m_Settings before it
    // builds its grass. TearDown clears the pointer before that member is destroyed.
    void SetUp() override
    {
        CSettings::SetActive(&m_Settings);
        m_Manager.RegisterBasicTypes();
        m_pDef = GetGroundDetailConstDef(m_Manager);
        m_pTerrain = MakeGroup(8, 8, Flat);
        m_Types.Resize(8, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                m_Types.SetSquareType(x, y, 0, false, false);
        // The light lattice has its own dimensions, so the loops ask for them instead of reusing
        // the 8 x 8 squares. It is an even mid grey.
        for (int32_t j = 0; j < m_Types.GetLatticeRows(); ++j)
            for (int32_t i = 0; i < m_Types.GetLatticeColumns(); ++i)
                m_Types.SetLatticePoint(i, j, {128, 128, 128, 255});
    }
    void TearDown() override { CSettings::SetActive(nullptr); }

    // Registers the art under the name that a record's SourceTexture gives, which must match for
    // the art to be found.
    void AddArt(const char* name, uint32_t colour)
    {
        std::vector<uint32_t> pixels(16 * 16, colour);
        auto* material = new CMaterial;
        material->InitFromPixels(pixels.data(), 4, 16, 16, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                                 0, name);
        m_DataSet.AddObject(material, false);
        m_DataSet.RegisterReferenceName(material, name);
    }

    // A record with `objects` red detail objects, all growing on type 0.
    std::string Record(const std::string& members, int objects = 1,
                       const std::string& objectMembers = "")
    {
        // With `objects` at 0 the list is written empty, while the mapping below still refers to
        // object 0; `members` and `objectMembers` must bring their own tabs and line ends.
        std::string text = "GroundDetailConst =\n{\n\tDetailObjects =\n\t{\n";
        text += "\t\tNumElements = " + std::to_string(objects) + "\n";
        for (int i = 0; i < objects; ++i)
            text += "\t\tElem" + std::to_string(i) +
                    " =\n\t\t{\n\t\t\tName = \"Red\"\n\t\t\tSourceTexture = \"art/red.tga\"\n" +
                    objectMembers + "\t\t}\n";
        // Density 3 squares to 9, well above the cap of 1 on acceptance, so chance turns no
        // attempt away. The acceptance test searches for this very text to put in other densities.
        text += "\t}\n\tDetailMapping =\n\t{\n\t\tNumElements = 1\n\t\tElem0 =\n\t\t{\n"
                "\t\t\tDensity = 3\n\t\t\tObjectEntries =\n\t\t\t{\n\t\t\t\tNumElements = 1\n"
                "\t\t\t\tElem0 =\n\t\t\t\t{\n\t\t\t\t\tObjectType = 0\n\t\t\t\t\tPercent = 1\n"
                "\t\t\t\t\tSizeScalar = 1\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n";
        text += members + "}\n";
        return text;
    }

    // The value goes to the new object and is not deleted here. The art is added first, since the
    // constructor already packs it into the atlas.
    std::unique_ptr<CGroundDetail> Make(const std::string& text,
                                        CRasterizerInterface* rasterizer = nullptr)
    {
        AddArt("art/red.tga", 0xFFFF0000u);
        void* value = m_Manager.ParseParameterText(m_pDef, text.c_str(), false);
        EXPECT_NE(value, nullptr);
        const std::string name = (m_Folder.Path() / "Meadow.ini").string();
        return std::make_unique<CGroundDetail>(*m_pDef, value, rasterizer, name.c_str());
    }

    // 4 x 4 sections of 3 units, 20 attempts each.
    std::unique_ptr<CGroundDetail> MakeMeadow(const std::string& extra = "",
                                              const std::string& objectMembers = "",
                                              CRasterizerInterface* rasterizer = nullptr)
    {
        // High and low values are equal, so the detail settings cannot change the counts. The
        // window is 4 x 3 = 12 units wide and holds at most 16 x 20 = 320 quads.
        return Make(Record("\tSectionSize = 3\n\tNumSectionsPerSideHighDetail = 4\n"
                           "\tNumSectionsPerSideLowDetail = 4\n\tMaxQuadsHighDetail = 20\n"
                           "\tMaxQuadsLowDetail = 20\n\tTextureSize = 64\n\tPackedEntriesX = 1\n"
                           "\tPackedEntriesY = 1\n" +
                               extra,
                           1, objectMembers),
                    rasterizer);
    }

    uint32_t TotalQuads(const CGroundDetail& grass)
    {
        // Adds up m_QuadCount and not the size of m_Quads, which is empty once a section has been
        // sent.
        uint32_t total = 0;
        for (uint32_t i = 0; i < grass.GetSectionsPerSide() * grass.GetSectionsPerSide(); ++i)
            total += grass.GetSection(i).m_QuadCount;
        return total;
    }

    CSettings m_Settings;
    CParamManager m_Manager;
    CMultiParamDef* m_pDef = nullptr;
    CSourceDataSet m_DataSet;
    testing_support::TempDir m_Folder;
    std::unique_ptr<CPatchGroup> m_pTerrain;
    CTerrainTypeGrid m_Types;
};
} // namespace

TEST_F(GroundDetailTest, CountsFollowTheGeometryDetail)
{
    // Halfway between low and high: 50 + 0.5 x 50 = 75 quads, and 2 + 0.5 x 2 = 3 sections per
    // side, which at 10 units each make a grid of 30.
    m_Settings.m_RenderOptions.m_DistanceScale = 0.5f;
    auto grass = Make(Record("\tSectionSize = 10\n\tNumSectionsPerSideHighDetail = 4\n"
                             "\tNumSectionsPerSideLowDetail = 2\n\tMaxQuadsHighDetail = 100\n"
                             "\tMaxQuadsLowDetail = 50\n\tTextureSize = 64\n\tPackedEntriesX = 1\n"
                             "\tPackedEntriesY = 1\n"));
    EXPECT_EQ(grass->GetQuadsPerSection(), 75u);
    EXPECT_EQ(grass->GetSectionsPerSide(), 3u);
    EXPECT_EQ(grass->GetGridSize(), 30.0f);
    // Nine sections of 75 quads, with two triangles and four vertices to each quad: 1350 faces and
    // 2700 vertices.
    EXPECT_EQ(grass->GetFaceCount(), 9 * 75 * 2);
    EXPECT_EQ(grass->GetVertexCount(), 9 * 75 * 4);
    EXPECT_EQ(grass->m_pGeometry, static_cast<CGeometryBuffer*>(grass.get()));
    // Masked, so the test requires these bits and ignores any others.
    EXPECT_EQ(grass->m_RenderFlags & 0x1140u, 0x1140u);
}

TEST_F(GroundDetailTest, BrokenSettingsLeaveTheObjectInert)
{
    // Leaves out SectionSize, so each case can add its own or rely on the default.
    const std::string counts = "\tNumSectionsPerSideHighDetail = 4\n\tMaxQuadsHighDetail = 10\n"
                               "\tMaxQuadsLowDetail = 10\n\tNumSectionsPerSideLowDetail = 4\n"
                               "\tTextureSize = 64\n\tPackedEntriesX = 1\n\tPackedEntriesY = 1\n";
    struct Case
    {
        const char* what;
        std::string text;
        // Null where the test expects no particular message.
        const char* log;
    };
    const Case cases[] = {
        {"no sections",
         Record("\tSectionSize = 4\n\tMaxQuadsHighDetail = 10\n\tTextureSize = 64\n"), nullptr},
        {"section size 0", Record(counts), "section size"},
        {"negative section size", Record("\tSectionSize = -2\n" + counts), "section size"},
        {"negative counts",
         Record("\tSectionSize = 2\n\tNumSectionsPerSideHighDetail = -3\n"
                "\tNumSectionsPerSideLowDetail = -3\n\tMaxQuadsHighDetail = 5\n"),
         "negative"},
        {"no detail objects", Record("\tSectionSize = 2\n" + counts, 0), "no detail objects"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing_support::LogCapture log;
        auto grass = Make(c.text);
        EXPECT_TRUE(grass->IsInert());
        EXPECT_EQ(grass->GetVertexCount(), 0);
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << log.Text();
        }
        // An inert object must return before it needs the context, which is null here, and must
        // fill nothing.
        grass->PrepareForRender(nullptr, {5.0f, 5.0f, 1.0f}, nullptr, *m_pTerrain, &m_Types);
        EXPECT_TRUE(grass->GetRefilledSections().empty());
    }
    testing_support::LogCapture log;
    // The section and quad counts are usable here; it is the texture size of 0 that makes packing
    // fail and leaves the object inert.
    auto unpacked = Make(Record("\tSectionSize = 2\n\tNumSectionsPerSideHighDetail = 2\n"
                                "\tMaxQuadsHighDetail = 10\n\tTextureSize = 0\n"));
    EXPECT_TRUE(unpacked->IsInert());
    EXPECT_EQ(unpacked->GetAtlas(), nullptr);
    EXPECT_TRUE(log.Contains("could not be packed"));
}

TEST_F(GroundDetailTest, QuadsAreCutToFitSixteenBitIndices)
{
    testing_support::LogCapture log;
    auto grass = Make(Record("\tSectionSize = 2\n\tNumSectionsPerSideHighDetail = 8\n"
                             "\tMaxQuadsHighDetail = 2000\n\tMaxQuadsLowDetail = 2000\n"
                             "\tTextureSize = 64\n\tPackedEntriesX = 1\n\tPackedEntriesY = 1\n"));
    // 16-bit indices reach 65536 vertices. With 8 x 8 = 64 sections of four-vertex quads that
    // leaves 65536 / (64 x 4) = 256 quads per section instead of the 2000 asked for.
    EXPECT_EQ(grass->GetQuadsPerSection(), 256u);
    EXPECT_EQ(grass->GetVertexCount(), 65536);
    EXPECT_TRUE(log.Contains("16-bit"));
}

TEST_F(GroundDetailTest, AcceptanceIsTheSquaredDensityPerAttempt)
{
    // The squares are 0.25, 0.81 and 4; the last is capped at 1 because acceptance is a chance.
    for (float density : {0.5f, 0.9f, 2.0f})
    {
        SCOPED_TRACE(density);
        std::string text = Record("\tSectionSize = 10\n\tNumSectionsPerSideHighDetail = 10\n"
                                  "\tNumSectionsPerSideLowDetail = 10\n\tMaxQuadsHighDetail = 100\n"
                                  "\tMaxQuadsLowDetail = 100\n\tTextureSize = 64\n"
                                  "\tPackedEntriesX = 1\n\tPackedEntriesY = 1\n");
        const std::string from = "Density = 3";
        // Relies on Record writing exactly this text: if it were not found, replace would throw.
        text.replace(text.find(from), from.size(), "Density = " + std::to_string(density));
        auto grass = Make(text);
        ASSERT_EQ(grass->GetAcceptance().size(), 1u);
        EXPECT_FLOAT_EQ(grass->GetAcceptance()[0], std::min(density * density, 1.0f));
    }
}

TEST_F(GroundDetailTest, TheWindowFollowsTheCameraAndRefillsOnlyWhatMoved)
{
    auto grass = MakeMeadow();
    ASSERT_FALSE(grass->IsInert());
    // The window is 12 wide and centred on the camera, so it spans 6 to 18 and starts at cell 6 /
    // 3 = 2. The first call has nothing to keep and fills all 16 sections.
    grass->PrepareForRender(nullptr, {12.0f, 12.0f, 1.0f}, nullptr, *m_pTerrain, &m_Types);
    EXPECT_EQ(grass->GetRefilledSections().size(), 16u);
    EXPECT_EQ(grass->GetOriginCellX(), 2);
    const uint32_t quads = TotalQuads(*grass);
    EXPECT_GT(quads, 100u);
    std::set<std::pair<float, float>> corners;
    for (uint32_t i = 0; i < 16; ++i)
    {
        const CGroundDetailSection& s = grass->GetSection(i);
        EXPECT_TRUE(s.m_Quads.empty()); // dropped once sent
        // The ground points stay after the quads are dropped, one for each quad.
        EXPECT_EQ(s.m_GroundPoints.size(), s.m_QuadCount);
        EXPECT_TRUE(s.m_bVisible);
        // The same shift is added to every corner, so it does not affect how many are distinct; 16
        // distinct corners mean no cell is held twice.
        corners.insert({s.m_Bounds.m_Box.min.x + 1.0f, s.m_Bounds.m_Box.min.y + 1.0f});
        for (const CVector3& p : s.m_GroundPoints)
        {
            EXPECT_GE(p.x, 6.0f);
            EXPECT_LE(p.x, 18.0f);
        }
    }
    EXPECT_EQ(corners.size(), 16u); // every cell of the window once

    // Less than half a section: nothing.
    grass->PrepareForRender(nullptr, {13.4f, 12.0f, 1.0f}, nullptr, *m_pTerrain, &m_Types);
    // The camera has moved 1.4, short of the 1.5 that is half a section.
    EXPECT_TRUE(grass->GetRefilledSections().empty());
    // One section along x: one column.
    const std::vector<CVector3> before = grass->GetSection(1).m_GroundPoints;
    // The window now spans 9 to 21, so the only new ground is the column from 18 to 21. The
    // sections that left at the other side are reused for it.
    grass->PrepareForRender(nullptr, {15.0f, 12.0f, 1.0f}, nullptr, *m_pTerrain, &m_Types);
    // A copy, so that it stays as it is when later calls change the object's own list.
    const std::vector<int32_t> refilled = grass->GetRefilledSections();
    ASSERT_EQ(refilled.size(), 4u);
    for (int32_t i : refilled)
    {
        // Sharing one m_HomeX shows that the four form a single column and are not scattered over
        // the window.
        EXPECT_EQ(grass->GetSection(uint32_t(i)).m_HomeX,
                  grass->GetSection(uint32_t(refilled[0])).m_HomeX);
        for (const CVector3& p : grass->GetSection(uint32_t(i)).m_GroundPoints)
        {
            EXPECT_GE(p.x, 18.0f);
            EXPECT_LE(p.x, 21.0f);
        }
    }

    // The same cell gives the same quads.
    grass->FillSection(1, *m_pTerrain, &m_Types);
    // The refill must repeat the earlier points bit for bit, so a section that comes back into the
    // window looks as it did before.
    EXPECT_EQ(grass->GetSection(1).m_GroundPoints.size(), before.size());
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_TRUE(BitEqual(grass->GetSection(1).m_GroundPoints[k], before[k])) << k;

    // Without ground types nothing grows.
    grass->FillSection(1, *m_pTerrain, nullptr);
    // The earlier quads must go as well: a fill without types empties the section instead of
    // leaving it alone.
    EXPECT_EQ(grass->GetSection(1).m_QuadCount, 0u);
}

TEST_F(GroundDetailTest, ShareAndSlopeLimitsStopGrowth)
{
    // Neither limit can be met: a ground type's share is at most 1, and so is the z of a unit
    // normal, which is 1 on this flat terrain.
    for (const char* limit : {"\t\t\tBlendThreshold = 1.5\n", "\t\t\tMinNormalZ = 1.5\n"})
    {
        SCOPED_TRACE(limit);
        auto grass = MakeMeadow("", limit);
        grass->PrepareForRender(nullptr, {12.0f, 12.0f, 1.0f}, nullptr, *m_pTerrain, &m_Types);
        // Shows that the sections were really filled, so the zero below comes from the limits and
        // not from a window that stood still.
        EXPECT_EQ(grass->GetRefilledSections().size(), 16u);
        EXPECT_EQ(TotalQuads(*grass), 0u);
    }
}

TEST_F(GroundDetailTest, ManyObjectsArePackedAutomatically)
{
    // Low enough that soft alpha is switched off and the 512 texture asked for is reduced to 256.
    m_Settings.m_RenderOptions.m_DetailScalar = 0.2f;
    std::string text = Record("\tSectionSize = 3\n\tNumSectionsPerSideHighDetail = 2\n"
                              "\tMaxQuadsHighDetail = 10\n\tTextureSize = 512\n"
                              "\tPackedEntriesX = 2\n\tPackedEntriesY = 2\n\tUseSoftAlpha = true\n",
                              5);
    AddArt("art/red.tga", 0xFFFF0000u);
    // Built here and not through Make, because the test needs the parsed value afterwards.
    void* value = m_Manager.ParseParameterText(m_pDef, text.c_str(), false);
    const std::string name = (m_Folder.Path() / "Many.ini").string();
    CGroundDetail grass(*m_pDef, value, nullptr, name.c_str());
    ASSERT_NE(grass.GetAtlas(), nullptr);
    EXPECT_FALSE(grass.GetConfiguration().m_bUseSoftAlpha);
    // The constructor writes the change back into the parsed value too, so the record and the
    // configuration agree.
    EXPECT_EQ(ParamLoad<int32_t>(m_pDef->GetMemberData(value, kGDUseSoftAlpha)), 0);
    // Five objects do not fit the 2 x 2 = 4 cells asked for, so the grid has to grow.
    ASSERT_EQ(grass.GetAtlasEntries().size(), 5u);
    // A 3 x 3 grid with borders in a 256-texel atlas: the fifth cell starts a row down.
    EXPECT_GT(grass.GetAtlasEntries()[4].m_V0, grass.GetAtlasEntries()[0].m_V1);
}

TEST_F(GroundDetailTest, GeometryIsTwoTrianglesAndFourCornersPerQuad)
{
    auto grass = MakeMeadow("\tFadePercentBegin = 0.5\n\tFadePercentEnd = 0.9\n",
                            "\t\t\tPivotY = 0.25\n\t\t\tAspectRatio = 2\n");
    // Faces 6 and 7 are the two triangles of quad 3, whose vertices start at 3 x 4 = 12. The even
    // face uses 12, 13, 14 and the odd one 12, 14, 15, sharing a diagonal.
    EXPECT_EQ(grass->GetFaceVertex(6, 0), 12);
    EXPECT_EQ(grass->GetFaceVertex(6, 2), 14);
    uint16_t odd[3];
    grass->GetFaceVertices(7, odd);
    EXPECT_EQ(odd[0], 12);
    EXPECT_EQ(odd[1], 14);
    EXPECT_EQ(odd[2], 15);
    // A section has 20 quads and so 40 faces, which makes face 40 the first of section 1.
    EXPECT_EQ(grass->GetFaceSection(2 * 20), 1);
    EXPECT_EQ(grass->GetSectionFirstVertex(2), 2 * 20 * 4);
    float nearD = 0, farD = 0;
    EXPECT_TRUE(grass->GetAlphaFadeRange(nearD, farD));
    // The percentages apply to half the window's width: 0.5 x 6 = 3 and 0.9 x 6 = 5.4.
    EXPECT_FLOAT_EQ(nearD, 3.0f);
    EXPECT_FLOAT_EQ(farD, 5.4f);
    EXPECT_NE(grass->m_RenderFlags & 0x400u, 0u);

    // Fill one section by hand and read its quads before they are dropped.
    grass->PrepareForRender(nullptr, {12.0f, 12.0f, 1.0f}, nullptr, *m_pTerrain, &m_Types);
    grass->FillSection(0, *m_pTerrain, &m_Types);
    const CGroundDetailSection& s = grass->GetSection(0);
    // The loop reads quads 0 and 1, since two are needed to see the mirroring.
    ASSERT_GE(s.m_QuadCount, 2u);
    const CGroundDetail::AtlasEntry& entry = grass->GetAtlasEntries()[0];
    float uv[2];
    CVector3 p, offset;
    for (uint32_t quad = 0; quad < 2; ++quad)
        for (uint32_t corner = 0; corner < 4; ++corner)
        {
            SCOPED_TRACE(testing::Message() << quad << ", " << corner);
            // Section 0 starts at vertex 0, so no section offset is added.
            const int32_t v = int32_t(quad * 4 + corner);
            grass->GetPosition(v, p);
            // All four corners report the same ground point; the quad gets its extent from the
            // offset vector.
            EXPECT_TRUE(BitEqual(p, s.m_GroundPoints[quad]));
            grass->GetVertexAuxVector(v, offset);
            // The corners run bottom right, top right, top left, bottom left.
            const bool top = corner == 1 || corner == 2, right = corner <= 1;
            const float size = s.m_Quads[quad].m_Size;
            // PivotX keeps its default of 0.5, so the quad reaches equally far to both sides.
            EXPECT_FLOAT_EQ(offset.y, size * (right ? 0.5f : -0.5f));
            // The height is the size times the aspect ratio of 2. PivotY 0.25 puts a quarter of it
            // below the ground point and three quarters above.
            EXPECT_FLOAT_EQ(offset.z, size * 2.0f * (top ? 0.75f : -0.25f));
            ASSERT_TRUE(grass->GetUV(v, uv, 0));
            // corner / 2 is 0 on the right and 1 on the left, so an even quad has U0 on its right
            // side and an odd quad on its left.
            const bool first = (corner / 2) == (quad % 2);
            EXPECT_EQ(uv[0], first ? entry.m_U0 : entry.m_U1); // mirrored every second quad
            EXPECT_EQ(uv[1], top ? entry.m_V1 : entry.m_V0);
            const CColor bend = CColor::FromWord(grass->GetVertexColour(v));
            // 191 and 63 match 0.75 and 0.25 of 255 with the fraction dropped, the same shares as
            // the offsets above and below the pivot.
            EXPECT_EQ(bend.g, top ? 191 : 63);
            EXPECT_EQ(bend.r, bend.g);
            EXPECT_EQ(bend.b, 0);
        }
}

TEST_F(GroundDetailTest, TheRendererGetsTheBatchesAndOnlyTheRefilledSections)
{
    // Declared outside the inner block so that it outlives the grass, whose destructor still calls
    // it.
    GrassRecordingRasterizer rasterizer;
    {
        auto grass = MakeMeadow("", "", &rasterizer);
        // The batches are already requested by the constructor, before any section has been
        // filled.
        ASSERT_EQ(rasterizer.m_Prepared.size(), 1u);
        EXPECT_EQ(rasterizer.m_Prepared[0], static_cast<CRenderableSource*>(grass.get()));
        EXPECT_EQ(rasterizer.m_Formats, (std::vector<uint32_t>{26, 21, 25}));
        grass->PrepareForRender(nullptr, {12.0f, 12.0f, 1.0f}, nullptr, *m_pTerrain, &m_Types);
        grass->PrepareForRender(nullptr, {15.0f, 12.0f, 1.0f}, nullptr, *m_pTerrain, &m_Types);
        // A move of 0.2 shifts no cell, so this third call must send nothing.
        grass->PrepareForRender(nullptr, {15.2f, 12.0f, 1.0f}, nullptr, *m_pTerrain, &m_Types);
        ASSERT_EQ(rasterizer.m_Refreshed.size(), 2u);
        EXPECT_EQ(rasterizer.m_Refreshed[0].second.size(), 16u);
        ASSERT_EQ(rasterizer.m_Refreshed[1].second.size(), 4u); // one column, sent once
        // Indices run four to a row, so an equal remainder by 4 means the same column.
        for (int32_t i : rasterizer.m_Refreshed[1].second)
            EXPECT_EQ(i % 4, rasterizer.m_Refreshed[1].second[0] % 4);

        // Visibility: the query decides among sections in reach.
        LeftOf query(15.0f);
        // The window spans 9 to 21, so the query's limit of 15 runs through its middle and
        // sections fall on both sides of it.
        grass->UpdateVisibility({15.0f, 12.0f, 1.0f}, &query);
        for (uint32_t i = 0; i < 16; ++i)
        {
            const CGroundDetailSection& s = grass->GetSection(i);
            // A section without quads stays hidden even where the query would accept its box.
            EXPECT_EQ(s.m_bVisible, s.m_QuadCount > 0 && s.m_Bounds.m_Box.min.x < 15.0f) << i;
            EXPECT_EQ(grass->IsBatchVisible(int32_t(i), 0), s.m_bVisible);
        }
        // Higher above the sections than the window is wide: none.
        grass->UpdateVisibility({15.0f, 12.0f, 40.0f}, nullptr);
        // No query was given, so distance alone hides them: 40 units up against a window 12 wide.
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_FALSE(grass->GetSection(i).m_bVisible) << i;
    }
    // The grass was destroyed at the end of the block above, and it released its batches once.
    ASSERT_EQ(rasterizer.m_Released.size(), 1u);
}

// Over a patch grid with lightmaps loaded, the grass takes the baked light
// at its foot; once they are set aside, the light lattice again.
TEST_F(GroundDetailTest, GrassIsLitByTheGridsLightmapsWhileTheyAreLoaded)
{
    auto grid = MakeTileGrid(8, 8);
    // One tile of a colour without blue, which tells the baked light apart from the grey lattice.
    grid->SetTiles(1, 1, {0xFF402000u});
    auto grass = MakeMeadow();
    grass->PrepareForRender(nullptr, {12.0f, 12.0f, 1.0f}, nullptr, *grid, &m_Types);
    // Filled again by hand, because PrepareForRender has dropped the quads whose colours are read
    // here.
    grass->FillSection(0, *grid, &m_Types);
    const CGroundDetailSection& s = grass->GetSection(0);
    // Without this the loop could pass by checking no quads at all.
    ASSERT_GT(s.m_QuadCount, 0u);
    for (const CGroundDetailSection::Quad& quad : s.m_Quads)
    {
        // One step of tolerance leaves room for rounding when the light is sampled; blue is 0
        // throughout and needs none.
        EXPECT_NEAR(quad.m_Color.r, 0x40, 1);
        EXPECT_NEAR(quad.m_Color.g, 0x20, 1);
        EXPECT_EQ(quad.m_Color.b, 0);
    }

    // The lattice is grey everywhere.
    grid->SetLightmapsLoaded(false);
    // Colours are stored in the quads as a section is filled, so the change of light shows only
    // after a refill. `s` is a reference and sees the new quads.
    grass->FillSection(0, *grid, &m_Types);
    ASSERT_GT(s.m_QuadCount, 0u);
    for (const CGroundDetailSection::Quad& quad : s.m_Quads)
    {
        // Blue above 0 rules out the lightmap, and red equal to blue fits the grey lattice.
        EXPECT_GT(quad.m_Color.b, 0);
        EXPECT_EQ(quad.m_Color.r, quad.m_Color.b);
    }
}
