/*
 * Tests palettized bitmaps from several sides: loading plain and coded images, quantising 24-bit
 * bitmaps, drawing to surfaces, palette edits and saving. Images come either from hand-written
 * index bytes, where the expected pixels follow from the codes, or from Quantise, which blits a
 * 24-bit source into an empty palettized bitmap. Coded rows are byte codes for runs, skips,
 * literals, stipple, shadow and translucent pixels, and the tests check both their encoding and
 * their decoding. The fixed colours are state shared by all palettized bitmaps, so the test that
 * changes them puts them back.
 */
#include "assets/bitmap/OMPalettizedImpl.h"

#include "assets/bitmap/OMGenericDibImpl.h"
#include "tests/assets/bitmap/BitmapTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace bitmap_test;

namespace
{

// Entry i is 0x100 + i, so a drawn pixel tells which index it came from: 0x105 is index 5. A bare
// index written by mistake cannot pass for a colour.
std::vector<uint16_t> Palette(int n)
{
    std::vector<uint16_t> p;
    for (int i = 0; i < n; ++i)
    {
        p.push_back(uint16_t(0x100 + i));
    }
    return p;
}

// Several callers pass a temporary image, so the bitmap has to stay usable after those bytes are
// gone.
CBitmapHandle Attach(const std::vector<uint8_t>& image)
{
    return CreateBitmapFromImageData(image.data(), image.size());
}

// Quantises a 24-bit bitmap into a new palettized one.
CBitmapHandle Quantise(const CBitmapHandle& source, uint16_t flags = 0, int paletteSize = -1)
{
    // Flags and palette size are set before the blit because the blit does the quantising. The
    // flags are added to those already present. A failed blit is reported but the bitmap is still
    // returned.
    CBitmapHandle out = CreatePalettizedBitmap();
    out->Common().m_Flags |= flags;
    out->SetPaletteSize(paletteSize);
    EXPECT_TRUE(source->BltTo(out, {}, {}));
    return out;
}

// The first call, with null, returns just the size; the second fills the buffer. Nothing may
// change the bitmap or its flags between the two, or the size would no longer fit.
std::vector<uint8_t> IndexData(OMPalettizedImpl& bmp)
{
    const int32_t size = bmp.SaveToMemory(nullptr);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    bmp.SaveToMemory(bytes.data());
    return bytes;
}

// Read as codes: 0x81 is a run of one pixel of index 5, 0x01 skips a 16-bit count of 3, 0xC2 gives
// two literal indices, 7 and 8, and 0x00 ends the row. That makes 1 + 3 + 2 = 6 columns.
const std::vector<uint8_t> kExampleRow = {0x81, 5, 0x01, 3, 0, 0xC2, 7, 8, 0x00};

TEST(PalettizedTest, CodedRowDecodesFromAnyColumn)
{
    CBitmapHandle bmp = Attach(CodedImage(6, Palette(9), {kExampleRow}));
    ASSERT_TRUE(bmp);
    const uint16_t u = 0xEEEE; // untouched
    // Starting at column 2 lands inside the skip, and column 5 inside the literal, so decoding
    // must enter a code part-way. The last case asks for 9 pixels where one is left; its buffer
    // holds one, so drawing more would write past it.
    const struct
    {
        int x, count;
        std::vector<uint16_t> expected;
    } cases[] = {
        {0, 6, {0x105, u, u, u, 0x107, 0x108}},
        {2, 3, {u, u, 0x107}},
        {4, 2, {0x107, 0x108}},
        {5, 9, {0x108}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        std::vector<uint16_t> out(c.expected.size(), u);
        bmp->BltRow(out.data(), 0, c.x, c.count);
        EXPECT_EQ(out, c.expected);
    }
    EXPECT_EQ(bmp->GetPixel(0, 0), 0x105);
    // A skipped pixel has no colour and gives -1, which no 16-bit colour can equal.
    EXPECT_EQ(bmp->GetPixel(1, 0), -1);
    int end = 0;
    // Column 4 is where the literal begins, and end is its last column, 5, not the one after it.
    EXPECT_EQ(bmp->FindRowAtColumn(4, &end), 0);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(bmp->FindRowAtColumn(0, &end), -1); // a short run
}

TEST(PalettizedTest, DamagedRowStopsAtTheBadCode)
{
    // 0x41 is not a valid code. Loading still succeeds, so the damage is met while drawing: the
    // pixel before it is drawn, and the run of index 6 after it must not be.
    CBitmapHandle bmp = Attach(CodedImage(6, Palette(9), {{0x81, 5, 0x41, 0x81, 6, 0}}));
    ASSERT_TRUE(bmp);
    std::vector<uint16_t> out(6, 0xEEEE);
    bmp->BltRow(out.data(), 0, 0, 6);
    EXPECT_EQ(out, (std::vector<uint16_t>{0x105, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE}));
}

// Opaque pixels only at (3, 1) and (5, 2): the box of the coded pixels.
TEST(PalettizedTest, BoundsOfCodedPixels)
{
    CBitmapHandle source = MakeBitmap24(8, 4,
                                        [](int x, int y) {
                                            return Bgr{uint8_t(x * 30), uint8_t(y * 50), 200};
                                        });
    Generic(source)->CreateAlphaPlane(0);
    // The plane is indexed as y * width + x, with a width of 8. All other pixels keep alpha 0 and
    // so are transparent, whatever their colour.
    Generic(source)->GetAlphaPlane()[1 * 8 + 3] = 255;
    Generic(source)->GetAlphaPlane()[2 * 8 + 5] = 255;
    CBitmapHandle bmp = Quantise(source);
    ASSERT_TRUE(Palettized(bmp)->IsCoded());
    OMRect box;
    bmp->GetBounds(&box);
    // Both corners are inside the box: x1 is the column of the last opaque pixel, not one past it.
    EXPECT_EQ(box.x0, 3);
    EXPECT_EQ(box.y0, 1);
    EXPECT_EQ(box.x1, 5);
    EXPECT_EQ(box.y1, 2);
    // The box is stored in the saved header.
    const std::vector<uint8_t> saved = IndexData(*Palettized(bmp));
    // The four 32-bit numbers start at byte 17 of the header, which is not aligned for an int32_t,
    // hence the memcpy. They are in the order x0, y0, x1, y1.
    int32_t stored[4];
    std::memcpy(stored, &saved[17], 16);
    EXPECT_EQ(stored[0], 3);
    EXPECT_EQ(stored[3], 2);
}

TEST(PalettizedTest, CompressedFileReadsBackTheSameIndexData)
{
    testing_support::TempDir dir;
    // At most 8 x 10 x 3 = 240 colours, and red changes at each column, so neighbours in a row are
    // never equal and the encoder finds no runs.
    CBitmapHandle plain = MakeBitmap24(
        40, 30,
        [](int x, int y) {
            return Bgr{uint8_t((x / 5) * 30), uint8_t((y / 3) * 20), uint8_t((x + y) % 3 * 60)};
        });
    CBitmapHandle translucent = MakeBitmap24(20, 6,
                                             [](int x, int) {
                                                 return Bgr{uint8_t(x * 12), 0, 0};
                                             });
    Generic(translucent)->CreateAlphaPlane(0);
    // 120 is 20 x 6 pixels. The products wrap at 256 and mix the kinds: pixel 0 is transparent,
    // pixel 1 has alpha 37, and pixel 83 reaches 255.
    for (int i = 0; i < 120; ++i)
    {
        Generic(translucent)->GetAlphaPlane()[i] = uint8_t(i * 37);
    }
    CBitmapHandle tiny = MakeBitmap24(1, 1, [](int, int) { return Bgr{1, 2, 3}; });
    const struct
    {
        const char* name;
        CBitmapHandle source;
    } cases[] = {{"plain", plain}, {"coded", translucent}, {"one pixel", tiny}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBitmapHandle bmp = Quantise(c.source);
        // Taken before the compress flag is set, since the flag changes what SaveToMemory writes.
        const std::vector<uint8_t> uncompressed = IndexData(*Palettized(bmp));
        bmp->Common().m_Flags |= kBitmapCompress;
        const std::string path = (dir.Path() / "image.om").string();
        ASSERT_TRUE(bmp->SaveToFile(path.c_str()));

        CBitmapHandle back = LoadBitmapFile(path.c_str());
        ASSERT_TRUE(back);
        // The loaded bitmap is saved again without setting the flag, so both sides are
        // uncompressed. The test also depends on loading not leaving the flag set.
        EXPECT_EQ(IndexData(*Palettized(back)), uncompressed);
    }
}

TEST(PalettizedTest, BrokenImagesAreRefused)
{
    // Three valid images serve as starting points: coded rows, plain indices and a compressed one.
    // Their header fields sit at fixed offsets, and the cases below change those bytes directly.
    const std::vector<uint8_t> coded = CodedImage(6, Palette(9), {kExampleRow, kExampleRow});
    const std::vector<uint8_t> plain = PlainImage(4, 2, Palette(3), {0, 1, 2, 0, 1, 2, 0, 1});
    CBitmapHandle big = Quantise(MakeBitmap24(30, 20,
                                              [](int x, int y) {
                                                  return Bgr{uint8_t(x * 8), uint8_t(y * 12), 0};
                                              }));
    big->Common().m_Flags |= kBitmapCompress;
    std::vector<uint8_t> compressed(size_t(big->SaveToMemory(nullptr)));
    big->SaveToMemory(compressed.data());
    // The compressed length in bits follows the header and the palette, which takes two bytes per
    // entry. The palette size depends on the quantiser, so the position is computed.
    const size_t bitsAt = palettized::kHeaderSize + 2 * size_t(Palettized(big)->PaletteCount());

    struct CCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<CCase> cases;
    auto add = [&cases](const char* name, std::vector<uint8_t> bytes, auto&& change)
    {
        change(bytes);
        cases.push_back({name, std::move(bytes)});
    };
    auto u32 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
    add("short header", std::vector<uint8_t>(coded.begin(), coded.begin() + 20), [](auto&) {});
    add("no pixels", plain, [](auto& d) { d[6] = d[7] = 0; });
    // The count becomes 256, or 512 bytes of palette, while the whole file is far shorter.
    add("palette past end", plain, [](auto& d) { d[11] = 0, d[12] = 1; });
    // The low byte keeps its 3, so the count is 2 * 256 + 3 = 515, more than 8-bit indices can
    // address.
    add("too many palette entries", plain, [](auto& d) { d[12] = 2; });
    add("huge dimensions", plain, [](auto& d) { d[6] = d[7] = d[8] = d[9] = 0xFF; });
    add("total larger than the data", plain, [&](auto& d) { u32(d, 2, uint32_t(d.size() + 1)); });
    // The stored total is reduced together with the data, so those two still agree. What no longer
    // fits is the 4 x 2 pixels the dimensions ask for.
    add("total not matching the plain size", plain,
        [&](auto& d)
        {
            u32(d, 2, uint32_t(d.size() - 1));
            d.pop_back();
        });
    add("bad palette format", plain, [](auto& d) { d[13] = 24; });
    // Nine palette entries take 18 bytes after the 33-byte header, so the first row offset is at
    // byte 51.
    add("row offset outside", coded, [&](auto& d) { u32(d, 33 + 18, 0xFFFFFF); });
    add("row offset in the table", coded, [&](auto& d) { u32(d, 33 + 18, 33); });
    // The bit count covers the size of the whole file, but the stream starts after the header,
    // palette and count, so fewer bytes are left.
    add("compressed bits past end", compressed,
        [&](auto& d) { u32(d, bitsAt, uint32_t(d.size() * 8)); });
    add("compressed stream cut", compressed,
        [&](auto& d)
        {
            uint32_t bits;
            std::memcpy(&bits, &d[bitsAt], 4);
            u32(d, bitsAt, bits - 40);
        });
    // The stream itself stays intact but decodes to 100 bytes fewer than the header now promises.
    add("compressed total larger than the stream", compressed,
        [&](auto& d)
        {
            uint32_t total;
            std::memcpy(&total, &d[2], 4);
            u32(d, 2, total + 100);
        });
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        EXPECT_FALSE(Attach(c.bytes));
        EXPECT_TRUE(log.Contains("OMPalettizedImpl:")) << log.Text();
    }
}

// Ten colours in one row, fewer than the target: the palette is the list of
// colours after one ordering pass by count, not a full sort.
TEST(PalettizedTest, QuantisingKeepsFewColoursInSinglePassOrder)
{
    // Colour i (1..10) is 5-5-5 value i: blue i * 8.
    const int counts[10] = {2, 2, 9, 1, 5, 5, 3, 8, 1, 4};
    // Colours are dealt out in rounds, so their first appearances run from 1 to 10 regardless of
    // the counts. Nine rounds cover the largest count, and the row ends up 40 pixels wide.
    std::vector<int> sequence;
    for (int round = 0; round < 9; ++round)
    {
        for (int i = 0; i < 10; ++i)
        {
            if (counts[i] > round)
            {
                sequence.push_back(i + 1);
            }
        }
    }
    CBitmapHandle source = MakeBitmap24(int(sequence.size()), 1,
                                        [&](int x, int) {
                                            return Bgr{uint8_t(sequence[size_t(x)] * 8), 0, 0};
                                        });
    CBitmapHandle bmp = Quantise(source);
    int count = 0;
    const uint16_t* palette = bmp->GetPalette(&count);
    // A full sort would put colour 3, with nine pixels, first. It stands behind colour 1, which
    // has two, and this order is what the test pins down.
    const std::vector<uint16_t> expected = {1, 3, 2, 5, 6, 8, 7, 4, 10, 9};
    EXPECT_EQ(std::vector<uint16_t>(palette, palette + count), expected);
    // Every pixel finds its own colour.
    for (int x = 0; x < int(sequence.size()); ++x)
    {
        EXPECT_EQ(bmp->GetPixel(x, 0), sequence[size_t(x)]);
    }
}

TEST(PalettizedTest, ReducingKeepsAFarColourAndMapsToNearest)
{
    // Twelve shades of dark blue, once each and many times, and one rare white.
    CBitmapHandle source =
        MakeBitmap24(13, 4,
                     [](int x, int) {
                         return x == 12 ? Bgr{255, 255, 255} : Bgr{uint8_t(x * 8), 0, 0};
                     });
    // Thirteen colours must fit in three entries. White is no more frequent than any single blue,
    // so it has to be kept for its distance from the others and not for its count.
    CBitmapHandle bmp = Quantise(source, 0, 3);
    int count = 0;
    const uint16_t* palette = bmp->GetPalette(&count);
    ASSERT_EQ(count, 3);
    // The place of white in the palette is not fixed, so it is searched for.
    EXPECT_NE(std::find(palette, palette + 3, 0x7FFF), palette + 3);
    EXPECT_EQ(bmp->GetPixel(12, 0), 0x7FFF);
    // A dark pixel maps to one of the two dark entries.
    EXPECT_LT(bmp->GetPixel(0, 0), 0x20);
}

TEST(PalettizedTest, FifteenColourImageSetsTheFixedColoursOfLaterImages)
{
    // The fixed colours outlive the bitmaps and would affect other tests in the same process, so
    // they are saved here and restored in the last line.
    const std::array<uint16_t, 16> saved = OMPalettizedImpl::GetFixedColors();
    CBitmapHandle first = Quantise(MakeBitmap24(15, 1,
                                                [](int x, int) {
                                                    return Bgr{0, uint8_t(x * 8), 0};
                                                }),
                                   kBitmapFixed15);
    int count = 0;
    const uint16_t* palette = first->GetPalette(&count);
    ASSERT_EQ(count, 256);
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(palette[16], 0x7FE0);
    // Quantising with kBitmapFixed15 replaced the shared colours with the first 16 entries of this
    // palette.
    const std::array<uint16_t, 16> fixed = OMPalettizedImpl::GetFixedColors();
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), palette));

    CBitmapHandle second =
        Quantise(MakeBitmap24(4, 4,
                              [](int x, int y) {
                                  return Bgr{uint8_t(x * 40), 0, uint8_t(y * 40)};
                              }),
                 kBitmapFixed240);
    const uint16_t* secondPalette = second->GetPalette(&count);
    ASSERT_EQ(count, 256);
    // The second image did not supply these entries: it has no green at all. They were carried
    // over from the first, and its own 16 colours are placed among the other 240.
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), secondPalette));
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            // Each channel keeps its top five bits, with red from y and blue from x. For x = 1, y
            // = 2 that is 10 << 10 | 5. The colours fit in the free entries, so they must come
            // back exactly.
            const uint16_t expected = uint16_t((y * 40 >> 3) << 10 | (x * 40 >> 3));
            EXPECT_EQ(second->GetPixel(x, y), expected);
        }
    }
    OMPalettizedImpl::SetFixedColors(saved);
}

// Alpha bytes below 8 are transparent, 8 is translucent alpha 1; a black
// translucent pixel darkens the destination by its alpha.
TEST(PalettizedTest, AlphaPlaneBecomesTransparentTranslucentAndShadowPixels)
{
    CBitmapHandle source = MakeBitmap24(6, 1,
                                        [](int x, int) {
                                            return x == 4 ? Bgr{0, 0, 0} : Bgr{248, 0, 0};
                                        });
    // The values sit around the limits: 7 and 8 on either side of transparent, 128 for level 128
    // >> 3 = 16 on the black pixel, and 255 for opaque.
    const uint8_t alpha[6] = {7, 8, 255, 0, 128, 255};
    Generic(source)->CreateAlphaPlane(0);
    std::memcpy(Generic(source)->GetAlphaPlane(), alpha, 6);
    CBitmapHandle bmp = Quantise(source);
    ASSERT_TRUE(Palettized(bmp)->IsCoded());

    uint32_t surface[6];
    // The surface is uninitialised; the final true clears it, which is why transparent pixels read
    // 0 below. The rectangles include their last pixel, so 0 to 5 is six pixels, and 24 is the row
    // size in bytes.
    ASSERT_TRUE(bmp->BltToBuffer(surface, {0, 0, 5, 0}, {0, 0, 5, 0}, 6, 1, 24, 32, true));
    EXPECT_EQ(surface[0], 0u);
    // The top five bits of a 32-bit pixel hold the alpha level, here 8 >> 3 = 1.
    EXPECT_EQ(surface[1] >> 27, 1u);
    EXPECT_EQ(surface[2], 0xFF0000F8u);
    EXPECT_EQ(surface[3], 0u);
    EXPECT_EQ(surface[4] >> 27, 16u);

    // On a white 15-bit surface the shadow pixel (level 16) darkens each
    // channel to (31 - 16) * 31 / 32.
    uint16_t white[6] = {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF};
    // No clearing this time, so transparent pixels must leave the white in place.
    ASSERT_TRUE(bmp->BltToBuffer(white, {0, 0, 5, 0}, {0, 0, 5, 0}, 6, 1, 12, 15, false));
    EXPECT_EQ(white[0], 0x7FFF);
    EXPECT_EQ(white[3], 0x7FFF);
    EXPECT_EQ(white[4], 14 << 10 | 14 << 5 | 14);
    EXPECT_EQ(white[2], 31);
}

// Palette order is the quantiser's choice, so expected codes look indices up by colour. A missing
// colour gives the palette's size, cut to 8 bits, and not an error.
uint8_t IndexOf(const CBitmapHandle& bmp, uint16_t colour)
{
    int count = 0;
    const uint16_t* palette = bmp->GetPalette(&count);
    return uint8_t(std::find(palette, palette + count, colour) - palette);
}

// One row with every code the encoder makes from an alpha plane.
TEST(PalettizedTest, RowEncoderPicksEachCodeKind)
{
    struct CPixel
    {
        Bgr colour;
        uint8_t alpha;
    };
    // In 15-bit form a is 31 << 10, b is 31 << 5, and c, d and e are 1, 2 and 3, which is how the
    // palette lookups below name them.
    const Bgr a{0, 0, 248}, b{0, 248, 0}, c{8, 0, 0}, d{16, 0, 0}, e{24, 0, 0}, black{0, 0, 0};
    std::vector<CPixel> row(6, {a, 255}); // run of 6
    // Opaque and transparent pixels alternate. The first opaque one continues the run before it,
    // making seven equal pixels, yet the encoder must leave it to the stipple and end the run at
    // six.
    for (int i = 0; i < 3; ++i)           // stipple of 6
    {
        row.push_back({a, 255});
        row.push_back({b, 0});
    }
    row.insert(row.end(), 2, {b, 0});       // skip 2
    row.insert(row.end(), 5, {black, 128}); // shadow run, level 16
    row.insert(row.end(), 2, {b, 64});      // translucent, alpha 8
    row.push_back({c, 255});                // literal of 3 at the end
    row.push_back({d, 255});
    row.push_back({e, 255});
    CBitmapHandle source =
        MakeBitmap24(int(row.size()), 1, [&](int x, int) { return row[size_t(x)].colour; });
    Generic(source)->CreateAlphaPlane(0);
    for (size_t i = 0; i < row.size(); ++i)
    {
        Generic(source)->GetAlphaPlane()[i] = row[i].alpha;
    }
    CBitmapHandle bmp = Quantise(source);
    const uint8_t ia = IndexOf(bmp, 31 << 10), ib = IndexOf(bmp, 31 << 5);
    // The codes cover 6 + 6 + 2 + 5 + 2 + 3 = 24 pixels. Stipple, skip, shadow and translucent
    // codes carry a 16-bit count, low byte first. Shadow adds one level for the whole run (16),
    // while translucent stores an index and a level for each pixel (64 >> 3 = 8). Runs and
    // literals keep their count in the code byte: 0x86 and 0xC3.
    const std::vector<uint8_t> expected = {0x86,
                                           ia,
                                           0x06,
                                           6,
                                           0,
                                           ia,
                                           0x01,
                                           2,
                                           0,
                                           0x05,
                                           5,
                                           0,
                                           16,
                                           0x02,
                                           2,
                                           0,
                                           ib,
                                           8,
                                           ib,
                                           8,
                                           0xC3,
                                           IndexOf(bmp, 1),
                                           IndexOf(bmp, 2),
                                           IndexOf(bmp, 3),
                                           0x00};
    const uint8_t* coded = Palettized(bmp)->GetRowData(0);
    ASSERT_NE(coded, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(coded, coded + expected.size()), expected);
}

// Without an alpha plane, runs of four or more equal indices over a
// quarter of the image make it coded: runs, and literals between them.
TEST(PalettizedTest, RunFriendlyImageIsCoded)
{
    const Bgr a{0, 0, 248}, b{0, 248, 0}, c{8, 0, 0}, d{16, 0, 0}, e{24, 0, 0};
    // The runs of 8 and 5 cover 13 of 16 pixels, well over the quarter. The three single pixels
    // between them have to become one literal, 0xC3.
    const Bgr row[16] = {a, a, a, a, a, a, a, a, b, c, d, e, e, e, e, e};
    CBitmapHandle bmp = Quantise(MakeBitmap24(16, 2, [&](int x, int) { return row[x]; }));
    ASSERT_TRUE(Palettized(bmp)->IsCoded());
    const std::vector<uint8_t> expected = {
        0x88, IndexOf(bmp, 31 << 10), 0xC3, IndexOf(bmp, 31 << 5), IndexOf(bmp, 1), IndexOf(bmp, 2),
        0x85, IndexOf(bmp, 3),        0x00};
    // Both rows have the same pixels; reading the second also checks that its row offset leads to
    // the right codes.
    const uint8_t* coded = Palettized(bmp)->GetRowData(1);
    EXPECT_EQ(std::vector<uint8_t>(coded, coded + expected.size()), expected);
}

TEST(PalettizedTest, DoubledBlitDrawsEachPixelAsABlock)
{
    CBitmapHandle bmp = Attach(PlainImage(2, 2, {0x001, 0x002, 0x003, 0x004}, {0, 1, 2, 3}));
    uint16_t s16[4][4] = {};
    // The destination is twice the source in both directions, which selects doubling. The far
    // corners here are 2 and 4, one past the last pixel, unlike the one-to-one calls, which name
    // the last pixel itself.
    ASSERT_TRUE(bmp->BltToBuffer(s16, {0, 0, 2, 2}, {0, 0, 4, 4}, 4, 4, 8, 15, false));
    const uint16_t expected[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    EXPECT_EQ(0, std::memcmp(s16, expected, sizeof(s16)));

    uint32_t s32[4][4] = {};
    ASSERT_TRUE(bmp->BltToBuffer(s32, {0, 0, 2, 2}, {0, 0, 4, 4}, 4, 4, 16, 32, false));
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            // The colours are small values in the blue channel, so widening five bits to eight is
            // a shift by 3: colour 4 becomes 32.
            EXPECT_EQ(s32[y][x], uint32_t(expected[y][x]) << 3);
        }
    }

    // Doubled, stipple pixels leave the destination untouched (as skipped
    // ones do); one to one the same row draws every second pixel.
    CBitmapHandle stipple = Attach(CodedImage(4, Palette(3), {{0x06, 4, 0, 2, 0x00}}));
    const uint16_t u = 0xEEEE;
    uint16_t wide[2][8];
    std::fill(&wide[0][0], &wide[0][0] + 16, u);
    ASSERT_TRUE(stipple->BltToBuffer(wide, {0, 0, 4, 1}, {0, 0, 8, 2}, 8, 2, 16, 15, false));
    for (const auto& row : wide)
        EXPECT_EQ(std::vector<uint16_t>(row, row + 8), std::vector<uint16_t>(8, u));
    uint16_t doubledRows[2][8];
    std::fill(&doubledRows[0][0], &doubledRows[0][0] + 16, u);
    // The row function is called directly too, so the result does not depend on the path through
    // BltToBuffer.
    stipple->BltRowDouble(doubledRows, 0, 0, 4, 16);
    for (const auto& row : doubledRows)
        EXPECT_EQ(std::vector<uint16_t>(row, row + 8), std::vector<uint16_t>(8, u));
    uint16_t plain[4] = {u, u, u, u};
    ASSERT_TRUE(stipple->BltToBuffer(plain, {0, 0, 3, 0}, {0, 0, 3, 0}, 4, 1, 8, 15, false));
    EXPECT_EQ(std::vector<uint16_t>(plain, plain + 4), (std::vector<uint16_t>{0x102, u, 0x102, u}));

    // A doubled row into a 16-bit buffer of two rows.
    uint16_t rows[2][4] = {};
    // Source row 1 has indices 2 and 3, colours 3 and 4. It is written to the start of the buffer
    // and repeated 8 bytes further on.
    bmp->BltRowDouble(rows, 1, 0, 2, 8);
    const uint16_t expectedRows[2][4] = {{3, 3, 4, 4}, {3, 3, 4, 4}};
    EXPECT_EQ(0, std::memcmp(rows, expectedRows, sizeof(rows)));
}

TEST(PalettizedTest, NegativeDestinationStartClipsTheSource)
{
    std::vector<uint16_t> palette = Palette(8);
    CBitmapHandle bmp = Attach(PlainImage(8, 1, palette, {0, 1, 2, 3, 4, 5, 6, 7}));
    uint16_t surface[4] = {};
    // The first five source pixels fall left of the surface, so source column 5 lands in column 0.
    // The destination ends at column 2, and column 3 stays untouched.
    ASSERT_TRUE(bmp->BltToBuffer(surface, {0, 0, 7, 0}, {-5, 0, 2, 0}, 4, 1, 8, 15, false));
    EXPECT_EQ(surface[0], 0x105);
    EXPECT_EQ(surface[2], 0x107);
    EXPECT_EQ(surface[3], 0);
    // Wholly outside: nothing drawn, but "clear" still clears.
    uint16_t cleared[4] = {9, 9, 9, 9};
    // The result says whether anything was drawn, not whether the surface changed.
    EXPECT_FALSE(bmp->BltToBuffer(cleared, {0, 0, 7, 0}, {10, 0, 17, 0}, 4, 1, 8, 15, true));
    EXPECT_EQ(cleared[0], 0);
}

TEST(PalettizedTest, UnsupportedSurfaceDepthIsRefused)
{
    CBitmapHandle bmp = Attach(PlainImage(2, 1, Palette(2), {0, 1}));
    uint8_t surface[2] = {};
    testing_support::LogCapture log;
    // The rectangles fit the surface, so depth 8 is the reason for the refusal.
    EXPECT_FALSE(bmp->BltToBuffer(surface, {0, 0, 1, 0}, {0, 0, 1, 0}, 2, 1, 2, 8, false));
    EXPECT_TRUE(log.Contains("OMPalettizedImpl:"));
}

TEST(PalettizedTest, PaletteBitsRoundTrip)
{
    const std::vector<uint16_t> original = {0x7FFF, 0x0421, 0x7C00, 0x03E0, 0x001F, 0x1234};
    CBitmapHandle bmp = Attach(PlainImage(1, 1, original, {0}));
    ASSERT_TRUE(bmp->SetPaletteBits(16));
    int count = 0;
    // Green 31 moves from bits 5 to 9 up to bits 6 to 10, and the new lowest bit stays 0. Going
    // back drops that bit, so the round trip loses nothing.
    EXPECT_EQ(bmp->GetPalette(&count)[3], 0x07C0); // green fills the top five of six bits
    ASSERT_TRUE(bmp->SetPaletteBits(15));
    const uint16_t* back = bmp->GetPalette(&count);
    EXPECT_EQ(std::vector<uint16_t>(back, back + count), original);
}

TEST(PalettizedTest, PaletteOperations)
{
    CBitmapHandle bmp = Attach(PlainImage(3, 1, {0x7C00, 0x03EF, 0x0000}, {0, 1, 0}));
    OMPalettizedImpl* p = Palettized(bmp);
    // Pixels are moved to index 2, and the palette keeps its red: after the swap below, entry 0
    // reads as blue 31.
    EXPECT_EQ(p->ReplaceColor(0xFF0000, 2), 2); // red, 0xRRGGBB
    EXPECT_EQ(bmp->GetPixel(0, 0), 0x0000);
    // No palette entry has this colour, so there is nothing to replace.
    EXPECT_EQ(p->ReplaceColor(0x123456, 2), 0);

    p->SwapPaletteRedBlue();
    EXPECT_EQ(p->GetPaletteEntry(0), 0x001F);
    EXPECT_EQ(p->GetPaletteEntry(1), 0x3FE0); // green 31, blue 15 to red

    // Gamma 2 on 5-bit channels: 31 stays, 15 becomes 7.
    bmp->ApplyGamma(2.0f);
    EXPECT_EQ(p->GetPaletteEntry(0), 0x001F);
    // The old blue 15, in the red channel since the swap, becomes 31 * (15 / 31)^2 = 7.26, cut to
    // 7. Green 31 is full scale and does not move.
    EXPECT_EQ(p->GetPaletteEntry(1), 7 << 10 | 31 << 5);

    // Three entries of three bytes, red first, so rgb[3] is the red of entry 1: 56 | 1 = 57.
    uint8_t rgb[9];
    p->GetPaletteRGB(rgb);
    EXPECT_EQ(rgb[0], 0);   // red
    EXPECT_EQ(rgb[2], 255); // blue 31 -> 31 << 3 | 31 >> 2
    EXPECT_EQ(rgb[3], 7 << 3 | 7 >> 2);
}

TEST(PalettizedTest, IndexAndPaletteFiles)
{
    testing_support::TempDir dir;
    // Two rows more than the 128 that go into one chunk, so a second, short chunk file is needed.
    std::vector<uint8_t> indices(5 * 130);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        indices[i] = uint8_t(i % 3);
    }
    CBitmapHandle bmp = Attach(PlainImage(5, 130, {0x7FFF, 0x001F, 0x0421}, indices));
    OMPalettizedImpl* p = Palettized(bmp);
    auto size = [&](const char* name) { return std::filesystem::file_size(dir.Path() / name); };
    ASSERT_TRUE(p->SaveRawIndices((dir.Path() / "raw.bin").string().c_str()));
    // Each 5-pixel row takes 512 bytes in the file.
    EXPECT_EQ(size("raw.bin"), 130u * 512);
    ASSERT_TRUE(p->SaveIndexChunks((dir.Path() / "xchunk.bin").string().c_str()));
    // The chunk number replaces the first character of the file name given, so the x is just a
    // placeholder.
    EXPECT_EQ(size("0chunk.bin"), 128u * 512);
    EXPECT_EQ(size("1chunk.bin"), 2u * 512);
    ASSERT_TRUE(p->SavePaletteFile((dir.Path() / "pal.bin").string().c_str()));
    // 256 entries of three bytes, although this palette has three colours.
    EXPECT_EQ(size("pal.bin"), 768u);

    // Coded images have no raw index rows.
    CBitmapHandle coded = Attach(CodedImage(6, Palette(9), {kExampleRow}));
    testing_support::LogCapture log;
    EXPECT_FALSE(Palettized(coded)->SaveRawIndices((dir.Path() / "no.bin").string().c_str()));
    EXPECT_TRUE(log.Contains("OMPalettizedImpl:"));
}

// Decoding on several threads at once: each blit carries its own writers.
TEST(PalettizedTest, BlitsOnSeveralThreadsDoNotShareWriters)
{
    CBitmapHandle source = MakeBitmap24(
        64, 16,
        [](int x, int y) {
            return (x + y) % 5 == 0 ? Bgr{0, 0, 0} : Bgr{uint8_t(x * 4), uint8_t(y * 16), 90};
        });
    Generic(source)->CreateAlphaPlane(0);
    for (int i = 0; i < 64 * 16; ++i)
    {
        // Every third pixel is opaque and the others take wrapped values, so the rows mix opaque,
        // transparent and translucent pixels, with black ones for the shadow code.
        Generic(source)->GetAlphaPlane()[i] = uint8_t(i % 3 == 0 ? 255 : i * 7);
    }
    CBitmapHandle bmp = Quantise(source);
    const int depths[4] = {15, 16, 24, 32};
    std::vector<uint8_t> reference[4];
    // The expected surfaces are drawn on one thread before the others start. All depths use a
    // pitch of 64 * 4 bytes, enough for 32 bits.
    for (int t = 0; t < 4; ++t)
    {
        reference[t].assign(64 * 16 * 4, 0x55);
        bmp->BltToBuffer(reference[t].data(), {0, 0, 63, 15}, {0, 0, 63, 15}, 64, 16, 64 * 4,
                         depths[t], true);
    }
    bool same[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and stays alive until the joins below.
        threads.emplace_back(
            [&, t]
            {
                // Set inside the thread, so one that never ran counts as a failure. Each thread
                // writes its own element and no other, which needs no lock.
                same[t] = true;
                for (int round = 0; round < 50; ++round)
                {
                    std::vector<uint8_t> out(64 * 16 * 4, 0x55);
                    bmp->BltToBuffer(out.data(), {0, 0, 63, 15}, {0, 0, 63, 15}, 64, 16, 64 * 4,
                                     depths[t], true);
                    // Once a round differs the result stays false, so a single bad blit out of 50
                    // is enough to fail.
                    same[t] = same[t] && out == reference[t];
                }
            });
    }
    // Joining comes before the results are read, and before the thread objects are destroyed,
    // since destroying a joinable std::thread ends the program.
    for (std::thread& t : threads)
    {
        t.join();
    }
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_TRUE(same[t]) << depths[t];
    }
}

} // namespace
