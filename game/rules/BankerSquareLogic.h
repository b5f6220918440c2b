#pragma once

#include "game/rules/BankerSquareBoard.h"
#include "game/rules/FairpickLogic.h"

#include <cstdint>

class CBankerSquareScreen;

// The boxes game against the Banker: the sides take turns drawing a line
// between neighbouring pegs; completing a box owns it and moves again.
// When every box is owned, more boxes win; each of the player's boxes pays
// the round's price, a tie pays too, a loss ends the game.
class CBankerSquareLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 10;
    static constexpr int32_t kResultWin = 2;
    static constexpr int32_t kResultTie = 30;
    static constexpr int32_t kResultLoss = 102;
    static constexpr float kShuffleStep = 0.07f;
    static constexpr int32_t kShuffleSteps = 25;
    static constexpr int32_t kCelebrationSteps = 50;

    enum Phase
    {
        kPhaseIntro = 0,
        kPhaseStart = 1,
        kPhaseShuffle = 2,
        kPhaseFirstTurn = 3,
        kPhasePlayer = 4,
        kPhaseMove = 5,
        kPhaseBankerThinks = 6,
        kPhaseDraw = 7,
        kPhaseCelebrate = 8,
        kPhaseEnd = 9,
    };

    CBankerSquareLogic();
    ~CBankerSquareLogic() override;

    const char* GetName() override { return "CBankerSquareLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;
    void StartRound() override;
    void PlayBetweenRoundsLine() override;
    void SetPhase(int32_t phase) override;

    // --- read and written by the screen
    int32_t GetSquareOwner(int32_t row, int32_t column) const
    {
        return m_Board.GetSquareOwner(row, column);
    }
    int32_t GetHorizontalLine(int32_t row, int32_t column) const
    {
        return m_Board.GetHorizontalLine(row, column);
    }
    int32_t GetVerticalLine(int32_t row, int32_t column) const
    {
        return m_Board.GetVerticalLine(row, column);
    }
    void SetHorizontalLine(int32_t row, int32_t column, int32_t value)
    {
        m_Board.SetHorizontalLine(row, column, value);
    }
    void SetVerticalLine(int32_t row, int32_t column, int32_t value)
    {
        m_Board.SetVerticalLine(row, column, value);
    }
    void SetLastMove(int32_t kind, int32_t row, int32_t column);
    int32_t GetWidth() const { return m_Board.GetWidth(); }
    int32_t GetHeight() const { return m_Board.GetHeight(); }
    bool IsBankersTurn() const { return m_bBankersTurn; }

    CBankerSquareBoard& GetBoard() { return m_Board; }
    CBankerSquareScreen* GetSquareScreen() const { return m_pSquareScreen; }
    float GetThinkingDelay() const { return m_ThinkingDelay; }

private:
    bool IsHostPlaying() const { return !IsSoundFinished(m_HostLineHandle); }
    bool IsPopupOpen() const;
    void StartDrawing();
    void TickDraw(float seconds);
    void FinishMove();

    CBankerSquareScreen* m_pSquareScreen = nullptr;
    CBankerSquareBoard m_Board;
    bool m_bBankersTurn = false;
    bool m_bForcedEnd = false;
    float m_Timer = 0.0f;
    int32_t m_Steps = 0;
    float m_ThinkingDelay = 0.0f;
    int32_t m_Streak = 0;
    int32_t m_Blink = 0;
};
