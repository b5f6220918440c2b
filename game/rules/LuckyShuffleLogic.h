#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <string>
#include <vector>

class CLuckyShuffleScreen;

// Mini-game type 7: 34 cases on a 6 x 6 board with two empty cells. The
// player pushes a row or a column one cell towards an empty cell; two equal
// cases side by side are taken off and pay their value. Pairs of strike
// cases count strikes (three lose), a pair of bust cases loses at once; the
// round is won at the cash goal or when no money case is left.
class CLuckyShuffleLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kCaseCount = 34;
    static constexpr int32_t kCellCount = 36;
    static constexpr int32_t kStrike = 24;
    static constexpr int32_t kBust = 25;
    static constexpr int32_t kWonCode = 14;
    static constexpr int32_t kBustCode = 114;
    static constexpr int32_t kStruckOutCode = 115;
    static constexpr const char* kIniPath = "data/ui/ingame/LuckyShuffle/LuckyShuffle.ini";

    CLuckyShuffleLogic();
    ~CLuckyShuffleLogic() override;

    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void PlayBetweenRoundsLine() override;
    void SetPhase(int32_t phase) override;

    // The screen's arrow, 0..23.
    void SetSelectedLine(int32_t line) { m_SelectedLine = line; }

    // 0 none, 1 left, 2 right, 3 above, 4 below: the first neighbour holding
    // a case of the same value; 0 for an empty cell or one already matched.
    int32_t FindNeighbourMatch(int32_t row, int32_t column) const;
    bool IsInMatchList(int32_t row, int32_t column) const;
    // Pushes the line one cell and scans for matches; true when one was
    // found.
    bool SlideLine(int32_t line);
    // Takes the cell's case off; its value index.
    int32_t CollectCase(int32_t row, int32_t column);
    bool IsRoundWon() const;
    void ReadLevelSettings();
    // Case values for the round's settings: strike and bust cases first,
    // then money pairs; lowers the cash goal to what the complete pairs pay.
    void FillCaseValues();
    void PlaceAllCases();
    void ShowStatus();

    // Dollars of a value index 0..23; 0 for a strike or bust.
    static int32_t GetValueDollars(int32_t valueIndex);

    int32_t GetCell(int32_t row, int32_t column) const { return m_Board[row * 6 + column]; }
    void SetCell(int32_t row, int32_t column, int32_t caseIndex)
    {
        m_Board[row * 6 + column] = caseIndex;
    }
    int32_t GetCaseValue(int32_t caseIndex) const { return m_CaseValues[caseIndex]; }
    void SetCaseValue(int32_t caseIndex, int32_t value) { m_CaseValues[caseIndex] = value; }
    size_t GetMatchCount() const { return m_MatchRows.size(); }
    void ClearMatches();
    int32_t GetStrikes() const { return m_Strikes; }
    int32_t GetStrikeCases() const { return m_StrikeCases; }
    int32_t GetBustCases() const { return m_BustCases; }
    int32_t GetTopValue() const { return m_TopValue; }
    int32_t GetCashGoal() const { return m_CashGoal; }
    int32_t GetSelectedLine() const { return m_SelectedLine; }
    CLuckyShuffleScreen* GetGameScreen() const { return m_pLuckyScreen; }
    // Tests and the world hand over a screen made elsewhere.
    void SetGameScreen(CLuckyShuffleScreen* screen) { m_pLuckyScreen = screen; }

private:
    // Opens (or closes) cases in column-major order at the step interval;
    // true once all 36 cells are done.
    bool StepCases(float seconds, bool open);
    void ReactToMatch();
    void CollectMatches();

    int32_t m_Board[kCellCount] = {};
    int32_t m_CaseValues[kCaseCount] = {};
    std::vector<int32_t> m_MatchRows;
    std::vector<int32_t> m_MatchColumns;
    CLuckyShuffleScreen* m_pLuckyScreen = nullptr;
    int32_t m_Strikes = 0;
    int32_t m_StrikeCases = 0;
    int32_t m_BustCases = 0;
    int32_t m_TopValue = 0;
    int32_t m_CashGoal = 0;
    int32_t m_SelectedLine = -1;
    float m_Timer = 0.0f;
    int32_t m_Step = 0;
    uint8_t m_bAllAtOnce = 0;
    uint8_t m_bAfterMove = 0;
};
