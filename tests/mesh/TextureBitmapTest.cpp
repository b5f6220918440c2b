/*
 * Checks CTextureBitmap itself: how it sizes and stores pixels, derives flags from alpha, samples,
 * builds and removes levels, edits channels, copies rectangles and decodes palettised and DXT3
 * texels. The bitmaps are made from known words, often by MakeGradient, whose texels name their
 * own position, and are read back through GetTexel or SampleColor. The stream test writes one good
 * bitmap, then damages fields or cuts the bytes short. A texel with nothing behind it, whether for
 * lack of storage, palette entry or block data, must come back as opaque white.
 */
#include "mesh/TextureBitmap.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using mesh_testing::kA, mesh_testing::kB, mesh_testing::kG, mesh_testing::kR;
using mesh_testing::ReadFrom;
using mesh_testing::WrittenBytes;

namespace
{
// A 32-bit ARGB bitmap whose pixel at column x is x | (y << 8) in blue and
// green, fully opaque.
void MakeGradient(CTextureBitmap& bitmap, uint32_t w, uint32_t h, uint32_t request)
{
    std::vector<uint32_t> pixels(size_t(w) * h);
    // x and y must stay below 256, or the two would run into each other or into red.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = kA | (y << 8) | x;
    bitmap.InitFromPixels(pixels.data(), 4, w, h, kR, kG, kB, kA, request);
}
} // namespace

TEST(TextureBitmap, RequestsEnlargeToPowersOfTwoAndSquares)
{
    struct Case
    {
        uint32_t w, h, request, expectedW, expectedH;
    };
    // Request 0x2 rounds each side up by itself, 100 to 128 and 60 to 64. With 0x3 the sides also
    // become equal, so 60 goes to 128. A side of 0 becomes 1.
    const Case cases[] = {
        {100, 60, 0x3, 128, 128}, {4, 2, 0x103, 8, 8}, {100, 60, 0x2, 128, 64},
        {100, 60, 0x0, 100, 60},  {0, 3, 0x2, 1, 4},
    };
    for (const Case& c : cases)
    {
        CTextureBitmap bitmap;
        // The extra element keeps the buffer from being empty in the case with a width of 0.
        std::vector<uint32_t> pixels(size_t(c.w) * c.h + 1, kA);
        bitmap.InitFromPixels(pixels.data(), 4, c.w, c.h, kR, kG, kB, kA, c.request);
        EXPECT_EQ(bitmap.GetWidth(), c.expectedW) << c.w << "x" << c.h << " " << c.request;
        EXPECT_EQ(bitmap.GetHeight(), c.expectedH) << c.w << "x" << c.h << " " << c.request;
        EXPECT_EQ(bitmap.GetDataSize(), c.expectedW * c.expectedH * 4);
    }
    // A size whose pixels cannot be held gets no storage and a log line.
    {
        testing_support::LogCapture log;
        CTextureBitmap huge;
        // 65536 x 65536 is 2^32 texels, a product that wraps to 0 in 32 bits, so the size cannot
        // be judged by such a product. Just one source pixel is supplied: the refusal has to come
        // before the source is walked.
        const uint32_t pixel = kA;
        huge.InitFromPixels(&pixel, 4, 65536, 65536, kR, kG, kB, 0, 0);
        EXPECT_FALSE(huge.HasPixels());
        EXPECT_TRUE(huge.GetFlags() & CTextureBitmap::kNoStorage);
        EXPECT_TRUE(log.Contains("CTextureBitmap: 65536x65536 pixels of 4 bytes are too large\n"));
    }
    // Nearest-neighbour resampling: the enlarged bitmap keeps the corners.
    CTextureBitmap bitmap;
    // 3 x 2 grows to 4 x 4. Texel 3, 3 takes column 3 x 3 / 4 = 2 and row 3 x 2 / 4 = 1, hence
    // 0x0102.
    MakeGradient(bitmap, 3, 2, 0x3);
    EXPECT_EQ(bitmap.GetTexel(0, 0, 0).GetWord(), kA);
    EXPECT_EQ(bitmap.GetTexel(3, 3, 0).GetWord(), kA | 0x0102u);
}

TEST(TextureBitmap, AlphaAnalysisReadsOnlyEachPixelsBytes)
{
    // Exactly sized blocks: a read past the last pixel would be caught by the
    // address sanitizer.
    struct Case
    {
        std::vector<uint8_t> pixels;
        uint32_t bytesPerPixel, alphaMask, expected;
    };
    // 0x4 goes with an alpha of 0, 0x8 with one in between, and 0x400 with every alpha being 0.
    // The first case holds the words 0x0000 and 0x8000. The last holds 0x0F00, which has no bits
    // under the mask 0xF000.
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x80}, 2, 0xFF00, 0x4 | 0x8},           // alpha 0 and 0x80
        {{0x12, 0x34, 0xFF, 0x56, 0x78, 0xFF}, 3, 0xFF0000, 0x0},   // opaque 24-bit
        {{0x12, 0x34, 0x00, 0x56, 0x78, 0x00}, 3, 0xFF0000, 0x404}, // every alpha 0
        {{0x00, 0x0F}, 2, 0xF000, 0x404},
    };
    for (const Case& c : cases)
    {
        // A vector may own more memory than it uses, so the pixels move to a block of exactly
        // their length. Reading the last 3-byte pixel as a 4-byte word would overrun it.
        auto block = std::make_unique<uint8_t[]>(c.pixels.size());
        std::memcpy(block.get(), c.pixels.data(), c.pixels.size());
        CTextureBitmap bitmap;
        const uint32_t count = uint32_t(c.pixels.size() / c.bytesPerPixel);
        bitmap.InitFromPixels(block.get(), c.bytesPerPixel, count, 1, 0xF, 0xF0, 0xF00, c.alphaMask,
                              0);
        EXPECT_EQ(bitmap.GetFlags() & 0x40Cu, c.expected) << c.bytesPerPixel;
        // Texels of 16- and 24-bit bitmaps read their own bytes too.
        bitmap.GetTexel(count - 1, 0, 0);
    }
    CTextureBitmap empty;
    // A null source is accepted: the bitmap gets no storage and counts as transparent.
    empty.InitFromPixels(nullptr, 4, 8, 8, kR, kG, kB, kA, 0);
    EXPECT_TRUE(empty.GetFlags() & CTextureBitmap::kHasTransparent);
    EXPECT_TRUE(empty.GetFlags() & CTextureBitmap::kNoStorage);
}

TEST(TextureBitmap, SamplingAddressesEachAxis)
{
    CTextureBitmap bitmap;
    MakeGradient(bitmap, 64, 4, 0);
    struct Case
    {
        float u;
        uint32_t addressing;
        uint32_t column;
    };
    // Wrapping takes -0.25 to 0.75, which is column 48 of 64. Mirroring takes it to 0.25, column
    // 16. 1.5 is column 96, 32 columns into the mirrored copy, so it lands on 63 - 32 = 31. With
    // both flags set, clamping wins.
    const Case cases[] = {
        {-0.25f, 0, 48},
        {-0.25f, CTextureBitmap::kAddressMirrorU, 16},
        {-0.25f, CTextureBitmap::kAddressClampU, 0},
        {-0.25f, CTextureBitmap::kAddressClampU | CTextureBitmap::kAddressMirrorU, 0},
        {1.5f, CTextureBitmap::kAddressMirrorU, 31},
        {1.5f, CTextureBitmap::kAddressClampU, 63},
        {1.25f, 0, 16},
        {5000.0f, 0, 0}, // beyond 4048 counts as 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitmap.SampleColor({c.u, 0.0f}, 0, c.addressing).GetWord() & 0xFFu, c.column)
            << c.u << " " << c.addressing;
    // The V axis has its own flags.
    EXPECT_EQ(bitmap.SampleColor({0.0f, -0.25f}, 0, CTextureBitmap::kAddressMirrorV).g, 1);
    // Clamping U leaves V wrapping: -0.25 becomes 0.75 of 4 rows, row 3. Mirrored, as above, it is
    // 0.25 and row 1.
    EXPECT_EQ(bitmap.SampleColor({0.0f, -0.25f}, 0, CTextureBitmap::kAddressClampU).g, 3);

    CTextureBitmap none;
    EXPECT_EQ(none.SampleColor({0.5f, 0.5f}, 0, 0).GetWord(), 0xFFFFFFFFu);
}

TEST(TextureBitmap, MipLevelsOfOddSizes)
{
    struct Case
    {
        uint32_t w, h, levels;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        // Red values expected in the first row of level 1, at its left and right ends.
        uint8_t corner, farCorner;
    };
    // The windowed sinc reaches past the 2 x 2 block (in squared colour),
    // so the corner's darkening and the far corner's ring depend on size.
    const Case cases[] = {
        {8, 8, 4, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}, 114, 128},
        {5, 3, 2, {{5, 3}, {2, 1}}, 112, 130},
        {7, 12, 3, {{7, 12}, {3, 6}, {1, 3}}, 114, 126},
    };
    // Sides are halved and rounded down, and the chain ends once the shorter side is 1: 5 x 3
    // stops at 2 x 1, and 7 x 12 at 1 x 3.
    for (const Case& c : cases)
    {
        CTextureBitmap bitmap;
        std::vector<uint32_t> pixels(size_t(c.w) * c.h, kA | 0x808080u);
        pixels[0] = kA; // one black corner
        bitmap.InitFromPixels(pixels.data(), 4, c.w, c.h, kR, kG, kB, kA, 0x10);
        ASSERT_EQ(bitmap.GetLevelCount(), c.levels) << c.w << "x" << c.h;
        EXPECT_TRUE(bitmap.GetFlags() & CTextureBitmap::kMipsGenerated);
        for (uint32_t i = 0; i < c.levels; ++i)
        {
            EXPECT_EQ(bitmap.GetLevelWidth(i), c.sizes[i].first);
            EXPECT_EQ(bitmap.GetLevelHeight(i), c.sizes[i].second);
            // Every level fits in the data, at its own offset.
            EXPECT_LE(uint64_t(bitmap.GetLevelOffset(i)) +
                          uint64_t(c.sizes[i].first) * c.sizes[i].second * 4,
                      bitmap.GetDataSize());
        }
        // The black corner darkens the first texel of level 1.
        EXPECT_EQ(bitmap.GetTexel(0, 0, 1).r, c.corner);
        // The source is a flat 128 on this side, so 130 or 126 is the filter's own overshoot.
        EXPECT_EQ(bitmap.GetTexel(c.sizes[1].first - 1, 0, 1).r, c.farCorner);
    }
    // A 16-bit bitmap is mipped in its own format once converted to ARGB.
    CTextureBitmap rgb565;
    // Five bits of red at their maximum of 31 must widen to 255, not to 31 x 8 = 248, and stay so
    // down to the 1 x 1 level.
    std::vector<uint16_t> pixels(16, 0xF800);
    rgb565.InitFromPixels(pixels.data(), 2, 4, 4, 0xF800, 0x7E0, 0x1F, 0, 0x10);
    EXPECT_EQ(rgb565.GetBitsPerPixel(), 32u);
    EXPECT_EQ(rgb565.GetTexel(0, 0, 2).GetWord(), 0xFFFF0000u);
}

TEST(TextureBitmap, LevelEditsAndChannelOperations)
{
    CTextureBitmap bitmap;
    MakeGradient(bitmap, 256, 256, 0x10);
    ASSERT_EQ(bitmap.GetLevelCount(), 9u);
    // The offset of the fourth level equals the size of the three before it, (65536 + 16384 +
    // 4096) x 4 = 344064. It is fetched first because the level is gone after the cut.
    const uint32_t fourth = bitmap.GetLevelOffset(3);
    bitmap.TruncateLevels(3);
    EXPECT_EQ(bitmap.GetLevelCount(), 3u);
    EXPECT_EQ(bitmap.GetDataSize(), fourth);
    EXPECT_EQ(bitmap.GetLevelWidth(2), 64u);
    // With a single level left the bitmap must no longer count as having mip levels, so both flags
    // go.
    bitmap.TruncateLevels(1);
    EXPECT_EQ(bitmap.GetLevelCount(), 1u);
    EXPECT_FALSE(bitmap.GetFlags() &
                 (CTextureBitmap::kHasMipLevels | CTextureBitmap::kMipsGenerated));
    // The return value is the byte size of the level dropped, 262144.
    EXPECT_EQ(bitmap.DropTopLevel(), 256u * 256u * 4u);
    EXPECT_EQ(bitmap.GetWidth(), 128u);

    CTextureBitmap grey;
    const uint32_t pixel = 0xFF808080u;
    grey.InitFromPixels(&pixel, 4, 1, 1, kR, kG, kB, kA, 0);
    // A positive count shifts right, 0x80 to 0x40. The -2 below shifts left, 0x40 to 0x100, of
    // which the eight bits of the channel keep 0. Alpha is left alone both times.
    grey.ShiftColorChannels(1);
    EXPECT_EQ(grey.GetTexel(0, 0, 0).GetWord(), 0xFF404040u);
    grey.ShiftColorChannels(-2);
    EXPECT_EQ(grey.GetTexel(0, 0, 0).GetWord(), 0xFF000000u); // the top bits left the masks

    CTextureBitmap translucent;
    const uint32_t half[2] = {0x80FF8040u, 0xFF000000u};
    translucent.InitFromPixels(half, 4, 2, 1, kR, kG, kB, kA, 0);
    // The result tells whether the pixels were changed, so the second call returns false. The
    // texel is read after both calls, so multiplying twice would show. Each channel is scaled by
    // 128 / 255: 255 to 128, 128 to 64, 64 to 32.
    EXPECT_TRUE(translucent.SetPremultipliedAlpha(true));
    EXPECT_FALSE(translucent.SetPremultipliedAlpha(true));
    EXPECT_EQ(translucent.GetTexel(0, 0, 0).GetWord(), 0x80804020u);
    EXPECT_FALSE(grey.SetPremultipliedAlpha(true)); // nothing transparent

    EXPECT_EQ(grey.GetPixelAddress(1, 0), nullptr);
    EXPECT_NE(grey.GetPixelAddress(0, 0), nullptr);
}

TEST(TextureBitmap, CopyRectFlipsAndSwaps)
{
    CTextureBitmap source;
    MakeGradient(source, 4, 4, 0);
    struct Case
    {
        // 0x1 mirrors the columns, 0x2 mirrors the rows and 0x4 swaps the two axes.
        uint32_t flip;
        uint32_t destX, destY, expected; // source texel (x | y << 8) at dest
    };
    // Copy the rectangle (1,1)-(2,3): 2 columns, 3 rows.
    const Case cases[] = {
        {0x0, 0, 0, 0x0101}, {0x0, 1, 2, 0x0302}, {0x1, 0, 0, 0x0102},
        {0x2, 0, 0, 0x0301}, {0x4, 2, 0, 0x0301}, {0x4, 0, 1, 0x0102},
    };
    // With 0x1 the first column comes from source column 2, giving 0x0102; with 0x2 the first row
    // comes from source row 3, giving 0x0301. With 0x4 the copy is 3 wide and 2 high, so dest 2, 0
    // takes source 1, 3.
    for (const Case& c : cases)
    {
        CTextureBitmap dest;
        // The destination has a gradient of its own, which differs from the expected value at each
        // probed texel, so a copy that did nothing would fail.
        MakeGradient(dest, 4, 4, 0);
        dest.CopyRectFrom(source, 1, 1, 2, 3, 0, 0, c.flip);
        EXPECT_EQ(dest.GetTexel(c.destX, c.destY, 0).GetWord() & 0xFFFFu, c.expected) << c.flip;
    }
}

TEST(TextureBitmap, PalettisedTexels)
{
    CTextureBitmap bitmap;
    const uint8_t indices[4] = {0, 1, 1, 5};
    // With one byte per pixel and no masks the bytes are indices; the flag and the palette that
    // give them a meaning are set afterwards.
    bitmap.InitFromPixels(indices, 1, 2, 2, 0, 0, 0, 0, 0);
    bitmap.SetFlags(CTextureBitmap::kPalettised);
    const uint32_t palette[2] = {0xFF112233u, 0x80445566u};
    bitmap.SetPalette(palette, 2);
    EXPECT_EQ(bitmap.GetTexel(1, 0, 0).GetWord(), 0x80445566u);
    EXPECT_EQ(bitmap.GetTexel(0, 0, 0).GetWord(), 0xFF112233u);
    EXPECT_EQ(bitmap.GetTexel(1, 1, 0).GetWord(), 0xFFFFFFFFu); // index past the palette
    // The shift has to reach the palette colours, 0x11, 0x22, 0x33 to 0x01, 0x02, 0x03, while the
    // index still finds the same entry.
    bitmap.ShiftColorChannels(4);
    EXPECT_EQ(bitmap.GetTexel(0, 0, 0).GetWord(), 0xFF010203u);
}

TEST(TextureBitmap, StreamRoundTripAndBrokenStreams)
{
    CTextureBitmap bitmap;
    MakeGradient(bitmap, 8, 4, 0x10);
    const auto good = WrittenBytes([&](CIOStream& s) { return bitmap.Serialize(s, true); });
    ASSERT_FALSE(good.empty());
    CMemoryIOStream stream;
    ReadFrom(stream, good);
    CTextureBitmap read;
    ASSERT_TRUE(read.Serialize(stream, false));
    EXPECT_EQ(read.GetLevelCount(), bitmap.GetLevelCount());
    EXPECT_EQ(read.GetDataSize(), bitmap.GetDataSize());
    EXPECT_EQ(read.GetTexel(5, 3, 0).GetWord(), bitmap.GetTexel(5, 3, 0).GetWord());
    EXPECT_EQ(read.GetTexel(1, 1, 1).GetWord(), bitmap.GetTexel(1, 1, 1).GetWord());
    EXPECT_TRUE(read.GetFlags() & CTextureBitmap::kPixelsChanged);

    // Offsets: reserved (12), version (2), compression (2), sizes (8), bits
    // (4), masks (16), flags (4), log2 sizes (8), level count (4), top-level
    // size (4), data size (4), then the level offsets.
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
        int width;          // bytes written
        // 0 can mean none because offset 0 lies in the reserved bytes, which no case patches.
        size_t offset2 = 0; // a second 4-byte value, when not 0
        uint32_t value2 = 0;
    };
    // The levels of 8 x 4, 4 x 2 and 2 x 1 texels take 128 + 32 + 8 = 168 bytes, so a level that
    // starts at 0x10000 is far outside. The palette cases patch two words, the flags at 44 and the
    // word right after the data size.
    const Case cases[] = {
        {"unknown stream version", 12, 3, 2},
        {"compressed pixels", 14, 0x3000, 2},
        {"refused compression", 14, 0x2000, 2},
        {"level count beyond the data", 56, 0x40000000, 4},
        {"data size beyond the data", 64, 0x7FFFFFF0, 4},
        {"data size past 2 GB", 64, 0x90000000u, 4},
        {"level starting past the data", 72, 0x10000, 4},
        {"palette beyond the data", 44, 0x2000 | 0x20, 4, 68, 200},
        {"palette too long", 44, 0x2000 | 0x20, 4, 68, 0x10000},
    };
    for (const Case& c : cases)
    {
        auto bytes = good;
        std::memcpy(bytes.data() + c.offset, &c.value, size_t(c.width));
        if (c.offset2)
            std::memcpy(bytes.data() + c.offset2, &c.value2, 4);
        testing_support::LogCapture log;
        ReadFrom(stream, bytes);
        CTextureBitmap broken;
        EXPECT_FALSE(broken.Serialize(stream, false)) << c.what;
        EXPECT_TRUE(log.Text().rfind("CTextureBitmap: ", 0) == 0) << c.what << ": " << log.Text();
        // Whatever was read, sampling stays inside the data.
        broken.SampleColor({0.9f, 0.9f}, 0, 0);
        broken.GetTexel(7, 3, 0);
    }
    testing_support::LogCapture quiet;
    // Each shorter length must fail, from the empty stream to one that lacks just its last byte,
    // so no field may be used without knowing that it was read in full.
    for (size_t length = 0; length < good.size(); ++length)
    {
        ReadFrom(stream, std::vector<uint8_t>(good.begin(), good.begin() + long(length)));
        CTextureBitmap cut;
        EXPECT_FALSE(cut.Serialize(stream, false)) << "cut at " << length;
    }
}

TEST(TextureBitmap, Dxt3BlocksDecode)
{
    // One 4x4 block: alpha rows 0x0F..., colour 0 pure red, colour 1 pure
    // blue, texel indices 0, 1, 2, 3 along the first row.
    const uint8_t block[16] = {0x0F, 0xF0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    // Low bits come first. 0x0F gives texel 0 alpha 15 and texel 1 alpha 0, and 0xE4, binary 11 10
    // 01 00, gives the indices 0 to 3. The colours are the words 0xF800 and 0x001F.
    const uint32_t offset = 0;
    CTextureBitmap bitmap;
    bitmap.InitFromMipData(block, 16, &offset, 1, 0, 4, 4, 0, 0, 0, 0, CTextureBitmap::kDXT3);
    struct Case
    {
        uint32_t x, y, expected;
    };
    // The second row has neither alpha nor index bits, so it is colour 0 at alpha 0, 0x00FF0000.
    const Case cases[] = {
        {0, 0, 0xFFFF0000u}, // alpha 0xF x 17, colour 0
        {1, 0, 0x000000FFu}, // alpha 0, colour 1
        {2, 0, 0x00A90054u}, // two thirds red (169), one third blue (84)
        {3, 0, 0xFF5400A9u}, {0, 1, 0x00FF0000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitmap.GetTexel(c.x, c.y, 0).GetWord(), c.expected) << c.x << "," << c.y;
    // Row 4 would belong to a second block starting at byte 16, but the data ends there.
    EXPECT_EQ(bitmap.GetTexel(0, 4, 0).GetWord(), 0xFFFFFFFFu); // past the data
}
