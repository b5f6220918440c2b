// The yes-or-no question and the message popup, on generated data, answered
// through the input manager.
#include "game/rules/AtoZLogic.h"
#include "game/rules/MoneyMarketLogic.h"
#include "game/rules/PyramidSchemeLogic.h"
#include "game/rules/WeightAndSeeLogic.h"
#include "game/screens/TourneyResults.h"
#include "game/screens/Transition.h"
#include "tests/game/PopupTestSupport.h"
#include "ui/3DUITextField.h"

#include <gtest/gtest.h>

#include <string>

using popup_test::FieldText;

// The fixture puts the question up through the world, answers it with simulated input and lets a
// frame pass, so that a test can read the outcome from the world and its layers. The tests run
// several cases in a loop on one world, so each case has to end with its popup closed and with the
// state it changed set back, or the next case would start from what it left behind.
class ConfirmationGame : public popup_test::PopupGame
{
protected:
    // Answers the open question: a click on its button, or the back key.
    void Answer(const char* answer)
    {
        // The text is compared by content because the cases hold plain character pointers.
        // Anything but "back" is taken as the name of an element under ButG_Main. A failed click
        // returns from this helper only: the frame below is skipped and the calling test goes on
        // to its own checks.
        if (std::string(answer) == "back")
            m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
        else
            ASSERT_TRUE(m_Driver.Click("ButG_Main", answer));
        // The callers look at the popup right after the answer, so the frame that handles it has
        // to have passed by then.
        m_Driver.RunFrames(1);
    }
};

TEST_F(ConfirmationGame, OutsideAGameTheAnswerGoesToTheWorld)
{
    const struct
    {
        int32_t kind; // the popup kind: reset scores, leave the tournament, quit
        const char* answer;
        int32_t expected;
    } cases[] = {
        {CFairpickWorld::kPopupResetScores, "BUT_YES", 1},
        {CFairpickWorld::kPopupResetScores, "BUT_NO", -1},
        {CFairpickWorld::kPopupLeaveTournament, "back", -1},
        {CFairpickWorld::kPopupQuitGame, "BUT_YES", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.answer);
        // Zero is no case's expected value, so an answer has to be written anew each time. Without
        // it the -1 left by the second case would satisfy the third even if the back key did
        // nothing.
        m_pWorld->m_ConfirmationAnswer = 0;
        m_pWorld->ShowPopup(c.kind, true);
        ASSERT_TRUE(m_Driver.WaitForLayer("CAreYouSure", 5));
        Answer(c.answer);
        EXPECT_EQ(m_pWorld->m_ConfirmationAnswer, c.expected);
        // Yes, no and the back key all have to close the popup, or the next ShowPopup would start
        // with one still open.
        EXPECT_EQ(m_pWorld->GetVisiblePopup(), nullptr);
    }
}

TEST_F(ConfirmationGame, InAGameNoGoesBackAndYesLeavesTheGame)
{
    const struct
    {
        bool practice;
        const char* answer;
        const char* next; // the layer shown after the curtain, or null to stay
    } cases[] = {
        {false, "BUT_NO", nullptr},
        {false, "back", nullptr},
        {false, "BUT_YES", "CTourneyResults"},
        {true, "BUT_YES", "CBriefcaseSelect"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.practice ? "practice " : "tournament ") << c.answer);
        m_pWorld->StartTournament(5);
        m_pWorld->m_GamesPlayed = 1;
        // The flag decides both where a yes leads, the tournament's results or the briefcase
        // selection, and whether the game left is listed.
        m_pWorld->m_bPractice = c.practice ? 1 : 0;
        popup_test::CProbeLogic* logic = StartGame();
        ASSERT_NE(logic, nullptr);
        // A total other than zero is needed for the tournament case: the list must show 0 for a
        // game left early, not the 9000 reached so far.
        logic->m_GameTotal = 9000.0f;
        m_pWorld->m_ConfirmationAnswer = 0;
        m_pWorld->ShowPopup(CFairpickWorld::kPopupQuitGame, true);
        ASSERT_TRUE(m_Driver.WaitForLayer("CAreYouSure", 5));
        Answer(c.answer);
        // Inside a game the answer does not go to the world, which keeps the 0 set above, whereas
        // outside a game it would read 1 or -1.
        EXPECT_EQ(m_pWorld->m_ConfirmationAnswer, 0);
        if (!c.next)
        {
            // Staying means the very same logic is still current and on the stack, not a new one
            // of the same type.
            EXPECT_EQ(m_pWorld->GetCurrentLogic(), logic);
            EXPECT_TRUE(popup_test::IsOnStack(*m_pWorld, logic));
            EXPECT_TRUE(m_pWorld->m_PlayedGameTypes.empty());
            // After a no the game still runs, so the case ends it itself and waits for the menu
            // before the next one starts a game.
            m_pWorld->ReturnToMainMenu(nullptr, true);
            ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 200));
            continue;
        }
        // Through the curtain: the game goes, the next screen comes.
        ASSERT_EQ(m_Driver.GetTopLayerName(), "CTransition");
        ASSERT_TRUE(m_Driver.WaitForLayer(c.next, 200));
        EXPECT_EQ(m_pWorld->GetCurrentLogic(), nullptr);
        EXPECT_FALSE(popup_test::IsOnStack(*m_pWorld, logic));
        EXPECT_EQ(m_pWorld->GetCurrentGameType(), 0);
        if (c.practice)
        {
            // A practice game leaves no entry. This case is the last in the table and leaves its
            // screen open, so a case added after it would need a way back first.
            EXPECT_TRUE(m_pWorld->m_PlayedGameTypes.empty());
            continue;
        }
        // The game left is listed at 0.
        ASSERT_EQ(m_pWorld->m_PlayedGameTypes.size(), 1u);
        EXPECT_EQ(m_pWorld->m_PlayedGameTypes[0], popup_test::CProbeLogic::kType);
        EXPECT_EQ(m_pWorld->GetGameTotal(0), 0.0f);
        EXPECT_EQ(FieldText(m_Driver, "textfield_title_00"), "Piece of the Pie");
        EXPECT_EQ(FieldText(m_Driver, "textfield_Score_00"), "$0");
        m_Driver.GetTopLayer()->Destroy();
        m_pWorld->ReturnToMainMenu(nullptr, false);
        m_Driver.RunFrames(1);
        // These lists outlive the game. The practice case that follows expects no played types, so
        // the entry checked above has to go.
        m_pWorld->m_PlayedGameTypes.clear();
        m_pWorld->m_GameTotals.clear();
    }
}

TEST_F(ConfirmationGame, AMessageOverAMovieStartsNineteenLinesDown)
{
    for (bool movie : {false, true})
    {
        SCOPED_TRACE(movie ? "with a movie" : "without");
        ASSERT_TRUE(m_pWorld->ShowMessage("Watch the board.", true, 0,
                                          movie ? "data/ui/bink/missing_clip.bik" : nullptr, true,
                                          -1, true));
        ASSERT_TRUE(m_Driver.WaitForLayer("CMessage", 5));
        auto* field =
            dynamic_cast<C3DUITextField*>(m_Driver.FindElement("ButG_Main", "textfield_message"));
        ASSERT_NE(field, nullptr);
        // With a movie the text sits at index 19 of 20 lines, below 19 empty ones; without it at
        // index 0 of a single line.
        const uint32_t first = movie ? 19 : 0;
        ASSERT_EQ(field->GetLineCount(), first + 1);
        for (uint32_t i = 0; i < first; ++i)
            EXPECT_EQ(field->GetLineText(i), "") << i;
        EXPECT_EQ(field->GetLineText(first), "Watch the board.");
        EXPECT_EQ(field->GetJustification(), 1);
        EXPECT_EQ(popup_test::StateOf(m_Driver, "ButG_Main", "node_minigames"), UIState::kHidden);
        if (!movie)
        {
            // Beside OK the message's panel is plain: no plate of its own
            // shows around the button.
            m_Driver.MoveMouse(2, 2);
            // The cursor is moved to the corner and some frames pass before the picture is taken,
            // so that it does not point at the button.
            m_Driver.RunFrames(20);
            const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
            C3DUIElement* okay = m_Driver.FindElement("ButG_Main", "BUT_OKAY");
            ASSERT_NE(okay, nullptr);
            int32_t x = 0, y = 0;
            ASSERT_TRUE(testing_support::CGameDriver::FindElementCentre(*okay, x, y));
            // The colour 220 pixels left of the button's centre serves as the reference. The 27
            // points from there to 90 pixels left of the centre, 5 apart, may differ from it by at
            // most 6 in each colour byte, so the edge of a plate would stand out.
            const uint32_t panel = picture.At(x - 220, y);
            for (int32_t px = x - 220; px <= x - 90; px += 5)
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR(int((picture.At(px, y) >> shift) & 0xFF),
                                int((panel >> shift) & 0xFF), 6)
                        << "at (" << px << ", " << y << ")";
        }
        ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        m_Driver.RunFrames(1);
        EXPECT_EQ(m_pWorld->GetVisiblePopup(), nullptr);
    }
}

// The games' longest messages show every line: none is dropped or falls
// below the field the popup shows.
TEST_F(ConfirmationGame, TheGamesLongestMessagesShowWhole)
{
    for (const char* text : {CMoneyMarketLogic::kBeatenText, CMoneyMarketLogic::kConcedeText,
                             CPyramidSchemeLogic::kIllegalPlayText, CAtoZLogic::kShortOfMoneyText,
                             CWeightAndSeeLogic::kLastRoundText})
    {
        SCOPED_TRACE(text);
        ASSERT_TRUE(m_pWorld->ShowMessage(text, true, 0, nullptr, true, -1, true));
        ASSERT_TRUE(m_Driver.WaitForLayer("CMessage", 5));
        auto* field =
            dynamic_cast<C3DUITextField*>(m_Driver.FindElement("ButG_Main", "textfield_message"));
        ASSERT_NE(field, nullptr);
        // More lines than the field shows at once would leave the message's end out of sight.
        EXPECT_LE(field->GetLineCount(), field->GetVisibleLines());
        std::string shown;
        for (uint32_t i = 0; i < field->GetLineCount(); ++i)
            shown += field->GetLineText(i);
        std::string whole = text;
        // Wrapping breaks the text at other places than the source does, so blanks are left out on
        // both sides. Newlines are removed from the source only: one left inside a shown line
        // would fail the comparison.
        std::erase_if(whole, [](char c) { return c == '\n' || c == ' '; });
        std::erase_if(shown, [](char c) { return c == ' '; });
        EXPECT_EQ(shown, whole);
        ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        m_Driver.RunFrames(1);
        // This check ends the test when it fails, because a popup still open would stand in the
        // way of the next message.
        ASSERT_EQ(m_pWorld->GetVisiblePopup(), nullptr);
    }
}
