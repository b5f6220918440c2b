/*
 * Checks a tile-walking game at three levels. Plain board objects are tested first for arrow
 * steps, offered tiles, busts and the frame numbers that name tile pictures. Then the screen's
 * cursor arithmetic, the generated meshes and pictures, and one logic object ticked by hand are
 * covered. The last group starts a practice from the menu and plays it with injected mouse events,
 * reading the logic's public state after the clicks. Boards are indexed [x][y] with row 0 at the
 * top, and arrow codes run from 3 to 10, 3 being up.
 */
#include "core/InputHost.h"
#include "core/InputMan.h"
#include "core/Localization.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/FollowTheLeaderLogic.h"
#include "game/screens/FollowTheLeaderScreen.h"
#include "mesh/AttachPoint.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "platform/Audio.h"
#include "platform/Window.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/GameDriver.h"
#include "tests/game/PopupTestSupport.h"
#include "tests/game/PracticeFromMenu.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"
#include "ui/3DUIManager.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Board = CFollowTheLeaderBoard;

// A board of the size with every tile free and pointing up.
Board MakeFollowBoard(int32_t size)
{
    // The loops fill the whole arrays rather than just the size x size part, so a test starts from
    // known values in each cell. A test then overwrites the few tiles it cares about; any tile it
    // leaves alone still points up, which in row 0 means off the board.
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

// Counts only inside m_Size, so cells of the fixed arrays beyond the current board do not reach
// the total.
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
    // The three tables hold six entries while the loop runs to kRoundCount, so a change in the
    // number of rounds has to change the tables with it. The first row reads: a 4 x 4 board, 6
    // moves to make out of 16 tiles, money in units of 25.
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
        // A fixed seed makes each board repeatable, so the seed printed by a failing assertion is
        // enough to replay it.
        EngineSrand(seed);
        Board board;
        board.Shuffle();
        // The remainder runs from 0 to 5, so the seeds cover the board sizes 4 to 9; seed 7, for
        // instance, gives 4 + 1 = 5.
        board.m_Size = 4 + int32_t(seed % 6);
        board.RotateArrows(true);
        int turns = 0;
        // MarkOutwardEdgeTiles both marks the edge tiles that still point outwards and tells
        // whether there were any, so the loop turns arrows until none is left. The first rotation
        // passes true, the follow-up ones false.
        while (board.MarkOutwardEdgeTiles())
        {
            board.RotateArrows(false);
            // Seven extra turns are tolerated and the eighth fails. With eight arrow codes that
            // bounds the loop, so a tile that never turns inwards ends in a failure with its seed
            // instead of a hang.
            ASSERT_LT(++turns, 8) << "seed " << seed;
        }
        for (int32_t y = 0; y < board.m_Size; ++y)
            for (int32_t x = 0; x < board.m_Size; ++x)
            {
                int32_t dx = 0;
                int32_t dy = 0;
                // Independent check of the result: each arrow's step is added to its own tile and
                // must land on the board, inner tiles included, rather than relying on the marking
                // function's answer.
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
    // Besides the three arrows set above, the table asks about a tile whose arrow leaves the board
    // and about two starting points that are themselves off it, (4, 0) and (-1, 2). Those are
    // plain misses, so callers may pass such coordinates.
    const Case table[] = {
        {1, 2, true, 1, 1},    {2, 2, true, 1, 1},    {2, 1, false, -1, -1},
        {0, 0, false, -1, -1}, {4, 0, false, -1, -1}, {-1, 2, false, -1, -1},
    };
    for (const Case& c : table)
    {
        // Starting at 7, a value no case expects, shows that a miss really writes -1 to both
        // outputs instead of leaving them as they were.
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
    // The position (-1, -1) stands for no tile taken yet, so the whole 5 x 5 board is offered, 25
    // tiles.
    board.MarkSelectable(-1, -1);
    EXPECT_EQ(CountFollowTiles(board, Board::kSelectable), 25);
    board.ClearSelectable();
    EXPECT_EQ(CountFollowTiles(board, Board::kSelectable), 0);

    // A corner has three neighbours. With (1, 0) taken as well, two remain, which tests the board
    // edge and the taken tile in one case.
    board.m_State[0][0] = Board::kTaken;
    board.m_State[1][0] = Board::kTaken;
    board.MarkSelectable(0, 0);
    // (0, 1) and (1, 1): the taken neighbour is not offered.
    EXPECT_EQ(CountFollowTiles(board, Board::kSelectable), 2);
    EXPECT_EQ(board.m_State[0][1], Board::kSelectable);
    EXPECT_EQ(board.m_State[1][1], Board::kSelectable);
    // Clearing has to come before the next marking, since the count below would otherwise include
    // the tiles offered from (0, 0).
    board.ClearSelectable();
    board.m_State[2][2] = Board::kTaken;
    // An inner tile has all eight neighbours, diagonals included. The tiles taken earlier lie in
    // row 0, outside the block from (1, 1) to (3, 3), so they do not lower the count.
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
    // Turning a single arrow away from the taken tiles gives the player a choice again: (2, 1) no
    // longer points at (2, 0), so the answer flips back to false.
    board.m_Arrow[2][1] = 7;
    EXPECT_FALSE(board.AllChoicesBust());
    // No tile offered at all counts as all busting.
    board.ClearSelectable();
    // Callers therefore can't read true as proof that tiles were offered; it also covers a player
    // with nowhere to go.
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
    // The digits in a picture's name follow from the arrow code: (code - 3) * 2, so 3 gives 0000,
    // 5 gives 0004 and 10 gives 0014. A turning arrow at step 1 or 2 takes the odd number after it
    // with an a or b, as 5 at step 1 gives 0005a. The last row shows that the step is ignored when
    // the arrow is not turning.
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
        // The test goes through the frame number and then the name, so the logic's numbering and
        // the element's list of names are held together. Reordering either one alone breaks it.
        const int32_t frame = Logic::TileFrameOf(c.state, c.arrow, c.turning, c.step);
        if (!c.picture)
        {
            EXPECT_EQ(frame, -1);
            continue;
        }
        // These two are fatal because the frame is used as an index into the names right after.
        ASSERT_GE(frame, 0);
        ASSERT_LT(frame, Element::kTextureCount);
        EXPECT_STREQ(Element::GetTextureName(frame), c.picture) << c.state << " " << c.arrow;
        if (c.hovered)
        {
            // Hovered pictures sit 24 places before the selectable ones in the same arrow order,
            // so the subtraction holds for each code. Only selectable rows give a hovered name, as
            // the other states have no such picture.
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
    // The board's corner is at (217, 123) on an 800 x 600 screen. Tile sizes are whole numbers, so
    // leftover pixels at the right and bottom belong to no tile: 4 x 96 = 384 of the board's 387
    // columns are used. For the 9 x 9 case, 603 - 217 = 386 and 386 / 43 = 8, the last column,
    // while 492 - 123 = 369 = 9 x 41 is one row too far.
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
        // Seeded with 5 so that a miss has to write -1 itself.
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
    ASSERT_TRUE(datagen::GenerateOne(root.Path().string(), "FollowTheLeader", error)) << error;

    // Each picture its own colour: a drawn tile tells which one it is.
    std::set<std::vector<uint8_t>> pictures;
    // Whole files are compared as byte strings in a set, so two identical pictures would collapse
    // into one entry and leave the set smaller than kTextureCount. The pixel test further down
    // identifies a tile by its colour and depends on the pictures differing.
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
    // EXPECT rather than ASSERT, so one run lists all the missing nodes.
    for (const std::string& name : names)
        EXPECT_NE(board.FindNodeByName(name.c_str()), nullptr) << name;
    CShadedMesh* attach = board.FindNodeByName("attach");
    ASSERT_NE(attach, nullptr);
    const CBoxAttachment* box = nullptr;
    // The attach points are held by a common base type, and m_AttachType is what makes the
    // static_cast valid. If there were several boxes, the last one would be used.
    for (int32_t i = 0; i < attach->GetAttachPointCount(); ++i)
        if (attach->GetAttachPoint(i)->m_AttachType == AttachTypes::kBox)
            box = static_cast<const CBoxAttachment*>(attach->GetAttachPoint(i));
    ASSERT_NE(box, nullptr);
    // The board lies in the mesh's y/z plane: y spans its width and z its height. The box has to
    // match the constants used by the cursor arithmetic, or drawn tiles and clickable tiles would
    // drift apart.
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

TEST(FollowTheLeaderRounds, ABustOnTheCompletingTileStillLosesTheGame)
{
    testing_support::TempDir dir;
    // Declared after dir so that it is destroyed before it, leaving the folder before the folder's
    // owner goes away.
    fairpick_test::CScopedWorkingFolder folder(dir.Path());
    fairpick_test::CScopedStandIns standIns;
    CFairpickWorld world;
    // The pointer is kept because the test reads the lines asked for and later empties the list of
    // playing ones.
    auto* sound = new fairpick_test::CCueLog();
    world.SetSoundMan(sound);
    world.m_bPractice = 1;
    world.CreateMiniGame(CFollowTheLeaderLogic::kGameType);
    auto* logic = dynamic_cast<CFollowTheLeaderLogic*>(world.GetCurrentLogic());
    ASSERT_NE(logic, nullptr);
    ASSERT_NE(logic->GetFollowScreen(), nullptr);
    EXPECT_EQ(logic->m_RoundCount, 6);
    EXPECT_EQ(logic->GetBoardSize(), 4);
    // The opening rotation, then play.
    for (int i = 0; i < 200 && logic->GetPhase() != CFollowTheLeaderLogic::kPlay; ++i)
        logic->Tick(0.08f);
    ASSERT_EQ(logic->GetPhase(), CFollowTheLeaderLogic::kPlay);
    EXPECT_EQ(logic->m_PicksLeft, 3);

    // Five moves made; the sixth tile points at a taken one.
    logic->m_MovesMade = logic->m_MovesNeeded - 1;
    logic->Board().m_State[1][1] = CFollowTheLeaderBoard::kTaken;
    logic->Board().m_Arrow[1][2] = 3;
    // Dropping the opening's lines means a match below can only come from the pick itself.
    sound->m_Asked.clear();
    logic->SelectTile(1, 2);
    EXPECT_TRUE(logic->m_bBust);
    // The busting tile is counted as a move, so the count does reach 6 of 6. That is the point of
    // the case: a check of the move count alone would take this for a finished round, so the bust
    // has to be considered first.
    EXPECT_EQ(logic->m_MovesMade, logic->m_MovesNeeded);
    EXPECT_EQ(logic->m_RoundWinnings, 0.0f);
    EXPECT_NE(std::find(sound->m_Asked.begin(), sound->m_Asked.end(), "h_fol_lose_one_move"),
              sound->m_Asked.end());

    logic->m_GameTotal = 5000.0f; // won in earlier rounds, lost with this one
    // A tick of no time is enough to enter the bust phase, so the change does not depend on a
    // timer.
    logic->Tick(0.0f);
    EXPECT_EQ(logic->GetPhase(), CFollowTheLeaderLogic::kBust);
    for (int i = 0; i < 100 && logic->GetPhase() == CFollowTheLeaderLogic::kBust; ++i)
    {
        sound->m_Alive.clear(); // every line has been said
        logic->Tick(0.1f);
    }
    EXPECT_EQ(logic->GetPhase(), CFollowTheLeaderLogic::kRoundEnd);
    EXPECT_EQ(logic->m_ResultCode, CFollowTheLeaderLogic::kResultLost);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
    EXPECT_EQ(logic->m_bLost, 1);
}

// The whole game on generated data, played with the mouse on the board.
namespace
{
// Shared start for the mouse-driven tests. Helpers take tile or game-screen coordinates, and the
// tests read the outcome from the logic instead of from the screen alone.
class FollowPlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper only leaves that helper, so this wrapper is needed to
        // stop SetUp too. The call also fills in m_pLogic, which the wait below dereferences.
        ASSERT_NO_FATAL_FAILURE(fairpick_test::StartPracticeFromMenu(
            m_Driver, CFollowTheLeaderLogic::kGameType, "CFollowTheLeaderScreen", 51, m_pLogic));
        ASSERT_TRUE(m_Driver.WaitUntil(
            [&] { return m_pLogic->GetPhase() == CFollowTheLeaderLogic::kPlay; }));
    }

    // The centre of a tile in game-screen pixels.
    void TileCentre(int32_t x, int32_t y, int32_t& px, int32_t& py) const
    {
        // Uses the same whole-number tile sizes as the hit test, so the result falls inside the
        // tile at any board size. On a 4 x 4 board tile (1, 0) has its centre at x = 217 + 96 + 48
        // = 361.
        const int32_t n = m_pLogic->GetBoardSize();
        const int32_t cw = CFollowTheLeaderScreen::kBoardWidth / n;
        const int32_t ch = CFollowTheLeaderScreen::kBoardHeight / n;
        px = CFollowTheLeaderScreen::kBoardLeft + x * cw + cw / 2;
        py = CFollowTheLeaderScreen::kBoardTop + y * ch + ch / 2;
    }

    void ClickTile(int32_t x, int32_t y)
    {
        int32_t px = 0;
        int32_t py = 0;
        TileCentre(x, y, px, py);
        m_Driver.ClickPoint(px, py);
    }

    // A selectable tile, one that does not bust when busting is false;
    // false when there is none.
    bool FindTile(bool busting, int32_t& x, int32_t& y) const
    {
        // The outputs double as loop counters, so the first match in row order is left in them.
        // When nothing matches, both end up equal to the board size, which is not a tile; the
        // return value has to be checked first.
        for (y = 0; y < m_pLogic->GetBoardSize(); ++y)
            for (x = 0; x < m_pLogic->GetBoardSize(); ++x)
            {
                int32_t tx = 0;
                int32_t ty = 0;
                if (m_pLogic->GetTileKind(x, y) == CFollowTheLeaderBoard::kSelectable &&
                    m_pLogic->FindNextTile(x, y, tx, ty) == busting)
                    return true;
            }
        return false;
    }

    // The mouse button held or let go at a game-screen point, a frame after.
    void MouseButton(int32_t x, int32_t y, bool down)
    {
        CInputMan* input = GetGameWorld()->GetInputMan();
        // Half a pixel aims at the middle of the game pixel, so rounding down after the conversion
        // to window coordinates is less likely to land on its neighbour.
        float fx = float(x) + 0.5f;
        float fy = float(y) + 0.5f;
        input->GetHost()->GameScreenToClient(fx, fy);
        auto* window = static_cast<SDL_Window*>(m_Driver.GetApp()->GetWindow()->GetNativeHandle());
        const Uint32 id = SDL_GetWindowID(window);
        // The motion goes in before the button event, so the cursor is already in place when the
        // press or release is handled. Its button mask agrees with the state about to be sent.
        testing_support::PushMouseMotion(int(fx), int(fy), 0, 0, down ? SDL_BUTTON_LMASK : 0, id);
        testing_support::PushMouseButton(SDL_BUTTON_LEFT, down, int(fx), int(fy), id);
        // Events are only queued above; this frame makes the game take them in, so callers can
        // check the result on return.
        m_Driver.Frame();
    }

    void MoveMouse(int32_t x, int32_t y, bool held)
    {
        CInputMan* input = GetGameWorld()->GetInputMan();
        float fx = float(x) + 0.5f;
        float fy = float(y) + 0.5f;
        input->GetHost()->GameScreenToClient(fx, fy);
        auto* window = static_cast<SDL_Window*>(m_Driver.GetApp()->GetWindow()->GetNativeHandle());
        testing_support::PushMouseMotion(int(fx), int(fy), 0, 0, held ? SDL_BUTTON_LMASK : 0,
                                         SDL_GetWindowID(window));
        m_Driver.Frame();
    }

    testing_support::CGameDriver m_Driver;
    // Borrowed from the running game and filled in by SetUp; the fixture never deletes it.
    CFollowTheLeaderLogic* m_pLogic = nullptr;
};
} // namespace

TEST_F(FollowPlay, ATileDrawsInItsPicturesColourWhereTheHitTestFindsIt)
{
    // Each picture's colour, from its file (a flat Targa: the first texel).
    std::vector<uint32_t> colours;
    for (int32_t i = 0; i < CFollowTheLeaderUIElement::kTextureCount; ++i)
    {
        std::ifstream in(testing_support::CGameDriver::GeneratedData() /
                             "data/ui/ingame/followtheleader" /
                             (std::string(CFollowTheLeaderUIElement::GetTextureName(i)) + ".tga"),
                         std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        // A Targa header takes 18 bytes and a texel at most 4, so more than 22 bytes guarantees
        // that the reads below stay inside a file without an id field.
        ASSERT_GT(bytes.size(), 22u);
        // Byte 0 of the header is the length of the id field that sits between header and pixels.
        // The texels are stored blue, green, red, hence the reversed order when packing the
        // colour.
        const size_t at = 18 + bytes[0];
        colours.push_back(uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 1]) << 8 | bytes[at]);
    }
    // The picture whose colour lies nearest.
    auto nearest = [&](uint32_t colour)
    {
        int32_t best = -1;
        int best_distance = 1 << 30;
        for (int32_t i = 0; i < int32_t(colours.size()); ++i)
        {
            int distance = 0;
            for (int shift : {0, 8, 16})
            {
                const int d =
                    int((colour >> shift) & 0xFF) - int((colours[size_t(i)] >> shift) & 0xFF);
                distance += d * d;
            }
            if (distance < best_distance)
            {
                best_distance = distance;
                best = i;
            }
        }
        return best;
    };

    // Parks the cursor off the board, since a hovered tile would be drawn with a different
    // picture.
    m_Driver.MoveMouse(5, 5);
    CFollowTheLeaderScreen* screen = m_pLogic->GetFollowScreen();
    ASSERT_NE(screen->GetBoardElement(), nullptr);
    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());
    for (int32_t y = 0; y < m_pLogic->GetBoardSize(); ++y)
        for (int32_t x = 0; x < m_pLogic->GetBoardSize(); ++x)
        {
            int32_t px = 0;
            int32_t py = 0;
            TileCentre(x, y, px, py);
            int32_t hx = -1;
            int32_t hy = -1;
            // Ties the drawn position to the clickable one: the point sampled below must be a
            // point that the hit test gives to the same tile. The 4 assumes the first round's
            // board.
            ASSERT_TRUE(CFollowTheLeaderScreen::TileAtCursor(px, py, 800, 600, 4, hx, hy));
            ASSERT_EQ(hx, x);
            ASSERT_EQ(hy, y);
            const int32_t texture = screen->GetBoardElement()->GetShownTexture(x, y);
            ASSERT_GE(texture, 0);
            // The tile's colour shows near its corner; an arrow tile's
            // middle carries its arrow, the taken tiles' is plain.
            const int32_t inset = CFollowTheLeaderScreen::kBoardWidth / 4 * 3 / 8;
            const uint32_t seen = picture.At(px - inset, py - inset);
            EXPECT_EQ(nearest(seen), texture)
                << "tile " << x << "," << y << " should show "
                << CFollowTheLeaderUIElement::GetTextureName(texture) << ", colour " << std::hex
                << colours[size_t(texture)] << ", seen " << seen;
            // Textures 0 to 2 are the taken pictures, which have no arrow, so their middle must
            // match the corner; from 3 on the two must differ.
            const bool arrow = texture >= 3;
            EXPECT_EQ(picture.At(px, py) != seen, arrow)
                << "tile " << x << "," << y << " ("
                << CFollowTheLeaderUIElement::GetTextureName(texture) << ") middle " << std::hex
                << picture.At(px, py) << ", corner " << seen;
        }
}

TEST_F(FollowPlay, APracticeWalksItsFirstRoundToTheResults)
{
    // A press off the board latches: moving onto a tile with the button
    // held selects nothing; the release frees the latch.
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(FindTile(false, x, y));
    int32_t px = 0;
    int32_t py = 0;
    TileCentre(x, y, px, py);
    // The point lies left of the board, whose first column is at 217.
    MouseButton(100, 560, true);
    EXPECT_TRUE(m_pLogic->GetFollowScreen()->IsMouseLatched());
    MoveMouse(px, py, true);
    MoveMouse(px, py, true);
    EXPECT_EQ(m_pLogic->m_MovesMade, 0);
    MouseButton(px, py, false);
    EXPECT_FALSE(m_pLogic->GetFollowScreen()->IsMouseLatched());
    // Letting go over a tile does not select it either; a fresh press on the board is needed.
    EXPECT_EQ(m_pLogic->m_MovesMade, 0);

    // The money plate waits for a tile's pay: nothing stands over the
    // board before the first tile.
    C3DUIManager* overlay = m_pLogic->GetFollowScreen()->GetOverlayManager();
    ASSERT_NE(overlay, nullptr);
    C3DUIElement* plate = overlay->FindElementByNameAnyDepth("textcontrol");
    ASSERT_NE(plate, nullptr);
    EXPECT_TRUE(plate->IsHidden());
    // The winnings shown, as the screen formats money.
    const auto shown = [&](float amount)
    {
        char text[64];
        FormatMoney(text, double(amount), false, true, true, -1);
        return std::string(text);
    };

    float winnings = 0.0f;
    while (m_pLogic->m_MovesMade < m_pLogic->m_MovesNeeded)
    {
        ASSERT_TRUE(m_Driver.WaitUntil(
            [&] { return m_pLogic->GetPhase() == CFollowTheLeaderLogic::kPlay; }));
        // No tile without a bust is left, so the walk ends before the round's move count is
        // reached. The expected result below is the same for both ways out of the loop.
        if (!FindTile(false, x, y))
            break;
        const int32_t made = m_pLogic->m_MovesMade;
        ClickTile(x, y);
        // One press, one tile.
        ASSERT_EQ(m_pLogic->m_MovesMade, made + 1);
        EXPECT_EQ(m_pLogic->GetTileKind(x, y), CFollowTheLeaderBoard::kTaken);
        const float win = m_pLogic->m_RoundWinnings - winnings;
        // One tile pays one to four units of the first round's 25. Exact float comparison works
        // because such small whole numbers and their sums are held exactly.
        EXPECT_TRUE(win == 25.0f || win == 50.0f || win == 75.0f || win == 100.0f) << win;
        winnings = m_pLogic->m_RoundWinnings;
        // The plate shows the tile's pay, and the winnings count it.
        EXPECT_FALSE(plate->IsHidden());
        EXPECT_EQ(popup_test::FieldText(m_Driver, "textfield_Score"), shown(winnings));
    }
    if (m_pLogic->m_MovesMade < m_pLogic->m_MovesNeeded)
        m_Driver.TypeText("QUILTER");
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 2000));
    EXPECT_EQ(m_pLogic->m_ResultCode, CFollowTheLeaderLogic::kResultWon);
    EXPECT_GT(m_pLogic->m_GameTotal, 0.0f);
    EXPECT_FLOAT_EQ(m_pLogic->m_GameTotal, winnings);
    const std::vector<std::string> problems = m_Driver.GetProblemLines({".bik"});
    // The message after the check is evaluated only on failure, when the list has a first entry.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(FollowPlay, ABustLosesTheWholeGameToItsLossMessage)
{
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(FindTile(false, x, y));
    ClickTile(x, y);
    ASSERT_EQ(m_pLogic->m_MovesMade, 1);
    // Every neighbour now points back at the tile just taken.
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
        {
            int32_t code = 3;
            // Searches the eight codes for the one whose step is the reverse of the offset. The
            // neighbour below, dx = 0 and dy = 1, needs the step (0, -1), which is code 3, up.
            for (; code <= 10; ++code)
            {
                int32_t sx = 0;
                int32_t sy = 0;
                CFollowTheLeaderBoard::ArrowStep(code, sx, sy);
                if (sx == -dx && sy == -dy)
                    break;
            }
            // The centre offset is left out so that the taken tile keeps its own arrow, and
            // neighbours beyond the edge are skipped to keep the array index valid.
            if (m_pLogic->GetBoard().IsOnBoard(x + dx, y + dy) && (dx || dy))
                m_pLogic->Board().m_Arrow[x + dx][y + dy] = code;
        }
    int32_t bx = 0;
    int32_t by = 0;
    // No frame runs between setting the arrows and this search, so it sees them exactly as they
    // were written.
    ASSERT_TRUE(FindTile(true, bx, by));
    ClickTile(bx, by);
    EXPECT_TRUE(m_pLogic->m_bBust);
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 2000));
    EXPECT_EQ(m_pLogic->m_ResultCode, CFollowTheLeaderLogic::kResultLost);
    EXPECT_EQ(m_pLogic->m_GameTotal, 0.0f);
    EXPECT_EQ(m_pLogic->m_RoundWinnings, 0.0f);
}
