// Every board's strike marks as the picture shows them: a mark lights when
// its strike counts, the others stay as they were, and the marks go dark
// again when the board resets them.
#include "game/screens/HighLowScreen.h"
#include "game/screens/HuntingScreen.h"
#include "game/screens/LuckyShuffleScreen.h"
#include "game/screens/MovingForwardScreen.h"
#include "game/screens/TryingTimesScreen.h"
#include "tests/game/MiniGamePlay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// The mean colour of a piece's rectangle.
struct CMarkColour
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// Both edges of the rectangle are inclusive, so a piece from 89 to 111 is 23 pixels wide. Each
// channel is averaged on its own and the division drops the fraction.
CMarkColour MarkColour(const testing_support::CFramePicture& picture,
                       const testing_support::CDrawnPiece& piece)
{
    int64_t r = 0;
    int64_t g = 0;
    int64_t b = 0;
    int64_t count = 0;
    for (int32_t y = piece.top; y <= piece.bottom; ++y)
        for (int32_t x = piece.left; x <= piece.right; ++x)
        {
            const uint32_t colour = picture.At(x, y);
            r += (colour >> 16) & 0xFF;
            g += (colour >> 8) & 0xFF;
            b += colour & 0xFF;
            ++count;
        }
    // A rectangle whose right or bottom lies before its left or top reads no pixel; it yields
    // black instead of a division by zero.
    if (count == 0)
        return {};
    return {int(r / count), int(g / count), int(b / count)};
}

// Each channel may differ by up to 8: 100 matches 108 but not 109. One channel beyond that makes
// the colours differ.
bool SameColour(const CMarkColour& a, const CMarkColour& b)
{
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

// The share of a piece's pixels that are lit red (a struck mark's face;
// its cross is white).
double RedShare(const testing_support::CFramePicture& picture,
                const testing_support::CDrawnPiece& piece)
{
    int64_t red = 0;
    int64_t count = 0;
    for (int32_t y = piece.top; y <= piece.bottom; ++y)
        for (int32_t x = piece.left; x <= piece.right; ++x)
        {
            const uint32_t colour = picture.At(x, y);
            const int r = int((colour >> 16) & 0xFF);
            // The condition adds 1 or 0. With red at 200, green and blue must both stay below 100;
            // white fails because 255 is not below 127.
            red += r >= 160 && int((colour >> 8) & 0xFF) < r / 2 && int(colour & 0xFF) < r / 2;
            ++count;
        }
    return count ? double(red) / double(count) : 0.0;
}

// A board with strike marks and how its screen counts and resets them.
struct CStrikeBoard
{
    int32_t type;
    const char* screen;
    // Plain function pointers let screens without a common strike interface share one table.
    void (*strike)(CGameActionLayer& layer, int32_t n);
    void (*reset)(CGameActionLayer& layer);
};

// A layer of another class is left untouched, so a wrong row fails at the picture checks, not
// here.
template <typename Screen>
void StrikeOn(CGameActionLayer& layer, int32_t n)
{
    if (auto* screen = dynamic_cast<Screen*>(&layer))
        screen->ShowStrike(n);
}

template <typename Screen>
void ResetOn(CGameActionLayer& layer)
{
    if (auto* screen = dynamic_cast<Screen*>(&layer))
        screen->ResetStrikes();
}

// This screen's reset has another name, so ResetOn cannot serve it.
void ResetLuckyShuffle(CGameActionLayer& layer)
{
    if (auto* screen = dynamic_cast<CLuckyShuffleScreen*>(&layer))
        screen->ResetStrikesAndArrows();
}

class StrikeMarks : public minigame_test::MiniGamePlay,
                    public ::testing::WithParamInterface<CStrikeBoard>
{
protected:
    // Searches from index 0 up and returns the first match, which the world still owns; null
    // without one.
    CGameActionLayer* FindLayer(const std::string& name)
    {
        for (size_t i = 0; i < m_pWorld->GetLayerCount(); ++i)
            if (testing_support::LayerClassName(*m_pWorld->GetLayer(i)) == name)
                return m_pWorld->GetLayer(i);
        return nullptr;
    }
};

const CStrikeBoard kStrikeBoards[] = {
    {3, "CTryingTimesScreen", StrikeOn<CTryingTimesScreen>, ResetOn<CTryingTimesScreen>},
    {7, "CLuckyShuffleScreen", StrikeOn<CLuckyShuffleScreen>, ResetLuckyShuffle},
    {11, "CHighLowScreen", StrikeOn<CHighLowScreen>, ResetOn<CHighLowScreen>},
    {16, "CHuntingScreen", StrikeOn<CHuntingScreen>, ResetOn<CHuntingScreen>},
    {18, "CMovingForwardScreen", StrikeOn<CMovingForwardScreen>, ResetOn<CMovingForwardScreen>},
};
} // namespace

TEST_P(StrikeMarks, AMarkLightsWhenStruckAndGoesDarkWhenReset)
{
    const CStrikeBoard& board = GetParam();
    CloseMainMenu();
    m_pWorld->m_bPractice = 1;
    m_pWorld->CreateMiniGame(board.type);
    ASSERT_TRUE(m_Driver.WaitForLayer(board.screen, 60));
    CGameActionLayer* layer = FindLayer(board.screen);
    ASSERT_NE(layer, nullptr);
    // The pointer stays in this corner for all three pictures, so it cannot account for a
    // difference between them.
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(60);
    // The middle of each of the first two marks, where the picture is read.
    testing_support::CDrawnPiece marks[2];
    for (int i = 0; i < 2; ++i)
    {
        // The element names count from 0, while the strike numbers count from 1.
        C3DUIElement* mark = m_Driver.FindElement("", "node_strike_0" + std::to_string(i), layer);
        ASSERT_NE(mark, nullptr) << i;
        int32_t x = 0;
        int32_t y = 0;
        ASSERT_TRUE(testing_support::CGameDriver::FindElementCentre(*mark, x, y)) << i;
        // Eleven pixels either side of the centre: a centre at (100, 50) gives 89 to 111 by 39 to
        // 61, 529 pixels in all.
        marks[i] = {x - 11, y - 11, x + 11, y + 11, x, y, 23 * 23};
    }

    const testing_support::CFramePicture before = m_Driver.CaptureFrame();
    board.strike(*layer, 1);
    m_Driver.RunFrames(30);
    const testing_support::CFramePicture struck = m_Driver.CaptureFrame();
    // Of 529 pixels, at most 10 may be red before the strike and at least 53 must be after it.
    EXPECT_LT(RedShare(before, marks[0]), 0.02);
    EXPECT_GT(RedShare(struck, marks[0]), 0.1);
    EXPECT_TRUE(SameColour(MarkColour(before, marks[1]), MarkColour(struck, marks[1])));

    // Reset, it is the empty slot again.
    board.reset(*layer);
    m_Driver.RunFrames(5);
    const testing_support::CFramePicture reset = m_Driver.CaptureFrame();
    // Comparing with the first picture, not just the red share, also catches a white cross left
    // behind.
    EXPECT_TRUE(SameColour(MarkColour(before, marks[0]), MarkColour(reset, marks[0])));
}

// Dropping the leading C turns CHighLowScreen into the test suffix HighLowScreen; suffixes must be
// unique, so a second row for the same screen would need another name.
INSTANTIATE_TEST_SUITE_P(Boards, StrikeMarks, ::testing::ValuesIn(kStrikeBoards),
                         [](const ::testing::TestParamInfo<CStrikeBoard>& board)
                         { return std::string(board.param.screen).substr(1); });
