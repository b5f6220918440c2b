/*
 * Holds the turn order, timers and winnings of the last-case game around a CLastManBoard, which
 * owns the cells, the selection and the Banker's run. The screen calls in with presses and drags,
 * and Tick carries the round from phase to phase.
 */
#pragma once

#include "game/rules/FairpickLogic.h"
#include "game/rules/LastManBoard.h"

#include <cstdint>

class CLastManScreen;

// The last-case game against the Banker: the sides take turns removing a
// straight run of cases from one row or column, and whoever takes the last
// case loses. The player banks the values of the cases the player takes.
class CLastManLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 9;
    static constexpr int32_t kResultWin = 8;
    static constexpr int32_t kResultLoss = 109;
    static constexpr float kBankerStep = 0.7f;
    static constexpr float kShuffleStep = 0.05f;
    static constexpr int32_t kShuffleSteps = 15;
    static constexpr float kPickMoreSeconds = 10.0f;

    // A round normally runs 0 to 4, alternates between 4 and 5, then passes through 6 or 7 to 9.
    enum Phase
    {
        kPhaseIntro = 0,
        kPhaseStart = 1,
        kPhaseShuffle = 2,
        kPhaseFirstTurn = 3,
        kPhasePlayer = 4,
        kPhaseBanker = 5,
        kPhasePlayerTookLast = 6,
        kPhaseBankerTookLast = 7,
        kPhaseIdle = 8,
        kPhaseEnd = 9,
    };

    CLastManLogic();
    ~CLastManLogic() override;

    const char* GetName() override { return "CLastManLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void PlayBetweenRoundsLine() override;
    void SetPhase(int32_t phase) override;

    // --- called by the screen
    void BeginDrag(int32_t cell, int32_t x, int32_t y);
    void UpdateDragHighlight(int32_t hovered, int32_t x, int32_t y);
    void ClearHighlights();
    void FreeSearchBuffer() { m_Board.FreeSearchBuffer(); }

    bool ClickCase(int32_t cell);
    int32_t GetAnchor() const { return m_Board.m_Anchor; }
    int32_t GetCellState(int32_t cell) const;
    int32_t GetPendingCell() const { return m_PendingCell; }
    CLastManBoard& GetBoard() { return m_Board; }
    CLastManScreen* GetLastManScreen() const { return m_pLastManScreen; }

private:
    bool IsHostIdle() const { return IsSoundFinished(m_HostLineHandle); }
    bool IsPopupOpen() const;
    static float IdleCountdown();
    void ShowCursor(bool show);
    void TickPlayer(float seconds);
    void TickBanker(float seconds);
    void TakeRun();

    // Null until the first StartRound and after Destroy; Tick and SetPhase do nothing while it is
    // null.
    CLastManScreen* m_pLastManScreen = nullptr;
    CLastManBoard m_Board;
    // The pressed cell waiting for the next player tick, or -1 for none.
    int32_t m_PendingCell = -1;
    int32_t m_MoveValue = 0;
    // Counts down to the next idle line in the player's phase and counts up in the phases that
    // wait for a delay.
    float m_Timer = 0.0f;
    // Seconds until the reminder to pick more cases; zero or below means it is not running.
    float m_PickMoreCountdown = 0.0f;
    bool m_bPickMorePlayed = false;
    int32_t m_ShuffleSteps = 0;
};
