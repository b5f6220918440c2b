#include "game/rules/DroppingDollarsLogic.h"
#include "core/Random.h"
#include "game/screens/DroppingDollarsScreen.h"
#include "tests/game/MiniGamePlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A logic with an unbuilt screen of its own (no world).
struct DroppingRig
{
    explicit DroppingRig(int32_t roundIndex = 0, uint32_t seed = 3)
    {
        EngineSrand(seed);
        logic.m_RoundIndex = int8_t(roundIndex);
        logic.StartRound();
    }
    ~DroppingRig()
    {
        delete logic.m_pScreen;
        logic.m_pScreen = nullptr;
    }
    bool TickUntil(int32_t phase, float dt = 0.02f)
    {
        for (int i = 0; i < 5000 && logic.GetPhase() != phase; ++i)
            logic.Tick(dt);
        return logic.GetPhase() == phase;
    }
    void ClearBoard()
    {
        for (int32_t c = 0; c < 7; ++c)
            for (int32_t r = 0; r < 14; ++r)
                logic.SetCell(c, r, CDroppingDollarsLogic::kEmpty, 0, 0);
    }
    CDroppingDollarsLogic logic;
};

// One item of a laid-out row: value ('$' for the dollar sign) and colour.
struct Item
{
    char value;
    int32_t colour;
    uint8_t fill = 0;
};
} // namespace

TEST(DroppingDollarsLogic, LevelsGrowInColumnsColoursAndGoals)
{
    const int32_t columns[6] = {4, 4, 5, 5, 6, 7};
    const int32_t colours[6] = {3, 4, 4, 4, 5, 5};
    const int32_t goals[6] = {1000, 3000, 10000, 20000, 300000, 1000000};
    for (int32_t round = 0; round < 6; ++round)
    {
        int32_t c = 0, k = 0, goal = 0;
        CDroppingDollarsLogic::GetLevel(round, c, k, goal);
        EXPECT_EQ(c, columns[round]);
        EXPECT_EQ(k, colours[round]);
        EXPECT_EQ(goal, goals[round]);
    }
}

TEST(DroppingDollarsLogic, ItemsKeepToTheirColumnsAndColours)
{
    for (int32_t round : {0, 4, 5})
    {
        DroppingRig rig(round);
        const int32_t columns = rig.logic.GetColumnCount();
        int32_t cc = 0, colours = 0, goal = 0;
        CDroppingDollarsLogic::GetLevel(round, cc, colours, goal);
        int32_t middleDollars = 0;
        const int32_t draws = 4000;
        for (int32_t n = 0; n < draws; ++n)
            for (int32_t c = 0; c < columns; ++c)
            {
                rig.logic.GenerateCell(c, 0);
                const int32_t value = rig.logic.GetCellValue(c, 0);
                EXPECT_LT(rig.logic.GetCellState(c, 0), colours);
                EXPECT_EQ(rig.logic.GetCellFill(c, 0), 1.0f);
                if (c == 0)
                    ASSERT_EQ(value, CDroppingDollarsLogic::kDollar);
                else if (c == columns - 1)
                    ASSERT_LT(value, 10);
                else if (c == 1)
                    middleDollars += value == CDroppingDollarsLogic::kDollar;
            }
        // One in four in the last level, one in eight before it.
        const double share = double(middleDollars) / draws;
        if (round == 5)
            EXPECT_NEAR(share, 0.25, 0.04) << round;
        else
            EXPECT_NEAR(share, 0.125, 0.03) << round;
    }
}

TEST(DroppingDollarsLogic, RunsAtRestPayWhatTheirDigitsRead)
{
    struct Case
    {
        const char* name;
        std::vector<Item> row; // from column 0, in the last row
        int32_t round;
        float pays;
        std::vector<int32_t> left; // columns still holding an item
    };
    const Case cases[] = {
        {"$47", {{'$', 1}, {'4', 1}, {'7', 1}}, 0, 47.0f, {}},
        {"$05", {{'$', 0}, {'0', 0}, {'5', 0}}, 0, 5.0f, {}},
        {"$0 leaves", {{'$', 2}, {'0', 2}}, 0, 0.0f, {}},
        {"other colour ends the run", {{'$', 1}, {'4', 1}, {'7', 2}}, 0, 4.0f, {2}},
        {"a dollar alone stays", {{'$', 1}, {'4', 2}}, 0, 0.0f, {0, 1}},
        {"to the last column", {{'$', 0}, {'1', 0}, {'2', 0}, {'3', 0}}, 0, 123.0f, {}},
        {"a dollar in the middle", {{'7', 1}, {'$', 1}, {'9', 1}, {'1', 1}}, 4, 91.0f, {0}},
        {"a dollar after a dollar", {{'$', 1}, {'$', 1}, {'2', 1}}, 0, 2.0f, {0}},
        {"not yet at rest", {{'$', 1}, {'4', 1, 2}}, 0, 0.0f, {0, 1}},
    };
    for (const Case& c : cases)
    {
        DroppingRig rig(c.round);
        rig.logic.SetPhase(4);
        rig.ClearBoard();
        for (size_t i = 0; i < c.row.size(); ++i)
        {
            const Item& item = c.row[i];
            rig.logic.SetCell(int32_t(i), 13, item.value == '$' ? 10 : item.value - '0',
                              item.colour, item.fill);
        }
        rig.logic.DropStep(0.05f);
        EXPECT_EQ(rig.logic.m_RoundWinnings, c.pays) << c.name;
        std::vector<int32_t> left;
        for (int32_t col = 0; col < 7; ++col)
            if (rig.logic.GetCellValue(col, 13) != CDroppingDollarsLogic::kEmpty)
                left.push_back(col);
        EXPECT_EQ(left, c.left) << c.name;
    }
}

TEST(DroppingDollarsLogic, ItemsFallThreeStepsPerRowAndRunsWaitForRest)
{
    DroppingRig rig;
    rig.logic.SetPhase(4);
    rig.ClearBoard();
    rig.logic.SetCell(1, 13, 4, 0, 0);
    rig.logic.SetCell(0, 12, 10, 0, 0); // will land... nowhere: its column is empty below
    int32_t steps = 0;
    while (rig.logic.GetCellValue(0, 13) == CDroppingDollarsLogic::kEmpty && steps < 10)
    {
        EXPECT_TRUE(rig.logic.DropStep(0.05f));
        ++steps;
    }
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(rig.logic.GetCellFill(0, 13), 2.0f / 3.0f);
    EXPECT_EQ(rig.logic.m_RoundWinnings, 0.0f);
    // Two more steps bring it to rest; the step after that cashes $4.
    EXPECT_TRUE(rig.logic.DropStep(0.05f));
    EXPECT_TRUE(rig.logic.DropStep(0.05f));
    EXPECT_EQ(rig.logic.m_RoundWinnings, 0.0f);
    EXPECT_TRUE(rig.logic.DropStep(0.05f));
    EXPECT_EQ(rig.logic.m_RoundWinnings, 4.0f);
    // A step comes only every 0.03 s.
    EXPECT_FALSE(rig.logic.DropStep(0.01f));
}

TEST(DroppingDollarsLogic, ReachingTheGoalWinsAndNoRoomLoses)
{
    DroppingRig won;
    ASSERT_TRUE(won.TickUntil(4));
    won.logic.m_RoundWinnings = 1000.0f;
    won.logic.SelectCell(0);
    ASSERT_TRUE(won.TickUntil(8));
    EXPECT_EQ(won.logic.m_ResultCode, CDroppingDollarsLogic::kGoalCode);
    EXPECT_EQ(won.logic.m_RoundWinnings, 1000.0f);

    DroppingRig lost;
    lost.logic.m_GameTotal = 900.0f;
    ASSERT_TRUE(lost.TickUntil(4));
    lost.ClearBoard();
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 1; r < 14; ++r)
            lost.logic.SetCell(c, r, c == 0 ? 10 : 5, c % 2, 0); // no colour runs
    lost.logic.SetCell(2, 0, 3, 0, 0);
    lost.logic.SelectCell(2);
    // Row 1 of the column is full: the pick waits; pushing it through
    // by emptying a cell lets it drop and the board then has no room.
    lost.logic.SetCell(2, 1, CDroppingDollarsLogic::kEmpty, 0, 0);
    ASSERT_TRUE(lost.TickUntil(7));
    ASSERT_TRUE(lost.TickUntil(8));
    EXPECT_EQ(lost.logic.m_ResultCode, CDroppingDollarsLogic::kNoRoomCode);
    EXPECT_EQ(lost.logic.m_bLost, 1);
    EXPECT_EQ(lost.logic.m_RoundWinnings, 0.0f);
    EXPECT_EQ(lost.logic.m_GameTotal, 0.0f);
}

TEST(DroppingDollarsLogic, ShortTicksOfferNothingOnTheColumnJustPicked)
{
    DroppingRig rig;
    ASSERT_TRUE(rig.TickUntil(4, 0.01f));
    rig.ClearBoard();
    for (int32_t c = 0; c < 4; ++c)
        rig.logic.SetCell(c, 0, c == 0 ? 10 : 1, 0, 0);
    rig.logic.SelectCell(1);
    rig.logic.Tick(0.01f); // the pick drops into row 1: phase 5
    EXPECT_EQ(rig.logic.GetPhase(), 5);
    rig.logic.Tick(0.01f); // no drop step yet: back to 3
    EXPECT_EQ(rig.logic.GetPhase(), 3);
    EXPECT_NE(rig.logic.GetCellValue(1, 1), CDroppingDollarsLogic::kEmpty);
    rig.logic.Tick(0.01f); // the offers: none over column 1
    EXPECT_EQ(rig.logic.GetPhase(), 4);
    EXPECT_FALSE(rig.logic.IsCellSelectable(1));
    for (int32_t c : {0, 2, 3})
        EXPECT_TRUE(rig.logic.IsCellSelectable(c)) << c;
}

TEST(DroppingDollarsScreen, TheOfferRowIsHitInItsPixels)
{
    struct Point
    {
        int32_t x, y, columns, column;
    };
    const Point points[] = {
        {232, 97, 4, 0},   {279, 138, 4, 0},  {280, 120, 4, 1},
        {423, 120, 4, 3},  {424, 120, 4, -1}, // 232 + 48 x 4 is past the last column
        {231, 120, 4, -1}, {300, 96, 4, -1},  {300, 139, 4, -1},
        {567, 100, 7, 6},  {568, 100, 7, -1},
    };
    for (const Point& p : points)
        EXPECT_EQ(CDroppingDollarsScreen::GetOfferColumn(p.x, p.y, p.columns), p.column)
            << p.x << "," << p.y;
}

namespace
{
class DroppingDollarsGame : public minigame_test::MiniGamePlay
{
protected:
    // The offer of a column is clicked in the middle of its cell.
    static int32_t OfferX(int32_t column) { return 232 + 48 * column + 24; }

    // The item colour a drawn pixel shows: the nearest of the five tiles'
    // colours once the tint's darkening is taken out.
    static int32_t ColourOfPixel(uint32_t rgb)
    {
        const float r = float((rgb >> 16) & 0xFF), g = float((rgb >> 8) & 0xFF),
                    b = float(rgb & 0xFF);
        const float top = std::max({r, g, b, 1.0f});
        const float tiles[5][3] = {{0x20, 0xA0, 0x20},
                                   {0xC0, 0x20, 0x20},
                                   {0x90, 0x98, 0xA8},
                                   {0x80, 0x30, 0xC0},
                                   {0xB0, 0x88, 0x18}};
        int32_t best = -1;
        float bestDistance = 1e9f;
        for (int32_t k = 0; k < 5; ++k)
        {
            const float tileTop = std::max({tiles[k][0], tiles[k][1], tiles[k][2]});
            float distance = 0.0f;
            const float mine[3] = {r / top, g / top, b / top};
            for (int32_t i = 0; i < 3; ++i)
            {
                const float d = mine[i] - tiles[k][i] / tileTop;
                distance += d * d;
            }
            if (distance < bestDistance)
                bestDistance = distance, best = k;
        }
        return best;
    }
};
} // namespace

TEST_F(DroppingDollarsGame, PracticeOffersDrawInTheirColourAndAClickDropsOne)
{
    auto* logic = StartGame<CDroppingDollarsLogic>(4, "CDroppingDollarsScreen", true);
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, 4, 900));
    EXPECT_EQ(FieldText("ButG_Main", "textfield_round"), "1");
    EXPECT_EQ(FieldText("ButG_Main", "textfield_score"), Money(1000)); // the goal
    EXPECT_EQ(FieldText("ButG_Main", "textfield_goal"), Money(logic->m_RoundWinnings));

    // Each offer, once slid into place, fills row 0, two rows tall, in its
    // colour; the columns out of play show the filler.
    ASSERT_TRUE(m_Driver.WaitUntil(
        [&]
        {
            for (int32_t c = 0; c < logic->GetColumnCount(); ++c)
                if (logic->GetCellFill(c, 0) != 0.0f)
                    return false;
            return true;
        },
        30));
    const testing_support::CFramePicture frame = m_Driver.CaptureFrame();
    ASSERT_FALSE(frame.IsEmpty());
    int32_t offers = 0;
    for (int32_t c = 0; c < logic->GetColumnCount(); ++c)
    {
        if (!logic->IsCellSelectable(c))
            continue;
        ++offers;
        // 124 lies past one row's height (21) from the top at 97; the
        // figure stands in the tile's middle, its colour alone near the edge.
        const int32_t x = OfferX(c) - 19;
        for (int32_t y : {104, 124})
            EXPECT_EQ(ColourOfPixel(frame.At(x, y)), logic->GetCellState(c, 0))
                << "column " << c << " y " << y << std::hex << " rgb " << frame.At(x, y);
    }
    EXPECT_GT(offers, 0);
    // The columns out of play read as closed columns, each on its own: a
    // shutter of slats (light and dark in turn down the column) between
    // jambs darker than its slats, not one block of grey.
    const auto light = [&frame](int32_t x, int32_t y)
    {
        const uint32_t rgb = frame.At(x, y);
        return int32_t((rgb >> 16) & 0xFF) + int32_t((rgb >> 8) & 0xFF) + int32_t(rgb & 0xFF);
    };
    ASSERT_LT(logic->GetColumnCount(), 7);
    for (int32_t c = logic->GetColumnCount(); c < 7; ++c)
    {
        SCOPED_TRACE(testing::Message() << "column " << c);
        int32_t darkest = 3 * 255;
        int32_t lightest = 0;
        int32_t lightestY = 0;
        for (int32_t y = 160; y < 300; ++y)
        {
            darkest = std::min(darkest, light(OfferX(c), y));
            if (light(OfferX(c), y) > lightest)
                lightest = light(OfferX(c), y), lightestY = y;
        }
        EXPECT_GT(lightest, 3 * 0x30);
        EXPECT_GT(lightest - darkest, 3 * 0x20);
        EXPECT_LT(light(232 + 48 * c + 1, lightestY), lightest - 3 * 0x20);
        EXPECT_LT(light(232 + 48 * c + 46, lightestY), lightest - 3 * 0x20);
    }

    int32_t column = -1;
    for (int32_t c = 0; c < logic->GetColumnCount() && column < 0; ++c)
        if (logic->IsCellSelectable(c))
            column = c;
    const int32_t value = logic->GetCellValue(column, 0);
    m_Driver.ClickPoint(OfferX(column), 117);
    ASSERT_TRUE(m_Driver.WaitUntil(
        [&]
        {
            for (int32_t r = 1; r < 14; ++r)
                if (logic->GetCellValue(column, r) == value)
                    return true;
            return false;
        },
        30));
    ASSERT_TRUE(WaitForPhase(*logic, 4, 300));

    // The skip word counts at the next turn: after the next pick.
    m_Driver.TypeText("QUILTER");
    EXPECT_EQ(logic->GetPhase(), 4);
    for (int32_t c = 0; c < logic->GetColumnCount() && logic->GetPhase() == 4; ++c)
        if (logic->IsCellSelectable(c))
            m_Driver.ClickPoint(OfferX(c), 117);
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 900));
    EXPECT_EQ(logic->m_ResultCode, CDroppingDollarsLogic::kGoalCode);
}

TEST_F(DroppingDollarsGame, ABoardWithoutRoomEndsTheGameWithNothing)
{
    auto* logic = StartGame<CDroppingDollarsLogic>(4, "CDroppingDollarsScreen", true);
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, 4, 900));
    logic->m_GameTotal = 0.0f;
    // Full columns of digits that form no run; only column 0's row 1 is
    // free, and the digit beside it is of another colour than its offer.
    const int32_t offerColour = logic->GetCellState(0, 0);
    for (int32_t c = 0; c < logic->GetColumnCount(); ++c)
        for (int32_t r = 1; r < 14; ++r)
            if (c != 0 || r != 1)
                logic->SetCell(c, r, 7, (offerColour + 1 + (c + r) % 2) % 3, 0);
    ASSERT_TRUE(logic->IsCellSelectable(0));
    m_Driver.ClickPoint(OfferX(0), 117);
    ASSERT_TRUE(WaitForPhase(*logic, 7, 60));
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 900));
    EXPECT_EQ(logic->m_ResultCode, CDroppingDollarsLogic::kNoRoomCode);
    EXPECT_EQ(logic->m_bLost, 1);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
}
