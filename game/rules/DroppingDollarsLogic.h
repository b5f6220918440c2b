#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>

class CDroppingDollarsScreen;

// Mini-game type 4: coloured dollar signs and digits drop into 4 to 7
// columns of 14 rows. A dollar sign with digits of its own colour right of
// it, all at rest, pays the amount the digits read; the level is won at its
// goal and lost when no column has room for another offer.
class CDroppingDollarsLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kColumns = 7;
    static constexpr int32_t kRows = 14;
    static constexpr int32_t kDollar = 10;
    static constexpr int32_t kEmpty = 12;
    static constexpr int32_t kGoalCode = 5;
    static constexpr int32_t kNoRoomCode = 105;
    // Seconds between drop steps (strictly more).
    static constexpr float kDropInterval = 0.03f;

    CDroppingDollarsLogic();
    ~CDroppingDollarsLogic() override;

    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;

    int32_t GetCellValue(int32_t column, int32_t row) const;
    int32_t GetCellState(int32_t column, int32_t row) const;
    // Rows still to slide into the cell, 0..1.
    float GetCellFill(int32_t column, int32_t row) const;
    bool IsCellSelectable(int32_t column) const;
    void SelectCell(int32_t column);

    void GenerateCell(int32_t column, int32_t row);
    // True when no column had room for an offer.
    bool OfferItems();
    // True when something fell or was cashed in this step.
    bool DropStep(float seconds);
    void ShowStatus();

    // The level of a round index: columns, colours in play and goal.
    static void GetLevel(int32_t roundIndex, int32_t& columns, int32_t& colours, int32_t& goal);

    // Tests lay out boards directly.
    void SetCell(int32_t column, int32_t row, int32_t value, int32_t colour, uint8_t fill);
    int32_t GetColumnCount() const { return m_ColumnCount; }
    int32_t GetGoal() const { return m_Goal; }
    int32_t GetSelectedColumn() const { return m_SelectedColumn; }
    CDroppingDollarsScreen* GetGameScreen() const;

private:
    void ClearLastRow();
    bool IsAtRest(int32_t column, int32_t row) const { return m_Fills[column][row] == 0; }
    void ResetNoScoreTimer();

    int32_t m_ColumnCount = 4;
    int32_t m_Values[kColumns][kRows] = {};
    int32_t m_Colours[kColumns][kRows] = {};
    uint8_t m_Fills[kColumns][kRows] = {};
    int32_t m_Goal = 0;
    int32_t m_SelectedColumn = -1;
    int32_t m_Step = 0;
    float m_Timer = 0.0f;
    float m_DropTimer = 0.0f;
    float m_NoScoreTimer = 0.0f;
};
