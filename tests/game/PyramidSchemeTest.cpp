// PyramidScheme: the rules on their own (placements, clicks, the board),
// then logic and screen on the generated board, then a won level and a
// bust played headless through the input manager.
#include "core/InputEvent.h"
#include "core/Localization.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/PyramidSchemeLogic.h"
#include "game/screens/PyramidSchemeScreen.h"
#include "mesh/MeshInstance.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/MiniGamePlay.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UINode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace
{
using Pyramid = CPyramidSchemeLogic;

// The format must hold exactly one integer conversion: "but_%02i" with 9 gives "but_09". The
// buffer takes 31 characters and the closing zero, and snprintf cuts what is longer. The longest
// name built here, from "Node_Dealboard_%02i_H", has 19.
std::string PyramidElementName(const char* format, int32_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// A level set up without a world (no screen): the rules alone.
void StartPyramidLevel(Pyramid& logic, int32_t roundIndex)
{
    // The index counts from 0 to 5 and is set first, because StartRound sizes the pyramid and the
    // board by it.
    logic.m_RoundIndex = int8_t(roundIndex);
    logic.StartRound();
}

// The result is compared with the screen's score field, so the flags must give the same look as
// the score there. The extra byte holds the closing zero.
std::string PyramidMoney(float amount)
{
    char text[kMaxMoneyTextLength + 1];
    FormatMoney(text, amount, false, true, true, -1);
    return text;
}

// Lets a sentence be looked for in a text field whatever line breaks and spaces the field put into
// it. The cast is needed because isspace is undefined for negative char values.
std::string PyramidWithoutSpaces(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}
} // namespace

TEST(PyramidSchemeRules, ANumberMustCoverBothBricksBelowExceptOnTheLevelsBottomRow)
{
    // Each case puts two numbers below a position and asks whether one more number may go on top.
    // The number must reach the larger of the two: over 70 and 30, 70 passes while 69 and 30 are
    // refused. In a level's bottom row the numbers below do not count.
    struct Case
    {
        int32_t round;
        int32_t position;
        int32_t left, right; // the bricks below the position
        int32_t number;
        bool legal;
    };
    const Case cases[] = {
        // The first brick of each level lies in its bottom row: anything goes,
        // whatever a larger pyramid's brick below would hold.
        {0, 2, 500, 500, 10, true},
        {1, 5, 500, 500, 10, true},
        {2, 9, 500, 500, 10, true},
        {3, 14, 500, 500, 10, true},
        {4, 20, 500, 500, 10, true},
        {5, 27, 0, 0, 10, true},
        // The last brick of the round-0 bottom row and the round-5 one.
        {0, 1, 500, 500, 10, true},
        {5, 21, 0, 0, 10, true},
        // Above the bottom row: equal to one below is enough ...
        {0, 0, 70, 30, 70, true},
        {0, 0, 30, 70, 70, true},
        {3, 7, 40, 40, 40, true},
        // ... one below either is refused.
        {0, 0, 70, 30, 69, false},
        {0, 0, 70, 30, 30, false},
        {0, 0, 30, 70, 60, false},
        {5, 0, 120, 110, 110, false},
        {5, 20, 250, 260, 260, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "round " << c.round << ", brick " << c.position << ", number " << c.number);
        Pyramid logic;
        StartPyramidLevel(logic, c.round);
        // The bricks below i are i + w and i + w + 1, with w the width of i's own row. Brick 7
        // lies in the row 6 to 9, so w is 4 and it rests on 11 and 12. For brick 2 in round 0
        // these are 4 and 5, outside that level's three bricks, so their 500 must not matter.
        const int32_t w = Pyramid::GetRowWidth(c.position);
        logic.SetBrickValue(c.position + w, c.left);
        logic.SetBrickValue(c.position + w + 1, c.right);
        // IsLegalPlay judges the number for the current placement position. StartRound leaves that
        // at the level's last brick, so the case's own position is set after it.
        logic.SetPlacement(c.position, 0);
        EXPECT_EQ(logic.IsLegalPlay(c.number), c.legal);
    }
}

TEST(PyramidSchemeRules, RowsAndBricksBelowFollowTheNumberingFromTheApex)
{
    // Each brick above the bottom row rests on i + w and i + w + 1, which
    // must be neighbours in the next row.
    for (int32_t brick = 0; brick < 21; ++brick)
    {
        // The 21 bricks from 0 to 20 are those with a row below them in the largest pyramid. Brick
        // 5 ends the row 3 to 5, so w is 3 and it rests on 8 and 9, both in the row of width 4. A
        // step that ran over the row's end would show another width.
        const int32_t w = Pyramid::GetRowWidth(brick);
        EXPECT_EQ(Pyramid::GetRowWidth(brick + w), w + 1) << brick;
        EXPECT_EQ(Pyramid::GetRowWidth(brick + w + 1), w + 1) << brick;
    }
    EXPECT_EQ(Pyramid::GetRowWidth(27), 7);
    // The position falls to -1 once the apex is filled, so the width must be defined there too.
    EXPECT_EQ(Pyramid::GetRowWidth(-1), 1);
    // Round r has r + 2 rows, 15 + 3r panels and 3 + r / 2 picks, the division rounded down. For
    // round 3 that is 1 + 2 + 3 + 4 + 5 = 15 bricks, 24 panels and 4 picks.
    const int32_t bricks[6] = {3, 6, 10, 15, 21, 28};
    const int32_t panels[6] = {15, 18, 21, 24, 27, 30};
    const int32_t picks[6] = {3, 3, 4, 4, 5, 5};
    for (int32_t round = 0; round < 6; ++round)
    {
        Pyramid logic;
        StartPyramidLevel(logic, round);
        EXPECT_EQ(logic.GetBrickTotal(), bricks[round]) << round;
        EXPECT_EQ(logic.GetPanelTotal(), panels[round]) << round;
        EXPECT_EQ(logic.GetPicksPerTurn(), picks[round]) << round;
        // Bricks are filled from the highest number down to the apex, so a level starts at its
        // last brick.
        EXPECT_EQ(logic.GetPlacementPosition(), bricks[round] - 1) << round;
    }
}

TEST(PyramidSchemeRules, TheBoardHoldsOneOfTwoNumbersForEachRankShuffled)
{
    for (uint32_t seed : {1u, 7u, 99u})
        for (int32_t round : {0, 5})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << round);
            // The seed must be set before the level starts, because the numbers are drawn and
            // shuffled there. Fixed seeds make the check for a shuffled order below repeatable.
            EngineSrand(seed);
            Pyramid logic;
            StartPyramidLevel(logic, round);
            const int32_t n = logic.GetPanelTotal();
            std::vector<int32_t> values;
            for (int32_t i = 0; i < n; ++i)
            {
                values.push_back(logic.GetPanelValue(i));
                EXPECT_FALSE(logic.IsPanelTaken(i));
            }
            // Before the shuffle panel k held 10(k + 1) or 10(k + 2), in
            // rising order: sorted, the values give that list back.
            std::vector<int32_t> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            // The most panel k can hold, 10(k + 2), is the least panel k + 1 can hold, so the
            // unshuffled list never falls. Two panels may share a number: 20 for k = 0 and 20 for
            // k = 1. In round 0 the last panel, k = 14, holds 150 or 160.
            for (int32_t k = 0; k < n; ++k)
                EXPECT_TRUE(sorted[size_t(k)] == 10 * (k + 1) || sorted[size_t(k)] == 10 * (k + 2))
                    << k << ": " << sorted[size_t(k)];
            EXPECT_NE(sorted, values) << "the board was not shuffled";
        }
}

TEST(PyramidSchemeRules, APanelIsSelectedOnlyWhenTheTurnCanTakeIt)
{
    // `pending` is the selection already waiting when the click comes, -1 for none. While picking,
    // a panel must be on the level's board, not yet picked, and within the turn's number of picks.
    // While placing the rule turns round: only the turn's own picks are accepted. In the other
    // phases listed here clicks are refused.
    struct Case
    {
        const char* what;
        int32_t phase;
        std::initializer_list<int32_t> picks;
        int32_t pending;
        int32_t panel;
        bool taken;
    };
    const Case cases[] = {
        {"a free panel while picking", Pyramid::kPhasePicking, {4}, -1, 5, true},
        {"a panel picked before", Pyramid::kPhasePicking, {4}, -1, 4, false},
        {"a fourth pick of three", Pyramid::kPhasePicking, {1, 2, 3}, -1, 5, false},
        {"a click while one is pending", Pyramid::kPhasePicking, {}, 7, 5, false},
        {"a panel beyond the level's board", Pyramid::kPhasePicking, {}, -1, 15, false},
        {"a negative panel", Pyramid::kPhasePicking, {}, -1, -1, false},
        {"a click while a panel opens", Pyramid::kPhasePicked, {1}, -1, 5, false},
        {"one of the turn's picks while placing", Pyramid::kPhasePlacing, {1, 2, 3}, -1, 2, true},
        {"another panel while placing", Pyramid::kPhasePlacing, {1, 2, 3}, -1, 5, false},
        {"a click during the row clearing", Pyramid::kPhaseClearRows, {}, -1, 5, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Pyramid logic;
        StartPyramidLevel(logic, 0);
        // The state is forced after StartPyramidLevel, so that each case starts from a fresh level
        // of round 0 with 15 panels and three picks a turn.
        logic.SetPicks(c.picks);
        logic.m_Phase = c.phase;
        logic.m_Selection = c.pending;
        EXPECT_EQ(logic.SelectPanel(c.panel), c.taken);
        // A refused click must not disturb the one that waits: with 7 pending, a click on 5 leaves
        // 7 in m_Selection.
        EXPECT_EQ(logic.m_Selection, c.taken ? c.panel : c.pending);
    }
}

TEST(PyramidSchemeRules, PicksAreLowWhenEachIsASmallShareOfTheBestLeft)
{
    // The limit is the width of the placement's row over the level's bricks, times the best number
    // left on the board, and every pick must stay within it. At position 27 that is 7 / 28 of 300,
    // or 75, so a pick of 70 is low and one of 80 is not. With panel 29 picked the best left is
    // 290 and the limit 72.5, which the pick of 300 itself exceeds.
    struct Case
    {
        int32_t position; // in round 5: 28 bricks
        std::initializer_list<int32_t> picks;
        bool low;
    };
    // The board: panel i holds 10(i + 1); the best left is 300 unless taken.
    const Case cases[] = {
        // The bottom row: 7 / 28 = 0.25 of 300 is 75.
        {27, {0, 1, 6}, true},  // 10, 20, 70
        {27, {0, 1, 7}, false}, // 80
        {27, {29, 0}, false},   // the best panel is a pick: 290 is best left
        {0, {0}, true},         // the apex: 1 / 28 of 300 is 10.7
        {0, {1}, false},        {20, {0, 1, 2, 3}, true} // 6 / 28 of 300 is 64
    };
    for (const Case& c : cases)
    {
        Pyramid logic;
        StartPyramidLevel(logic, 5);
        // The level was dealt shuffled numbers when it started, so the known ones are written over
        // them afterwards.
        for (int32_t i = 0; i < Pyramid::kPanelCount; ++i)
            logic.SetPanelValue(i, 10 * (i + 1));
        logic.SetPlacement(c.position, 0);
        logic.SetPicks(c.picks);
        EXPECT_EQ(logic.ArePicksLow(), c.low) << "position " << c.position;
    }
    // Nothing left on the board: never low.
    Pyramid logic;
    StartPyramidLevel(logic, 0);
    // With each panel taken there is no best number to take a share of, and the answer must be
    // false even with a pick in hand.
    for (int32_t i = 0; i < logic.GetPanelTotal(); ++i)
        logic.SetPanelTaken(i, true);
    logic.SetPicks({0});
    EXPECT_FALSE(logic.ArePicksLow());
}

namespace
{
// Runs the logic together with its screen but without the mouse: tests call SelectPanel or set
// button states, step frames with Run and RunTo, and read back the screen's elements. The helpers
// take the logic's numbering of panels and bricks and turn it into mesh numbers for the lookup.
class PyramidSchemeTest : public fairpick_test::CBareGameTest<Pyramid, CPyramidSchemeScreen>
{
protected:
    void SetUp() override { StartGame(19, &Pyramid::GetPyramidScreen); }

    // Gives null when the screen has no manager, when the name is not found, or when the element
    // found is not a group.
    C3DUIButtonGroup* Group(const char* name) const
    {
        C3DUIManager* manager = m_Screen->Get3DUIManager();
        return manager ? dynamic_cast<C3DUIButtonGroup*>(manager->FindElementByNameAnyDepth(name))
                       : nullptr;
    }
    // The search stays in one named group, because the flipboard and the pyramid both have
    // elements such as "textfield_09".
    C3DUIElement* Element(const char* group, const std::string& name) const
    {
        C3DUIButtonGroup* container = Group(group);
        return container ? container->FindElementByName(name.c_str()) : nullptr;
    }
    std::string Text(const char* group, const std::string& name) const
    {
        auto* field = dynamic_cast<C3DUITextField*>(Element(group, name));
        if (!field)
            return "<none>";
        std::string text;
        for (uint32_t i = 0; i < field->GetLineCount(); ++i)
            text += (i ? "\n" : "") + field->GetLineText(i);
        return text;
    }
    // The button's name carries the mesh number, not the logic's: panel 0 is "but_09".
    C3DUIElement* PanelButton(int32_t panel) const
    {
        return Element(
            "ButG_Main",
            PyramidElementName("but_%02i", CPyramidSchemeScreen::GetPanelMeshNumber(panel)));
    }
    C3DUIElement* PanelNode(int32_t panel) const
    {
        return Element("ButG_Main",
                       PyramidElementName("Node_Dealboard_%02i",
                                          CPyramidSchemeScreen::GetPanelMeshNumber(panel)));
    }
    C3DUIElement* BrickNode(int32_t brick) const
    {
        return Element(
            "butg_pyramid",
            PyramidElementName("Node_%02i", CPyramidSchemeScreen::GetBrickMeshNumber(brick)));
    }
    // Frame 0 is a brick outside the level, 1 an empty one, 2 a filled one, and 3 to 19 are the
    // pulse of the bricks under the current placement. A brick that is not found gives -1, which
    // matches none of these.
    int32_t BrickFrame(int32_t brick) const
    {
        C3DUIElement* node = BrickNode(brick);
        return node ? int32_t(node->GetMultiTextureFrame()) : -1;
    }

    // Opens the panels one click at a time, as the screen passes them on.
    void Pick(std::initializer_list<int32_t> panels)
    {
        // SelectPanel refuses a click while the panel before is still opening, so each pick first
        // waits for the picking phase. The single frame afterwards lets the logic take the
        // selection. A failed ASSERT leaves only this helper, so callers check HasFatalFailure
        // themselves.
        for (int32_t panel : panels)
        {
            ASSERT_TRUE(RunTo(Pyramid::kPhasePicking, 200)) << "panel " << panel;
            ASSERT_TRUE(m_Logic->SelectPanel(panel)) << "panel " << panel;
            Run(1);
        }
    }
    // Places a pick and waits for what follows.
    void Place(int32_t panel)
    {
        // The placing phase comes only after the turn's last pick has opened and if at least one
        // pick fits. The panel must be one of the turn's picks, or SelectPanel refuses it.
        ASSERT_TRUE(RunTo(Pyramid::kPhasePlacing, 200));
        ASSERT_TRUE(m_Logic->SelectPanel(panel));
        Run(1);
    }
    // Starts the level of the round index and runs to its first pick.
    void StartLevel(int32_t roundIndex)
    {
        // The index must be written before StartRound, which builds the level from it. This also
        // works in the middle of a game, and the tests use it to jump between levels.
        m_Logic->m_RoundIndex = int8_t(roundIndex);
        m_Logic->StartRound();
        ASSERT_TRUE(RunTo(Pyramid::kPhasePicking, 400));
    }
    // Feeds the word to the screen as typed keys, with the character code in m_Y. No frame passes
    // in here, so the caller has to run one before it looks for the effect.
    void TypeSkipWord()
    {
        CInputEvent key;
        key.m_Control = kTypedKeyControl;
        for (const char* c = CFairpickScreen::kSkipWord; *c; ++c)
        {
            key.m_Y = float(*c);
            m_Screen->WatchSkipWord(key);
        }
    }
};
} // namespace

TEST_F(PyramidSchemeTest, PanelsAndBricksFindTheirMeshElementsEachInItsOwnGroup)
{
    // The pairs fit mesh = 10(p % 3) + 9 - p / 3: three neighbouring panels lie in three different
    // tens, and each further three count down by one. Panel 14 gives 20 + 9 - 4 = 25.
    const int32_t panels[][2] = {{0, 9}, {1, 19}, {2, 29}, {3, 8}, {29, 20}, {14, 25}};
    for (const auto& [panel, mesh] : panels)
        EXPECT_EQ(CPyramidSchemeScreen::GetPanelMeshNumber(panel), mesh) << panel;
    // Thirty panels must reach thirty different mesh numbers, or two panels would share a button.
    // GetMeshPanel must lead back from each, since a click arrives with the mesh's number.
    std::vector<bool> seen(30, false);
    for (int32_t panel = 0; panel < 30; ++panel)
    {
        const int32_t mesh = CPyramidSchemeScreen::GetPanelMeshNumber(panel);
        ASSERT_GE(mesh, 0);
        ASSERT_LT(mesh, 30);
        EXPECT_FALSE(seen[size_t(mesh)]) << mesh;
        seen[size_t(mesh)] = true;
        EXPECT_EQ(CPyramidSchemeScreen::GetMeshPanel(mesh), panel);
    }
    // Each row is mirrored: brick 3, the first of the row 3 to 5, is mesh brick 5, and 24, the
    // middle of the row 21 to 27, stays itself. Mirroring twice gives the start again, so the
    // pairs hold in both directions.
    const int32_t bricks[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 5}, {21, 27}, {27, 21}, {24, 24}};
    for (const auto& [mesh, brick] : bricks)
        EXPECT_EQ(CPyramidSchemeScreen::GetBrickMeshNumber(mesh), brick) << mesh;

    // A panel's number and a brick's number land in the fields of the mesh
    // numbers, each in its own group, though both groups use the same names.
    m_Screen->SetPanelText(0, "77");
    // Brick 27 is mesh brick 21, and brick 0 stays 0. The checks below also read the fields of the
    // same names in the other group, which must have stayed blank.
    m_Screen->SetBrick(27, 2, "55");
    m_Screen->SetBrick(0, 2, "66");
    EXPECT_EQ(Text("ButG_dealBoard", "textfield_09"), "77");
    EXPECT_EQ(Text("butg_pyramid", "textfield_21"), "55");
    EXPECT_EQ(Text("butg_pyramid", "textfield_09"), " ");
    EXPECT_EQ(Text("ButG_dealBoard", "textfield_21"), " ");
    EXPECT_EQ(Text("ButG_dealBoard", "textfield_00"), " ");
    EXPECT_EQ(Text("butg_pyramid", "textfield_00"), "66");
    EXPECT_EQ(BrickFrame(27), 2);
    C3DUIElement* node21 = Element("butg_pyramid", "Node_21");
    ASSERT_NE(node21, nullptr);
    EXPECT_EQ(node21->GetMultiTextureFrame(), 2u);
}

TEST_F(PyramidSchemeTest, ALevelStartsWithItsRowsItsBoardItsPromptAndItsFrame)
{
    struct Case
    {
        int32_t round;
        const char* prompt;
        bool frameShown;
    };
    const Case cases[] = {
        {0, "Pick 3 panels from the flipboard above.", true},
        {3, "Pick 4 panels from the flipboard above.", true},
        {5, "Pick 5 panels from the flipboard above.", false},
    };
    // The three levels run one after another on the same screen, so the larger ones also show that
    // panels and bricks hidden by a smaller level come back.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "round " << c.round);
        StartLevel(c.round);
        // Prompts and the score change in place: the board clears the frame
        // before it draws, so the old text does not show through.
        EXPECT_TRUE(m_Screen->GetClearBeforeDrawing());
        const int32_t bricks = Pyramid::GetLevelBricks(c.round);
        const int32_t panels = Pyramid::GetLevelPanels(c.round);
        // All 28 bricks are checked, not just the level's own. In round 0 bricks 0 to 2 show the
        // empty look and 3 to 27 the one for outside the pyramid.
        for (int32_t brick = 0; brick < Pyramid::kBrickCount; ++brick)
        {
            EXPECT_EQ(BrickFrame(brick), brick < bricks ? 1 : 0) << "brick " << brick;
            EXPECT_EQ(Text("butg_pyramid",
                           PyramidElementName("textfield_%02i",
                                              CPyramidSchemeScreen::GetBrickMeshNumber(brick))),
                      " ")
                << "brick " << brick;
        }
        // In round 3 panels 0 to 23 show their numbers and can be clicked, while 24 to 29 are
        // blank, hidden and on frame 3.
        for (int32_t panel = 0; panel < Pyramid::kPanelCount; ++panel)
        {
            const std::string text =
                Text("ButG_dealBoard",
                     PyramidElementName("textfield_%02i",
                                        CPyramidSchemeScreen::GetPanelMeshNumber(panel)));
            ASSERT_NE(PanelButton(panel), nullptr);
            if (panel < panels)
            {
                EXPECT_EQ(text, std::to_string(m_Logic->GetPanelValue(panel))) << panel;
                EXPECT_EQ(PanelButton(panel)->GetState(), UIState::kNormal) << panel;
                EXPECT_EQ(PanelNode(panel)->GetMultiTextureFrame(), 0u) << panel;
            }
            else
            {
                EXPECT_EQ(text, " ") << panel;
                EXPECT_EQ(PanelButton(panel)->GetState(), UIState::kHidden) << panel;
                EXPECT_EQ(PanelNode(panel)->GetMultiTextureFrame(), 3u) << panel;
            }
        }
        EXPECT_EQ(Text("ButG_Main", "textfield_description"), c.prompt);
        EXPECT_EQ(Text("ButG_Main", "textfield_round"), "Round " + std::to_string(c.round + 1));
        EXPECT_EQ(Text("ButG_Main", "textfield_score"), PyramidMoney(0));
        // The frame around the level's pyramid has one picture for each of the first five rounds,
        // chosen by the round index. The sixth level, which uses the full pyramid, hides it.
        C3DUIElement* frame = Element("ButG_Main", "Node_frame");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetState(), c.frameShown ? UIState::kNormal : UIState::kHidden);
        if (c.frameShown)
        {
            EXPECT_EQ(frame->GetMultiTextureFrame(), uint32_t(c.round));
        }
    }
}

TEST_F(PyramidSchemeTest, ATurnPlacesOnePickPaysItAndReturnsTheOthersToTheBoard)
{
    ASSERT_TRUE(RunTo(Pyramid::kPhasePicking));
    Pick({4, 9, 12});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunTo(Pyramid::kPhasePlacing, 20));
    EXPECT_EQ(Text("ButG_Main", "textfield_description"),
              "Choose a green value to place on the pyramid.");
    for (int32_t panel : {4, 9, 12})
    {
        EXPECT_TRUE(m_Logic->IsPanelPicked(panel));
        // Frame 1 marks a panel picked in this turn. Frame 0 is one still on the board, 2 a pick
        // under the mouse, and 3 one outside the level.
        EXPECT_EQ(PanelNode(panel)->GetMultiTextureFrame(), 1u) << panel;
    }
    // The number is read before the panel is used up, to compare with the brick, the winnings and
    // the score afterwards.
    const int32_t value = m_Logic->GetPanelValue(9);
    Place(9);
    ASSERT_FALSE(HasFatalFailure());
    // Round 0 has three bricks, so the first number lands on brick 2 and the position moves to 1.
    // On the screen brick 2 is mesh brick 1, hence "textfield_01" below.
    EXPECT_EQ(m_Logic->GetBrickValue(2), value);
    EXPECT_EQ(m_Logic->GetPlacementPosition(), 1);
    EXPECT_EQ(m_Logic->m_RoundWinnings, float(value));
    EXPECT_EQ(Text("butg_pyramid", "textfield_01"), std::to_string(value));
    EXPECT_EQ(BrickFrame(2), 2);
    EXPECT_EQ(Text("ButG_Main", "textfield_score"), PyramidMoney(value));
    // The placed panel is used up; the other two go back to the board and
    // can be opened again in the next turn.
    EXPECT_EQ(PanelButton(9)->GetState(), UIState::kHidden);
    // Panel 9 is mesh panel 6, by 10 * 0 + 9 - 3.
    EXPECT_EQ(Text("ButG_dealBoard", "textfield_06"), " ");
    ASSERT_TRUE(RunTo(Pyramid::kPhasePicking, 20));
    EXPECT_TRUE(m_Logic->IsPanelTaken(9));
    for (int32_t panel : {4, 12})
    {
        EXPECT_FALSE(m_Logic->IsPanelTaken(panel)) << panel;
        EXPECT_EQ(PanelButton(panel)->GetState(), UIState::kNormal) << panel;
        EXPECT_EQ(PanelNode(panel)->GetMultiTextureFrame(), 0u) << panel;
    }
    EXPECT_EQ(m_Logic->GetPickedCount(), 0);
    // Panel 4 was a pick of the last turn. It is accepted again because the turn's end put it back
    // and emptied the list of picks.
    EXPECT_TRUE(m_Logic->SelectPanel(4));
}

TEST_F(PyramidSchemeTest, AnIllegalPlayShowsTheMessageCostsNothingAndKeepsThePicks)
{
    ASSERT_TRUE(RunTo(Pyramid::kPhasePicking));
    // Sets the game just before its last brick: the two bottom bricks are filled and the apex is
    // next. Of the picks 50, 70 and 90 the last two reach 70. At least one has to, or the turn
    // would end in a bust and the placing phase would not come.
    m_Logic->SetBrickValue(1, 70);
    m_Logic->SetBrickValue(2, 30);
    m_Logic->SetPlacement(0, 2);
    m_Logic->SetPanelValue(0, 50);
    m_Logic->SetPanelValue(1, 70);
    m_Logic->SetPanelValue(2, 90);
    Pick({0, 1, 2});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunTo(Pyramid::kPhasePlacing, 20));
    // The bricks under the apex pulse through frames 3 to 19, a step a tick.
    EXPECT_TRUE(m_Screen->IsPulsing(1));
    EXPECT_TRUE(m_Screen->IsPulsing(2));
    EXPECT_FALSE(m_Screen->IsPulsing(0));
    // The pulse has 17 frames, 3 to 19, so 20 samples hold a frame 3 wherever the pulse stands
    // when sampling starts. From there each sample must be one higher, up to 19 or to the end of
    // the samples.
    std::vector<int32_t> frames;
    for (int i = 0; i < 20; ++i)
    {
        Run(1);
        frames.push_back(BrickFrame(1));
        EXPECT_EQ(BrickFrame(2), BrickFrame(1));
    }
    const auto first = std::find(frames.begin(), frames.end(), 3);
    ASSERT_NE(first, frames.end());
    for (size_t i = 1; i < 17 && first + i < frames.end(); ++i)
        EXPECT_EQ(*(first + i), 3 + int32_t(i));
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(),
                            [](int32_t frame) { return frame >= 3 && frame <= 19; }));

    // Panel 0 holds 50, less than the 70 under the apex.
    ASSERT_TRUE(m_Logic->SelectPanel(0));
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), Pyramid::kPhaseIllegalPlay);
    // The cast gives null both when no popup is up and when it is of another type, so one check
    // covers both. The object keeps the class name and the arguments asked for, and these are what
    // the test reads.
    auto* message = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->m_ClassName, "CMessage");
    EXPECT_EQ(message->m_Args.m_Text, Pyramid::kIllegalPlayText);
    EXPECT_EQ(m_Logic->GetBrickValue(0), 0);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
    // Further frames must change nothing: the phase is left only when the popup is closed.
    Run(3);
    EXPECT_EQ(m_Logic->GetPhase(), Pyramid::kPhaseIllegalPlay);

    m_World->ClosePopup();
    ASSERT_TRUE(RunTo(Pyramid::kPhasePlacing, 5));
    // The refused selection has to be cleared, as SelectPanel turns down any click while one is
    // pending. The three picks stay, so the player chooses again among the same numbers.
    EXPECT_EQ(m_Logic->m_Selection, -1);
    EXPECT_EQ(m_Logic->GetPickedCount(), 3);
    // Equal to the larger brick below is a legal play; it fills the apex
    // and the pyramid.
    ASSERT_TRUE(m_Logic->SelectPanel(1));
    Run(1);
    EXPECT_EQ(m_Logic->GetBrickValue(0), 70);
    EXPECT_FALSE(m_Screen->IsPulsing(1));
    EXPECT_EQ(m_Logic->GetPhase(), Pyramid::kPhaseComplete);
    ASSERT_TRUE(RunTo(Pyramid::kPhaseRoundEnd, 200));
    EXPECT_EQ(m_Logic->m_ResultCode, Pyramid::kResultWin);
    // Only the 70 placed in this turn counts. The numbers put on bricks 1 and 2 by SetBrickValue
    // were not paid.
    EXPECT_EQ(m_Logic->m_GameTotal, 70.0f);
}

TEST_F(PyramidSchemeTest, PicksThatFitNowhereBustTheGame)
{
    ASSERT_TRUE(RunTo(Pyramid::kPhasePicking));
    // The total and the round's winnings start above zero, so that the zeros at the end prove that
    // a bust takes both.
    m_Logic->m_GameTotal = 900.0f;
    m_Logic->SetBrickValue(1, 70);
    m_Logic->SetBrickValue(2, 30);
    m_Logic->SetPlacement(0, 2);
    m_Logic->m_RoundWinnings = 100.0f;
    // All three numbers stay below the 70 under the apex, so the turn goes from the last pick to
    // the bust without a placing phase.
    for (const auto& [panel, value] : {std::pair{3, 40}, std::pair{4, 50}, std::pair{5, 60}})
        m_Logic->SetPanelValue(panel, value);
    Pick({3, 4, 5});
    ASSERT_FALSE(HasFatalFailure());
    Run(3);
    ASSERT_EQ(m_Logic->GetPhase(), Pyramid::kPhaseBust);
    const std::vector<std::string> played = m_Sound->PlayedNames();
    EXPECT_NE(std::find(played.begin(), played.end(), "h_pyr_lose"), played.end());
    EXPECT_NE(std::find(played.begin(), played.end(), "gen_bust"), played.end());
    // Three seconds of the bust, then the end of the game.
    Run(80);
    EXPECT_EQ(m_Logic->GetPhase(), Pyramid::kPhaseBust);
    ASSERT_TRUE(RunTo(Pyramid::kPhaseRoundEnd, 30));
    EXPECT_EQ(m_Logic->m_ResultCode, Pyramid::kResultBust);
    EXPECT_EQ(m_Logic->m_bLost, 1);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
}

TEST_F(PyramidSchemeTest, InTheLastLevelThePicksFallWithThePanelsLeft)
{
    // Round 5 has 30 panels and each brick placed uses up one. After 25 bricks 5 panels are left,
    // enough for a full turn. After 26 there are 4 and after 27 there are 3, and the turn asks for
    // no more than that.
    StartLevel(5);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(m_Logic->GetPicksPerTurn(), 5);
    const int32_t cases[][3] = {{25, 5, 5}, {26, 4, 4}, {27, 3, 3}};
    for (const auto& [placed, picks, shown] : cases)
    {
        // Position and count must agree: with 25 bricks placed the next is 27 - 25 = 2. No panel
        // is marked as taken here, so the number of picks follows from the count of placed bricks.
        m_Logic->SetPlacement(Pyramid::kBrickCount - 1 - placed, placed);
        // The phase is written directly so that a turn seems just finished, without playing it.
        // SetPhase then does the work of entering the next turn, which leads on to waiting for the
        // host.
        m_Logic->m_Phase = Pyramid::kPhaseTurnDone;
        m_Logic->SetPhase(Pyramid::kPhaseNextTurn);
        ASSERT_EQ(m_Logic->GetPhase(), Pyramid::kPhaseWaitForHost);
        ASSERT_TRUE(RunTo(Pyramid::kPhasePicking, 5)) << placed;
        EXPECT_EQ(m_Logic->GetPicksPerTurn(), picks) << placed;
        EXPECT_EQ(Text("ButG_Main", "textfield_description"),
                  "Pick " + std::to_string(shown) + " panels from the flipboard above.");
    }
}

TEST_F(PyramidSchemeTest, ARefusedClickLeavesItsButtonOverAndPlacingLightsOnlyThePicks)
{
    ASSERT_TRUE(RunTo(Pyramid::kPhasePicking));
    // A click: the button selected; the screen passes it on in one frame,
    // the logic takes it in the next.
    auto click = [this](int32_t panel)
    {
        // Setting the state by hand takes the place of the mouse. The screen finds the selected
        // button in its own update, so the whole path from button to logic is tested.
        auto* button = dynamic_cast<C3DUIButton*>(PanelButton(panel));
        ASSERT_NE(button, nullptr);
        button->SetState(UIState::kSelected);
        Run(2);
    };
    click(6);
    EXPECT_TRUE(m_Logic->IsPanelTaken(6));
    // Waits until the first panel has opened, so that the refusal below comes from the panel being
    // taken and not from the phase.
    ASSERT_TRUE(RunTo(Pyramid::kPhasePicking, 10));
    // The panel taken: a second click is refused and leaves it over.
    click(6);
    EXPECT_EQ(m_Logic->GetPickedCount(), 1);
    EXPECT_EQ(PanelButton(6)->GetState(), UIState::kOver);
    // With panel 6 these make the three picks of round 0, which leads to the placing phase.
    for (int32_t panel : {7, 8})
    {
        ASSERT_TRUE(RunTo(Pyramid::kPhasePicking, 10));
        click(panel);
    }
    ASSERT_TRUE(RunTo(Pyramid::kPhasePlacing, 10));
    // A fourth panel is refused: over, not disabled.
    click(10);
    EXPECT_EQ(m_Logic->m_Selection, -1);
    EXPECT_FALSE(m_Logic->IsPanelTaken(10));
    EXPECT_EQ(PanelButton(10)->GetState(), UIState::kOver);
    // Under the mouse a panel that is not a pick stays dark ...
    EXPECT_EQ(m_Screen->GetHoveredPanel(), -1);
    EXPECT_EQ(PanelNode(10)->GetMultiTextureFrame(), 0u);
    // ... and a pick lights.
    PanelButton(10)->SetState(UIState::kNormal);
    // Panel 7 is a pick, so it goes from frame 1 to 2 while the button is over, and back to 1 when
    // it is left.
    PanelButton(7)->SetState(UIState::kOver);
    Run(1);
    EXPECT_EQ(m_Screen->GetHoveredPanel(), 7);
    EXPECT_EQ(PanelNode(7)->GetMultiTextureFrame(), 2u);
    PanelButton(7)->SetState(UIState::kNormal);
    Run(1);
    EXPECT_EQ(m_Screen->GetHoveredPanel(), -1);
    EXPECT_EQ(PanelNode(7)->GetMultiTextureFrame(), 1u);
}

TEST_F(PyramidSchemeTest, TheRemarkAfterTwoBricksIsCutAtATurnsStartButHeardBetweenPicks)
{
    ASSERT_TRUE(RunTo(Pyramid::kPhasePicking));
    // Counts how often the line was started, whether or not it was cut off afterwards.
    const auto remarks = [this]
    {
        const std::vector<std::string> played = m_Sound->PlayedNames();
        return std::count(played.begin(), played.end(), "h_pyr_after_2_blocks");
    };
    const auto stopped = [this](int32_t handle)
    {
        return std::find(m_Sound->m_Stopped.begin(), m_Sound->m_Stopped.end(), handle) !=
               m_Sound->m_Stopped.end();
    };
    // Two bricks placed is what calls for the remark. As before, the turn is made to look just
    // finished and then handed on to the next.
    m_Logic->SetPlacement(0, 2);
    m_Logic->m_Phase = Pyramid::kPhaseTurnDone;
    m_Logic->SetPhase(Pyramid::kPhaseNextTurn);
    Run(1);
    ASSERT_EQ(m_Logic->GetPhase(), Pyramid::kPhasePicking);
    EXPECT_EQ(remarks(), 1);
    // The line was started and stopped within the same step, since the game had already moved on
    // to picking.
    EXPECT_TRUE(stopped(m_Logic->GetHostLineHandle()));

    // The first pick brings the game back to picking with the turn still open, and the line is
    // started again. The handle is read anew, so it belongs to this second playing, which must not
    // be among the stopped ones.
    Pick({0});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunTo(Pyramid::kPhasePicking, 10));
    EXPECT_EQ(remarks(), 2);
    EXPECT_FALSE(stopped(m_Logic->GetHostLineHandle()));
}

TEST_F(PyramidSchemeTest, TheSkipWordWinsTheLevelAfterTheClosingAnimation)
{
    ASSERT_TRUE(RunTo(Pyramid::kPhasePicking));
    // A total from earlier levels shows at the end that the win adds to it and does not replace
    // it.
    m_Logic->m_GameTotal = 500.0f;
    Pick({0, 1, 2});
    ASSERT_FALSE(HasFatalFailure());
    const int32_t value = m_Logic->GetPanelValue(0);
    Place(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunTo(Pyramid::kPhasePicking, 20));
    // Two of the three bricks are still empty here, so the word ends the level early.
    TypeSkipWord();
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), Pyramid::kPhaseComplete);
    // Forty steps of 0.05 s over at least as many frames; the level's own
    // bricks flash through their looks, those outside it stay faint.
    std::set<int32_t> flashed;
    for (int step = 0; step < 39; ++step)
    {
        Run(1);
        // Brick 0 was not filled, but it lies in the level and so takes part in the flashing. In
        // round 0 bricks 3 to 27 are outside and must stay on frame 0 throughout.
        flashed.insert(BrickFrame(0));
        for (int32_t brick = Pyramid::GetLevelBricks(m_Logic->m_RoundIndex);
             brick < Pyramid::kBrickCount; ++brick)
            ASSERT_EQ(BrickFrame(brick), 0) << "brick " << brick << ", step " << step;
    }
    EXPECT_EQ(flashed.size(), 3u);
    EXPECT_EQ(m_Logic->GetPhase(), Pyramid::kPhaseComplete);
    ASSERT_TRUE(RunTo(Pyramid::kPhaseRoundEnd, 60));
    EXPECT_EQ(m_Logic->m_ResultCode, Pyramid::kResultWin);
    // The bricks skipped pay nothing: the winnings are the one number placed before the word was
    // typed.
    EXPECT_EQ(m_Logic->m_RoundWinnings, float(value));
    EXPECT_EQ(m_Logic->m_GameTotal, 500.0f + float(value));
}

// Played headless through the input manager from the rules' OK.
namespace
{
class PyramidSchemePlay : public minigame_test::MiniGamePlay
{
protected:
    // The practice game opened from its rules, as the case selection does.
    Pyramid* StartFromRules()
    {
        // The practice flag must be set before OK is pressed, because that press makes the game.
        // Null comes back if the screen does not appear or the current logic is of another type,
        // so callers check the pointer before use.
        CloseMainMenu();
        m_pWorld->m_bPractice = 1;
        if (!PressInstructionsOk(Pyramid::kGameType, "CPyramidSchemeScreen"))
            return nullptr;
        return dynamic_cast<Pyramid*>(m_pWorld->GetCurrentLogic());
    }

    // The panels on the board, smallest or largest numbers first.
    static std::vector<int32_t> BoardByValue(const Pyramid& logic, bool largestFirst)
    {
        // Panels already taken are left out, so the list can be asked for again each turn. Two
        // panels may hold the same number, and the stable sort keeps those in board order, which
        // makes the same board play the same way.
        std::vector<int32_t> panels;
        for (int32_t i = 0; i < logic.GetPanelTotal(); ++i)
            if (!logic.IsPanelTaken(i))
                panels.push_back(i);
        std::stable_sort(panels.begin(), panels.end(),
                         [&](int32_t a, int32_t b)
                         {
                             return largestFirst ? logic.GetPanelValue(a) > logic.GetPanelValue(b)
                                                 : logic.GetPanelValue(a) < logic.GetPanelValue(b);
                         });
        return panels;
    }

    ::testing::AssertionResult ClickPanel(int32_t panel)
    {
        return m_Driver.Click(
            "ButG_Main",
            PyramidElementName("but_%02i", CPyramidSchemeScreen::GetPanelMeshNumber(panel)));
    }

    // One turn: the three panels opened by clicks, then the first placed.
    void PlayTurn(Pyramid& logic, const std::vector<int32_t>& panels)
    {
        // The caller's order matters, as the first panel in the list is the one placed. Each click
        // waits until its panel is taken, since a click during the opening is refused. A failed
        // ASSERT leaves only this method, so callers check HasFatalFailure.
        for (int32_t panel : panels)
        {
            ASSERT_TRUE(WaitForPhase(logic, Pyramid::kPhasePicking)) << "panel " << panel;
            ASSERT_TRUE(ClickPanel(panel)) << "panel " << panel;
            ASSERT_TRUE(m_Driver.WaitUntil([&] { return logic.IsPanelTaken(panel); }, 10))
                << "panel " << panel;
        }
        ASSERT_TRUE(WaitForPhase(logic, Pyramid::kPhasePlacing, 30));
        // The position is noted before the click, because its fall by one is the sign that the
        // number was placed. For the apex it goes from 0 to -1.
        const int32_t position = logic.GetPlacementPosition();
        ASSERT_TRUE(ClickPanel(panels.front()));
        ASSERT_TRUE(
            m_Driver.WaitUntil([&] { return logic.GetPlacementPosition() == position - 1; }, 10));
    }

    // Pixels of white ink (a number's glyphs) around a point.
    static int32_t CountInk(const testing_support::CFramePicture& picture, int32_t x, int32_t y)
    {
        // The window is 57 pixels wide and 31 high. A pixel counts when red, green and blue are
        // each above 150, so a strong colour such as pure yellow, with no blue, is not taken for
        // ink.
        int32_t ink = 0;
        for (int32_t py = y - 15; py <= y + 15; ++py)
            for (int32_t px = x - 28; px <= x + 28; ++px)
            {
                const uint32_t p = picture.At(px, py);
                if (((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && (p & 0xFF) > 150)
                    ++ink;
            }
        return ink;
    }
};
// gtest names a suite after its fixture class, so this empty class gives the bust game a suite of
// its own with all the helpers above.
class PyramidSchemeBust : public PyramidSchemePlay
{
};
} // namespace

TEST_F(PyramidSchemePlay, AWonFirstLevelShowsItsNumbersAndEndsInItsResults)
{
    Pyramid* logic = StartFromRules();
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, Pyramid::kPhasePicking));
    EXPECT_EQ(FieldText("ButG_Main", "textfield_description"),
              "Pick 3 panels from the flipboard above.");

    // A panel's number keeps clear of its sides, three digits too.
    m_Driver.MoveMouse(5, 5);
    const testing_support::CFramePicture opened = m_Driver.CaptureFrame();
    int32_t wide = 0;
    for (int32_t panel = 0; panel < logic->GetPanelTotal(); ++panel)
    {
        // In round 0 the six panels dealt from k = 9 on hold at least 100, so some three-digit
        // numbers are on the board after any shuffle. `wide` counts them, so that the loop cannot
        // pass without having measured one.
        if (logic->GetPanelValue(panel) < 100)
            continue;
        C3DUIElement* button = m_Driver.FindElement(
            "ButG_Main",
            PyramidElementName("but_%02i", CPyramidSchemeScreen::GetPanelMeshNumber(panel)));
        ASSERT_NE(button, nullptr);
        int32_t px = 0;
        int32_t py = 0;
        ASSERT_TRUE(testing_support::CGameDriver::FindElementCentre(*button, px, py));
        ++wide;
        // The panel's face, out from its centre to its dark rim; then the
        // number's white ink on it.
        const auto white = [&](int32_t x, int32_t y)
        {
            const uint32_t p = opened.At(x, y);
            return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && (p & 0xFF) > 150;
        };
        const auto face = [&](int32_t x, int32_t y)
        {
            const uint32_t p = opened.At(x, y);
            return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 150;
        };
        // Walks outwards along the middle row until the colour sum drops to 150 or less, which is
        // the dark rim. The limit of 40 pixels a side stops the walk if no rim is met.
        int32_t faceLeft = px, faceRight = px;
        while (faceLeft > px - 40 && face(faceLeft - 1, py))
            --faceLeft;
        while (faceRight < px + 40 && face(faceRight + 1, py))
            ++faceRight;
        // The bounds start crossed over, left at the right edge and right at the left. If no white
        // pixel is found they stay crossed, and the ASSERT_LE below reports a missing number.
        int32_t inkLeft = faceRight, inkRight = faceLeft;
        for (int32_t y = py - 12; y <= py + 12; ++y)
            for (int32_t x = faceLeft; x <= faceRight; ++x)
                if (white(x, y))
                    inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
        SCOPED_TRACE(testing::Message()
                     << "panel " << panel << " (" << logic->GetPanelValue(panel) << ")");
        ASSERT_LE(inkLeft, inkRight) << "no number drawn";
        // At least three pixels of bare face must remain on either side of the digits.
        EXPECT_GE(inkLeft - faceLeft, 3);
        EXPECT_GE(faceRight - inkRight, 3);
    }
    EXPECT_GT(wide, 0) << "no three-digit number on the board";

    // The first brick (brick 2, mesh brick 1) shows no number yet.
    C3DUIElement* brick = m_Driver.FindElement("butg_pyramid", "Node_01");
    ASSERT_NE(brick, nullptr);
    int32_t bx = 0;
    int32_t by = 0;
    ASSERT_TRUE(testing_support::CGameDriver::FindElementCentre(*brick, bx, by));
    // The count before the first turn must be zero, so that the ink counted at the same point
    // later can only be the new number.
    m_Driver.MoveMouse(5, 5);
    const int32_t inkBefore = CountInk(m_Driver.CaptureFrame(), bx, by);

    // The bottom row takes the smallest numbers, the apex the largest.
    float total = 0.0f;
    // Three turns fill bricks 2, 1 and 0. The last one sorts the largest first, so the apex gets
    // the best number left, which covers both small ones below.
    for (int32_t turn = 0; turn < 3; ++turn)
    {
        SCOPED_TRACE(testing::Message() << "turn " << turn);
        std::vector<int32_t> board = BoardByValue(*logic, turn == 2);
        // Keeps the first three as the turn's picks. PlayTurn places the front one, whose number
        // is added to the expected total before it leaves the board.
        board.resize(3);
        total += float(logic->GetPanelValue(board.front()));
        PlayTurn(*logic, board);
        ASSERT_FALSE(HasFatalFailure());
        if (turn == 0)
        {
            EXPECT_EQ(FieldText("butg_pyramid", "textfield_01"),
                      std::to_string(logic->GetBrickValue(2)));
            // The last click left the pointer on a panel, so it is parked again for a picture like
            // the first one.
            m_Driver.MoveMouse(5, 5);
            const int32_t inkAfter = CountInk(m_Driver.CaptureFrame(), bx, by);
            EXPECT_EQ(inkBefore, 0);
            EXPECT_GT(inkAfter, 10) << "no number drawn on the brick";
        }
    }
    EXPECT_EQ(logic->GetPhase(), Pyramid::kPhaseComplete);
    EXPECT_EQ(FieldText("ButG_Main", "textfield_score"), Money(total));
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 300));
    EXPECT_EQ(logic->GetPhase(), Pyramid::kPhaseRoundEnd);
    EXPECT_EQ(logic->m_ResultCode, Pyramid::kResultWin);
    EXPECT_EQ(logic->m_RoundWinnings, total);
    EXPECT_EQ(logic->m_GameTotal, total);
    // The results text may be wrapped anywhere, so both it and the expected amount are compared
    // without spaces.
    const std::string shown =
        PyramidWithoutSpaces(FieldText("ButG_Main", "textfield_bulletpoints"));
    EXPECT_NE(shown.find("Youwin!"), std::string::npos) << shown;
    EXPECT_NE(shown.find(PyramidWithoutSpaces(Money(total))), std::string::npos) << shown;
}

TEST_F(PyramidSchemeBust, SmallNumbersUnderTheApexBustTheGameToItsPlayAgainQuestion)
{
    Pyramid* logic = StartFromRules();
    ASSERT_NE(logic, nullptr);
    // The bottom row takes the largest numbers; the apex is offered the
    // smallest, none of which covers both.
    for (int32_t turn = 0; turn < 2; ++turn)
    {
        // The front is the largest number left, at least 150 in the first turn, because the
        // highest of the 15 panels is dealt 150 or 160.
        std::vector<int32_t> board = BoardByValue(*logic, true);
        board.resize(3);
        PlayTurn(*logic, board);
        ASSERT_FALSE(HasFatalFailure()) << "turn " << turn;
    }
    // Something has been won by now, which gives the zero checked after the bust its meaning.
    EXPECT_GT(logic->m_RoundWinnings, 0.0f);
    std::vector<int32_t> smallest = BoardByValue(*logic, false);
    smallest.resize(3);
    // PlayTurn cannot be used here, as it waits for a placing phase that does not come. The three
    // smallest numbers are at most 20, 30 and 40, far below the 150 or more under the apex, so the
    // third pick leads straight to the bust.
    for (int32_t panel : smallest)
    {
        ASSERT_TRUE(WaitForPhase(*logic, Pyramid::kPhasePicking));
        ASSERT_TRUE(ClickPanel(panel));
        ASSERT_TRUE(m_Driver.WaitUntil([&] { return logic->IsPanelTaken(panel); }, 10));
    }
    ASSERT_TRUE(WaitForPhase(*logic, Pyramid::kPhaseBust, 30));
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 300));
    EXPECT_EQ(logic->GetPhase(), Pyramid::kPhaseRoundEnd);
    EXPECT_EQ(logic->m_ResultCode, Pyramid::kResultBust);
    EXPECT_EQ(logic->m_bLost, 1);
    EXPECT_EQ(logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
    // On this screen the field is looked up with an empty group name and spelled with a capital P,
    // unlike the one in the results.
    const std::string shown = PyramidWithoutSpaces(FieldText("", "textfield_bulletPoints"));
    EXPECT_NE(shown.find("Bust.Gameover.Noneofyourpickscanbeplayed."), std::string::npos) << shown;
}

// What is out of play in the first level reads as such: the panels not on
// its board and the bricks outside its pyramid are faint shades without an
// edge (leaving one out of the picture changes little anywhere), while the
// board's panels and the pyramid's bricks stand out.
TEST_F(PyramidSchemePlay, PanelsAndBricksOutOfPlayAreFaintShadesWithoutAnEdge)
{
    Pyramid* logic = StartFromRules();
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, Pyramid::kPhasePicking));
    m_Driver.MoveMouse(5, 5);
    // The most any pixel's channel changes when the nodes are left out.
    const auto standsOut = [this](const char* group, const std::vector<std::string>& names)
    {
        // Takes one picture with the nodes and one without, and compares them pixel by pixel. A
        // node that is not found would change nothing and so look perfectly faint, which is why a
        // missing one is reported as a failure.
        std::vector<CMeshInstance*> nodes;
        for (const std::string& name : names)
        {
            C3DUIElement* element = m_Driver.FindElement(group, name);
            EXPECT_TRUE(element && element->GetMeshInstance()) << name;
            if (element && element->GetMeshInstance())
                nodes.push_back(element->GetMeshInstance());
        }
        const testing_support::CFramePicture with = m_Driver.CaptureFrame();
        for (CMeshInstance* node : nodes)
            node->SetVisible(false);
        const testing_support::CFramePicture without = m_Driver.CaptureFrame();
        // The nodes are shown again, so that the next call starts from the complete picture.
        for (CMeshInstance* node : nodes)
            node->SetVisible(true);
        // Goes over all 800 x 600 pixels and their three colour channels. The values are made int
        // before the subtraction, since an unsigned difference below zero would wrap to a huge
        // number.
        int most = 0;
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 800; ++x)
                for (int shift : {0, 8, 16})
                    most = std::max(most, std::abs(int((with.At(x, y) >> shift) & 0xFF) -
                                                   int((without.At(x, y) >> shift) & 0xFF)));
        return most;
    };
    const auto panel = [](int32_t logicPanel, const char* format)
    { return PyramidElementName(format, CPyramidSchemeScreen::GetPanelMeshNumber(logicPanel)); };
    const auto brick = [](int32_t logicBrick) {
        return PyramidElementName("Node_%02i",
                                  CPyramidSchemeScreen::GetBrickMeshNumber(logicBrick));
    };

    // With 15 panels numbered from 0, panel 15 is the first one off the board. Likewise brick 27
    // lies far outside the three bricks of this level.
    ASSERT_EQ(logic->GetPanelTotal(), 15);
    EXPECT_LE(standsOut("ButG_Main",
                        {panel(15, "Node_Dealboard_%02i"), panel(15, "Node_Dealboard_%02i_H")}),
              0x30);
    EXPECT_LE(standsOut("butg_pyramid", {brick(27)}), 0x30);
    // In play means a change of at least 0x40 (64) somewhere, out of play at most 0x30 (48). The
    // gap between the two limits keeps the looks clearly apart.
    EXPECT_GE(standsOut("ButG_Main",
                        {panel(0, "Node_Dealboard_%02i"), panel(0, "Node_Dealboard_%02i_H")}),
              0x40);
    // Brick 2 is still empty at this point, so the look of an empty brick alone has to stand out.
    EXPECT_GE(standsOut("butg_pyramid", {brick(2)}), 0x40);
}
