// Where the back buffer shows in the window, and how window points reach it.
#include "platform/gfx/GfxPlacement.h"

#include <gtest/gtest.h>

namespace
{
struct PlacementCase
{
    const char* what;
    uint32_t pictureWidth, pictureHeight;
    int32_t areaWidth, areaHeight;
    platform::GfxRect placed;
};

TEST(GfxPlacement, ThePictureFillsTheAreaWithItsShapeKept)
{
    const PlacementCase cases[] = {
        {"same size, one to one", 800, 600, 800, 600, {0, 0, 800, 600}},
        {"twice as large, same shape", 800, 600, 1600, 1200, {0, 0, 1600, 1200}},
        {"smaller area, same shape", 1600, 1200, 800, 600, {0, 0, 800, 600}},
        {"wide display: bars left and right", 800, 600, 1920, 1080, {240, 0, 1680, 1080}},
        {"tall area: bars above and below", 800, 600, 800, 800, {0, 100, 800, 700}},
        {"odd leftover", 4, 3, 801, 600, {0, 0, 800, 600}},
        {"no picture", 0, 600, 800, 600, {0, 0, 0, 0}},
        {"no area", 800, 600, 0, 600, {0, 0, 0, 0}},
    };
    for (const PlacementCase& c : cases)
    {
        const platform::GfxRect placed =
            platform::GfxPlacePicture(c.pictureWidth, c.pictureHeight, c.areaWidth, c.areaHeight);
        EXPECT_EQ(placed.Left, c.placed.Left) << c.what;
        EXPECT_EQ(placed.Top, c.placed.Top) << c.what;
        EXPECT_EQ(placed.Right, c.placed.Right) << c.what;
        EXPECT_EQ(placed.Bottom, c.placed.Bottom) << c.what;
    }
}

TEST(GfxPlacement, AreaPointsMapToPicturePointsAndBack)
{
    // An 800 x 600 picture shown on a 1600 x 1200 window made for a display
    // it does not match: a click at the window's middle is the picture's.
    const platform::GfxRect doubled = platform::GfxPlacePicture(800, 600, 1600, 1200);
    float x = 800.0f;
    float y = 600.0f;
    platform::GfxAreaToPicture(doubled, 800, 600, x, y);
    EXPECT_FLOAT_EQ(x, 400.0f);
    EXPECT_FLOAT_EQ(y, 300.0f);

    // Between bars: the bar's edge is the picture's edge, a bar lies outside.
    const platform::GfxRect wide = platform::GfxPlacePicture(800, 600, 1920, 1080);
    x = 240.0f;
    y = 1080.0f;
    platform::GfxAreaToPicture(wide, 800, 600, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 600.0f);
    x = 100.0f;
    y = 0.0f;
    platform::GfxAreaToPicture(wide, 800, 600, x, y);
    EXPECT_LT(x, 0.0f);

    for (const float start : {0.0f, 123.5f, 799.0f})
    {
        x = start;
        y = start * 0.75f;
        platform::GfxPictureToArea(wide, 800, 600, x, y);
        platform::GfxAreaToPicture(wide, 800, 600, x, y);
        EXPECT_NEAR(x, start, 0.001f);
        EXPECT_NEAR(y, start * 0.75f, 0.001f);
    }

    // An empty placement leaves the point alone.
    x = 5.0f;
    y = 6.0f;
    platform::GfxAreaToPicture(platform::GfxRect{}, 800, 600, x, y);
    platform::GfxPictureToArea(platform::GfxRect{}, 800, 600, x, y);
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(y, 6.0f);
}
} // namespace
