#include "core/Random.h"
#include "game/rules/FollowTheLeaderLogic.h"
#include "game/screens/FollowTheLeaderScreen.h"
#include "mesh/AttachPoint.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
using Board = CFollowTheLeaderBoard;

// A board of the size with every tile free and pointing up.
Board MakeFollowBoard(int32_t size)
{
    Board board;
    board.m_Size = size;
    for (auto& column : board.m_State)
        for (int32_t& state : column)
            state = Board::kFree;
    for (auto& column : board.m_Arrow)
        for (int32_t& arrow : column)
            arrow = 3;
    return board;
}

int CountFollowTiles(const Board& board, int32_t state)
{
    int count = 0;
    for (int32_t y = 0; y < board.m_Size; ++y)
        for (int32_t x = 0; x < board.m_Size; ++x)
            count += board.m_State[x][y] == state ? 1 : 0;
    return count;
}
} // namespace

TEST(FollowTheLeaderRules, TheRoundsGrowTheBoardTheMovesAndTheMoney)
{
    const int32_t sizes[] = {4, 5, 6, 7, 8, 9};
    const int32_t moves[] = {6, 11, 16, 22, 27, 32};
    const int32_t units[] = {25, 100, 250, 500, 1000, 2000};
    for (int r = 0; r < CFollowTheLeaderLogic::kRoundCount; ++r)
    {
        EXPECT_EQ(CFollowTheLeaderLogic::kBoardSizes[r], sizes[r]) << r;
        EXPECT_EQ(CFollowTheLeaderLogic::kMovesNeeded[r], moves[r]) << r;
        EXPECT_EQ(CFollowTheLeaderLogic::kMoneyUnits[r], units[r]) << r;
        // Every round can be finished: the moves fit on the board.
        EXPECT_LT(moves[r], sizes[r] * sizes[r]) << r;
    }
}

TEST(FollowTheLeaderRules, AfterARotationNoEdgeTilePointsOffTheBoard)
{
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        EngineSrand(seed);
        Board board;
        board.Shuffle();
        board.m_Size = 4 + int32_t(seed % 6);
        board.RotateArrows(true);
        int turns = 0;
        while (board.MarkOutwardEdgeTiles())
        {
            board.RotateArrows(false);
            ASSERT_LT(++turns, 8) << "seed " << seed;
        }
        for (int32_t y = 0; y < board.m_Size; ++y)
            for (int32_t x = 0; x < board.m_Size; ++x)
            {
                int32_t dx = 0;
                int32_t dy = 0;
                Board::ArrowStep(board.m_Arrow[x][y], dx, dy);
                ASSERT_TRUE(board.IsOnBoard(x + dx, y + dy))
                    << "seed " << seed << " tile " << x << "," << y;
            }
    }
}

TEST(FollowTheLeaderRules, ArrowsCountTheTakenTileTheyPointAtAsABust)
{
    Board board = MakeFollowBoard(4);
    // (1, 1) taken; (1, 2) points up at it, (2, 2) up-left at it, (2, 1)
    // right at a free tile, (0, 0) up off the board.
    board.m_State[1][1] = Board::kTaken;
    board.m_Arrow[1][2] = 3;
    board.m_Arrow[2][2] = 10;
    board.m_Arrow[2][1] = 5;
    struct Case
    {
        int32_t x, y;
        bool bust;
        int32_t tx, ty;
    };
    const Case table[] = {
        {1, 2, true, 1, 1},    {2, 2, true, 1, 1},    {2, 1, false, -1, -1},
        {0, 0, false, -1, -1}, {4, 0, false, -1, -1}, {-1, 2, false, -1, -1},
    };
    for (const Case& c : table)
    {
        int32_t tx = 7;
        int32_t ty = 7;
        EXPECT_EQ(board.FindNextTile(c.x, c.y, tx, ty), c.bust) << c.x << "," << c.y;
        EXPECT_EQ(tx, c.tx);
        EXPECT_EQ(ty, c.ty);
    }
}

TEST(FollowTheLeaderRules, TheFirstTileIsAnyAndThenOnlyNeighboursAreOffered)
{
    Board board = MakeFollowBoard(5);
    board.MarkSelectable(-1, -1);
    EXPECT_EQ(CountFollowTiles(board, Board::kSelectable), 25);
    board.ClearSelectable();
    EXPECT_EQ(CountFollowTiles(board, Board::kSelectable), 0);

    board.m_State[0][0] = Board::kTaken;
    board.m_State[1][0] = Board::kTaken;
    board.MarkSelectable(0, 0);
    // (0, 1) and (1, 1): the taken neighbour is not offered.
    EXPECT_EQ(CountFollowTiles(board, Board::kSelectable), 2);
    EXPECT_EQ(board.m_State[0][1], Board::kSelectable);
    EXPECT_EQ(board.m_State[1][1], Board::kSelectable);
    board.ClearSelectable();
    board.m_State[2][2] = Board::kTaken;
    board.MarkSelectable(2, 2);
    EXPECT_EQ(CountFollowTiles(board, Board::kSelectable), 8);
}

TEST(FollowTheLeaderRules, AllChoicesBustOnlyWhenEveryOfferedTilePointsAtATakenOne)
{
    Board board = MakeFollowBoard(4);
    board.m_State[1][0] = Board::kTaken;
    board.MarkSelectable(1, 0); // (0,0) (2,0) (0,1) (1,1) (2,1)
    // Up from row 0 is off the board; up from row 1 hits row 0.
    EXPECT_FALSE(board.AllChoicesBust());
    board.m_State[0][0] = Board::kTaken;
    board.m_State[2][0] = Board::kTaken;
    board.ClearSelectable();
    board.MarkSelectable(1, 0); // (0,1) (1,1) (2,1), all pointing up at taken tiles
    EXPECT_TRUE(board.AllChoicesBust());
    board.m_Arrow[2][1] = 7;
    EXPECT_FALSE(board.AllChoicesBust());
    // No tile offered at all counts as all busting.
    board.ClearSelectable();
    EXPECT_TRUE(board.AllChoicesBust());
}

TEST(FollowTheLeaderRules, TileFramesNameThePictureOfEachState)
{
    using Logic = CFollowTheLeaderLogic;
    using Element = CFollowTheLeaderUIElement;
    struct Case
    {
        int32_t state, arrow;
        bool turning;
        int32_t step;
        const char* picture; // null: nothing drawn
        const char* hovered; // the picture once hovered (frame - 24)
    };
    const Case table[] = {
        {Board::kNone, 3, false, 0, nullptr, nullptr},
        {Board::kTaken, 7, false, 0, "Taken", nullptr},
        {Board::kFree, 3, false, 0, "Arrow0000", nullptr},
        {Board::kFree, 10, false, 0, "Arrow0014", nullptr},
        {Board::kSelectable, 5, false, 0, "Arrow0004_g", "Arrow0004_h"},
        {Board::kSelectable, 10, false, 0, "Arrow0014_g", "Arrow0014_h"},
        {Board::kFree, 5, true, 0, "Arrow0004", nullptr},
        {Board::kFree, 5, true, 1, "Arrow0005a", nullptr},
        {Board::kFree, 10, true, 2, "Arrow0015b", nullptr},
        {Board::kFree, 3, false, 2, "Arrow0000", nullptr},
    };
    for (const Case& c : table)
    {
        const int32_t frame = Logic::TileFrameOf(c.state, c.arrow, c.turning, c.step);
        if (!c.picture)
        {
            EXPECT_EQ(frame, -1);
            continue;
        }
        ASSERT_GE(frame, 0);
        ASSERT_LT(frame, Element::kTextureCount);
        EXPECT_STREQ(Element::GetTextureName(frame), c.picture) << c.state << " " << c.arrow;
        if (c.hovered)
        {
            EXPECT_STREQ(Element::GetTextureName(frame - 24), c.hovered);
        }
    }
    EXPECT_STREQ(Element::GetTextureName(1), "Taken_Bust");
    EXPECT_STREQ(Element::GetTextureName(2), "Taken_Player");
    EXPECT_STREQ(Element::GetTextureName(43), "");
}

TEST(FollowTheLeaderScreenHitTest, TheCursorIsScaledToTheBoardsPixelsFirst)
{
    using Screen = CFollowTheLeaderScreen;
    struct Case
    {
        int32_t cx, cy, width, height, size;
        bool hit;
        int32_t x, y;
    };
    const Case table[] = {
        {217, 123, 800, 600, 4, true, 0, 0},
        {216, 123, 800, 600, 4, false, -1, -1},
        {217, 122, 800, 600, 4, false, -1, -1},
        // 387 / 4 = 96 pixels a tile: 217 + 384 is the first pixel off it.
        {217 + 383, 123 + 371, 800, 600, 4, true, 3, 3},
        {217 + 384, 200, 800, 600, 4, false, -1, -1},
        {217 + 96, 123 + 93, 800, 600, 4, true, 1, 1},
        // 9 x 9: tiles of 43 x 41 pixels, the last row ending at 491.
        {603, 491, 800, 600, 9, true, 8, 8},
        {603, 492, 800, 600, 9, false, -1, -1},
        // A screen twice as large: the same tile at twice the pixels.
        {2 * (217 + 96), 2 * (123 + 93), 1600, 1200, 4, true, 1, 1},
        {1206, 982, 1600, 1200, 9, true, 8, 8},
        {2 * 216, 2 * 130, 1600, 1200, 4, false, -1, -1},
        // A size not yet known counts as the board's own.
        {217, 123, 0, 0, 4, true, 0, 0},
        {300, 300, 800, 600, 0, false, -1, -1},
    };
    for (const Case& c : table)
    {
        int32_t x = 5;
        int32_t y = 5;
        EXPECT_EQ(Screen::TileAtCursor(c.cx, c.cy, c.width, c.height, c.size, x, y), c.hit)
            << c.cx << "," << c.cy << " on " << c.width << "x" << c.height;
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(FollowTheLeaderData, TheBoardMeshesAndEveryTilePictureAreMade)
{
    testing_support::TempDir root;
    std::string error;
    std::vector<const datagen::CBuilderRecord*> builders;
    for (const datagen::CBuilderRecord* record : datagen::CBuilderRecord::GetAll())
        if (std::string(record->GetName()) == "FollowTheLeader")
            builders.push_back(record);
    ASSERT_EQ(builders.size(), 1u);
    ASSERT_TRUE(datagen::Generate(root.Path().string(), error, nullptr, &builders)) << error;

    // Each picture its own colour: a drawn tile tells which one it is.
    std::set<std::vector<uint8_t>> pictures;
    for (int32_t i = 0; i < CFollowTheLeaderUIElement::kTextureCount; ++i)
    {
        const std::string name = CFollowTheLeaderUIElement::GetTextureName(i);
        std::ifstream in(root.Path() / "data/ui/ingame/followtheleader" / (name + ".tga"),
                         std::ios::binary);
        ASSERT_TRUE(in) << name;
        pictures.insert(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    }
    EXPECT_EQ(pictures.size(), size_t(CFollowTheLeaderUIElement::kTextureCount));

    CShadedMesh board;
    ASSERT_TRUE(board.LoadFromFile(
        (root.Path() / "data/ui/ingame/followtheleader/followtheleader.mesh").string().c_str(),
        true));
    std::vector<std::string> names = {"ButG_Main",         "Moviebox",         "Movie_frame",
                                      "textfield_round",   "textfield_Score",  "textfield_guesses",
                                      "textfield_strikes", "node_meter_frame", "attach"};
    for (int i = 0; i < 3; ++i)
        names.push_back("Moviebox_indicator_0" + std::to_string(i));
    for (int i = 1; i <= 6; ++i)
        names.push_back("ButG_0" + std::to_string(i));
    for (const std::string& name : names)
        EXPECT_NE(board.FindNodeByName(name.c_str()), nullptr) << name;
    CShadedMesh* attach = board.FindNodeByName("attach");
    ASSERT_NE(attach, nullptr);
    const CBoxAttachment* box = nullptr;
    for (int32_t i = 0; i < attach->GetAttachPointCount(); ++i)
        if (attach->GetAttachPoint(i)->m_AttachType == AttachTypes::kBox)
            box = static_cast<const CBoxAttachment*>(attach->GetAttachPoint(i));
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->m_Box.max.y - box->m_Box.min.y,
                    float(CFollowTheLeaderScreen::kBoardWidth));
    EXPECT_FLOAT_EQ(box->m_Box.max.z - box->m_Box.min.z,
                    float(CFollowTheLeaderScreen::kBoardHeight));

    CShadedMesh overlay;
    ASSERT_TRUE(overlay.LoadFromFile(
        (root.Path() / "data/ui/ingame/followtheleader/textoverlay.mesh").string().c_str(), true));
    EXPECT_NE(overlay.FindNodeByName("textcontrol"), nullptr);
    EXPECT_NE(overlay.FindNodeByName("textfield_amount"), nullptr);
}
