#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>

class CFollowTheLeaderScreen;

// The arrow board of the walking game: up to 9 x 9 cells indexed (x, y),
// x the column from the left and y the row from the top; the top-left
// size x size cells are in play.
struct CFollowTheLeaderBoard
{
    static constexpr int32_t kMaxSize = 9;
    // Tile states.
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kTaken = 1;
    static constexpr int32_t kFree = 2;
    static constexpr int32_t kSelectable = 3;
    // Arrow codes, clockwise on screen from up.
    static constexpr int32_t kFirstArrow = 3;
    static constexpr int32_t kLastArrow = 10;

    // The step of an arrow code; (0, 0) for other values.
    static void ArrowStep(int32_t code, int32_t& dx, int32_t& dy);

    bool IsOnBoard(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x < m_Size && y < m_Size;
    }
    // The tile the arrow of (x, y) points at, when it is on the board and
    // taken; otherwise false with (-1, -1).
    bool FindNextTile(int32_t x, int32_t y, int32_t& tx, int32_t& ty) const;
    // Free tiles next to (x, y) (or, for x = -1, every free tile) become
    // selectable.
    void MarkSelectable(int32_t x, int32_t y);
    void ClearSelectable();
    // True when every selectable tile points at a taken tile (also when
    // there is none).
    bool AllChoicesBust() const;
    // Marks the edge tiles whose arrow points off the board; true when any.
    bool MarkOutwardEdgeTiles();
    // Turns every tile, or only the marked ones, to the next code.
    void RotateArrows(bool all);
    // Every cell free with a random arrow.
    void Shuffle();

    int32_t m_Size = 4;
    int32_t m_State[kMaxSize][kMaxSize] = {};
    int32_t m_Arrow[kMaxSize][kMaxSize] = {};
    uint8_t m_Mark[kMaxSize][kMaxSize] = {};
};

// The walking game: a square board of arrow tiles, walked from neighbour to
// neighbour; a tile whose arrow points at a taken tile busts the round and
// the game. The arrows turn after every three tiles.
class CFollowTheLeaderLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 2;
    static constexpr int32_t kRoundCount = 6;
    static constexpr int32_t kBoardSizes[kRoundCount] = {4, 5, 6, 7, 8, 9};
    static constexpr int32_t kMovesNeeded[kRoundCount] = {6, 11, 16, 22, 27, 32};
    static constexpr int32_t kMoneyUnits[kRoundCount] = {25, 100, 250, 500, 1000, 2000};
    static constexpr int32_t kPicksPerRotation = 3;
    static constexpr float kRotationStepSeconds = 0.07f;
    static constexpr int32_t kResultWon = 6;
    static constexpr int32_t kResultLost = 106;

    enum Phase
    {
        kStart = 0,
        kWait = 1,
        kFirstRotation = 2,
        kNextPick = 3,
        kPlay = 4,
        kRotate = 5,
        kWon = 6,
        kBust = 7,
        kRoundEnd = 8,
    };

    CFollowTheLeaderLogic();
    ~CFollowTheLeaderLogic() override;

    void Tick(float seconds) override;
    // Takes the screen with it.
    void Destroy() override;
    void StartRound() override;
    void PlayBetweenRoundsLine() override;
    void SetPhase(int32_t phase) override;
    const char* GetName() override { return "CFollowTheLeaderLogic"; }

    void SelectTile(int32_t x, int32_t y);
    int32_t GetTileKind(int32_t x, int32_t y) const;
    int32_t GetTileFrame(int32_t x, int32_t y) const;
    bool FindNextTile(int32_t x, int32_t y, int32_t& tx, int32_t& ty) const
    {
        return m_Board.FindNextTile(x, y, tx, ty);
    }
    bool IsRoundComplete();
    void MarkSelectable(int32_t x, int32_t y) { m_Board.MarkSelectable(x, y); }
    void ClearSelectable() { m_Board.ClearSelectable(); }
    bool AllChoicesBust() const { return m_Board.AllChoicesBust(); }
    bool MarkOutwardEdgeTiles() { return m_Board.MarkOutwardEdgeTiles(); }
    void RotateArrows(bool all) { m_Board.RotateArrows(all); }
    void UpdateStatus();

    // The picture of a tile of the state and arrow: -1 nothing, 0 taken,
    // the arrow code (3-10) free, + 32 selectable; a turning free tile
    // shows arrow + 8 x step + 8 while step is above 0.
    static int32_t TileFrameOf(int32_t state, int32_t arrow, bool turning, int32_t step);

    int32_t GetBoardSize() const { return m_Board.m_Size; }
    const CFollowTheLeaderBoard& GetBoard() const { return m_Board; }
    CFollowTheLeaderBoard& Board() { return m_Board; }
    CFollowTheLeaderScreen* GetFollowScreen() const { return m_pFollowScreen; }

    CFollowTheLeaderScreen* m_pFollowScreen = nullptr;
    CFollowTheLeaderBoard m_Board;
    int32_t m_LastX = -1;
    int32_t m_LastY = -1;
    int32_t m_MovesNeeded = 0;
    int32_t m_PicksLeft = kPicksPerRotation;
    float m_PhaseTimer = 0.0f;
    float m_IdleCountdown = 0.0f;
    int32_t m_RotationStep = 0;
    int32_t m_MovesMade = 0;
    uint8_t m_bBust = 0;
    uint8_t m_bRotateAll = 0;
    uint8_t m_bAllChoicesBust = 0;

private:
    void EnterPhase(int32_t phase) override;
    void TickPlay(float seconds);
    void TickRotate(float seconds);
    void PlaySelectionLine();
    bool IsHostIdle() const;
    int32_t RoundRow() const;
};
