/*
 * Tests the Trying Times game at three depths: rule functions called directly with tables of
 * cases, a level ticked on the logic alone, and the whole game played by clicks from the menu.
 * TryingLevel takes the player's place by writing the selection and the Banker's answer into the
 * logic, and ticks until the phase comes to rest. TryingPlay goes by the name of the top layer and
 * the logic's phase to decide what to click next. Both set-ups stop at kChooseCase, and each test
 * then overwrites cells of the board so that its outcome does not hang on the generated level.
 */
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/TryingTimesLogic.h"
#include "game/screens/TryingTimesScreen.h"
#include "platform/Audio.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/GameDriver.h"
#include "tests/game/PracticeFromMenu.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"
#include "ui/3DUIButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Trying = CTryingTimesLogic;

// Kept at file level because the handler is a free function with no argument to carry a record.
// The count runs on until a test sets it back to 0.
int32_t g_TryingBoxes = 0;
std::string g_TryingBoxCaption;
std::string g_TryingBoxText;

platform::MessageBoxAnswer RecordTryingBox(const char* caption, const char* text,
                                           platform::MessageBoxButtons)
{
    ++g_TryingBoxes;
    // A null pointer must not be assigned to a std::string, so it is recorded as empty text.
    g_TryingBoxCaption = caption ? caption : "";
    g_TryingBoxText = text ? text : "";
    // Answers at once, so that no real box waits for somebody to press a button.
    return platform::MessageBoxAnswer::Ok;
}

// Generates the game's own data into the working folder.
void GenerateTryingData(const std::filesystem::path& root)
{
    std::string error;
    ASSERT_TRUE(datagen::GenerateOne(root.string(), "TryingTimes", error)) << error;
}
} // namespace

TEST(TryingTimesRules, RowsNameCellsByTokenAndABrokenLevelIsRefusedWithItsReason)
{
    struct Case
    {
        std::vector<std::string> rows; // missing rows are empty
        bool ok;
        // Only a prefix of the board is compared; refused boards leave it empty and check no
        // cells.
        std::vector<int32_t> first; // the first cells read
        const char* error;
    };
    // A plain row of three cells: eight of them make the 24 a board needs.
    const std::string three = "ADD1K ADD1K ADD1K";
    // The count is over the whole board, not by row. In the first case ADD3K is no known token, so
    // the rows give 2, 3, 1, four times 3, and 6, which is 24. Lower case is read as well. Seven
    // plain rows with a last one of four give 25, with one of two 23. An empty row is named by its
    // number counted from 1, and the first one found is reported, even with more empty rows after
    // it.
    const Case table[] = {
        {{"MUL2, ADD1K", "mul2 Sub5k strike", "ADD3K SHUFFLE", three, three, three, three,
          "DIV2, MUL3, ADD2K, SUB2K, ADD5K, SUB1K"},
         true,
         {Trying::kMul2, Trying::kAdd1K, Trying::kMul2, Trying::kSub5K, Trying::kStrike,
          Trying::kShuffle},
         ""},
        // Delimiters of every kind split tokens; a comment ends the row.
        {{"(MUL2)[ADD1K]{SUB1K}", "MUL3;DIV2:ADD2K // STRIKE STRIKE", three, three, three, three,
          three, "ADD1K ADD1K ADD1K"},
         true,
         {Trying::kMul2, Trying::kAdd1K, Trying::kSub1K, Trying::kMul3, Trying::kDiv2,
          Trying::kAdd2K},
         ""},
        {{three, three, "", three}, false, {}, "Missing row 3 in level 2 data\n"},
        {{}, false, {}, "Missing row 1 in level 2 data\n"},
        {{three, three, three, three, three, three, three, "ADD1K ADD1K ADD1K ADD1K"},
         false,
         {},
         "Expecting exactly 24 values. Found 25\n"},
        {{three, three, three, three, three, three, three, "ADD1K ADD1K"},
         false,
         {},
         "Expecting exactly 24 values. Found 23\n"},
        // Unknown tokens count for nothing.
        {{"ADD3K MULT2 X", "-", three, three, three, three, three, three},
         false,
         {},
         "Expecting exactly 24 values. Found 18\n"},
    };
    for (const Case& c : table)
    {
        SCOPED_TRACE(c.error);
        std::string rows[Trying::kRowCount];
        for (size_t r = 0; r < c.rows.size() && r < 8; ++r)
            rows[r] = c.rows[r];
        int32_t cells[Trying::kCellCount] = {};
        std::string error;
        // The 2 is the level number, which appears in the messages about missing rows.
        EXPECT_EQ(Trying::ParseBoard(rows, 2, cells, error), c.ok);
        EXPECT_EQ(error, c.error);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(cells[i], c.first[i]) << i;
    }
}

TEST(TryingTimesRules, ABrokenTuningFileShowsItsErrorAndEndsTheProgram)
{
    // The relative paths below end up in a temporary folder, away from any real tuning file.
    testing_support::ScopedWorkingDir folder;
    std::filesystem::create_directories("data/ui/ingame/tryingtimes");
    {
        // The inner block closes the stream at its end, so the text is written out before
        // LoadBoard reads the file.
        std::ofstream ini("data/ui/ingame/tryingtimes/tryingtimes.ini");
        ini << "[GameData]\n";
        // Seven rows of three and a last one of four make 25 values, one too many.
        for (int r = 1; r <= 8; ++r)
            ini << "Level1_Row" << r << "=ADD1K ADD1K ADD1K" << (r == 8 ? " MUL2" : "") << "\n";
    }
    // Empties the message queue first: a quit message left over from earlier would otherwise pass
    // for the one expected below.
    platform::WindowMessage stale;
    while (platform::PeekMessage(stale, nullptr))
    {
    }
    g_TryingBoxes = 0;
    const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(RecordTryingBox);
    Trying logic;
    EXPECT_FALSE(logic.LoadBoard());
    // Restored before anything is checked, so that no later test runs with this recorder in place.
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(g_TryingBoxes, 1);
    EXPECT_EQ(g_TryingBoxCaption, "Error reading Trying Times ini file");
    EXPECT_EQ(g_TryingBoxText, "Expecting exactly 24 values. Found 25\n");
    platform::WindowMessage quit;
    // The queue was emptied above, so the first message found now came from the failed load.
    ASSERT_TRUE(platform::PeekMessage(quit, nullptr));
    EXPECT_EQ(quit.type, platform::WindowMessageType::Quit);
    EXPECT_EQ(quit.exitCode, -1);
}

TEST(TryingTimesRules, OperationsHoldAtZeroAndTheCrowdHearsTheResult)
{
    struct Case
    {
        int32_t type;
        float before, after;
        const char* crowd;
    };
    // Losses stop at zero: 3,000 less 5,000 gives 0. The crowd goes by the result as well as the
    // operation, so doubling 500 is cheered but doubling 0 is only ok. Shuffle, strike and the
    // unknown type 42 leave the amount alone.
    const Case table[] = {
        {Trying::kSub5K, 3000.0f, 0.0f, "crowd_boo"},
        {Trying::kMul2, 0.0f, 0.0f, "crowd_ok"},
        {Trying::kMul2, 500.0f, 1000.0f, "crowd_cheer"},
        {Trying::kMul3, 500.0f, 1500.0f, "crowd_cheer"},
        {Trying::kDiv2, 1000.0f, 500.0f, "crowd_boo"},
        {Trying::kAdd1K, 0.0f, 1000.0f, "crowd_ok"},
        {Trying::kAdd5K, 0.0f, 5000.0f, "crowd_cheer"},
        {Trying::kSub1K, 500.0f, 0.0f, "crowd_boo"},
        {Trying::kSub2K, 5000.0f, 3000.0f, "crowd_boo"},
        {Trying::kAdd2K, 1.0f, 2001.0f, "crowd_ok"},
        {Trying::kShuffle, 700.0f, 700.0f, "crowd_ok"},
        {Trying::kStrike, 700.0f, 700.0f, "crowd_boo"},
        {42, 700.0f, 700.0f, "crowd_ok"},
    };
    for (const Case& c : table)
    {
        const float after = Trying::ApplyTo(c.type, c.before);
        EXPECT_EQ(after, c.after) << c.type << " on " << c.before;
        // The cue is asked with the amount after the operation, not before it.
        EXPECT_STREQ(Trying::CrowdCueFor(c.type, after), c.crowd) << c.type << " on " << c.before;
    }
}

TEST(TryingTimesRules, TheOfferSimulatesTheNextFiveCases)
{
    struct Case
    {
        std::vector<int32_t> left; // the undrawn cells
        float winnings;
        int32_t strikes;
        float offer;
    };
    // The offer is the mean of the simulated result and the winnings, held within limits. Three
    // strikes: (0 + 50) / 2 is 25, raised to 100. Subtractions: (0 + 9,000) / 2 is 4,500, raised
    // to the winnings of 9,000. Tripling: (1,000,000 + 900,000) / 2 is 950,000. Two additions:
    // (3,000 + 1,000) / 2 is 2,000.
    const Case table[] = {
        // Five additions of $1,000 every run: (6,000 + 1,000) / 2.
        {std::vector<int32_t>(7, Trying::kAdd1K), 1000.0f, 0, 3500.0f},
        // A third strike makes every run $0: at least $100.
        {std::vector<int32_t>(4, Trying::kStrike), 50.0f, 2, 100.0f},
        // Never below the winnings.
        {std::vector<int32_t>(6, Trying::kSub5K), 9000.0f, 0, 9000.0f},
        // A run above $1,000,000 counts as $1,000,000.
        {std::vector<int32_t>(5, Trying::kMul3), 900000.0f, 0, 950000.0f},
        // Fewer than five left: only those are simulated.
        {std::vector<int32_t>(2, Trying::kAdd1K), 1000.0f, 0, 2000.0f},
    };
    for (const Case& c : table)
    {
        int32_t types[Trying::kCellCount];
        uint8_t drawn[Trying::kCellCount];
        for (int32_t i = 0; i < Trying::kCellCount; ++i)
        {
            // The cells beyond the list are marked drawn and hold kMul3, so a simulation that
            // wrongly used one in the addition cases would push the offer up.
            const bool left = size_t(i) < c.left.size();
            types[i] = left ? c.left[size_t(i)] : Trying::kMul3;
            drawn[i] = left ? 0 : 1;
        }
        // Fixed for repeatable runs. Within a case all undrawn cells are of one type, so the order
        // of the draws does not change the expected offer.
        EngineSrand(9);
        EXPECT_FLOAT_EQ(Trying::OfferFor(types, drawn, c.winnings, c.strikes), c.offer)
            << c.left.size() << " left, $" << c.winnings;
    }
}

TEST(TryingTimesRules, DrawsTakeEveryCellOnceAndThenNone)
{
    EngineSrand(4);
    uint8_t drawn[Trying::kCellCount] = {};
    std::vector<int32_t> seen;
    // DrawCell itself marks the cell it returns in the array; nothing here does.
    for (int32_t i = 0; i < Trying::kCellCount; ++i)
        seen.push_back(Trying::DrawCell(drawn));
    // Once sorted, the draws must read 0, 1, 2 and so on, which rules out both a repeated and a
    // skipped cell.
    std::sort(seen.begin(), seen.end());
    for (int32_t i = 0; i < Trying::kCellCount; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    // Every cell drawn: no endless search.
    EXPECT_EQ(Trying::DrawCell(drawn), -1);
}

TEST(TryingTimesRules, CellTypesShowTheirSymbols)
{
    // Indexed by cell type. Types and frames are numbered in different orders: type 1 shows frame
    // 2, type 2 frame 1, and the last two types frames 3 and 4.
    const int32_t frames[] = {0, 2, 1, 5, 6, 7, 8, 9, 10, 3, 4};
    for (int32_t type = 0; type < Trying::kCellTypeCount; ++type)
        EXPECT_EQ(CTryingTimesScreen::GetCellFrame(type), frames[type]) << type;
    // The first value past the last type, and below it one under the first: both give -1 instead
    // of a frame.
    EXPECT_EQ(CTryingTimesScreen::GetCellFrame(11), -1);
    EXPECT_EQ(CTryingTimesScreen::GetCellFrame(-1), -1);
}

// A level played on the logic with the world's popups standing in.
namespace
{
class TryingLevel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GenerateTryingData(m_Folder.Path());
        m_pSound = new fairpick_test::CCueLog();
        m_World.SetSoundMan(m_pSound);
        m_World.m_bPractice = 1;
        m_World.CreateMiniGame(Trying::kGameType);
        m_pLogic = dynamic_cast<Trying*>(m_World.GetCurrentLogic());
        ASSERT_NE(m_pLogic, nullptr);
        ASSERT_TRUE(StepUntil(Trying::kChooseCase));
    }

    // Ticks with every line said at once, until the phase or budget.
    bool StepUntil(int32_t phase, int budget = 400)
    {
        // The phase is looked at before each tick, so a phase already reached costs none. The
        // default budget of 400 ticks of 0.06 is 24 seconds of game time.
        for (int i = 0; i < budget && m_pLogic->GetPhase() != phase; ++i)
        {
            m_pSound->m_Alive.clear();
            m_pLogic->Tick(0.06f);
        }
        // Asked again because the last tick of the budget may be the one that reached the phase.
        return m_pLogic->GetPhase() == phase;
    }

    // Changes the types only; which cells are drawn and which cases are open stays as it was.
    void FillCells(int32_t type)
    {
        for (int32_t& cell : m_pLogic->m_Cells)
            cell = type;
    }

    // Opens the next closed case; the phase it comes to rest in.
    int32_t Pick()
    {
        int32_t c = 0;
        // A nonzero m_CaseClosed means the case has not been opened. The tests open at most 20 of
        // the 24, so one is always found.
        while (c < Trying::kCellCount && !m_pLogic->m_CaseClosed[c])
            ++c;
        // Stands in for the player's click; the next tick takes it up.
        m_pLogic->m_Selection = c;
        for (int i = 0; i < 400; ++i)
        {
            m_pSound->m_Alive.clear();
            m_pLogic->Tick(0.06f);
            // Read after the tick, not before: the phase starts at kChooseCase, which is itself
            // one of the resting phases, and would end the loop at once.
            const int32_t phase = m_pLogic->GetPhase();
            if (phase == Trying::kChooseCase || phase == Trying::kOffer ||
                phase == Trying::kShuffleMessage || phase == Trying::kRoundEnd)
                return phase;
        }
        // The budget ran out: the phase it got stuck in goes back to the caller, whose expectation
        // then shows it.
        return m_pLogic->GetPhase();
    }

    testing_support::ScopedWorkingDir m_Folder;
    fairpick_test::CScopedStandIns m_StandIns;
    CFairpickWorld m_World;
    fairpick_test::CCueLog* m_pSound = nullptr;
    Trying* m_pLogic = nullptr;
};
} // namespace

TEST_F(TryingLevel, OffersFollowEveryFifthCaseAndTheTwentiethEndsTheLevel)
{
    FillCells(Trying::kAdd1K);
    std::vector<int> offersAfter;
    for (int pick = 1; pick <= 20; ++pick)
    {
        int32_t phase = Pick();
        if (phase == Trying::kOffer)
        {
            offersAfter.push_back(pick);
            EXPECT_EQ(m_World.PeekPopupKind(), CFairpickWorld::kPopupOffer);
            // The Banker never offers less than the player already has.
            EXPECT_GE(m_pLogic->m_Offer, m_pLogic->m_RoundWinnings);
            // The test takes the popup's part: it clears it and writes the answer itself, -1 to
            // refuse and 1 to accept.
            m_World.ClearPopups();
            m_pLogic->m_Answer = -1;
            ASSERT_TRUE(StepUntil(Trying::kChooseCase));
            // Skips the check for the twentieth pick. An offer there would still be caught, as a
            // fourth entry in the list compared below.
            continue;
        }
        if (pick == 20)
        {
            EXPECT_EQ(phase, Trying::kRoundEnd);
        }
        else
        {
            ASSERT_EQ(phase, Trying::kChooseCase) << "pick " << pick;
        }
    }
    EXPECT_EQ(offersAfter, std::vector<int>({5, 10, 15}));
    EXPECT_EQ(m_pLogic->m_ResultCode, Trying::kResultCompleted);
    // The level starts with 1,000 and adds 1,000 for each of 20 cases: 21,000.
    EXPECT_FLOAT_EQ(m_pLogic->m_RoundWinnings, 21000.0f);
    EXPECT_FLOAT_EQ(m_pLogic->m_GameTotal, 21000.0f);
}

TEST_F(TryingLevel, AThirdStrikeLosesTheGameAndItsTotal)
{
    FillCells(Trying::kStrike);
    // Something to lose: the total of 0 expected at the end then shows that the loss took it away.
    m_pLogic->m_GameTotal = 12000.0f;
    EXPECT_EQ(Pick(), Trying::kChooseCase);
    EXPECT_EQ(Pick(), Trying::kChooseCase);
    EXPECT_EQ(m_pLogic->m_Strikes, 2);
    EXPECT_EQ(Pick(), Trying::kRoundEnd);
    EXPECT_EQ(m_pLogic->m_Strikes, 3);
    EXPECT_EQ(m_pLogic->m_ResultCode, Trying::kResultLost);
    EXPECT_EQ(m_pLogic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_pLogic->m_GameTotal, 0.0f);
    EXPECT_EQ(m_pLogic->m_bLost, 1);
}

TEST_F(TryingLevel, AnAcceptedOfferEndsTheLevelWithTheOffer)
{
    FillCells(Trying::kAdd1K);
    for (int pick = 1; pick < 5; ++pick)
        ASSERT_EQ(Pick(), Trying::kChooseCase);
    ASSERT_EQ(Pick(), Trying::kOffer);
    // Noted before the answer, to be compared with what the ended level pays out.
    const float offer = m_pLogic->m_Offer;
    // Five additions on the starting 1,000 make 6,000, and an offer is not below the winnings.
    EXPECT_GE(offer, 6000.0f);
    m_World.ClearPopups();
    m_pLogic->m_Answer = 1;
    ASSERT_TRUE(StepUntil(Trying::kRoundEnd));
    EXPECT_EQ(m_pLogic->m_ResultCode, Trying::kResultAccepted);
    EXPECT_FLOAT_EQ(m_pLogic->m_RoundWinnings, offer);
}

TEST_F(TryingLevel, AShuffleAddsExactlyOneStrikeAndKeepsTheDrawnCells)
{
    // The board starts with no strike at all, so the one counted afterwards was put there by the
    // shuffle.
    FillCells(Trying::kShuffle);
    ASSERT_EQ(Pick(), Trying::kShuffleMessage);
    EXPECT_EQ(m_World.PeekPopupKind(), CFairpickWorld::kPopupMessage);
    const auto strikes =
        std::count(std::begin(m_pLogic->m_Cells), std::end(m_pLogic->m_Cells), Trying::kStrike);
    EXPECT_EQ(strikes, 1);
    for (int32_t i = 0; i < Trying::kCellCount; ++i)
    {
        // The new strike has to land on an undrawn cell: the shuffle just drawn must still read as
        // a shuffle.
        if (m_pLogic->m_Drawn[i])
        {
            EXPECT_EQ(m_pLogic->m_Cells[i], Trying::kShuffle) << i;
        }
    }
    m_World.ClearPopups();
    ASSERT_TRUE(StepUntil(Trying::kChooseCase));
    // The case that held the shuffle counts as a pick like any other.
    EXPECT_EQ(m_pLogic->m_Picks, 1);
}

TEST_F(TryingLevel, WithEveryCellDrawnTheLevelEndsAsAfterItsLastCase)
{
    FillCells(Trying::kAdd1K);
    // A state that play does not reach by itself: cases still closed, but no cell left to draw,
    // where DrawCell gives -1.
    for (uint8_t& drawn : m_pLogic->m_Drawn)
        drawn = 1;
    m_pLogic->m_Selection = 3;
    m_pSound->m_Alive.clear();
    m_pLogic->Tick(0.06f);
    EXPECT_EQ(m_pLogic->GetPhase(), Trying::kRoundEnd);
    EXPECT_EQ(m_pLogic->m_ResultCode, Trying::kResultCompleted);
    // No cell could be put into the chosen case, so it stays closed.
    EXPECT_EQ(m_pLogic->m_CaseClosed[3], 1);
}

// The whole game on generated data, played by clicking the case buttons.
namespace
{
class TryingPlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The helper fills in m_pLogic. If it fails, the set-up must stop here, because the wait
        // below reads through that pointer.
        ASSERT_NO_FATAL_FAILURE(fairpick_test::StartPracticeFromMenu(
            m_Driver, Trying::kGameType, "CTryingTimesScreen", 51, m_pLogic));
        ASSERT_TRUE(
            m_Driver.WaitUntil([&] { return m_pLogic->GetPhase() == Trying::kChooseCase; }));
    }

    static std::string CaseButtonName(int32_t c)
    {
        // Two digits with a leading zero: case 3 is but_03.
        char name[16];
        std::snprintf(name, sizeof(name), "but_%02d", int(c));
        return name;
    }

    // Plays until a layer of the name is on top: cases clicked in order,
    // the Banker refused, messages closed. Checks the lamps and the
    // clicked buttons after every case.
    ::testing::AssertionResult PlayUntil(const std::string& stop)
    {
        for (int step = 0; step < 2500; ++step)
        {
            const std::string top = m_Driver.GetTopLayerName();
            // Only a change of the top layer is noted, so the list in the failure message stays
            // readable.
            if (m_History.empty() || m_History.back() != top)
                m_History.push_back(top);
            // Tested before any layer is handled, so a stop at CQDRScreen returns with that screen
            // still open instead of clicking No on it.
            if (top == stop)
                return ::testing::AssertionSuccess();
            if (top == "CQDRScreen")
            {
                // A click that does not succeed costs one frame and is tried again in the next
                // step.
                if (!m_Driver.Click("", "but_No"))
                    m_Driver.Frame();
                continue;
            }
            if (top == "CMessage")
            {
                if (!m_Driver.Click("ButG_Main", "BUT_OKAY"))
                    m_Driver.Frame();
                continue;
            }
            // While the board is covered or busy with a case, time just runs on.
            if (top != "CTryingTimesScreen" || m_pLogic->GetPhase() != Trying::kChooseCase)
            {
                m_Driver.Frame();
                continue;
            }
            CheckLampsAndButtons();
            int32_t c = 0;
            while (c < Trying::kCellCount && !m_pLogic->m_CaseClosed[c])
                ++c;
            if (c == Trying::kCellCount)
                return ::testing::AssertionFailure() << "no case left to open";
            // The driver's own failure text is handed on, which says more than a plain false.
            if (::testing::AssertionResult clicked = m_Driver.Click("ButG_Main", CaseButtonName(c));
                !clicked)
                return clicked;
            m_Clicked.push_back(c);
            // Without this wait the next step could still find kChooseCase and the same case
            // closed, and would click and record it a second time.
            m_Driver.WaitUntil([&] { return m_pLogic->GetPhase() != Trying::kChooseCase; }, 50);
        }
        std::string history;
        for (const std::string& name : m_History)
            history += name + " ";
        return ::testing::AssertionFailure()
               << "still on " << m_Driver.GetTopLayerName() << " after " << history << "with "
               << m_Clicked.size() << " cases opened, phase " << m_pLogic->GetPhase() << ", picks "
               << int(m_pLogic->m_Picks) << ", frame " << m_Driver.SaveFrame("trying").string();
    }

    void CheckLampsAndButtons()
    {
        CTryingTimesScreen* screen = m_pLogic->GetTryingScreen();
        const int32_t lit = m_pLogic->m_PicksSinceOffer;
        // The lamps light from the far end. With two cases since the offer, 5 - 2 is 3: lamps 0 to
        // 2 show frame 0, and from lamp 3 on they show frame 1.
        for (int32_t lamp = 0; lamp < CTryingTimesScreen::kLampCount; ++lamp)
            EXPECT_EQ(screen->GetLampFrame(lamp), lamp >= 5 - lit ? 1 : 0)
                << "lamp " << lamp << " with " << lit << " cases since the offer";
        for (int32_t c : m_Clicked)
        {
            const int32_t state = screen->GetCaseButton(c)->GetState();
            // Both disabled states count, since the pointer may still rest on a button that was
            // just clicked.
            EXPECT_TRUE(state == UIState::kDisabled || state == UIState::kDisabledOver)
                << "case " << c << " in state " << state;
        }
    }

    testing_support::CGameDriver m_Driver;
    Trying* m_pLogic = nullptr;
    std::vector<int32_t> m_Clicked;
    std::vector<std::string> m_History;
};
} // namespace

TEST_F(TryingPlay, APracticeOpensItsCasesToTheLevelsResults)
{
    // No strikes on the board (a shuffle adds one at most): the level runs
    // to its end.
    for (int32_t& cell : m_pLogic->m_Cells)
        if (cell == Trying::kStrike)
            cell = Trying::kAdd2K;
    ASSERT_TRUE(PlayUntil("CResults"));
    EXPECT_EQ(m_pLogic->m_ResultCode, Trying::kResultCompleted);
    EXPECT_GE(m_pLogic->m_Picks, Trying::kLastPick);
    EXPECT_GE(m_Clicked.size(), 20u);
    EXPECT_LT(m_pLogic->m_Strikes, 3);
    // Only one level has been played, so the game's total is that level's winnings.
    EXPECT_FLOAT_EQ(m_pLogic->m_GameTotal, m_pLogic->m_RoundWinnings);
    const std::vector<std::string> problems = m_Driver.GetProblemLines({".bik"});
    // The message after the check is evaluated only when the check fails, and then the list has a
    // first entry.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(TryingPlay, AThirdStrikeLosesTheGameToItsLossMessage)
{
    for (int32_t& cell : m_pLogic->m_Cells)
        cell = Trying::kStrike;
    ASSERT_TRUE(PlayUntil("CQDRScreen"));
    // An offer opens a CQDRScreen too, but only after the fifth case. Three clicks show that this
    // one is the loss message.
    EXPECT_EQ(m_Clicked.size(), 3u);
    EXPECT_EQ(m_pLogic->m_ResultCode, Trying::kResultLost);
    EXPECT_EQ(m_pLogic->m_GameTotal, 0.0f);
    EXPECT_EQ(m_pLogic->m_RoundWinnings, 0.0f);
}

// The board's own Quit button, clicked as a player would: at the first
// level, and after an accepted offer has ended a level and the next one
// has started, it asks whether to quit, and Yes leaves the game.
TEST_F(TryingPlay, TheBoardsQuitButtonAsksToQuitAlsoAfterAnAcceptedOffer)
{
    // Strikes could end the level early, and a shuffle would put a message over the board, which
    // the plain loop of five clicks below does not close.
    for (int32_t& cell : m_pLogic->m_Cells)
        if (cell == Trying::kStrike || cell == Trying::kShuffle)
            cell = Trying::kAdd1K;
    // Asked during the first level, answered No: the game goes on.
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_quit"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CAreYouSure", 20));
    ASSERT_TRUE(m_Driver.Click("", "BUT_NO"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CTryingTimesScreen", 20));

    // Five cases, then the Banker's offer taken: the level ends with it.
    for (int32_t c = 0; c < 5; ++c)
    {
        // No case has been opened yet, so the first five are closed and can be clicked by number.
        // Each click waits until the board accepts a choice again.
        ASSERT_TRUE(
            m_Driver.WaitUntil([&] { return m_pLogic->GetPhase() == Trying::kChooseCase; }));
        ASSERT_TRUE(m_Driver.Click("ButG_Main", CaseButtonName(c)));
        m_Driver.WaitUntil([&] { return m_pLogic->GetPhase() != Trying::kChooseCase; }, 50);
    }
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen"));
    m_Driver.RunFrames(10);
    ASSERT_TRUE(m_Driver.Click("", "but_Yes"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults"));
    EXPECT_EQ(m_pLogic->m_ResultCode, Trying::kResultAccepted);
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
    ASSERT_TRUE(m_Driver.WaitUntil(
        [&]
        {
            // The index counts from 0, so 1 is the second level. The phase alone is not enough:
            // the board must also be on top for its Quit button to take the click.
            return m_pLogic->m_RoundIndex == 1 && m_pLogic->GetPhase() == Trying::kChooseCase &&
                   m_Driver.GetTopLayerName() == "CTryingTimesScreen";
        }));

    // The next level's Quit asks again, and Yes leaves for the case choice.
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_quit"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CAreYouSure", 20));
    ASSERT_TRUE(m_Driver.Click("", "BUT_YES"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CBriefcaseSelect", 300));
}
