/*
 * Checks fonts opened from memory and from registered files, using small TrueType fonts written by
 * the test support so that sizes can be checked exactly. One test measures and draws, one offers
 * damaged copies of a good font, and one follows a file through registration, lookup by family,
 * opening and removal. The registry keeps its entries between calls, so the last test takes out
 * what it put in.
 */
#include "platform/fonts/FontFace.h"
#include "platform/fonts/FontRegistry.h"
#include "tests/support/TempDir.h"
#include "tests/support/TrueTypeWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{

// Overwrites four bytes with the value, highest byte first as TrueType stores its numbers:
// 0x12345678 becomes 12 34 56 78. The font is taken by value, so the caller's good copy stays
// whole. There is no bounds check; at + 4 must not pass the end.
std::vector<uint8_t> PatchFontWord(std::vector<uint8_t> bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    return bytes;
}

} // namespace

TEST(FontFile, OpensFromMemoryMeasuresAndDraws)
{
    testing_support::TrueTypeDesc desc;
    desc.kernAmount = -100;
    const std::vector<uint8_t> bytes = testing_support::WriteTrueTypeFont(desc);
    std::unique_ptr<platform::CFontFace> face =
        platform::CFontFace::OpenFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(face->SetPixelSize(20));
    EXPECT_EQ(face->GetHeight(), 20);
    platform::GlyphABC abc;
    ASSERT_TRUE(face->GetABC('z', abc));
    EXPECT_FLOAT_EQ(abc.a + abc.b + abc.c, 20.0f); // 1000 of 1000 units
    EXPECT_FALSE(face->GetABC('1', abc)) << "digits have no glyph";
    std::vector<uint8_t> plane(40 * 40, 0);
    ASSERT_TRUE(face->DrawGlyph('A', 0, 0, plane.data(), 40, 40, 40));
    // Row 10, column 5 of a plane 40 bytes wide, which is index 405; the next check reads column
    // 15 of the same row.
    EXPECT_EQ(plane[10 * 40 + 5], 255) << "inside the letter's rectangle";
    EXPECT_EQ(plane[10 * 40 + 15], 0) << "past its advance";
    const std::vector<platform::KerningPair> pairs = face->GetKerningPairs();
    ASSERT_FALSE(pairs.empty());
    // The kerning of -100 font units is scaled to the pixel size: -100 * 20 / 1000 = -2.
    EXPECT_EQ(pairs[0].amount, -2);
}

TEST(FontFile, BrokenFilesAreRefused)
{
    const std::vector<uint8_t> good = testing_support::WriteTrueTypeFont();
    // Each row should fail for one reason only, so the patched ones start from the good font. The
    // entry for "head" starts at 12 + 2 * 16 = 44, which puts its offset field at 52 and its
    // length field at 56.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"not a font", std::vector<uint8_t>(200, 'x')},
        {"wrong version", PatchFontWord(good, 0, 0x12345678u)},
        // Directory entries (16 bytes from 12, by tag): the third is "head",
        // the fourth "hhea"; offset at +8, length at +12.
        {"head past the end", PatchFontWord(good, 12 + 2 * 16 + 8, uint32_t(good.size() + 100))},
        {"head longer than the file", PatchFontWord(good, 12 + 2 * 16 + 12, 0x7FFFFFFFu)},
        {"hhea past the end", PatchFontWord(good, 12 + 3 * 16 + 8, 0xFFFFFF00u)},
        {"cut in the middle",
         std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
    };
    // For the empty vector data() may be null, so the size has to be looked at before any byte is
    // read.
    for (const auto& item : cases)
        EXPECT_EQ(platform::CFontFace::OpenFromMemory(item.bytes.data(), item.bytes.size()),
                  nullptr)
            << item.what;
}

TEST(FontFile, RegisteredFilesAreFoundByFamily)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "test.ttf").string();
    const std::vector<uint8_t> bytes = testing_support::WriteTrueTypeFont();
    // The temporary stream closes at the end of the statement, so the whole font is on disk before
    // it is looked up.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    EXPECT_NE(platform::CFontFace::FindFaceFile("tessaro test", false, false, nullptr, nullptr),
              path);
    platform::RegisterFontFile(path);
    // Registering the same path again adds no second entry, which is why a single removal below
    // empties the list and the next one returns false.
    platform::RegisterFontFile(path);
    EXPECT_EQ(platform::GetRegisteredFontFiles(), std::vector<std::string>{path});
    // Starts as false, so a true value below can only come from the lookup.
    bool styleMatched = false;
    EXPECT_EQ(
        platform::CFontFace::FindFaceFile("tessaro test", false, false, nullptr, &styleMatched),
        path);
    EXPECT_TRUE(styleMatched);
    std::unique_ptr<platform::CFontFace> face =
        platform::CFontFace::Open("Tessaro Test", false, false, nullptr);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetFileName(), path);

    EXPECT_TRUE(platform::UnregisterFontFile(path));
    EXPECT_FALSE(platform::UnregisterFontFile(path));
    EXPECT_TRUE(platform::GetRegisteredFontFiles().empty());
    EXPECT_NE(platform::CFontFace::FindFaceFile("tessaro test", false, false, nullptr, nullptr),
              path);
}
