#include "ui/TextLine.h"
#include "mesh/AnimationInfo.h"
#include "render/RasterizerInterface.h"
#include "tests/ui/FontTestSupport.h"
#include "ui/TextXFormNode.h"
#include "ui/TextureFont.h"

#include <gtest/gtest.h>

#include <cstring>

using font_test::MakeSyntheticFont;

namespace
{
class TextLineTest : public ::testing::Test
{
protected:
    void SetUp() override { MakeSyntheticFont(m_Font); }
    CTextureFont m_Font;
};

// Glyph quads span 0 to -1 in line units; a line of height 1 at the origin.
TEST_F(TextLineTest, AClipWhollyAboveOrBelowBuildsNothingButKeepsTheText)
{
    CTextLine line(&m_Font);
    line.SetText("abc");
    EXPECT_EQ(line.GetQuadCount(), 3u);
    line.SetClipEnabled(true);
    const struct
    {
        const char* name;
        CVector2 a, b;
        uint32_t quads;
    } cases[] = {
        {"above", {-5.0f, 3.0f}, {5.0f, 0.5f}, 0u},
        {"below", {-5.0f, -1.5f}, {5.0f, -3.0f}, 0u},
        {"around", {-5.0f, 1.0f}, {5.0f, -2.0f}, 3u},
        {"left part", {-5.0f, 1.0f}, {0.55f, -2.0f}, 1u},
    };
    for (const auto& c : cases)
    {
        line.SetClipRect(c.a, c.b);
        EXPECT_EQ(line.GetQuadCount(), c.quads) << c.name;
        EXPECT_STREQ(line.GetText(), "abc") << c.name;
    }
    // Setting the same rectangle again does not rebuild.
    const uint32_t builds = line.GetRebuildCount();
    line.SetClipRect({-5.0f, 1.0f}, {0.55f + 0.000001f, -2.0f});
    EXPECT_EQ(line.GetRebuildCount(), builds);
}

TEST_F(TextLineTest, MovingTheClipOriginRebuildsOnlyWhenTheVisiblePartCanChange)
{
    CTextLine line(&m_Font);
    line.SetText("abc");
    line.SetClipEnabled(true);
    line.SetClipRect({-5.0f, 10.0f}, {5.0f, -10.0f});
    const uint32_t builds = line.GetRebuildCount();
    // Vertical moves with the rectangle never cutting the line.
    for (float z : {1.0f, 2.0f, -3.0f, 0.0f})
        line.SetClipOrigin({0.0f, z}, true);
    EXPECT_EQ(line.GetRebuildCount(), builds);
    EXPECT_EQ(line.GetQuadCount(), 3u);
    // A move that brings the edge into the line rebuilds; so does a sideways one.
    line.SetClipOrigin({0.0f, 10.5f}, true);
    EXPECT_EQ(line.GetRebuildCount(), builds + 1);
    line.SetClipOrigin({0.25f, 10.5f}, true);
    EXPECT_EQ(line.GetRebuildCount(), builds + 2);
    // Moving the line wholly out of the rectangle drops its quads.
    line.SetClipOrigin({0.25f, 20.0f}, true);
    EXPECT_EQ(line.GetQuadCount(), 0u);
}

TEST_F(TextLineTest, WidthScaleHalvesAdvancesAndKeepsTheHeight)
{
    CTextLine line(&m_Font);
    line.SetLineHeight(2.0f);
    EXPECT_FLOAT_EQ(line.GetLineHeight(), 2.0f);
    const float full = line.GetWidth("abc", -1, false, false);
    EXPECT_FLOAT_EQ(full, 2.0f * m_Font.GetWidth("abc", -1, false, false));
    line.SetWidthScale(0.5f);
    EXPECT_FLOAT_EQ(line.GetWidth("abc", -1, false, false), full * 0.5f);
    EXPECT_FLOAT_EQ(line.GetUnscaledWidth("abc", -1, false, false),
                    m_Font.GetWidth("abc", -1, false, false));
    EXPECT_FLOAT_EQ(line.GetLineHeight(), 2.0f);
    // A distance along the line is measured in the scaled units.
    EXPECT_EQ(line.GetIndexAtX("abcd", 9.0f, false, true, false, true, true), 4);
    EXPECT_EQ(line.GetIndexAtX("abcd", 0.55f, false, true, false, true, true), 1);
    // Line height 3 keeps the width scale.
    line.SetLineHeight(3.0f);
    EXPECT_FLOAT_EQ(line.GetWidth("abc", -1, false, false), full * 0.75f);
}

TEST_F(TextLineTest, BlankTextBuildsNoQuadsAndReportsItsWidth)
{
    CTextLine line(&m_Font);
    line.SetText("   ");
    EXPECT_EQ(line.GetQuadCount(), 0u);
    EXPECT_FLOAT_EQ(line.GetBuiltWidth(), m_Font.GetWidth("   ", -1, true, false));
    line.SetText(nullptr);
    EXPECT_EQ(line.GetText(), nullptr);
    // A copy takes the settings and builds its own glyphs.
    line.SetText("ab");
    CTextLine copy(nullptr);
    copy.CopyFrom(line);
    EXPECT_STREQ(copy.GetText(), "ab");
    EXPECT_EQ(copy.GetQuadCount(), 2u);
    EXPECT_NE(copy.GetQuads(), line.GetQuads());
}

TEST_F(TextLineTest, StaggeredSequencesDelayEachGlyph)
{
    // "Idle" with a kind-5 entry: 0.1 s per glyph, by glyph number.
    CAnimationInfo table;
    font_test::MakeStaggeredIdleTable(table);

    CTextLine line(&m_Font);
    line.SetAnimationTable(&table);
    line.SetText("abcd");
    EXPECT_EQ(line.GetGlyphNodes(), nullptr);
    line.PlayAnimationByName("idle", 2.0f, 0.0f, 1.0f);
    ASSERT_NE(line.GetGlyphNodes(), nullptr);
    ASSERT_EQ(line.GetQuadCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(line.GetGlyphNodes()[i].GetCurrentAnimTime(), 2.0f - 0.1f * float(i), 1e-5f)
            << i;
    // The glyph nodes sit at their glyph's centre, half a line down.
    const CXForm& second = line.GetGlyphNodes()[1].GetLocalMatrix();
    EXPECT_NEAR(second.position.y, 0.7f + 0.2f, 1e-5f);
    EXPECT_NEAR(second.position.z, -0.5f, 1e-6f);
    // Without a sequence the nodes go.
    line.PlayAnimation(nullptr, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(line.GetGlyphNodes(), nullptr);
    EXPECT_EQ(line.GetQuadCount(), 4u);
}
} // namespace
