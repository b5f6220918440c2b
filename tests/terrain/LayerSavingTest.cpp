/*
 * Saves layer groups, foliage archives and terrain heights to disk, then reads the files back to
 * check them. A test names a group, adds layers, calls Save and looks at what the folder holds
 * afterwards. The rule behind the group tests is the order of work: new numbered files are written
 * first, and leftovers of the same group are deleted only once every write has worked. Paths are
 * relative, so they depend on the working directory that the fixture holds for the length of each
 * test.
 */
#include "terrain/BitmapLayers.h"

#include "assets/MobFile.h"
#include "core/FileIOStream.h"
#include "mesh/Material.h"
#include "terrain/GridStructure.h"
#include "terrain/TerrainHeightLayer.h"
#include "tests/support/TempDir.h"
#include "tests/terrain/LayerFixtures.h"
#include "tests/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace layer_test;
namespace fs = std::filesystem;

namespace
{
// A foliage layer of a 4 x 4 bitmap, with content or without.
CFoliageBitmapLayerDescriptor* MakeLayer(ITerrainLayerContext* level, bool content)
{
    // One pixel that is not zero is enough to count as content; a layer left all zero is skipped
    // when its group saves. The caller owns the returned layer until it passes it to a group.
    auto* layer = new CFoliageBitmapLayerDescriptor(level);
    auto image = MakeImage(4, 4, 0u);
    if (content)
        Pixel(image.get(), 1, 2) = 0x80FF0000u;
    layer->SetTexture(image.release(), true, false);
    return layer;
}

void Touch(const fs::path& path, const char* text = "old")
{
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the code under test looks at it.
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string.
std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LayerSaving : public testing::Test
{
protected:
    testing_support::ScopedWorkingDir m_Dir;
    FakeLevel m_Level;
};
} // namespace

TEST_F(LayerSaving, TargasAreWrittenBeforeTheGroupsStaleFilesGo)
{
    fs::create_directory("maps");
    Touch("maps/ground01.tga");
    Touch("maps/ground03.tga");
    // Belongs to the group despite its capital letter and its other extension: stale files are
    // matched without regard to letter case, as .tga and as .tex.
    Touch("maps/Ground07.TEX");
    Touch("maps/other.tga");
    // Stays, because the group's numbers have two digits.
    Touch("maps/ground1.tga");
    Touch("ground03.tga"); // another folder
    m_Level.m_Keys["ProceduralGroundCache"] = "maps/ground.cache";
    CBitmapLayerGroup group(&m_Level);
    group.SetName("maps/ground");
    group.AddLayer(MakeLayer(&m_Level, true));
    // The empty layer uses up no number, so the three layers become 01 and 02, and the old 03 is
    // stale.
    group.AddLayer(MakeLayer(&m_Level, false));
    group.AddLayer(MakeLayer(&m_Level, true));
    ASSERT_TRUE(group.Save());
    // The group passes on the file name found under the level's key, once for the save.
    EXPECT_EQ(m_Level.m_CacheWrites, std::vector<std::string>{"maps/ground.cache"});
    EXPECT_NE(Read("maps/ground01.tga"), "old");
    EXPECT_TRUE(fs::exists("maps/ground02.tga"));
    EXPECT_FALSE(fs::exists("maps/ground03.tga"));
    EXPECT_FALSE(fs::exists("maps/Ground07.TEX"));
    EXPECT_TRUE(fs::exists("maps/other.tga"));
    EXPECT_TRUE(fs::exists("maps/ground1.tga"));
    EXPECT_TRUE(fs::exists("ground03.tga"));
    CMaterial second;
    // Loading the file back shows which layer got the number: the texel (1, 2) is the one
    // MakeLayer paints red.
    ASSERT_TRUE(second.LoadImageFile("maps/ground02.tga", 0));
    EXPECT_EQ(second.GetTextureBitmap()->GetTexel(1, 2, 0).GetWord() & 0xFFFFFFu, 0xFF0000u)
        << "the third layer, numbered second";

    // A bare name saves into the working folder.
    CBitmapLayerGroup bare(&m_Level);
    bare.SetName("ground");
    bare.AddLayer(MakeLayer(&m_Level, true));
    // The ground03.tga that survived the first save now lies in the group's own folder, so this
    // save removes it.
    ASSERT_TRUE(bare.Save());
    EXPECT_TRUE(fs::exists("ground01.tga"));
    EXPECT_FALSE(fs::exists("ground03.tga"));
}

// A group name from data may use a backslash and another letter case: the
// stale files of the group go all the same.
TEST_F(LayerSaving, ABackslashedGroupNameStillRemovesItsStaleFiles)
{
    fs::create_directory("maps");
    Touch("maps/ground03.tga");
    Touch("maps/ground04.tex");
    CBitmapLayerGroup group(&m_Level);
    group.SetName("Maps\\ground");
    group.AddLayer(MakeLayer(&m_Level, true));
    group.AddLayer(MakeLayer(&m_Level, true));
    ASSERT_TRUE(group.Save());
    std::vector<std::string> left;
    // The whole folder is listed, so a leftover under any name would show; the listing has no
    // fixed order, hence the sort.
    for (const fs::directory_entry& entry : fs::directory_iterator("maps"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ground01.tga", "ground02.tga"}));
}

TEST_F(LayerSaving, AFailedWriteDeletesNothingAndIsReported)
{
    fs::create_directory("maps");
    // A folder in the place of the second target lets the first write succeed and the second fail.
    fs::create_directory("maps/ground02.tga"); // cannot be replaced by a file
    Touch("maps/ground03.tga");
    CBitmapLayerGroup group(&m_Level);
    group.SetName("maps/ground");
    group.AddLayer(MakeLayer(&m_Level, true));
    group.AddLayer(MakeLayer(&m_Level, true));
    EXPECT_FALSE(group.GetLayer(1)->Save("maps/ground02.tga"));
    EXPECT_FALSE(group.Save());
    // The third file is stale, yet it stays because a write failed before the deletions.
    EXPECT_TRUE(fs::exists("maps/ground03.tga"));

    // The foliage group answers its save, not the maps' reload.
    CTerrainDecorationReader reader;
    m_Level.m_pReader = &reader;
    CFoliageLayerGroup foliage(&m_Level);
    foliage.SetName("no_such_folder/foliage");
    foliage.AddLayer(MakeLayer(&m_Level, true));
    EXPECT_FALSE(foliage.Save());

    // The base checks: no path, no content.
    EXPECT_FALSE(group.GetLayer(0)->Save(nullptr));
    EXPECT_FALSE(group.GetLayer(0)->Save(""));
    // No group takes this layer, so the test frees it itself.
    std::unique_ptr<CFoliageBitmapLayerDescriptor> empty(MakeLayer(&m_Level, false));
    EXPECT_FALSE(empty->Save("empty.tga"));
    EXPECT_FALSE(fs::exists("empty.tga"));
}

TEST_F(LayerSaving, FoliageArchiveHoldsTheLayersWithContentAndLoadsBack)
{
    CTerrainDecorationReader reader;
    m_Level.m_pReader = &reader;
    CFoliageLayerGroup group(&m_Level);
    group.SetName("foliage");
    group.AddLayer(MakeLayer(&m_Level, false));
    group.AddLayer(MakeLayer(&m_Level, true));
    ASSERT_TRUE(group.Save());
    EXPECT_FALSE(fs::exists("foliage01.tga")) << "archive only by default";

    CFileIOStream in;
    ASSERT_TRUE(in.OpenFile("foliage.mob", false));
    CMobfileHeader header;
    std::vector<CMobfileRecord> records;
    ASSERT_TRUE(ReadMobfileTable(in, header, records));
    // One record for two layers: the empty one is left out. Archive names count from 00, unlike
    // the Targa files, which start at 01, and the number again counts only layers with content.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].name, "foliage00.tex");
    EXPECT_EQ(records[0].kind, 0);
    EXPECT_EQ(records[0].index, -1);
    EXPECT_EQ(records[0].offset, 88u);
    // Closed before the rename below, since some platforms refuse to rename an open file.
    in.CloseFile();

    // The reader loads the archive's maps, whatever the letter case of its
    // extension; an archive without entries gives none.
    fs::rename("foliage.mob", "foliage.MoB");
    reader.SetMapName("foliage.MoB");
    reader.LoadMapTextures();
    ASSERT_EQ(reader.GetMapTextures().size(), 1u);
    EXPECT_TRUE(reader.OwnsMapTextures());
    // The alpha byte 0x80 comes back as well, so the density survives the round trip and not just
    // the colour.
    EXPECT_EQ(Pixel(reader.GetMapTextures()[0], 1, 2), 0x80FF0000u);

    CFoliageLayerGroup none(&m_Level);
    none.SetName("empty");
    none.AddLayer(MakeLayer(&m_Level, false));
    // A group without content still saves successfully, and loading its archive replaces the map
    // held from the one before.
    ASSERT_TRUE(none.Save());
    reader.SetMapName("empty.mob");
    reader.LoadMapTextures();
    EXPECT_TRUE(reader.GetMapTextures().empty());
}

namespace
{
// A grid structure whose last cell has no neighbours: a terrain with a
// hole where the layout does not reach.
class HoleGrid : public CRegularGridStructure
{
public:
    // The link is cut from both sides: the last cell answers -1 for every side, and a neighbour
    // answers -1 towards it.
    int32_t GetNeighbourCell(int32_t cell, int side) override
    {
        const int32_t next = CRegularGridStructure::GetNeighbourCell(cell, side);
        return cell == GetCellCount() - 1 || next == GetCellCount() - 1 ? -1 : next;
    }
};
} // namespace

TEST_F(LayerSaving, HeightsExportAsTextRowByRow)
{
    // Each height tells its place on the lattice: 36 can only be column 6 of row 3, so swapped
    // axes or a reversed row order would show in the values.
    auto group = terrain_test::MakeGroup(
        2, 1, [](uint32_t column, uint32_t row) { return float(column) + 10.0f * float(row); });
    m_Level.m_pTerrain = group.get();
    m_Level.m_Keys["PatchDimensions"] = "6 3 100";
    m_Level.m_Keys["PatchOrigin"] = "0 0 -5";
    CTerrainBitmapLayerDescriptor layer(&m_Level);
    ASSERT_TRUE(layer.ExportHeightsAsText("terrain.omm", 5, -1));
    std::vector<std::string> lines;
    std::istringstream text(Read("terrain.omm"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    // Five header lines, then the heights. With 12 steps along x and 6 along y there are 13 * 7 =
    // 91 points, half a unit apart.
    ASSERT_EQ(lines.size(), 5u + 91u);
    // The header gives the y size before the x size, the reverse of the "6 3 100" in the key, and
    // the step counts follow in the same order.
    EXPECT_EQ(lines[0], "3.000000");
    EXPECT_EQ(lines[1], "6.000000");
    EXPECT_EQ(lines[2], "6");
    EXPECT_EQ(lines[3], "12");
    EXPECT_EQ(lines[4], "[0.000000, 0.000000, -5.000000]");
    // The first row runs along the lower edge from x = 0 to 6 (columns 0 to
    // 6 of the lattice); the last row along the upper edge (row 3).
    EXPECT_EQ(lines[5], "0.000000");
    // A row takes 13 lines, so offset 12 ends the first row and 13 * 6 begins the seventh, at y =
    // 3.
    EXPECT_EQ(lines[5 + 12], "6.000000");
    EXPECT_EQ(lines[5 + 13 * 6], "30.000000");
    EXPECT_EQ(lines.back(), "36.000000");

    // A terrain with a hole exports nothing.
    CPatchGroup holed;
    holed.SetGridStructure(new HoleGrid);
    const std::vector<CVector3> points = terrain_test::MakeLattice(2, 2, terrain_test::Flat);
    terrain_test::Grid(holed).SetFromControlPoints(points.data(), 2, 2);
    holed.RebuildTree();
    m_Level.m_pTerrain = &holed;
    EXPECT_FALSE(layer.ExportHeightsAsText("holed.omm", 2, 2));
    // The refusal leaves no partly written file behind.
    EXPECT_FALSE(fs::exists("holed.omm"));
    EXPECT_FALSE(layer.ExportHeightsAsText("", 2, 2));
}

TEST_F(LayerSaving, HeightLayerSavesTargasOnly)
{
    auto group = terrain_test::MakeGroup(1, 1, terrain_test::Flat);
    m_Level.m_pTerrain = group.get();
    m_Level.m_Keys["ProceduralTerrain"] = "heights.TGA";
    CTerrainBitmapLayerDescriptor layer(&m_Level);
    RecordingEditor editor;
    layer.LoadIntoEditor(editor);
    // Without a path the height layer falls back on the name under ProceduralTerrain, where the
    // foliage layer above refuses a null path. The extension is accepted in capitals.
    EXPECT_TRUE(layer.Save(nullptr));
    EXPECT_TRUE(fs::exists("heights.TGA"));
    // Another extension is refused before a file is created.
    EXPECT_FALSE(layer.Save("heights.bin"));
    EXPECT_FALSE(fs::exists("heights.bin"));
}
