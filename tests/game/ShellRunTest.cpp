// The first whole run of the shell, headless on the generated data and
// driven only through the input manager: practice HighLow from the main menu
// and back, then a five-game tournament whose games not yet built are
// stand-ins that win a fixed sum, ending on the high-score entry.
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "game/rules/HighLowLogic.h"
#include "game/rules/ScoreCard.h"
#include "game/screens/BriefcaseSelect.h"
#include "tests/game/ShellTestSupport.h"
#include "ui/3DUIElement.h"
#include "ui/3DUITextField.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using testing_support::CGameDriver;

namespace
{
constexpr float kStandInWinnings = 40000.0f;
constexpr int kHighLowType = 11;
constexpr int kRunBudget = 6000;
// Right calls made before the skip word that every game screen watches ends
// the game (the run stays short).
constexpr int kRightCalls = 2;
constexpr const char* kRunSkipWord = "QUILTER";

// A game of one round that wins a fixed sum on its first tick and then runs
// the round's end like every game.
class CWinningStandIn : public CFairpickLogic
{
public:
    CWinningStandIn() { m_RoundCount = 1; }
    void StartRound() override
    {
        m_RoundWinnings = 0.0f;
        m_bLost = 0;
    }
    void SetPhase(int32_t phase) override { m_Phase = phase; }
    void Tick(float seconds) override
    {
        CFairpickLogic::Tick(seconds);
        if (!m_bWon)
        {
            m_bWon = true;
            m_RoundWinnings = kStandInWinnings;
            FinishRound();
            return;
        }
        UpdateRoundEnd(seconds);
    }

private:
    bool m_bWon = false;
};

CFairpickLogic* MakeWinningStandIn()
{
    return new CWinningStandIn();
}

std::string RunCaseName(const char* prefix, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "%s%02d", prefix, index);
    return name;
}

class FirstRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CBriefcaseSelect::ResetPracticeGreeting();
        // Every game but HighLow is a stand-in.
        for (int type = 1; type <= CFairpickWorld::kGameTypeCount; ++type)
            if (type != kHighLowType)
                m_Previous[type] = SetMiniGameMaker(type, MakeWinningStandIn);
    }
    void TearDown() override
    {
        m_Driver.Stop();
        for (int type = 1; type <= CFairpickWorld::kGameTypeCount; ++type)
            if (type != kHighLowType)
                SetMiniGameMaker(type, m_Previous[type]);
    }

    bool IsTop(const char* name)
    {
        CGameActionLayer* top = m_Driver.GetTopLayer();
        return top && CGameDriver::LayerIsNamed(*top, name);
    }

    // Plays HighLow with right calls, refusing the Banker's offers, until a
    // layer of one of the names is on top.
    ::testing::AssertionResult PlayHighLow(const std::vector<const char*>& stopAt)
    {
        const int start = m_Driver.GetFrameCount();
        while (m_Driver.GetFrameCount() - start < kRunBudget)
        {
            auto* logic =
                dynamic_cast<CHighLowLogic*>(CFairpickWorld::GetInstance()->GetCurrentLogic());
            // The game's own offers come before its end.
            const bool ended = !logic || logic->GetRoundEndState() >= 0;
            for (const char* name : stopAt)
                if (IsTop(name) && ended)
                    return ::testing::AssertionSuccess();
            if (IsTop("CHighLowScreen") && logic)
            {
                const int32_t phase = logic->GetPhase();
                // The game takes the skip word while it waits for the next
                // case, once a first one is open.
                if (phase == CHighLowLogic::kPhasePickNext && m_RightCalls >= kRightCalls)
                {
                    m_Driver.TypeText(kRunSkipWord);
                    m_Driver.RunFrames(4);
                }
                else if (phase == CHighLowLogic::kPhasePickFirst ||
                         phase == CHighLowLogic::kPhasePickNext)
                {
                    if (!ClickOpenCase())
                        m_Driver.Frame();
                }
                else if (phase == CHighLowLogic::kPhaseAwaitCall)
                {
                    m_bHighLowPlayed = true;
                    const bool higher = logic->GetFirst() < logic->GetSecond();
                    ++m_RightCalls;
                    if (!m_Driver.Click("ButG_Main", higher ? "but_higher" : "but_lower"))
                        m_Driver.Frame();
                }
                else
                    m_Driver.Frame();
            }
            else if (IsTop("CQDRScreen") || IsTop("COffer"))
            {
                // The Banker's offer during the game: no.
                C3DUIElement* no = m_Driver.FindElement("", "but_No");
                if (!no || no->IsHidden() || !m_Driver.Click("", "but_No"))
                    m_Driver.Frame();
            }
            else if (IsTop("CResults") || IsTop("CMessage"))
            {
                if (!m_Driver.Click("ButG_Main", "BUT_OKAY"))
                    m_Driver.Frame();
            }
            else if (!m_Driver.Frame())
                return ::testing::AssertionFailure() << "the game ended while playing HighLow";
        }
        return ::testing::AssertionFailure()
               << "HighLow did not end within " << kRunBudget
               << " frames; top of stack: " << m_Driver.GetTopLayerName();
    }

    // Clicks the first case of the board that takes a click.
    bool ClickOpenCase()
    {
        for (int i = 0; i < 24; ++i)
        {
            C3DUIElement* button = m_Driver.FindElement("ButG_Main", RunCaseName("but_case_", i));
            if (button && button->GetState() == UIState::kNormal)
                return m_Driver.Click("ButG_Main", RunCaseName("but_case_", i));
        }
        return false;
    }

    // From a case of the case selection through the curtain and the rules
    // into the game; the game type, 0 on failure.
    int OpenCase(const char* group, int index)
    {
        EXPECT_TRUE(m_Driver.WaitForLayer("CBriefcaseSelect"));
        EXPECT_TRUE(m_Driver.Click(group, RunCaseName("but_", index)));
        EXPECT_TRUE(m_Driver.WaitForLayer("CTransitionIn", 10));
        EXPECT_TRUE(m_Driver.WaitForLayer("CInstructions"));
        EXPECT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        const int type = CFairpickWorld::GetInstance()->GetCurrentGameType();
        EXPECT_TRUE(type >= 1 && type <= 20) << type;
        return type;
    }

    CGameDriver m_Driver;
    MiniGameMaker m_Previous[CFairpickWorld::kGameTypeCount + 1] = {};
    bool m_bHighLowPlayed = false;
    int m_RightCalls = 0;
};
} // namespace

TEST_F(FirstRun, PracticeHighLowThenATournamentEndingOnTheHighScore)
{
    ASSERT_TRUE(m_Driver.Start());
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    ASSERT_NE(world, nullptr);

    // Practice: case 10 is HighLow, played to its end.
    ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_PRACTICE"));
    ASSERT_EQ(OpenCase("ButG_Practice", 10), kHighLowType);
    ASSERT_TRUE(m_Driver.WaitForLayer("CHighLowScreen"));
    ASSERT_TRUE(PlayHighLow({"CQDRScreen"}));
    // The play-again question, with the round's message.
    CFairpickLogic* logic = world->GetCurrentLogic();
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->GetRoundEndState(), 1);
    auto* message =
        dynamic_cast<C3DUITextField*>(m_Driver.FindElement("", "textfield_bulletPoints"));
    ASSERT_NE(message, nullptr);
    std::string shown;
    for (uint32_t line = 0; line < message->GetLineCount(); ++line)
        shown += message->GetLineText(line);
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(m_bHighLowPlayed);
    m_Driver.WaitUntil([&] { return !m_Driver.FindElement("", "but_No")->IsHidden(); }, 200);
    ASSERT_TRUE(m_Driver.Click("", "but_No"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CBriefcaseSelect"));
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_BACK"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen"));

    // A tournament of five games.
    ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_PLAY"));
    m_Driver.RunFrames(30);
    ASSERT_TRUE(m_Driver.Click("butg_tournament", "BUT_SHORT"));
    // Which game a case draws depends on how many numbers the engine's
    // generator gave before, and sounds end in real time, so no seed fixes
    // the draw. With two games left in the middle tier, games 3 and 4 are
    // those two: HighLow is one of them.
    ASSERT_TRUE(m_Driver.WaitUntil([&] { return world->m_Tiers[1].size() == 8; }, 200));
    for (const int type : {3, 7, 9, 14, 16, 18})
        world->RemoveFromTier(1, type);
    ASSERT_EQ(world->m_Tiers[1].size(), 2u);
    std::vector<int> played;
    for (int game = 0; game < 5; ++game)
    {
        SCOPED_TRACE(game);
        const int type = OpenCase("ButG_Tournament", game);
        ASSERT_NE(type, 0);
        played.push_back(type);
        const char* after = "CTourneyResults";
        if (type == kHighLowType)
        {
            m_RightCalls = 0;
            ASSERT_TRUE(PlayHighLow({after}));
        }
        else
            ASSERT_TRUE(m_Driver.WaitUntil(
                [&]
                {
                    if (IsTop("CResults"))
                        m_Driver.Click("ButG_Main", "BUT_OKAY");
                    return IsTop(after);
                },
                CGameDriver::kDefaultBudget));
        m_Driver.RunFrames(30);
        ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
    }
    EXPECT_NE(std::find(played.begin(), played.end(), kHighLowType), played.end())
        << "the seed's draw holds no HighLow";
    const float total = world->m_TournamentTotal;
    EXPECT_GT(total, 0.0f);

    // The high-score entry over the main menu takes the initials.
    ASSERT_TRUE(m_Driver.WaitForLayer("CHighScore"));
    m_Driver.RunFrames(5);
    m_Driver.TypeText("abc");
    m_Driver.PressKey(SDL_SCANCODE_RETURN);
    m_Driver.RunFrames(2);

    CScoreCard stored;
    const auto& table = stored.GetTable(0);
    size_t rank = 0;
    while (rank < table.size() && table[rank].m_Initials != "ABC")
        ++rank;
    ASSERT_LT(rank, table.size()) << "no ABC in the stored table";
    EXPECT_EQ(table[rank].m_Score, double(int64_t(total)));
    for (size_t i = 0; i < rank; ++i)
        EXPECT_GT(table[i].m_Score, table[rank].m_Score);
}
