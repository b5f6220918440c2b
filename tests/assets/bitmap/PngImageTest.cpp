/*
 * Checks the PNG reader and writer against each other and against files assembled by hand. A
 * generated picture goes through WritePngImage and back through ReadPngImage, which covers what
 * the writer produces. Row filters are checked apart from the writer: the test undoes the
 * filtering itself and compares pixels. The last test feeds in damaged or unsupported files, built
 * either by altering a good file or by joining chunks from the helpers in BitmapTestSupport.h, and
 * expects a result code, a problem text and an emptied output for each.
 */
#include "assets/bitmap/PngImage.h"

#include "tests/assets/bitmap/BitmapTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

using namespace bitmap_test;

namespace
{

// Fills a picture row by row with colours that differ between neighbours, so swapped channels or
// shifted rows show up. Red is not masked: at x = 7, y = 0 it is 259 (0x103), and the extra bit
// lands in the alpha byte, which is already 0xFF, so the pixel stays opaque with red 0x03.
std::vector<uint32_t> PngTestPicture(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> argb;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            argb.push_back(0xFF000000u | (x * 37 + y) << 16 | ((x ^ y) * 11 & 0xFF) << 8 |
                           ((y * 91 + x * x) & 0xFF));
    return argb;
}

TEST(PngImageTest, WhatTheWriterWritesReadsBackPixelForPixel)
{
    for (const auto& [width, height] : {std::pair{1u, 1u}, {5u, 3u}, {200u, 150u}})
    {
        const std::vector<uint32_t> argb = PngTestPicture(width, height);
        const std::vector<uint8_t> file = WritePngImage(width, height, argb);
        CPngPixels read;
        const char* problem = nullptr;
        ASSERT_EQ(ReadPngImage(file.data(), file.size(), read, &problem), EPngReadResult::Ok)
            << problem;
        EXPECT_EQ(read.width, width);
        EXPECT_EQ(read.height, height);
        EXPECT_EQ(read.argb, argb) << width << " x " << height;
    }
    // Alpha is not kept: the pictures are opaque screens.
    const std::vector<uint8_t> file = WritePngImage(1, 1, {0x12345678u});
    CPngPixels read;
    ASSERT_EQ(ReadPngImage(file.data(), file.size(), read), EPngReadResult::Ok);
    EXPECT_EQ(read.argb, std::vector<uint32_t>{0xFF345678u});
    // Nothing to write: no file.
    EXPECT_TRUE(WritePngImage(0, 4, {}).empty());
    // A 2 x 2 picture needs four pixels and gets three, so the count is checked against the size
    // before anything is written.
    EXPECT_TRUE(WritePngImage(2, 2, {1, 2, 3}).empty());
}

TEST(PngImageTest, EveryRowFilterIsUndone)
{
    const std::vector<uint8_t> file = PngWithEveryFilter();
    CPngPixels read;
    ASSERT_EQ(ReadPngImage(file.data(), file.size(), read), EPngReadResult::Ok);
    // Stops here on a wrong size, because the loop at the end indexes 20 pixels, 4 across and 5
    // down.
    ASSERT_EQ(read.argb.size(), 20u);
    // Row bytes b(i) = 13 i + f, i over the row's 16 bytes (4 pixels of RGBA).
    auto raw = [](int filter, int i) { return uint8_t(i * 13 + filter); };
    // Holds the unfiltered bytes. Row y uses filter y, and each row is rebuilt from finished bytes
    // to its left and above, so the rows must be filled from the top and from left to right.
    uint8_t rows[5][16] = {};
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 16; ++i)
        {
            // The neighbours are one whole pixel (4 bytes) to the left, one row up, and both;
            // outside the picture they count as 0.
            const int a = i >= 4 ? rows[y][i - 4] : 0;
            const int b = y > 0 ? rows[y - 1][i] : 0;
            const int c = y > 0 && i >= 4 ? rows[y - 1][i - 4] : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // On a tie the left byte wins over the one above, and that one over the corner;
            // another order would give different bytes.
            const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            // The average is taken in int, so the sum does not wrap: 200 and 100 give 150, where
            // an 8-bit sum would give 22.
            const int add[5] = {0, a, b, (a + b) / 2, paeth};
            // The sum wraps modulo 256. In row 1, byte 4 is stored as 4 * 13 + 1 = 53, its left
            // neighbour is 1, and the result is 54.
            rows[y][i] = uint8_t(raw(y, i) + add[y]);
        }
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* p = rows[y] + x * 4;
            // File bytes are in R, G, B, A order and are packed as ARGB. Alpha comes from the file
            // here, unlike in pictures made by WritePngImage.
            EXPECT_EQ(read.argb[size_t(y * 4 + x)],
                      uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])
                << "row " << y << " (filter " << y << "), pixel " << x;
        }
}

TEST(PngImageTest, BrokenFilesAreRefusedCleanly)
{
    const std::vector<uint8_t> good = WritePngImage(5, 3, PngTestPicture(5, 3));
    const std::vector<uint8_t> iend = PngChunk("IEND", {});
    // Two rows of one filter byte plus three RGB pixels, 20 bytes in all. The 3 x 3 and 3 x 1
    // cases reuse this data, so its length no longer fits their headers.
    std::vector<uint8_t> rows3x2(2 * (1 + 9), 0);
    const std::vector<uint8_t> idat = PngChunk("IDAT", Deflated(rows3x2));
    auto withByte = [&](size_t at, uint8_t value)
    {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    std::vector<uint8_t> badFilter = rows3x2;
    // Byte 10 is the filter byte of the second row; filter types run from 0 to 4.
    badFilter[10] = 5;
    // Offsets follow the PNG layout: 8 signature bytes, then the header chunk's length at 8, its
    // type at 12, its 13 data bytes at 16 and its check sum at 29. Setting byte 8 to 0x7F turns
    // the length 13 into 0x7F00000D. The end chunk has no data and takes 12 bytes, so dropping 12
    // removes exactly that chunk.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        EPngReadResult result;
    } cases[] = {
        {"empty", {}, EPngReadResult::Damaged},
        {"another signature", withByte(1, 'Q'), EPngReadResult::Damaged},
        {"cut inside the header", {good.begin(), good.begin() + 20}, EPngReadResult::Damaged},
        {"cut before the end chunk", {good.begin(), good.end() - 12}, EPngReadResult::Damaged},
        {"a check sum changed", withByte(29, good[29] ^ 1), EPngReadResult::Damaged},
        {"a length past the end", withByte(8, 0x7F), EPngReadResult::Damaged},
        {"data before the header", PngFile({idat, PngHeader(3, 2, 8, 2), iend}),
         EPngReadResult::Damaged},
        {"no width", PngFile({PngHeader(0, 2, 8, 2), idat, iend}), EPngReadResult::Damaged},
        {"a giant", PngFile({PngHeader(16384, 16384, 8, 2), idat, iend}), EPngReadResult::Damaged},
        {"16 bits", PngFile({PngHeader(3, 2, 16, 2), idat, iend}), EPngReadResult::Unsupported},
        {"a palette", PngFile({PngHeader(3, 2, 8, 3), idat, iend}), EPngReadResult::Unsupported},
        {"interlaced", PngFile({PngHeader(3, 2, 8, 2, 1), idat, iend}),
         EPngReadResult::Unsupported},
        {"an unknown critical chunk",
         PngFile({PngHeader(3, 2, 8, 2), PngChunk("ABCD", {1}), idat, iend}),
         EPngReadResult::Unsupported},
        {"no picture data", PngFile({PngHeader(3, 2, 8, 2), iend}), EPngReadResult::Damaged},
        {"data that is not deflated",
         PngFile({PngHeader(3, 2, 8, 2), PngChunk("IDAT", {1, 2, 3, 4}), iend}),
         EPngReadResult::Damaged},
        {"too few rows", PngFile({PngHeader(3, 3, 8, 2), idat, iend}), EPngReadResult::Damaged},
        {"too many rows", PngFile({PngHeader(3, 1, 8, 2), idat, iend}), EPngReadResult::Damaged},
        {"an unknown row filter",
         PngFile({PngHeader(3, 2, 8, 2), PngChunk("IDAT", Deflated(badFilter)), iend}),
         EPngReadResult::Damaged},
    };
    for (const auto& c : cases)
    {
        CPngPixels read;
        // A leftover width shows that a failed read resets the output instead of leaving it as it
        // was.
        read.width = 9;
        const char* problem = nullptr;
        EXPECT_EQ(ReadPngImage(c.bytes.data(), c.bytes.size(), read, &problem), c.result) << c.what;
        EXPECT_NE(problem, nullptr) << c.what;
        EXPECT_TRUE(read.argb.empty() && read.width == 0) << c.what;
    }
    // The well-made neighbour of those cases reads.
    const std::vector<uint8_t> neighbour = PngFile({PngHeader(3, 2, 8, 2), idat, iend});
    CPngPixels read;
    // It shares its data and end chunks with the cases above, so their refusals come from what
    // each one changed.
    EXPECT_EQ(ReadPngImage(neighbour.data(), neighbour.size(), read), EPngReadResult::Ok);
}

} // namespace
