/*
 * Runs a round of a falling-piece game whose board is indexed [column][row], with row 0 holding
 * the offers and row 13 the bottom. Tick drives everything through m_Phase: intro (0, 1), an
 * opening shower of pieces (2), new offers or the round's outcome (3), the player's choice (4),
 * the fall after it (5), clearing the board (6), the bust pause (7) and the round's end (8).
 * DropStep moves the pieces on a fixed interval and pays out rows, but pays only in phases 4 and
 * 5. The screen passes a choice in through SelectCell, which only stores the column for Tick to
 * act on.
 */
#include "game/rules/DroppingDollarsLogic.h"

#include "game/rules/FairpickWorld.h"
#include "game/screens/DroppingDollarsScreen.h"

#include <algorithm>
#include <cmath>

namespace
{
struct CDroppingDollarsLevel
{
    // Column 0 holds only dollar signs when generated, so a row has at most columns - 1 digits.
    // Four columns pay 999 at best against a goal of 1000, and seven pay 999999 against 1000000,
    // so no single row reaches a level's goal.
    int32_t columns;
    int32_t colours;
    int32_t goal;
};

constexpr CDroppingDollarsLevel kDroppingDollarsLevels[6] = {
    {4, 3, 1000}, {4, 4, 3000}, {5, 4, 10000}, {5, 4, 20000}, {6, 5, 300000}, {7, 5, 1000000},
};

bool IsDroppingDollarsCell(int32_t column, int32_t row)
{
    return column >= 0 && column < CDroppingDollarsLogic::kColumns && row >= 0 &&
           row < CDroppingDollarsLogic::kRows;
}
} // namespace

CDroppingDollarsLogic::CDroppingDollarsLogic()
{
    m_pOwnRoundLine = "h_drp_between_rounds";
    m_OwnLineRounds = 0x5u; // before the first and the third round
    m_RoundCount = 6;
    // A zeroed cell would read as the digit 0, so the board has to be filled with kEmpty
    // explicitly.
    for (auto& column : m_Values)
        for (int32_t& value : column)
            value = kEmpty;
}

CDroppingDollarsLogic::~CDroppingDollarsLogic() = default;

CDroppingDollarsScreen* CDroppingDollarsLogic::GetGameScreen() const
{
    return GetScreenAs<CDroppingDollarsScreen>();
}

void CDroppingDollarsLogic::GetLevel(int32_t roundIndex, int32_t& columns, int32_t& colours,
                                     int32_t& goal)
{
    // An index outside 0..5 takes the first or the last level instead of reading past the table.
    const CDroppingDollarsLevel& level = kDroppingDollarsLevels[std::clamp(roundIndex, 0, 5)];
    columns = level.columns;
    colours = level.colours;
    goal = level.goal;
}

void CDroppingDollarsLogic::Destroy()
{
    DestroyGameScreen(m_pScreen);
}

void CDroppingDollarsLogic::ResetNoScoreTimer()
{
    m_NoScoreTimer = float(50 + RandomBelow(20));
}

void CDroppingDollarsLogic::StartRound()
{
    // Clears all seven columns, not just those of the coming level, because m_ColumnCount still
    // has its old value here and changes from round to round.
    for (int32_t c = 0; c < kColumns; ++c)
        for (int32_t r = 0; r < kRows; ++r)
            SetCell(c, r, kEmpty, 0, 0);
    int32_t colours = 0;
    GetLevel(m_RoundIndex, m_ColumnCount, colours, m_Goal);
    m_RoundWinnings = 0.0f;
    m_DropTimer = 0.0f;
    m_Phase = 0;
    m_bLost = 0;
    m_Answer = 0;
    m_Selection = -1;
    m_SelectedColumn = -1;
    ResetNoScoreTimer();
    // The screen is created once and reused by later rounds, for as long as m_pScreen stays set.
    if (!m_pScreen)
    {
        m_pScreen = new CDroppingDollarsScreen();
        if (CGameWorld* world = GetGameWorld())
            world->PushLayer(m_pScreen);
    }
}

void CDroppingDollarsLogic::SetCell(int32_t column, int32_t row, int32_t value, int32_t colour,
                                    uint8_t fill)
{
    // Writes outside the board are dropped silently. Fill is the number of drop steps the piece
    // still needs to settle in its cell; 3 means it has just entered.
    if (!IsDroppingDollarsCell(column, row))
        return;
    m_Values[column][row] = value;
    m_Colours[column][row] = colour;
    m_Fills[column][row] = fill;
}

int32_t CDroppingDollarsLogic::GetCellValue(int32_t column, int32_t row) const
{
    return IsDroppingDollarsCell(column, row) ? m_Values[column][row] : kEmpty;
}

int32_t CDroppingDollarsLogic::GetCellState(int32_t column, int32_t row) const
{
    return IsDroppingDollarsCell(column, row) ? m_Colours[column][row] : 0;
}

float CDroppingDollarsLogic::GetCellFill(int32_t column, int32_t row) const
{
    return IsDroppingDollarsCell(column, row) ? float(m_Fills[column][row]) / 3.0f : 0.0f;
}

bool CDroppingDollarsLogic::IsCellSelectable(int32_t column) const
{
    // The range test must come first, as it guards the array access. Row 0 is empty where
    // OfferItems found no room.
    return column >= 0 && column < m_ColumnCount && m_Values[column][0] != kEmpty;
}

void CDroppingDollarsLogic::SelectCell(int32_t column)
{
    // The column is stored unchecked, so callers should ask IsCellSelectable first; phase 4 only
    // tests that it lies on the board and that row 1 is free there.
    m_SelectedColumn = column;
    PlayEffectCue(FindSoundCue("drp_select"), true);
    ShowStatus();
}

void CDroppingDollarsLogic::ShowStatus()
{
    if (CDroppingDollarsScreen* screen = GetGameScreen())
        screen->UpdateStatus(m_RoundIndex, int32_t(m_RoundWinnings), m_Goal);
}

void CDroppingDollarsLogic::GenerateCell(int32_t column, int32_t row)
{
    if (!IsDroppingDollarsCell(column, row))
        return;
    int32_t value = 0;
    // A dollar sign pays only with digits to its right. The leftmost column therefore always gets
    // a dollar sign and the last one always a digit; between them a dollar sign comes up one time
    // in 8, or one in 4 in the last round.
    if (column == 0)
        value = kDollar;
    else if (column >= m_ColumnCount - 1)
        value = RandomBelow(10);
    else if (RandomBelow(m_RoundIndex == 5 ? 4 : 8) == 0)
        value = kDollar;
    else
        value = RandomBelow(10);
    int32_t columns = 0;
    int32_t colours = 0;
    int32_t goal = 0;
    GetLevel(m_RoundIndex, columns, colours, goal);
    SetCell(column, row, value, RandomBelow(colours), 3);
}

bool CDroppingDollarsLogic::OfferItems()
{
    bool none = true;
    // Row 1 is where a chosen piece enters, so a column with that cell taken gets no offer.
    for (int32_t c = 0; c < m_ColumnCount; ++c)
        if (m_Values[c][1] == kEmpty)
        {
            GenerateCell(c, 0);
            none = false;
        }
    return none;
}

void CDroppingDollarsLogic::ClearLastRow()
{
    for (int32_t c = 0; c < kColumns; ++c)
        SetCell(c, kRows - 1, kEmpty, 0, 0);
}

bool CDroppingDollarsLogic::DropStep(float seconds)
{
    m_DropTimer += seconds;
    if (m_DropTimer <= kDropInterval)
        return false;
    m_DropTimer = 0.0f;
    bool happened = false;
    // Rows run downwards, so a piece moved to r + 1 is visited again in the same pass and its fill
    // goes from 3 to 2 at once. Two more steps bring it to 0 and the next moves it on: three steps
    // per row. Offers in row 0 settle but never fall from here.
    for (int32_t c = 0; c < m_ColumnCount; ++c)
        for (int32_t r = 0; r < kRows; ++r)
        {
            if (m_Values[c][r] == kEmpty)
                continue;
            if (m_Fills[c][r] > 0)
            {
                --m_Fills[c][r];
                happened = true;
            }
            else if (r >= 1 && r <= kRows - 2 && m_Values[c][r + 1] == kEmpty)
            {
                SetCell(c, r + 1, m_Values[c][r], m_Colours[c][r], 3);
                SetCell(c, r, kEmpty, 0, 0);
                happened = true;
            }
        }
    // Payouts wait for a step in which nothing moved, so rows are read only after the pieces have
    // landed.
    if (happened)
        return true;
    if (m_Phase != 4 && m_Phase != 5)
        return false;
    CDroppingDollarsScreen* screen = GetGameScreen();
    for (int32_t r = 1; r < kRows; ++r)
        for (int32_t i = 1; i < m_ColumnCount; ++i)
        {
            // The digit test also rejects empty cells, since kEmpty (12) is above kDollar (10).
            const int32_t colour = m_Colours[i - 1][r];
            auto isDigit = [&](int32_t c)
            { return m_Values[c][r] < kDollar && IsAtRest(c, r) && m_Colours[c][r] == colour; };
            if (m_Values[i - 1][r] != kDollar || !IsAtRest(i - 1, r) || !isDigit(i))
                continue;
            // Extends the run to the last adjoining digit of the dollar's colour. For a red dollar
            // sign, red 4, red 0 and blue 7 from column 0, i is 1 and j ends at 2; the amount goes
            // 4, then 40, and the blue 7 stays.
            int32_t j = i;
            while (j < m_ColumnCount - 1 && isDigit(j + 1))
                ++j;
            SetCell(i - 1, r, kEmpty, 0, 0);
            int32_t amount = 0;
            for (int32_t c = i; c <= j; ++c)
            {
                amount = amount * 10 + m_Values[c][r];
                SetCell(c, r, kEmpty, 0, 0);
            }
            if (screen)
                screen->PlayRowMovie(kRows - 1 - r, j);
            m_RoundWinnings += float(amount);
            ShowStatus();
            PlayEffectByName("drp_money", true);
            const int32_t digits = j - i + 1;
            // Holds only when the dollar sign is in column 0 and the digits fill the rest of the
            // row.
            if (digits == m_ColumnCount - 1)
                PlayEffectByName("crowd_cheer", true);
            // Same range as ResetNoScoreTimer, as -10 + 60 gives its base of 50.
            m_NoScoreTimer = float(RandomBelow(20) - 10 + 60);
            // A run of zeros is cleared but pays nothing, so it earns no remark; nor does the
            // payout that reaches the goal.
            if (float(m_Goal) > m_RoundWinnings && amount > 0)
            {
                const char* remark = "h_drp_1_digit";
                if (digits > 1)
                    remark = RandomBelow(100) > 50 ? "h_drp_2_digit" : "h_generic_good";
                if (RandomBelow(100) > 30)
                    PlayHostLine(FindSoundCue(remark), false);
            }
            // Reporting a payout as movement keeps phase 5 from ending on this step, so pieces
            // above the gap can fall and form new rows.
            happened = true;
        }
    return happened;
}

void CDroppingDollarsLogic::SetPhase(int32_t phase)
{
    if (!TakePhase(phase, m_pScreen))
        return;
    switch (phase)
    {
    case 4:
        m_Timer = float(25 + RandomBelow(10));
        break;
    case 6:
        m_Timer = 0.0f;
        break;
    case 8:
        FinishRoundAs(kGoalCode, kNoRoomCode);
        break;
    default:
        break;
    }
}

void CDroppingDollarsLogic::Tick(float seconds)
{
    CDroppingDollarsScreen* screen = GetGameScreen();
    if (!TickGame(seconds, screen))
        return;
    switch (m_Phase)
    {
    case 0:
    case 1:
        if (TickIntroMovie(1, 2, screen->GetMovieBox(), m_Timer))
        {
            m_Step = 0;
            PlayEffectByName("crowd_cheer", true);
            PlayEffectByName("gen_shuffle", true);
            ShowStatus();
        }
        break;
    case 2:
    {
        if (RunPast(m_Timer, seconds, kDropInterval))
        {
            ++m_Step;
            m_Timer = 0.0f;
            // Steps 1 to 64 may each add a piece in a random column, provided its row 1 is free;
            // from 65 on the shower only runs out.
            if (m_Step < 65)
            {
                const int32_t c = RandomBelow(m_ColumnCount);
                if (m_Values[c][1] == kEmpty)
                    GenerateCell(c, 1);
            }
        }
        const bool moved = DropStep(seconds);
        // Emptying the bottom row every tick lets the shower fall through instead of piling up.
        ClearLastRow();
        if (m_Step >= 65 && !moved)
        {
            EndShuffleSound();
            SetPhase(3);
        }
        break;
    }
    case 3:
        // Without this reset, phase 4 would act on the previous choice again.
        m_SelectedColumn = -1;
        m_Timer = 0.0f;
        // The goal is tested before the offers, so a payout that reaches it wins even when every
        // column is full.
        if (float(m_Goal) <= m_RoundWinnings || screen->TakeSkipRequest())
            SetPhase(6);
        else if (OfferItems())
        {
            screen->PlayBustMovie();
            m_Timer = 0.0f;
            PlayHostLineByName("h_drp_lose", false);
            SetPhase(7);
        }
        else
            SetPhase(4);
        break;
    case 4:
    {
        DropStep(seconds);
        const int32_t s = m_SelectedColumn;
        if (s != -1)
        {
            m_Timer = 0.0f;
            if (s >= 0 && s < kColumns && m_Values[s][1] == kEmpty)
            {
                // The chosen piece must be copied to row 1 before the loop wipes the offers, its
                // own included.
                SetCell(s, 1, m_Values[s][0], m_Colours[s][0], 3);
                for (int32_t c = 0; c < m_ColumnCount; ++c)
                    SetCell(c, 0, kEmpty, 0, 0);
                SetPhase(5);
            }
        }
        else if (!IsPopupOpen())
        {
            // The idle countdown stands still while a popup is open; the no-score countdown below
            // does not.
            m_Timer -= seconds;
            if (m_Timer < 0.0f)
            {
                m_Timer = float(25 + RandomBelow(10));
                ResetNoScoreTimer();
                PlayHostLineByName(RandomBelow(100) > 50 ? "h_drp_idle" : "h_generic_idle", false);
            }
        }
        m_NoScoreTimer -= seconds;
        if (m_NoScoreTimer < 0.0f)
        {
            ResetNoScoreTimer();
            if (RandomBelow(100) > 50)
                PlayHostLineByName("h_drp_no_score", false);
        }
        break;
    }
    case 5:
        if (!DropStep(seconds))
            SetPhase(3);
        break;
    case 6:
    {
        if (!DropStep(seconds))
        {
            bool empty = true;
            // Tested before ClearLastRow below, so pieces that have just reached the bottom row
            // still hold the phase.
            for (int32_t c = 0; c < kColumns; ++c)
                empty = empty && m_Values[c][kRows - 1] == kEmpty;
            if (empty)
                SetPhase(8);
        }
        ClearLastRow();
        break;
    }
    case 7:
        TickBustPause(m_Timer, seconds, 4.0f, screen->GetForegroundMovieBox(), kNoRoomCode, 8);
        break;
    case 8:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}
