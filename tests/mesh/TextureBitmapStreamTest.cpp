/*
 * Checks both directions of CTextureBitmap::Serialize: what a written stream holds and which
 * streams are accepted when read. The tests get a good stream from WrittenBytes (raw levels) or
 * LzoBitmapStream (compressed ones), patch fields at fixed byte offsets where damage is wanted,
 * and read the result through ReadBitmap. A refused stream must leave a bitmap that has no pixels
 * but can still be asked for texels. Reading also depends on a global low-detail setting, which
 * LowDetail changes for a scope so that one test cannot affect the next.
 */
#include "core/Settings.h"
#include "lighting/lightmaps/Palette.h"
#include "mesh/TextureBitmap.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using mesh_testing::kA, mesh_testing::kB, mesh_testing::kG, mesh_testing::kR;
using mesh_testing::ReadFrom;
using mesh_testing::WrittenBytes;

namespace
{
constexpr uint32_t kMipRequest = CTextureBitmap::kHasMipLevels;

// An ARGB bitmap with mip levels whose texels differ from level to level.
void MakeMipped(CTextureBitmap& bitmap, uint32_t size)
{
    std::vector<uint32_t> pixels(size_t(size) * size);
    // Red is 7x and green 3y, both cut to eight bits. Blue is x uncut, so size must not exceed
    // 256, or x would run into green.
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            pixels[size_t(y) * size + x] = kA | ((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | x;
    bitmap.InitFromPixels(pixels.data(), 4, size, size, kR, kG, kB, kA, kMipRequest);
}

// Raises the low-detail flag for a scope.
struct LowDetail
{
    // The setting is global, so the old value is saved before the change. The destructor puts it
    // back, also when an ASSERT leaves the test early.
    explicit LowDetail(bool on) : previous(CRenderOptions::s_bLowDetail)
    {
        CRenderOptions::s_bLowDetail = on;
    }
    ~LowDetail() { CRenderOptions::s_bLowDetail = previous; }
    bool previous;
};

bool ReadBitmap(CTextureBitmap& bitmap, const std::vector<uint8_t>& bytes)
{
    CMemoryIOStream stream;
    ReadFrom(stream, bytes);
    // The second argument picks the direction: false reads, true writes.
    return bitmap.Serialize(stream, false);
}

// skipped is the number of top levels missing from read, so level n of read must equal level n +
// skipped of original. The ASSERTs end this helper only; the calling test goes on.
void ExpectSameLevels(CTextureBitmap& read, CTextureBitmap& original, uint32_t skipped)
{
    ASSERT_EQ(read.GetLevelCount() + skipped, original.GetLevelCount());
    for (uint32_t level = 0; level < read.GetLevelCount(); ++level)
    {
        ASSERT_EQ(read.GetLevelWidth(level), original.GetLevelWidth(level + skipped));
        const uint32_t w = read.GetLevelWidth(level);
        const uint32_t h = read.GetLevelHeight(level);
        // The steps thin out the large levels. Texel 0, 0 is always included, so a 1 x 1 level is
        // compared too.
        for (uint32_t y = 0; y < h; y += 3)
            for (uint32_t x = 0; x < w; x += 5)
                ASSERT_EQ(read.GetTexel(x, y, level).GetWord(),
                          original.GetTexel(x, y, level + skipped).GetWord())
                    << "level " << level << " at " << x << "," << y;
    }
}
} // namespace

TEST(TextureBitmapStream, LzoLevelsDecodeLevelByLevel)
{
    CTextureBitmap bitmap;
    MakeMipped(bitmap, 32);
    ASSERT_EQ(bitmap.GetLevelCount(), 6u);
    const auto bytes = mesh_testing::LzoBitmapStream(bitmap);
    ASSERT_FALSE(bytes.empty());
    CTextureBitmap read;
    ASSERT_TRUE(ReadBitmap(read, bytes));
    // Size and offsets must be those of the decoded levels, not of the compressed bytes in the
    // stream.
    EXPECT_EQ(read.GetDataSize(), bitmap.GetDataSize());
    for (uint32_t level = 0; level < 6; ++level)
        EXPECT_EQ(read.GetLevelOffset(level), bitmap.GetLevelOffset(level));
    EXPECT_TRUE(read.GetFlags() & CTextureBitmap::kPixelsChanged);
    ExpectSameLevels(read, bitmap, 0);

    // Written again, the stream carries raw levels.
    const auto rewritten = WrittenBytes([&](CIOStream& s) { return read.Serialize(s, true); });
    // Preset to something other than 0, so that the 0 expected below can come only from the two
    // bytes at offset 14.
    uint16_t compression = 0xFFFF;
    std::memcpy(&compression, rewritten.data() + 14, 2);
    EXPECT_EQ(compression, 0);

    // A flat level compresses far below its size and still reads.
    CTextureBitmap flat;
    // 256 x 256 texels with all levels down to 1 x 1 take 349524 bytes, so the stream has to stay
    // below 6990. The decoder must therefore cope with far more output than input.
    std::vector<uint32_t> grey(256 * 256, 0xFF808080u);
    flat.InitFromPixels(grey.data(), 4, 256, 256, kR, kG, kB, kA, kMipRequest);
    const auto flatBytes = mesh_testing::LzoBitmapStream(flat);
    ASSERT_LT(flatBytes.size(), flat.GetDataSize() / 50);
    CTextureBitmap flatRead;
    ASSERT_TRUE(ReadBitmap(flatRead, flatBytes));
    EXPECT_EQ(flatRead.GetTexel(255, 255, 0).GetWord(), 0xFF808080u);
}

TEST(TextureBitmapStream, CorruptLzoLevelsAreRefused)
{
    CTextureBitmap bitmap;
    MakeMipped(bitmap, 16);
    const uint32_t levels = bitmap.GetLevelCount();
    ASSERT_EQ(levels, 5u);
    const auto good = mesh_testing::LzoBitmapStream(bitmap);
    ASSERT_FALSE(good.empty());
    constexpr size_t kEnds = mesh_testing::kBitmapHeaderSize; // the end-offset table
    // The table holds one 4-byte end per level, counted from packed. A level starts where the one
    // before it ends, so one wrong end spoils two levels.
    const size_t packed = kEnds + levels * 4;                 // the first compressed level
    uint32_t firstEnd = 0;
    std::memcpy(&firstEnd, good.data() + kEnds, 4);

    // A level that copies from before the start of its output: one literal,
    // then a match 2049 bytes back, then the end marker.
    const std::vector<uint8_t> behind = {0x12, 'a', 0x00, 0x00, 0x11, 0x00, 0x00};

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Each call copies good, so a case differs from it in one field only. width is the number of
    // bytes written, taken from the low end of value.
    auto with = [&](size_t offset, uint32_t value, int width)
    {
        auto bytes = good;
        std::memcpy(bytes.data() + offset, &value, size_t(width));
        return bytes;
    };
    // Offset 56 holds the level count; offset 64, used further down, holds the data size.
    cases.push_back({"no levels", with(56, 0, 4)});
    // The second end now lies one byte before the first, which would give level 1 a length of -1.
    cases.push_back({"level ends before it starts", with(kEnds + 4, firstEnd - 1, 4)});
    cases.push_back({"levels end past the stream", with(kEnds + 4 * (levels - 1), 0x10000, 4)});
    // Level 0 loses its last byte, and level 1 would begin one byte early.
    cases.push_back({"first level cut short", with(kEnds, firstEnd - 1, 4)});
    // The five levels decode to 1024 + 256 + 64 + 16 + 4 = 1364 bytes, so 100 cannot hold even the
    // first.
    cases.push_back({"data size too small for the levels", with(64, 100, 4)});
    cases.push_back({"data size no LZO level reaches", with(64, 0x7FFFFFF0u, 4)});
    // Six bytes of the table remain, which ends the stream in the middle of the second entry.
    cases.push_back({"level table cut short",
                     std::vector<uint8_t>(good.begin(), good.begin() + long(kEnds + 6))});
    cases.push_back({"last level cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    {
        auto bytes = std::vector<uint8_t>(good.begin(), good.begin() + long(packed));
        // Every end is set to 7, the length of the sequence: level 0 takes all of it and the other
        // levels are empty.
        uint32_t end = uint32_t(behind.size());
        for (uint32_t i = 0; i < levels; ++i)
            std::memcpy(bytes.data() + kEnds + 4 * i, &end, 4);
        bytes.insert(bytes.end(), behind.begin(), behind.end());
        cases.push_back({"match before the output's start", bytes});
    }
    {
        auto bytes = good;
        // Only the bytes of level 0 are spoilt. The table stays valid, so the refusal has to come
        // from decoding.
        for (size_t i = packed; i < packed + firstEnd; ++i)
            bytes[i] = 0xFF;
        cases.push_back({"level of noise", bytes});
    }
    for (const Case& c : cases)
    {
        testing_support::LogCapture log;
        CTextureBitmap read;
        EXPECT_FALSE(ReadBitmap(read, c.bytes)) << c.what;
        EXPECT_FALSE(read.HasPixels()) << c.what;
        EXPECT_EQ(read.GetDataSize(), 0u) << c.what;
        EXPECT_TRUE(log.Text().rfind("CTextureBitmap: ", 0) == 0) << c.what << ": " << log.Text();
        // The results are not compared. The calls show that asking a refused bitmap for texels
        // does not depend on storage being there.
        read.GetTexel(15, 15, 0);
        read.SampleColor({0.5f, 0.5f}, 2, 0);
    }

    // Pixel compressions other than raw and LZO1X: 0x2000 is refused, and
    // an unknown one too, since the data after it could not be found.
    for (uint16_t compression : {uint16_t(0x2000), uint16_t(0x1234)})
    {
        auto bytes = good;
        std::memcpy(bytes.data() + 14, &compression, 2);
        testing_support::LogCapture log;
        CTextureBitmap read;
        EXPECT_FALSE(ReadBitmap(read, bytes)) << compression;
        EXPECT_FALSE(log.Text().empty()) << compression;
    }
}

TEST(TextureBitmapStream, LowDetailDropsTheTopLevelOnce)
{
    CTextureBitmap big;
    MakeMipped(big, 256);
    ASSERT_EQ(big.GetLevelCount(), 9u);
    CTextureBitmap small;
    MakeMipped(small, 8);
    ASSERT_EQ(small.GetLevelCount(), 4u);
    // The same bitmap in both encodings, since the top level has to be left out of raw and
    // compressed data alike.
    const auto raw = WrittenBytes([&](CIOStream& s) { return big.Serialize(s, true); });
    const auto lzo = mesh_testing::LzoBitmapStream(big);
    const auto smallRaw = WrittenBytes([&](CIOStream& s) { return small.Serialize(s, true); });

    for (const auto* bytes : {&raw, &lzo})
    {
        LowDetail low(true);
        CTextureBitmap read;
        ASSERT_TRUE(ReadBitmap(read, *bytes));
        EXPECT_EQ(read.GetWidth(), 128u);
        EXPECT_EQ(read.GetHeight(), 128u);
        EXPECT_EQ(read.GetLevelCount(), 8u);
        // The dropped level takes 262144 of the 349524 bytes, which leaves 87380.
        EXPECT_EQ(read.GetDataSize(), big.GetDataSize() - 256u * 256u * 4u);
        EXPECT_TRUE(read.GetFlags() & CTextureBitmap::kTopLevelDropped);
        ExpectSameLevels(read, big, 1);

        // Written and read again, a reduced bitmap is not reduced twice.
        const auto again = WrittenBytes([&](CIOStream& s) { return read.Serialize(s, true); });
        // A new object, read while low detail is still on: what prevents a second reduction has to
        // travel in the stream.
        CTextureBitmap reread;
        ASSERT_TRUE(ReadBitmap(reread, again));
        EXPECT_EQ(reread.GetWidth(), 128u);
        EXPECT_EQ(reread.GetLevelCount(), 8u);
    }
    {
        LowDetail low(true);
        CTextureBitmap read;
        ASSERT_TRUE(ReadBitmap(read, smallRaw));
        EXPECT_EQ(read.GetWidth(), 8u);
        EXPECT_EQ(read.GetLevelCount(), 4u);
        // The flag is set although 8 x 8 was kept whole, so it does not prove that a level is
        // missing.
        EXPECT_TRUE(read.GetFlags() & CTextureBitmap::kTopLevelDropped);
    }
    {
        // A bitmap reduced once is reduced again when it is read again,
        // whatever the detail setting now.
        LowDetail low(false);
        CTextureBitmap read;
        ASSERT_TRUE(ReadBitmap(read, raw));
        EXPECT_EQ(read.GetWidth(), 256u);
        EXPECT_FALSE(read.GetFlags() & CTextureBitmap::kTopLevelDropped);
        // Set by hand on the object, not in the stream: the same bytes have just been read at 256.
        // The flag that the object carries into the read is what asks for the reduction here.
        read.SetFlags(CTextureBitmap::kTopLevelDropped);
        ASSERT_TRUE(ReadBitmap(read, raw));
        EXPECT_EQ(read.GetWidth(), 128u);
    }
    {
        // A dropped level larger than the pixel data is refused.
        LowDetail low(true);
        auto bytes = raw;
        // Level 0 alone needs 262144 bytes, far more than this patched data size admits.
        const uint32_t dataSize = 1000;
        std::memcpy(bytes.data() + 64, &dataSize, 4);
        testing_support::LogCapture log;
        CTextureBitmap read;
        EXPECT_FALSE(ReadBitmap(read, bytes));
        EXPECT_FALSE(read.HasPixels());
    }
}

TEST(TextureBitmapStream, OlderStreamsAndTheWriter)
{
    // Version 1 stores bytes per pixel.
    CTextureBitmap bitmap;
    MakeMipped(bitmap, 4);
    auto bytes = WrittenBytes([&](CIOStream& s) { return bitmap.Serialize(s, true); });
    // The version is at offset 12 and the pixel size at 24. Under version 1 the 4 counts bytes, so
    // it must come out as 32 bits.
    const uint16_t one = 1;
    const uint32_t four = 4;
    std::memcpy(bytes.data() + 12, &one, 2);
    std::memcpy(bytes.data() + 24, &four, 4);
    CTextureBitmap read;
    ASSERT_TRUE(ReadBitmap(read, bytes));
    EXPECT_EQ(read.GetBitsPerPixel(), 32u);
    EXPECT_EQ(read.GetTexel(3, 2, 0).GetWord(), bitmap.GetTexel(3, 2, 0).GetWord());

    // A square power-of-two ARGB bitmap with levels that were never built
    // gets them on the way out.
    std::vector<uint32_t> pixels(16, 0xFF204060u);
    const uint32_t offsets[3] = {0, 64, 80};
    // Levels of 4 x 4, 2 x 2 and 1 x 1 take 64, 16 and 4 bytes. Only level 0 is filled in; the
    // others stay zero, so that levels built later can be told from these.
    std::vector<uint8_t> data(84, 0);
    std::memcpy(data.data(), pixels.data(), 64);
    CTextureBitmap levels;
    levels.InitFromMipData(data.data(), 84, offsets, 3, 4, 4, 4, kR, kG, kB, kA,
                           CTextureBitmap::kSquare | CTextureBitmap::kPowerOfTwo |
                               CTextureBitmap::kStandardARGB);
    ASSERT_FALSE(levels.GetFlags() & CTextureBitmap::kMipsGenerated);
    EXPECT_NE(levels.GetTexel(0, 0, 1).GetWord(), 0xFF204060u);
    const auto built = WrittenBytes([&](CIOStream& s) { return levels.Serialize(s, true); });
    CTextureBitmap builtRead;
    ASSERT_TRUE(ReadBitmap(builtRead, built));
    // Level 0 is one flat colour, so filtering it must give exactly that colour at each smaller
    // level.
    EXPECT_EQ(builtRead.GetTexel(1, 1, 1).GetWord(), 0xFF204060u);
    EXPECT_EQ(builtRead.GetTexel(0, 0, 2).GetWord(), 0xFF204060u);

    // A bitmap whose pixels were freed stores none, never what lies past
    // its storage.
    CTextureBitmap freed;
    MakeMipped(freed, 16);
    freed.FreeStorage();
    const auto empty = WrittenBytes([&](CIOStream& s) { return freed.Serialize(s, true); });
    ASSERT_FALSE(empty.empty());
    CTextureBitmap emptyRead;
    // A size without pixels is a valid stream, so the read succeeds and the width of 16 is kept.
    ASSERT_TRUE(ReadBitmap(emptyRead, empty));
    EXPECT_FALSE(emptyRead.HasPixels());
    EXPECT_EQ(emptyRead.GetWidth(), 16u);
}

// Sizes that disagree with the stored log2 sizes, or levels and pixels of a
// bitmap of no size, are refused when read, whether the stream stands alone
// or inside a material: nothing later shifts or halves by them.
TEST(TextureBitmapStream, SizesThatDisagreeAreRefused)
{
    CTextureBitmap palettised;
    std::vector<uint32_t> pixels(8 * 4, 0xFF00FF00u);
    // Texel 5 of the first row is the only red one, so reading 5, 0 and 5, 1 below shows that rows
    // are still 8 wide.
    pixels[5] = 0xFFFF0000u;
    palettised.InitFromPixels(pixels.data(), 4, 8, 4, kR, kG, kB, kA, 0);
    const uint32_t palette[2] = {0xFF00FF00u, 0xFFFF0000u};
    ASSERT_TRUE(palettised.Palettize(CColorPalette({palette, palette + 2})));
    CTextureBitmap mipped;
    MakeMipped(mipped, 16);
    const auto write = [](CTextureBitmap& bitmap)
    { return WrittenBytes([&](CIOStream& s) { return bitmap.Serialize(s, true); }); };
    const std::vector<uint8_t> palettisedBytes = write(palettised);
    const std::vector<uint8_t> mippedBytes = write(mipped);
    {
        // The untouched stream is read first, so that the refusals further down can be put down to
        // the patched words.
        CTextureBitmap read;
        ASSERT_TRUE(ReadBitmap(read, palettisedBytes));
        EXPECT_EQ(read.GetTexel(5, 0, 0).GetWord(), 0xFFFF0000u);
        EXPECT_EQ(read.GetTexel(5, 1, 0).GetWord(), 0xFF00FF00u);
        CTextureBitmap none;
        const std::vector<uint8_t> empty = write(none);
        CTextureBitmap readNone;
        EXPECT_TRUE(ReadBitmap(readNone, empty)); // what a material without pixels stores
    }
    // The bytes are taken by value, so each case patches its own copy. A pair is a byte offset and
    // the 4-byte word to put there.
    const auto with =
        [](std::vector<uint8_t> bytes, std::initializer_list<std::pair<size_t, uint32_t>> words)
    {
        for (const auto& [at, value] : words)
            std::memcpy(&bytes[at], &value, 4);
        return bytes;
    };
    constexpr size_t kWidth = 16, kHeight = 20, kLog2Width = 48, kLog2Height = 52;
    // The true sizes are 2^3 x 2^2 and 2^4 x 2^4. Where a side is set to 0 its log2 is zeroed too,
    // so that the refusal comes from the levels and not from the log2 sizes. The 1364 bytes are
    // 1024 + 256 + 64 + 16 + 4.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"log2 width far past 32", with(palettisedBytes, {{kLog2Width, 0xFF03FFFFu}}),
         "CTextureBitmap: a 8 x 4 bitmap cannot be 2^4278452223 x 2^2\n"},
        {"log2 width of another width", with(palettisedBytes, {{kLog2Width, 5}}),
         "CTextureBitmap: a 8 x 4 bitmap cannot be 2^5 x 2^2\n"},
        {"log2 height of another height", with(mippedBytes, {{kLog2Height, 40}}),
         "CTextureBitmap: a 16 x 16 bitmap cannot be 2^4 x 2^40\n"},
        {"no width, with levels", with(mippedBytes, {{kWidth, 0}, {kLog2Width, 0}}),
         "CTextureBitmap: a 0 x 16 bitmap cannot hold 5 levels of 1364 bytes\n"},
        {"no height, with levels", with(mippedBytes, {{kHeight, 0}, {kLog2Height, 0}}),
         "CTextureBitmap: a 16 x 0 bitmap cannot hold 5 levels of 1364 bytes\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing_support::LogCapture log;
        CTextureBitmap read;
        EXPECT_FALSE(ReadBitmap(read, c.bytes));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_FALSE(read.HasPixels());
        // Without pixels both ways of reading answer opaque white.
        EXPECT_EQ(read.GetTexel(1, 1, 0).GetWord(), 0xFFFFFFFFu);
        EXPECT_EQ(read.SampleColor({0.5f, 0.5f}, 0, 0).GetWord(), 0xFFFFFFFFu);
        // Written again, it stores no levels that could be built from nothing.
        EXPECT_FALSE(write(read).empty());
    }
}
