/*
 * Checks pixel conversion and nearest resampling on rows small enough to work out by hand. Convert
 * packs 32-bit words into source pixels, runs ConvertPixelFormat over one row and unpacks the
 * result, so that cases can be written as plain colour words. Refusals call ConvertPixelFormat
 * directly, since Convert itself expects success.
 */
#include "mesh/PixelFormatConversion.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct Format
{
    // bits is the pixel's depth and the rest are channel masks; an alpha mask of 0 means the
    // format carries no alpha, and a destination that has alpha is then filled as opaque.
    uint32_t bits, red, green, blue, alpha;
};
constexpr Format kArgb = {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
constexpr Format kXrgb = {32, 0xFF0000, 0xFF00, 0xFF, 0};
constexpr Format kAbgr = {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
constexpr Format kRgb24 = {24, 0xFF0000, 0xFF00, 0xFF, 0};
constexpr Format kR5G6B5 = {16, 0xF800, 0x7E0, 0x1F, 0};
constexpr Format kX1R5G5B5 = {16, 0x7C00, 0x3E0, 0x1F, 0};
constexpr Format kA4R4G4B4 = {16, 0xF00, 0xF0, 0xF, 0xF000};
constexpr Format kIndex8 = {8, 0, 0, 0, 0};

// Converts one row of pixel words (each stored in bits / 8 bytes) and
// answers the destination's words.
std::vector<uint32_t> Convert(const std::vector<uint32_t>& in, Format from, Format to,
                              const uint32_t* palette = nullptr, int32_t transparent = -1,
                              uint32_t extraSourcePitch = 0)
{
    const uint32_t count = uint32_t(in.size());
    const uint32_t fromBytes = from.bits / 8, toBytes = to.bits / 8;
    std::vector<uint8_t> source(count * fromBytes + extraSourcePitch);
    // Copying the first bytes of a word takes its low bits on a little-endian machine, which the
    // expected words rely on: 0x8410 is stored as 10 84.
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&source[i * fromBytes], &in[i], fromBytes);
    std::vector<uint8_t> destination(count * toBytes);
    EXPECT_TRUE(ConvertPixelFormat(source.data(), destination.data(), count, 1,
                                   count * fromBytes + extraSourcePitch, count * toBytes, from.bits,
                                   from.red, from.green, from.blue, from.alpha, to.bits, to.red,
                                   to.green, to.blue, to.alpha, palette, transparent));
    // Zero-filled words keep the bytes above a 16-bit pixel at 0.
    std::vector<uint32_t> out(count);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&out[i], &destination[i * toBytes], toBytes);
    return out;
}
} // namespace

TEST(PixelFormatConversion, EachRoute)
{
    struct Case
    {
        const char* what;
        Format from, to;
        std::vector<uint32_t> in, expected;
    };
    // Widening puts copies of the top bits below them: 0x8410 has red 16, green 32 and blue 16,
    // giving 16 << 3 | 16 >> 2 = 0x84 and 32 << 2 | 32 >> 4 = 0x82. Narrowing drops low bits:
    // 0x123456 becomes red 2, green 13 and blue 10, packed as 0x11AA.
    const Case cases[] = {
        {"32 to 32 moves the channel bytes", kArgb, kAbgr, {0x80112233u}, {0x80332211u}},
        {"32 without alpha becomes opaque", kXrgb, kArgb, {0x00112233u}, {0xFF112233u}},
        {"565 widens by repeating the top bits",
         kR5G6B5,
         kArgb,
         {0xFFFFu, 0x0000u, 0xF800u, 0x07E0u, 0x001Fu, 0x8410u},
         {0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF848284u}},
        {"555 widens likewise", kX1R5G5B5, kArgb, {0x7FFFu, 0x4210u}, {0xFFFFFFFFu, 0xFF848484u}},
        {"32 to 565 keeps each channel's top bits",
         kArgb,
         kR5G6B5,
         {0xFF123456u, 0xFFFFFFFFu},
         {0x11AAu, 0xFFFFu}},
        {"24 to 555", kRgb24, kX1R5G5B5, {0xFFFFFFu, 0x808080u}, {0x7FFFu, 0x4210u}},
        {"32 to 4444 takes each byte's top four bits", kArgb, kA4R4G4B4, {0x80F0A050u}, {0x8FA5u}},
        {"24 to 4444 is opaque", kRgb24, kA4R4G4B4, {0x102030u}, {0xF123u}},
        {"565 to 555 through the masks",
         kR5G6B5,
         kX1R5G5B5,
         {0xFFFFu, 0xF800u},
         {0x7FFFu, 0x7C00u}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.in, c.from, c.to), c.expected) << c.what;

    // Unequal pitches take the pixel-by-pixel route with the same result.
    EXPECT_EQ(Convert({0x80112233u}, kArgb, kAbgr, nullptr, -1, 4),
              std::vector<uint32_t>{0x80332211u});

    // A palette of 32-bit colours; the transparent index gives 0.
    uint32_t palette[256] = {};
    palette[1] = 0xFF102030u;
    palette[2] = 0x80405060u;
    // Entry 2 shows that the palette's own alpha, 0x80, comes through unchanged.
    EXPECT_EQ(Convert({1, 2, 3}, kIndex8, kArgb, palette, 3),
              (std::vector<uint32_t>{0xFF102030u, 0x80405060u, 0u}));
}

TEST(PixelFormatConversion, SixteenBitsAndBackKeepsTopBits)
{
    std::vector<uint32_t> colors;
    for (uint32_t v = 0; v < 256; v += 15)
        colors.push_back(0xFF000000u | v << 16 | (255 - v) << 8 | (v ^ 0x5A));
    colors.push_back(0xFFFFFFFFu);
    // For v = 15, 0xFF0FF055 goes to red 1, green 60 and blue 10 and returns as 0xFF08F352. Under
    // the mask 0xF8FCF8, which keeps five, six and five bits, both read 0x08F050.
    const std::vector<uint32_t> back = Convert(Convert(colors, kArgb, kR5G6B5), kR5G6B5, kArgb);
    for (size_t i = 0; i < colors.size(); ++i)
    {
        EXPECT_EQ(back[i] & 0xF8FCF8u, colors[i] & 0xF8FCF8u) << std::hex << colors[i];
        EXPECT_EQ(back[i] >> 24, 0xFFu);
    }
    // White survives exactly because widening repeats the top bits; a bare shift would return
    // 0xFFF8FCF8.
    EXPECT_EQ(back.back(), 0xFFFFFFFFu);
}

TEST(PixelFormatConversion, RefusesWhatNoRouteReads)
{
    testing_support::LogCapture log;
    uint8_t source[4] = {1, 2, 3, 4};
    uint32_t destination[4] = {};
    // An 8-bit source needs a palette and none is passed; the second call asks for a 12-bit depth.
    // Each refusal is to log one line and leave the destination alone.
    EXPECT_FALSE(ConvertPixelFormat(source, destination, 4, 1, 4, 16, 8, 0, 0, 0, 0, 32, 0xFF0000,
                                    0xFF00, 0xFF, 0xFF000000, nullptr, -1));
    EXPECT_FALSE(ConvertPixelFormat(source, destination, 1, 1, 4, 4, 12, 0xF00, 0xF0, 0xF, 0, 32,
                                    0xFF0000, 0xFF00, 0xFF, 0xFF000000, nullptr, -1));
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Text().rfind("ConvertPixelFormat: ", 0), 0u);
    EXPECT_EQ(destination[0], 0u);
}

TEST(PixelFormatConversion, ResampleNearestTruncates)
{
    const auto resample = [](const std::vector<uint8_t>& row, uint32_t to)
    {
        std::vector<uint8_t> out(to);
        ResampleNearest(row.data(), out.data(), uint32_t(row.size()), 1, uint32_t(row.size()), to,
                        1, to, 8);
        return out;
    };
    // Position x reads source x * from / to, cut down to a whole number: for 3 to 2, x = 1 gives
    // 1.5 and so index 1, where rounding up would pick 12.
    EXPECT_EQ(resample({10, 11, 12}, 2), (std::vector<uint8_t>{10, 11}));
    EXPECT_EQ(resample({10, 11}, 4), (std::vector<uint8_t>{10, 10, 11, 11}));

    // Rows too, within pitches in pixels; a 24-bit pixel moves three bytes
    // and leaves the bytes between destination rows alone.
    const uint8_t source[2][2][3] = {{{1, 1, 1}, {2, 2, 2}}, {{3, 3, 3}, {4, 4, 4}}};
    std::vector<uint8_t> destination(5 * 4 * 3, 0xEE);
    ResampleNearest(source, destination.data(), 2, 2, 2, 4, 4, 5, 24);
    const uint8_t expected[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    for (uint32_t y = 0; y < 4; ++y)
    {
        for (uint32_t x = 0; x < 4; ++x)
            for (uint32_t b = 0; b < 3; ++b)
                EXPECT_EQ(destination[(y * 5 + x) * 3 + b], expected[y][x]) << x << "," << y;
        // Pixel 4 of a row is padding. A four-byte store to pixel 3 would cover bytes 9 to 12 of
        // the row, and byte 12 is the one read here.
        EXPECT_EQ(destination[(y * 5 + 4) * 3], 0xEE);
    }
}
