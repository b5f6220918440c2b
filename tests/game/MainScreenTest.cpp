// The main menu on the started game, driven through the input manager: the
// back key, the tournament buttons, the help line and the leave.
#include "game/screens/MainScreen.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/BriefcaseSelect.h"
#include "platform/Window.h"
#include "tests/game/ShellTestSupport.h"
#include "tests/support/MovieClips.h"
#include "tests/support/TempDir.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUITextField.h"

#include <gtest/gtest.h>

#include <fstream>

using shell_tests::FindLayer;
using testing_support::CGameDriver;

namespace
{
class MainMenu : public ::testing::Test
{
protected:
    // The game started on data (the generated set by default), past the
    // splash.
    void StartAtMenu(const std::filesystem::path& data = {})
    {
        ASSERT_TRUE(m_Driver.Start(data));
        ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));
        m_pMenu = FindLayer<CMainScreen>();
        ASSERT_NE(m_pMenu, nullptr);
        m_pWorld = CFairpickWorld::GetInstance();
        ASSERT_NE(m_pWorld, nullptr);
    }

    C3DUIElement* Element(const char* group, const char* name)
    {
        return m_Driver.FindElement(group, name, m_pMenu);
    }

    std::string HelpLine()
    {
        auto* field = dynamic_cast<C3DUITextField*>(Element("ButG_Main", "textfield_info"));
        std::string text;
        for (uint32_t i = 0; field && i < field->GetLineCount(); ++i)
            text += (i ? " " : "") + field->GetLineText(i);
        return text;
    }

    void HoverOver(const char* group, const char* name)
    {
        C3DUIElement* element = Element(group, name);
        ASSERT_NE(element, nullptr) << name;
        int32_t x = 0, y = 0;
        ASSERT_TRUE(CGameDriver::FindElementCentre(*element, x, y)) << name;
        m_Driver.MoveMouse(x, y);
        m_Driver.RunFrames(2);
    }

    // Clicks on a group just shown wait until its buttons' looks settled
    // (a button takes no click while its look changes from hidden).
    void WaitForLooks(const char* group, const std::vector<const char*>& names)
    {
        for (const char* name : names)
        {
            auto* button = dynamic_cast<C3DUIButton*>(Element(group, name));
            ASSERT_NE(button, nullptr) << name;
            ASSERT_TRUE(m_Driver.WaitUntil([&] { return !button->IsTransitionPending(); }, 100))
                << name;
        }
    }

    CGameDriver m_Driver;
    CMainScreen* m_pMenu = nullptr;
    CFairpickWorld* m_pWorld = nullptr;
};
} // namespace

TEST_F(MainMenu, TheBackKeyQuitsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    // The frame after the key posts the quit message.
    m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
    bool quit = false;
    platform::WindowMessage message;
    while (platform::PeekMessage(message, nullptr))
        quit = quit || message.type == platform::WindowMessageType::Quit;
    EXPECT_TRUE(quit);
}

TEST_F(MainMenu, PlayShowsTheLengthsOnceAndBackBringsTheMainButtons)
{
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    C3DUIElement* general = Element("ButG_Main", "butg_general");
    C3DUIElement* lengths = Element("ButG_Main", "butg_tournament");
    ASSERT_NE(general, nullptr);
    ASSERT_NE(lengths, nullptr);
    EXPECT_EQ(lengths->GetState(), UIState::kHidden);

    ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_PLAY"));
    m_Driver.RunFrames(1);
    EXPECT_TRUE(m_pMenu->AreTournamentButtonsShown());
    EXPECT_EQ(general->GetState(), UIState::kHidden);
    EXPECT_NE(lengths->GetState(), UIState::kHidden);

    // Play again while the lengths show changes nothing but its own look.
    auto* play = dynamic_cast<C3DUIButton*>(Element("butg_general", "BUT_PLAY"));
    ASSERT_NE(play, nullptr);
    play->SetState(UIState::kSelected);
    m_Driver.RunFrames(1);
    EXPECT_TRUE(m_pMenu->AreTournamentButtonsShown());
    EXPECT_EQ(general->GetState(), UIState::kHidden);
    EXPECT_NE(lengths->GetState(), UIState::kHidden);
    EXPECT_FALSE(m_pMenu->IsLeaving());

    ASSERT_NO_FATAL_FAILURE(WaitForLooks("butg_tournament", {"BUT_BACK"}));
    ASSERT_TRUE(m_Driver.Click("butg_tournament", "BUT_BACK"));
    m_Driver.RunFrames(1);
    EXPECT_FALSE(m_pMenu->AreTournamentButtonsShown());
    EXPECT_NE(general->GetState(), UIState::kHidden);
    EXPECT_EQ(lengths->GetState(), UIState::kHidden);
}

TEST_F(MainMenu, ATournamentStartsAfterTheLastResultsAreCleared)
{
    const struct
    {
        const char* m_Button;
        int m_Length;
    } rows[] = {{"BUT_SHORT", 5}, {"BUT_MEDIUM", 8}, {"BUT_LONG", 13}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Button);
        ASSERT_NO_FATAL_FAILURE(StartAtMenu());
        // What a finished tournament left.
        m_pWorld->m_bPractice = 1;
        m_pWorld->m_TournamentTotal = 12345.0f;
        m_pWorld->m_PlayedGameTypes = {3, 7};
        m_pWorld->m_GameTotals = {100.0f, 200.0f};
        ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_PLAY"));
        ASSERT_NO_FATAL_FAILURE(WaitForLooks("butg_tournament", {row.m_Button}));
        ASSERT_TRUE(m_Driver.Click("butg_tournament", row.m_Button));
        m_Driver.RunFrames(1);
        EXPECT_EQ(m_pWorld->m_bPractice, 0);
        EXPECT_EQ(m_pWorld->m_TournamentTotal, 0.0f);
        EXPECT_TRUE(m_pWorld->m_PlayedGameTypes.empty());
        EXPECT_TRUE(m_pWorld->m_GameTotals.empty());
        EXPECT_EQ(m_pWorld->m_TournamentLength, row.m_Length);
        ASSERT_TRUE(m_Driver.WaitForLayer("CBriefcaseSelect", 10));
        CBriefcaseSelect* cases = FindLayer<CBriefcaseSelect>();
        ASSERT_NE(cases, nullptr);
        EXPECT_FALSE(cases->IsPractice());
        m_Driver.Stop();
    }
}

TEST_F(MainMenu, TheHelpLineIsWrittenOnlyWhenTheHoveredButtonChanges)
{
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(2);
    const std::string defaultText = m_pMenu->GetDescription(CMainScreen::kDefaultDescription);
    ASSERT_FALSE(defaultText.empty());
    EXPECT_EQ(HelpLine(), defaultText);

    ASSERT_NO_FATAL_FAILURE(HoverOver("butg_general", "BUT_PRACTICE"));
    EXPECT_EQ(HelpLine(), m_pMenu->GetDescription(1));

    // While the same button stays hovered the line is left alone.
    auto* field = dynamic_cast<C3DUITextField*>(Element("ButG_Main", "textfield_info"));
    ASSERT_NE(field, nullptr);
    field->ClearText(field->GetMaxLines());
    field->AppendText("left alone", true);
    m_Driver.RunFrames(3);
    EXPECT_EQ(HelpLine(), "left alone");

    ASSERT_NO_FATAL_FAILURE(HoverOver("butg_general", "BUT_EXIT"));
    EXPECT_EQ(HelpLine(), m_pMenu->GetDescription(4));
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(2);
    EXPECT_EQ(HelpLine(), defaultText);
}

TEST_F(MainMenu, ALeaveEndsWithTheOutMovieOrAfterTwoAndAHalfSeconds)
{
    // A title out-movie of 5 s, and none (the time includes the click's
    // two frames).
    testing_support::TempDir longOut;
    ASSERT_TRUE(CGameDriver::CopyDataSet(CGameDriver::GeneratedData(), longOut.Path(), {}));
    const std::vector<uint8_t> clip = testing_support::WriteSolidClip(
        platform::MovieCodec::Ffv1, 16, 16, std::vector<uint32_t>(150, 0xFF802020u));
    ASSERT_FALSE(clip.empty());
    const std::filesystem::path out = longOut.Path() / "data/ui/shell/mainscreen/bink";
    std::filesystem::create_directories(out);
    std::ofstream(out / "logoanim_out.bik", std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));

    const struct
    {
        std::filesystem::path m_Data;
        double m_MinSeconds;
        double m_MaxSeconds;
    } rows[] = {{longOut.Path(), 2.5, 2.7}, {{}, 0.0, 0.15}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Data.string());
        ASSERT_NO_FATAL_FAILURE(StartAtMenu(row.m_Data));
        const double start = m_pWorld->GetGameTime();
        ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_PRACTICE"));
        ASSERT_TRUE(
            m_Driver.WaitUntil([&] { return FindLayer<CBriefcaseSelect>() != nullptr; }, 200));
        const double took = m_pWorld->GetGameTime() - start;
        EXPECT_GE(took, row.m_MinSeconds);
        EXPECT_LE(took, row.m_MaxSeconds);
        m_Driver.Stop();
    }
}
