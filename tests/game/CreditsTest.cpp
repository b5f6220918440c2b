// The credits on the started game, reached from the main menu through the
// input manager: the text they build, the scroll that starts again from the
// top and the two ways back.
#include "game/screens/Credits.h"
#include "game/screens/MainScreen.h"
#include "tests/game/ShellTestSupport.h"
#include "ui/3DUITextField.h"
#include "ui/StringTable.h"

#include <gtest/gtest.h>

#include <string>

using shell_tests::FindLayer;
using testing_support::CGameDriver;

namespace
{
class Credits : public ::testing::Test
{
protected:
    void OpenCredits()
    {
        ASSERT_TRUE(m_Driver.Start());
        ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));
        // A translation of one heading.
        CStringTable* table = GetCurrentStringTable();
        ASSERT_NE(table, nullptr);
        table->AddEntry("Producers", "Produzenten");
        ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_CREDITS"));
        ASSERT_TRUE(m_Driver.WaitForLayer("CCredits", 120));
        m_pCredits = FindLayer<CCredits>();
        ASSERT_NE(m_pCredits, nullptr);
        m_pText = dynamic_cast<C3DUITextField*>(
            m_Driver.FindElement("ButG_Main", "textfield_credits", m_pCredits));
        ASSERT_NE(m_pText, nullptr);
    }

    // Points of the credits' window bright enough to be text.
    int InkInWindow()
    {
        const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
        int ink = 0;
        for (int32_t y = 60; y < 480; y += 2)
            for (int32_t x = 80; x < 720; x += 2)
            {
                const uint32_t p = picture.At(x, y);
                if (((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && (p & 0xFF) > 150)
                    ++ink;
            }
        return ink;
    }

    CGameDriver m_Driver;
    CCredits* m_pCredits = nullptr;
    C3DUITextField* m_pText = nullptr;
};
} // namespace

TEST_F(Credits, TheTextStartsBelowTheWindowScrollsUpAndStartsAgainAfterItsLength)
{
    ASSERT_NO_FATAL_FAILURE(OpenCredits());
    // One empty line per visible line, then the credits in order.
    EXPECT_EQ(m_pText->GetVisibleLines(), CCredits::kVisibleLines);
    ASSERT_GE(m_pText->GetLineCount(), CCredits::kVisibleLines + CCredits::kCreditsLineCount);
    for (uint32_t i = 0; i < CCredits::kVisibleLines; ++i)
        EXPECT_EQ(m_pText->GetLineText(i), "") << i;
    // The string table's entry replaces its line; the others stand as they are.
    int translated = 0;
    for (int32_t i = 0; i < CCredits::kCreditsLineCount; ++i)
    {
        ASSERT_NE(CCredits::kCreditsLines[i], nullptr) << i;
        const std::string line = CCredits::kCreditsLines[i];
        const std::string shown = m_pText->GetLineText(CCredits::kVisibleLines + uint32_t(i));
        translated += line == "Producers" ? 1 : 0;
        EXPECT_EQ(shown, line == "Producers" ? "Produzenten" : line) << i;
    }
    EXPECT_EQ(translated, 1);
    EXPECT_EQ(m_pCredits->GetLineCount(), 8 + 166);
    EXPECT_EQ(m_pCredits->GetWrapLength(), 192);

    // Nothing shows at first; once some lines have risen into the window
    // they do, at 2.5 lines a second.
    EXPECT_EQ(InkInWindow(), 0);
    const float start = m_pCredits->GetScrollOffset();
    for (int i = 0; i < 50; ++i)
        m_pCredits->Tick(0.2f);
    EXPECT_NEAR(m_pCredits->GetScrollOffset(), start - 25.0f, 0.001f);
    EXPECT_GT(InkInWindow(), 100);

    // A pass is 192 lines, 76.8 s: a tenth of a line short of it the pass
    // goes on, a moment later the credits start again from the top.
    while (m_pCredits->GetScrollOffset() > -191.0f)
        m_pCredits->Tick(0.2f);
    m_pCredits->Tick((191.9f + m_pCredits->GetScrollOffset()) / CCredits::kLinesPerSecond);
    EXPECT_NEAR(m_pCredits->GetScrollOffset(), -191.9f, 0.001f);
    m_pCredits->Tick(0.08f); // 0.2 lines
    EXPECT_EQ(m_pCredits->GetScrollOffset(), 0.0f);
    m_pCredits->Tick(0.2f);
    EXPECT_FLOAT_EQ(m_pCredits->GetScrollOffset(), -0.5f);
    EXPECT_EQ(InkInWindow(), 0) << "back at the top, the window is empty again";
    const std::vector<std::string> problems = m_Driver.GetProblemLines({".bik"});
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(Credits, BackAndTheBackButtonReturnToTheMenuAtOnce)
{
    for (const char* way : {"key", "but_back"})
    {
        SCOPED_TRACE(way);
        ASSERT_NO_FATAL_FAILURE(OpenCredits());
        if (std::string(way) == "key")
            m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
        else
            ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_back"));
        // No leave animation: the frame of the input already shows the menu.
        EXPECT_EQ(FindLayer<CCredits>(), nullptr);
        CMainScreen* menu = FindLayer<CMainScreen>();
        ASSERT_NE(menu, nullptr);
        m_Driver.RunFrames(1);
        EXPECT_EQ(m_Driver.GetTopLayerName(), "CMainScreen");
        m_Driver.Stop();
    }
}
