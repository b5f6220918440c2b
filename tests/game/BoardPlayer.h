#pragma once

// The moves the whole-game runs make on the boards the skip word alone does
// not play; pieces a player aims at are found where the picture shows them,
// never where the element tree says they are.

#include "tests/game/GameDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

class CGameActionLayer;

namespace testing_support
{

// One game's run on the pieces it aims at: each piece is found on the
// pictures once (the boards it plays do not move their pieces), and each
// step plays as a player who sees only the screen would.
class CBoardPlayer
{
public:
    explicit CBoardPlayer(CGameDriver& driver) : m_rDriver(driver) {}

    // Where a piece of the board is drawn; null when the pictures show it
    // nowhere.
    const CDrawnPiece* DrawnPiece(const std::string& name, CGameActionLayer* screen);
    // Clicks a piece of the board in the middle of where it is drawn.
    ::testing::AssertionResult ClickPiece(const std::string& name, CGameActionLayer* screen);

    // Rollquist: the roll button while the dice are rolled, then the first
    // score-card entry the picture shows lit.
    void PlayRollquistStep();
    // Lucky Shuffle: one line pushed into an empty cell by its arrow. True
    // while that is still to come.
    bool PlayLuckyShuffleStep();
    // A to Z: the phrase's first letter bought by its key, then Solve and
    // the phrase typed. True while that is still to come.
    bool PlayAtoZStep();
    // A to Z's keys read each as its own letter from its own cut-out.
    ::testing::AssertionResult KeysShowTheirLetters();

    // High or Low waits for the first case to be picked.
    bool HighLowWaitsForFirstCase();
    // The first case of High or Low's board that takes a click.
    bool ClickFirstClosedCase();
    // Dropping Dollars: a drop into the first column of the offer row that
    // takes one, at its pixel; nothing while the game waits for none.
    void DropIntoFirstOpenColumn();
    // Trail Blazer: a bridge placed between two pegs; stops once a
    // placement moved the game on.
    void PlaceTrailBridge(const std::string& screen);

private:
    CGameDriver& m_rDriver;
    std::map<std::string, CDrawnPiece> m_DrawnPieces;
    bool m_bPushed = false;
    bool m_bSolved = false;
};

} // namespace testing_support
