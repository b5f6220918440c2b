#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <string>

class CCrossConnectScreen;

// A level of the snake game as its tuning file gives it.
struct CCrossConnectLevel
{
    int32_t gridSize = 12;
    int32_t goal = 0;
    int32_t playerLength = 1;
    int32_t bankerLength = 1;
    int32_t growStart = 0;
    int32_t growRate = 0;
    int32_t growRateFast = 0;
    // Cash value types by [x][y]: 1..5 inside the grid, 14 outside.
    int32_t types[12][12] = {};
    int32_t total = 0;
};

// The snake game against the Banker: the player's snake of fixed length
// collects the cash of the cells its head enters and, once the round's goal
// is reached, leaves by the exit; the Banker's growing snake chases it.
// A player's head with no free neighbour after the Banker's move loses the
// round and the game.
class CCrossConnectLogic : public CFairpickLogic, public CBankerDuelPhases
{
public:
    static constexpr int32_t kGameType = 17;
    static constexpr int32_t kResultWin = 3;
    static constexpr int32_t kResultLoss = 103;
    static constexpr int32_t kMaxGrid = 12;
    static constexpr int32_t kMaxSegments = 40;
    static constexpr const char* kIniPath = "data/ui/ingame/CrossConnect/CrossConnect.ini";
    static constexpr const char* kErrorCaption = "Error reading CrossConnect ini file";

    enum Phase
    {
        kPhaseWon = 6,
        kPhaseWonWait = 7,
        kPhasePinned = 8,
        kPhaseEnd = 9,
    };
    enum CellState
    {
        kOutside = 0,
        kFree = 1,
        kMarked = 2,
        kPlayerBody = 3,
        kBankerBody = 4,
    };
    static constexpr int32_t kBlank = 0;
    static constexpr int32_t kOutsideType = 14;

    CCrossConnectLogic();
    ~CCrossConnectLogic() override;

    const char* GetName() override { return "CCrossConnectLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;

    // Reads a level (1..6) of a tuning file; false with the message box's
    // text for a missing row or a cash value outside the five amounts.
    // Grid sizes outside 4..12 read as 12, snake lengths are held to 1..40.
    static bool ReadLevel(const char* file, int32_t level, CCrossConnectLevel& out,
                          std::string& error);
    // The round's level; on a broken file the box, then the program ends
    // with exit code -1. False then.
    bool LoadLevel();

    void MovePlayerTo(int32_t x, int32_t y);
    int32_t GetCellState(int32_t x, int32_t y) const;
    int32_t GetGridCell(int32_t x, int32_t y) const;
    bool GetSnakeSegment(int32_t snake, int32_t index, int32_t& x, int32_t& y) const;
    bool IsPointGoalReached() const { return m_Cash >= m_Goal; }
    static int32_t GetCellValue(int32_t type);
    int32_t GetSize() const { return m_Size; }
    int32_t GetIntroStep() const { return m_IntroStep; }
    int32_t GetCash() const { return m_Cash; }
    int32_t GetGoal() const { return m_Goal; }
    int32_t GetSnakeLength(int32_t snake) const
    {
        return snake == 0 ? m_PlayerLength : m_BankerLength;
    }
    int32_t GetBankerStartLength() const { return m_BankerStartLength; }
    void GetPlayerHead(int32_t& x, int32_t& y) const
    {
        x = m_PlayerX;
        y = m_PlayerY;
    }
    void GetBankerHead(int32_t& x, int32_t& y) const
    {
        x = m_BankerX;
        y = m_BankerY;
    }
    int32_t GetExitX() const { return m_ExitX; }
    int32_t GetExitY() const { return m_ExitY; }
    CCrossConnectScreen* GetCrossScreen() const { return m_pCrossScreen; }

    bool MarkCell(int32_t x, int32_t y);
    void ClearMarks();
    // True when at least one neighbour of the player's head was marked.
    bool MarkPlayerNeighbours();
    void PushSnakeHead(int32_t snake, int32_t x, int32_t y);
    void ResetBanker();
    void MoveBanker();
    bool IsRoundWon();
    // For tests: cell state, the Banker's length and growth countdown.
    void SetCellState(int32_t x, int32_t y, int32_t state);
    void SetBankerLength(int32_t length) { m_BankerLength = length; }
    void SetGrowCountdown(int32_t moves) { m_GrowCountdown = moves; }
    void SetRoundIndex(int32_t index) { m_RoundIndex = int8_t(index); }
    void SetCash(int32_t cash) { m_Cash = cash; }

private:
    void PlayLineWhenQuiet(const char* name);
    void UpdateStatus();
    bool IsInside(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x < m_Size && y < m_Size;
    }
    void TickBanker(float seconds);

    CCrossConnectScreen* m_pCrossScreen = nullptr;
    int32_t m_State[kMaxGrid * kMaxGrid] = {};
    int32_t m_Type[kMaxGrid * kMaxGrid] = {};
    int32_t m_Segments[2][kMaxSegments][2] = {};
    int32_t m_Size = 12;
    int32_t m_PlayerX = 0;
    int32_t m_PlayerY = 0;
    int32_t m_BankerX = 0;
    int32_t m_BankerY = 0;
    int32_t m_ExitX = 0;
    int32_t m_ExitY = 0;
    int32_t m_Cash = 0;
    int32_t m_Goal = 0;
    int32_t m_PlayerLength = 1;
    int32_t m_BankerLength = 1;
    int32_t m_BankerStartLength = 1;
    int32_t m_BankerLengthBefore = 0;
    int32_t m_GrowCountdown = 0;
    int32_t m_GrowRate = 0;
    int32_t m_GrowRateFast = 0;
    uint8_t m_bGoalReached = 0;
    uint8_t m_bMoved = 0;
    float m_Timer = 0.0f;
    int32_t m_IntroStep = 0;
};
