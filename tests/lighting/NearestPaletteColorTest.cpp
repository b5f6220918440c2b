#include "lighting/NearestPaletteColor.h"

#include <gtest/gtest.h>

TEST(NearestPaletteColor, LeastSquaredDistanceOverFourChannels)
{
    const uint32_t palette[] = {0x00000000u, 0xFFFF0000u, 0xFF00FF00u, 0x80FF0000u, 0xFFFFFFFFu};
    struct Case
    {
        uint32_t color;
        int32_t expected;
    };
    const Case cases[] = {
        {0xFFFF0000u, 1}, {0xFFF01010u, 1},
        {0x90F00000u, 3}, // alpha counts as much as any channel
        {0xFF10E010u, 2}, {0xFFEEEEEEu, 4},
        {0x00FFFFFFu, 0}, // alpha 0 matches as transparent black
        {0x01FFFFFFu, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindNearestPaletteColor(palette, 5, c.color), c.expected) << std::hex << c.color;

    // The first of equally near entries wins.
    const uint32_t twins[] = {0xFF202020u, 0xFF202020u};
    EXPECT_EQ(FindNearestPaletteColor(twins, 2, 0xFF000000u), 0);
    EXPECT_EQ(FindNearestPaletteColor(palette, 0, 0xFF000000u), -1);
    EXPECT_EQ(FindNearestPaletteColor(nullptr, 3, 0xFF000000u), -1);
}
