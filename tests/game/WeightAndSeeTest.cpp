// WeightAndSee's rules on their own (limits, prizes, the gold case's draw),
// on a bare world with its screen (readings, moves, the beam at rest, the
// loss at the limit) and the whole game played through the input manager
// on generated data.
#include "core/InputEvent.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/WeightAndSeeLogic.h"
#include "game/screens/WeightAndSeeScreen.h"
#include "mesh/AnimationInfo.h"
#include "mesh/MeshInstance.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/MiniGamePlay.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUITextField.h"
#include "ui/UINode.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Drops each whitespace character, so that two texts compare equal wherever a field breaks its
// lines or sets its blanks. "You win" becomes "Youwin"; a text of blanks only becomes empty.
std::string WeightSqueezed(const std::string& text)
{
    std::string out;
    // std::isspace is undefined for a negative value, and a plain char may be signed, hence the
    // cast.
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

// The format must hold exactly one integer conversion: "but_%02i" with 7 gives "but_07". A name
// longer than 31 characters would be cut off by snprintf.
std::string WeightBarName(const char* format, int32_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// The bars (at most six) whose weights add up to the target; empty when
// none do.
std::vector<int32_t> WeightMatchingBars(const CWeightAndSeeScreen& screen, int32_t target)
{
    // Tries every non-empty set of bars, bit i of the mask standing for bar i. Mask 5 (binary 101)
    // is bars 0 and 2, weighing 1 + 5 = 6. The first match in mask order is returned.
    for (uint32_t mask = 1; mask < (1u << CWeightAndSeeScreen::kBarCount); ++mask)
    {
        std::vector<int32_t> bars;
        int32_t sum = 0;
        for (int32_t i = 0; i < CWeightAndSeeScreen::kBarCount; ++i)
            if (mask & (1u << i))
            {
                bars.push_back(i);
                sum += screen.GetBarWeight(i);
            }
        // A matching set too large for the pan is passed over and the search goes on, because a
        // seventh bar would be refused there.
        if (sum == target && bars.size() <= size_t(CWeightAndSeeScreen::kPanSlots))
            return bars;
    }
    return {};
}
} // namespace

TEST(WeightAndSeeRules, EachRoundHasItsWeighingsAndItsPrize)
{
    const int32_t limits[6] = {30, 25, 20, 15, 12, 10};
    const float prizes[6] = {10000, 50000, 100000, 500000, 750000, 1000000};
    CWeightAndSeeLogic logic;
    EXPECT_EQ(logic.GetWeighingLimit(), 0); // not written yet
    // The limits of all six rounds are written once here, while the prize is set anew for each
    // round by SetGoldCaseValue.
    logic.SetWeighingLimits();
    for (int8_t round = 0; round < 6; ++round)
    {
        logic.m_RoundIndex = round;
        logic.SetGoldCaseValue();
        EXPECT_EQ(logic.GetWeighingLimit(), limits[round]) << int(round);
        EXPECT_EQ(logic.GetGoldCaseValue(), prizes[round]) << int(round);
    }
    // One past the last round: the prize falls back to that of the first round and the limit reads
    // 0, so an index out of range must not read past the tables.
    logic.m_RoundIndex = 6;
    logic.SetGoldCaseValue();
    EXPECT_EQ(logic.GetGoldCaseValue(), 10000.0f);
    EXPECT_EQ(logic.GetWeighingLimit(), 0);
}

TEST(WeightAndSeeRules, TheGoldCaseWeighsAsMuchAsTheRoundsCountOfDifferentBars)
{
    struct Case
    {
        int8_t round;
        int32_t lightest, heaviest;
    };
    // Three bars: 1 + 3 + 5 to 29 + 31 + 37; seven: 1 + ... + 13 to the
    // seven heaviest; any other round two bars.
    const Case cases[] = {{0, 9, 97}, {5, 57, 169}, {6, 4, 68}};
    // The seeds are fixed, so the outcome is repeatable. Both ends must be met exactly, which
    // takes many draws: seven out of twelve weights make 792 different sets, and only one of them
    // weighs 57.
    for (const Case& c : cases)
    {
        CWeightAndSeeLogic logic;
        logic.m_RoundIndex = c.round;
        CWeightAndSeeScreen screen(&logic);
        // Both start values lie outside the possible sums (4 to 169), so the first draw replaces
        // them.
        int32_t lightest = 1000;
        int32_t heaviest = 0;
        for (uint32_t seed = 1; seed <= 3000; ++seed)
        {
            EngineSrand(seed);
            screen.SetUpRound();
            const int32_t weight = int32_t(screen.GetGoldCaseWeight());
            lightest = std::min(lightest, weight);
            heaviest = std::max(heaviest, weight);
            if (c.round == 5)
            {
                ASSERT_EQ(weight % 2, 1) << "seven odd weights add up to an odd one";
            }
        }
        EXPECT_EQ(lightest, c.lightest) << int(c.round);
        EXPECT_EQ(heaviest, c.heaviest) << int(c.round);
        // Setting up a round 3000 times must leave the bars at their standard weights; only the
        // gold case is drawn.
        for (int32_t bar = 0; bar < CWeightAndSeeScreen::kBarCount; ++bar)
            EXPECT_EQ(screen.GetBarWeight(bar), CWeightAndSeeScreen::GetStandardWeight(bar));
    }
}

// The frames come in groups of three, six apart: the weight at place k has frame 6 * (k / 3) + k %
// 3. For 19, at place 7, that is 6 * 2 + 1 = 13.
TEST(WeightAndSeeRules, BarsShowTheFrameOfTheirWeight)
{
    const int32_t weights[12] = {1, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    const uint32_t frames[12] = {0, 1, 2, 6, 7, 8, 12, 13, 14, 18, 19, 20};
    for (int32_t k = 0; k < 12; ++k)
        EXPECT_EQ(CWeightAndSeeScreen::GetWeightFrame(weights[k]), frames[k]) << weights[k];
    // A weight no bar has falls back to frame 0, which is also the frame of weight 1, so frame 0
    // alone does not prove a known weight.
    for (int32_t other : {0, 2, 38, 255, -1})
        EXPECT_EQ(CWeightAndSeeScreen::GetWeightFrame(other), 0u) << other;
}

// Logic and screen in a bare world on the generated data, ticked by the test.
class WeightAndSeeBoard
    : public fairpick_test::CBareGameTest<CWeightAndSeeLogic, CWeightAndSeeScreen>
{
protected:
    // Starts the game on a fixed seed and ticks it into the play phase of the first round. A
    // failed ASSERT here leaves only this helper; the calling test carries on after it.
    void StartPlay(uint32_t seed = 9)
    {
        StartGame(seed, &CWeightAndSeeLogic::GetWeightAndSeeScreen);
        ASSERT_TRUE(RunTo(CWeightAndSeeLogic::kPhasePlay));
    }
    std::string Reading()
    {
        auto* field = dynamic_cast<C3DUITextField*>(
            m_Screen->GetGameGroup()->FindElementByName("textfield_Weight"));
        if (!field)
            return "<none>";
        return field->GetLineCount() > 0 ? field->GetLineText(0) : "";
    }
    // Gives -1 for an element that is not there, so that a missing light shows up in the failure
    // message as such.
    int32_t HighlightState(const char* name)
    {
        C3DUIElement* element = m_Screen->GetGameGroup()->FindElementByName(name);
        return element ? element->GetState() : -1;
    }
    // Clicks as the input manager leaves them: the button selected, seen by
    // the screen's next tick.
    void Select(const std::string& name)
    {
        C3DUIElement* button = m_Screen->GetGameGroup()->FindElementByName(name.c_str());
        ASSERT_NE(button, nullptr) << name;
        // The state is set directly, with no mouse position or hit test involved. The single tick
        // after it is what lets the screen act on the selection, so the effects can be checked as
        // soon as Select returns.
        button->SetState(UIState::kSelected);
        Run(1);
    }
    CMeshInstance* Beam() { return m_Screen->GetBeam()->GetMeshInstance(); }
    // Runs until the beam stops; false after the budget.
    bool Settle(int budget = 200)
    {
        // One tick comes before the first look at the speed: right after a move the beam may still
        // stand at speed zero from its last rest, and the loop would end before it starts to turn.
        Run(1);
        for (int i = 0; i < budget && Beam()->GetCurrentAnimSpeed() != 0.0f; ++i)
            Run(1);
        return Beam()->GetCurrentAnimSpeed() == 0.0f;
    }
};

TEST_F(WeightAndSeeBoard, ThePanReadsAgainstTheGoldCase)
{
    StartPlay();
    struct Case
    {
        int32_t pan;
        const char* reading;
        const char* lit;
    };
    // Against a case of 19 the pans sit close to the borders: 38 is exactly twice the case and
    // still "Heavy", 40 is beyond it; 10 is just over half (9.5) and "Lighter", 9 just under it
    // and "Much Lighter".
    const Case cases[] = {
        {40, "Much Heavier", "node_hilight_red"},     {38, "Heavy", "node_hilight_yellow"},
        {19, "Weight Matched", "node_hilight_green"}, {10, "Lighter", "node_hilight_yellow"},
        {9, "Much Lighter", "node_hilight_red"},
    };
    m_Screen->SetGoldCaseWeight(19.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pan);
        // The pan's weight is handed in directly, so no bars have to be laid and no weighings are
        // used.
        m_Screen->ShowScaleReading(c.pan);
        EXPECT_EQ(Reading(), c.reading);
        // All three lights are checked for each case: the one lit for the case before must have
        // been hidden again, as the cases share one screen.
        for (const char* light : {"node_hilight_green", "node_hilight_yellow", "node_hilight_red"})
            EXPECT_EQ(HighlightState(light),
                      std::string(light) == c.lit ? UIState::kNormal : UIState::kHidden)
                << light;
    }
}

TEST_F(WeightAndSeeBoard, MovesCountWeighingsAndASeventhBarCountsNone)
{
    StartPlay();
    ASSERT_TRUE(Settle());
    // The empty pan at the start is much lighter than any gold case.
    EXPECT_EQ(Reading(), "Much Lighter");
    for (int32_t bar = 0; bar < 6; ++bar)
        Select(WeightBarName("but_%02i", bar));
    EXPECT_EQ(m_Logic->m_WeighingsUsed, 6);
    EXPECT_EQ(m_Screen->GetPanWeight(), 1 + 3 + 5 + 7 + 11 + 13);
    EXPECT_EQ(m_Screen->GetBarNode(2)->GetMultiTextureFrame(), CWeightAndSeeScreen::kOnPanFrame);
    // Remembers how many sounds were played so far, so that only those after the refused click are
    // looked at.
    const size_t cues = m_Sound->m_Played.size();

    // The pan is full with six bars. The seventh is neither laid on nor counted, and its button
    // returns to kOver instead of staying selected.
    Select("but_07");
    EXPECT_EQ(m_Logic->m_WeighingsUsed, 6);
    EXPECT_FALSE(m_Screen->IsOnPan(7));
    EXPECT_EQ(m_Screen->GetBarButton(7)->GetState(), UIState::kOver);
    // The click's own sound aside, a refused bar plays no move cue.
    const std::vector<std::string> played = m_Sound->PlayedNames();
    // rfind with position 0 matches only at the start of the name, so this tests for the prefix.
    for (size_t i = cues; i < played.size(); ++i)
        EXPECT_EQ(played[i].rfind("wgt_", 0), std::string::npos) << played[i];

    // A bar taken off from the middle: the later ones move down, the last
    // slot's button hides.
    Select("but_02");
    // Taking a bar off is a weighing too: six laid on and one taken off make 7.
    EXPECT_EQ(m_Logic->m_WeighingsUsed, 7);
    const uint8_t left[6] = {0, 1, 3, 4, 5, CWeightAndSeeScreen::kEmpty};
    for (int32_t slot = 0; slot < 6; ++slot)
        EXPECT_EQ(m_Screen->GetPanBar(slot), left[slot]) << slot;
    EXPECT_EQ(m_Screen->GetPanButton(5)->GetState(), UIState::kHidden);
    EXPECT_EQ(m_Screen->GetPanNode(5)->GetState(), UIState::kHidden);
    // Off the pan, bar 2 shows its weight of 5 again in place of the on-pan frame.
    EXPECT_EQ(m_Screen->GetBarNode(2)->GetMultiTextureFrame(),
              CWeightAndSeeScreen::GetWeightFrame(5));

    // A pan slot's button takes its bar off.
    Select("but_scale_00");
    EXPECT_EQ(m_Logic->m_WeighingsUsed, 8);
    EXPECT_FALSE(m_Screen->IsOnPan(0));
    auto* guesses = dynamic_cast<C3DUITextField*>(
        m_Screen->GetGameGroup()->FindElementByName("textfield_guesses"));
    ASSERT_NE(guesses, nullptr);
    // The first round allows 30 weighings and 8 are used, which leaves 22.
    EXPECT_EQ(guesses->GetLineText(0), "Guesses: 22");
}

TEST_F(WeightAndSeeBoard, AMatchedPanCountsOnlyWithTheBeamAtRestNearLevel)
{
    StartPlay();
    // The case is given the weight of bar 4, which is 11, so that this single bar matches it.
    m_Screen->SetGoldCaseWeight(float(CWeightAndSeeScreen::GetStandardWeight(4)));
    Select("but_04");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Reading(), "Weight Matched");
    const float length = Beam()->GetCurrentSequenceLength();
    ASSERT_GT(length, 0.0f);
    // The beam's tilt is a position in its animation: halfway through the sequence is level.
    EXPECT_NEAR(Beam()->GetCurrentAnimTime() / length, 0.5f, 0.05f);
    struct Case
    {
        float position, speed;
        bool balanced;
    };
    // Level means within 0.05 of the middle, both ends included: 0.45 and 0.55 pass, 0.44 and 0.56
    // do not. Movement in either direction refuses a level beam, and rest at the end of the swing
    // is not enough.
    const Case cases[] = {{0.45f, 0, true},  {0.55f, 0, true},     {0.5f, 0, true},
                          {0.44f, 0, false}, {0.56f, 0, false},    {0.5f, 0.35f, false},
                          {1.0f, 0, false},  {0.5f, -0.35f, false}};
    for (const Case& c : cases)
    {
        // Position and speed are set by hand and read back without a tick between, since a tick
        // could move the beam away from the values under test.
        Beam()->SetCurrentAnimTime(c.position * length);
        Beam()->SetCurrentAnimSpeed(c.speed);
        EXPECT_EQ(m_Screen->IsBalanced(), c.balanced) << c.position << " at speed " << c.speed;
    }
    // Level, at rest, but the pan does not match.
    Beam()->SetCurrentAnimTime(0.5f * length);
    Beam()->SetCurrentAnimSpeed(0.0f);
    m_Screen->SetGoldCaseWeight(12.0f);
    EXPECT_FALSE(m_Screen->IsBalanced());
}

TEST_F(WeightAndSeeBoard, ABalancedScalePaysTheCaseOnceTheNoticeClosesAndASecondPasses)
{
    StartPlay();
    m_Screen->SetGoldCaseWeight(float(CWeightAndSeeScreen::GetStandardWeight(6)));
    Select("but_06");
    ASSERT_TRUE(RunTo(CWeightAndSeeLogic::kPhaseBalanced, 200));
    EXPECT_EQ(m_Screen->GetBarButton(0)->GetState(), UIState::kDisabled);
    EXPECT_EQ(HighlightState("node_hilight_upper"), UIState::kNormal);
    auto* notice = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->m_Args.m_Kind, CWeightAndSeeLogic::kOfferKind);
    EXPECT_EQ(notice->m_Args.m_Amount, 10000.0f);
    EXPECT_EQ(notice->m_Args.m_Text, CWeightAndSeeLogic::kOfferText);
    // Two seconds of ticks with the notice still open: the wait before the payment must not run
    // until it is closed.
    Run(60);
    EXPECT_EQ(m_Logic->GetPhase(), CWeightAndSeeLogic::kPhaseBalanced);
    m_World->ClosePopup();
    Run(25); // 0.83 s
    EXPECT_EQ(m_Logic->GetPhase(), CWeightAndSeeLogic::kPhaseBalanced);
    // The 25 ticks before and up to 10 more reach 1.17 s, so the one-second mark must fall in this
    // stretch.
    ASSERT_TRUE(RunTo(CWeightAndSeeLogic::kPhaseEnd, 10));
    EXPECT_EQ(m_Logic->m_ResultCode, CWeightAndSeeLogic::kResultWon);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 10000.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 10000.0f);
}

TEST_F(WeightAndSeeBoard, ReachingTheLimitLosesEvenWhenTheScaleBalancesInThatFrame)
{
    StartPlay();
    m_Screen->SetGoldCaseWeight(float(CWeightAndSeeScreen::GetStandardWeight(3)));
    m_Screen->AddToPan(3);
    // The beam comes to rest level while the rules wait (only the screen
    // ticks); then the move that reaches the limit lands in the same frame.
    for (int i = 0; i < 200 && !m_Screen->IsBalanced(); ++i)
        m_Screen->Tick(1.0f / 30.0f);
    ASSERT_TRUE(m_Screen->IsBalanced());
    // Now the level scale and the used-up limit both hold for the same tick of the rules, so the
    // outcome shows which of them is decided first.
    m_Logic->m_WeighingsUsed = int8_t(m_Logic->GetWeighingLimit());
    m_Logic->Tick(1.0f / 30.0f);
    EXPECT_EQ(m_Logic->GetPhase(), CWeightAndSeeLogic::kPhaseOutOfWeighings);
    EXPECT_EQ(m_Logic->m_ResultCode, CWeightAndSeeLogic::kResultOutOfWeighings);
    EXPECT_EQ(m_Logic->m_bLost, 1);
    // The loss also empties the case, so the end of the round has nothing to pay out.
    EXPECT_EQ(m_Logic->GetGoldCaseValue(), 0.0f);
    EXPECT_EQ(m_World->GetPopupCount(), 0) << "no notice of a prize";
    ASSERT_TRUE(RunTo(CWeightAndSeeLogic::kPhaseEnd, 50));
    EXPECT_EQ(m_Logic->m_ResultCode, CWeightAndSeeLogic::kResultOutOfWeighings);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
}

TEST_F(WeightAndSeeBoard, TheSkipWordWinsTheRoundInPlayButNotTheNextOneWhenTypedBetween)
{
    StartPlay();
    // Hands the word to the screen letter by letter as typed-key events, the character travelling
    // in m_Y as a float. The rules act on it in a later tick, hence the Run(1) after the first
    // call.
    const auto typeSkipWord = [this]
    {
        for (const char* c = CFairpickScreen::kSkipWord; *c; ++c)
        {
            CInputEvent event;
            event.m_Control = kTypedKeyControl;
            event.m_Y = float(*c);
            m_Screen->WatchSkipWord(event);
        }
    };
    typeSkipWord();
    Run(1);
    ASSERT_EQ(m_Logic->GetPhase(), CWeightAndSeeLogic::kPhaseBalanced);
    m_World->ClosePopup();
    // Typed again while the case is paid: the next round starts as usual.
    typeSkipWord();
    ASSERT_TRUE(RunTo(CWeightAndSeeLogic::kPhaseEnd, 60));
    EXPECT_EQ(m_Logic->m_RoundWinnings, 10000.0f);
    // The round's results (and between tournament rounds the offer to
    // stop) answered as they come.
    for (int i = 0; i < 300; ++i)
    {
        // Round indices count from zero, so 1 is the second round. Popups are closed as they
        // appear, because an open one would hold the game up; 300 ticks bound the wait.
        if (m_Logic->m_RoundIndex == 1 && m_Logic->GetPhase() == CWeightAndSeeLogic::kPhasePlay)
            break;
        if (m_World->GetPopupCount() > 0)
            m_World->ClosePopup();
        Run(1);
    }
    ASSERT_EQ(m_Logic->m_RoundIndex, 1);
    ASSERT_EQ(m_Logic->GetPhase(), CWeightAndSeeLogic::kPhasePlay);
    // A word remembered from the pause would win the new round in its first ticks; five of them
    // must leave it in play.
    Run(5);
    EXPECT_EQ(m_Logic->GetPhase(), CWeightAndSeeLogic::kPhasePlay);
}

TEST_F(WeightAndSeeBoard, TheLastRoundIsAnnouncedBeforeItsBarsAreLaidOut)
{
    StartGame(4, &CWeightAndSeeLogic::GetWeightAndSeeScreen);
    // The game starts in its first round, so the index is moved to the last one and the round
    // started again, without playing the five before it.
    m_Logic->m_RoundIndex = 5;
    m_Logic->StartRound();
    ASSERT_TRUE(RunTo(CWeightAndSeeLogic::kPhaseSetUp));
    Run(5);
    EXPECT_EQ(m_Logic->GetPhase(), CWeightAndSeeLogic::kPhaseSetUp);
    auto* message = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->m_Args.m_Text, CWeightAndSeeLogic::kLastRoundText);
    // A weight of 0 shows that the case has not been drawn while the message is open.
    EXPECT_EQ(m_Screen->GetGoldCaseWeight(), 0.0f);
    m_World->ClosePopup();
    ASSERT_TRUE(RunTo(CWeightAndSeeLogic::kPhasePlay, 5));
    // Seven odd weights give an odd sum. A case still undrawn, at 0, would fail here too.
    EXPECT_EQ(int32_t(m_Screen->GetGoldCaseWeight()) % 2, 1);
    EXPECT_EQ(m_Logic->GetWeighingLimit(), 10);
}

// The whole game through the input manager, from the rules' OK.
class WeightAndSeeGame : public minigame_test::MiniGamePlay
{
protected:
    // Returns null when the instructions' OK could not be pressed or when the running game is
    // another one, so callers must check the result before using it.
    CWeightAndSeeLogic* StartFromInstructions()
    {
        CloseMainMenu();
        // Practice has no offer to stop between rounds, which is why the test below answers only
        // the results there. It is set before the instructions' OK starts the game.
        m_pWorld->m_bPractice = 1;
        if (!PressInstructionsOk(CWeightAndSeeLogic::kGameType, "CWeightAndSeeScreen"))
            return nullptr;
        return dynamic_cast<CWeightAndSeeLogic*>(m_pWorld->GetCurrentLogic());
    }
    // The beam's colour at a game-screen point.
    static bool IsBeamColour(uint32_t rgb)
    {
        // A yellowish tone: strong red, fair green, little blue. 0xC8A032 (200, 160, 50) passes,
        // while white fails on its blue.
        return ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 8) & 0xFF) > 100 && (rgb & 0xFF) < 100;
    }
};

TEST_F(WeightAndSeeGame, EveryRoundBalancedFromTheDrawnWeights)
{
    CWeightAndSeeLogic* logic = StartFromInstructions();
    ASSERT_NE(logic, nullptr);
    CWeightAndSeeScreen* screen = logic->GetWeightAndSeeScreen();
    const float prizes[6] = {10000, 50000, 100000, 500000, 750000, 1000000};
    float total = 0.0f;
    for (int32_t round = 0; round < 6; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        // The last round waits behind its message, so without this OK the play phase would not be
        // reached.
        if (round == 5)
        {
            ASSERT_TRUE(m_Driver.WaitForLayer("CMessage", 300));
            ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        }
        ASSERT_TRUE(WaitForPhase(*logic, CWeightAndSeeLogic::kPhasePlay, 300));
        EXPECT_EQ(FieldText("ButG_Main", "textfield_Rounds"), "Round " + std::to_string(round + 1));
        // The bars are worked out from the weight actually drawn, so the test does not depend on a
        // seed. In the last round the weight is odd, so only an odd number of bars, at most five,
        // can match it.
        const std::vector<int32_t> bars =
            WeightMatchingBars(*screen, int32_t(screen->GetGoldCaseWeight()));
        ASSERT_FALSE(bars.empty()) << "no bars weigh " << screen->GetGoldCaseWeight();
        if (round == 0)
        {
            // The beam rests with the case's side down: above its level
            // place (centred 220 pixels down), none of it there.
            m_Driver.MoveMouse(5, 5);
            testing_support::CFramePicture picture = m_Driver.CaptureFrame();
            ASSERT_FALSE(picture.IsEmpty());
            int32_t raised = 0;
            // Looks down one column of the picture, x = 520: rows 160 to 204 must hold at least 8
            // beam pixels, rows 214 to 226 round the level place none.
            for (int32_t y = 160; y < 205; ++y)
                raised += IsBeamColour(picture.At(520, y)) ? 1 : 0;
            int32_t level = 0;
            for (int32_t y = 214; y <= 226; ++y)
                level += IsBeamColour(picture.At(520, y)) ? 1 : 0;
            EXPECT_GE(raised, 8);
            EXPECT_EQ(level, 0);
        }
        for (int32_t bar : bars)
            ASSERT_TRUE(m_Driver.Click("ButG_Main", WeightBarName("but_%02i", bar), screen));
        // Each bar is laid on once and none is taken off, so the weighings used equal the number
        // of bars.
        EXPECT_EQ(logic->m_WeighingsUsed, int8_t(bars.size()));
        ASSERT_TRUE(WaitForPhase(*logic, CWeightAndSeeLogic::kPhaseBalanced, 300));
        // The field is looked up on the game's own screen by name, as the offer may already be the
        // top layer.
        auto* reading = dynamic_cast<C3DUITextField*>(
            m_Driver.FindElement("ButG_Main", "textfield_Weight", screen));
        ASSERT_NE(reading, nullptr);
        EXPECT_EQ(reading->GetLineText(0), "Weight Matched");
        ASSERT_TRUE(m_Driver.WaitForLayer("COffer", 60));
        m_Driver.RunFrames(10); // the single button comes up
        ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_continue"));
        ASSERT_TRUE(WaitForPhase(*logic, CWeightAndSeeLogic::kPhaseEnd, 200));
        EXPECT_EQ(logic->m_ResultCode, CWeightAndSeeLogic::kResultWon);
        EXPECT_EQ(logic->m_RoundWinnings, prizes[round]);
        // The total carries over the rounds: after the third it is 10000 + 50000 + 100000 =
        // 160000, after the last 2410000. Whole amounts of this size are exact in a float, so they
        // can be compared for equality.
        total += prizes[round];
        EXPECT_EQ(logic->m_GameTotal, total);
        // Results are shown between rounds only; after the sixth the closing question comes up
        // instead.
        if (round < 5)
        {
            ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 200));
            ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        }
    }
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 200));
    // Both sides of each search are squeezed, so the field's line breaks cannot hide a sentence or
    // an amount.
    const std::string end = WeightSqueezed(FieldText("ButG_Main", "textfield_bulletPoints"));
    EXPECT_NE(end.find(WeightSqueezed("You win the amount that was in the case!")),
              std::string::npos)
        << end;
    EXPECT_NE(end.find(WeightSqueezed(Money(total))), std::string::npos) << end;
    // Declining the closing question leads back to the case selection.
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_No"));
    EXPECT_TRUE(m_Driver.WaitForLayer("CBriefcaseSelect", 200));
}
