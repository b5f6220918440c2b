// Text fields of a UI mesh drawn by the UI manager through the real renderer
// (Mesa's offscreen GL) and read back from the window's colour target.

#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "core/InputMan.h"
#include "core/Localization.h"
#include "core/Settings.h"
#include "core/Win32KeyboardSampler.h"
#include "mesh/ShadedMesh.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "render/RenderContext.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/TextLine.h"
#include "ui/TextureFontManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kFrameWidth = 320;
constexpr int32_t kFrameHeight = 200;
// Opaque black in 0xAARRGGBB order. Its colour channels are all 0, so Count never takes the
// background for text.
constexpr uint32_t kFrameBackground = 0xFF000000u;

// The root camera five units away: 32 pixels a unit, (0, 0) at the centre.
// The money field spans y -3..3 and z 0.5..1.5 (pixels 64..256 across, 52..84
// down); the entry field z -1.5..-0.5 (pixels 116..148 down).
constexpr int32_t kBoxLeft = 64;
// Columns grow with y from the centre at 160: 160 - 3 * 32 = 64 and 160 + 3 * 32 = 256.
constexpr int32_t kBoxRight = 256;
// Rows grow downwards while z grows upwards, so the larger z gives the top: 100 - 1.5 * 32 = 52
// and 100 - 0.5 * 32 = 84.
constexpr int32_t kMoneyTop = 52;
constexpr int32_t kMoneyBottom = 84;
constexpr int32_t kEntryTop = 116;
constexpr int32_t kEntryBottom = 148;

// Each test calls Load to write a mesh and read it back through the manager, changes the fields,
// then calls DrawFrame to refresh m_Pixels, which Count examines. Type feeds keys through the same
// input path as a real keyboard.
class TextFieldFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Dir.Path().c_str());
        CSettings::SetActive(&m_Settings);
        SetWorldDataSet(&m_DataSet);
        m_Fonts.SetDefaultFace("DejaVu Sans");
        SetCurrentFontManager(&m_Fonts);
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "text fields", kFrameWidth, kFrameHeight, m_Window, m_Settings, m_Rasterizer));
        m_Context.Init(m_Rasterizer.get(), nullptr);
        SetCurrentRenderContext(&m_Context);
        m_pKeyboard = new CWin32KeyboardSampler(&m_Input);
        m_Input.SetDevice(CInputMan::kKeyboardSlot, m_pKeyboard);
    }
    void TearDown() override
    {
        // Teardown goes from users to what they use: the manager before the fonts, the rasterizer
        // before its window. The global pointers are reset because they would otherwise outlast
        // the members they point to.
        m_Input.SetDevice(CInputMan::kKeyboardSlot, nullptr);
        testing_support::DrainSdlEvents();
        m_Manager.reset();
        m_Fonts.Clear();
        SetCurrentRenderContext(nullptr);
        m_Rasterizer.reset();
        m_Window.Destroy();
        SetCurrentFontManager(nullptr);
        SetWorldDataSet(nullptr);
        CSettings::SetActive(nullptr);
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
    }

    void Load()
    {
        mesh_tool::UIMeshDesc desc;
        desc.rootCamera = true;
        mesh_tool::UIPanel panel{"panel", {}, 0.0f, 0.0f, 0.0f};
        // Both corners of each box have x = 0, so the boxes lie flat across the camera's view.
        // Pure red and pure green let Count tell the two fields apart by channel.
        panel.boxes = {
            {"type=text field\nID=Money\njustification=right\ncolor=\"255,0,0,255\"\nnum_lines=1",
             {{0, -3, 0.5f}, {0, 3, 1.5f}}},
            {"type=text field\nID=Entry\neditable\ncolor=\"0,255,0,255\"\nnum_lines=1",
             {{0, -3, -1.5f}, {0, 3, -0.5f}}},
        };
        desc.panels.push_back(panel);
        const std::string path = (m_Dir.Path() / "fields.mesh").string();
        ASSERT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true));
        m_Manager = std::make_unique<C3DUIManager>();
        m_Manager->SetInputPlayerMask(~0u);
        m_Manager->LoadUIMesh(path.c_str(), true);
        // The cast gives null for a missing element as well as for one of another type, so the
        // asserts below catch both.
        m_pMoney = dynamic_cast<C3DUITextField*>(m_Manager->FindElementByName("Money"));
        m_pEntry = dynamic_cast<C3DUITextField*>(m_Manager->FindElementByName("Entry"));
        ASSERT_NE(m_pMoney, nullptr);
        ASSERT_NE(m_pEntry, nullptr);
    }

    // Clears the target in a pass of its own, closed before the manager renders, then copies the
    // colour target into m_Pixels. Every call overwrites the previous picture, so a test that
    // compares two frames must copy the first.
    void DrawFrame()
    {
        ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
        m_Context.Clear(true, true, kFrameBackground);
        m_Context.EndPass();
        m_Manager->Render(m_Context);
        const platform::GfxRect rect{0, 0, kFrameWidth, kFrameHeight};
        ASSERT_TRUE(m_Rasterizer->GetDevice()->m_DefaultTarget.m_pColor->ReadPixels(
            rect, reinterpret_cast<uint8_t*>(m_Pixels.data()), kFrameWidth * 4));
    }

    // Pixels in columns x0..x1 and rows y0..y1 whose channel (16 red, 8
    // green) is strong and the others weak.
    int Count(int shift, int32_t x0, int32_t x1, int32_t y0, int32_t y1) const
    {
        // The ranges are clamped to the frame, so callers may add margins, and the upper bounds
        // are exclusive. For shift 16, 0xFFFF0000 counts: red 255 is strong and two channels are
        // weak. White does not, having no weak channel, nor does a faint edge such as 0xFF600000,
        // whose red is only 96.
        int count = 0;
        for (int32_t y = std::max(y0, 0); y < std::min(y1, kFrameHeight); ++y)
            for (int32_t x = std::max(x0, 0); x < std::min(x1, kFrameWidth); ++x)
            {
                const uint32_t p = m_Pixels[y * kFrameWidth + x];
                int strong = 0, weak = 0;
                for (int s : {0, 8, 16})
                {
                    const uint32_t c = p >> s & 0xFF;
                    if (s == shift)
                        strong = c > 128;
                    else
                        weak += c < 80;
                }
                count += strong && weak == 2;
            }
        return count;
    }

    // Queues press, text and release in that order and lets one input tick collect them. Only the
    // input manager is ticked, so typing adds no time through the UI manager's Tick. The events
    // are cleared at the end so that the next call does not deliver them again.
    void Type(SDL_Scancode key, const char* text)
    {
        testing_support::PushKey(key, true);
        testing_support::PushText(text);
        testing_support::PushKey(key, false);
        m_Input.Tick(0.032f);
        std::vector<CInputEvent> events;
        m_Input.GetEvents(events);
        for (CInputEvent& event : events)
            m_Manager->ProcessSingleCommand(event);
        m_Input.ClearEvents();
    }

    // Declared first and so destroyed last, after the members that may use files in it.
    testing_support::ScopedWorkingDir m_Dir;
    testing_support::LogCapture m_Log;
    CSourceDataSet m_DataSet;
    CSettings m_Settings;
    CTextureFontManager m_Fonts;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
    CRenderContext m_Context;
    std::unique_ptr<C3DUIManager> m_Manager;
    CInputMan m_Input;
    CWin32KeyboardSampler* m_pKeyboard = nullptr;
    C3DUITextField* m_pMoney = nullptr;
    C3DUITextField* m_pEntry = nullptr;
    // One 32-bit value per pixel, row by row. DrawFrame writes a whole frame into it without
    // resizing, so it must keep this size.
    std::vector<uint32_t> m_Pixels = std::vector<uint32_t>(kFrameWidth * kFrameHeight);
};

TEST_F(TextFieldFrames, RightJustifiedMoneyInksOnlyTheBoxsRightPart)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    char money[32];
    FormatMoney(money, 12.5, true, true, true, int32_t(sizeof(money)));
    ASSERT_STREQ(money, "$12.50");
    m_pMoney->AppendText(money, true);
    const float width = m_pMoney->GetTemplate()->GetWidth(money, 6, false, false);
    // The box is six units wide, so text under four leaves at least 64 empty pixels on its left;
    // without that gap the test could not tell right from left justification.
    ASSERT_LT(width, 4.0f);
    ASSERT_NO_FATAL_FAILURE(DrawFrame());

    // A width of 2.5 units would give 256 - 80 = 176. The cast drops the fraction, which can put
    // this edge slightly right of the real one; the check of the empty part stops 4 pixels short
    // of it.
    const int32_t textLeft = kBoxRight - int32_t(width * 32.0f);
    EXPECT_GT(Count(16, textLeft, kBoxRight, kMoneyTop, kMoneyBottom), 150);
    // Nothing in the box's left part, nothing outside the box.
    EXPECT_EQ(Count(16, kBoxLeft - 8, textLeft - 4, kMoneyTop - 8, kMoneyBottom + 8), 0);
    EXPECT_EQ(Count(16, kBoxRight + 2, kFrameWidth, 0, kFrameHeight), 0);
    EXPECT_EQ(Count(16, 0, kFrameWidth, 0, kMoneyTop - 2), 0);
    EXPECT_EQ(Count(16, 0, kFrameWidth, kMoneyBottom + 2, kFrameHeight), 0);

    // Hidden, the field draws nothing.
    m_pMoney->SetState(UIState::kHidden);
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    EXPECT_EQ(Count(16, 0, kFrameWidth, 0, kFrameHeight), 0);
}

TEST_F(TextFieldFrames, EditableFieldShowsItsCaretAfterTyping)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    // Typed keys reach a field only while it is selected.
    m_pEntry->SetState(UIState::kSelected);
    Type(SDL_SCANCODE_H, "H");
    Type(SDL_SCANCODE_I, "i");
    ASSERT_EQ(m_pEntry->GetLineText(0), "Hi");
    ASSERT_TRUE(m_pEntry->IsCaretVisible());
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    // A copy, since the next DrawFrame overwrites m_Pixels.
    const std::vector<uint32_t> withCaret(m_Pixels.begin(), m_Pixels.end());

    // Half a second later the caret blinks off; only its column changes.
    m_Manager->Tick(0.5f);
    ASSERT_FALSE(m_pEntry->IsCaretVisible());
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    EXPECT_GT(Count(8, kBoxLeft, kBoxRight, kEntryTop, kEntryBottom), 50); // the text
    // The bounds start inverted, so the first changed pixel sets all four. With no change they
    // would stay meaningless, which is why the count is asserted before they are used.
    int changed = 0, minX = kFrameWidth, maxX = -1, minY = kFrameHeight, maxY = -1;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
            if (withCaret[y * kFrameWidth + x] != m_Pixels[y * kFrameWidth + x])
            {
                ++changed;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GT(changed, 20);
    // The caret stands after the typed text, measured from the box's left edge: a width of one
    // unit would put it at column 64 + 32 = 96.
    const float caret = m_pEntry->GetTemplate()->GetWidth("Hi", 2, true, true);
    const int32_t caretX = kBoxLeft + int32_t(caret * 32.0f);
    // At most three columns may differ, so a shift or redraw of the text itself would fail here.
    EXPECT_LE(maxX - minX, 2);
    EXPECT_NEAR(minX, caretX, 3);
    EXPECT_GE(minY, kEntryTop - 1);
    EXPECT_LE(maxY, kEntryBottom);
    // The caret must span at least 27 of the box's 32 rows.
    EXPECT_GT(maxY - minY, 25);

    // With the engine's debug switch on, the selected field shows its box a
    // little larger than it: the top edge just above the text's rows.
    EXPECT_EQ(Count(8, kBoxLeft - 8, kBoxRight + 8, kEntryTop - 4, kEntryTop), 0);
    GetDebugSwitches().m_bEngineDebugging = 1;
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    GetDebugSwitches().m_bEngineDebugging = 0;
    // The strip is four rows high, and a single row of the 192-pixel-wide edge is already enough
    // to pass 150.
    EXPECT_GT(Count(8, kBoxLeft - 8, kBoxRight + 8, kEntryTop - 4, kEntryTop), 150);
}
} // namespace
