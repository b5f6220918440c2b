#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <vector>

class CHuntingScreen;

// Hunting: money amounts lie hidden on a square grid as strips of tiles (a
// dollar sign, then the digits, sometimes a Banker at the end), with more
// Bankers loose. The player uncovers tiles: an empty one costs a guess,
// amounts and Bankers do not. Finding every amount wins the board total;
// running out of guesses loses the round and the third Banker busts.
class CHuntingLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 16;
    static constexpr int32_t kRoundCount = 6;
    static constexpr int32_t kMaxGrid = 12;
    static constexpr int32_t kCellCount = kMaxGrid * kMaxGrid;
    static constexpr int32_t kResultWin = 7;
    static constexpr int32_t kResultBust = 107;
    static constexpr int32_t kResultOutOfGuesses = 108;
    // Set-ups of one round tried before the amounts without room are left out.
    static constexpr int32_t kMaxSetUpAttempts = 50;
    static constexpr const char* kIniPath =
        "data/ui/ingame/HuntingForDollars/HuntingForDollars.ini";

    // Tile states and contents.
    enum
    {
        kHidden = 0,
        kCovered = 1,
        kUncovered = 2,
    };
    enum
    {
        kEmpty = 2,
        kDigitZero = 3,
        kDollar = 13,
        kBanker = 14,
    };

    enum Phase
    {
        kPhaseIntro = 0,
        kPhaseStart = 1,
        kPhaseCover = 2,
        kPhaseReady = 3,
        kPhasePlay = 4,
        kPhaseUncover = 5,
        kPhaseShowBoard = 6,
        kPhaseBankerBlink = 7,
        kPhaseStrike = 8,
        kPhaseBust = 10,
        kPhaseEnd = 12,
    };

    CHuntingLogic();
    ~CHuntingLogic() override;

    const char* GetName() override { return "CHuntingLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;

    void RevealCell(int32_t column, int32_t row);
    // -1 not shown, 0 covered, else the content (plus 12 for a found
    // amount's digits and dollar sign); -1 outside the 12 x 12 cells.
    int32_t GetCellFrame(int32_t column, int32_t row) const;

    void ClearGrid();
    // Reads the round's ini keys and lays out the board.
    void SetUpBoard();
    // Lays out the board from the given tuning (the ini's values).
    void SetUpBoardWith(int32_t gridSize, int32_t guesses, int32_t bankers,
                        const std::vector<float>& amounts);
    bool PlaceAmount(int32_t amount, bool withBanker, int32_t amountNumber);
    void PlaceBanker();
    bool CheckAmountFound(int32_t column, int32_t row);
    bool IsIsolated(int32_t column, int32_t row) const;
    bool IsRoundComplete();
    bool SweepColumn(int32_t state);

    CHuntingScreen* GetHuntingScreen() const { return m_pHuntingScreen; }
    int32_t GetGridSize() const { return m_GridSize; }
    int32_t GetState(int32_t column, int32_t row) const;
    int32_t GetContent(int32_t column, int32_t row) const;
    int32_t GetAmountNumber(int32_t column, int32_t row) const;
    int64_t GetBoardTotal() const { return m_BoardTotal; }
    int32_t GetGuessesLeft() const { return m_GuessesLeft; }
    int32_t GetStrikes() const { return m_Strikes; }
    bool IsBankerHit() const { return m_bBankerHit != 0; }

    // Test hooks: a tile's state, and the guesses left.
    void SetState(int32_t column, int32_t row, int32_t state);
    void SetGuessesLeft(int32_t guesses) { m_GuessesLeft = guesses; }

private:
    static bool InGrid12(int32_t column, int32_t row)
    {
        return column >= 0 && column < kMaxGrid && row >= 0 && row < kMaxGrid;
    }
    static int32_t Cell(int32_t column, int32_t row) { return column * kMaxGrid + row; }
    void UpdateStatus(int64_t goal);
    void TickPlay(float seconds);
    void TickBlink(float seconds);

    CHuntingScreen* m_pHuntingScreen = nullptr;
    int32_t m_GridSize = kMaxGrid;
    int32_t m_State[kCellCount] = {};
    int32_t m_Content[kCellCount] = {};
    int32_t m_Amount[kCellCount] = {};
    // Wider than one amount: several of the largest would overflow 32 bits.
    int64_t m_BoardTotal = 0;
    int32_t m_GuessesLeft = 0;
    int32_t m_Strikes = 0;
    uint8_t m_bBankerHit = 0;
    int32_t m_BankerColumn = 0;
    int32_t m_BankerRow = 0;
    int32_t m_BlinkCount = 0;
    float m_Timer = 0.0f;
    int32_t m_SweepColumn = -4;
};
