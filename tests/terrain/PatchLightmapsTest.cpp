// The patch terrain's lightmaps: baking tiles by vertical rays, the mob
// archive they are written to and loaded from, and sampling them.
#include "assets/MobFile.h"
#include "core/FileIOStream.h"
#include "core/math/XForm.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightModulation.h"
#include "mesh/TextureBitmap.h"
#include "terrain/PatchChangeSet.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"
#include "tests/terrain/PatchGridFixtures.h"
#include "tests/terrain/PatchLightmapFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace terrain_test;

namespace
{
// Reads the whole file unchanged, in binary mode. A file that cannot be opened gives an empty
// vector, so a comparison with expected bytes then fails.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes are in place before the next call opens the file. An empty vector leaves an empty file.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A table that does not read is recorded as a failure but does not stop the test, so callers
// assert the record count before they index the result.
std::vector<CMobfileRecord> ReadTable(const std::filesystem::path& path)
{
    CFileIOStream stream;
    CMobfileHeader header;
    std::vector<CMobfileRecord> records;
    if (!stream.OpenFile(path.c_str(), false) || !ReadMobfileTable(stream, header, records))
        ADD_FAILURE() << "the archive's table does not read";
    return records;
}

void ExpectColour(const CVector3& got, float r, float g, float b)
{
    EXPECT_FLOAT_EQ(got.x, r);
    EXPECT_FLOAT_EQ(got.y, g);
    EXPECT_FLOAT_EQ(got.z, b);
}

// A light straight down of the given colour.
CLight* DownLight(const CVector3& colour)
{
    CXForm xform;
    xform.SetIdentity();
    // Row 0 points down and row 2 along x. With row 1 left at y by the identity, the three stay
    // perpendicular and right-handed.
    xform.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    xform.orientation.row[2] = {1.0f, 0.0f, 0.0f};
    // Above the middle of the 6 by 3 grid.
    xform.position = {3.0f, 1.5f, 50.0f};
    auto* light = new CDirectionalLight(colour, xform, CLight::kFlagEnabled, 1000.0f, 1000.0f,
                                        1000.0f, 1000.0f);
    light->SetTransform(xform);
    return light;
}

class PatchLightmaps : public ::testing::Test
{
protected:
    // The multiplier is set outside the fixture's own objects, so it is put back to 1 before each
    // test and a value left by another one cannot shift the colours.
    void SetUp() override { SetLightMultiplier(1); }
    std::string PathOf(const char* name) const { return (m_Dir.Path() / name).string(); }

    testing_support::TempDir m_Dir;
    // Two squares side by side: x 0..6, y 0..3.
    std::unique_ptr<TileGrid> m_Grid = MakeTileGrid(2, 1);
};

TEST_F(PatchLightmaps, BakingAcrossZeroLeavesNoTilesAndDeletesTheArchive)
{
    const std::string archive = PathOf("Terrain.lmp");
    WriteBytes(archive, {1, 2, 3});
    // A count of zero or less in either direction asks for no lightmaps. The bake still answers
    // true, since clearing them is what was asked.
    for (const auto& [across, down] : {std::pair{0, 1}, std::pair{-1, -1}, std::pair{2, 0}})
    {
        // The round before deleted the file, so it is written anew; otherwise the check that it is
        // gone would prove nothing.
        WriteBytes(archive, {1, 2, 3});
        EXPECT_TRUE(m_Grid->BakeLightmaps(archive.c_str(), across, down, 4));
        EXPECT_TRUE(m_Grid->GetLightmapTiles().empty());
        EXPECT_FALSE(m_Grid->AreLightmapsLoaded());
        EXPECT_FALSE(std::filesystem::exists(archive)) << across << " x " << down;
    }
}

TEST_F(PatchLightmaps, TilesAreNamedByPlaceAndLoadBackOverTheirPartOfTheGrid)
{
    test_support::StandInLevelHost host; // no light manager: white tiles
    const std::string archive = PathOf("Terrain.lmp");
    ASSERT_TRUE(m_Grid->BakeLightmaps(archive.c_str(), 2, 1, 8));
    ASSERT_EQ(m_Grid->GetLightmapTiles().size(), 2u);
    const CTextureBitmap* bitmap = m_Grid->GetLightmapTiles()[0].m_pTexture->GetTextureBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 8u);

    const std::vector<CMobfileRecord> table = ReadTable(archive);
    ASSERT_EQ(table.size(), 2u);
    // A name reads column,row/across,down, so one entry is enough to recover both the tile's place
    // and the layout of the whole set.
    EXPECT_STREQ(table[0].name, "0,0/2,1");
    EXPECT_STREQ(table[1].name, "1,0/2,1");
    EXPECT_EQ(table[1].kind, 1);
    // The first body follows the table directly: 8 bytes of header and two records of 80 bytes put
    // it at 168.
    EXPECT_EQ(table[0].offset, 8u + 80u * 2u);

    auto again = MakeTileGrid(2, 1);
    // With -1 for the counts, the layout has to come from the entry names.
    ASSERT_TRUE(again->LoadLightmaps(archive.c_str(), -1, -1, -1, false));
    const std::vector<PatchTileRecord>& tiles = again->GetLightmapTiles();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(again->GetLightmapTilesAcross(), 2);
    EXPECT_FLOAT_EQ(tiles[0].m_Box.min.x, 0.0f);
    EXPECT_FLOAT_EQ(tiles[0].m_Box.max.x, 3.0f);
    // The 6 wide grid is cut in two, so the second tile starts where the first ends, at x = 3.
    EXPECT_FLOAT_EQ(tiles[1].m_Box.min.x, 3.0f);
    EXPECT_FLOAT_EQ(tiles[1].m_Box.max.x, 6.0f);
    EXPECT_FLOAT_EQ(tiles[1].m_Box.min.y, 0.0f);
    EXPECT_FLOAT_EQ(tiles[1].m_Box.max.y, 3.0f);
    // Without a light manager every texel is white.
    ExpectColour(again->GetLightingColorAt({1.0f, 1.0f, 0.0f}), 1.0f, 1.0f, 1.0f);
}

TEST_F(PatchLightmaps, AnArchiveWithoutEntriesLoadsNothingUnlessABakeIsAsked)
{
    test_support::StandInLevelHost host;
    const std::string archive = PathOf("Missing.lmp");
    // The refused loads come first, because the last call creates the archive. A null name is
    // refused even when a bake is asked for.
    EXPECT_FALSE(m_Grid->LoadLightmaps(archive.c_str(), 2, 1, 4, false));
    EXPECT_FALSE(m_Grid->AreLightmapsLoaded());
    EXPECT_FALSE(m_Grid->LoadLightmaps(nullptr, 2, 1, 4, true));
    EXPECT_TRUE(m_Grid->LoadLightmaps(archive.c_str(), 2, 1, 4, true));
    EXPECT_EQ(m_Grid->GetLightmapTiles().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(archive));
}

TEST_F(PatchLightmaps, ASampleTakesTheLightOfTheRaysThatHit)
{
    CLightManager lights;
    test_support::StandInLevelHost host(&lights);
    const CVector3 colour = {0.8f, 0.4f, 0.2f};
    lights.AddLight(DownLight(colour));
    // The expected word goes through the same global colour scale as baked light, so the test
    // holds whatever that scale is.
    const uint32_t lit = ColorFromVector3(colour * g_GlobalLightModulate.m_ColorScale).GetWord();

    struct Case
    {
        const char* what;
        CBox box;
        uint32_t expected;
    };
    // One texel takes four samples, at a quarter and three quarters of the box on each axis. The
    // light is averaged over the rays that hit: one hit of four gives the full colour, not a
    // quarter of it. The last box has samples at x 7.5 and 8.5, past the grid's edge at 6, and
    // gives opaque black.
    const Case cases[] = {
        {"four hits", {{1.0f, 1.0f, -1.0f}, {2.0f, 2.0f, 1.0f}}, lit},
        // Samples at x 5.5 and 6.5, y 2.5 and 3.5: only (5.5, 2.5) is over
        // the grid, and it counts whole.
        {"one hit", {{5.0f, 2.0f, -1.0f}, {7.0f, 4.0f, 1.0f}}, lit},
        {"no hit", {{7.0f, 0.0f, -1.0f}, {9.0f, 3.0f, 1.0f}}, 0xFF000000u},
    };
    for (const Case& c : cases)
    {
        // Starts from a value no case expects, so a texel that is never written fails.
        uint32_t pixel = 0x12345678u;
        m_Grid->ComputeLightmapTile(c.box, &pixel, 1);
        // Within one step of each channel: four samples are summed and
        // divided.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(pixel >> shift & 0xFF), int(c.expected >> shift & 0xFF), 1)
                << c.what << " at bit " << shift;
    }
}

TEST_F(PatchLightmaps, APointOnATileBorderSamplesTheEarlierTile)
{
    m_Grid->SetTiles(2, 1, {0xFFFF0000u, 0xFF0000FFu});
    // The boxes 0 to 3 and 3 to 6 both hold x = 3, and the first in the list wins. Just past the
    // border the second tile answers, and x = 7 is in no tile and gives black.
    ExpectColour(m_Grid->GetLightingColorAt({3.0f, 1.0f, 0.0f}), 1.0f, 0.0f, 0.0f);
    ExpectColour(m_Grid->GetLightingColorAt({3.01f, 1.0f, 0.0f}), 0.0f, 0.0f, 1.0f);
    ExpectColour(m_Grid->GetLightingColorAt({7.0f, 1.0f, 0.0f}), 0.0f, 0.0f, 0.0f);
}

TEST_F(PatchLightmaps, ATileThatDoesNotLoadIsLeftOut)
{
    m_Grid->SetTiles(2, 1, {0xFFFF0000u, 0xFF0000FFu});
    const std::string archive = PathOf("Terrain.lmp");
    ASSERT_TRUE(m_Grid->WriteLightmapArchive(archive.c_str()));
    const std::vector<CMobfileRecord> table = ReadTable(archive);
    ASSERT_EQ(table.size(), 2u);
    std::vector<uint8_t> bytes = ReadBytes(archive);

    // The first tile's body broken: the second loads in its place, the
    // counts still read from the first entry's name.
    std::vector<uint8_t> first = bytes;
    // Only the start of the body is overwritten. The table stays readable, so the load gets as far
    // as decoding this tile.
    std::fill_n(first.begin() + table[0].offset, 16, uint8_t(0xEE));
    WriteBytes(archive, first);
    testing_support::LogCapture log;
    auto again = MakeTileGrid(2, 1);
    ASSERT_TRUE(again->LoadLightmaps(archive.c_str(), -1, -1, -1, false));
    EXPECT_TRUE(log.Contains("does not load"));
    ASSERT_EQ(again->GetLightmapTiles().size(), 1u);
    // The surviving tile moves to index 0 but keeps the place its name gives it, starting at x =
    // 3.
    EXPECT_FLOAT_EQ(again->GetLightmapTiles()[0].m_Box.min.x, 3.0f);

    // Both broken: the load fails and leaves no lightmaps.
    std::fill_n(first.begin() + table[1].offset, 16, uint8_t(0xEE));
    WriteBytes(archive, first);
    EXPECT_FALSE(again->LoadLightmaps(archive.c_str(), -1, -1, -1, false));
    EXPECT_FALSE(again->AreLightmapsLoaded());
    EXPECT_TRUE(again->GetLightmapTiles().empty());
}

TEST_F(PatchLightmaps, BrokenArchivesAreRefusedCleanly)
{
    m_Grid->SetTiles(2, 1, {0xFFFF0000u, 0xFF0000FFu});
    const std::string good = PathOf("Good.lmp");
    ASSERT_TRUE(m_Grid->WriteLightmapArchive(good.c_str()));
    const std::vector<uint8_t> bytes = ReadBytes(good);
    const std::vector<CMobfileRecord> table = ReadTable(good);
    ASSERT_EQ(table.size(), 2u);

    // Patches a copy, so each case differs from the good archive in one respect. The patch must
    // fit inside the file, as the copy does not grow.
    auto with = [&](size_t at, std::initializer_list<uint8_t> patch)
    {
        std::vector<uint8_t> out = bytes;
        std::copy(patch.begin(), patch.end(), out.begin() + std::ptrdiff_t(at));
        return out;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The sizes follow the layout: 8 bytes are the header, 100 bytes end 12 bytes into the second
    // record, and the fourth case stops 4 bytes into the first body. The patched count is 65535
    // records, over 5 million bytes of table.
    const Case cases[] = {
        {"empty", {}},
        {"header only", {bytes.begin(), bytes.begin() + 8}},
        {"cut inside the records", {bytes.begin(), bytes.begin() + 100}},
        {"cut before the bodies", {bytes.begin(), bytes.begin() + table[0].offset + 4}},
        {"more records than bytes", with(4, {0xFF, 0xFF, 0x00, 0x00})},
        {"unknown version", with(0, {9, 0, 0, 0})},
        {"bodies far outside the file",
         [&]
         {
             std::vector<uint8_t> out = bytes;
             // Both records are spoiled, as one good tile would be enough for the load to succeed.
             for (size_t i = 0; i < 2; ++i)
                 std::fill_n(out.begin() + std::ptrdiff_t(8 + 80 * i + 72), 4, uint8_t(0x7F));
             return out;
         }()},
    };
    const std::string archive = PathOf("Broken.lmp");
    for (const Case& c : cases)
    {
        WriteBytes(archive, c.bytes);
        // The grid enters the first case with two tiles loaded, so a refusal must also clear what
        // was there.
        EXPECT_FALSE(m_Grid->LoadLightmaps(archive.c_str(), -1, -1, -1, false)) << c.what;
        EXPECT_FALSE(m_Grid->AreLightmapsLoaded()) << c.what;
        EXPECT_TRUE(m_Grid->GetLightmapTiles().empty()) << c.what;
    }
}

TEST_F(PatchLightmaps, AFailedWriteAnswersFalseAndKeepsTheOldArchive)
{
    m_Grid->SetTiles(2, 1, {0xFFFF0000u, 0xFF0000FFu});
    const std::filesystem::path folder = m_Dir.Path() / "locked";
    std::filesystem::create_directory(folder);
    const std::string archive = (folder / "Terrain.lmp").string();
    WriteBytes(archive, {1, 2, 3});

    // A tile that cannot be written.
    m_Grid->BreakTile(1);
    testing_support::LogCapture log;
    EXPECT_FALSE(m_Grid->WriteLightmapArchive(archive.c_str()));
    EXPECT_TRUE(log.Contains("cannot be written"));
    EXPECT_EQ(ReadBytes(archive), (std::vector<uint8_t>{1, 2, 3}));

    // A folder that cannot be written to (only where permissions bind).
    m_Grid->SetTiles(2, 1, {0xFFFF0000u, 0xFF0000FFu});
    chmod(folder.c_str(), 0555);
    // A user whom permission bits do not bind, such as root, can still write here, so the check is
    // skipped for them.
    if (access(folder.c_str(), W_OK) != 0)
    {
        EXPECT_FALSE(m_Grid->BakeLightmaps(archive.c_str(), 2, 1, 2));
        EXPECT_EQ(ReadBytes(archive), (std::vector<uint8_t>{1, 2, 3}));
    }
    // Write access is given back so that the temporary folder can be emptied.
    chmod(folder.c_str(), 0755);
}

TEST_F(PatchLightmaps, AnEditMarksTheSectionsOfTheChangedPatchesDirty)
{
    CLightManager lights;
    test_support::StandInLevelHost host(&lights);
    lights.AddLight(DownLight({1.0f, 1.0f, 1.0f}));
    PatchSection& section = m_Grid->GetSection(0);
    ASSERT_EQ(section.m_pNode, m_Grid->GetRoot());
    // Cleared first, so that the flag seen after the update can only come from it.
    section.SetDirty(false);

    PatchChangeSet changes;
    CPatchSquare* patch = m_Grid->GetSquare(1);
    // Adding answers whether the patch is new to the set. The repeat is refused, while null counts
    // as an entry of its own, so the set holds two and the update below has to pass over a null
    // patch.
    EXPECT_TRUE(changes.Add(patch, patch->GetBounds()));
    EXPECT_FALSE(changes.Add(patch, patch->GetBounds()));
    EXPECT_TRUE(changes.Add(nullptr, patch->GetBounds()));
    EXPECT_EQ(changes.GetCount(), 2u);
    testing_support::LogCapture log;
    m_Grid->UpdateLightingForPatches(changes);
    EXPECT_TRUE(section.IsDirty());
    EXPECT_TRUE(log.Contains("with 2 total patches"));
    changes.Clear();
    EXPECT_EQ(changes.GetCount(), 0u);
    EXPECT_FALSE(changes.Contains(patch));
}
} // namespace
