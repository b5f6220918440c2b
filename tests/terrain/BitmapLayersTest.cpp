/*
 * Checks how terrain layers become paintable bitmaps and how painted pixels travel back. For
 * ground, a type grid is turned into a texture, the tests rewrite its pixels by hand, ApplyRect
 * carries palette colours back into the grid, and Save writes the image and the cache. For
 * foliage, BuildFoliageLayers splits the reader's map into one layer for each type, and a stroke
 * makes the level replace the foliage in a world box. The level is a fake and the editor a
 * recorder, so results are read from what they logged. The foliage tests also touch global state:
 * the world data set and the decoration creation table.
 */
#include "terrain/BitmapLayers.h"

#include "assets/SourceDataSet.h"
#include "mesh/Material.h"
#include "terrain/PatchTextureSet.h"
#include "tests/support/TempDir.h"
#include "tests/terrain/LayerFixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace layer_test;

namespace
{
// A 100 x 60 type grid of three ground types, all of type 1.
class GroundLayer : public testing::Test
{
protected:
    void SetUp() override
    {
        // The sides differ and neither is a power of two, so the bitmap has a margin both to the
        // right of the grid and below it.
        m_Grid.Resize(100, 60);
        const uint32_t colours[3] = {0xFF102030u, 0xFF00C800u, 0xFF808080u};
        const char* names[3] = {"Sand", "Grass", "Rock"};
        for (int i = 0; i < 3; ++i)
        {
            auto set = std::make_unique<CPatchTextureSet>();
            set->m_MapColor = CColor::FromWord(colours[i]);
            set->m_Name = names[i];
            m_Grid.AddTextureSet(std::move(set));
        }
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                m_Grid.SetSquareType(x, y, 1, false, true);
        // The level gets only the address of the fixture's grid. m_Grid is declared before m_Level
        // and so is destroyed after it.
        m_Level.m_pTypeGrid = &m_Grid;
    }

    CTerrainTypeGrid m_Grid;
    FakeLevel m_Level;
    RecordingEditor m_Editor;
};
} // namespace

TEST_F(GroundLayer, BitmapIsAPowerOfTwoSquareWhiteBeyondTheGrid)
{
    CGroundBitmapLayerDescriptor layer(&m_Level);
    ASSERT_EQ(layer.PaletteSize(), 3);
    EXPECT_EQ(layer.PaletteEntry(2)->m_Name, "Rock");
    EXPECT_EQ(layer.PaletteEntry(3), nullptr);
    EXPECT_EQ(layer.PaletteEntry(-1), nullptr);
    layer.LoadIntoEditor(m_Editor);
    CMaterial* texture = layer.GetTexture();
    ASSERT_NE(texture, nullptr);
    // 128 is the smallest power of two that holds 100 columns. The 60 rows would fit in 64, but
    // the bitmap is square, so the longer side decides.
    EXPECT_EQ(texture->GetTextureBitmap()->GetWidth(), 128u);
    EXPECT_EQ(texture->GetTextureBitmap()->GetHeight(), 128u);
    EXPECT_EQ(layer.GetWidth(), 100);
    EXPECT_EQ(layer.GetHeight(), 60);
    EXPECT_EQ(Pixel(texture, 0, 0), 0xFF00C800u);
    EXPECT_EQ(Pixel(texture, 99, 59), 0xFF00C800u);
    // Column 100 and row 60 are the first ones past the grid, so an off-by-one in the fill shows
    // here.
    EXPECT_EQ(Pixel(texture, 100, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(texture, 0, 60), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(texture, 127, 127), 0xFFFFFFFFu);
    ASSERT_EQ(m_Editor.m_Offers.size(), 3u);
    EXPECT_EQ(m_Editor.m_Offers[0].name, "Sand");
    EXPECT_FLOAT_EQ(m_Editor.m_Offers[1].rgba[1], 200.0f / 255.0f);

    float rgba[4];
    // The far corner must map to square (99, 59), whose green is 200. Scaling by the 128 of the
    // bitmap would land on white, with green 1.0.
    layer.SampleColour(1.0f, 1.0f, rgba);
    EXPECT_FLOAT_EQ(rgba[1], 200.0f / 255.0f) << "the last square, not the margin";
}

TEST_F(GroundLayer, PaintingSetsTypesOnlyForPaletteColoursInsideTheGrid)
{
    CGroundBitmapLayerDescriptor layer(&m_Level);
    layer.LoadIntoEditor(m_Editor);
    CMaterial* texture = layer.GetTexture();
    // An unknown colour, and a known one in the margin (also a negative x).
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            Pixel(texture, x, y) = x < 100 && y < 60 ? 0xFF123456u : 0xFF808080u;
    // The rectangle is in bitmap pixels and reaches past the grid on three sides, so it has to be
    // clipped to columns 0-99 and rows 0-59. Column 99 is checked in full because it borders the
    // margin, which holds the colour of Rock.
    layer.ApplyRect({-5, 0, 127, 127});
    for (int y = 0; y < 60; ++y)
        EXPECT_EQ(m_Grid.GetType(99, y), 1) << y;
    EXPECT_EQ(m_Grid.GetType(0, 0), 1);

    Pixel(texture, 99, 59) = 0xFF808080u;
    Pixel(texture, 3, 4) = 0xFF102030u;
    // The corners come in reverse order and must still span the whole bitmap. The other pixels
    // inside the grid keep the unknown colour, which is why square (98, 59) stays type 1.
    layer.ApplyRect({127, 127, 0, 0});
    EXPECT_EQ(m_Grid.GetType(99, 59), 2);
    EXPECT_EQ(m_Grid.GetType(3, 4), 0);
    EXPECT_EQ(m_Grid.GetType(98, 59), 1);
}

TEST_F(GroundLayer, SaveWritesTheGridPartAndTheCacheAndReportsFailures)
{
    testing_support::ScopedWorkingDir dir;
    CGroundBitmapLayerDescriptor layer(&m_Level);
    EXPECT_FALSE(layer.Save(nullptr)) << "no ground map key";
    layer.LoadIntoEditor(m_Editor);
    m_Level.m_Keys["ProceduralGroundMap"] = "ground.TGA";
    m_Level.m_Keys["ProceduralGroundCache"] = "ground.cache";
    EXPECT_TRUE(layer.Save(nullptr));
    EXPECT_EQ(m_Level.m_CacheWrites, std::vector<std::string>{"ground.cache"});
    CMaterial reloaded;
    ASSERT_TRUE(reloaded.LoadImageFile("ground.TGA", 0));
    // The margin is cut off on saving: the 128 x 128 texture becomes a 100 x 60 image, one pixel
    // for each square.
    EXPECT_EQ(reloaded.GetTextureBitmap()->GetWidth(), 100u);
    EXPECT_EQ(reloaded.GetTextureBitmap()->GetHeight(), 60u);

    EXPECT_TRUE(layer.Save("painted.tga"));
    EXPECT_FALSE(layer.Save("no_such_folder/painted.tga"));
    // The same image name was written successfully above, so the false below can only come from
    // the cache.
    m_Level.m_bCacheWriteWorks = false;
    EXPECT_FALSE(layer.Save("painted.tga")) << "a failed cache write is reported";
}

namespace
{
// A reader with foliage types red, green-ish and blue.
class FoliageLayers : public testing::Test
{
protected:
    void SetUp() override
    {
        // The entries are added out of colour order on purpose. The layers come out by colour
        // value: 0x0000FF, 0x20A020, 0xFF0000.
        m_Reader.AddColorEntry(MakeEntry(0x0000FF, "Rocks"));
        m_Reader.AddColorEntry(MakeEntry(0xFF0000, "Meadow"));
        m_Reader.AddColorEntry(MakeEntry(0x20A020, "Reeds"));
        m_Level.m_pReader = &m_Reader;
        m_Level.m_Keys["ProceduralFoliageMap"] = "levels/foliage.Mob";
    }
    // The data set belongs to the body of a single test, so the global pointer must not carry over
    // into the next one.
    void TearDown() override { SetWorldDataSet(nullptr); }

    CTerrainDecorationReader m_Reader;
    FakeLevel m_Level;
};
} // namespace

TEST_F(FoliageLayers, WithoutMapsEachTypeGetsAnEmpty512Layer)
{
    CFoliageLayerGroup group(&m_Level);
    ASSERT_TRUE(BuildFoliageLayers(m_Level, group));
    // The group is named after the map key, with the folder kept and the extension dropped.
    EXPECT_EQ(group.GetName(), "levels/foliage");
    ASSERT_EQ(group.GetLayerCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* layer = static_cast<CFoliageBitmapLayerDescriptor*>(group.GetLayer(i));
        EXPECT_EQ(layer->m_FoliageType, i);
        // The reader has loaded no map to take a size from, so the side falls back to 512.
        EXPECT_EQ(layer->GetWidth(), 512);
        EXPECT_FALSE(layer->HasContent());
        EXPECT_EQ(layer->GetGroup(), &group);
    }
    EXPECT_EQ(group.GetLayer(0)->GetName(), "Rocks");

    // A trailing wildcard goes together with the extension, and the case of .tga does not matter.
    // With another extension the group keeps the name it had, yet the layers are still built.
    const struct
    {
        const char* key;
        const char* name;
    } names[] = {{"maps/foliage*.tga", "maps/foliage"},
                 {"maps/foliage.TGA", "maps/foliage"},
                 {"maps/foliage.png", "kept"}};
    for (const auto& n : names)
    {
        CBitmapLayerGroup named(&m_Level);
        named.SetName("kept");
        m_Level.m_Keys["ProceduralFoliageMap"] = n.key;
        ASSERT_TRUE(BuildFoliageLayers(m_Level, named));
        EXPECT_EQ(named.GetName(), n.name) << n.key;
    }
    // Without a map key there is nothing to build from: the call fails and leaves the group empty.
    m_Level.m_Keys.clear();
    CBitmapLayerGroup none(&m_Level);
    EXPECT_FALSE(BuildFoliageLayers(m_Level, none));
    EXPECT_EQ(none.GetLayerCount(), 0);
}

TEST_F(FoliageLayers, MapPixelsGoToTheLayerOfTheTypeTheyMatch)
{
    // A map asset of the data set: 5 off in red finds "Meadow", 8 off does
    // not; alpha comes along.
    CSourceDataSet dataSet;
    SetWorldDataSet(&dataSet);
    CMaterial* map = MakeImage(4, 2, 0u).release();
    // Red 0xFA is 250, 5 below Meadow's 255, and 0xF7 is 247, 8 below. The low alpha of 0x40 shows
    // whether alpha is copied or replaced.
    Pixel(map, 0, 0) = 0x40FA0000u;
    Pixel(map, 1, 0) = 0x40F70000u;
    Pixel(map, 2, 1) = 0xFF0000FFu;
    dataSet.AddObject(map, false);
    // The reader finds its map by this name, so the registration and SetMapName must both come
    // before LoadMapTextures.
    dataSet.RegisterReferenceName(map, "foliage.tga");
    m_Reader.SetMapName("foliage.tga");
    m_Reader.LoadMapTextures();
    ASSERT_EQ(m_Reader.GetMapTextures().size(), 1u);

    m_Level.m_Keys["ProceduralFoliageMap"] = "foliage.tga";
    CFoliageLayerGroup group(&m_Level);
    ASSERT_TRUE(BuildFoliageLayers(m_Level, group));
    ASSERT_EQ(group.GetLayerCount(), 3);
    CMaterial* rocks = group.GetLayer(0)->GetTexture();
    // Sorted by colour: rocks, reeds, meadow.
    CMaterial* meadow = group.GetLayer(2)->GetTexture();
    EXPECT_EQ(group.GetLayer(0)->GetWidth(), 4) << "the largest map side";
    EXPECT_EQ(Pixel(meadow, 0, 0), 0x40FA0000u);
    // A pixel that matches no type is dropped, not given to the nearest one.
    EXPECT_EQ(Pixel(meadow, 1, 0), 0u);
    EXPECT_EQ(Pixel(rocks, 2, 1), 0xFF0000FFu);
    EXPECT_TRUE(group.GetLayer(2)->HasContent());
    EXPECT_FALSE(group.GetLayer(1)->HasContent());

    RecordingEditor editor;
    group.GetLayer(2)->LoadIntoEditor(editor);
    EXPECT_EQ(editor.m_Clears, 1);
    // The editor is handed the type's own pure red, not the 250 red or the 0x40 alpha found in the
    // map.
    EXPECT_EQ(editor.m_Selected, (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(FoliageLayers, ALayerPointGoesToTheWorldAndBack)
{
    // The grid's frame scales (100 by 50): the way back is no rigid inverse.
    CTerrainTypeGrid grid;
    grid.Resize(4, 4);
    grid.SetBounds({{20.0f, 10.0f, 0.0f}, {120.0f, 60.0f, 10.0f}});
    m_Level.m_pTypeGrid = &grid;
    CFoliageBitmapLayerDescriptor layer(&m_Level);
    for (const CVector3 point :
         {CVector3{0.0f, 0.0f, 0.0f}, CVector3{0.25f, 0.75f, 0.0f}, CVector3{1.0f, 1.0f, 0.0f}})
    {
        const CVector3 world = layer.GetLayerToWorld().TransformPoint(point);
        EXPECT_NEAR(world.x, grid.GetUnitToWorld().TransformPoint(point).x, 1e-3f);
        // Transposing the rotation part, as for a rigid frame, would multiply by the scale of 100
        // a second time instead of dividing by it.
        const CVector3 back = layer.GetWorldToLayer().TransformPoint(world);
        EXPECT_NEAR(back.x, point.x, 1e-5f) << point.x << ", " << point.y;
        EXPECT_NEAR(back.y, point.y, 1e-5f) << point.x << ", " << point.y;
    }
}

TEST_F(FoliageLayers, StrokesReplaceFoliageUnderTheRectangleWithEveryLayersMap)
{
    CTerrainTypeGrid grid;
    grid.Resize(4, 4);
    grid.SetBounds({{0.0f, 0.0f, 0.0f}, {100.0f, 50.0f, 10.0f}});
    m_Level.m_pTypeGrid = &grid;
    CFoliageLayerGroup group(&m_Level);
    ASSERT_TRUE(BuildFoliageLayers(m_Level, group));
    CBitmapLayerDescriptor* layer = group.GetLayer(1);

    layer->BeginStroke();
    // Imposters are switched off in the global creation table for the length of a stroke.
    // EndStroke must follow, as it switches them on again and offers imposters to the level once.
    EXPECT_FALSE(GetDecorationCreationTable().m_bDecorationsUseImposters);
    layer->ApplyRect({256, 0, 512, 256});
    layer->EndStroke();
    EXPECT_TRUE(GetDecorationCreationTable().m_bDecorationsUseImposters);
    EXPECT_EQ(m_Level.m_ImposterOffers, 1);
    ASSERT_EQ(m_Level.m_FoliageBoxes.size(), 1u);
    const CBox& box = m_Level.m_FoliageBoxes[0];
    // Pixels are divided by the layer's side of 512: 256 gives 0.5 and 512 gives 1, so the box
    // runs from (0.5, 0) to (1, 0.5) in the grid's unit frame.
    const CVector3 a = grid.GetUnitToWorld().TransformPoint({0.5f, 0.0f, 0.0f});
    const CVector3 b = grid.GetUnitToWorld().TransformPoint({1.0f, 0.5f, 0.0f});
    EXPECT_FLOAT_EQ(box.min.x, a.x);
    EXPECT_FLOAT_EQ(box.max.y, b.y);
    // The box is open downwards, so foliage is caught at whatever height it stands.
    EXPECT_LT(box.min.z, -1e38f);
    // Replacing clears the box of all types, so the level needs the maps of all three layers, not
    // just the painted one.
    EXPECT_EQ(m_Level.m_FoliageMaps.size(), 3u);

    CFoliageBitmapLayerDescriptor loose(&m_Level);
    loose.ApplyRect({0, 0, 1, 1});
    EXPECT_EQ(m_Level.m_FoliageBoxes.size(), 1u) << "a layer without a group places nothing";
}
