// The moves the whole-game runs make on the boards that the skip word alone
// does not play: pieces found where the picture shows them and clicked
// there, as a player aims (Lucky Shuffle's arrows, A to Z's keys,
// Rollquist's card), and the clicks High or Low, Dropping Dollars and
// Trail Blazer wait for.
#include "tests/game/BoardPlayer.h"

#include "game/rules/AtoZLogic.h"
#include "game/rules/DroppingDollarsLogic.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/HighLowLogic.h"
#include "game/rules/LuckyShuffleLogic.h"
#include "game/rules/RollquistLogic.h"
#include "game/screens/DroppingDollarsScreen.h"
#include "game/screens/RollquistScreen.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TempDir.h"
#include "ui/3DUIElement.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace testing_support
{

// Where a piece of the board is drawn, found on the pictures once: the
// boards below do not move their pieces.
const CDrawnPiece* CBoardPlayer::DrawnPiece(const std::string& name, CGameActionLayer* screen)
{
    auto known = m_DrawnPieces.find(name);
    if (known == m_DrawnPieces.end())
    {
        C3DUIElement* element = m_rDriver.FindElement("ButG_Main", name, screen);
        CDrawnPiece piece;
        if (!element || !m_rDriver.FindDrawnPiece(*element, piece))
            return nullptr;
        known = m_DrawnPieces.emplace(name, piece).first;
    }
    return &known->second;
}
// Clicks a piece of the board in the middle of where it is drawn.
::testing::AssertionResult CBoardPlayer::ClickPiece(const std::string& name,
                                                    CGameActionLayer* screen)
{
    const CDrawnPiece* piece = DrawnPiece(name, screen);
    if (!piece)
        return ::testing::AssertionFailure()
               << "(frame saved as " << m_rDriver.SaveFrame(name).string() << ") " << name
               << " is drawn nowhere on " << m_rDriver.GetTopLayerName();
    m_rDriver.ClickPoint(piece->x, piece->y);
    return ::testing::AssertionSuccess();
}

// Rollquist takes no skip word: its round ends after twenty turns, on a
// bust or on an accepted offer. It is played as a player would: three
// rolls a turn on the roll button, then the first score-card entry the
// picture shows lit as available (none busts the game), each clicked
// where it is drawn.
void CBoardPlayer::PlayRollquistStep()
{
    auto* logic = dynamic_cast<CRollquistLogic*>(CFairpickWorld::GetInstance()->GetCurrentLogic());
    CRollquistScreen* screen = logic ? logic->GetRollquistScreen() : nullptr;
    if (!screen || logic->IsBust())
        return;
    if (logic->GetPhase() == CRollquistLogic::kPhaseRollOrHold)
    {
        EXPECT_TRUE(ClickPiece("but_roll", screen));
        return;
    }
    if (logic->GetPhase() != CRollquistLogic::kPhaseChoose || screen->GetAvailable().empty())
        return;
    // The entries stand still: each is found once, before the picture
    // that shows which are lit.
    for (int combo = 0; combo < 20; ++combo)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "scorecard_%02d", combo);
        if (!DrawnPiece(name, screen))
        {
            ADD_FAILURE() << "the score card's entry " << combo << " is drawn nowhere";
            return;
        }
    }
    m_rDriver.MoveMouse(2, 2);
    const CFramePicture picture = m_rDriver.CaptureFrame();
    for (int combo = 0; combo < 20; ++combo)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "scorecard_%02d", combo);
        const CDrawnPiece& piece = m_DrawnPieces.at(name);
        // The entry's panel beside its row of dice, left of the middle.
        const uint32_t colour = picture.At(piece.left + (piece.right - piece.left) / 14, piece.y);
        const int red = int((colour >> 16) & 0xFF);
        const int green = int((colour >> 8) & 0xFF);
        const int blue = int(colour & 0xFF);
        if (green > red + 30 && green > blue + 30)
        {
            m_rDriver.ClickPoint(piece.x, piece.y);
            return;
        }
    }
    ADD_FAILURE() << "(frame saved as " << m_rDriver.SaveFrame("rollquist-card").string()
                  << ") the dice cover entry " << int(screen->GetAvailable()[0])
                  << ", but the score card shows none lit";
}

// Lucky Shuffle: a row or a column pushed into an empty cell, by the
// arrow at its end clicked where it is drawn, before the skip word.
// True while the push is still to come (no skip word yet).
bool CBoardPlayer::PlayLuckyShuffleStep()
{
    auto* logic =
        dynamic_cast<CLuckyShuffleLogic*>(CFairpickWorld::GetInstance()->GetCurrentLogic());
    if (!logic || m_bPushed)
        return false;
    if (logic->GetPhase() != 5)
    {
        m_rDriver.Frame();
        return true;
    }
    m_bPushed = true;
    // The arrow that pushes a case into the first empty cell: along its
    // row from the left or the right, else along its column from below
    // or above (arrows 0-5 push rows right, 6-11 columns up, 12-17 rows
    // left, 18-23 columns down).
    int line = -1;
    for (int cell = 0; cell < 36 && line < 0; ++cell)
    {
        const int r = cell / 6;
        const int c = cell % 6;
        if (logic->GetCell(r, c) >= 0)
            continue;
        if (c >= 1 && logic->GetCell(r, c - 1) >= 0)
            line = r;
        else if (c <= 4 && logic->GetCell(r, c + 1) >= 0)
            line = 17 - r;
        else if (r <= 4 && logic->GetCell(r + 1, c) >= 0)
            line = 6 + c;
        else if (r >= 1 && logic->GetCell(r - 1, c) >= 0)
            line = 23 - c;
    }
    if (line < 0)
    {
        ADD_FAILURE() << "no case on Lucky Shuffle's board can move";
        return false;
    }
    std::vector<int32_t> before;
    for (int cell = 0; cell < 36; ++cell)
        before.push_back(logic->GetCell(cell / 6, cell % 6));
    char name[16];
    std::snprintf(name, sizeof(name), "but_%02d", line);
    EXPECT_TRUE(ClickPiece(name, m_rDriver.GetTopLayer()));
    bool moved = false;
    for (int cell = 0; cell < 36; ++cell)
        moved = moved || before[size_t(cell)] != logic->GetCell(cell / 6, cell % 6);
    EXPECT_TRUE(moved) << "the arrow " << name << " drawn where it was clicked moved nothing";
    return true;
}

// A to Z: the key of the phrase's first letter bought, clicked where it
// is drawn, then Solve and the phrase typed, as a player who knows it
// would. True while that is still to come (no skip word).
bool CBoardPlayer::PlayAtoZStep()
{
    auto* logic = dynamic_cast<CAtoZLogic*>(CFairpickWorld::GetInstance()->GetCurrentLogic());
    if (!logic || m_bSolved)
        return false;
    if (logic->GetPhase() != CAtoZLogic::kPhasePlay)
    {
        m_rDriver.Frame();
        return true;
    }
    m_bSolved = true;
    const std::string solution = logic->GetSolution();
    const float cash = logic->GetCash();
    const std::string key = std::string("but_") + solution.substr(0, 1);
    EXPECT_TRUE(ClickPiece(key, m_rDriver.GetTopLayer()));
    EXPECT_EQ(logic->GetCash(), cash - float(logic->GetLetterCost(solution[0] - 'a')))
        << "the key " << key << " bought nothing";
    EXPECT_TRUE(logic->IsRevealed(0)) << "the phrase's first letter is not shown";
    EXPECT_TRUE(ClickPiece("but_solve", m_rDriver.GetTopLayer()));
    m_rDriver.TypeText(solution);
    m_rDriver.PressKey(SDL_SCANCODE_RETURN);
    return true;
}

// A to Z's keys show their letters: a few keys across the keyboard,
// each cut out where it is drawn and read as a single capital. The
// board's whole reading cannot tell, as almost any text holds a letter.
::testing::AssertionResult CBoardPlayer::KeysShowTheirLetters()
{
    CGameWorld* world = GetGameWorld();
    CGameActionLayer* screen = m_rDriver.GetTopLayer();
    if (!world || !screen)
        return ::testing::AssertionFailure() << "no game to read";
    std::vector<std::pair<char, CDrawnPiece>> keys;
    for (const char letter : {'A', 'M', 'Z'})
    {
        const std::string name = std::string("but_") + char(letter - 'A' + 'a');
        const CDrawnPiece* piece = DrawnPiece(name, screen);
        if (!piece)
            return ::testing::AssertionFailure()
                   << "(frame saved as " << m_rDriver.SaveFrame(name).string() << ") " << name
                   << " is drawn nowhere on " << m_rDriver.GetTopLayerName();
        keys.emplace_back(letter, *piece);
    }
    // Away from the keys: one pointed at shows its price instead.
    m_rDriver.MoveMouse(2, 2);
    const CFramePicture picture = m_rDriver.CaptureFrame();
    const int32_t width = world->GetScreenWidth();
    const int32_t height = world->GetScreenHeight();
    std::vector<uint32_t> rgb;
    rgb.reserve(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            rgb.push_back(picture.At(x, y));
    testing_support::TempDir scratch;
    std::string misread;
    for (const auto& [letter, piece] : keys)
    {
        const testing_support::CScreenText read =
            testing_support::ReadScreenCharacter(uint32_t(width), uint32_t(height), rgb,
                                                 {piece.left, piece.top, piece.right, piece.bottom},
                                                 4, scratch.Path(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        if (!read.ok)
            return ::testing::AssertionFailure()
                   << "the key " << letter << " could not be read: " << read.error;
        if (read.text == std::string(1, letter))
            continue;
        const std::filesystem::path kept =
            CGameDriver::GetOutputFolder() / (std::string("key-") + letter + "-read.ppm");
        std::error_code ignored;
        std::filesystem::copy_file(scratch.Path() / "character.ppm", kept,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        misread += std::string(" ") + letter + " (read \"" + read.text + "\" at " +
                   std::to_string(piece.left) + "," + std::to_string(piece.top) + " - " +
                   std::to_string(piece.right) + "," + std::to_string(piece.bottom) +
                   ", cut-out: " + kept.string() + ")";
    }
    if (misread.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(frame saved as " << m_rDriver.SaveFrame("CAtoZScreen-keys").string()
           << ") a player cannot read the letter on the keys" << misread;
}

bool CBoardPlayer::HighLowWaitsForFirstCase()
{
    auto* logic = dynamic_cast<CHighLowLogic*>(CFairpickWorld::GetInstance()->GetCurrentLogic());
    return logic && logic->GetPhase() == CHighLowLogic::kPhasePickFirst;
}

// The first case of HighLow's board that takes a click.
bool CBoardPlayer::ClickFirstClosedCase()
{
    for (int i = 0; i < 24; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "but_case_%02d", i);
        C3DUIElement* button = m_rDriver.FindElement("ButG_Main", name);
        if (button && button->GetState() == UIState::kNormal)
            return m_rDriver.Click("ButG_Main", name);
    }
    return false;
}

// Clicks the first column of DroppingDollars' offer row that takes a
// drop, at its pixel; nothing while the game does not wait for one.
void CBoardPlayer::DropIntoFirstOpenColumn()
{
    auto* logic =
        dynamic_cast<CDroppingDollarsLogic*>(CFairpickWorld::GetInstance()->GetCurrentLogic());
    CGameWorld* world = GetGameWorld();
    if (!logic || !world || logic->GetPhase() != 4)
        return;
    using Screen = CDroppingDollarsScreen;
    for (int32_t column = 0; column < logic->GetColumnCount(); ++column)
        if (logic->IsCellSelectable(column))
        {
            const int32_t x = Screen::kOfferLeft + Screen::kOfferColumnWidth * column +
                              Screen::kOfferColumnWidth / 2;
            const int32_t y = (Screen::kOfferTop + Screen::kOfferBottom) / 2;
            m_rDriver.ClickPoint(x * world->GetScreenWidth() / 800,
                                 y * world->GetScreenHeight() / 600);
            return;
        }
}

// TrailBlazer places a bridge where the player clicks between two pegs:
// the bridges of the first rows of each board size, until one takes.
// A placement moves the game on from its phase: no click after that,
// as the popups that follow open where the board was.
void CBoardPlayer::PlaceTrailBridge(const std::string& screen)
{
    CFairpickLogic* logic = CFairpickWorld::GetInstance()->GetCurrentLogic();
    const int32_t phase = logic ? logic->GetPhase() : -1;
    for (int n = 4; n <= 9; ++n)
    {
        const float stepX = 305.0f / float(n - 1);
        const float stepY = 289.0f / float(n - 1);
        const float t1 = 0.20f + 0.02f * float(n - 4);
        const float pegX = stepX * t1;
        const float pegY = stepY * t1;
        for (int b = 0; b < n; ++b)
            for (int a = 0; a + 1 < n; ++a)
            {
                const float x =
                    247.0f - pegX / 2 + stepX / 2 + float(a) * stepX + (pegX + stepX) / 2;
                const float y = 156.0f - pegX / 2 + float(b) * stepY + pegY / 2;
                m_rDriver.ClickPoint(int32_t(x), int32_t(y));
                if (m_rDriver.GetTopLayerName() != screen ||
                    CFairpickWorld::GetInstance()->GetCurrentLogic() != logic ||
                    (logic && logic->GetPhase() != phase))
                    return;
            }
    }
}

} // namespace testing_support
