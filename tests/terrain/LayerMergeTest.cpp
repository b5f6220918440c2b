/*
 * Checks the operations that merge a brush image and a layer image into an output, going from the
 * encoding of one fraction through the combination of single pixels to whole rectangles. The
 * foliage merge works pixel by pixel, while the terrain merge reads one sample every 3 pixels and
 * paints the 3 x 3 block around it. Both take inclusive rectangles and answer false when nothing
 * can be merged.
 */
#include "terrain/LayerMergeOps.h"

#include "tests/terrain/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace layer_test;

TEST(LayerMerge, FractionsEncodeAsOpaqueColours)
{
    // The fraction spans all 24 colour bits: 0.5 * 0xFFFFFF is 8388607.5, cut to 0x7FFFFF below a
    // full alpha byte. Values outside 0 to 1 are clamped first.
    const struct
    {
        float f;
        uint32_t colour;
    } cases[] = {{0.5f, 0xFF7FFFFFu},
                 {-0.1f, 0xFF000000u},
                 {1.2f, 0xFFFFFFFFu},
                 {0.0f, 0xFF000000u},
                 {1.0f, 0xFFFFFFFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(EncodeFractionAsOpaqueColor(c.f), c.colour) << c.f;
}

TEST(LayerMerge, FoliageBrushColourPicksTheKindAndStrengthTheDensity)
{
    CFoliageMergeOp op;
    const uint32_t layer = 0x80112233u;
    // Colour 0 keeps the layer pixel whatever the brush alpha.
    EXPECT_EQ(op.Combine(0xFF000000u, layer, 1.0f), layer);
    EXPECT_EQ(op.Combine(0x00000000u, layer, 0.0f), layer);
    // A full brush reaches the strength; a half brush goes half way.
    EXPECT_EQ(op.Combine(0xFFFF0000u, layer, 1.0f), 0xFFFF0000u);
    // Alpha is the density. From 0, a full brush at strength 0.5 gives 127.5, kept as 0x7F; below,
    // a brush alpha of 0x80 moves it 128/255 of the way to 255, which is 0x80.
    EXPECT_EQ(op.Combine(0xFFFF0000u, 0x00000000u, 0.5f), 0x7FFF0000u);
    EXPECT_EQ(op.Combine(0x80FF0000u, 0x00000000u, 1.0f), 0x80FF0000u);
    // Lowering the density of a pixel that has some.
    EXPECT_EQ(op.Combine(0xFF00FF00u, 0xC8000000u, 0.0f), 0x0000FF00u);
}

TEST(LayerMerge, PlainAndFoliageApplyStayInsideTheRectangleAndRefuseMissingImages)
{
    auto brush = MakeImage(8, 8, 0xFFFF0000u);
    auto layer = MakeImage(8, 8, 0x00000000u);
    auto output = MakeImage(8, 8, 0x12345678u);
    CFoliageMergeOp op;
    // The corners are given high end first, and both ends count: x 2 to 5 and y 1 to 4 change, 16
    // pixels in all.
    ASSERT_TRUE(op.Apply({5, 4, 2, 1}, brush.get(), layer.get(), output.get(), 1.0f));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Pixel(output.get(), x, y),
                      x >= 2 && x <= 5 && y >= 1 && y <= 4 ? 0xFFFF0000u : 0x12345678u)
                << x << "," << y;
    EXPECT_TRUE(output->GetTextureBitmap()->GetFlags() & CTextureBitmap::kPixelsChanged);

    CMaterial empty;
    auto narrow = MakeImage(4, 8, 0u);
    // Refused in turn: a null brush, a layer without pixels, and an output narrower than the other
    // images.
    EXPECT_FALSE(op.Apply({0, 0, 1, 1}, nullptr, layer.get(), output.get(), 1.0f));
    EXPECT_FALSE(op.Apply({0, 0, 1, 1}, brush.get(), &empty, output.get(), 1.0f));
    EXPECT_FALSE(op.Apply({0, 0, 1, 1}, brush.get(), layer.get(), narrow.get(), 1.0f));

    // The output is prepared as a zeroed image of the layer's size.
    CMaterial prepared;
    op.PrepareOutput(layer.get(), &prepared);
    ASSERT_NE(prepared.GetTextureBitmap(), nullptr);
    EXPECT_EQ(prepared.GetTextureBitmap()->GetWidth(), 8u);
    EXPECT_EQ(Pixel(&prepared, 3, 3), 0u);
}

TEST(LayerMerge, TerrainBrushPaintsWholeBlocksAroundOpaqueSamples)
{
    auto brush = MakeImage(12, 12, 0xFFFFFFFFu);
    auto layer = MakeImage(12, 12, 0xFF000000u);
    auto output = MakeImage(12, 12, 0x00000000u);
    // The sample (3, 3) is transparent, its neighbours opaque.
    Pixel(brush.get(), 3, 3) = 0x00FFFFFFu;
    CTerrainMergeOp op;
    // Samples at 0, 3 and 6 fall inside 0 to 7 on each axis. The block of 0 would start at -1 and
    // is cut to 0..1; the block of 6 ends at 7, so 8 stays untouched.
    ASSERT_TRUE(op.Apply({0, 0, 7, 7}, brush.get(), layer.get(), output.get(), 1.0f));
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x)
            EXPECT_EQ(Pixel(output.get(), x, y), 0u) << x << "," << y;
    // The sample (6, 6) paints its block 5..7 white; (0, 0) its part inside.
    EXPECT_EQ(Pixel(output.get(), 5, 7), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(output.get(), 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(output.get(), 8, 8), 0u);
}

TEST(LayerMerge, TerrainRectangleEndsAtTheLastSampleInsideTheImage)
{
    // 100 pixels: samples 0, 3, ..., 99.
    const struct
    {
        int32_t x1;
        int32_t lastPainted;
    } cases[] = {{102, 99}, {98, 97}, {99, 99}, {200, 99}};
    // An end of 98 has 96 as its last sample, painted up to 97. Ends of 102 and 200 fall back to
    // sample 99, whose block 98..100 is cut at the image's edge.
    for (const auto& c : cases)
    {
        auto brush = MakeImage(100, 4, 0xFFFFFFFFu);
        auto layer = MakeImage(100, 4, 0xFF000000u);
        auto output = MakeImage(100, 4, 0u);
        CTerrainMergeOp op;
        ASSERT_TRUE(op.Apply({90, 0, c.x1, 0}, brush.get(), layer.get(), output.get(), 1.0f));
        // Sample 90 paints from 89, so the scan starts one pixel earlier to see the left border
        // too.
        for (int x = 88; x < 100; ++x)
            EXPECT_EQ(Pixel(output.get(), x, 0) != 0u, x >= 89 && x <= c.lastPainted)
                << "to " << c.x1 << " at " << x;
    }
    auto brush = MakeImage(4, 4, 0xFFFFFFFFu);
    auto layer = MakeImage(4, 4, 0u);
    CTerrainMergeOp op;
    // A rectangle wholly left of the image holds no sample to paint.
    EXPECT_FALSE(op.Apply({-9, 0, -5, 0}, brush.get(), layer.get(), layer.get(), 1.0f));
}
