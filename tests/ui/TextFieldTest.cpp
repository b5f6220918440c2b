// Text fields made by the UI factory from a UI mesh written by the mesh
// tool, with a generated texture font; keys arrive through SDL's queue and
// the input manager.

#include "assets/SourceDataSet.h"
#include "core/InputMan.h"
#include "core/Win32KeyboardSampler.h"
#include "mesh/ShadedMesh.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/TextLine.h"
#include "ui/TextureFontManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{
// Fonts are generated once for the whole suite, in its own folder.
class TextFieldTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Dir = new ScopedWorkingDir;
        s_Fonts = new CTextureFontManager;
        s_Fonts->SetDefaultFace("DejaVu Sans");
    }
    static void TearDownTestSuite()
    {
        delete s_Fonts;
        s_Fonts = nullptr;
        delete s_Dir;
        s_Dir = nullptr;
    }
    void SetUp() override
    {
        SetCurrentFontManager(s_Fonts);
        SetWorldDataSet(&m_DataSet);
        m_Manager.SetInputPlayerMask(~0u);
        m_pKeyboard = new CWin32KeyboardSampler(&m_Input);
        m_Input.SetDevice(CInputMan::kKeyboardSlot, m_pKeyboard);
    }
    void TearDown() override
    {
        m_Input.SetDevice(CInputMan::kKeyboardSlot, nullptr);
        DrainSdlEvents();
        m_Manager.Unload();
        SetWorldDataSet(nullptr);
        SetCurrentFontManager(nullptr);
    }

    // A field named "Field" on a box four units wide and three high (lines
    // one unit high with "num_lines=3").
    C3DUITextField* Load(const std::string& properties, float width = 4.0f)
    {
        mesh_tool::UIMeshDesc desc;
        desc.rootCamera = true;
        mesh_tool::UIPanel panel{"panel", {}, 0.0f, 0.0f, 0.0f};
        panel.boxes.push_back(
            {"type=text field\nID=Field\n" + properties, {{0, 0, -3}, {0, width, 0}}, false});
        desc.panels.push_back(panel);
        return LoadMesh(desc);
    }

    C3DUITextField* LoadMesh(const mesh_tool::UIMeshDesc& desc)
    {
        // A mesh file of its own each time: the data set keeps what it read.
        const std::string path =
            (s_Dir->Path() / ("field" + std::to_string(s_MeshCount++) + ".mesh")).string();
        if (!mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true))
            return nullptr;
        m_Manager.LoadUIMesh(path.c_str(), true);
        return dynamic_cast<C3DUITextField*>(m_Manager.FindElementByName("Field"));
    }

    std::vector<std::string> Lines(const C3DUITextField& field)
    {
        std::vector<std::string> lines;
        for (uint32_t i = 0; i < field.GetLineCount(); ++i)
            lines.push_back(field.GetLineText(i));
        return lines;
    }

    // Presses and releases the key with its text, as a keyboard would, and
    // hands the tick's events to the UI.
    void Type(SDL_Scancode key, const char* text = nullptr)
    {
        PushKey(key, true);
        if (text)
            PushText(text);
        PushKey(key, false);
        m_Input.Tick(0.032f);
        std::vector<CInputEvent> events;
        m_Input.GetEvents(events);
        for (CInputEvent& event : events)
            m_Manager.ProcessSingleCommand(event);
        m_Input.ClearEvents();
    }

    static ScopedWorkingDir* s_Dir;
    static CTextureFontManager* s_Fonts;
    static int s_MeshCount;
    LogCapture m_Log;
    CSourceDataSet m_DataSet;
    C3DUIManager m_Manager;
    CInputMan m_Input;
    CWin32KeyboardSampler* m_pKeyboard = nullptr;
};

ScopedWorkingDir* TextFieldTest::s_Dir = nullptr;
CTextureFontManager* TextFieldTest::s_Fonts = nullptr;
int TextFieldTest::s_MeshCount = 0;

TEST_F(TextFieldTest, AppendedTextBreaksIntoLinesWithinTheLimit)
{
    struct Case
    {
        const char* properties;
        const char* text;
        std::vector<std::string> lines;
        uint32_t maxLines;
    };
    const Case cases[] = {
        {"num_lines=3", "A\nB", {"A", "B"}, 3},
        {"num_lines=3", "A\n", {"A", ""}, 3},
        {"num_lines=1", "one\ntwo", {"two"}, 1},
        {"num_lines=2", "one\ntwo\nthree", {"two", "three"}, 2},
        {"num_lines=1\ngrowable", "one\ntwo\nthree", {"one", "two", "three"}, 3},
        {"num_lines=3\nmax_lines=5", "1\n2\n3\n4\n5\n6", {"2", "3", "4", "5", "6"}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.properties);
        C3DUITextField* field = Load(c.properties);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->GetTemplate(), nullptr);
        field->AppendText(c.text, true);
        EXPECT_EQ(Lines(*field), c.lines);
        EXPECT_EQ(field->GetMaxLines(), c.maxLines);
        EXPECT_EQ(field->GetCurrentLine(), c.lines.size() - 1);
        EXPECT_EQ(field->GetCaretPosition(), c.lines.back().size());
        // Every line has its object, showing exactly its text.
        for (uint32_t i = 0; i < field->GetLineCount(); ++i)
        {
            ASSERT_NE(field->GetLineObject(i), nullptr);
            const char* shown = field->GetLineObject(i)->GetText();
            EXPECT_EQ(std::string(shown ? shown : ""), c.lines[i]);
        }
        EXPECT_EQ(field->GetLineObject(field->GetLineCount()), nullptr);
    }
    // AddLine starts a new line only after text.
    C3DUITextField* field = Load("num_lines=3");
    field->AddLine("x");
    field->AddLine("y");
    EXPECT_EQ(Lines(*field), (std::vector<std::string>{"x", "y"}));
}

TEST_F(TextFieldTest, WrapBreaksAtWordsAndAutoFitSqueezesWideLines)
{
    // A first word wider than the box stays whole on the first line; the
    // break comes at the next word's start.
    C3DUITextField* field = Load("num_lines=3\nwrap_text", 2.0f);
    ASSERT_NE(field, nullptr);
    const float wordWidth = field->GetTemplate()->GetWidth("Wrapping", 8, false, false);
    ASSERT_GT(wordWidth, 2.0f);
    field->AppendText("Wrapping it", true);
    EXPECT_EQ(Lines(*field), (std::vector<std::string>{"Wrapping ", "it"}));
    // Several short words share a line as far as they fit.
    field = Load("num_lines=4\nwrap_text", 3.0f);
    const std::string words = "ab cd ef gh ij";
    field->AppendText(words.c_str(), true);
    std::string joined;
    for (const std::string& line : Lines(*field))
    {
        EXPECT_LE(field->GetTemplate()->GetWidth(line.c_str(), int(line.size()), false, false),
                  3.0f)
            << line;
        joined += line;
    }
    EXPECT_EQ(joined, words);
    EXPECT_GE(field->GetLineCount(), 2u);
    EXPECT_GT(Lines(*field)[0].size(), 3u);

    // One line, not growable: auto-fit. A wide line is scaled to the box
    // width, a narrow one keeps scale 1.
    field = Load("num_lines=1", 2.0f);
    ASSERT_TRUE(field->IsAutoFit());
    const char* wide = "A rather wide line";
    field->AppendText(wide, true);
    CTextLine* line = field->GetLineObject(0);
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->GetWidth(wide, int(std::strlen(wide)), false, false), 2.0f, 0.01f);
    field->ClearText(1);
    field->AppendText("i", true);
    const float height = line->GetLineHeight();
    ASSERT_LT(line->GetUnscaledWidth("i", 1, false, false) * height, 2.0f);
    EXPECT_NEAR(line->GetWidth("i", 1, false, false),
                line->GetUnscaledWidth("i", 1, false, false) * height, 0.001f);
    EXPECT_FALSE(Load("num_lines=1\ngrowable")->IsAutoFit());
}

TEST_F(TextFieldTest, SetNumberWritesTheLine)
{
    struct Case
    {
        float value;
        int32_t decimals;
        bool dollar;
        const char* text;
    };
    const Case cases[] = {
        {12.5f, 2, true, "$12.50"},         {7.9f, 0, true, "$7"},
        {0.25f, 3, false, "0.250"},         {-3.25f, 2, true, "-$3.25"},
        {42.0f, 12, false, "42.000000000"},
    };
    C3DUITextField* field = Load("num_lines=3");
    for (const Case& c : cases)
    {
        field->SetNumber(c.value, c.decimals, c.dollar, 0);
        EXPECT_EQ(field->GetLineText(0), c.text) << c.value;
    }
    // A line beyond the text does nothing.
    field->SetNumber(1.0f, 0, false, 1);
    EXPECT_EQ(field->GetLineCount(), 1u);
}

// Keys typed on the keyboard reach the selected field through the input
// manager and the UI manager.
TEST_F(TextFieldTest, TypingEditsTheSelectedField)
{
    C3DUITextField* field = Load("num_lines=1\neditable\nnlws");
    ASSERT_NE(field, nullptr);
    // Not selected: keys go past it.
    Type(SDL_SCANCODE_A, "a");
    EXPECT_EQ(field->GetLineText(0), "");

    field->SetState(UIState::kSelected);
    Type(SDL_SCANCODE_SPACE, " "); // no leading space
    EXPECT_EQ(field->GetLineText(0), "");
    Type(SDL_SCANCODE_A, "a");
    Type(SDL_SCANCODE_B, "b");
    Type(SDL_SCANCODE_SPACE, " ");
    Type(SDL_SCANCODE_C, "c");
    EXPECT_EQ(field->GetLineText(0), "ab c");
    EXPECT_EQ(field->GetCaretPosition(), 4u);
    Type(SDL_SCANCODE_LEFT);
    Type(SDL_SCANCODE_LEFT);
    Type(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(field->GetLineText(0), "a c");
    Type(SDL_SCANCODE_HOME);
    Type(SDL_SCANCODE_DELETE);
    EXPECT_EQ(field->GetLineText(0), " c");
    EXPECT_EQ(field->GetCaretPosition(), 0u);
    Type(SDL_SCANCODE_END);
    EXPECT_EQ(field->GetCaretPosition(), 2u);

    // Without keep case typed letters are capitals; numeric only takes
    // digits, '.' and '-'.
    field->SetKeepCase(false);
    Type(SDL_SCANCODE_D, "d");
    field->SetNumericOnly(true);
    Type(SDL_SCANCODE_E, "e");
    Type(SDL_SCANCODE_1, "1");
    EXPECT_EQ(field->GetLineText(0), " cD1");

    // Esc leaves the field.
    Type(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(field->GetState(), UIState::kNormal);
}

// After ClearText(0) the field has no line limit to move to: Enter ends the
// entry, and appended text still leaves a line for the caret.
TEST_F(TextFieldTest, ZeroLineLimitEndsTheEntryAndKeepsOneLine)
{
    C3DUITextField* field = Load("num_lines=3\neditable");
    field->ClearText(0);
    field->SetState(UIState::kSelected);
    Type(SDL_SCANCODE_RETURN);
    EXPECT_EQ(field->GetState(), C3DUITextField::kEntryDoneState);

    field->ClearText(0);
    field->AppendText("first\nsecond", true);
    EXPECT_EQ(Lines(*field), (std::vector<std::string>{"second"}));
    EXPECT_EQ(field->GetCurrentLine(), 0u);
    EXPECT_STREQ(field->GetHighlightedLineText(), "second");
    EXPECT_EQ(field->GetCaretPosition(), 6u);
}

TEST_F(TextFieldTest, NavigationKeysMoveTheCurrentLine)
{
    C3DUITextField* field = Load("num_lines=3\nmax_lines=10");
    field->AppendText("0\n1\n2\n3\n4\n5\n6\n7\n8\n9", true);
    ASSERT_EQ(field->GetLineCount(), 10u);
    field->SetState(UIState::kSelected);
    struct Step
    {
        uint32_t from;
        SDL_Scancode key;
        uint32_t to;
    };
    const Step steps[] = {
        {8, SDL_SCANCODE_PAGEDOWN, 9}, {5, SDL_SCANCODE_PAGEDOWN, 8}, {9, SDL_SCANCODE_PAGEUP, 6},
        {2, SDL_SCANCODE_PAGEUP, 0},   {0, SDL_SCANCODE_UP, 0},       {4, SDL_SCANCODE_UP, 3},
        {4, SDL_SCANCODE_DOWN, 5},     {9, SDL_SCANCODE_DOWN, 9},
    };
    for (const Step& step : steps)
    {
        field->SetHighlightedLine(step.from);
        Type(step.key);
        EXPECT_EQ(field->GetCurrentLine(), step.to) << step.from << " key " << int(step.key);
    }
    // Navigation needs no editable field, and editing keys then do nothing.
    Type(SDL_SCANCODE_A, "a");
    EXPECT_EQ(field->GetLineText(9), "9");
}

TEST_F(TextFieldTest, ClickPlacesTheCaretAndTicksBlinkIt)
{
    // A field facing the root camera, eight units wide, one line one unit
    // high, centred on the screen: 32 pixels a unit on the 320 x 240 screen.
    mesh_tool::UIMeshDesc desc;
    desc.rootCamera = true;
    mesh_tool::UIPanel panel{"panel", {}, 0.0f, 0.0f, 0.0f};
    panel.boxes.push_back(
        {"type=text field\nID=Field\neditable\nnum_lines=1\nmax_lines=2\ndefault_text=WWWW",
         {{0, -4, -0.5f}, {0, 4, 0.5f}}});
    desc.panels.push_back(panel);
    C3DUITextField* field = LoadMesh(desc);
    ASSERT_NE(field, nullptr);
    const CBox screen = {{0.0f, 0.0f, 0.0f}, {320.0f, 240.0f, 1.0f}};
    m_Manager.SetViewport(&screen);
    EXPECT_TRUE(field->IsPointOverYou(160, 120));
    EXPECT_NEAR(field->GetPickHit().m_U, 0.5f, 0.01f);
    EXPECT_FALSE(field->IsPointOverYou(160, 160));

    // A click just right of the second glyph puts the caret after it.
    const float twoGlyphs = field->GetTemplate()->GetWidth("WW", 2, true, true);
    const int32_t x = 160 - 128 + int32_t(twoGlyphs * 32.0f) + 2;
    CInputEvent click;
    click.m_Control = 1;
    click.m_X = float(x);
    click.m_Y = 120.0f;
    field->HandleInput(click);
    EXPECT_EQ(field->GetState(), UIState::kSelected);
    EXPECT_EQ(field->GetCaretPosition(), 2u);
    EXPECT_TRUE(field->IsCaretVisible());
    field->Tick(0.3f);
    EXPECT_TRUE(field->IsCaretVisible());
    field->Tick(0.3f);
    EXPECT_FALSE(field->IsCaretVisible());
    // A click elsewhere leaves the field.
    click.m_Y = 200.0f;
    field->HandleInput(click);
    EXPECT_EQ(field->GetState(), UIState::kNormal);
}

// A text field whose attach point holds no box has no rectangle: it keeps
// its text but lays out and shows nothing.
TEST_F(TextFieldTest, FieldWithoutBoxShowsNothing)
{
    mesh_tool::UIMeshDesc desc;
    desc.rootCamera = true;
    desc.panels = {{"panel", {"type=text field\nID=Field\nnum_lines=3"}, 0.0f, 0.0f, 1.0f}};
    C3DUITextField* field = LoadMesh(desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetTemplate(), nullptr);
    field->AppendText("shown\nnowhere", true);
    EXPECT_EQ(field->GetLineText(field->GetLineCount() - 1), "nowhere");
    field->SetNumber(5.0f, 0, true, 0);
    EXPECT_EQ(field->GetLineText(0), "$5");
    field->SetWidthScale(2.0f, 3);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(field->GetLineObject(i), nullptr);
    EXPECT_FALSE(field->IsPointOverYou(160, 120));
}

// Broken property values fall back to what a field can show: at least one
// line, a limit that holds it, the default font.
TEST_F(TextFieldTest, BrokenPropertiesGiveAWorkingField)
{
    struct Case
    {
        const char* properties;
        uint32_t visibleLines;
        uint32_t maxLines;
    };
    const Case cases[] = {
        {"num_lines=-5", 1, 1},
        {"num_lines=abc", 1, 1},
        {"num_lines=99999999999999", 2147483647, 2147483647},
        {"font_height=0", 1, 1},
        {"font_height=nan", 1, 1},
        {"font_height=100", 0, 0},
        {"font_height=1e-30", 2147483647, 2147483647},
        {"num_lines=2\nmax_lines=-3", 2, 2},
        {"color=999,-5,abc\njustification=sideways\nType_Face=../../fonts/x\nhscale=nan", 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.properties);
        C3DUITextField* field = Load(c.properties);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->GetTemplate(), nullptr);
        EXPECT_EQ(field->GetVisibleLines(), c.visibleLines);
        EXPECT_EQ(field->GetMaxLines(), c.maxLines);
        EXPECT_EQ(field->GetJustification(), 0);
        field->AppendText("a\nb", true);
        ASSERT_GE(field->GetLineCount(), 1u);
        EXPECT_EQ(field->GetLineText(field->GetLineCount() - 1), "b");
        EXPECT_LT(field->GetCurrentLine(), field->GetLineCount());
    }
}

TEST(TextFieldColours, PackingAndNewlines)
{
    const CVector3 rgb = ColorToVector3(0x80FF8000u);
    EXPECT_FLOAT_EQ(rgb.x, 1.0f);
    EXPECT_NEAR(rgb.y, 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(rgb.z, 0.0f);
    EXPECT_EQ(ColorSetAlpha(0x12345678u, 0.5f), 0x7F345678u);
    EXPECT_EQ(ColorSetAlpha(0x12345678u, 2.0f), 0xFF345678u);
    EXPECT_EQ(ColorSetAlpha(0x12345678u, -1.0f), 0x00345678u);
    EXPECT_EQ(FindNewline("ab\ncd"), 2);
    EXPECT_EQ(FindNewline("abcd"), -1);
    EXPECT_EQ(FindNewline(nullptr), -1);
}
} // namespace
