#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <vector>

class CMovingForwardScreen;

// MovingForward: a square grid of covered squares, each hiding a path tile
// with one to four exits. Every opened square pays the step value, which
// grows every N squares. A tile whose exits lead in a straight line to a
// covered square is a good move and the next pick must lie on those lines;
// otherwise it is a strike. The grid opened whole wins the round; the third
// strike busts the game.
class CMovingForwardLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 18;
    static constexpr int32_t kRoundCount = 6;
    static constexpr int32_t kResultWin = 10;
    static constexpr int32_t kResultBust = 110;
    static constexpr int32_t kTileTypeCount = 15;

    // Exit bits of a tile type.
    static constexpr int32_t kExitUp = 1;
    static constexpr int32_t kExitDown = 2;
    static constexpr int32_t kExitLeft = 4;
    static constexpr int32_t kExitRight = 8;

    enum Phase
    {
        kPhaseIntro = 0,
        kPhaseWait = 1,
        kPhaseShuffle = 2,
        kPhaseNextPick = 3,
        kPhasePrepare = 4,
        kPhasePick = 5,
        kPhaseOpen = 6,
        kPhaseGood = 12,
        kPhaseStrike = 13,
        kPhaseBust = 14,
        kPhaseEnd = 15,
    };

    CMovingForwardLogic();
    ~CMovingForwardLogic() override;

    const char* GetName() override { return "CMovingForwardLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;

    void SetSelection(int32_t square) { m_Selection = square; }
    static bool TileOpensToward(int32_t tileType, int32_t direction);
    // The exit mask of a tile type; 0 outside 0..14.
    static int32_t GetExitMask(int32_t tileType);
    // Grid size, dead ends allowed and base value of a round index (clamped
    // to 0..5).
    static int32_t GetGridSize(int32_t roundIndex);
    static int32_t GetDeadEndsAllowed(int32_t roundIndex);
    static float GetBaseValue(int32_t roundIndex);

    void SetupRound(int32_t roundIndex);
    void UpdateStepValue();
    static int32_t RandomTileType(bool noLeft, bool noRight, bool noUp, bool noDown,
                                  bool noDeadEnds);
    void GenerateGrid();
    bool UncoverSquare(int32_t square);
    void UpdateTexts();

    CMovingForwardScreen* GetMovingForwardScreen() const { return m_pMovingForwardScreen; }
    int32_t GetSize() const { return m_Size; }
    int32_t GetSquareCount() const { return m_SquareCount; }
    // 1 while covered; 0 for an opened square or one outside the grid.
    int32_t GetCovered(int32_t square) const;
    // The tile under a square; -1 outside the grid.
    int32_t GetTileType(int32_t square) const;
    int32_t GetStrikes() const { return m_Strikes; }
    int32_t GetSquaresOpened() const { return m_SquaresOpened; }
    float GetStepValue() const { return m_StepValue; }
    int32_t GetPrevious() const { return m_Previous; }

    // Test hook: the tile under a square.
    void SetTileType(int32_t square, int32_t type);

private:
    void EnterPick();
    void TickPick(float seconds);
    void TickOpen(float seconds);

    std::vector<int32_t> m_Covered;
    std::vector<int32_t> m_TileTypes;
    CMovingForwardScreen* m_pMovingForwardScreen = nullptr;
    int8_t m_Strikes = 0;
    int8_t m_SquaresOpened = 0;
    float m_StepValue = 0.0f;
    int32_t m_Previous = -1;
    int8_t m_Size = 0;
    int8_t m_SquareCount = 0;
    float m_Timer = 0.0f;
};
