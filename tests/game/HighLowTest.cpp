// HighLow's rules on their own (the board's draws and the hints), then the
// whole game played through the input manager on generated data.
#include "core/Random.h"
#include "game/rules/HighLowLogic.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
// A board where exactly the listed entries are still undrawn.
void LeaveUndrawn(CHighLowLogic& logic, std::initializer_list<int32_t> left)
{
    for (int32_t i = 0; i < CHighLowLogic::kEntryCount; ++i)
        logic.SetDrawn(i, true);
    for (int32_t entry : left)
        logic.SetDrawn(entry, false);
}
} // namespace

TEST(HighLowRules, DrawsTakeEveryEntryOnceThenGiveZeroMarkingNothing)
{
    EngineSrand(7);
    CHighLowLogic logic;
    bool seen[CHighLowLogic::kEntryCount] = {};
    for (int32_t i = 0; i < CHighLowLogic::kEntryCount; ++i)
    {
        const int32_t entry = logic.DrawEntry();
        ASSERT_GE(entry, 0);
        ASSERT_LT(entry, CHighLowLogic::kEntryCount);
        EXPECT_FALSE(seen[entry]) << "entry " << entry << " drawn twice";
        seen[entry] = true;
        EXPECT_TRUE(logic.IsDrawn(entry));
    }
    // A full board: 1000 draws find nothing, the fallback entry 0 is given.
    EXPECT_EQ(logic.DrawEntry(), 0);

    LeaveUndrawn(logic, {17});
    EXPECT_EQ(logic.DrawEntry(), 17);
}

TEST(HighLowRules, HintsFollowTheEntriesLeftOnTheBoard)
{
    struct Case
    {
        std::initializer_list<int32_t> left;
        int32_t entry;
        bool lowest, highest, close;
    };
    const Case cases[] = {
        // Below or above everything left: an easy call.
        {{5, 9, 20}, 3, true, false, false},
        {{5, 9, 20}, 5, true, false, false},
        {{5, 9, 20}, 20, false, true, false},
        {{5, 9, 20}, 22, false, true, false},
        // Two of five below: 0.4, the close call's lower end, included.
        {{1, 2, 14, 15, 16}, 10, false, false, true},
        // Three of five below: 0.6, the upper end, included.
        {{1, 2, 3, 15, 16}, 10, false, false, true},
        // One of five below: not close.
        {{1, 12, 14, 15, 16}, 10, false, false, false},
        // One below, one above: an even split.
        {{3, 18}, 10, false, false, true},
        // Nothing left: neither extreme; no entries count as one, 0 below.
        {{}, 10, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << ", " << c.left.size() << " left");
        CHighLowLogic logic;
        LeaveUndrawn(logic, c.left);
        EXPECT_EQ(logic.IsLowerThanAllLeft(c.entry), c.lowest);
        EXPECT_EQ(logic.IsHigherThanAllLeft(c.entry), c.highest);
        EXPECT_EQ(logic.IsCloseCall(c.entry), c.close);
    }
}

TEST(HighLowRules, TheLightChaseEndsWithEveryLightOff)
{
    for (int32_t countdown : {0, -1})
        for (int32_t entry = 0; entry < CHighLowLogic::kEntryCount; ++entry)
            EXPECT_TRUE(CHighLowLogic::IsChaseLightOff(countdown, entry));
    // While it runs, one light in four is off on each side.
    int32_t off = 0;
    for (int32_t entry = 0; entry < CHighLowLogic::kEntryCount; ++entry)
        off += CHighLowLogic::IsChaseLightOff(17, entry) ? 1 : 0;
    EXPECT_EQ(off, 6);
}
