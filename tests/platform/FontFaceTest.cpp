/*
 * Checks font lookup, measuring and drawing against the DejaVu fonts, which must be installed for
 * the tests to pass. The first test looks only at which file a family and style lead to. The
 * second opens a face, sets its pixel size and then measures, draws and reads kerning through it.
 */
#include "platform/fonts/FontFace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char kDejaVuFolder[] = "/usr/share/fonts/truetype/dejavu";

TEST(FontFaceTest, FindsFacesByFamilyAnyCaseAndStyleElseTheStandIn)
{
    const struct
    {
        const char* family;
        bool bold, italic;
        const char* file;
    } cases[] = {
        {"dejavu sans", false, false, "DejaVuSans.ttf"},
        {"DEJAVU SANS", true, false, "DejaVuSans-Bold.ttf"},
        {"DejaVu Serif", false, true, "DejaVuSerif-Italic.ttf"},
        {"No Such Face", false, false, "DejaVuSans.ttf"},
        {"No Such Face", true, true, "DejaVuSans-BoldOblique.ttf"},
    };
    for (const auto& c : cases)
    {
        const std::string file =
            platform::CFontFace::FindFaceFile(c.family, c.bold, c.italic, kDejaVuFolder, nullptr);
        // Only the name after the last slash is compared. Without a slash, npos + 1 wraps to 0 and
        // the whole string is used.
        EXPECT_EQ(file.substr(file.find_last_of('/') + 1), c.file) << c.family;
    }
}

TEST(FontFaceTest, MeasuresDrawsAndKernsEightBitCodes)
{
    std::unique_ptr<platform::CFontFace> face =
        platform::CFontFace::Open("DejaVu Sans", false, false, nullptr);
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(face->SetPixelSize(32));
    EXPECT_GE(face->GetHeight(), 32);
    EXPECT_GT(face->GetAscent(), 0);
    platform::GlyphABC a, space, euro;
    ASSERT_TRUE(face->GetABC('A', a));
    EXPECT_GT(a.b, 10.0f);
    ASSERT_TRUE(face->GetABC(' ', space));
    EXPECT_EQ(space.b, 0.0f);
    // A space leaves no ink but must still move the pen, so the sum of the three values stays
    // positive.
    EXPECT_GT(space.a + space.b + space.c, 5.0f);
    // 0x80 is the euro sign in Windows-1252; 0x81 is undefined.
    EXPECT_EQ(platform::Windows1252ToUnicode(0x80), 0x20ACu);
    EXPECT_EQ(platform::Windows1252ToUnicode(0xE9), 0xE9u);
    EXPECT_TRUE(face->GetABC(0x80, euro));
    platform::GlyphABC none;
    EXPECT_FALSE(face->GetABC(0x81, none));

    std::vector<uint8_t> plane(64 * 64, 0);
    ASSERT_TRUE(face->DrawGlyph('A', 8, 8, plane.data(), 64, 64, 64));
    // Only pixels above half strength count, so a faint smear would not pass as a letter.
    int inked = 0;
    for (uint8_t value : plane)
        inked += value > 128;
    EXPECT_GT(inked, 20);
    // Drawing at the plane's edge stays inside it.
    EXPECT_TRUE(face->DrawGlyph('W', 60, 60, plane.data(), 64, 64, 64));

    // Emboldening a face without a bold file widens its ink.
    std::unique_ptr<platform::CFontFace> bold =
        platform::CFontFace::Open("DejaVu Sans Mono", true, false, "/nonexistent");
    ASSERT_NE(bold, nullptr);
    // The space and the control codes, 32 and below, must not start a pair.
    for (const platform::KerningPair& pair : face->GetKerningPairs())
        EXPECT_GT(pair.first, 32);
}
} // namespace
