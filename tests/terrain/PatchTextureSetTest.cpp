/*
 * Checks how a terrain's texture sets are read from ini text and turned into ground and blend
 * atlases. Each test writes an ini file and, where needed, small textures into the fixture's
 * folder, then either reads one section into a lone set or loads a whole grid, which also builds
 * atlases, materials and draw order. The expectations then look at the sets, the log and the
 * packed files left beside the source textures. Packed files outlive a grid and are picked up by a
 * later load, so the order of loads and deletions inside a test matters.
 */
#include "terrain/PatchTextureSet.h"

#include "assets/ContactMaterials.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxTypes.h"
#include "terrain/TerrainTypeGrid.h"
#include "tests/terrain/GroundTextureFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace terrain_test;
using platform::GfxFormat;

namespace
{
// Adds two ways in to the shared fixture: Read takes one section without a grid around it, and
// Load goes through the grid so that sets can share atlases and be ordered against each other.
class PatchTextureSetTest : public GroundTextureFixture
{
protected:
    // A set's section read on its own.
    std::unique_ptr<CPatchTextureSet> Read(const std::string& ini, const char* section)
    {
        auto set = std::make_unique<CPatchTextureSet>();
        // The section is read at the detail held in m_Settings at this moment, so a test that
        // wants another detail must change the scalar before calling.
        set->ReadSection(ini.c_str(), section, 0);
        return set;
    }

    static std::string NameOf(const CPatchTextureEntry& e)
    {
        // The first name is a path; dropping its folder part keeps the expectations independent of
        // where the fixture's folder lies.
        return std::filesystem::path(e.m_Texture->GetNames()[0]).filename().string();
    }

    // With the default null rasterizer a test can examine bitmaps, packed files and draw order;
    // the format test passes a recording one to see what is asked of the device.
    std::unique_ptr<CTerrainTypeGrid> Load(const std::string& ini, bool allowAlpha = true,
                                           CRasterizerInterface* rasterizer = nullptr)
    {
        auto grid = std::make_unique<CTerrainTypeGrid>();
        // The fixed true has the sections read; the out-of-range test calls the grid directly with
        // false to get the set count alone.
        grid->LoadTextureSets(ini.c_str(), true, allowAlpha, rasterizer);
        return grid;
    }
};

// The rasterizer records formats as plain uint32_t values, so the enum must be cast before the
// lists can be compared.
uint32_t F(GfxFormat f)
{
    return uint32_t(f);
}
} // namespace

// The ini count does not decide how many ground textures are kept: a section asking for 6 yields
// four, and one asking for 0 yields one at low detail. Weights are stored as running sums divided
// by the total, so the last entry ends at 1.
TEST_F(PatchTextureSetTest, GroundTextureCountsFollowTheDetailAndWeightsAccumulate)
{
    // Both sections name the same six files; adding i to the colour makes each texture's content
    // different.
    std::string keys;
    for (int i = 1; i <= 6; ++i)
        keys += "GroundTexture0" + std::to_string(i) + "=" +
                Texture("ground/g" + std::to_string(i) + ".tga", 8, FlatColour(0xFF000000u + i)) +
                "\n";
    // Only one weight is given per section, and entries without a weight key count as 1.
    const std::string ini =
        Ini("[General]\nNumSets=2\n[TextureSet01]\nNumGroundTextures=6\n" + keys +
            "GroundTextureWeight03=2\n[TextureSet02]\nNumGroundTextures=0\n" + keys +
            "GroundTextureWeight01=3\n");

    auto high = Read(ini, "TextureSet01");
    ASSERT_EQ(high->m_GroundTextures.size(), 4u);
    // The total is 5, so the running sums 1, 2, 4 and 5 become 0.2, 0.4, 0.8 and 1.0. Textures 5
    // and 6 were not kept and take no part in the total.
    const float expected[4] = {0.2f, 0.4f, 0.8f, 1.0f}; // weights 1, 1, 2, 1
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(NameOf(high->m_GroundTextures[i]), "g" + std::to_string(i + 1) + ".tga");
        EXPECT_FLOAT_EQ(high->m_GroundTextures[i].m_Weight, expected[i]);
    }

    // This must come before the second read, since the reduced detail is applied while the section
    // is read.
    m_Settings.m_RenderOptions.m_DetailScalar = 0.5f;
    auto low = Read(ini, "TextureSet02");
    ASSERT_EQ(low->m_GroundTextures.size(), 1u);
    EXPECT_EQ(NameOf(low->m_GroundTextures[0]), "g1.tga");
    // The lone entry has weight 3, and 3 / 3 gives 1 whatever the weight was.
    EXPECT_FLOAT_EQ(low->m_GroundTextures[0].m_Weight, 1.0f);
}

// Masks use the same running sums as ground textures: weights 1, 1 and 2 total 4, giving 1/4, 2/4
// and 4/4. Here the mask count in the ini is taken as it stands.
TEST_F(PatchTextureSetTest, WeightsOneOneTwoBecomeQuarterHalfWhole)
{
    const std::string ini =
        Ini("[TextureSet01]\nNumFullMasks=3\nFullMask01=" + Texture("m/a.tga", 8, FullMask) +
            "\nFullMask02=" + Texture("m/b.tga", 8, FullMask) +
            "\nFullMask03=" + Texture("m/c.tga", 8, FullMask) + "\nFullMaskWeight03=2\n");
    auto set = Read(ini, "TextureSet01");
    ASSERT_EQ(set->m_FullMasks.size(), 3u);
    EXPECT_FLOAT_EQ(set->m_FullMasks[0].m_Weight, 0.25f);
    EXPECT_FLOAT_EQ(set->m_FullMasks[1].m_Weight, 0.5f);
    EXPECT_FLOAT_EQ(set->m_FullMasks[2].m_Weight, 1.0f);
}

// A key missing from a set's own section is looked up in [Default], and a key missing from both
// gets a built-in value. The third section is empty, so it shows the fallbacks alone.
TEST_F(PatchTextureSetTest, SectionKeysFallBackToDefault)
{
    const std::string ini = Ini("[Default]\nRotateGroundTextures=1\nUserData=shared\n"
                                "MapColor=10, 200, 255\nIsWalkable=0\n"
                                "[TextureSet01]\nMaterialType=ice\n"
                                "[TextureSet02]\nMaterialType=ice\nName=Rink\nUserData=own\n"
                                "MapColor=1,2,3\n[TextureSet03]\n");
    auto first = Read(ini, "TextureSet01");
    auto second = Read(ini, "TextureSet02");
    auto third = Read(ini, "TextureSet03");
    // The rotate and walkable values come from [Default]; the buildable and four-texture flags
    // appear nowhere in the ini, so these are the built-in values.
    for (const CPatchTextureSet* set : {first.get(), second.get(), third.get()})
    {
        EXPECT_TRUE(set->m_RotateGroundTextures);
        EXPECT_FALSE(set->m_IsWalkable);
        EXPECT_TRUE(set->m_IsBuildable);
        EXPECT_FALSE(set->m_FourTexturesPerPatch);
    }
    EXPECT_EQ(first->m_UserData, "shared");
    EXPECT_EQ(second->m_UserData, "own");
    // The index is pinned as a number as well as through the lookup, so reordering the contact
    // material table fails here.
    EXPECT_EQ(first->m_MaterialIndex, 10);
    EXPECT_EQ(first->m_MaterialIndex, FindContactMaterial("ice"));
    // Without a Name key the set is named after its material type; the second set shows that an
    // explicit Name wins.
    EXPECT_EQ(first->m_Name, "ice");
    EXPECT_EQ(second->m_Name, "Rink");
    // With neither MaterialType nor Name the index is 0 and the name stays empty.
    EXPECT_EQ(third->m_MaterialIndex, 0);
    EXPECT_EQ(third->m_Name, "");
    // The three numbers appear reversed in the CColor initialiser, followed by 255: 10, 200, 255
    // becomes {255, 200, 10, 255}. Blanks after the commas make no difference.
    EXPECT_EQ(first->m_MapColor, (CColor{255, 200, 10, 255}));
    EXPECT_EQ(second->m_MapColor, (CColor{3, 2, 1, 255}));
    // Every set lacks full masks here.
    EXPECT_TRUE(m_Log.Contains("PatchTexture TextureSet02 has no full mask!\n"));
}

// Counts from the ini are limited to the range 0 to 255 before they drive any loop, so a huge or
// negative number neither runs on nor fails the load.
TEST_F(PatchTextureSetTest, OutOfRangeCountsAreCutWithALogLine)
{
    const std::string mask = Texture("m/full.tga", 8, FullMask);
    // Entries 02 to 254 are absent and are skipped without ending the scan, 255 is the last index
    // reached, and 256 exists but lies beyond the cut.
    const std::string ini = Ini(
        "[General]\nNumSets=300\n[TextureSet01]\nNumCornerBlends=100000\nCornerBlend01=" + mask +
            "\nCornerBlend255=" + mask + "\nCornerBlend256=" + mask + "\n",
        "Many.ini");
    auto set = Read(ini, "TextureSet01");
    EXPECT_EQ(set->m_CornerBlends.size(), 2u) << "entries 01 and 255 only";
    EXPECT_TRUE(m_Log.Contains("cut to 255"));

    // One grid is loaded three times in a row, so the zero counts below also show that a new load
    // replaces the sets of the one before.
    CTerrainTypeGrid grid;
    grid.LoadTextureSets(ini.c_str(), false, true); // no squares: no section is read
    EXPECT_EQ(grid.GetTextureSetCount(), 255);
    EXPECT_TRUE(m_Log.Contains("NumSets 300 out of range"));

    // A negative count becomes 0 instead of being cut to 255.
    const std::string negative = Ini("[General]\nNumSets=-4\n", "Negative.ini");
    grid.LoadTextureSets(negative.c_str(), true, true);
    EXPECT_EQ(grid.GetTextureSetCount(), 0);

    // A file that does not exist acts like one with no sets, and the draw order is emptied as
    // well.
    grid.LoadTextureSets((Folder() + "/missing.ini").c_str(), true, true);
    EXPECT_EQ(grid.GetTextureSetCount(), 0);
    EXPECT_TRUE(grid.GetDrawOrder().empty());
}

// Blend masks are shared across the grid, so the first set's masks replace whatever later sets
// name for themselves. Ground with alpha is moved behind the opaque sets in the draw order.
TEST_F(PatchTextureSetTest, LaterSetsDrawTheFirstSetsMasksAndAlphaGroundDrawsLast)
{
    WriteMasks();
    // The second set names this mask as its own, yet the checks below expect it to end up with the
    // first set's masks.
    const std::string other = Texture("other/full.tga", 32, FullMask);
    // The first ground colour has alpha 0x80 and the other two have 0xFF, which is what separates
    // the sets in the draw order. The third set names no masks at all.
    const std::string ini =
        Ini("[General]\nNumSets=3\n[TextureSet01]\nName=Clear\nGroundTexture01=" +
            Texture("ground/clear.tga", 32, FlatColour(0x80FF0000u)) + "\nNumGroundTextures=1\n" +
            MaskKeys() + "[TextureSet02]\nName=Grass\nNumGroundTextures=1\nGroundTexture01=" +
            Texture("ground/grass.tga", 32, FlatColour(0xFF00FF00u)) +
            "\nNumFullMasks=1\nFullMask01=" + other +
            "\n[TextureSet03]\nName=Sand\nNumGroundTextures=1\nGroundTexture01=" +
            Texture("ground/sand.tga", 32, FlatColour(0xFFFFFF00u)) + "\n");
    auto grid = Load(ini);
    ASSERT_EQ(grid->GetTextureSetCount(), 3);
    const CPatchTextureSet& first = *grid->GetTextureSet(0);
    for (int i = 1; i < 3; ++i)
    {
        const CPatchTextureSet& later = *grid->GetTextureSet(i);
        EXPECT_EQ(later.m_BlendAtlas, first.m_BlendAtlas);
        // The later sets point at the first set's atlas without owning it, so that one texture has
        // a single owner at most.
        EXPECT_FALSE(later.m_OwnsBlendAtlas);
        ASSERT_EQ(later.m_FullMasks.size(), first.m_FullMasks.size());
        EXPECT_FLOAT_EQ(later.m_FullMasks[0].m_U0, first.m_FullMasks[0].m_U0);
        EXPECT_EQ(later.m_CornerBlends.size(), 1u);
    }
    // The first set's ground has alpha: it draws after the others, in two
    // passes.
    EXPECT_EQ(grid->GetDrawOrder(), (std::vector<uint32_t>{1, 2, 0}));
    // The rank is the inverse of the order: order {1, 2, 0} puts set 0 at position 2, set 1 at
    // position 0 and set 2 at position 1.
    EXPECT_EQ(grid->GetDrawRank(), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_NE(first.m_PassGroundMaterial, nullptr);
    EXPECT_NE(first.m_PassBlendMaterial, nullptr);
    // An opaque set needs no second pass, so its pass material stays null.
    EXPECT_EQ(grid->GetTextureSet(1)->m_PassGroundMaterial, nullptr);
    // Every entry draws from its atlas.
    EXPECT_EQ(first.m_GroundTextures[0].m_Texture, first.m_GroundAtlas);
    EXPECT_EQ(first.m_FullMasks[0].m_Texture, first.m_BlendAtlas);
}

// A set with one ground texture draws that texture directly, while two or more are packed into a
// new atlas and written to disk. The inner block destroys the grid before the second half reuses
// the same names.
TEST_F(PatchTextureSetTest, GroundAtlasSizesAndTheSingleTextureCase)
{
    WriteMasks();
    const std::string ini =
        Ini("[General]\nNumSets=2\n[Default]\n" + MaskKeys() +
            "[TextureSet01]\nName=Big\nNumGroundTextures=1\nGroundTexture01=" +
            Texture("ground/big.tga", 512, FlatColour(0xFF808080u)) +
            "\n[TextureSet02]\nName=Pair\nNumGroundTextures=2\nGroundTexture01=" +
            Texture("ground/a.tga", 256, FlatColour(0xFFFF0000u)) +
            "\nGroundTexture02=" + Texture("ground/b.tga", 256, FlatColour(0xFF0000FFu)) + "\n");
    {
        auto grid = Load(ini);
        const CPatchTextureSet& big = *grid->GetTextureSet(0);
        // The source texture itself serves as the atlas: it is not owned, its coordinates span 0
        // to 1, and no packed file appears.
        EXPECT_FALSE(big.m_OwnsGroundAtlas);
        EXPECT_EQ(big.m_GroundAtlas->GetTextureBitmap()->GetWidth(), 512u);
        EXPECT_FLOAT_EQ(big.m_GroundTextures[0].m_U0, 0.0f);
        EXPECT_FLOAT_EQ(big.m_GroundTextures[0].m_V1, 1.0f);
        EXPECT_FALSE(std::filesystem::exists(m_Folder.Path() / "ground/PACKED_00_Big.tga"));
        const CPatchTextureSet& pair = *grid->GetTextureSet(1);
        EXPECT_TRUE(pair.m_OwnsGroundAtlas);
        // Two textures 256 wide are placed in an atlas 512 wide, and the first entry ends left of
        // the second.
        EXPECT_EQ(pair.m_GroundAtlas->GetTextureBitmap()->GetWidth(), 512u);
        EXPECT_LT(pair.m_GroundTextures[0].m_U1, pair.m_GroundTextures[1].m_U1);
        EXPECT_TRUE(std::filesystem::exists(m_Folder.Path() / "ground/PACKED_01_Pair.tga"));
    }
    // Low detail reads one ground texture only; a pair read before packs
    // at half size.
    std::filesystem::remove(m_Folder.Path() / "ground/PACKED_01_Pair.tga");
    // The packed file has just been removed, as a leftover one would be found again and no new
    // atlas would be built or owned. The section is read while the detail is still high, so that
    // both textures are kept.
    auto pair = Read(ini, "TextureSet02");
    ASSERT_EQ(pair->m_GroundTextures.size(), 2u);
    m_Settings.m_RenderOptions.m_DetailScalar = 0.2f;
    // No grid numbered this set, so the index is set by hand; it supplies the 01 in the packed
    // file's name.
    pair->m_Index = 1;
    pair->BuildGroundAtlas(true, nullptr);
    ASSERT_TRUE(pair->m_OwnsGroundAtlas);
    EXPECT_EQ(pair->m_GroundAtlas->GetTextureBitmap()->GetWidth(), 128u);
}

// The first load writes both packed files and owns the atlases it built; the second load finds the
// files, leaves them untouched and does not own what it loaded.
TEST_F(PatchTextureSetTest, BlendAtlasIsPremultipliedAndBothFilesAreFoundAgain)
{
    WriteMasks();
    // White with alpha 0x80: premultiplying scales each colour channel by 128 / 255, so 255
    // becomes 128.
    const std::string half = Texture("masks/half.tga", 32, FlatColour(0x80FFFFFFu));
    const std::string ini =
        Ini("[General]\nNumSets=2\n[TextureSet01]\nNumGroundTextures=0\n[TextureSet02]\n"
            "Name=Two Tone\nNumGroundTextures=2\nGroundTexture01=" +
            Texture("ground/a.tga", 32, FlatColour(0xFFFF0000u)) +
            "\nGroundTexture02=" + Texture("ground/b.tga", 32, FlatColour(0xFF0000FFu)) +
            "\nNumFullMasks=1\nFullMask01=" + half + "\n");
    // The number in each name counts from 0. The ground file carries its set's index and name,
    // while the blend file is numbered 00 although the second set owns that atlas.
    const std::filesystem::path blend = m_Folder.Path() / "masks/PACKED_00_BLEND.tga";
    const std::filesystem::path ground = m_Folder.Path() / "ground/PACKED_01_Two Tone.tga";
    {
        auto grid = Load(ini);
        // The first set has no ground textures: no atlas, and it draws nothing.
        EXPECT_EQ(grid->GetTextureSet(0)->m_GroundAtlas, nullptr);
        // The first set has no masks, so the blend atlas is built from the first set that does
        // have one.
        EXPECT_TRUE(grid->GetTextureSet(1)->m_OwnsBlendAtlas);
        EXPECT_TRUE(grid->GetTextureSet(1)->m_OwnsGroundAtlas);
        ASSERT_TRUE(std::filesystem::exists(blend));
        ASSERT_TRUE(std::filesystem::exists(ground));
    }
    // The times are taken after the first grid is gone and before the second load, so any rewrite
    // by that load would show.
    const auto blendTime = std::filesystem::last_write_time(blend);
    const auto groundTime = std::filesystem::last_write_time(ground);
    auto grid = Load(ini);
    const CPatchTextureSet& set = *grid->GetTextureSet(1);
    EXPECT_FALSE(set.m_OwnsBlendAtlas);
    EXPECT_FALSE(set.m_OwnsGroundAtlas);
    EXPECT_EQ(std::filesystem::last_write_time(blend), blendTime);
    EXPECT_EQ(std::filesystem::last_write_time(ground), groundTime);
    // The half-transparent white mask comes back as half grey.
    const CPatchTextureEntry& mask = set.m_FullMasks[0];
    CTextureBitmap* bitmap = set.m_BlendAtlas->GetTextureBitmap();
    // Sampling at the middle of the mask's rectangle keeps clear of its edges, where neighbouring
    // texels could bleed in.
    const uint32_t x = uint32_t((mask.m_U0 + mask.m_U1) * 0.5f * float(bitmap->GetWidth()));
    const uint32_t y = uint32_t((mask.m_V0 + mask.m_V1) * 0.5f * float(bitmap->GetHeight()));
    const CColor texel = bitmap->GetTexel(x, y, 0);
    // One step of tolerance allows for rounding in the multiplication; the alpha itself is kept.
    EXPECT_NEAR(texel.r, 0x80, 1);
    EXPECT_NEAR(texel.a, 0x80, 1);
}

// A set's name becomes part of a file name, so slashes and backslashes in it are replaced by
// underscores. The dots remain, but without separators they no longer climb out of the folder.
TEST_F(PatchTextureSetTest, UnsafeSetNamesStayInTheTextureFolder)
{
    WriteMasks();
    // Two ground textures are needed here, because a single one would be used directly and no
    // packed file would be written.
    const std::string ini =
        Ini("[General]\nNumSets=1\n[TextureSet01]\nName=../../escape\\x\n" + MaskKeys() +
            "NumGroundTextures=2\nGroundTexture01=" + Texture("ground/a.tga", 16, FlatColour(~0u)) +
            "\nGroundTexture02=" + Texture("ground/b.tga", 16, FlatColour(~0u)) + "\n");
    auto grid = Load(ini);
    EXPECT_TRUE(std::filesystem::exists(m_Folder.Path() / "ground/PACKED_00_.._.._escape_x.tga"));
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Path().parent_path() / "escape\\x.tga"));
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Path() / "escape_x.tga"));
}

TEST_F(PatchTextureSetTest, DeviceTextureFormatsFollowAlphaAndDetail)
{
    WriteMasks();
    const std::string ini = Ini("[General]\nNumSets=2\n[Default]\n" + MaskKeys() +
                                "[TextureSet01]\nNumGroundTextures=1\nGroundTexture01=" +
                                Texture("ground/alpha.tga", 32, FlatColour(0x80FF0000u)) +
                                "\n[TextureSet02]\nNumGroundTextures=1\nGroundTexture01=" +
                                Texture("ground/solid.tga", 32, FlatColour(0xFF00FF00u)) + "\n");
    // Declared before the grid, so it is destroyed after it and stays valid for as long as the
    // grid could use it.
    FormatRecordingRasterizer rasterizer;
    // Ground with alpha where the terrain does not allow it: opaque.
    auto grid = Load(ini, false, &rasterizer);
    const CPatchTextureSet& alpha = *grid->GetTextureSet(0);
    EXPECT_EQ(alpha.m_GroundAtlas->GetBlendMode(), 256u);
    // With alpha disallowed the set is treated as opaque, so no material for a second pass is
    // made.
    EXPECT_EQ(alpha.m_PassGroundMaterial, nullptr);
    const std::vector<uint32_t>* formats = rasterizer.FormatsFor(alpha.m_GroundAtlas);
    ASSERT_NE(formats, nullptr);
    // The texture itself has alpha, so DXT1 is left out.
    EXPECT_EQ(*formats, (std::vector<uint32_t>{F(GfxFormat::R8G8B8), F(GfxFormat::R5G6B5),
                                               F(GfxFormat::X1R5G5B5)}));
    formats = rasterizer.FormatsFor(grid->GetTextureSet(1)->m_GroundAtlas);
    ASSERT_NE(formats, nullptr);
    // Fully opaque ground may be compressed, so DXT1 is offered too, as the last choice.
    EXPECT_EQ(formats->back(), F(GfxFormat::DXT1));
    formats = rasterizer.FormatsFor(alpha.m_BlendAtlas);
    ASSERT_NE(formats, nullptr);
    // Blend masks depend on their alpha channel, so a format with eight bits of alpha leads the
    // list.
    EXPECT_EQ(formats->front(), F(GfxFormat::A8R8G8B8));
    // The ini order is kept: ground with alpha is not moved to the end when the terrain does not
    // allow alpha.
    EXPECT_EQ(grid->GetDrawOrder(), (std::vector<uint32_t>{0, 1}));
}

// Damaged input must not stop the load: the grid keeps the sets it could count, and a set keeps
// the ground textures that could be loaded.
TEST_F(PatchTextureSetTest, BrokenGroundInfoLoadsWhatItCan)
{
    WriteMasks();
    const std::string red = Texture("ground/red.tga", 16, FlatColour(0xFFFF0000u));
    // Plain text saved under a texture's extension, so the file is found but cannot be decoded.
    const std::string notATexture = Ini("just words\n", "ground/words.tga");
    // m_Sets is the exact set count, while m_Grounds is 1 if any ground texture survives and 0 if
    // none does.
    struct Case
    {
        const char* m_What;
        std::string m_Text;
        int m_Sets;
        size_t m_Grounds;
    };
    // The first text gives its length of 8 explicitly, because it starts with a zero byte and
    // would otherwise be taken as an empty string.
    const Case cases[] = {
        {"binary noise", std::string("\x00\xFF[\x01]=\x7F\n", 8), 0, 0},
        {"a count that is no number", "[General]\nNumSets=lots\n", 0, 0},
        {"a section header never closed", "[General\nNumSets=2\n", 0, 0},
        {"a texture that is not one",
         "[General]\nNumSets=1\n[TextureSet01]\n"
         "NumGroundTextures=1\nGroundTexture01=" +
             notATexture + "\n",
         1, 0},
        {"a missing texture and a folder",
         "[General]\nNumSets=1\n[TextureSet01]\n"
         "NumGroundTextures=2\nGroundTexture01=" +
             Folder() + "/nothing.tga\nGroundTexture02=" + Folder() + "\n",
         1, 0},
        {"weights that are no numbers",
         "[General]\nNumSets=1\n[TextureSet01]\n"
         "NumGroundTextures=2\nGroundTexture01=" +
             red + "\nGroundTextureWeight01=nan\nGroundTexture02=" + red +
             "\nGroundTextureWeight02=-1e40\nMapColor=x, y\n",
         1, 1},
    };
    for (const Case& c : cases)
    {
        // Each case overwrites the same file, so the cases must run one after the other.
        const std::string ini = Ini(c.m_Text, "Broken.ini");
        auto grid = Load(ini);
        ASSERT_EQ(grid->GetTextureSetCount(), c.m_Sets) << c.m_What;
        // Cases that expect no sets stop here, since there is no set 0 to look at.
        if (c.m_Sets)
        {
            const CPatchTextureSet& set = *grid->GetTextureSet(0);
            // Both ground entries name the one texture: the data set shares it.
            EXPECT_EQ(set.m_GroundTextures.empty() ? 0u : 1u, c.m_Grounds) << c.m_What;
            EXPECT_EQ(set.m_GroundAtlas != nullptr, c.m_Grounds != 0) << c.m_What;
            // A set keeps its place in the draw order even when none of its ground textures
            // loaded.
            EXPECT_EQ(grid->GetDrawOrder(), std::vector<uint32_t>{0}) << c.m_What;
        }
    }
}

// One texture plays two parts: the first set draws it directly as its atlas, and the second set
// packs it as a source. Dropping it after packing would leave the first set pointing at a texture
// that is gone.
TEST_F(PatchTextureSetTest, ATextureOneSetDrawsDirectlyStaysWhenAnotherPacksIt)
{
    WriteMasks();
    const std::string shared = Texture("ground/shared.tga", 32, FlatColour(0xFF336699u));
    const std::string ini =
        Ini("[General]\nNumSets=2\n[Default]\n" + MaskKeys() +
            "[TextureSet01]\nNumGroundTextures=1\nGroundTexture01=" + shared +
            "\n[TextureSet02]\nName=Pair\nNumGroundTextures=2\nGroundTexture01=" + shared +
            "\nGroundTexture02=" + Texture("ground/other.tga", 32, FlatColour(0xFF000000u)) + "\n");
    auto grid = Load(ini);
    // The sources are unloaded, but not the one that is the first set's atlas.
    const CPatchTextureSet& single = *grid->GetTextureSet(0);
    ASSERT_NE(single.m_GroundAtlas, nullptr);
    EXPECT_EQ(single.m_GroundAtlas->GetTextureBitmap()->GetTexel(3, 3, 0).GetWord(), 0xFF336699u);
    // The data set must still list the texture under its path, as the same object the first set
    // points at.
    EXPECT_EQ(m_DataSet.GetObjectByName(shared.c_str()), single.m_GroundAtlas);
    EXPECT_TRUE(grid->GetTextureSet(1)->m_OwnsGroundAtlas);
}
