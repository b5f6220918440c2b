/*
 * Tests 2D fonts without a window or renderer: measuring, line breaking, shadow offsets, drawing
 * into plain memory, and the store that shares fonts between equal requests. The fixture writes a
 * generated family with known advances into a temporary working folder and then makes the store,
 * which keeps the file registered for as long as it lives. Some tests ask the store for fonts,
 * while others construct them directly by face name and rely on that registration. Expected widths
 * and ink positions follow from the family's advances at the chosen size, so a change to the
 * generated family changes the numbers here.
 */
#include "platform/fonts/FontRegistry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/ui/Font2DFixtures.h"
#include "ui/2DTextureFont.h"
#include "ui/ArtSetStore.h"
#include "ui/TextureFontManager.h"
#include "ui/TrueTypeFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// The store over the test family, in a working folder of its own.
class Font2DTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to run before the next line: the store's constructor does the registering, so a file
        // written afterwards would not be picked up.
        font2d_fixtures::WriteGameFontFile();
        m_Store = std::make_unique<CArtSetStore>(&m_Manager);
    }
    void TearDown() override { m_Store.reset(); }

    CTrueTypeFont MakeTrueType(int32_t size, int32_t shift, bool shadow = false, int32_t dx = 0,
                               int32_t dy = 0)
    {
        // Returned as a temporary, which C++17 builds directly in the caller's variable, so the
        // font needs no copy or move. The shadow colour is 0 because these fonts are measured and
        // never drawn.
        return CTrueTypeFont(1, "Tessaro Test", size, 0xFFFFFFFFu, false, false, shadow, dx, dy, 0,
                             shift);
    }

    testing_support::ScopedWorkingDir m_Folder;
    testing_support::LogCapture m_Log;
    CTextureFontManager m_Manager;
    std::unique_ptr<CArtSetStore> m_Store;
};

} // namespace

TEST_F(Font2DTest, TheStoreRegistersTheGameFontFilesWhileItLives)
{
    ASSERT_EQ(platform::GetRegisteredFontFiles().size(), 1u);
    EXPECT_EQ(std::filesystem::path(platform::GetRegisteredFontFiles()[0]).filename(),
              "tessaro.ttf");
    // TearDown resets the pointer again, which does nothing once it is empty.
    m_Store.reset();
    EXPECT_TRUE(platform::GetRegisteredFontFiles().empty());
}

TEST_F(Font2DTest, TrueTypeMeasuresWithTheFaceAdvances)
{
    // At 20 pixels: a 10, b 10.4, c 10.8, d 11.2, the blank 6; the line is
    // ascent 16 + descent 4.
    for (int32_t shift : {0, 1, 2})
    {
        // The same numbers are expected for all three shifts: a scale shift must not change what
        // the font measures.
        SCOPED_TRACE(shift);
        CTrueTypeFont font = MakeTrueType(20, shift);
        ASSERT_TRUE(font.HasFace());
        EXPECT_EQ(font.GetLineHeight(), 20);
        EXPECT_EQ(font.GetTextHeight(""), 20);
        EXPECT_EQ(font.GetTextHeight("ab"), 20);
        // GetBreakIndex returns the index to break at, or -1 when the whole text fits. For "ab cd"
        // at 30, "ab " takes 26.4 and "c" brings it to 37.2, so the break falls back to the blank
        // at 2. For "abcd" at 25, "ab" takes 20.4 and "c" crosses at 31.2, so the third character
        // is the one that crosses and the result is 2.
        const struct
        {
            const char* text;
            int32_t width;
            int32_t expected;
        } breaks[] = {
            {"ab cd", 30, 2},   // holds "ab " (26) but not "ab c" (37): the blank
            {"ab cd", 100, -1}, // fits
            {"abcd", 25, 2},    // no blank: one before the count that crosses
            {" abcd", 25, 2},   // a blank at the start counts as none
            {"ab\ncd", 100, 2}, // a newline ends the line
            {"", 10, -1},
        };
        for (const auto& item : breaks)
            EXPECT_EQ(font.GetBreakIndex(item.text, item.width), item.expected)
                << item.text << " at " << item.width;
        // 10 + 10.4 gives 20.4, reported as 20. A count of -1 measures the whole string.
        EXPECT_EQ(font.GetTextWidth("ab", -1, false), 20);
        // With false as the last argument, trailing blanks and newlines add nothing. With true
        // they count, so "ab " is 20.4 + 6 = 26.4, reported as 26.
        EXPECT_EQ(font.GetTextWidth("ab \n", -1, false), font.GetTextWidth("ab", -1, false));
        EXPECT_EQ(font.GetTextWidth("ab \t", -1, true), font.GetTextWidth("ab \t", 4, true));
        EXPECT_EQ(font.GetTextWidth("ab ", -1, true), 26);
        EXPECT_EQ(font.GetTextWidth("abcd", 2, false), 20);
        // A count of 0 really means no characters; only the negative count stands for the whole
        // text.
        EXPECT_EQ(font.GetTextWidth("abcd", 0, false), 0);
        EXPECT_EQ(font.GetTextWidth(" \n", -1, false), 0);
    }
}

TEST_F(Font2DTest, TrueTypeShadowOffsetsFollowTheSize)
{
    // With a shadow and offsets of 0, 0, the font derives them from its size: 10 gives (1, 0), 14
    // gives (1, 1) and 32 gives (2, 3). Given offsets are kept as they are, negative ones
    // included, and without a shadow both read 0.
    const struct
    {
        int32_t size;
        bool shadow;
        int32_t dx, dy;
        int32_t expectedDx, expectedDy;
    } cases[] = {
        {19, true, 0, 0, 2, 2}, {10, true, 0, 0, 1, 0},   {14, true, 0, 0, 1, 1},
        {32, true, 0, 0, 2, 3}, {19, true, 3, -1, 3, -1}, {19, false, 0, 0, 0, 0},
    };
    for (const auto& item : cases)
    {
        CTrueTypeFont font = MakeTrueType(item.size, 0, item.shadow, item.dx, item.dy);
        EXPECT_EQ(font.GetShadowDx(), item.expectedDx) << item.size;
        EXPECT_EQ(font.GetShadowDy(), item.expectedDy) << item.size;
    }
}

TEST_F(Font2DTest, LongFaceNamesMakeNoFontAndDrawNothing)
{
    CTrueTypeFont font(1, "A face name of thirty-one chars", 20, 0xFFFFFFFFu, false, false, false,
                       0, 0, 0, 0);
    // A font without a face is still a usable object: it measures 0, and drawing with it leaves
    // the surface as it was.
    EXPECT_FALSE(font.HasFace());
    EXPECT_EQ(font.GetLineHeight(), 0);
    EXPECT_EQ(font.GetTextWidth("ab", -1, false), 0);
    std::vector<uint32_t> pixels(16 * 16, 0);
    CFontTarget target;
    target.surface.m_pBits = pixels.data();
    target.surface.m_Width = 16;
    target.surface.m_Height = 16;
    // The pitch is in bytes: 16 pixels of 4 bytes each.
    target.surface.m_Pitch = 64;
    target.surface.m_BitsPerPixel = 32;
    font.DrawTextLine(target, 0, 0, "AB", 0, 0, 15, 15, -1);
    EXPECT_EQ(pixels, std::vector<uint32_t>(16 * 16, 0));
}

TEST_F(Font2DTest, TrueTypeDrawsTextAndShadowIntoTheSurface)
{
    std::vector<uint32_t> pixels(64 * 40, 0xFF000000u);
    CFontTarget target;
    target.surface.m_pBits = pixels.data();
    target.surface.m_Width = 64;
    target.surface.m_Height = 40;
    target.surface.m_Pitch = 64 * 4;
    target.surface.m_BitsPerPixel = 32;
    // Masks off the top byte, so the comparisons below look at the colour alone.
    auto at = [&](int x, int y) { return pixels[size_t(y * 64 + x)] & 0xFFFFFFu; };
    for (int32_t shift : {0, 2})
    {
        SCOPED_TRACE(shift);
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
        CTrueTypeFont font(1, "Tessaro Test", 20, 0xFFFF0000u, false, false, true, 2, 2,
                           0xFF0000FFu, shift);
        // "AB" at (2, 4): A's ink is columns 3-10 and rows 6-19, B's from
        // column 13; the shadow is 2 pixels right and down.
        font.DrawTextLine(target, 2, 4, "AB\n", 0, 0, 63, 39, -1);
        // This point is inside both A's ink (columns 3-10, rows 6-19) and A's shadow (columns
        // 5-12, rows 8-21). Red here shows that the text is painted over the shadow.
        EXPECT_EQ(at(6, 12), 0xFF0000u);
        // Column 12 is the last column of A's shadow, after A's ink ends at 10 and before B's
        // begins at 13.
        EXPECT_EQ(at(12, 12), 0x0000FFu) << "the shadow between the letters";
        EXPECT_EQ(at(6, 21), 0x0000FFu) << "the shadow under the text";
        EXPECT_EQ(at(6, 2), 0u) << "above the text";
        EXPECT_EQ(at(40, 12), 0u) << "past the text";
        EXPECT_EQ(pixels[6 * 64 + 12] >> 24, 0xFFu) << "the fourth byte stays";

        // Clipped to the left letter: nothing of B.
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
        // The clip edges are inclusive, so 11 ends the drawing before B's first column at 13 and
        // before B's shadow too.
        font.DrawTextLine(target, 2, 4, "AB", 0, 0, 11, 39, -1);
        EXPECT_EQ(at(6, 12), 0xFF0000u);
        EXPECT_EQ(at(16, 12), 0u);
    }
}

TEST_F(Font2DTest, TheStoreSharesFontsByRequest)
{
    CFont* first =
        m_Store->GetFont("Tessaro Test", false, 20, 0xFFFFFFFFu, false, false, true, 0, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<CTrueTypeFont*>(first), nullptr);
    // A TrueType request also makes the matching texture font.
    EXPECT_EQ(m_Store->GetTrueTypeRecords().size(), 1u);
    EXPECT_EQ(m_Store->GetTextureFontRecords().size(), 1u);
    EXPECT_EQ(m_Store->GetTextureFontRecords()[0].size, 20);

    // Sharing shows as pointer equality. The face name is matched without regard to case, while
    // the colour and the scale shift are part of what makes a request distinct.
    const struct
    {
        const char* what;
        const char* face;
        uint32_t colour;
        int32_t shift;
        bool same;
    } cases[] = {
        {"equal", "Tessaro Test", 0xFFFFFFFFu, 0, true},
        {"face in other case", "TESSARO TEST", 0xFFFFFFFFu, 0, true},
        {"another colour", "Tessaro Test", 0xFF00FF00u, 0, false},
        {"another scale shift", "Tessaro Test", 0xFFFFFFFFu, 1, false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(m_Store->GetFont(item.face, false, 20, item.colour, false, false, true, 0, 0, 0,
                                   item.shift) == first,
                  item.same)
            << item.what;

    // Without shadow the shadow values do not matter.
    CFont* plain =
        m_Store->GetFont("Tessaro Test", true, 12, 0xFFFFFFFFu, false, false, false, 0, 0, 0, 0);
    EXPECT_NE(dynamic_cast<C2DTextureFont*>(plain), nullptr);
    // The scale shift differs as well, 2 against 0, and the same texture font still comes back.
    // For TrueType fonts the shift alone made a new one.
    EXPECT_EQ(m_Store->GetFont("Tessaro Test", true, 12, 0xFFFFFFFFu, false, false, false, 5, 5,
                               0x123456, 2),
              plain);
    EXPECT_NE(m_Store->GetFont("Tessaro Test", true, 12, 0xFFFFFFFFu, false, false, true, 5, 5,
                               0x123456, 0),
              plain);

    m_Store->Clear();
    EXPECT_TRUE(m_Store->GetTrueTypeRecords().empty());
    EXPECT_TRUE(m_Store->GetTextureFontRecords().empty());
    m_Store->GetFont("Tessaro Test", true, 12, 0xFFFFFFFFu, false, false, false, 0, 0, 0, 0);
    // The store goes on working after Clear, and a texture font request adds just its own record.
    EXPECT_EQ(m_Store->GetTextureFontRecords().size(), 1u);
    // The world's default: a texture font.
    EXPECT_NE(dynamic_cast<C2DTextureFont*>(m_Store->GetDefaultFont()), nullptr);
}

TEST_F(Font2DTest, TextureFontMeasuresInLineUnitsTimesTheSize)
{
    C2DTextureFont font(&m_Manager, 1, "Tessaro Test", 20.0f, 0xFFFFFFFFu, false, false, false, 0,
                        0, 0);
    ASSERT_NE(font.GetTextureFont(), nullptr);
    EXPECT_EQ(font.GetLineHeight(), 20);
    EXPECT_EQ(font.GetTextHeight("anything"), 20);
    EXPECT_EQ(font.GetBreakIndex("ab cd", 1000), -1);
    const int32_t width = font.GetTextWidth("ab cd", -1, false);
    EXPECT_GT(width, 0);
    // A text exactly as wide as the limit still fits. The limits are measured with the font
    // itself, so no fixed texture-font widths are needed here.
    EXPECT_EQ(font.GetBreakIndex("ab cd", width), -1);
    // Too narrow for "cd": the break is just before its word.
    EXPECT_EQ(font.GetBreakIndex("ab cd", font.GetTextWidth("ab c", -1, false)), 2);
    C2DTextureFont none(nullptr, 1, "Tessaro Test", 20.0f, 0, false, false, false, 0, 0, 0);
    // With no manager there is no texture font, and the break index is then the text's length, not
    // the -1 that means it fits.
    EXPECT_EQ(none.GetBreakIndex("abc", 5), 3);
    EXPECT_EQ(none.GetTextWidth("abc", -1, false), 0);
}
