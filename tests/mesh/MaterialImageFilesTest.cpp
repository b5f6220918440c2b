/*
 * These tests check how a CMaterial reads and writes Targa, DDS and BMP pictures, at byte level
 * and texel by texel. Pictures come from colour functions of x and y, encoded either by the bitmap
 * library or by the material itself, then loaded back from memory or from a temporary directory
 * and compared with the same function. Damaged copies of good files check that a refused load logs
 * exactly one line and leaves the old bitmap in place. The rasterizer, the active settings and the
 * message box handler are shared state, so tests set them up through local objects whose scope
 * must enclose the calls that rely on them.
 */
#include "assets/MobReference.h"
#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "core/Settings.h"
#include "lighting/lightmaps/Palette.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/MessageBox.h"
#include "tests/mesh/BlockRasterizer.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using mesh_testing::CBlockRasterizer;
using testing_support::LogCapture;
using testing_support::TempDir;

using mesh_testing::kA, mesh_testing::kB, mesh_testing::kG, mesh_testing::kR;

namespace
{
// Compared for equality with the logged line, so spelling, spacing and the closing newline must
// match the loader's text exactly.
const char* const kTargaFormatError =
    "Error Loading Targa - Must be 24 or 32 bit true color (no palletes)!\n";

using ColorAt = std::function<uint32_t(int x, int y)>;

// A generic bitmap of the library, top row first, with an alpha plane when
// asked (the colour word's top byte).
void FillDib(OMGenericDibImpl& dib, int w, int h, int bits, bool alpha, const ColorAt& color)
{
    dib.CreatePixels(w, h, bits);
    if (alpha)
        dib.CreateAlphaPlane(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint32_t c = color(x, y);
            if (bits == 8)
            {
                // For 8 bits the low byte of the colour word is the pixel index itself. The
                // continue skips the three-byte path below, so an alpha plane would not be filled
                // here.
                dib.GetRow(y)[x] = uint8_t(c);
                continue;
            }
            // Bytes go blue, green, red. Pattern(1, 0) is 0x80280001, so the row gets 01 00 28 and
            // the top byte 0x80 goes to the alpha plane, which is indexed as y * w + x without row
            // padding.
            uint8_t* p = dib.GetRow(y) + x * 3;
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            if (alpha)
                dib.GetAlphaPlane()[y * w + x] = uint8_t(c >> 24);
        }
}

// A Targa written by the bitmap library (rows bottom-up in the file).
std::vector<uint8_t> LibraryTarga(int w, int h, bool alpha, bool rle, const ColorAt& color)
{
    OMGenericDibImpl dib;
    FillDib(dib, w, h, 24, alpha, color);
    return WriteTargaImage(dib, rle);
}

// Red is x * 40, green y * 40, blue x + y and alpha at least 0x80, so swapped rows, columns or
// channels show up. The fields stay apart while x and y are at most 6 (240). From 7 on, 280 runs
// into the next field, so larger pictures are compared with another material's texels and not with
// separate channel values.
uint32_t Pattern(int x, int y)
{
    return 0x80000000u | uint32_t(x * 40) << 16 | uint32_t(y * 40) << 8 | uint32_t(x + y);
}

// Builds a tightly packed 32-bit picture, top row first, and hands it over with all four channel
// masks. The request is passed on as it is; kHasMipLevels there gives the bitmap its smaller
// levels.
void MakeArgb(CMaterial& material, uint32_t w, uint32_t h, uint32_t request, const ColorAt& color,
              const char* name = "Pattern")
{
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = color(int(x), int(y));
    material.InitFromPixels(pixels.data(), 4, w, h, kR, kG, kB, kA, request, name);
}

// The stream is a temporary that closes at the end of its statement, so the bytes are on disk
// before the path is returned and a loader can open it.
std::string WriteFile(const TempDir& dir, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = (dir.Path() / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Reads a little-endian pair, low byte first. There is no range check, so the caller has to have
// checked the file size before.
uint32_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

// Overwrites four bytes in place, low byte first, and never grows the vector, so at + 3 must lie
// inside it. The value 5 becomes 05 00 00 00.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Returns the texel as an ARGB word whatever the storage, so block-compressed, 24-bit and 32-bit
// bitmaps compare directly. Texels stored without alpha read as opaque, as 0xFF424242 does for a
// 24-bit pixel.
uint32_t LoadedTexel(CMaterial& material, uint32_t x, uint32_t y, uint32_t level = 0)
{
    return material.GetTextureBitmap()->GetTexel(x, y, level).GetWord();
}

// Swaps message boxes for a count of the boxes asked for.
struct BoxRecorder
{
    // The list is static because Record has no object to store into. It is cleared here so that
    // each recorder counts from zero, which also means two recorders must not be alive together.
    BoxRecorder() { s_Boxes.clear(), m_Previous = platform::SetMessageBoxHandler(Record); }
    ~BoxRecorder() { platform::SetMessageBoxHandler(m_Previous); }
    // Answers Ok at once, so a refused load runs on to its return without waiting for a user.
    static platform::MessageBoxAnswer Record(const char* caption, const char* text,
                                             platform::MessageBoxButtons)
    {
        s_Boxes.push_back({caption, text});
        return platform::MessageBoxAnswer::Ok;
    }
    static inline std::vector<std::pair<std::string, std::string>> s_Boxes;
    platform::MessageBoxHandler m_Previous;
};

// Active settings for the test's duration.
struct ScopedSettings
{
    // The previous settings are fetched in the initialiser list, before the body replaces them.
    // m_Settings is destroyed only after the destructor's body has restored the old pointer, so
    // the active pointer does not outlive its object.
    explicit ScopedSettings(bool fullScreen) : m_pPrevious(CSettings::GetActive())
    {
        m_Settings.m_RenderOptions.m_bFullScreen = fullScreen ? 1 : 0;
        CSettings::SetActive(&m_Settings);
    }
    ~ScopedSettings() { CSettings::SetActive(m_pPrevious); }
    CSettings m_Settings;
    CSettings* m_pPrevious;
};
} // namespace

TEST(MaterialImageFiles, TargaKindsLoad)
{
    TempDir dir;
    const uint32_t grey = 0xFF405060u;
    // Our own 32-bit writer, for an uncompressed file with alpha.
    CMaterial source;
    MakeArgb(source, 3, 2, 0, Pattern);
    std::vector<uint8_t> own;
    ASSERT_TRUE(source.EncodeTarga(own, false, 0));

    struct Case
    {
        const char* file;
        std::vector<uint8_t> bytes;
        uint32_t width, height, bits, alphaMask;
        // Row 0 of the material is the picture's top row, wherever the file
        // holds it.
        ColorAt expected;
    };
    // The expected depth is that of the loaded bitmap and not of the file: run-length 24-bit data
    // comes out with 32 bits and no alpha mask, while raw 24-bit data stays at 24. Both read as
    // opaque, hence the 0xFF top byte in the third case.
    const Case cases[] = {
        {"one_run.tga", LibraryTarga(4, 4, false, true, [&](int, int) { return grey; }), 4, 4, 32,
         0, [&](int, int) { return grey; }},
        {"rle32.tga", LibraryTarga(5, 3, true, true, Pattern), 5, 3, 32, kA, Pattern},
        {"plain24.tga", LibraryTarga(3, 3, false, false, Pattern), 3, 3, 24, 0,
         [](int x, int y) { return 0xFF000000u | Pattern(x, y); }},
        {"plain32.tga", own, 3, 2, 32, kA, Pattern},
    };
    // The single run packet of sixteen pixels.
    EXPECT_EQ(cases[0].bytes.size(), 22u);
    // A set top bit marks a run and the low seven bits hold the count less one: 0x80 | 15 is 0x8F.
    // With 18 header bytes, the packet byte and three colour bytes the file has 22 bytes, so the
    // run crosses the row ends of the 4 x 4 picture.
    EXPECT_EQ(cases[0].bytes[18], 0x8F);

    for (const Case& c : cases)
    {
        const std::string path = WriteFile(dir, c.file, c.bytes);
        CMobReference reference(path.c_str(), -1, -1);
        CMaterial material;
        ASSERT_TRUE(material.LoadTarga(reference, 0)) << c.file;
        const CTextureBitmap* bitmap = material.GetTextureBitmap();
        EXPECT_EQ(bitmap->GetWidth(), c.width) << c.file;
        EXPECT_EQ(bitmap->GetHeight(), c.height) << c.file;
        EXPECT_EQ(bitmap->GetBitsPerPixel(), c.bits) << c.file;
        EXPECT_EQ(bitmap->GetAlphaMask(), c.alphaMask) << c.file;
        EXPECT_EQ(bitmap->GetRedMask(), kR) << c.file;
        // The material is named after the file alone, without the directory it was loaded from.
        EXPECT_STREQ(material.GetName(), c.file);
        // The masked flags are compared with the mask itself, so both bits have to be set. A test
        // for non-zero would pass with just one of them.
        EXPECT_EQ(material.m_MaterialFlags & 0x8800u, 0x8800u) << c.file;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                EXPECT_EQ(LoadedTexel(material, x, y), c.expected(int(x), int(y)))
                    << c.file << " " << x << "," << y;
    }

    // Run-length 24-bit pixels are expanded to four bytes, the fourth opaque.
    CMaterial run;
    ASSERT_TRUE(run.LoadTargaFromMemory(cases[0].bytes.data(), cases[0].bytes.size(), 0, "r"));
    const uint8_t* bytes = run.GetTextureBitmap()->GetLevelData(0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::memcmp(bytes + i * 4, "\x60\x50\x40\xFF", 4), 0) << i;

    LogCapture log;
    CMobReference missing((dir.Path() / "missing.tga").string().c_str(), -1, -1);
    CMaterial none;
    EXPECT_FALSE(none.LoadTarga(missing, 0));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test on the captured text.
    EXPECT_EQ(log.Text().rfind("CMaterial: ", 0), 0u);
}

// Both Targa readers place the picture's top row first, as the origin bit
// orders the file's rows: raw and run-length, top-down and bottom-up, 24 and
// 32 bits, against the picture the bitmap library wrote. A top-down file is
// the library's file of the picture upside down, with the origin bit set.
TEST(MaterialImageFiles, TargaRowsFollowTheOriginBit)
{
    constexpr int kW = 5, kH = 4;
    // Row 0 of this picture is row 3 of the pattern. The library stores rows bottom-up, so a file
    // made from it begins with the pattern's row 0, which is the order the origin bit announces.
    const ColorAt upsideDown = [](int x, int y) { return Pattern(x, kH - 1 - y); };
    for (const bool rle : {false, true})
        for (const bool alpha : {false, true})
            for (const bool topDown : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << (rle ? "run-length " : "raw ") << (alpha ? 32 : 24) << "-bit "
                             << (topDown ? "top-down" : "bottom-up"));
                std::vector<uint8_t> file =
                    LibraryTarga(kW, kH, alpha, rle, topDown ? upsideDown : ColorAt(Pattern));
                // The bit must be clear in the library's file. Otherwise setting it below would
                // change nothing, and both values of topDown would test files with the same
                // origin.
                ASSERT_EQ(file[17] & 0x20, 0);
                if (topDown)
                    file[17] |= 0x20;
                // The two readers treat missing alpha differently: the library has no alpha plane
                // for 24 bits, so the comparison drops the top byte, while the material fills in
                // 0xFF. With alpha, noAlpha keeps every bit and opaque adds none.
                const uint32_t opaque = alpha ? 0u : 0xFF000000u;
                const uint32_t noAlpha = alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;

                OMGenericDibImpl dib;
                ASSERT_TRUE(ReadTargaImage(file.data(), file.size(), dib));
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                    {
                        const uint8_t* p = dib.GetRow(y) + x * 3;
                        const uint32_t read =
                            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                            (alpha ? uint32_t(dib.GetAlphaPlane()[y * kW + x]) << 24 : 0u);
                        EXPECT_EQ(read, Pattern(x, y) & noAlpha) << x << "," << y;
                    }

                CMaterial material;
                ASSERT_TRUE(material.LoadTargaFromMemory(file.data(), file.size(), 0, "o.tga"));
                for (uint32_t y = 0; y < kH; ++y)
                    for (uint32_t x = 0; x < kW; ++x)
                        EXPECT_EQ(LoadedTexel(material, x, y),
                                  (Pattern(int(x), int(y)) & noAlpha) | opaque)
                            << x << "," << y;
            }
}

TEST(MaterialImageFiles, BrokenTargaFilesAreRefused)
{
    const std::vector<uint8_t> plain = LibraryTarga(4, 4, false, false, Pattern);
    const std::vector<uint8_t> rle = LibraryTarga(4, 4, true, true, Pattern);
    CMaterial palettised;
    MakeArgb(palettised, 4, 4, 0, Pattern);
    // Palettising makes the material's own encoder write a colour-mapped file, which serves below
    // as the type 1 input that the loader refuses.
    const uint32_t palette[2] = {0xFF000000u, 0xFFFFFFFFu};
    ASSERT_TRUE(palettised.GetTextureBitmap()->Palettize(CColorPalette({palette, palette + 2})));
    std::vector<uint8_t> typeOne;
    ASSERT_TRUE(palettised.EncodeTarga(typeOne, false, 0));

    // Takes the bytes by value, so the good file stays intact and edits can be nested, as for the
    // zero width, which needs both bytes 12 and 13 cleared.
    const auto edit = [](std::vector<uint8_t> bytes, size_t at, uint8_t value)
    {
        bytes[at] = value;
        return bytes;
    };
    // Removes bytes from the end. Cutting plain.size() - 17 leaves 17 bytes, one short of the
    // header; cutting plain.size() - 18 leaves the header alone.
    const auto cut = [](std::vector<uint8_t> bytes, size_t count)
    {
        bytes.resize(bytes.size() - count);
        return bytes;
    };
    // The header is that of a 4 x 4, 24-bit picture, turned into run-length type 10. Packet 0xFF
    // asks for 128 pixels where 16 fit, and its three colour bytes are all there, so the overrun
    // is the only ground for refusal.
    std::vector<uint8_t> runPastImage(plain.begin(), plain.begin() + 18);
    runPastImage[2] = 10;
    runPastImage.insert(runPastImage.end(), {0xFF, 1, 2, 3});
    // Packet 0x7F announces 128 literal pixels, and all 384 bytes follow. The input is therefore
    // long enough, and only the image's own size of 16 pixels can stop the copy.
    std::vector<uint8_t> literalPastImage(runPastImage.begin(), runPastImage.begin() + 18);
    literalPastImage.push_back(0x7F);
    literalPastImage.resize(literalPastImage.size() + 128 * 3, 7);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool formatMessage;
    };
    // The id case claims 40 bytes after an 18-byte header with nothing behind it. The huge sides
    // are 65284 x 65535: at three bytes a pixel that is over 12 billion bytes, more than 32 bits
    // hold. Edits to type, depth or the colour map flag give the fixed format message; the other
    // refusals give a line that begins with the file's name.
    const Case cases[] = {
        {"empty", {}, false},
        {"header cut short", cut(plain, plain.size() - 17), false},
        {"colour-mapped (type 1)", typeOne, true},
        {"grey (type 3)", edit(plain, 2, 3), true},
        {"16-bit pixels", edit(plain, 16, 16), true},
        {"a colour map with true colour", edit(plain, 1, 1), true},
        {"zero width", edit(edit(plain, 12, 0), 13, 0), false},
        {"uncompressed pixels cut short", cut(plain, 1), false},
        {"id running past the end", edit(cut(plain, plain.size() - 18), 0, 40), false},
        {"huge sides", edit(edit(edit(plain, 13, 0xFF), 15, 0xFF), 14, 0xFF), false},
        {"run-length packets cut short", cut(rle, 1), false},
        {"a run past the image", runPastImage, false},
        {"a literal packet past the image", literalPastImage, false},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        CMaterial material;
        MakeArgb(material, 2, 2, 0, Pattern, "Before");
        CTextureBitmap* before = material.GetTextureBitmap();
        EXPECT_FALSE(material.LoadTargaFromMemory(c.bytes.data(), c.bytes.size(), 0, "bad.tga"))
            << c.what;
        // A refused Targa must leave the material as it was. Comparing the pointer shows that the
        // same bitmap object is still attached, not an equal copy.
        EXPECT_EQ(material.GetTextureBitmap(), before) << c.what;
        EXPECT_STREQ(material.GetName(), "Before") << c.what;
        ASSERT_EQ(log.Lines().size(), 1u) << c.what;
        if (c.formatMessage)
            EXPECT_EQ(log.Lines()[0], kTargaFormatError) << c.what;
        else
            EXPECT_EQ(log.Lines()[0].rfind("CMaterial: bad.tga: ", 0), 0u) << log.Lines()[0];
    }
}

TEST(MaterialImageFiles, RefusedTargaShowsABoxOnlyInAWindow)
{
    std::vector<uint8_t> grey = LibraryTarga(2, 2, false, false, Pattern);
    grey[2] = 3;
    // Returns how many boxes have been asked for so far. It does not load or refuse anything
    // itself.
    const auto refuse = []() { return BoxRecorder::s_Boxes.size(); };
    BoxRecorder boxes;
    CMaterial material;
    {
        ScopedSettings windowed(false);
        EXPECT_FALSE(material.LoadTargaFromMemory(grey.data(), grey.size(), 0, "ui/grey.tga"));
        ASSERT_EQ(refuse(), 1u);
        EXPECT_EQ(BoxRecorder::s_Boxes[0].first, "ui/grey.tga");
        EXPECT_EQ(BoxRecorder::s_Boxes[0].second,
                  "Targa must be uncompressed true color! (24 or 32 bit)");
    }
    {
        ScopedSettings fullScreen(true);
        EXPECT_FALSE(material.LoadTargaFromMemory(grey.data(), grey.size(), 0, "ui/grey.tga"));
    }
    // The recorder was not cleared between the two blocks, so the count still includes the
    // windowed box. Staying at 1 means that full screen added none.
    EXPECT_EQ(refuse(), 1u);
}

TEST(MaterialImageFiles, PalettisedTargaWrite)
{
    const uint32_t palette[3] = {0xFF000000u, 0xFFFF0000u, 0x8000FF00u};
    // Both colours are entries of the palette, so palettising level 0 does not have to
    // approximate. Entry 0, black, is in the palette but not used by the stripes.
    const ColorAt stripes = [](int x, int y)
    { return (x + y) % 3 == 0 ? 0xFFFF0000u : 0x8000FF00u; };
    CMaterial small;
    MakeArgb(small, 32, 32, 0, stripes);
    ASSERT_TRUE(small.GetTextureBitmap()->Palettize(CColorPalette({palette, palette + 3})));
    CMaterial large;
    MakeArgb(large, 64, 64, CTextureBitmap::kHasMipLevels, stripes);
    ASSERT_TRUE(large.GetTextureBitmap()->Palettize(CColorPalette({palette, palette + 3})));

    // 32 x 32 at level 0 and the 32 x 32 level 1 of a 64 x 64 bitmap alike.
    for (auto [material, level] : {std::pair{&small, 0u}, std::pair{&large, 1u}})
    {
        std::vector<uint8_t> file;
        ASSERT_TRUE(material->EncodeTarga(file, false, level));
        // The size is 18 header bytes, 256 palette entries of four bytes and 32 x 32 indices: 18 +
        // 1024 + 1024 = 2066. The full palette is written although the bitmap was given three
        // colours.
        ASSERT_EQ(file.size(), 2066u);
        // Rows top first: the origin bit (0x20) is set.
        const uint8_t header[18] = {0, 1, 1, 0, 0, 0, 1, 32, 0, 0, 0, 0, 32, 0, 32, 0, 8, 0x28};
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 18),
                  std::vector<uint8_t>(header, header + 18));
        // Entries are stored blue, green, red, alpha: 0xFFFF0000 becomes 00 00 FF FF. The literals
        // contain zero bytes, so the length has to be given to memcmp.
        EXPECT_EQ(std::memcmp(&file[18 + 4], "\x00\x00\xFF\xFF", 4), 0);
        EXPECT_EQ(std::memcmp(&file[18 + 8], "\x00\xFF\x00\x80", 4), 0);
        // Three entries fill 12 of the 1024 palette bytes, and the remaining 1012 must be zero
        // rather than left-over memory.
        EXPECT_EQ(std::count(file.begin() + 18 + 12, file.begin() + 18 + 1024, 0), 1012);
        const uint8_t* indices = material->GetTextureBitmap()->GetLevelData(level);
        EXPECT_EQ(std::memcmp(&file[18 + 1024], indices, 1024), 0);

        // Flipped, the last row comes first and the origin bit is clear.
        std::vector<uint8_t> flipped;
        ASSERT_TRUE(material->EncodeTarga(flipped, true, level));
        EXPECT_EQ(flipped[17], 8);
        // The picture's last row starts at index 31 * 32 in the level and has to come directly
        // after the palette in the flipped file.
        EXPECT_EQ(std::memcmp(&flipped[18 + 1024], indices + 31 * 32, 32), 0);
        EXPECT_EQ(std::memcmp(&flipped[18 + 1024 + 31 * 32], indices, 32), 0);
    }
}

TEST(MaterialImageFiles, TrueColourTargaWriteAndReadBack)
{
    TempDir dir;
    LogCapture log;
    // A 24-bit material is written as 32-bit ARGB.
    CMaterial rgb;
    const uint8_t pixels[3 * 2 * 3] = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                       10, 11, 12, 13, 14, 15, 16, 17, 18};
    rgb.InitFromPixels(pixels, 3, 3, 2, kR, kG, kB, 0, 0, "rgb");
    std::vector<uint8_t> file;
    ASSERT_TRUE(rgb.EncodeTarga(file, false, 0));
    ASSERT_EQ(file.size(), 18u + 24u);
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[16], 32);
    EXPECT_EQ(file[17], 0x28);
    EXPECT_EQ(U16(file, 12), 3u);
    EXPECT_EQ(U16(file, 14), 2u);
    // The second pixel, 4 5 6, keeps its byte order and gains an opaque fourth byte.
    EXPECT_EQ(std::memcmp(&file[18 + 4], "\x04\x05\x06\xFF", 4), 0);
    // Encoding converts the material's own bitmap to 32 bits and not just a copy, so the depth has
    // changed after the call.
    EXPECT_EQ(rgb.GetTextureBitmap()->GetBitsPerPixel(), 32u);

    // Written and read again, flipped (bottom row first) or not, the pixels
    // come back as they were.
    CMaterial pattern;
    MakeArgb(pattern, 5, 4, 0, Pattern);
    const std::string path = (dir.Path() / "pattern.tga").string();
    const std::string flippedPath = (dir.Path() / "flipped.tga").string();
    ASSERT_TRUE(pattern.WriteTarga(path.c_str(), false, 0));
    ASSERT_TRUE(pattern.WriteTarga(flippedPath.c_str(), true, 0));
    CMaterial back, upside;
    CMobReference a(path.c_str(), -1, -1), b(flippedPath.c_str(), -1, -1);
    ASSERT_TRUE(back.LoadTarga(a, 0));
    ASSERT_TRUE(upside.LoadTarga(b, 0));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x)
        {
            EXPECT_EQ(LoadedTexel(back, x, y), Pattern(int(x), int(y)));
            // The flipped file holds its rows the other way round but has a clear origin bit, so
            // the loader puts them back and both files give the same picture.
            EXPECT_EQ(LoadedTexel(upside, x, y), Pattern(int(x), int(y)));
        }

    // What cannot be written is refused and leaves no file.
    const std::string nowhere = (dir.Path() / "no" / "such" / "x.tga").string();
    EXPECT_FALSE(pattern.WriteTarga(nowhere.c_str(), false, 0));
    EXPECT_TRUE(log.Contains("Error Creating File - Check Path and File Exists!\n"));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // The pattern was made without smaller levels, so level 3 does not exist. The vector still
    // holds the earlier 42 bytes, and the failed call has to empty it.
    EXPECT_FALSE(pattern.EncodeTarga(file, false, 3));
    EXPECT_TRUE(file.empty());
    CMaterial empty;
    EXPECT_FALSE(empty.EncodeTarga(file, false, 0));
}

TEST(MaterialImageFiles, TargaWriteReloadsOrDecodesFirst)
{
    TempDir dir;
    LogCapture log;
    // A bitmap without its pixels is read again from its source file.
    CMaterial material;
    MakeArgb(material, 4, 4, 0, Pattern);
    CTextureBitmap* bitmap = material.GetTextureBitmap();
    // The asset bytes must be taken before FreeStorage, while the bitmap still has pixels to
    // write.
    const std::vector<uint8_t> asset = mesh_testing::WrittenBytes(
        [&](CIOStream& s) { return bitmap->WriteToStream(s, false, true, nullptr); });
    const std::string source = WriteFile(dir, "pattern.bmp.asset", asset);
    // The name added here is the path from which the pixels are read again. The bitmap called lost
    // below goes through the same release without such a name, and its encoding fails.
    bitmap->AddName(source.c_str());
    bitmap->FreeStorage();
    ASSERT_FALSE(bitmap->HasPixels());
    std::vector<uint8_t> file;
    ASSERT_TRUE(material.EncodeTarga(file, false, 0));
    EXPECT_EQ(std::memcmp(&file[18 + 4], "\x01\x00\x28\x80", 4), 0); // Pattern(1, 0)

    CMaterial lost;
    MakeArgb(lost, 4, 4, 0, Pattern);
    lost.GetTextureBitmap()->FreeStorage();
    EXPECT_FALSE(lost.EncodeTarga(file, false, 0));
    EXPECT_TRUE(log.Contains("CMaterial: Error Reloading Data:  has no source file to load!\n"));

    // DXT3 is decoded through the rasterizer first.
    CBlockRasterizer rasterizer;
    // EncodeTarga takes no rasterizer, so decoding depends on the global one. This confirms that
    // the local object is the current one before the test relies on it.
    ASSERT_EQ(GetRasterizer(), &rasterizer);
    CMaterial compressed;
    MakeArgb(compressed, 8, 8, 0, [](int, int) { return 0xFF00FF00u; });
    ASSERT_TRUE(compressed.GetTextureBitmap()->ConvertToDXT3(&rasterizer));
    ASSERT_TRUE(compressed.EncodeTarga(file, false, 0));
    EXPECT_EQ(file.size(), 18u + 256u);
    // Byte 60 is pixel 15, the last one of row 1, so the decoded colour is also checked beyond the
    // first 4 x 4 block.
    EXPECT_EQ(std::memcmp(&file[18 + 60], "\x00\xFF\x00\xFF", 4), 0);
    // The decoding happens in the material's own bitmap, which is no longer block-compressed
    // afterwards.
    EXPECT_FALSE(compressed.GetTextureBitmap()->GetFlags() & CTextureBitmap::kDXT3);
}

TEST(MaterialImageFiles, DdsFilesLoad)
{
    TempDir dir;
    CBlockRasterizer rasterizer;
    // A 64 x 64 "dxt3" file: 112 bytes and one level of 4096.
    CMaterial source;
    // The colour edge at x = 32 lies on a block border, so each 4 x 4 block has one colour. Alpha
    // 0x88 is 8 * 17, which DXT3's four alpha bits hold exactly, so the texels can be compared
    // without tolerance.
    MakeArgb(source, 64, 64, 0, [](int x, int) { return x < 32 ? 0xFFFF0000u : 0x880000FFu; });
    ASSERT_TRUE(source.GetTextureBitmap()->ConvertToDXT3(&rasterizer));
    std::vector<uint8_t> dxt3;
    ASSERT_TRUE(source.EncodeDDS(dxt3));
    // 64 x 64 texels make 16 x 16 blocks of 16 bytes, which is 4096 after the 112-byte header. It
    // also explains the 8 bits per pixel expected below.
    ASSERT_EQ(dxt3.size(), 112u + 4096u);
    EXPECT_EQ(std::memcmp(dxt3.data(), "dds\0", 4), 0);
    EXPECT_EQ(std::memcmp(&dxt3[68], "dxt3", 4), 0);

    const std::string path = WriteFile(dir, "tex.dds", dxt3);
    CMobReference reference(path.c_str(), -1, -1);
    CMaterial material;
    ASSERT_TRUE(material.LoadDDS(reference));
    CTextureBitmap* bitmap = material.GetTextureBitmap();
    EXPECT_STREQ(material.GetName(), "tex.dds");
    EXPECT_TRUE(bitmap->GetFlags() & CTextureBitmap::kDXT3);
    EXPECT_EQ(bitmap->GetBitsPerPixel(), 8u);
    EXPECT_EQ(bitmap->GetLevelCount(), 1u);
    EXPECT_EQ(bitmap->GetDataSize(), 4096u);
    EXPECT_EQ(LoadedTexel(material, 3, 60), 0xFFFF0000u);
    EXPECT_EQ(LoadedTexel(material, 40, 2), 0x880000FFu);

    // The tag's letters in either case; the format's only in lower case.
    std::vector<uint8_t> upperTag = dxt3;
    // Three letters are copied, so the tag's fourth byte stays zero.
    std::memcpy(upperTag.data(), "DdS", 3);
    EXPECT_TRUE(material.LoadDDSFromMemory(upperTag.data(), upperTag.size(), "t"));
    std::vector<uint8_t> upperFormat = dxt3;
    std::memcpy(&upperFormat[68], "DXT3", 4);
    LogCapture log;
    EXPECT_FALSE(material.LoadDDSFromMemory(upperFormat.data(), upperFormat.size(), "t"));
    EXPECT_EQ(log.Lines().size(), 1u);

    // Level count 0: a bitmap without levels.
    std::vector<uint8_t> noLevels(dxt3.begin(), dxt3.begin() + 112);
    // The level count is at offset 28. With it at zero the header alone is a complete file, and
    // the load succeeds with no pixel data.
    PutU32(noLevels, 28, 0);
    ASSERT_TRUE(material.LoadDDSFromMemory(noLevels.data(), noLevels.size(), "t"));
    EXPECT_EQ(material.GetTextureBitmap()->GetLevelCount(), 0u);
    EXPECT_EQ(material.GetTextureBitmap()->GetDataSize(), 0u);
}

// Block formats take nothing from the header's colour masks, which the
// writer does not store for them: a file with masks and one without read
// alike, and load, encode, load keeps every texel and the alpha flags.
TEST(MaterialImageFiles, DdsBlockFormatsIgnoreHeaderMasks)
{
    CBlockRasterizer rasterizer;
    CMaterial source;
    MakeArgb(source, 8, 8, 0, [](int x, int y) { return (x + y) % 3 ? 0x00FF8040u : 0xFF102030u; });
    ASSERT_TRUE(source.GetTextureBitmap()->ConvertToDXT3(&rasterizer));
    std::vector<uint8_t> written;
    ASSERT_TRUE(source.EncodeDDS(written));
    for (const char* format : {"dxt2", "dxt3", "dxt4", "dxt5"})
    {
        SCOPED_TRACE(format);
        std::vector<uint8_t> plain = written;
        // All four formats use 16-byte blocks, so the same data has the right size under each
        // name. The formats may read the bytes differently, so each load is compared with another
        // load of the same format and not with the source picture.
        std::memcpy(&plain[68], format, 4);
        std::vector<uint8_t> masked = plain;
        for (const auto& [at, mask] : {std::pair{76u, kR}, {80u, kG}, {84u, kB}, {88u, kA}})
            PutU32(masked, at, mask);
        CMaterial fromPlain, fromMasked;
        ASSERT_TRUE(fromPlain.LoadDDSFromMemory(plain.data(), plain.size(), "p"));
        ASSERT_TRUE(fromMasked.LoadDDSFromMemory(masked.data(), masked.size(), "m"));
        std::vector<uint8_t> again;
        ASSERT_TRUE(fromMasked.EncodeDDS(again));
        // The masked file encodes to the bytes of the plain one, which shows that the masks were
        // dropped and that the format name survived the round trip.
        EXPECT_EQ(again, plain);
        CMaterial reloaded;
        ASSERT_TRUE(reloaded.LoadDDSFromMemory(again.data(), again.size(), "r"));
        for (CMaterial* other : {&fromMasked, &reloaded})
        {
            EXPECT_EQ(other->GetTextureBitmap()->GetFlags(),
                      fromPlain.GetTextureBitmap()->GetFlags());
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 8; ++x)
                    ASSERT_EQ(LoadedTexel(*other, x, y), LoadedTexel(fromPlain, x, y))
                        << x << "," << y;
        }
    }
}

TEST(MaterialImageFiles, DdsLaterLevelsShrink)
{
    // Uncompressed: each level max(1, side >> i), every pixel of its bytes.
    CMaterial argb;
    MakeArgb(argb, 16, 8, CTextureBitmap::kHasMipLevels, Pattern);
    ASSERT_EQ(argb.GetTextureBitmap()->GetLevelCount(), 4u);
    std::vector<uint8_t> file;
    ASSERT_TRUE(argb.EncodeDDS(file));
    // The levels are 16 x 8, 8 x 4, 4 x 2 and 2 x 1, or 128, 32, 8 and 2 pixels of four bytes. The
    // chain ends once one side has reached 1.
    EXPECT_EQ(file.size(), 112u + 4u * (128u + 32u + 8u + 2u));
    CMaterial loaded;
    ASSERT_TRUE(loaded.LoadDDSFromMemory(file.data(), file.size(), "argb.dds"));
    CTextureBitmap* bitmap = loaded.GetTextureBitmap();
    EXPECT_EQ(bitmap->GetBitsPerPixel(), 32u);
    EXPECT_EQ(bitmap->GetAlphaMask(), kA);
    ASSERT_EQ(bitmap->GetLevelCount(), 4u);
    // Each offset is the sum of the levels before it: 512, then 512 + 128 = 640, then 640 + 32 =
    // 672.
    const uint32_t offsets[4] = {0, 512, 640, 672};
    for (uint32_t level = 0; level < 4; ++level)
        EXPECT_EQ(bitmap->GetLevelOffset(level), offsets[level]);
    for (uint32_t level = 0; level < 4; ++level)
        for (uint32_t y = 0; y < (8u >> level); ++y)
            for (uint32_t x = 0; x < (16u >> level); ++x)
                EXPECT_EQ(LoadedTexel(loaded, x, y, level), LoadedTexel(argb, x, y, level))
                    << level << ":" << x << "," << y;

    // 24 bits: three bytes a pixel.
    CMaterial rgb;
    std::vector<uint8_t> pixels(4 * 4 * 3, 0x42);
    rgb.InitFromPixels(pixels.data(), 3, 4, 4, kR, kG, kB, 0, 0, "rgb");
    ASSERT_TRUE(rgb.EncodeDDS(file));
    // Sixteen pixels of three bytes make 48. Unlike EncodeTarga, EncodeDDS keeps 24-bit pixels as
    // they are and does not widen them to 32 bits.
    EXPECT_EQ(file.size(), 112u + 48u);
    ASSERT_TRUE(loaded.LoadDDSFromMemory(file.data(), file.size(), "rgb.dds"));
    EXPECT_EQ(loaded.GetTextureBitmap()->GetBitsPerPixel(), 24u);
    EXPECT_EQ(LoadedTexel(loaded, 3, 3), 0xFF424242u);

    // Block formats: levels below 4 x 4 still take a whole block.
    CBlockRasterizer rasterizer;
    CMaterial blocks;
    MakeArgb(blocks, 16, 16, CTextureBitmap::kHasMipLevels, Pattern);
    ASSERT_TRUE(blocks.GetTextureBitmap()->ConvertToDXT3(&rasterizer));
    ASSERT_TRUE(blocks.EncodeDDS(file));
    EXPECT_EQ(file.size(), 112u + 256u + 64u + 16u);
    ASSERT_TRUE(loaded.LoadDDSFromMemory(file.data(), file.size(), "b.dds"));
    EXPECT_EQ(loaded.GetTextureBitmap()->GetLevelOffset(2), 320u);
    // The header now claims five levels while the data ends after the third. The 2 x 2 and 1 x 1
    // levels need 16 bytes each, so the load fails until the 32 bytes are appended below.
    PutU32(file, 28, 5);
    EXPECT_FALSE(loaded.LoadDDSFromMemory(file.data(), file.size(), "b.dds"));
    file.resize(file.size() + 32, 0);
    ASSERT_TRUE(loaded.LoadDDSFromMemory(file.data(), file.size(), "b.dds"));
    EXPECT_EQ(loaded.GetTextureBitmap()->GetLevelCount(), 5u);
    // Level 3 starts at 320 + 16 = 336 and level 4 at 352; its own block brings the total to 368.
    EXPECT_EQ(loaded.GetTextureBitmap()->GetLevelOffset(4), 352u);
    EXPECT_EQ(loaded.GetTextureBitmap()->GetDataSize(), 368u);

    // A palettised bitmap has no DDS form.
    const uint32_t palette[1] = {0xFFFFFFFFu};
    ASSERT_TRUE(argb.GetTextureBitmap()->Palettize(CColorPalette({palette, palette + 1})));
    LogCapture log;
    EXPECT_FALSE(argb.EncodeDDS(file));
    // The vector still held the block file from above, so a refused encoding must clear it rather
    // than leave old bytes behind.
    EXPECT_TRUE(file.empty());
}

TEST(MaterialImageFiles, BrokenDdsFilesAreRefused)
{
    CMaterial source;
    MakeArgb(source, 8, 8, 0, Pattern);
    std::vector<uint8_t> good;
    ASSERT_TRUE(source.EncodeDDS(good));
    CBlockRasterizer rasterizer;
    // The 32-bit file had to be encoded first, because the conversion replaces the pixels of the
    // same bitmap.
    ASSERT_TRUE(source.GetTextureBitmap()->ConvertToDXT3(&rasterizer));
    std::vector<uint8_t> dxt;
    ASSERT_TRUE(source.EncodeDDS(dxt));

    const auto field = [](std::vector<uint8_t> bytes, size_t at, uint32_t value)
    {
        PutU32(bytes, at, value);
        return bytes;
    };
    const auto text = [](std::vector<uint8_t> bytes, size_t at, const char* four)
    {
        std::memcpy(&bytes[at], four, 4);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Offsets 12, 16, 28, 68 and 72 hold height, width, level count, format and bits per pixel.
    // Sides of 0x40000000 make 2^62 bytes, which is 0 when cut to 32 bits, and 0xFFFFFFFF rounded
    // up to whole blocks wraps in the same way, so a size check in 32 bits would let both pass.
    // The tag with a space fails because its fourth byte has to be zero.
    const Case cases[] = {
        {"empty", {}},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 111)},
        {"another tag", text(good, 0, "ddx")},
        {"the standard tag", text(good, 0, "DDS ")},
        {"upper-case format", text(dxt, 68, "DXT3")},
        {"unknown format", text(dxt, 68, "dxt9")},
        {"12 bits per pixel", field(good, 72, 12)},
        {"0 bits per pixel", field(good, 72, 0)},
        {"zero width", field(good, 16, 0)},
        {"zero height", field(dxt, 12, 0)},
        {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"blocks cut short", std::vector<uint8_t>(dxt.begin(), dxt.end() - 1)},
        {"endless levels", field(good, 28, 0xFFFFFFFFu)},
        {"huge sides", field(field(good, 12, 0x40000000u), 16, 0x40000000u)},
        {"huge block sides", field(field(dxt, 12, 0xFFFFFFFFu), 16, 0xFFFFFFFFu)},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        CMaterial material;
        MakeArgb(material, 2, 2, 0, Pattern, "Before");
        CTextureBitmap* before = material.GetTextureBitmap();
        EXPECT_FALSE(material.LoadDDSFromMemory(c.bytes.data(), c.bytes.size(), "bad.dds"))
            << c.what;
        EXPECT_EQ(material.GetTextureBitmap(), before) << c.what;
        ASSERT_EQ(log.Lines().size(), 1u) << c.what;
        EXPECT_EQ(log.Lines()[0].rfind("CMaterial: bad.dds ", 0), 0u) << log.Lines()[0];
    }
}

TEST(MaterialImageFiles, ImagesThroughTheBitmapLibrary)
{
    TempDir dir;
    OMGenericDibImpl dib;
    FillDib(dib, 3, 2, 24, false, Pattern);
    const std::string bmp = WriteFile(dir, "picture.bmp", WriteBmpImage(dib));
    CMaterial material;
    ASSERT_TRUE(material.LoadImageFile(bmp.c_str(), 0));
    CTextureBitmap* bitmap = material.GetTextureBitmap();
    EXPECT_STREQ(material.GetName(), "picture.bmp");
    EXPECT_TRUE(material.m_MaterialFlags & CMaterial::kFromImageFile);
    EXPECT_EQ(bitmap->GetBitsPerPixel(), 32u);
    // Here red is the lowest byte, the reverse of the ARGB words used elsewhere in these tests, so
    // raw bytes are compared below. With a zero alpha mask the fourth byte is filler and not
    // transparency.
    EXPECT_EQ(bitmap->GetRedMask(), 0xFFu);
    EXPECT_EQ(bitmap->GetBlueMask(), 0xFF0000u);
    EXPECT_EQ(bitmap->GetAlphaMask(), 0u);
    // Red, green, blue and a zero byte, rows in the library's order.
    const uint8_t* texels = bitmap->GetLevelData(0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            const uint32_t c = Pattern(x, y);
            const uint8_t expected[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
            EXPECT_EQ(std::memcmp(texels + (y * 3 + x) * 4, expected, 4), 0) << x << "," << y;
        }

    // Refused images release the textures all the same.
    LogCapture log;
    OMGenericDibImpl indexed;
    FillDib(indexed, 4, 4, 8, false, [](int x, int) { return uint32_t(x); });
    const std::string eight = WriteFile(dir, "indexed.bmp", WriteBmpImage(indexed));
    EXPECT_FALSE(material.LoadImageFile(eight.c_str(), 0));
    EXPECT_TRUE(log.Contains("Bitmap Must be 24 or 32 bit color!"));
    // A refused image leaves the material without any bitmap, whereas a refused Targa or DDS file
    // keeps the old one.
    EXPECT_EQ(material.GetTextureBitmap(), nullptr);
    // The material gets a picture again, so that the null pointer after the absent file is the
    // work of that call and not left over from the indexed one.
    MakeArgb(material, 2, 2, 0, Pattern);
    EXPECT_FALSE(material.LoadImageFile((dir.Path() / "absent.bmp").string().c_str(), 0));
    EXPECT_EQ(material.GetTextureBitmap(), nullptr);
}
