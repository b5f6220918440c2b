// AtoZ's rules on their own (the tiles, the prices, the phrase lists), on a
// bare world with its screen (buying, strikes, solving) and the whole game
// played through the input manager on generated data.
#include "core/Random.h"
#include "game/rules/AtoZLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/AtoZScreen.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/MiniGamePlay.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUITextField.h"
#include "ui/UINode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The text without any white space, so that a wrapped line still matches.
std::string AtoZSqueezed(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}
} // namespace

TEST(AtoZRules, PhrasesLieOnTwoRowsOfTenWithTheMarkAsASpaceInTheSolution)
{
    struct Case
    {
        const char* phrase;
        const char* tiles;
        const char* solution;
    };
    const Case cases[] = {
        // The mark fills the first row: two letters, eight empty tiles.
        {"ab@cd", "ab@@@@@@@@cd", "ab cd"},
        {"Good@Luck", "good@@@@@@luck", "good luck"},
        // Without a mark the phrase runs on; a space takes a tile.
        {"open the case", "open the case", "open the case"},
        // A mark after a full row takes no tile; nor does a second one.
        {"abcdefghijk@lm", "abcdefghijklm", "abcdefghijk lm"},
        {"ab@cd@ef", "ab@@@@@@@@cdef", "ab cd ef"},
        // Trailing marks and spaces leave the solution.
        {"ab@", "ab@@@@@@@@", "ab"},
        {"ab  ", "ab  ", "ab"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.phrase);
        CAtoZLogic logic;
        logic.LayOutPhrase(c.phrase);
        EXPECT_EQ(logic.GetTiles(), c.tiles);
        EXPECT_EQ(logic.GetSolution(), c.solution);
    }
    // At most 128 characters of a phrase are read.
    CAtoZLogic logic;
    logic.LayOutPhrase(std::string(300, 'x'));
    EXPECT_EQ(logic.GetTiles().size(), 128u);
    EXPECT_EQ(logic.GetSolution().size(), 128u);
}

TEST(AtoZRules, TheRevealedShareCountsLetterTilesOnly)
{
    CAtoZLogic logic;
    EXPECT_EQ(logic.GetRevealedFraction(), 0.0f); // no letter tile at all
    EXPECT_TRUE(logic.AreAllLettersRevealed());
    logic.LayOutPhrase("ab c@de");
    // Tiles: a b ' ' c @ @ @ @ @ @ d e; five letters.
    for (int32_t tile : {0, 1, 3, 10})
        logic.SetRevealed(tile, true);
    EXPECT_FLOAT_EQ(logic.GetRevealedFraction(), 0.8f);
    EXPECT_FALSE(logic.AreAllLettersRevealed());
    logic.SetRevealed(11, true);
    EXPECT_FLOAT_EQ(logic.GetRevealedFraction(), 1.0f);
    EXPECT_TRUE(logic.AreAllLettersRevealed());
}

TEST(AtoZRules, LettersSpinInFromBothEndsOfTheKeyboardRows)
{
    std::string order;
    for (int32_t step = 0; step < 26; ++step)
        order += char('a' + CAtoZScreen::SpinLetter(step));
    EXPECT_EQ(order, "abcdefghijtsrqponmlkuvwxyz");
    const float factors[6] = {1, 5, 10, 30, 60, 100};
    for (int32_t round = 0; round < 6; ++round)
        EXPECT_EQ(CAtoZLogic::GetPriceFactor(round), factors[round]);
}

// The tuning of a test's own: written into a temporary data folder that the
// logic reads without a world (its screen then binds nothing).
class AtoZTuning : public ::testing::Test
{
protected:
    void WriteIni(const std::string& text)
    {
        const std::filesystem::path file = m_Dir.Path() / "data/ui/ingame/AtoZ/AtoZ.ini";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void TearDown() override
    {
        if (CAtoZScreen* screen = m_Logic.GetAtoZScreen())
        {
            m_Logic.Destroy();
            delete screen;
        }
    }

    testing_support::TempDir m_Dir;
    CAtoZLogic m_Logic;
};

TEST_F(AtoZTuning, AShortPriceListIsLoggedAndTheLettersItMissesCostNothing)
{
    WriteIni("[GameData]\nCashLevel1=500\nLetterCost1=10, 20.5, 30\nEasy1=ab@cd\n");
    fairpick_test::CScopedWorkingFolder folder(m_Dir.Path());
    testing_support::LogCapture log;
    m_Logic.m_RoundIndex = 3;
    m_Logic.LoadLetterCosts();
    EXPECT_TRUE(log.Contains("LetterCost1")) << log.Text();
    EXPECT_EQ(m_Logic.GetLetterCost(0), 300);
    EXPECT_EQ(m_Logic.GetLetterCost(1), 615); // 20.5 x 30, cut toward zero
    EXPECT_EQ(m_Logic.GetLetterCost(2), 900);
    for (int32_t letter : {3, 25, 26, -1})
        EXPECT_EQ(m_Logic.GetLetterCost(letter), 0) << letter;
    m_Logic.LoadRoundCash();
    EXPECT_EQ(m_Logic.GetCash(), 0.0f); // no CashLevel4
    m_Logic.m_RoundIndex = 0;
    m_Logic.LoadRoundCash();
    EXPECT_EQ(m_Logic.GetCash(), 500.0f);
    m_Logic.AddCash(-800.0f);
    EXPECT_EQ(m_Logic.GetCash(), 0.0f);
}

TEST_F(AtoZTuning, ADifficultyWithoutPhrasesBorrowsAndNoPhraseAtAllLeavesTheBoardEmpty)
{
    WriteIni("[GameData]\nLetterCost1=1\nHard1=zz@top\nHard2=\nHard3=never read\n");
    fairpick_test::CScopedWorkingFolder folder(m_Dir.Path());
    EngineSrand(3);
    testing_support::LogCapture log;
    m_Logic.m_RoundIndex = 2; // medium
    m_Logic.StartRound();
    ASSERT_NE(m_Logic.GetAtoZScreen(), nullptr);
    EXPECT_EQ(m_Logic.GetPhrasesLeft(1), 0u);
    m_Logic.PickPuzzle();
    EXPECT_EQ(m_Logic.GetSolution(), "zz top");
    EXPECT_TRUE(log.Contains("no phrase")) << log.Text();
    // The list stops at the first empty key, and the phrase played leaves it.
    EXPECT_EQ(m_Logic.GetPhrasesLeft(2), 0u);

    // Nothing left anywhere, the ini's one phrase taken again once refilled;
    // then an ini without phrases: an empty board, nothing read past it.
    m_Logic.PickPuzzle();
    EXPECT_EQ(m_Logic.GetSolution(), "zz top");
    WriteIni("[GameData]\nLetterCost1=1\n");
    m_Logic.PickPuzzle();
    EXPECT_EQ(m_Logic.GetTiles(), "");
    EXPECT_EQ(m_Logic.GetSolution(), "");
    EXPECT_TRUE(m_Logic.AreAllLettersRevealed());
}

TEST_F(AtoZTuning, BrokenTuningFilesLeaveAPlayableRoundOrAnEmptyBoard)
{
    struct Case
    {
        const char* name;
        std::string ini;
        const char* solution;
        int32_t costOfA;
    };
    const Case cases[] = {
        {"no file", "", "", 0},
        {"prices not numbers", "[GameData]\nLetterCost1=abc\nEasy1=ab@cd\n", "ab cd", 0},
        {"garbage", std::string("\0\xff[[=\n=\n", 8), "", 0},
        {"no section", "LetterCost1=5\nEasy1=ab\n", "", 0},
        {"marks only", "[GameData]\nLetterCost1=7\nEasy1=@@@\n", "", 7},
        // Prices no int holds stop at its ends.
        {"price past an int", "[GameData]\nLetterCost1=6e24\nEasy1=ab@cd\n", "ab cd", INT32_MAX},
        {"price below an int", "[GameData]\nLetterCost1=-6e24\nEasy1=ab@cd\n", "ab cd", INT32_MIN},
        {"price past a float", "[GameData]\nLetterCost1=1e39\nEasy1=ab@cd\n", "ab cd", INT32_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_Dir.Path() / "data");
        if (!c.ini.empty())
            WriteIni(c.ini);
        fairpick_test::CScopedWorkingFolder folder(m_Dir.Path());
        m_Logic.StartRound();
        m_Logic.PickPuzzle();
        m_Logic.LoadLetterCosts();
        EXPECT_EQ(m_Logic.GetSolution(), c.solution);
        EXPECT_EQ(m_Logic.GetLetterCost(0), c.costOfA);
        EXPECT_EQ(m_Logic.GetLetterCost(25), 0);
        EXPECT_EQ(m_Logic.AreAllLettersRevealed(), std::string(c.solution).empty());
    }
}

// Logic and screen in a bare world on the generated data.
class AtoZBoard : public fairpick_test::CBareGameTest<CAtoZLogic, CAtoZScreen>
{
protected:
    // Play with a known phrase and cash.
    void PlayWith(const char* phrase, float cash)
    {
        StartGame(11, &CAtoZLogic::GetAtoZScreen);
        ASSERT_TRUE(RunTo(CAtoZLogic::kPhasePlay));
        m_Logic->LayOutPhrase(phrase);
        for (int32_t tile = 0; tile < CAtoZLogic::kTextSize; ++tile)
            m_Logic->SetRevealed(tile, false);
        m_Screen->UpdatePuzzleTiles(true);
        m_Logic->SetCash(cash);
    }
    bool Buy(char letter) { return m_Screen->BuyLetter(letter - 'a'); }
};

TEST_F(AtoZBoard, PricesGrowWithTheRoundFromTheIniList)
{
    StartGame(5, &CAtoZLogic::GetAtoZScreen);
    std::vector<float> listed;
    CFairpickLogic::ReadIniFloatList("GameData", "LetterCost1", listed, CAtoZLogic::kIniPath);
    ASSERT_EQ(listed.size(), 26u);
    for (int32_t round : {0, 3})
    {
        m_Logic->m_RoundIndex = int8_t(round);
        m_Logic->LoadLetterCosts();
        for (int32_t letter = 0; letter < 26; ++letter)
            EXPECT_EQ(m_Logic->GetLetterCost(letter),
                      int32_t(listed[size_t(letter)] * (round == 3 ? 30.0f : 1.0f)))
                << "round " << round << ", letter " << char('a' + letter);
    }
}

TEST_F(AtoZBoard, BuyingUncoversEveryTileOfTheLetterAndTheLastOneSolvesThePhrase)
{
    PlayWith("abba@cab", 1000.0f);
    const float price = float(m_Logic->GetLetterCost(0) + m_Logic->GetLetterCost(1));
    ASSERT_TRUE(Buy('a'));
    EXPECT_TRUE(m_Logic->IsRevealed(0));
    EXPECT_TRUE(m_Logic->IsRevealed(3));
    EXPECT_TRUE(m_Logic->IsRevealed(11));
    EXPECT_FALSE(m_Logic->IsRevealed(1));
    auto* tile =
        dynamic_cast<C3DUITextField*>(m_Screen->GetGameGroup()->FindElementByName("textfield_03"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->GetLineText(0), "A");
    auto* dash = m_Screen->GetGameGroup()->FindElementByName("node_dash_03");
    ASSERT_NE(dash, nullptr);
    EXPECT_EQ(dash->GetState(), UIState::kHidden);
    EXPECT_EQ(m_Screen->GetGameGroup()->FindElementByName("node_dash_01")->GetState(),
              UIState::kNormal);
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), CAtoZLogic::kPhasePlay);

    ASSERT_TRUE(Buy('b'));
    ASSERT_TRUE(Buy('c'));
    const float left = 1000.0f - price - float(m_Logic->GetLetterCost(2));
    EXPECT_EQ(m_Logic->GetCash(), left);
    Run(1);
    EXPECT_EQ(m_Screen->GetSolveResult(), 1);
    EXPECT_EQ(m_Logic->GetPhase(), CAtoZLogic::kPhaseUncover);
    ASSERT_TRUE(RunTo(CAtoZLogic::kPhaseEnd));
    EXPECT_EQ(m_Logic->m_ResultCode, CAtoZLogic::kResultSolved);
    EXPECT_EQ(m_Logic->m_RoundWinnings, left);
    EXPECT_EQ(m_Logic->m_GameTotal, left);
    EXPECT_EQ(m_Screen->GetStrikeCount(), 0);
}

TEST_F(AtoZBoard, ALetterDearerThanTheCashOpensTheMessageAndPlayResumesWhenItCloses)
{
    PlayWith("ab@cd", 0.0f);
    const float cash = float(m_Logic->GetLetterCost('e' - 'a')) - 1.0f;
    m_Logic->SetCash(cash);
    EXPECT_FALSE(Buy('e'));
    EXPECT_EQ(m_Logic->GetCash(), cash);
    EXPECT_EQ(m_Screen->GetStrikeCount(), 0);
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), CAtoZLogic::kPhaseMessage);
    ASSERT_EQ(m_World->GetPopupCount(), 1);
    auto* message = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->m_Args.m_Text, CAtoZLogic::kShortOfMoneyText);
    Run(3);
    EXPECT_EQ(m_Logic->GetPhase(), CAtoZLogic::kPhaseMessage);
    m_World->ClosePopup();
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), CAtoZLogic::kPhasePlay);
    EXPECT_FALSE(m_Logic->m_bShortOfMoney);
}

TEST_F(AtoZBoard, StrikesLightBankerInOrderAndTheSixthBustsAfterThreeSeconds)
{
    PlayWith("ab@cd", 100000.0f);
    for (char letter : {'e', 'f', 'g'})
        ASSERT_TRUE(Buy(letter));
    EXPECT_EQ(m_Screen->GetStrikeCount(), 3);
    for (int32_t i = 0; i < CAtoZScreen::kStrikeLetters; ++i)
    {
        CUINode* strike = m_Screen->GetStrikeLetter(i);
        ASSERT_NE(strike, nullptr);
        EXPECT_EQ(strike->GetQueuedAnimation(), i < 3 ? "showing" : "idle") << i;
    }
    for (char letter : {'h', 'i', 'j'})
        ASSERT_TRUE(Buy(letter));
    for (int32_t i = 0; i < CAtoZScreen::kStrikeLetters; ++i)
        EXPECT_EQ(m_Screen->GetStrikeLetter(i)->GetQueuedAnimation(), "showing") << i;
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), CAtoZLogic::kPhaseBust);
    Run(85); // 2.8 seconds
    EXPECT_EQ(m_Logic->GetPhase(), CAtoZLogic::kPhaseBust);
    ASSERT_TRUE(RunTo(CAtoZLogic::kPhaseEnd, 20));
    EXPECT_EQ(m_Logic->m_ResultCode, CAtoZLogic::kResultBust);
    EXPECT_EQ(m_Logic->m_bLost, 1);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
}

TEST_F(AtoZBoard, TheAnswerIsRightInAnyCaseAndAWrongOneLosesTheGame)
{
    struct Case
    {
        const char* answer;
        int32_t solveResult;
        int32_t resultCode;
    };
    const Case cases[] = {
        {"AB cD", 1, CAtoZLogic::kResultSolved},
        {"ab cd", 1, CAtoZLogic::kResultSolved},
        {"abcd", -1, CAtoZLogic::kResultWrong},
        {"ab cde", -1, CAtoZLogic::kResultWrong},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        TearDown();
        PlayWith("ab@cd", 700.0f);
        m_Screen->SetSolveMode(true);
        EXPECT_TRUE(m_Screen->IsSolveMode());
        m_Screen->ShowSolveResult(c.answer);
        EXPECT_EQ(m_Screen->GetSolveResult(), c.solveResult);
        ASSERT_TRUE(RunTo(CAtoZLogic::kPhaseEnd));
        EXPECT_EQ(m_Logic->m_ResultCode, c.resultCode);
        EXPECT_EQ(m_Logic->m_GameTotal, c.solveResult > 0 ? 700.0f : 0.0f);
        // The uncovering shows the whole phrase either way.
        auto* tile = dynamic_cast<C3DUITextField*>(
            m_Screen->GetGameGroup()->FindElementByName("textfield_11"));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->GetLineText(0), "D");
    }
}

// The whole game through the input manager, from the rules' OK.
class AtoZGame : public minigame_test::MiniGamePlay
{
protected:
    CAtoZLogic* StartFromInstructions()
    {
        CloseMainMenu();
        m_pWorld->m_bPractice = 1;
        if (!PressInstructionsOk(CAtoZLogic::kGameType, "CAtoZScreen"))
            return nullptr;
        return dynamic_cast<CAtoZLogic*>(m_pWorld->GetCurrentLogic());
    }

    // The results of a round (CResults), or of the game's end in practice
    // (the play-again question), without white space.
    std::string ResultText(const char* popup, const char* field)
    {
        if (!m_Driver.WaitForLayer(popup, 200))
            return std::string("<no ") + popup + ">";
        return AtoZSqueezed(FieldText("ButG_Main", field));
    }

    // The brightness of a game-screen point.
    static int Brightness(uint32_t rgb)
    {
        return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
    }
};

TEST_F(AtoZGame, ARoundWonByBuyingLettersThenOneLostByAWrongAnswer)
{
    CAtoZLogic* logic = StartFromInstructions();
    ASSERT_NE(logic, nullptr);
    CAtoZScreen* screen = logic->GetAtoZScreen();
    ASSERT_TRUE(WaitForPhase(*logic, CAtoZLogic::kPhasePlay, 900));
    EXPECT_EQ(FieldText("ButG_Main", "textfield_round"), "1");
    EXPECT_EQ(FieldText("ButG_Main", "textfield_score"), Money(1000));

    // The price of the letter under the pointer, none off the keyboard.
    int32_t jx = 0, jy = 0;
    ASSERT_TRUE(
        testing_support::CGameDriver::FindElementCentre(*screen->GetLetterButton(9), jx, jy));
    m_Driver.MoveMouse(jx, jy);
    m_Driver.RunFrames(1);
    EXPECT_EQ(FieldText("ButG_Main", "textfield_lettercost"), Money(logic->GetLetterCost(9)));
    m_Driver.MoveMouse(5, 595);
    m_Driver.RunFrames(1);
    EXPECT_EQ(FieldText("ButG_Main", "textfield_lettercost"), "");

    // One letter not in the phrase: a strike, whose letter B lights.
    std::string tiles = logic->GetTiles().substr(0, CAtoZLogic::kTileCount);
    char miss = 'a';
    while (tiles.find(miss) != std::string::npos)
        ++miss;
    float cash = logic->GetCash() - float(logic->GetLetterCost(miss - 'a'));
    ASSERT_TRUE(m_Driver.Click("ButG_Main", std::string("but_") + miss, screen));
    EXPECT_EQ(screen->GetStrikeCount(), 1);
    EXPECT_EQ(logic->GetCash(), cash);
    m_Driver.RunFrames(20);
    // The strike letters take no clicks; their centres are where the mesh
    // lays them: B at (250, 90), R at (550, 90).
    const int32_t litX = 250, litY = 90, idleX = 550, idleY = 90;
    m_Driver.MoveMouse(5, 595);
    testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_GT(Brightness(picture.At(litX, litY)), Brightness(picture.At(idleX, idleY)) + 100)
        << std::hex << picture.At(litX, litY) << " vs " << picture.At(idleX, idleY);

    // Every letter of the phrase, bought by clicking: the last one solves it.
    for (char letter : tiles)
    {
        if (letter < 'a' || letter > 'z' || logic->GetPhase() != CAtoZLogic::kPhasePlay)
            continue;
        C3DUIElement* button = screen->GetLetterButton(letter - 'a');
        if (button->GetState() == UIState::kDisabled)
            continue;
        cash -= float(logic->GetLetterCost(letter - 'a'));
        ASSERT_TRUE(m_Driver.Click("ButG_Main", std::string("but_") + letter, screen)) << letter;
        // A bought letter stays disabled until the phrase is solved.
        EXPECT_TRUE(button->GetState() == UIState::kDisabled ||
                    logic->GetPhase() != CAtoZLogic::kPhasePlay)
            << letter;
    }
    ASSERT_TRUE(WaitForPhase(*logic, CAtoZLogic::kPhaseEnd, 400));
    EXPECT_EQ(logic->m_ResultCode, CAtoZLogic::kResultSolved);
    EXPECT_EQ(logic->m_RoundWinnings, cash);
    EXPECT_EQ(logic->m_GameTotal, cash);
    const std::string won = ResultText("CResults", "textfield_bulletpoints");
    EXPECT_NE(won.find(AtoZSqueezed("That is the correct answer!")), std::string::npos) << won;
    EXPECT_NE(won.find(AtoZSqueezed(Money(cash))), std::string::npos) << won;
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));

    // Round two: the solve box, a wrong answer typed and Enter.
    ASSERT_TRUE(WaitForPhase(*logic, CAtoZLogic::kPhasePlay, 900));
    EXPECT_EQ(logic->m_RoundIndex, 1);
    EXPECT_EQ(FieldText("ButG_Main", "textfield_round"), "2");
    // The answer keeps to 25 characters; Escape drops it and the solve box.
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_solve", screen));
    EXPECT_TRUE(screen->IsSolveMode());
    m_Driver.TypeText(std::string(27, 'x'));
    EXPECT_EQ(FieldText("ButG_Main", "textfield_answer"), std::string(25, 'x'));
    m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(screen->IsSolveMode());
    auto* answer = dynamic_cast<C3DUITextField*>(
        m_Driver.FindElement("ButG_Main", "textfield_answer", screen));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetLineText(0), "");
    EXPECT_EQ(screen->GetSolveResult(), 0);
    // Escape is also the back key: the quit question, answered no.
    ASSERT_TRUE(m_Driver.WaitForLayer("CAreYouSure", 30));
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_NO"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CAtoZScreen", 30));
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_solve", screen));
    m_Driver.TypeText("not it");
    EXPECT_EQ(FieldText("ButG_Main", "textfield_answer"), "not it");
    m_Driver.PressKey(SDL_SCANCODE_RETURN);
    EXPECT_EQ(screen->GetSolveResult(), -1);
    ASSERT_TRUE(WaitForPhase(*logic, CAtoZLogic::kPhaseEnd, 400));
    EXPECT_EQ(logic->m_ResultCode, CAtoZLogic::kResultWrong);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
    const std::string lost = ResultText("CQDRScreen", "textfield_bulletPoints");
    EXPECT_NE(lost.find(AtoZSqueezed("Game over.  That is not the correct answer.")),
              std::string::npos)
        << lost;
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_No"));
    EXPECT_TRUE(m_Driver.WaitForLayer("CBriefcaseSelect", 200));
}
