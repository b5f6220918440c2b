#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <string>

class CTryingTimesScreen;

// Six levels of 24 cases over a board of 24 money operations read from the
// game's tuning file. Each opened case draws an undrawn cell and applies it
// to the level's winnings (from $1,000, never below $0); the Banker offers
// after every fifth case; the 20th case ends the level and a third strike
// loses the whole game.
class CTryingTimesLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 3;
    static constexpr int32_t kCellCount = 24;
    static constexpr int32_t kRowCount = 8;
    static constexpr int32_t kLevelCount = 6;
    static constexpr int32_t kOfferEvery = 5;
    static constexpr int32_t kLastPick = 19;
    static constexpr float kStartAmount = 1000.0f;
    static constexpr const char* kIniPath = "data/ui/ingame/TryingTimes/TryingTimes.ini";
    static constexpr const char* kErrorCaption = "Error reading Trying Times ini file";
    static constexpr const char* kShuffleText =
        "Shuffle!\n\nAn additional STRIKE has been shuffled into the unopened cases!";
    // The delimiters of the tuning lists.
    static constexpr const char* kDelimiters = "!\"+=-(){}[]&*^%$#@?',.<>~`:;~";

    // Cell types.
    enum Cell
    {
        kMul2 = 0,
        kMul3 = 1,
        kDiv2 = 2,
        kAdd1K = 3,
        kSub1K = 4,
        kAdd2K = 5,
        kSub2K = 6,
        kAdd5K = 7,
        kSub5K = 8,
        kShuffle = 9,
        kStrike = 10,
        kCellTypeCount = 11,
    };

    // Result codes of a level's end.
    static constexpr int32_t kResultCompleted = 35;
    static constexpr int32_t kResultAccepted = 4;
    static constexpr int32_t kResultLost = 104;

    enum Phase
    {
        kStart = 0,
        kLevelStart = 1,
        kRunOfLights = 2,
        kNextPick = 3,
        kWaitForHost = 4,
        kChooseCase = 5,
        kOpening = 6,
        kScore = 7,
        kAfterCase = 8,
        kOffer = 9,
        kShuffling = 10,
        kShuffleMessage = 11,
        kStrikeShown = 12,
        kThirdStrike = 13,
        kPickDone = 14,
        kLevelOver = 15,
        kRoundEnd = 16,
    };

    CTryingTimesLogic();
    ~CTryingTimesLogic() override;

    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;
    const char* GetName() override { return "CTryingTimesLogic"; }

    // Reads the level's board; false (after the error box, with the
    // program's quit asked for) when the tuning is broken.
    bool LoadBoard();
    bool OpenCase(int32_t caseNumber);
    bool ApplyCell(int32_t type, float& amount, bool sound);
    void ShowScore();
    float ComputeOffer() const;
    void MakeOffer();
    void ShuffleStep();
    void FinishShuffle();

    // The rules on plain cells, shared by the members above.
    //
    // The cell type of a token (without regard to case); -1 for none.
    static int32_t CellTypeOf(const char* token);
    // Appends the cells one row of the tuning names to cells (the first 24
    // matches), counting every match in count.
    static void ParseRow(const char* row, int32_t (&cells)[kCellCount], int32_t& count);
    // The board of a level's rows; false with the message when a row is
    // missing or the rows name other than 24 cells.
    static bool ParseBoard(const std::string (&rows)[kRowCount], int32_t level,
                           int32_t (&cells)[kCellCount], std::string& error);
    // A level's board and threshold from the tuning file; false with the
    // message as ParseBoard gives it.
    static bool ReadBoard(const char* file, int32_t level, int32_t (&cells)[kCellCount],
                          int32_t& threshold, std::string& error);
    // The operation of a type on an amount, never below 0.
    static float ApplyTo(int32_t type, float amount);
    // The crowd's reaction to a type that left the amount.
    static const char* CrowdCueFor(int32_t type, float amount);
    // The Banker's offer: twenty simulated runs of the next five cases.
    static float OfferFor(const int32_t (&types)[kCellCount], const uint8_t (&drawn)[kCellCount],
                          float roundWinnings, int32_t strikes);
    // Draws an undrawn cell from a random start, marking it; -1 when every
    // cell is drawn.
    static int32_t DrawCell(uint8_t (&drawn)[kCellCount]);

    bool IsEveryCellDrawn() const;
    CTryingTimesScreen* GetTryingScreen() const { return m_pTryingScreen; }

    int32_t m_CaseClosed[kCellCount] = {};
    int32_t m_Cells[kCellCount] = {};
    uint8_t m_Drawn[kCellCount] = {};
    CTryingTimesScreen* m_pTryingScreen = nullptr;
    int32_t m_Threshold = 0;
    int8_t m_Picks = 0;
    float m_Offer = 0.0f;
    int8_t m_PicksSinceOffer = 0;
    int32_t m_LastType = 0;
    int32_t m_Strikes = 0;
    float m_Timer = 0.0f;
    bool m_bAccepted = false;
    int32_t m_StepCounter = 0;
    int32_t m_GainRun = 0;
    int32_t m_SavedCells[kCellCount] = {};

private:
    void EnterPhase(int32_t phase) override;
    void TickChooseCase(float seconds);
    void TickOpening();
    void PlayCaseRemark();
};
