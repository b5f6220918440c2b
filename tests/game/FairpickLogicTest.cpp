#include "game/rules/FairpickLogic.h"
#include "core/InputEvent.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using fairpick_test::CCueLog;
using fairpick_test::CScopedStandIns;
using fairpick_test::CScopedWorkingFolder;
using fairpick_test::CStandIn;
using fairpick_test::StandInName;
using fairpick_test::WriteTextFile;

namespace
{

// Kept at file level because MakeRoundRecorder takes no arguments and so cannot hand a recorder
// its fixture. It outlives each world, so it has to be cleared before a test counts rounds.
std::vector<int32_t> g_LogicTestRoundsStarted;

// A mini-game that only writes down the rounds it starts.
class CRoundRecorder : public CFairpickLogic
{
public:
    // Six rounds leave room for a next round, which the round-end tests need; the one-round case
    // overwrites the count.
    CRoundRecorder() { m_RoundCount = 6; }
    void StartRound() override
    {
        // Logs the index as it stands on entry, so the list shows which round the base class chose
        // before calling here: a win at index 1 must log 2.
        g_LogicTestRoundsStarted.push_back(m_RoundIndex);
        m_RoundWinnings = 0.0f;
        m_bLost = 0;
    }
    // Stores the number and does nothing else, so no phase brings in behaviour of a particular
    // game.
    void SetPhase(int32_t phase) override { m_Phase = phase; }
};

CFairpickLogic* MakeRoundRecorder()
{
    return new CRoundRecorder();
}

class FairpickLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The maker has to be in place before MakeWorld, whose CreateMiniGame(11) is expected to
        // build the recorder. The maker it replaces is kept for TearDown.
        m_Previous = SetMiniGameMaker(11, MakeRoundRecorder);
        MakeWorld();
    }
    void TearDown() override
    {
        m_World.reset();
        SetMiniGameMaker(11, m_Previous);
    }

    // A fresh world running game 11.
    void MakeWorld()
    {
        // Destroys the old world before the next is built. The assignment below would otherwise
        // construct the new one while the old one still lived.
        m_World.reset();
        m_World = std::make_unique<CFairpickWorld>();
        m_Sound = new CCueLog();
        m_World->SetSoundMan(m_Sound);
        g_LogicTestRoundsStarted.clear();
        m_World->CreateMiniGame(11);
        m_Logic = m_World->GetCurrentLogic();
        // A fatal failure here returns from this helper alone. When it happens in SetUp, gtest
        // skips the test body.
        ASSERT_NE(m_Logic, nullptr);
    }

    CStandIn* VisiblePopup() { return dynamic_cast<CStandIn*>(m_World->GetVisiblePopup()); }
    // Takes the last layer in the list as the top one. The count is tested first because count - 1
    // would wrap round to a huge index on an empty list.
    CStandIn* TopLayer()
    {
        const size_t count = m_World->GetLayerCount();
        return count ? dynamic_cast<CStandIn*>(m_World->GetLayer(count - 1)) : nullptr;
    }

    // The order of these members matters: m_Folder is initialised from m_Dir, and destruction runs
    // in reverse, so the working folder is released before the directory object it came from.
    testing_support::TempDir m_Dir;
    CScopedWorkingFolder m_Folder{m_Dir.Path()};
    CScopedStandIns m_StandIns;
    MiniGameMaker m_Previous = nullptr;
    std::unique_ptr<CFairpickWorld> m_World;
    CCueLog* m_Sound = nullptr;
    CFairpickLogic* m_Logic = nullptr;
};

TEST_F(FairpickLogicTest, HostLinesWaitForTheLineBeforeAndAPauseAfterIt)
{
    // Creating the game has already started the crowd loop, and the exact match shows that no host
    // line has played yet.
    EXPECT_EQ(m_Sound->PlayedNames(), std::vector<std::string>({"crowd_loop"}));
    m_Logic->PlayHostLineByName("h_one", false);
    m_Logic->PlayHostLineByName("h_two", false);
    m_Logic->PlayHostLineByName("h_three", false);
    EXPECT_EQ(m_Logic->GetQueuedHostLines(), 2u);

    const std::vector<std::string> lines = {"h_one", "h_two", "h_three"};
    // Starts at 1 because h_one plays at once, which is also why three requests left two in the
    // queue.
    for (size_t next = 1; next < lines.size(); ++next)
    {
        SCOPED_TRACE(lines[next]);
        // Nothing counts while the line before still plays.
        for (int i = 0; i < 10; ++i)
            m_Logic->Tick(0.25f);
        // The ten ticks make 2.5 s, twice the 1.25 s that suffices after a line ends. If the pause
        // were counted during playback, the next line would already have started here.
        EXPECT_EQ(m_Sound->PlayedNames().back(), lines[next - 1]);
        m_Sound->End(m_Logic->GetHostLineHandle());
        // 1.0 s of silence is not enough, 1.25 s is.
        for (int i = 0; i < 4; ++i)
            m_Logic->Tick(0.25f);
        EXPECT_EQ(m_Sound->PlayedNames().back(), lines[next - 1]);
        m_Logic->Tick(0.25f);
        EXPECT_EQ(m_Sound->PlayedNames().back(), lines[next]);
    }
    EXPECT_EQ(m_Logic->GetQueuedHostLines(), 0u);
}

TEST_F(FairpickLogicTest, AnInterruptingLineCutsInAndKeepsTheQueue)
{
    m_Logic->PlayHostLineByName("h_one", false);
    const int32_t first = m_Logic->GetHostLineHandle();
    m_Logic->PlayHostLineByName("h_two", false);
    m_Logic->PlayHostLineByName("h_now", true);
    // The interruption stops the playing line by its handle, while h_two stays queued behind
    // h_now.
    EXPECT_EQ(m_Sound->m_Stopped, std::vector<int32_t>({first}));
    EXPECT_EQ(m_Sound->PlayedNames().back(), "h_now");
    EXPECT_EQ(m_Logic->GetQueuedHostLines(), 1u);

    // An unknown line plays nothing and leaves the channel free.
    m_Sound->m_Unknown.insert("h_missing");
    // Clears both the playing line and the queue. Without it h_missing would wait behind h_now
    // instead of being tried, and the handle would not become -1.
    m_Logic->StopHostLines();
    EXPECT_EQ(m_Logic->GetQueuedHostLines(), 0u);
    m_Logic->PlayHostLineByName("h_missing", false);
    EXPECT_EQ(m_Logic->GetHostLineHandle(), -1);

    // Channels: a playing sound is kept unless forced.
    m_Logic->PlayEffectByName("fx_a", false);
    m_Logic->PlayEffectByName("fx_b", false);
    EXPECT_EQ(m_Sound->PlayedNames().back(), "fx_a");
    m_Logic->PlayEffectByName("fx_b", true);
    EXPECT_EQ(m_Sound->PlayedNames().back(), "fx_b");
}

TEST_F(FairpickLogicTest, TheBackKeyAsksWhetherToQuit)
{
    CInputEvent other;
    other.m_Control = 5;
    m_Logic->HandleInputEvent(&other);
    EXPECT_EQ(m_World->GetPopupCount(), 0);

    CInputEvent back;
    back.m_Control = CFairpickLogic::kBackControl;
    m_Logic->HandleInputEvent(&back);
    EXPECT_EQ(m_World->PeekPopupKind(), CFairpickWorld::kPopupQuitGame);
    ASSERT_NE(VisiblePopup(), nullptr);
    EXPECT_EQ(VisiblePopup()->m_ClassName, "CAreYouSure");
    EXPECT_EQ(VisiblePopup()->m_Args.m_Kind, 0);
}

TEST_F(FairpickLogicTest, RoundEndsLeadToTheNextRoundOrTheRightScreen)
{
    struct Case
    {
        const char* name;
        bool practice;
        int8_t roundCount;
        int8_t roundIndex;
        bool lost;
        // 1 goes on and -1 stops. 0 means no answer was given, which in a tournament counts as
        // going on.
        int8_t answer;          // written by the popup that ends the round
        const char* firstPopup; // what FinishRound opens ("" nothing)
        // CQDRScreen is opened with 2 for the question after a practice loss and with 1 for the
        // tournament's offer to stop.
        int32_t firstPopupKind; // its m_Kind
        int32_t nextRound;      // the round started next, -1 none
        const char* handedTo;   // the layer the game hands over to
        // Compared only in cases that start no further round, since the total is handed over when
        // the game ends.
        float tournamentTotal;  // added to the tournament
    };
    // A tournament win with rounds left expects no popup from FinishRound itself; the offer to
    // stop comes later, from UpdateRoundEnd. A practice loss that plays again starts over at round
    // 0, whereas a win at index 3 that goes on starts round 4.
    const Case cases[] = {
        {"practice loss, play again", true, 6, 2, true, 1, "CQDRScreen", 2, 0, "", 0.0f},
        {"practice loss, stop", true, 6, 2, true, -1, "CQDRScreen", 2, -1, "CBriefcaseSelect",
         0.0f},
        {"practice win, next round", true, 6, 1, false, 0, "CResults", 0, 2, "", 0.0f},
        {"tournament win mid-game, stop", false, 6, 3, false, -1, "", 0, -1, "CTourneyResults",
         700.0f},
        {"tournament win mid-game, go on", false, 6, 3, false, 1, "", 0, 4, "", 0.0f},
        {"tournament win mid-game, no answer", false, 6, 3, false, 0, "", 0, 4, "", 0.0f},
        {"one-round tournament win", false, 1, 0, false, 0, "CResults", 0, -1, "CTourneyResults",
         700.0f},
        {"tournament loss", false, 6, 2, true, 0, "CResults", 0, -1, "CTourneyResults", 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeWorld();
        m_World->m_bPractice = c.practice ? 1 : 0;
        m_Logic->m_RoundCount = c.roundCount;
        m_Logic->m_RoundIndex = c.roundIndex;
        m_Logic->m_bLost = c.lost ? 1 : 0;
        // A win carries 400 from earlier rounds and 300 from this one, which gives the 700
        // expected in the offer and in the tournament total.
        m_Logic->m_GameTotal = c.lost ? 0.0f : 400.0f;
        m_Logic->m_RoundWinnings = c.lost ? 0.0f : 300.0f;
        m_Logic->m_ResultCode = c.lost ? 112 : 3;
        // Drops anything logged while the world was being made, so that what remains was started
        // by the round end.
        g_LogicTestRoundsStarted.clear();

        m_Logic->FinishRound();
        EXPECT_EQ(StandInName(m_World->GetVisiblePopup()), c.firstPopup);
        if (VisiblePopup())
        {
            EXPECT_EQ(VisiblePopup()->m_Args.m_Kind, c.firstPopupKind);
        }

        bool offerSeen = false;
        // Each pass plays a user who responds at once: answer, close the popup, then let the logic
        // advance. It ends at state 4, where the game has handed over, or when a round starts;
        // twelve passes bound the wait if neither happens.
        for (int tick = 0; tick < 12 && m_Logic->GetRoundEndState() != 4; ++tick)
        {
            if (CStandIn* popup = VisiblePopup())
            {
                if (popup->m_ClassName == "CQDRScreen")
                {
                    if (popup->m_Args.m_Kind == 1)
                    {
                        // The offer to stop is the game total, with the round's texts.
                        offerSeen = true;
                        EXPECT_EQ(popup->m_Args.m_Amount, 700.0f);
                        // Texts count rounds from 1, so index 3 reads as round 4.
                        EXPECT_NE(popup->m_Args.m_Text2.find("Round: 4"), std::string::npos);
                    }
                    // Written before the popup closes, because the next UpdateRoundEnd finds the
                    // question gone and acts on the answer.
                    m_Logic->m_Answer = c.answer;
                }
                m_World->ClosePopup();
            }
            m_Logic->UpdateRoundEnd(0.033f);
            // Stops at the first new round, so the list holds just the one the round end chose.
            if (!g_LogicTestRoundsStarted.empty())
                break;
        }
        // The offer to stop belongs to a tournament win in a game of several rounds; practice, a
        // loss or a one-round game must not show it.
        EXPECT_EQ(offerSeen, !c.practice && !c.lost && c.roundCount > 1);
        if (c.nextRound >= 0)
        {
            EXPECT_EQ(g_LogicTestRoundsStarted, std::vector<int32_t>({c.nextRound}));
            if (c.practice && c.lost)
            {
                EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
            }
            // The answer is used up when the round starts, so it cannot settle the next question
            // by itself.
            EXPECT_EQ(m_Logic->m_Answer, 0);
        }
        else
        {
            EXPECT_TRUE(g_LogicTestRoundsStarted.empty());
            EXPECT_EQ(m_Logic->GetRoundEndState(), 4);
            // The handover goes through a transition layer on top, which names the game it leaves
            // and the layer that follows.
            CStandIn* curtain = TopLayer();
            ASSERT_NE(curtain, nullptr);
            EXPECT_EQ(curtain->m_ClassName, "CTransition");
            EXPECT_EQ(curtain->m_Args.m_pFrom, m_Logic);
            EXPECT_EQ(StandInName(curtain->m_Args.m_pNext), c.handedTo);
            if (std::string(c.handedTo) == "CBriefcaseSelect")
            {
                EXPECT_EQ(dynamic_cast<CStandIn*>(curtain->m_Args.m_pNext)->m_Args.m_Kind, 1);
            }
            EXPECT_EQ(m_World->m_TournamentTotal, c.tournamentTotal);
            if (!c.practice)
            {
                // The world is new for each case, so this game takes slot 0. A lost game is
                // recorded too, with a total of 0.
                EXPECT_EQ(m_World->GetPlayedGameType(0), 11);
                EXPECT_EQ(m_World->GetGameTotal(0), c.tournamentTotal);
            }
            delete curtain->m_Args.m_pNext; // the stand-in curtain does not take it
        }
    }
}

TEST_F(FairpickLogicTest, APracticeLossWhileInstructionsArePendingAsksOnceTheyClose)
{
    m_World->m_bPractice = 1;
    g_LogicTestRoundsStarted.clear();
    ASSERT_TRUE(m_World->ShowInstructions(11, false, true));
    m_Logic->m_bLost = 1;
    m_Logic->m_ResultCode = 112;
    m_Logic->FinishRound();
    EXPECT_EQ(StandInName(m_World->GetVisiblePopup()), "CInstructions");
    // Repeated updates must neither replace the open instructions nor put the question on top of
    // them.
    for (int i = 0; i < 3; ++i)
        m_Logic->UpdateRoundEnd(0.033f);
    EXPECT_EQ(StandInName(m_World->GetVisiblePopup()), "CInstructions");

    m_World->ClosePopup();
    m_Logic->UpdateRoundEnd(0.033f);
    ASSERT_EQ(StandInName(m_World->GetVisiblePopup()), "CQDRScreen");
    // Kept so that the next update can be shown to leave the same question open rather than raise
    // a second one.
    CGameActionLayer* question = m_World->GetVisiblePopup();
    m_Logic->UpdateRoundEnd(0.033f);
    EXPECT_EQ(m_World->GetVisiblePopup(), question);
    EXPECT_EQ(m_World->GetPopupCount(), 1);

    m_Logic->m_Answer = 1;
    m_World->ClosePopup();
    m_Logic->UpdateRoundEnd(0.033f);
    EXPECT_EQ(g_LogicTestRoundsStarted, std::vector<int32_t>({0}));
}

TEST_F(FairpickLogicTest, ResultMessagesByCodeRoundAndCount)
{
    struct Case
    {
        float winnings;
        float total;
        int32_t roundIndex;
        int32_t roundCount;
        int32_t code;
        const char* expected;
    };
    // The index counts from 0 and the text from 1, so index 2 reads "Round: 3", and a one-round
    // game has no round line. Losing codes show no score. Code 140 yields just a space after the
    // round line.
    const Case cases[] = {
        {0, 0, 0, 1, 112, "You lose! Game over."},
        {1500, 1500, 0, 1, 3, "\nYou win!\n\nYour Score: $1,500"},
        {1500, 1500, 0, 6, 18,
         "Round: 1\n\nYou win the amount that was in the case!\n\nYour Score: "
         "$1,500"},
        {1500, 4000, 2, 6, 10,
         "Round: 3\n\nYou win!\n\nYour Round Score: $1,500\nYour Total Score: $4,000"},
        {0, 0, 4, 6, 104, "Round: 5\n\nThree strikes.  Game over."},
        // Pyramid Scheme's bust speaks of the turn's picks, as its rules do.
        {0, 0, 1, 6, 113, "Round: 2\n\nBust. Game over.  None of your picks can be played."},
        {0, 0, 0, 1, 122, "Out of time.  Game over."},
        {250, 250, 0, 1, 4, "\nYou have accepted the Banker's offer.\n\nYour Score: $250"},
        {0, 0, 1, 6, 140, "Round: 2\n\n "},
    };
    for (const Case& c : cases)
    {
        std::string message;
        CFairpickLogic::GetResultMessage(message, c.winnings, c.total, c.roundIndex, c.roundCount,
                                         c.code);
        EXPECT_EQ(message, c.expected) << c.code;
    }
}

TEST_F(FairpickLogicTest, ResultTextsComeFromTheLatestRoundKeyAtOrBelowTheRound)
{
    const std::string longText(400, 'x');
    // The doubled backslash puts a literal \n into the ini value, which the reader must turn into
    // a line break; the single ones end the ini lines.
    WriteTextFile(m_Dir.Path(), "data/ui/results.ini",
                  "[ResultsText]\nHighLow_Round1=First round.\\nWell done.\nPie_Round1=Pie "
                  "one\nPie_Round6=Pie six\nLong_Round1=" +
                      longText + "\n");
    // These feed the clock text of code 24: 12.50 seconds left plus 5.00 extra gives the 17.50 it
    // announces.
    m_Logic->m_TimeLeft = 12.5f;
    m_Logic->m_BonusTime = 5.0f;
    struct Case
    {
        const char* name;
        int32_t roundIndex;
        int32_t code;
        std::string expected;
    };
    // HighLow at index 2 is round 3, which has no key, so the Round1 text serves; Pie at index 5
    // finds its own Round6 key. Some codes put a sentence before the ini text or replace it, as
    // code 24 does for Pie at index 1. A name with no keys gives an empty text, and the 400
    // characters of Long are cut to 299.
    const Case cases[] = {
        {"HighLow", 2, 3, "First round.\nWell done."},
        {"HighLow", 0, 101, "Better luck next time!"},
        {"HighLow", 0, 30,
         "It's a tie!  That's good enough to advance you to the next round.  First round.\nWell "
         "done."},
        {"HighLow", 0, 2, "You win!  First round.\nWell done."},
        {"Pie", 5, 24, "Pie six"},
        {"Pie", 1, 24,
         "You solved it with 12.50 seconds remaining!  You get 5.00 additional seconds for the "
         "next round, so you will start with a total of 17.50 seconds on the clock."},
        {"Grass", 3, 3, ""},
        {"Long", 0, 3, std::string(299, 'x')},
    };
    for (const Case& c : cases)
    {
        std::string text;
        m_Logic->GetResultsText(text, c.name, c.roundIndex, c.code);
        EXPECT_EQ(text, c.expected) << c.name << " " << c.code;
    }
}

TEST_F(FairpickLogicTest, FloatListsReadSignedDecimals)
{
    struct Case
    {
        const char* value;
        std::vector<float> expected;
    };
    // A minus sign counts as a sign after a separator but as a separator straight after a digit,
    // so "20, -5" gives -5 while "1-2" gives 1 and 2. Two slashes end the list, which drops the 7.
    const Case cases[] = {
        {"10, 20, -5", {10, 20, -5}},
        {"1.5;2.25", {1.5f, 2.25f}},
        {"1 2 3", {1, 2, 3}},
        {"(4){5}<6>", {4, 5, 6}},
        {"1-2", {1, 2}},
        {"5, 6 // 7", {5, 6}},
        {"-.5, +3", {-0.5f, 3}},
        {"none here", {}},
    };
    std::string ini = "[Lists]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        ini += "list" + std::to_string(i) + "=" + cases[i].value + "\n";
    WriteTextFile(m_Dir.Path(), "data/lists.ini", ini);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // The 99 already in the list must survive, which shows that the reader appends and does
        // not clear.
        std::vector<float> list = {99.0f};
        CFairpickLogic::ReadIniFloatList("Lists", ("list" + std::to_string(i)).c_str(), list,
                                         "data/lists.ini");
        std::vector<float> expected = {99.0f};
        expected.insert(expected.end(), cases[i].expected.begin(), cases[i].expected.end());
        EXPECT_EQ(list, expected) << cases[i].value;
    }
    std::vector<float> missing;
    CFairpickLogic::ReadIniFloatList("Lists", "absent", missing, "data/lists.ini");
    EXPECT_TRUE(missing.empty());
}

// A plain TEST without the fixture, so it builds no world and sets no sound manager. The value -1
// stands for no sound: it counts as finished, and playing it returns -1 again. RandomBelow(7) must
// stay within 0 to 6, and a bound of 0 gives 0.
TEST(FairpickLogicHelpers, RandomBelowAndSoundsWithoutAManager)
{
    EXPECT_EQ(RandomBelow(0), 0);
    for (int i = 0; i < 50; ++i)
    {
        const int32_t n = RandomBelow(7);
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 7);
    }
    EXPECT_TRUE(IsSoundFinished(-1));
    EXPECT_EQ(PlaySoundCue(-1), -1);
}

} // namespace
