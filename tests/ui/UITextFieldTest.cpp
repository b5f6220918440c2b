#include "ui/UITextField.h"
#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "core/InputEvent.h"
#include "ui/Font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A font of 10-pixel lines and 5-pixel characters that breaks after a
// newline or at the last blank before the width, and writes down what it
// is asked to draw.
class CRecordingFont : public CFont
{
public:
    void DrawTextBlock(CFontTarget&, const char*, int32_t, int32_t, int32_t, int32_t,
                       int32_t) override
    {
    }
    void DrawTextLine(CFontTarget&, int32_t x, int32_t y, const char* text, int32_t, int32_t,
                      int32_t, int32_t, int32_t length) override
    {
        drawn.push_back(std::to_string(x) + "," + std::to_string(y) + ":" +
                        std::string(text, size_t(length)));
    }
    int32_t GetLineHeight() override { return 10; }
    int32_t GetTextHeight(const char*) override { return 10; }
    int32_t GetBreakIndex(const char* text, int32_t width) override
    {
        int32_t blank = -1;
        for (int32_t i = 0; text[i]; ++i)
        {
            if (text[i] == '\n')
                return i;
            if ((i + 1) * 5 > width)
                return blank > 0 ? blank : i - 1;
            if (text[i] == ' ')
                blank = i;
        }
        return -1;
    }
    int32_t GetTextWidth(const char* text, int32_t count, bool) override
    {
        int32_t n = count < 0 ? int32_t(std::strlen(text)) : count;
        while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\n'))
            --n;
        return 5 * n;
    }
    std::vector<std::string> drawn;
};

std::vector<std::string> FieldLines(const CUITextField& field)
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < field.GetLineCount(); ++i)
        lines.push_back(field.GetLineText(i));
    return lines;
}

} // namespace

TEST(UITextField, AddTextAppendsWrapsAndTrimsToTheCapacity)
{
    CRecordingFont font;
    CUITextField field(666, &font, 0, 0, 49, 39); // 10 characters, 4 lines
    field.AddText("a");
    field.AddText("b");
    EXPECT_EQ(FieldLines(field), std::vector<std::string>{"ab"});
    field.SetNumLines(4);
    EXPECT_EQ(FieldLines(field), std::vector<std::string>{""});
    for (int i = 0; i < 5; ++i)
        field.AddText("a\n");
    EXPECT_EQ(FieldLines(field), (std::vector<std::string>{"a\n", "a\n", "a\n", ""}));
    EXPECT_EQ(field.GetFirstLineNumber(), 2);
    EXPECT_EQ(field.GetLineText(4), nullptr);

    // Wrapping keeps the blank at the end of the line it breaks.
    field.SetNumLines(4);
    field.AddText("hello there world");
    EXPECT_EQ(FieldLines(field), (std::vector<std::string>{"hello ", "there ", "world"}));
    EXPECT_EQ(field.GetFirstLineNumber(), 2) << "never reset";
    field.AddText(nullptr);
    EXPECT_EQ(field.GetLineCount(), 3);
}

TEST(UITextField, RevealShowsCharactersAtTheRate)
{
    CRecordingFont font;
    CUITextField field(1, &font, 0, 0, 49, 39);
    field.SetNumLines(4);
    field.SetRevealRate(16.0f);
    field.AddText("abcdef");
    field.Tick(100.0f);
    EXPECT_EQ(field.GetRevealedCharacters(), 1);
    EXPECT_NEAR(field.GetRevealAccumulator(), 0.0375f, 1e-5f);
    field.Tick(100.0f);
    EXPECT_EQ(field.GetRevealedCharacters(), 3);

    const CBitmapSurfaceDesc surface;
    field.Render(surface, 0, 0);
    EXPECT_EQ(font.drawn, std::vector<std::string>{"0,0:abc"});
    // Far later everything shows and the accumulator rests.
    field.Tick(10000.0f);
    EXPECT_EQ(field.GetRevealLine(), field.GetFirstLineNumber() + field.GetLineCount());
    field.Tick(10.0f);
    EXPECT_EQ(field.GetRevealAccumulator(), 0.0f);
}

TEST(UITextField, PushOutAddsAnEmptyLineAfterTheInterval)
{
    CRecordingFont font;
    CUITextField field(1, &font, 0, 0, 49, 39);
    field.SetNumLines(2);
    field.m_PushOutInterval = 2.0f;
    field.AddText("one");
    field.Tick(1500.0f);
    field.Tick(500.0f);
    EXPECT_EQ(FieldLines(field), std::vector<std::string>{"one"}) << "2.0 is not more than 2.0";
    field.Tick(100.0f);
    EXPECT_EQ(FieldLines(field), (std::vector<std::string>{"one\n", ""}));
    field.Tick(2100.0f);
    EXPECT_EQ(FieldLines(field), (std::vector<std::string>{"\n", ""}));
    EXPECT_EQ(field.GetFirstLineNumber(), 1);
}

TEST(UITextField, RenderJustifiesScrollsAndSkipsHiddenFields)
{
    const struct
    {
        int32_t justification;
        std::vector<std::string> drawn;
    } cases[] = {
        {0, {"12,27:ab\n", "12,37:abcd"}},
        {1, {"32,27:ab\n", "27,37:abcd"}},
        {2, {"52,27:ab\n", "42,37:abcd"}},
    };
    for (const auto& item : cases)
    {
        CRecordingFont font;
        CUITextField field(1, &font, 10, 20, 59, 59);
        field.SetNumLines(4);
        field.m_Justification = item.justification;
        field.AddText("ab\nabcd");
        field.Render(CBitmapSurfaceDesc(), 2, 7);
        EXPECT_EQ(font.drawn, item.drawn) << item.justification;
    }
    {
        // A line as wide as the field starts at its left edge whatever the
        // justification.
        CRecordingFont font;
        CUITextField field(1, &font, 0, 0, 49, 19);
        field.SetNumLines(2);
        field.m_Justification = 2;
        field.AddText("abcdefghij");
        field.Render(CBitmapSurfaceDesc(), 0, 0);
        EXPECT_EQ(font.drawn, std::vector<std::string>{"0,0:abcdefghij"});
    }
    CRecordingFont font;
    CUITextField field(1, &font, 0, 0, 49, 19);
    field.SetNumLines(4);
    field.AddText("a\nb\nc");
    // Scrolling at 10 pixels a second: after 1.5 s half of line 1 has passed.
    field.SetScrollSpeed(10.0f);
    field.Tick(1500.0f);
    EXPECT_FLOAT_EQ(field.GetScroll(), 15.0f);
    field.Render(CBitmapSurfaceDesc(), 0, 0);
    EXPECT_EQ(font.drawn, (std::vector<std::string>{"0,-5:b\n", "0,5:c"}));
    font.drawn.clear();
    field.SetState(0);
    field.Render(CBitmapSurfaceDesc(), 0, 0);
    EXPECT_TRUE(font.drawn.empty());
}

TEST(UITextField, PointerPressAndReleaseSelect)
{
    CRecordingFont font;
    CUITextField field(1, &font, 10, 10, 50, 30);
    CInputEvent press, release, away;
    press.m_Control = 1;
    press.m_X = 20;
    press.m_Y = 20;
    release.m_Control = -1;
    release.m_X = 20;
    release.m_Y = 20;
    away.m_Control = 1;
    away.m_X = 200;
    away.m_Y = 20;
    field.HandleInput(press);
    EXPECT_EQ(field.GetState(), 3);
    field.HandleInput(release);
    EXPECT_EQ(field.GetState(), 5);
    field.HandleInput(away);
    EXPECT_EQ(field.GetState(), 1);
    field.PointerInput(20, 20, false);
    EXPECT_EQ(field.GetState(), 2);
    field.PointerInput(200, 20, false);
    EXPECT_EQ(field.GetState(), 1);
}
