// The round results and the tournament results, on generated data, answered
// through the input manager.
#include "game/screens/TourneyResults.h"
#include "tests/game/PopupTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using popup_test::FieldText;

class ResultsGame : public popup_test::PopupGame
{
};

TEST_F(ResultsGame, TheRoundResultsShowTheRoundAndCloseOnOkOrBack)
{
    // Both passes share one world, so the second also shows that the popup can open again after
    // being closed.
    for (bool back : {false, true})
    {
        SCOPED_TRACE(back ? "back key" : "OK");
        ASSERT_TRUE(m_pWorld->ShowResults("You win!", "Halfway through the game.", true));
        ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 5));
        EXPECT_EQ(FieldText(m_Driver, "textfield_instructions"), "Halfway through the game.");
        EXPECT_EQ(FieldText(m_Driver, "textfield_bulletpoints"), "You win!");
        if (back)
            m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
        else
            ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        m_Driver.RunFrames(1);
        EXPECT_EQ(m_pWorld->GetVisiblePopup(), nullptr);
        EXPECT_EQ(m_pWorld->GetPopupCount(), 0);
    }
}

TEST_F(ResultsGame, TheTournamentResultsListTheGamesPlayedAndTheTotal)
{
    // Three games of eight, the second left through the quit question.
    m_pWorld->StartTournament(8);
    // Index i in both lists is row i on the screen: type 3 with 0.0 must give "Trying Times" and
    // "$0", so a game without winnings still takes a row.
    m_pWorld->m_PlayedGameTypes = {11, 3, 5};
    m_pWorld->m_GameTotals = {575000.0f, 0.0f, 1200.0f};
    // Set by hand to the sum of the rows: 575,000 + 0 + 1,200.
    m_pWorld->m_TournamentTotal = 576200.0f;
    m_pWorld->m_GamesPlayed = 3;
    m_pWorld->PushLayer(new CTourneyResults());
    ASSERT_TRUE(m_Driver.WaitForLayer("CTourneyResults", 5));

    const char* const titles[3] = {"High or Low", "Trying Times", "Key to Success"};
    const char* const scores[3] = {"$575,000", "$0", "$1,200"};
    // Runs over every row the screen has, not just the three played, so leftover text in an unused
    // row fails.
    for (int i = 0; i < CTourneyResults::kRowCount; ++i)
    {
        char title[32];
        char score[32];
        std::snprintf(title, sizeof(title), "textfield_title_%02d", i);
        std::snprintf(score, sizeof(score), "textfield_Score_%02d", i);
        EXPECT_EQ(FieldText(m_Driver, title), i < 3 ? titles[i] : "") << i;
        EXPECT_EQ(FieldText(m_Driver, score), i < 3 ? scores[i] : "") << i;
    }
    EXPECT_EQ(FieldText(m_Driver, "textfield_total"), "$576,200");
}

TEST_F(ResultsGame, OkLeadsToTheNextCaseOrAfterTheLastGameToTheHighScores)
{
    const struct
    {
        int played, length;
        bool back;
        const char* next;
        bool highScore;
    } cases[] = {
        {3, 8, false, "CBriefcaseSelect", false},
        {5, 5, false, "CMainScreen", true},
        // The back key acts as OK.
        {13, 13, true, "CMainScreen", true},
    };
    for (const auto& c : cases)
    {
        // Played below length (3 of 8) goes on to the next case; equal (5 of 5) ends the
        // tournament.
        SCOPED_TRACE(testing::Message() << "game " << c.played << " of " << c.length);
        m_pWorld->StartTournament(c.length);
        m_pWorld->m_GamesPlayed = uint8_t(c.played);
        m_pWorld->m_TournamentTotal = 42000.0f;
        auto* results = new CTourneyResults();
        m_pWorld->PushLayer(results);
        ASSERT_TRUE(m_Driver.WaitForLayer("CTourneyResults", 5));
        if (c.back)
            m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
        else
            ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        m_Driver.RunFrames(2);
        auto standIns = popup_test::StandInsOnStack(*m_pWorld);
        // Stops the test on a wrong count, as the entries are indexed below.
        ASSERT_EQ(standIns.size(), c.highScore ? 2u : 1u);
        EXPECT_EQ(standIns[0]->m_ClassName, c.next);
        EXPECT_EQ(standIns[0]->m_Args.m_Kind, 0);
        if (c.highScore)
        {
            EXPECT_EQ(standIns[1]->m_ClassName, "CHighScore");
            // The tournament total is handed to the high score screen, which lies over the main
            // screen.
            EXPECT_EQ(standIns[1]->m_Args.m_Amount, 42000.0f);
            EXPECT_EQ(m_pWorld->GetVisiblePopup(), standIns[1]);
        }
        for (auto* standIn : standIns)
            standIn->Destroy();
        m_pWorld->ClearPopups();
        m_Driver.RunFrames(1);
    }
}
