#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>

class CPerfectPathScreen;

// Mini-game type 6: a board of covered squares hiding one to six busts. Each
// safe square opened pays by how close it lies to a bust, and its picture
// shows that closeness; opening a bust loses the game, opening every safe
// square wins the round.
class CPerfectPathLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGridSize = 6;
    static constexpr int32_t kSquareCount = 36;
    // Square values: 0 no bust within two steps, 1 a bust two steps away,
    // 2..4 next to one, two, three or more busts.
    static constexpr int32_t kBust = 5;
    // Square states.
    static constexpr int32_t kCovered = 0;
    static constexpr int32_t kOutOfPlay = 2;
    // Result codes.
    static constexpr int32_t kWonCode = 11;
    static constexpr int32_t kLostCode = 111;

    CPerfectPathLogic();
    ~CPerfectPathLogic() override;

    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;

    // The screen's click on square k.
    void SetChosenSquare(int32_t square);

    // Clears the values, places the round's busts and shows every value.
    void SetUpBoard();
    void PlaceBusts(int32_t count);
    // True when every covered square in play holds a bust.
    bool IsBoardCleared() const;
    // Each bust's cover closes (flag set) or opens (flag clear).
    void ShowBusts(bool covered);

    // The board of a round index (0..5): width, height and bust count.
    static void GetRoundBoard(int32_t roundIndex, int32_t& width, int32_t& height, int32_t& busts);
    static bool IsSquareInBoard(int32_t square, int32_t width, int32_t height);
    // Dollars a safe square of the value pays; 0 for a bust.
    static int32_t GetSquareMoney(int32_t value);

    int32_t GetSquareState(int32_t square) const { return m_SquareState[square]; }
    int32_t GetSquareValue(int32_t square) const { return m_SquareValue[square]; }
    int32_t GetChosenSquare() const { return m_ChosenSquare; }
    int32_t GetBoardWidth() const { return m_Width; }
    int32_t GetBoardHeight() const { return m_Height; }
    CPerfectPathScreen* GetGameScreen() const;

private:
    // Phase 5 with a chosen square.
    void OpenChosenSquare();
    void SetAllCovers(int32_t state);

    int32_t m_SquareState[kSquareCount] = {};
    int32_t m_SquareValue[kSquareCount] = {};
    int32_t m_Width = 4;
    int32_t m_Height = 4;
    int32_t m_ChosenSquare = -1;
    float m_PhaseTimer = 0.0f;
    int32_t m_Step = 0;
};
