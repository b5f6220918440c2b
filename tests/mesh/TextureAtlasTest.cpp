/*
 * Checks PackTexturesIntoAtlas, which scales the textures of a list of entries into one square
 * bitmap and writes each entry's cell and UV range back into the list. Textures builds the sources
 * and lends pointers to them through Entries, ExpectGrid works out the rectangles again from the
 * entry index, and AtlasTexel reads the packed pixels. The first test covers scaling, borders and
 * the file; the second packs twice under one name, so that the second call uses the atlas of the
 * first; the third covers grids given by the caller and the requests that return null.
 */
#include "mesh/TextureAtlas.h"
#include "assets/SourceDataSet.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using mesh_testing::kA, mesh_testing::kB, mesh_testing::kG, mesh_testing::kR;

namespace
{
// kGreen, kDark, kLight and kRgb each come from one source texture or level, so a probed texel
// tells its origin; kFilled is what the atlas holds where nothing was copied.
constexpr uint32_t kGreen = 0xFF00FF00u, kDark = 0xFF111111u, kLight = 0xFF222222u;
constexpr uint32_t kFilled = 0xFFFFFFFFu, kRgb = 0xFF123456u;

// The five textures: a 64 x 64 chain whose levels are red, green and blue
// on; a bitmap without its pixels; 24-bit 20 x 20; 10 x 10 dark left and
// light right; none.
struct Textures
{
    Textures()
    {
        // Red is left in level 0 alone, so a red texel in the cell would mean that the wrong level
        // was sampled. The same buffer later supplies the 64 texels of gone.
        std::vector<uint32_t> red(64 * 64, 0xFFFF0000u);
        chain.InitFromPixels(red.data(), 4, 64, 64, kR, kG, kB, kA, CTextureBitmap::kHasMipLevels,
                             "chain");
        CTextureBitmap* bitmap = chain.GetTextureBitmap();
        for (uint32_t level = 1; level < bitmap->GetLevelCount(); ++level)
        {
            auto* texels = reinterpret_cast<uint32_t*>(bitmap->GetLevelData(level));
            const uint32_t count = bitmap->GetLevelWidth(level) * bitmap->GetLevelHeight(level);
            // Writing over the built levels gives them colours that filtering red could not: level
            // 1 (32 x 32) is green, level 2 (16 x 16) and the smaller ones are blue.
            std::fill(texels, texels + count, level == 1 ? kGreen : 0xFF0000FFu);
        }
        std::vector<uint32_t> halves(100);
        for (uint32_t i = 0; i < 100; ++i)
            halves[i] = i % 10 < 5 ? kDark : kLight;
        split.InitFromPixels(halves.data(), 4, 10, 10, kR, kG, kB, kA, 0, "split");
        // The blue byte is stored first, so 0x56, 0x34, 0x12 make the word 0x123456. Without an
        // alpha mask the texel reads as opaque, which gives kRgb.
        std::vector<uint8_t> rgbPixels(20 * 20 * 3);
        for (size_t i = 0; i < rgbPixels.size(); i += 3)
            rgbPixels[i] = 0x56, rgbPixels[i + 1] = 0x34, rgbPixels[i + 2] = 0x12;
        rgb.InitFromPixels(rgbPixels.data(), 3, 20, 20, kR, kG, kB, 0, 0, "rgb");
        // The pixels are dropped after a normal set-up, so the material still has a bitmap object
        // but nothing to copy from.
        gone.InitFromPixels(red.data(), 4, 8, 8, kR, kG, kB, kA, 0, "gone");
        gone.GetTextureBitmap()->FreeStorage();
    }

    // The order decides the cells that the probes look at. The entries hold plain pointers to
    // members of this object, so it must outlive them. The fifth entry is given no material.
    std::vector<CTextureAtlasEntry> Entries()
    {
        std::vector<CTextureAtlasEntry> entries(5);
        entries[0].m_pMaterial = &chain;
        entries[1].m_pMaterial = &gone;
        entries[2].m_pMaterial = &rgb;
        entries[3].m_pMaterial = &split;
        return entries;
    }

    CMaterial chain, split, rgb, gone;
};

uint32_t AtlasTexel(CMaterial& atlas, uint32_t x, uint32_t y)
{
    return atlas.GetTextureBitmap()->GetTexel(x, y, 0).GetWord();
}

// Each entry's cell on a pitch of cell + 2 x border, row by row.
void ExpectGrid(const std::vector<CTextureAtlasEntry>& entries, int32_t columns, int32_t cellWidth,
                int32_t cellHeight, int32_t border, float size)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const CTextureAtlasEntry& e = entries[i];
        // With 3 columns, cells of 18 and a border of 2, entry 4 is in column 1 of row 1 and
        // starts at 22, 22. No border is laid before the first column or row.
        const int32_t x = int32_t(i % size_t(columns)) * (cellWidth + 2 * border);
        const int32_t y = int32_t(i / size_t(columns)) * (cellHeight + 2 * border);
        EXPECT_EQ(e.m_XMin, x) << i;
        EXPECT_EQ(e.m_YMin, y) << i;
        // The maximum is inclusive: a cell of 18 that starts at 22 ends at 39.
        EXPECT_EQ(e.m_XMax, x + cellWidth - 1) << i;
        EXPECT_EQ(e.m_YMax, y + cellHeight - 1) << i;
        // UVs point at texel centres, half a texel inside the cell: the first cell of 18 runs from
        // 0.5 / 64 to 17.5 / 64.
        EXPECT_FLOAT_EQ(e.m_UMin, (float(x) + 0.5f) / size) << i;
        EXPECT_FLOAT_EQ(e.m_VMin, (float(y) + 0.5f) / size) << i;
        EXPECT_FLOAT_EQ(e.m_UMax, (float(x + cellWidth - 1) + 0.5f) / size) << i;
        EXPECT_FLOAT_EQ(e.m_VMax, (float(y + cellHeight - 1) + 0.5f) / size) << i;
    }
}
} // namespace

TEST(TextureAtlas, FiveEntriesMakeAThreeByThreeGrid)
{
    testing_support::TempDir dir;
    testing_support::LogCapture log;
    Textures textures;
    std::vector<CTextureAtlasEntry> entries = textures.Entries();
    const std::string name = (dir.Path() / "atlas.tga").string();
    bool created = false;
    // The last four arguments are border, layout, columns and rows. Layout 0 derives the grid from
    // the number of entries, so five entries get 3 x 3 in spite of the 1 x 1 passed in.
    std::unique_ptr<CMaterial> atlas(
        PackTexturesIntoAtlas(entries, 64, name.c_str(), &created, 2, 0, 1, 1));
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(created);
    EXPECT_STREQ(atlas->GetName(), "PackedTexture");
    EXPECT_EQ(atlas->m_MaterialFlags & 0xF0000u, CMaterial::kClampU | CMaterial::kClampV);
    const CTextureBitmap* bitmap = atlas->GetTextureBitmap();
    EXPECT_EQ(bitmap->GetWidth(), 64u);
    EXPECT_TRUE(bitmap->GetFlags() & CTextureBitmap::kStandardARGB);
    EXPECT_TRUE(bitmap->GetFlags() & CTextureBitmap::kHasMipLevels);

    // Three cells of (64 - 2 x 2 x 2) / 3 = 18 a side, 2 x border apart.
    ExpectGrid(entries, 3, 18, 18, 2, 64.0f);
    EXPECT_EQ(entries[1].m_XMin - entries[0].m_XMax - 1, 4);
    EXPECT_EQ(entries[3].m_YMin - entries[0].m_YMax - 1, 4);

    struct Probe
    {
        const char* what;
        uint32_t x, y, expected;
    };
    // Cells start at 0, 22 and 44 on both axes. Of the four texels between two cells, the first
    // two repeat the cell before and the last two the cell after. Cell column 8 of the halves
    // reads 8 x 10 / 18 = 4, still dark, and column 9 reads 5. In the chain, 32 is the last level
    // width that is still at least 18.
    const Probe probes[] = {
        {"64 wide into 18: level 1", 5, 5, kGreen},
        {"no pixels leave the fill", 22 + 5, 5, kFilled},
        {"24-bit read into ARGB", 44 + 5, 5, kRgb},
        {"10 into 18 takes 0..4 for cells 0..8", 8, 22 + 3, kDark},
        {"and 5..9 for cells 9..17", 9, 22 + 3, kLight},
        {"no material leaves the fill", 22 + 5, 22 + 5, kFilled},
        {"the cell's last column repeats to its right", 18, 5, kGreen},
        {"over the border's width", 19, 5, kGreen},
        {"the next cell's first column repeats to its left", 42, 5, kRgb},
        {"over the border's width", 43, 5, kRgb},
        {"rows repeat downwards", 5, 19, kGreen},
        {"and upwards", 3, 20, kDark},
        {"corners come from the column copies", 19, 19, kGreen},
        {"the last column repeats to the atlas edge", 62, 5, kRgb},
        {"up to the edge", 63, 5, kRgb},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(AtlasTexel(*atlas, p.x, p.y), p.expected) << p.what;

    // Written under the name as a 32-bit Targa.
    EXPECT_EQ(std::filesystem::file_size(name), 18u + 64u * 64u * 4u);
}

TEST(TextureAtlas, AnAtlasOfTheNameIsUsed)
{
    testing_support::TempDir dir;
    testing_support::LogCapture log;
    // The material code installs its Targa loader itself.
    {
        // First in the scope, so it is destroyed last, after the textures and the atlas held by
        // first.
        CSourceDataSet dataSet;
        ASSERT_EQ(CSourceDataSet::GetDefault(), &dataSet);
        Textures textures;
        const std::string name = (dir.Path() / "cached.tga").string();
        std::vector<CTextureAtlasEntry> made = textures.Entries();
        bool created = false;
        std::unique_ptr<CMaterial> first(
            PackTexturesIntoAtlas(made, 64, name.c_str(), &created, 2, 0, 1, 1));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(created);

        // Fresh entries, so the coordinates compared below must have been filled in by the second
        // call, although it created no atlas.
        std::vector<CTextureAtlasEntry> found = textures.Entries();
        CMaterial* cached = PackTexturesIntoAtlas(found, 64, name.c_str(), &created, 2, 0, 1, 1);
        ASSERT_NE(cached, nullptr);
        EXPECT_FALSE(created);
        EXPECT_NE(cached, first.get());
        EXPECT_EQ(dataSet.GetObjectByName(name.c_str()), cached);
        EXPECT_EQ(cached->m_MaterialFlags & 0xF0000u, CMaterial::kClampU | CMaterial::kClampV);
        for (size_t i = 0; i < made.size(); ++i)
        {
            EXPECT_EQ(found[i].m_XMin, made[i].m_XMin);
            EXPECT_EQ(found[i].m_YMax, made[i].m_YMax);
            EXPECT_FLOAT_EQ(found[i].m_UMax, made[i].m_UMax);
        }
        // The file's pixels, rows as written.
        EXPECT_EQ(AtlasTexel(*cached, 5, 5), kGreen);
        EXPECT_EQ(AtlasTexel(*cached, 44 + 5, 5), kRgb);
        EXPECT_EQ(AtlasTexel(*cached, 8, 22 + 3), kDark);
    }
}

TEST(TextureAtlas, GivenGridsAndRefusals)
{
    testing_support::LogCapture log;
    // Four columns and two rows: cells of 16 x 32.
    std::vector<CTextureAtlasEntry> eight(8);
    bool created = false;
    // Layout 1 takes the columns and rows as given. With no border the cells cover the whole
    // atlas, so texel 63, 63 belongs to entry 7. Entries without a material still get their cells,
    // and a null name is accepted.
    std::unique_ptr<CMaterial> atlas(
        PackTexturesIntoAtlas(eight, 64, nullptr, &created, 0, 1, 4, 2));
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(created);
    ExpectGrid(eight, 4, 16, 32, 0, 64.0f);
    EXPECT_EQ(AtlasTexel(*atlas, 63, 63), kFilled);

    struct Case
    {
        const char* what;
        size_t entries;
        int32_t size, border, layout, columns, rows;
    };
    // Five entries in layout 0 need three columns, and two gaps of 2 x 20 take 80 of the 64
    // texels, which leaves nothing for the cells. Three entries do not fit into 2 x 1 cells.
    const Case cases[] = {
        {"layout 2", 4, 64, 0, 2, 2, 2},
        {"layout 3", 4, 64, 0, 3, 2, 2},
        {"no entries", 0, 64, 0, 0, 1, 1},
        {"more entries than cells", 3, 64, 0, 1, 2, 1},
        {"no columns", 1, 64, 0, 1, 0, 1},
        {"no rows", 1, 64, 0, 1, 1, 0},
        {"borders wider than the atlas", 5, 64, 20, 0, 1, 1},
        {"no atlas", 1, 0, 0, 0, 1, 1},
        {"a negative border", 1, 64, -1, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<CTextureAtlasEntry> entries(c.entries);
        // Starts as true, so the check below proves that a refusal writes false instead of leaving
        // the variable alone.
        created = true;
        EXPECT_EQ(PackTexturesIntoAtlas(entries, c.size, nullptr, &created, c.border, c.layout,
                                        c.columns, c.rows),
                  nullptr)
            << c.what;
        EXPECT_FALSE(created) << c.what;
    }
}
