/*
 * Writes small bitmaps out as BMP, Targa and TIFF, reads them back and compares the pixel bytes,
 * then feeds the readers damaged files. CreateBitmapFromImageData is the usual way back in and
 * chooses a reader from the first bytes, so a round trip tests detection, writer and reader
 * together. A hand-built big-endian TIFF and a flipped Targa origin bit cover forms that the round
 * trips do not. The refusal test starts from valid files, spoils them at fixed byte offsets, and
 * expects an empty handle plus a log line. A change to a writer's layout therefore has to be
 * matched by the offsets here.
 */
#include "assets/bitmap/ImageFormats.h"

#include "assets/bitmap/OMGenericDibImpl.h"
#include "tests/assets/bitmap/BitmapTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace bitmap_test;

namespace
{

// The channels vary differently with x and y, so swapped channels, rows or columns show up in a
// comparison. Pixel (1, 2) gives blue 42, green 67 and red 3 * 17 = 51.
Bgr FormatPattern(int x, int y)
{
    return {uint8_t(x * 40 + y), uint8_t(y * 30 + 7), uint8_t((x ^ y) * 17)};
}

// Copies in the machine's own byte order, which matches these little-endian files on a
// little-endian machine. There is no bounds check: at + 4 must not pass the end of the vector.
void PutU32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    std::memcpy(&d[at], &v, 4);
}

void PutU16(std::vector<uint8_t>& d, size_t at, uint16_t v)
{
    std::memcpy(&d[at], &v, 2);
}

TEST(ImageFormatsTest, DetectsFormatsByTheirFirstBytes)
{
    // Targa has no signature, so its first three bytes must match as a whole: 0, 0, 2 is raw and
    // 0, 0, 10 is run-length, while a 1 in the second byte already gives None.
    const struct
    {
        std::vector<uint8_t> bytes;
        EImageFormat format;
    } cases[] = {
        {{'B', 'M', 0}, EImageFormat::Bmp},  {{'O', 'M', 0}, EImageFormat::Palettized},
        {{'M', 'M', 0}, EImageFormat::Tiff}, {{'I', 'I', 42}, EImageFormat::Tiff},
        {{0, 0, 2}, EImageFormat::Targa},    {{0, 0, 10}, EImageFormat::TargaRle},
        {{0, 1, 2}, EImageFormat::None},     {{'G', 'I', 'F'}, EImageFormat::None},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DetectImageFormat(c.bytes.data(), c.bytes.size()), c.format);
    }
}

// The saved layout puts the pixels at offset 60, after padding; reading at
// the offset the header gives brings back the same pixels.
TEST(ImageFormatsTest, SavedBmpReadsBackWithTheSamePixels)
{
    testing_support::TempDir dir;
    // Five pixels take 10 bytes at 15 and 16 bits and 15 bytes at 24 bits. Neither is a multiple
    // of four, so BMP row padding is exercised; at 32 bits there is none.
    for (const int bits : {15, 16, 24, 32})
    {
        SCOPED_TRACE(bits);
        CBitmapHandle source = CreateGenericBitmap({5, 3}, bits);
        OMGenericDibImpl* src = Generic(source);
        for (int y = 0; y < 3; ++y)
        {
            for (int x = 0; x < src->BytesPerPixel() * 5; ++x)
            {
                // Raw bytes rather than colours are set, so one formula serves all four depths.
                // Values wrap at 256, which does no harm because the same bytes are compared
                // afterwards.
                src->GetRow(y)[x] = uint8_t(x * 13 + y * 71 + 1);
            }
        }
        const std::string path = (dir.Path() / "saved.bmp").string();
        ASSERT_TRUE(source->SaveToFile(path.c_str()));
        // The image is also built in memory to look at its header: the four bytes at 10 hold the
        // pixel offset. A reader that assumed pixels straight after the usual 14 + 40 bytes of
        // headers would read them shifted.
        const std::vector<uint8_t> bytes = WriteBmpImage(*src);
        uint32_t offset = 0;
        std::memcpy(&offset, &bytes[10], 4);
        EXPECT_EQ(offset, 60u);

        CBitmapHandle back = LoadBitmapFile(path.c_str());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Common().m_Width, 5);
        EXPECT_EQ(back->Common().m_Height, 3);
        EXPECT_EQ(PixelBytes(*Generic(back)), PixelBytes(*src));
    }
}

TEST(ImageFormatsTest, TargaWrittenRawAndRunLengthReadsBackEqual)
{
    // Runs that cross from one row into the next, and an alpha plane.
    CBitmapHandle source =
        MakeBitmap24(7, 4,
                     [](int x, int y) {
                         // Rows 0 and 1 are one colour throughout, giving 14 equal pixels in a row
                         // across the row boundary. Column 3 repeats that colour inside the varied
                         // rows.
                         return y < 2 || x == 3 ? Bgr{9, 9, 9} : FormatPattern(x, y);
                     });
    OMGenericDibImpl* src = Generic(source);
    // The order matters: both passes share one bitmap, and the alpha plane added in the second
    // pass stays. With true first, the pass without alpha would find a plane.
    for (const bool alpha : {false, true})
    {
        SCOPED_TRACE(alpha);
        if (alpha)
        {
            src->CreateAlphaPlane(0);
            // 28 is 7 x 4 pixels. The first ten alphas are 255, so that stretch also crosses the
            // end of row 0; after it the values differ from pixel to pixel, from 90 up to 243.
            for (int i = 0; i < 28; ++i)
            {
                src->GetAlphaPlane()[i] = uint8_t(i < 10 ? 255 : i * 9);
            }
        }
        const std::vector<uint8_t> raw = WriteTargaImage(*src, false);
        const std::vector<uint8_t> rle = WriteTargaImage(*src, true);
        // Proves that packets were really used. If the writer ignored its flag, both files would
        // be raw and the loop below would test the same path twice.
        EXPECT_LT(rle.size(), raw.size());
        for (const auto* file : {&raw, &rle})
        {
            CBitmapHandle back = CreateBitmapFromImageData(file->data(), file->size());
            ASSERT_TRUE(back);
            OMGenericDibImpl* out = Generic(back);
            EXPECT_EQ(PixelBytes(*out), PixelBytes(*src));
            // Stops the test on a mismatch, because the memcmp below would otherwise read through
            // a null plane.
            ASSERT_EQ(out->GetAlphaPlane() != nullptr, alpha);
            if (alpha)
            {
                EXPECT_EQ(0, std::memcmp(out->GetAlphaPlane(), src->GetAlphaPlane(), 28));
                EXPECT_EQ(out->m_Flags & (kBitmapValid | kBitmapHasAlpha),
                          kBitmapValid | kBitmapHasAlpha);
            }
        }
    }
}

// The origin bit orders the rows: clear, the last row in the file is the top
// row; set, the first one is.
TEST(ImageFormatsTest, TargaRowsFollowTheOriginBit)
{
    CBitmapHandle source = MakeBitmap24(2, 3, FormatPattern);
    std::vector<uint8_t> file = WriteTargaImage(*Generic(source), false);
    // The flip below means something only if the written file starts with the origin bit clear, so
    // this is asserted first.
    ASSERT_EQ(file[17], 0);
    CBitmapHandle back = CreateBitmapFromImageData(file.data(), file.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(PixelBytes(*Generic(back)), PixelBytes(*Generic(source)));

    // 0x20 is the origin bit in the Targa descriptor byte. The pixel data stays as it was, so the
    // same file now reads upside down: row 0 of the new bitmap equals row 2 of the source.
    file[17] = 0x20;
    CBitmapHandle topDown = CreateBitmapFromImageData(file.data(), file.size());
    ASSERT_TRUE(topDown);
    const OMGenericDibImpl* read = Generic(topDown);
    const OMGenericDibImpl* original = Generic(source);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(read->GetRow(y), original->GetRow(2 - y), 2 * 3), 0) << y;
}

TEST(ImageFormatsTest, TiffReadsBackInEveryStripLayout)
{
    CBitmapHandle source = MakeBitmap24(6, 5, FormatPattern);
    OMGenericDibImpl* src = Generic(source);
    for (const bool alpha : {false, true})
    {
        if (alpha)
        {
            src->CreateAlphaPlane(77);
        }
        // Five rows give five strips of one row, then strips of 2, 2 and 1 rows, then a single
        // strip. The middle case covers a last strip that is shorter than the others.
        for (const int rowsPerStrip : {1, 2, 5})
        {
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << " rows " << rowsPerStrip);
            const std::vector<uint8_t> file = WriteTiffImage(*src, rowsPerStrip);
            CBitmapHandle back = CreateBitmapFromImageData(file.data(), file.size());
            ASSERT_TRUE(back);
            EXPECT_EQ(PixelBytes(*Generic(back)), PixelBytes(*src));
            EXPECT_EQ(Generic(back)->GetAlphaPlane() != nullptr, alpha);
        }
    }
}

TEST(ImageFormatsTest, BigEndianTiffReads)
{
    // A 2 x 1 RGB image written by hand in big-endian order.
    std::vector<uint8_t> f = {'M', 'M', 0, 42, 0, 0, 0, 14, 10, 20, 30, 40, 50, 60};
    // Appends a 12-byte directory entry: tag, type, a count of 1 and the value. A 16-bit value
    // (type 3) fills the first two of the four value bytes, so width 2 ends in 0, 2, 0, 0, whereas
    // the 32-bit strip offset 8 ends in 0, 0, 0, 8.
    auto entry = [&f](uint16_t tag, uint16_t type, uint32_t value)
    {
        const uint8_t e[12] = {uint8_t(tag >> 8),
                               uint8_t(tag),
                               0,
                               uint8_t(type),
                               0,
                               0,
                               0,
                               1,
                               uint8_t(type == 3 ? value >> 8 : value >> 24),
                               uint8_t(type == 3 ? value : value >> 16),
                               uint8_t(type == 3 ? 0 : value >> 8),
                               uint8_t(type == 3 ? 0 : value)};
        f.insert(f.end(), e, e + 12);
    };
    // The entry count, 5, must equal the number of entry calls that follow. Nothing is written
    // after the last entry.
    f.push_back(0);
    f.push_back(5);
    entry(256, 3, 2);
    entry(257, 3, 1);
    entry(273, 4, 8);
    entry(277, 3, 3);
    entry(278, 3, 1);
    CBitmapHandle back = CreateBitmapFromImageData(f.data(), f.size());
    ASSERT_TRUE(back);
    // TIFF stores red, green, blue and the bitmap holds blue, green, red, so 10, 20, 30 becomes
    // 30, 20, 10.
    const std::vector<uint8_t> expected = {30, 20, 10, 60, 50, 40};
    EXPECT_EQ(PixelBytes(*Generic(back)), expected);
}

struct CBrokenFile
{
    const char* name;
    std::vector<uint8_t> bytes;
};

// Builds 4 x 3 sources in each format and returns damaged variants with a name for the failure
// message. At 24 bits a row is 12 bytes and the whole image 36, which the sizes below rely on.
std::vector<CBrokenFile> BrokenFiles()
{
    CBitmapHandle source = MakeBitmap24(4, 3, FormatPattern);
    const OMGenericDibImpl& src = *Generic(source);
    const std::vector<uint8_t> bmp = WriteBmpImage(src);
    const std::vector<uint8_t> tga = WriteTargaImage(src, false);
    const std::vector<uint8_t> rle = WriteTargaImage(src, true);
    const std::vector<uint8_t> tif = WriteTiffImage(src, 1);
    std::vector<CBrokenFile> files;
    // The bytes arrive by value, so a change never touches the valid file that later cases start
    // from. The change runs before the vector is moved into the list.
    auto add = [&files](const char* name, std::vector<uint8_t> bytes, auto&& change)
    {
        change(bytes);
        files.push_back({name, std::move(bytes)});
    };
    auto none = [](std::vector<uint8_t>&) {};

    add("bmp short header", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 40), none);
    // Twelve-byte rows need no padding, so the byte cut off is a pixel byte.
    add("bmp cut short", std::vector<uint8_t>(bmp.begin(), bmp.end() - 1), none);
    add("bmp huge width", bmp, [](auto& d) { PutU32(d, 18, 100000); });
    // The lowest 32-bit integer has no positive counterpart, so a reader that negates a top-down
    // height must reject it first.
    add("bmp huge negative height", bmp, [](auto& d) { PutU32(d, 22, 0x80000000u); });
    // In 32-bit arithmetic 0xFFFFFFF0 + 36 wraps to 20, which would pass a simple check against
    // the file size.
    add("bmp pixel offset past end", bmp, [](auto& d) { PutU32(d, 10, 0xFFFFFFF0u); });
    add("bmp pixel offset inside header", bmp, [](auto& d) { PutU32(d, 10, 20); });
    add("bmp info size past end", bmp, [](auto& d) { PutU32(d, 14, 0xFFFFFFF0u); });
    add("bmp 4 bits", bmp, [](auto& d) { PutU16(d, 28, 4); });
    add("bmp compressed", bmp, [](auto& d) { PutU32(d, 30, 1); });
    // The depth is changed to 8 bits as well, since a colour table belongs to palette images;
    // 100000 entries are far more than the file holds.
    add("bmp colour table too large", bmp,
        [](auto& d)
        {
            PutU16(d, 28, 8);
            PutU32(d, 46, 100000);
        });

    add("targa short header", std::vector<uint8_t>(tga.begin(), tga.begin() + 10), none);
    add("targa cut short", std::vector<uint8_t>(tga.begin(), tga.end() - 1), none);
    // 60000 x 60000 x 3 is 10.8 thousand million bytes, too large for 32 bits, so a size computed
    // there would wrap to something smaller.
    add("targa huge", tga, [](auto& d) { PutU16(d, 12, 60000), PutU16(d, 14, 60000); });
    add("targa 16 bits", tga, [](auto& d) { d[16] = 16; });
    // Sets the colour map length and leaves the first three bytes alone, so detection still picks
    // the run-length reader.
    add("targa colour-mapped run length", rle, [](auto& d) { PutU16(d, 5, 256); });
    // The first packet follows the 18-byte header. 0xFF announces a run of 128 pixels, but the
    // image has 12.
    add("targa overlong run", rle, [](auto& d) { d[18] = 0xFF; });
    // 0x7F announces 128 literal pixels, and all 384 bytes for them are present. The refusal must
    // come from the pixel count, not from running out of input.
    add("targa overlong literal", rle,
        [](auto& d)
        {
            d.resize(18);
            d.push_back(0x7F);
            d.resize(18 + 1 + 128 * 3, 1);
        });
    add("targa packets cut short", std::vector<uint8_t>(rle.begin(), rle.end() - 2), none);

    add("tiff short header", std::vector<uint8_t>(tif.begin(), tif.begin() + 6), none);
    add("tiff bad magic", tif, [](auto& d) { d[2] = 43; });
    add("tiff directory past end", tif, [](auto& d) { PutU32(d, 4, 0xFFFFFF00u); });
    add("tiff entry count past end", tif,
        [](auto& d)
        {
            uint32_t ifd;
            std::memcpy(&ifd, &d[4], 4);
            PutU16(d, ifd, 0xFFFF);
        });
    // Finds the directory through the offset at byte 4, walks its 12-byte entries and overwrites
    // the value field of the matching tag. Type 3 entries take the low 16 bits, others all 32. A
    // tag that is not there leaves the file valid, and the refusal test would then fail for that
    // case.
    auto tiffTag = [](std::vector<uint8_t>& d, uint16_t tag, uint32_t value)
    {
        uint32_t ifd;
        std::memcpy(&ifd, &d[4], 4);
        uint16_t count;
        std::memcpy(&count, &d[ifd], 2);
        for (uint32_t i = 0; i < count; ++i)
        {
            const size_t e = ifd + 2 + 12 * i;
            uint16_t t, type;
            std::memcpy(&t, &d[e], 2);
            std::memcpy(&type, &d[e + 2], 2);
            if (t == tag)
            {
                if (type == 3)
                {
                    PutU16(d, e + 8, uint16_t(value));
                }
                else
                {
                    PutU32(d, e + 8, value);
                }
            }
        }
    };
    add("tiff compressed", tif, [&](auto& d) { tiffTag(d, 259, 5); });
    add("tiff one sample", tif, [&](auto& d) { tiffTag(d, 277, 1); });
    add("tiff huge", tif, [&](auto& d) { tiffTag(d, 256, 1u << 30); });
    // With one row per strip there are three offsets, too many for the value field, so the field
    // holds the position of a table instead. That position is what gets moved.
    add("tiff strip table past end", tif, [&](auto& d) { tiffTag(d, 273, 0xFFFFFF00u); });
    add("tiff fewer strips than rows", tif,
        [&](auto& d)
        {
            uint32_t ifd;
            std::memcpy(&ifd, &d[4], 4);
            // Changes the count at byte 4 of the entry, not its value, so the helper above does
            // not fit.
            for (uint32_t i = 0; i < 9; ++i)
            {
                uint16_t t;
                std::memcpy(&t, &d[ifd + 2 + 12 * i], 2);
                if (t == 273)
                {
                    PutU32(d, ifd + 2 + 12 * i + 4, 2); // two strip offsets, three rows
                }
            }
        });
    // Three rows per strip make a single strip, whose offset is stored directly in the entry. Only
    // 10 bytes remain after the new offset, and the strip needs 36.
    add("tiff pixels past end", WriteTiffImage(src, 3),
        [&](auto& d) { tiffTag(d, 273, uint32_t(d.size() - 10)); });
    return files;
}

// Every damaged or unsupported file gives no bitmap and says why.
TEST(ImageFormatsTest, BrokenFilesAreRefused)
{
    for (const CBrokenFile& f : BrokenFiles())
    {
        SCOPED_TRACE(f.name);
        // A fresh capture for each case, so a message from an earlier file cannot satisfy the
        // check for this one.
        testing_support::LogCapture log;
        CBitmapHandle handle = CreateBitmapFromImageData(f.bytes.data(), f.bytes.size());
        EXPECT_FALSE(handle);
        EXPECT_TRUE(log.Contains("OMGenericDibImpl:")) << log.Text();
    }
    // Unknown data, and a Targa whose image id runs past the end (its
    // reader is reached only for other callers: detection wants id length 0).
    testing_support::LogCapture log;
    const std::vector<uint8_t> unknown = {'G', 'I', 'F', '8'};
    EXPECT_FALSE(CreateBitmapFromImageData(unknown.data(), unknown.size()));
    EXPECT_TRUE(log.Contains("IOMBitmap:"));
    std::vector<uint8_t> tga = WriteTargaImage(*Generic(MakeBitmap24(2, 2, FormatPattern)), false);
    // The id would end at 18 + 255 = 273, beyond the 100 bytes given. The reader is called
    // directly because a nonzero first byte is not detected as Targa.
    tga[0] = 255;
    tga.resize(100);
    OMGenericDibImpl bitmap;
    EXPECT_FALSE(ReadTargaImage(tga.data(), tga.size(), bitmap));
    EXPECT_TRUE(log.Contains("OMGenericDibImpl: Targa image id"));
}

} // namespace
