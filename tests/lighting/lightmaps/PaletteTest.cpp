#include "lighting/lightmaps/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace
{
// Distinct opaque colours spread over the cube.
std::vector<uint32_t> Colours(uint32_t count)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(0xFF000000u | (i * 0x9E3779B1u >> 8 & 0xFFFFFF));
    return out;
}
} // namespace

TEST(Palette, CountsAndKeepsFewColours)
{
    CPaletteBuilder builder;
    // Alpha below 4 counts as transparent black; alpha 4 is itself.
    const uint32_t rows[2][3] = {{0x03FFFFFFu, 0x04000000u, 0xFF102030u},
                                 {0xFF102030u, 0x00ABCDEFu, 0xFFFFFFFFu}};
    builder.AddPixels(&rows[0][0], 2, 2, sizeof(rows[0])); // two of three per row
    const auto& histogram = builder.GetHistogram();
    EXPECT_EQ(histogram.size(), 3u);
    EXPECT_EQ(histogram.at(0u), 2u);
    EXPECT_EQ(histogram.at(0x04000000u), 1u);
    EXPECT_EQ(histogram.at(0xFF102030u), 1u);

    // Ten colours and room for 256: all of them, ascending.
    CPaletteBuilder ten;
    std::vector<uint32_t> colours = Colours(10);
    ten.AddPixels(colours.data(), 10, 1, 40);
    const auto palette = ten.BuildPalette(256);
    std::vector<uint32_t> sorted = colours;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(palette->GetColors(), sorted);
}

TEST(Palette, MergesTheCheapestIntoTheirNeighbours)
{
    // Exactly 256 colours: all kept, the costliest first.
    CPaletteBuilder full;
    std::vector<uint32_t> colours = Colours(256);
    std::vector<uint32_t> pixels = colours;
    for (int repeat = 0; repeat < 3; ++repeat)
        pixels.push_back(colours[7]); // the most frequent colour costs most
    full.AddPixels(pixels.data(), uint32_t(pixels.size()), 1, 0);
    const auto kept = full.BuildPalette(256);
    ASSERT_EQ(kept->GetCount(), 256u);
    EXPECT_EQ(std::set<uint32_t>(kept->GetColors().begin(), kept->GetColors().end()),
              std::set<uint32_t>(colours.begin(), colours.end()));

    // 300 colours into 256: 44 merges; every entry is one of the image's own
    // colours. A colour far from all others and with many pixels survives,
    // and of two near twins that are each seen once, one goes.
    CPaletteBuilder many;
    std::vector<uint32_t> image = Colours(297);
    image.push_back(0x40123457u);
    image.push_back(0x40123456u);
    for (int repeat = 0; repeat < 50; ++repeat)
        image.push_back(0x80FFFFFFu);
    many.AddPixels(image.data(), uint32_t(image.size()), 1, 0);
    ASSERT_EQ(many.GetHistogram().size(), 300u);
    const auto reduced = many.BuildPalette(256);
    ASSERT_EQ(reduced->GetCount(), 256u);
    const std::set<uint32_t> source(image.begin(), image.end());
    const std::set<uint32_t> entries(reduced->GetColors().begin(), reduced->GetColors().end());
    EXPECT_EQ(entries.size(), 256u);
    for (uint32_t c : entries)
        EXPECT_TRUE(source.count(c)) << std::hex << c;
    EXPECT_TRUE(entries.count(0x80FFFFFFu));
    EXPECT_EQ(entries.count(0x40123457u) + entries.count(0x40123456u), 1u);
    EXPECT_EQ(reduced->GetColors().front(), 0x80FFFFFFu);
}

TEST(Palette, FindNearest)
{
    const CColorPalette palette({0x00000000u, 0xFFFF0000u, 0xFF00FF00u, 0x80FF0000u, 0xFFFFFFFFu});
    struct Case
    {
        uint32_t color;
        int32_t expected;
    };
    const Case cases[] = {
        {0xFFFF0000u, 1}, {0xFFF01010u, 1}, {0x90F00000u, 3}, // alpha counts as much as any channel
        {0xFF10E010u, 2}, {0xFFEEEEEEu, 4}, {0x00FF0000u, 0}, // alpha 0 is matched as 0, not as red
        {0x01FFFFFFu, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(palette.FindNearest(c.color), c.expected) << std::hex << c.color;
    // Without a transparent entry, alpha 0 finds the entry nearest black.
    const CColorPalette opaque({0xFFFF0000u, 0xFF101010u, 0xFF202020u});
    EXPECT_EQ(opaque.FindNearest(0x00FF0000u), 1);
    // The first of equally near entries wins.
    EXPECT_EQ(CColorPalette({0xFF202020u, 0xFF202020u}).FindNearest(0xFF000000u), 0);
    EXPECT_EQ(CColorPalette().FindNearest(0xFF000000u), -1);
}
