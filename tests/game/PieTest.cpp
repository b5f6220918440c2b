#include "core/IniReader.h"
#include "core/Random.h"
#include "game/rules/PieLogic.h"
#include "game/screens/PieScreen.h"
#include "mesh/ShadedMesh.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Slices = float[CPieLogic::kSliceCount];

// A pie of the given counts of busts and money slices of two values.
void MakePie(Slices& slices, int busts, int small, float smallValue, int big, float bigValue)
{
    int i = 0;
    for (int n = 0; n < busts; ++n)
        slices[i++] = CPieLogic::kBust;
    for (int n = 0; n < small; ++n)
        slices[i++] = smallValue;
    for (int n = 0; n < big; ++n)
        slices[i++] = bigValue;
    ASSERT_EQ(i, CPieLogic::kSliceCount);
}

int CountPieValuesBelow(const Slices& slices, float limit)
{
    int count = 0;
    for (float v : slices)
        count += v < limit ? 1 : 0;
    return count;
}
} // namespace

TEST(PieRules, TheOfferWeighsBustsAgainstTheMoneyOnThePie)
{
    struct Case
    {
        int busts, small;
        float smallValue;
        int big;
        float bigValue, winnings, offer;
    };
    const Case table[] = {
        // 6/24 of (3 / 16) of $615,000, plus what was won.
        {6, 15, 1000.0f, 3, 200000.0f, 10000.0f, 38828.125f},
        // No bust: just the winnings.
        {0, 21, 1000.0f, 3, 200000.0f, 10000.0f, 10000.0f},
        // $100,000 counts with the small values: r = 0 / (20 + 1) = 0.
        {4, 20, 100000.0f, 0, 0.0f, 500.0f, 500.0f},
        // More big than small values: r = small / (big + 1) = 2 / 13.
        {10, 2, 1000.0f, 12, 150000.0f, 0.0f, (10.0f / 24.0f) * ((2.0f / 13.0f) * 1802000.0f)},
    };
    for (const Case& c : table)
    {
        Slices slices;
        MakePie(slices, c.busts, c.small, c.smallValue, c.big, c.bigValue);
        EXPECT_FLOAT_EQ(CPieLogic::OfferFor(slices, c.winnings), c.offer)
            << c.busts << " busts, " << c.small << " small, " << c.big << " big";
    }
}

TEST(PieRules, ThePointerSliceFollowsTheSpinnersPhase)
{
    struct Case
    {
        float phase, length;
        int32_t slice;
    };
    // Exactly on a border the pointer takes the slice before it, as the
    // walk over the borders in 32-bit floats gives for the data's lengths.
    const Case table[] = {
        {0.0f, 2.0f, 23}, {0.5f, 2.0f, 11}, {0.99f, 2.0f, 0}, {0.25f, 2.0f, 17},
        {0.0f, 4.0f, 23}, {0.5f, 4.0f, 11}, {1.0f, 2.0f, 0},  {0.3f, 2.0f, 16},
        {0.0f, 0.0f, 0},  {NAN, 2.0f, 0},   {0.5f, NAN, 0},   {0.0f, INFINITY, 0},
    };
    for (const Case& c : table)
        EXPECT_EQ(CPieLogic::PointerSliceAt(c.phase, c.length), c.slice)
            << "phase " << c.phase << " length " << c.length;
}

TEST(PieRules, ABustsNeighboursWrapRoundThePie)
{
    Slices slices;
    MakePie(slices, 0, 24, 100.0f, 0, 0.0f);
    slices[23] = CPieLogic::kAddedBust;
    slices[5] = CPieLogic::kBust;
    for (int32_t i = 0; i < CPieLogic::kSliceCount; ++i)
        EXPECT_EQ(CPieLogic::IsNextToBustIn(slices, i), i == 0 || i == 22 || i == 4 || i == 6) << i;
    EXPECT_FALSE(CPieLogic::IsNextToBustIn(slices, -1));
    EXPECT_FALSE(CPieLogic::IsNextToBustIn(slices, 24));
}

TEST(PieRules, AFullFillPlacesItsBustsAndStopsWhenNoMoneyIsLeft)
{
    struct Case
    {
        std::vector<float> values;
        int32_t busts;
        int expectedBusts;
    };
    const Case table[] = {
        {{100.0f, 500.0f, 1000.0f, 2500.0f}, 3, 3},
        {{100.0f, 500.0f, 1000.0f, 2500.0f}, 0, 0},
        // More busts than slices: every slice a bust, and the fill ends.
        {{100.0f, 500.0f, 1000.0f, 2500.0f}, 30, 24},
        // No money in the values: all busts whatever is asked.
        {{0.0f, 0.0f, 0.0f, 0.0f}, 2, 24},
        {{}, 5, 24},
    };
    for (const Case& c : table)
    {
        EngineSrand(7);
        Slices slices;
        CPieLogic::FillSlices(slices, c.values, c.busts);
        EXPECT_EQ(CountPieValuesBelow(slices, 0.5f), c.expectedBusts) << c.busts;
        for (float v : slices)
            EXPECT_TRUE(v == CPieLogic::kBust || v == 0.0f || v > 0.0f) << v;
    }
}

TEST(PieRules, AnAddedBustTakesAMoneySliceOrNothingWhenNoneIsLeft)
{
    EngineSrand(3);
    Slices slices;
    MakePie(slices, 23, 1, 750.0f, 0, 0.0f);
    EXPECT_EQ(CPieLogic::PlaceAddedBust(slices), 23);
    EXPECT_EQ(slices[23], CPieLogic::kAddedBust);
    // Nothing holds money any more: the draw ends at once.
    EXPECT_EQ(CPieLogic::PlaceAddedBust(slices), -1);
    EXPECT_EQ(CountPieValuesBelow(slices, 0.0f), 24);
}

TEST(PieSpinner, ItSlowsByTheAmountAndNeverRestsNearASliceBorder)
{
    const float length = 2.4f;
    const float width = length / 24.0f;
    const float dt = 1.0f / 60.0f;
    for (int startSpeed = 100; startSpeed <= 200; startSpeed += 7)
    {
        for (int start = 0; start < 24; start += 5)
        {
            float speed = float(startSpeed) / 100.0f;
            float time = float(start) * width;
            int ticks = 0;
            while (speed >= CPieScreen::kRestSpeed && ticks < 100000)
            {
                time = std::fmod(time + speed * dt, length);
                const float next = CPieScreen::SlowedSpeed(speed, time, length, 0.01f);
                if (speed - 0.01f > CPieScreen::kRestSpeed)
                {
                    ASSERT_FLOAT_EQ(next, speed - 0.01f);
                }
                speed = next;
                ++ticks;
            }
            ASSERT_LT(ticks, 100000);
            const float inSlice = std::fmod(time, width) / width;
            EXPECT_GE(inSlice, 0.04f - 1e-4f) << startSpeed << " " << start;
            EXPECT_LE(inSlice, 0.9f + 1e-4f) << startSpeed << " " << start;
        }
    }
}

TEST(PieSpinner, ASpinnerWithoutASequenceOrSpeedComesToRest)
{
    struct Case
    {
        float speed, time, length, next;
    };
    const Case table[] = {
        {1.5f, 0.3f, 0.0f, 0.0f},   // no sequence: stopped, no NaN
        {1.5f, 0.3f, NAN, 0.0f},    //
        {0.005f, 0.3f, 2.4f, 0.0f}, // below the rest speed
        {NAN, 0.3f, 2.4f, 0.0f},    //
        {0.5f, 0.0f, 2.4f, 0.49f},  // well above: slowed anywhere
        // About to rest: only inside the slice (0.5 of slice 3) ...
        {0.015f, 0.35f, 2.4f, 0.005f},
        // ... not in its first 4 % or its last 10 %.
        {0.015f, 0.301f, 2.4f, 0.015f},
        {0.015f, 0.395f, 2.4f, 0.015f},
    };
    for (const Case& c : table)
    {
        const float next = CPieScreen::SlowedSpeed(c.speed, c.time, c.length, 0.01f);
        EXPECT_FALSE(std::isnan(next));
        EXPECT_NEAR(next, c.next, 1e-6f) << c.speed << " " << c.time << " " << c.length;
    }
}

TEST(PieData, TheTuningGivesEveryRoundSpinsMoneyAndBustsThatFit)
{
    testing_support::TempDir root;
    std::string error;
    std::vector<const datagen::CBuilderRecord*> builders;
    for (const datagen::CBuilderRecord* record : datagen::CBuilderRecord::GetAll())
        if (std::string(record->GetName()) == "Pie")
            builders.push_back(record);
    ASSERT_EQ(builders.size(), 1u);
    ASSERT_TRUE(datagen::Generate(root.Path().string(), error, nullptr, &builders)) << error;
    const std::string ini = (root.Path() / CPieLogic::kIniPath).string();
    auto read = [&](const std::string& key)
    {
        char value[64] = {};
        GetIniString("gamerules", key.c_str(), "0", value, int(sizeof(value)), ini.c_str());
        return std::atoi(value);
    };
    for (int r = 0; r < CPieLogic::kLastRound; ++r)
    {
        SCOPED_TRACE(r);
        const std::string n = std::to_string(r);
        EXPECT_GT(read("Round_" + n + "_NumSpins"), 0);
        const int busts = read("round_" + n + "_add_busts");
        EXPECT_GT(busts, 0);
        EXPECT_LT(busts, 12);
        for (int v = 0; v < 4; ++v)
            EXPECT_GT(read("Value_Round_" + n + "_" + std::to_string(v)), 0);
    }

    struct Expected
    {
        const char* mesh;
        std::vector<std::string> nodes;
    };
    std::vector<std::string> board = {"Spinner",         "node_nub",       "but_spin",
                                      "textfield_score", "node_indicator", "textfield_Spins",
                                      "textfield_round"};
    for (const char* prefix : {"node_value_", "textfield_"})
        for (int i = 0; i < 24; ++i)
            board.push_back(prefix + std::string(i < 10 ? "0" : "") + std::to_string(i));
    const Expected meshes[] = {
        {"data/ui/ingame/pieceofthepie/pieceofthepie.mesh", board},
        {"data/ui/ingame/pieceofthepie/text_flyin.mesh",
         {"textfield_animated", "node_textfield_animated"}},
    };
    for (const Expected& e : meshes)
    {
        CShadedMesh mesh;
        ASSERT_TRUE(mesh.LoadFromFile((root.Path() / e.mesh).string().c_str(), true)) << e.mesh;
        for (const std::string& name : e.nodes)
            EXPECT_NE(mesh.FindNodeByName(name.c_str()), nullptr) << e.mesh << " " << name;
    }
}
