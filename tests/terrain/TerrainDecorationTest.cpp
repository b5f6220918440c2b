#include "terrain/TerrainDecoration.h"

#include "assets/SourceDataSet.h"
#include "core/IOStream.h"
#include "lighting/ImposterSet.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"
#include "tests/terrain/DecorationFixtures.h"
#include "tests/terrain/TerrainFixtures.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace decoration_test;

namespace
{
// A reader the grid is handed; counts its deletions, so that a test can
// tell whether the grid let go of it.
class CountedReader : public CTerrainDecorationReader
{
public:
    ~CountedReader() override { ++s_Deleted; }
    static inline int s_Deleted = 0;
};

// Gives the grid back its reader at the end of a test, deleting it when the
// grid does not.
void ReleaseReader(CRenderablePatchGrid& grid)
{
    auto* reader = static_cast<CountedReader*>(grid.GetDecorationReader());
    const int before = CountedReader::s_Deleted;
    grid.SetDecorationReader(nullptr);
    if (reader && CountedReader::s_Deleted == before)
        delete reader;
}

// A grid whose reader holds FillReader's types, published as the grid
// being loaded, and the plant mesh in the world's data set.
class DecorationRead : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Grid = std::make_unique<CRenderablePatchGrid>(1, 0, 64, 25, 16, 16, false, 1);
        auto* reader = new CountedReader;
        FillReader(*reader);
        m_Grid->SetDecorationReader(reader);
        m_Previous = SetPatchGridBeingLoaded(m_Grid.get());
        mesh_tool::PhysicsMeshDesc plant;
        plant.groundJoint = true;
        m_pMesh = mesh_tool::BuildPhysicsMesh(plant).release();
        m_DataSet.AddObject(m_pMesh, false);
        m_DataSet.RegisterReferenceName(m_pMesh, "plant.mesh");
        SetWorldDataSet(&m_DataSet);
    }
    void TearDown() override
    {
        SetWorldDataSet(nullptr);
        SetPatchGridBeingLoaded(m_Previous);
        ReleaseReader(*m_Grid);
    }
    CTerrainDecorationInfo* Grass()
    {
        return m_Grid->GetDecorationReader()->GetColorEntry(1)->GetInfo(0);
    }

    std::unique_ptr<CRenderablePatchGrid> m_Grid;
    CRenderablePatchGrid* m_Previous = nullptr;
    CSourceDataSet m_DataSet;
    CShadedMesh* m_pMesh = nullptr;
};
} // namespace

TEST(DecorationColours, MatchWithinSevenInEveryChannel)
{
    CTerrainDecorationReader reader;
    FillReader(reader);
    reader.AddColorEntry(new CTerrainColorEntry); // black, sorts first
    const struct
    {
        CColor colour;
        const char* found;
    } cases[] = {
        {{3, 3, 252, 0}, "Meadow"},  {{0, 0, 247, 255}, nullptr}, {{7, 0, 255, 9}, "Meadow"},
        {{252, 3, 3, 255}, "Rocks"}, {{0, 8, 255, 255}, nullptr}, {{128, 128, 128, 255}, nullptr},
    };
    for (const auto& c : cases)
    {
        const CTerrainColorEntry* entry = reader.FindColorEntry(c.colour);
        EXPECT_EQ(entry ? entry->m_Name : std::string("none"), c.found ? c.found : "none")
            << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
    }
    // Kept in colour order; an equal colour goes after the one there.
    auto* second = new CTerrainColorEntry;
    second->m_MapColor = {255, 0, 0, 255};
    second->m_Name = "More rocks";
    reader.AddColorEntry(second);
    ASSERT_EQ(reader.ColorEntryCount(), 4);
    EXPECT_EQ(reader.GetColorEntry(1)->m_Name, "Rocks");
    EXPECT_EQ(reader.GetColorEntry(2)->m_Name, "More rocks");
    EXPECT_EQ(reader.GetColorEntry(3)->m_Name, "Meadow");
    EXPECT_EQ(reader.GetColorEntry(4), nullptr);
}

TEST(DecorationForms, ReaderRoundTripsInBothByteOrders)
{
    for (bool swap : {false, true})
    {
        CTerrainDecorationReader reader;
        FillReader(reader);
        reader.SetMapName("none.tga");
        const std::vector<uint8_t> bytes = Saved(reader, swap);
        CTerrainDecorationReader again;
        ASSERT_TRUE(Load(again, bytes, swap));
        EXPECT_EQ(again.GetMapName(), "none.tga");
        ASSERT_EQ(again.ColorEntryCount(), 2);
        const CTerrainColorEntry* red = again.GetColorEntry(1);
        EXPECT_EQ(red->m_Name, "Meadow");
        EXPECT_EQ(red->m_FuelType, 3);
        EXPECT_FLOAT_EQ(red->m_EdgeSize, 0.5f);
        ASSERT_EQ(red->GetInfoCount(), 2);
        EXPECT_EQ(red->GetInfo(1), nullptr);
        const CTerrainDecorationInfo* grass = red->GetInfo(0);
        EXPECT_EQ(grass->m_MeshName, "plant.mesh");
        EXPECT_EQ(grass->m_Index, 0);
        EXPECT_EQ(grass->m_ColorKey, red->m_MapColor);
        EXPECT_FLOAT_EQ(grass->m_BaseScale.z, 3.0f);
        EXPECT_FLOAT_EQ(grass->m_ScaleRange.y, -1.0f);
        EXPECT_FLOAT_EQ(grass->m_PlacementCentre.z, 0.25f);
        EXPECT_EQ(grass->m_ColorRange1.g, 20);
        EXPECT_EQ(again.GetColorEntry(0)->GetInfo(0)->m_bCastsShadow, 0);
        EXPECT_EQ(Saved(again, swap), bytes);
    }
}

TEST(DecorationForms, OlderInfoFormsKeepWhatTheyLack)
{
    // Version 2: one base scale for all three axes.
    Bytes v2;
    v2.U8(2).U8(0x80);
    v2.F(1).F(2).F(3).F(4).F(5).F(6);
    v2.U32(0xFF102030u).U32(0xFF405060u);
    v2.Str("bush.mesh").F(0.5f).F(0.1f).F(0.2f).F(-1).F(-1).F(1.5f);
    v2.U8(1).U8(0).U8(1).F(2.5f).F(0.75f).F(0.25f);
    CTerrainDecorationInfo info;
    ASSERT_TRUE(Load(info, v2.data));
    EXPECT_FLOAT_EQ(info.m_BaseScale.x, 2.5f);
    EXPECT_FLOAT_EQ(info.m_BaseScale.y, 2.5f);
    EXPECT_FLOAT_EQ(info.m_BaseScale.z, 2.5f);
    EXPECT_FLOAT_EQ(info.m_WalkCentre.x, 4.0f);
    EXPECT_FLOAT_EQ(info.m_PlacementRadius, 0.25f);

    // Version 0: no centres and no colour ranges.
    Bytes v0;
    v0.U8(0).U8(0x80).Str("rock.mesh").F(0.5f).F(0.1f).F(0.2f).F(-1).F(-1).F(1.5f);
    v0.U8(0).U8(1).U8(0).F(2.0f).F(0.75f).F(0.25f);
    CTerrainDecorationInfo old;
    old.m_WalkCentre = {7.0f, 8.0f, 9.0f};
    old.m_ColorRange2 = {1, 2, 3, 4};
    ASSERT_TRUE(Load(old, v0.data));
    EXPECT_EQ(old.m_MeshName, "rock.mesh");
    EXPECT_FLOAT_EQ(old.m_WalkCentre.y, 8.0f);
    EXPECT_EQ(old.m_ColorRange2, (CColor{1, 2, 3, 4}));
    EXPECT_EQ(old.m_bSkewTillFlush, 1);

    Bytes v4;
    v4.U8(4).U8(0x80);
    EXPECT_FALSE(Load(old, v4.data)) << "a newer form";
}

TEST_F(DecorationRead, DecorationFindsItsInfoAndMakesItsInstance)
{
    CTerrainDecoration decoration;
    decoration.SetInfo(Grass());
    auto* instance = new CMeshInstance;
    CXForm at;
    at.SetIdentity();
    at.orientation.row[1] = {0.0f, 3.0f, 0.0f};
    at.position = {5.0f, 6.0f, 7.0f};
    instance->Init(m_pMesh, &at, nullptr);
    decoration.SetInstance(instance, true);
    ASSERT_NE(decoration.GetGroundJoint(), nullptr);
    EXPECT_TRUE(decoration.GetGDI().HasGroundJoint());
    EXPECT_FALSE(decoration.GetGroundJoint()->IsVisible()) << "the joint draws on the ground only";
    decoration.SetTint({10, 20, 30, 128});
    decoration.m_Scale = 1.75f;

    CTerrainDecoration again;
    ASSERT_TRUE(Load(again, Saved(decoration)));
    EXPECT_EQ(again.GetInfo(), Grass());
    ASSERT_NE(again.GetInstance(), nullptr);
    EXPECT_FLOAT_EQ(again.GetInstance()->GetLocalMatrix().position.y, 6.0f);
    EXPECT_EQ(again.GetTint(), (CColor{10, 20, 30, 128}));
    EXPECT_FLOAT_EQ(again.m_Scale, 1.75f);
    EXPECT_TRUE(again.GetGDI().m_bCastsShadow);
    EXPECT_NE(again.GetGroundJoint(), nullptr);

    // Version 1 has a tint and no scale: the scale is the second row's length.
    Bytes v1;
    v1.U8(0x80).U8(1).U32(0xFF0A141Eu).U32(Grass()->m_ColorKey.GetWord()).U32(0).U8(1);
    for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f})
        v1.F(f);
    CTerrainDecoration old;
    ASSERT_TRUE(Load(old, v1.data));
    ASSERT_NE(old.GetInstance(), nullptr);
    EXPECT_FLOAT_EQ(old.m_Scale, 3.0f);

    // A mesh the data set lacks leaves the decoration without an instance.
    testing_support::LogCapture log;
    Grass()->m_MeshName = "gone.mesh";
    CTerrainDecoration missing;
    ASSERT_TRUE(Load(missing, Saved(decoration)));
    EXPECT_EQ(missing.GetInstance(), nullptr);
    EXPECT_NE(log.Text().find("could not load source mesh for: gone.mesh"), std::string::npos);
}

TEST_F(DecorationRead, OlderDecorationFormsAndOnesWithoutInstance)
{
    CTerrainDecoration bare;
    bare.m_Scale = 2.5f;
    CTerrainDecoration again;
    ASSERT_TRUE(Load(again, Saved(bare)));
    EXPECT_EQ(again.GetInstance(), nullptr);
    EXPECT_EQ(again.GetInfo(), nullptr);
    EXPECT_FLOAT_EQ(again.m_Scale, 2.5f);

    // Version 2: no tint bytes.
    Bytes v2;
    v2.U8(0x80).U8(2).U32(Grass()->m_ColorKey.GetWord()).U32(0).U8(0).F(0.5f);
    CTerrainDecoration old;
    ASSERT_TRUE(Load(old, v2.data));
    EXPECT_EQ(old.GetTint(), kColorOpaqueWhite);
    EXPECT_EQ(old.GetInfo(), Grass());
    EXPECT_FLOAT_EQ(old.m_Scale, 0.5f);
    // Version 1 without an instance: scale 1.
    Bytes v1;
    v1.U8(0x80).U8(1).U32(0xFF000000u).U32(0xFF0000FFu).U32(5).U8(0);
    CTerrainDecoration oldest;
    oldest.m_Scale = 9.0f;
    ASSERT_TRUE(Load(oldest, v1.data));
    EXPECT_FLOAT_EQ(oldest.m_Scale, 1.0f);
    EXPECT_EQ(oldest.GetInfo(), nullptr) << "no info of that index";
    Bytes v5;
    v5.U8(0x80).U8(5);
    EXPECT_FALSE(Load(oldest, v5.data));
}

TEST_F(DecorationRead, EveryCutShortFormIsRefused)
{
    CTerrainDecorationReader reader;
    FillReader(reader);
    CTerrainDecoration decoration;
    decoration.SetInfo(Grass());
    auto* instance = new CMeshInstance;
    instance->Init(m_pMesh, nullptr, nullptr);
    decoration.SetInstance(instance, true);
    const std::vector<uint8_t> forms[] = {Saved(reader), Saved(decoration),
                                          Saved(*reader.GetColorEntry(1)),
                                          Saved(*reader.GetColorEntry(1)->GetInfo(0))};
    for (size_t f = 0; f < std::size(forms); ++f)
        for (size_t cut = 0; cut < forms[f].size(); ++cut)
        {
            const std::vector<uint8_t> part(forms[f].begin(), forms[f].begin() + ptrdiff_t(cut));
            bool read = false;
            switch (f)
            {
            case 0:
            {
                CTerrainDecorationReader r;
                read = Load(r, part);
                break;
            }
            case 1:
            {
                CTerrainDecoration d;
                read = Load(d, part);
                break;
            }
            case 2:
            {
                CTerrainColorEntry e;
                read = Load(e, part);
                break;
            }
            default:
            {
                CTerrainDecorationInfo i;
                read = Load(i, part);
            }
            }
            EXPECT_FALSE(read) << "form " << f << " cut at " << cut << " of " << forms[f].size();
        }
}

TEST(DecorationForms, CountsBeyondTheStreamAreRefusedBeforeAnythingIsMade)
{
    // An entry: version 2, name, fuel type, header, colour, edge size, count.
    auto entry = [](uint32_t count)
    {
        Bytes b;
        b.U8(2).Str("x").U32(0).U8(0x80).U32(0xFFFF0000u).F(0.0f).U32(count);
        return b;
    };
    auto reader = [](uint32_t count)
    {
        Bytes b;
        b.U8(1).Str("").U8(0x80).U32(count);
        return b;
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool entryForm;
    } cases[] = {
        {"entry count 0x7FFFFFFF", entry(0x7FFFFFFFu).data, true},
        {"entry count -1", entry(0xFFFFFFFFu).data, true},
        {"entry count 3 with one byte", entry(3).U8(0).data, true},
        {"reader count 0x7FFFFFFF", reader(0x7FFFFFFFu).data, false},
        {"reader count -5", reader(0xFFFFFFFBu).data, false},
        {"reader count 2 with one absent entry", reader(2).U8(0).data, false},
    };
    for (const auto& c : cases)
    {
        if (c.entryForm)
        {
            CTerrainColorEntry e;
            EXPECT_FALSE(Load(e, c.bytes)) << c.what;
            EXPECT_EQ(e.GetInfoCount(), 0) << c.what;
        }
        else
        {
            CTerrainDecorationReader r;
            EXPECT_FALSE(Load(r, c.bytes)) << c.what;
        }
    }

    // A stream that cannot tell what it holds reads until the first missing
    // element.
    Bytes unsized = entry(0x7FFFFFFFu);
    unsized.U8(0).U8(0);
    terrain_test::UnsizedStream in(unsized.data);
    CTerrainColorEntry e;
    EXPECT_FALSE(e.Serialize(in, false));
    EXPECT_EQ(e.GetInfoCount(), 2);
}

namespace
{
// A decoration's instance joins the level's imposter set when it is set,
// and leaves it before it is deleted; while a stroke keeps decorations out
// of the set, a new one stays out.
TEST_F(DecorationRead, DecorationsKeepTheLevelsImposterSetInformed)
{
    test_support::StandInLevelHost host;
    CImposterSet imposters(4, 4, 8, 70.0f, 0.1f, "");
    host.m_Level.m_pImposters = &imposters;
    CTerrainDecoration decoration;
    decoration.SetInfo(Grass());
    auto* first = new CMeshInstance;
    first->Init(m_pMesh, nullptr, nullptr);
    decoration.SetInstance(first, true);
    EXPECT_EQ(first->m_ImposterIndex, 0);
    auto* second = new CMeshInstance;
    second->Init(m_pMesh, nullptr, nullptr);
    decoration.SetInstance(second, true);
    ASSERT_EQ(imposters.GetObjects().size(), 2u);
    EXPECT_EQ(imposters.GetObjects()[0].m_pInstance, nullptr);
    EXPECT_EQ(imposters.GetObjects()[1].m_pInstance, second);
    EXPECT_EQ(second->m_ImposterIndex, 1);

    GetDecorationCreationTable().m_bDecorationsUseImposters = false;
    CTerrainDecoration painted;
    painted.SetInstance(new CMeshInstance, true);
    GetDecorationCreationTable().m_bDecorationsUseImposters = true;
    EXPECT_EQ(painted.GetInstance()->m_ImposterIndex, -1);
    EXPECT_EQ(imposters.GetObjects().size(), 2u);

    decoration.SetInstance(nullptr, true);
    EXPECT_EQ(imposters.GetObjects()[1].m_pInstance, nullptr);
    host.m_Level.m_pImposters = nullptr;
}
} // namespace
