/*
 * Runs a round of the pair-matching board: StartRound deals the cases without neighbouring pairs,
 * and Tick then moves through numbered phases. All cases are opened and closed once, after which
 * the player pushes lines in phase 5. A push that creates a match opens the cases (2), blinks the
 * matched ones (3) and collects them, leading to closing (4), a strike (6), a bust (7) or a win
 * (8). SlideLine fills the match list that phases 2 and 3 read and CollectMatches empties. m_Timer
 * and m_Step are shared between phases and must be zeroed before a new stepping phase begins.
 */
#include "game/rules/LuckyShuffleLogic.h"

#include "core/IniReader.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/LuckyShuffleScreen.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int32_t kLuckyShuffleDollars[24] = {1,    5,    10,   25,   50,   75,   100,  200,
                                              300,  400,  500,  750,  1000, 1500, 2000, 2500,
                                              3000, 3500, 4000, 4500, 5000, 5500, 6000, 6500};
// Seconds per step for each round, shorter in later rounds. In the first round the one-by-one
// opening of 36 cells takes at least 36 x 0.16 = 5.76 seconds, in the sixth 2.88.
constexpr float kOpenCloseStep[6] = {0.16f, 0.14f, 0.12f, 0.10f, 0.09f, 0.08f};
constexpr float kBlinkStep[6] = {0.30f, 0.26f, 0.22f, 0.18f, 0.14f, 0.10f};

int32_t LuckyShufflePopupCount()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world ? world->GetPopupCount() : 0;
}

// The key is a printf format whose %d receives the level. Text that does not begin with a number
// reads as 0, so callers must cope with 0.
int32_t ReadLuckyShuffleInt(const char* key, int32_t level)
{
    char name[64];
    std::snprintf(name, sizeof(name), key, level);
    char text[251] = {};
    GetIniString("GameData", name, "", text, sizeof(text), CLuckyShuffleLogic::kIniPath);
    // A number past the int range reads as the nearest end of it.
    const long long value = std::strtoll(text, nullptr, 10);
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Keeps the index inside the six-entry timing tables.
int32_t LuckyShuffleRound(int32_t roundIndex)
{
    return roundIndex < 0 ? 0 : roundIndex > 5 ? 5 : roundIndex;
}
} // namespace

CLuckyShuffleLogic::CLuckyShuffleLogic()
{
    m_RoundCount = 6;
    m_RoundIndex = 0;
}

CLuckyShuffleLogic::~CLuckyShuffleLogic() = default;

int32_t CLuckyShuffleLogic::GetValueDollars(int32_t valueIndex)
{
    // Strike (24) and bust (25) fall outside the table and so are worth nothing.
    return valueIndex >= 0 && valueIndex < 24 ? kLuckyShuffleDollars[valueIndex] : 0;
}

void CLuckyShuffleLogic::Destroy()
{
    if (m_pLuckyScreen)
    {
        m_pLuckyScreen->Destroy();
        m_pLuckyScreen = nullptr;
    }
    CFairpickLogic::Destroy();
}

void CLuckyShuffleLogic::PlayBetweenRoundsLine()
{
    if (m_RoundIndex == 0 || m_RoundIndex == 2)
        PlayHostLineByName("h_luk_between_rounds", false);
    else
        CFairpickLogic::PlayBetweenRoundsLine();
}

void CLuckyShuffleLogic::ReadLevelSettings()
{
    // The settings are numbered from 1, the rounds from 0.
    const int32_t level = m_RoundIndex + 1;
    m_TopValue = ReadLuckyShuffleInt("Level%d_MaxValue", level);
    // A missing top value (0) would leave the money cases no value index.
    if (m_TopValue < 1 || m_TopValue > 24)
        m_TopValue = 23;
    // May still be lowered by FillCaseValues, so the goal is final only after that call.
    m_CashGoal = ReadLuckyShuffleInt("Level%d_Goal", level);
    // Strike and bust cases share the 34 cases with nothing to spare.
    m_StrikeCases = std::clamp(ReadLuckyShuffleInt("Level%d_Strikes", level), 0, kCaseCount);
    m_BustCases =
        std::clamp(ReadLuckyShuffleInt("Level%d_Busts", level), 0, kCaseCount - m_StrikeCases);
}

void CLuckyShuffleLogic::FillCaseValues()
{
    int32_t k = 0;
    for (int32_t n = 0; n < m_StrikeCases && k < kCaseCount; ++n)
        m_CaseValues[k++] = kStrike;
    for (int32_t n = 0; n < m_BustCases && k < kCaseCount; ++n)
        m_CaseValues[k++] = kBust;
    // Only complete pairs can be matched, so only they count towards what
    // the round can pay.
    int32_t total = 0;
    // m_TopValue is a count, so the best index is one less. With a top value of 10, 6 strike and 2
    // bust cases, 26 cases remain: 13 pairs with indices 9 down to 0, then 9, 8 and 7 again.
    int32_t value = m_TopValue - 1;
    while (k < kCaseCount)
    {
        m_CaseValues[k++] = value;
        // With an odd number of money cases the last one has no partner and adds nothing to the
        // total.
        if (k < kCaseCount)
        {
            m_CaseValues[k++] = value;
            total += GetValueDollars(value);
        }
        value = value > 0 ? value - 1 : m_TopValue - 1;
    }
    // A goal above what all pairs pay could not be reached by matching.
    if (m_CashGoal > total)
        m_CashGoal = total;
}

void CLuckyShuffleLogic::StartRound()
{
    m_RoundWinnings = 0.0f;
    m_Phase = 0;
    m_Answer = 0;
    m_Selection = -1;
    m_bLost = 0;
    m_bAfterMove = 0;
    m_Strikes = 0;
    m_SelectedLine = -1;
    ClearMatches();
    ReadLevelSettings();
    if (!m_pLuckyScreen)
    {
        m_pLuckyScreen = new CLuckyShuffleScreen();
        if (CGameWorld* world = GetGameWorld())
            world->PushLayer(m_pLuckyScreen);
    }
    // Cases are numbered down the columns, so case 6 starts at the top of column 1. Numbers 34 and
    // 35 do not exist, which leaves the two lowest cells of the last column empty.
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 6; ++c)
            SetCell(r, c, c * 6 + r < kCaseCount ? c * 6 + r : -1);
    FillCaseValues();
    for (int32_t k = 0; k < kCaseCount; ++k)
        std::swap(m_CaseValues[k], m_CaseValues[RandomBelow(kCaseCount)]);
    // Swaps away neighbouring pairs until a whole pass finds none. A swap can create a new pair
    // elsewhere, hence the repeated passes. The limit ends the loop for settings that cannot be
    // arranged that way, such as 34 strike cases. The match list must be empty here, because
    // FindNeighbourMatch ignores listed cells.
    for (int32_t pass = 0; pass < 1000; ++pass)
    {
        bool found = false;
        for (int32_t c = 0; c < 6; ++c)
            for (int32_t r = 0; r < 6; ++r)
            {
                if (!FindNeighbourMatch(r, c))
                    continue;
                found = true;
                const int32_t other = GetCell(RandomBelow(6), RandomBelow(6));
                if (other >= 0)
                    std::swap(m_CaseValues[GetCell(r, c)], m_CaseValues[other]);
            }
        if (!found)
            break;
    }
    CLuckyShuffleScreen* screen = m_pLuckyScreen;
    // Done after the swaps, since only now are the values final.
    for (int32_t k = 0; k < kCaseCount; ++k)
    {
        screen->SetCaseState(k, 1);
        screen->SetCaseValue(k, m_CaseValues[k]);
        screen->CloseCase(k);
    }
    screen->ResetStrikesAndArrows();
    PlaceAllCases();
    ShowStatus();
}

void CLuckyShuffleLogic::ClearMatches()
{
    // The two lists are parallel: entry i of both names one cell, so they are always changed
    // together.
    m_MatchRows.clear();
    m_MatchColumns.clear();
}

bool CLuckyShuffleLogic::IsInMatchList(int32_t row, int32_t column) const
{
    for (size_t i = 0; i < m_MatchRows.size(); ++i)
        if (m_MatchRows[i] == row && m_MatchColumns[i] == column)
            return true;
    return false;
}

int32_t CLuckyShuffleLogic::FindNeighbourMatch(int32_t row, int32_t column) const
{
    if (row < 0 || row >= 6 || column < 0 || column >= 6)
        return 0;
    const int32_t here = GetCell(row, column);
    // Skipping listed cells keeps a case from being matched, and later paid, twice.
    if (here < 0 || IsInMatchList(row, column))
        return 0;
    const int32_t value = m_CaseValues[here];
    const int32_t neighbours[4][2] = {
        {row, column - 1}, {row, column + 1}, {row - 1, column}, {row + 1, column}};
    for (int32_t d = 0; d < 4; ++d)
    {
        const int32_t r = neighbours[d][0];
        const int32_t c = neighbours[d][1];
        if (r < 0 || r >= 6 || c < 0 || c >= 6)
            continue;
        const int32_t other = GetCell(r, c);
        if (other >= 0 && m_CaseValues[other] == value)
            return d + 1;
    }
    return 0;
}

bool CLuckyShuffleLogic::SlideLine(int32_t line)
{
    bool moved = false;
    // Moves one cell's content and leaves the source empty. An empty source changes nothing and
    // does not count as a move.
    auto move = [&](int32_t toRow, int32_t toColumn, int32_t fromRow, int32_t fromColumn)
    {
        const int32_t moving = GetCell(fromRow, fromColumn);
        SetCell(toRow, toColumn, moving);
        SetCell(fromRow, fromColumn, -1);
        moved = moved || moving >= 0;
    };
    if (line >= 0 && line <= 5)
    {
        // The extra ++c after a move skips the next cell. Without it, A _ _ B pushed right would
        // carry A across both gaps instead of one. The other three directions do the same.
        for (int32_t c = 1; c <= 5; ++c)
            if (GetCell(line, c) < 0)
                move(line, c, line, c - 1), ++c;
    }
    else if (line >= 6 && line <= 11)
    {
        const int32_t column = line - 6;
        for (int32_t r = 4; r >= 0; --r)
            if (GetCell(r, column) < 0)
                move(r, column, r + 1, column), --r;
    }
    else if (line >= 12 && line <= 17)
    {
        const int32_t row = 17 - line;
        for (int32_t c = 4; c >= 0; --c)
            if (GetCell(row, c) < 0)
                move(row, c, row, c + 1), --c;
    }
    else if (line >= 18 && line <= 23)
    {
        const int32_t column = 23 - line;
        for (int32_t r = 1; r <= 5; ++r)
            if (GetCell(r, column) < 0)
                move(r, column, r - 1, column), ++r;
    }
    if (moved)
        PlayEffectByName("luk_slide_case", true);
    bool appended = false;
    // Indexed by the direction FindNeighbourMatch returns; entry 0 stands for no match and is not
    // used.
    const int32_t offsets[5][2] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (int32_t c = 0; c < 6; ++c)
        for (int32_t r = 0; r < 6; ++r)
        {
            const int32_t direction = FindNeighbourMatch(r, c);
            if (!direction)
                continue;
            const int32_t nr = r + offsets[direction][0];
            const int32_t nc = c + offsets[direction][1];
            // Cells enter the list in pairs only. Of three equal cases in a row, the first two are
            // listed, and the third finds its neighbour taken and stays on the board.
            if (IsInMatchList(nr, nc))
                continue;
            m_MatchRows.push_back(nr);
            m_MatchColumns.push_back(nc);
            m_MatchRows.push_back(r);
            m_MatchColumns.push_back(c);
            appended = true;
        }
    PlaceAllCases();
    return appended;
}

int32_t CLuckyShuffleLogic::CollectCase(int32_t row, int32_t column)
{
    const int32_t caseIndex = GetCell(row, column);
    if (caseIndex < 0)
        return -1;
    if (m_pLuckyScreen)
        m_pLuckyScreen->SetCaseState(caseIndex, 0);
    const int32_t value = m_CaseValues[caseIndex];
    // Each case pays half, so a pair pays its value once: two cases of 100 dollars add 50 each.
    m_RoundWinnings += float(GetValueDollars(value)) * 0.5f;
    SetCell(row, column, -1);
    return value;
}

bool CLuckyShuffleLogic::IsRoundWon() const
{
    if (m_RoundWinnings >= float(m_CashGoal))
        return true;
    // Strike and bust cases left on the board do not hold up the win; a single money case does.
    for (int32_t cell : m_Board)
        if (cell >= 0 && m_CaseValues[cell] < kStrike)
            return false;
    return true;
}

void CLuckyShuffleLogic::PlaceAllCases()
{
    if (!m_pLuckyScreen)
        return;
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 6; ++c)
            if (GetCell(r, c) >= 0)
                m_pLuckyScreen->PlaceCase(GetCell(r, c), r, c);
}

void CLuckyShuffleLogic::ShowStatus()
{
    if (m_pLuckyScreen)
        m_pLuckyScreen->UpdateStatus(0, m_RoundIndex, m_RoundWinnings, float(m_CashGoal));
}

void CLuckyShuffleLogic::SetPhase(int32_t phase)
{
    // Ignoring the current phase lets FinishRound run once per entry into phase 10.
    if (phase == m_Phase || !m_pLuckyScreen)
        return;
    m_Phase = phase;
    switch (phase)
    {
    case 1:
        ShowStatus();
        break;
    case 2:
        // The reveal line belongs to the opening show, not to the openings that follow a push.
        if (!m_bAfterMove && IsSoundFinished(m_HostLineHandle))
            PlayHostLineByName("h_luk_reveal", false);
        break;
    case 10:
        // After a loss the code was already set by phase 6 or 7 and must not be overwritten.
        if (!m_bLost)
            m_ResultCode = kWonCode;
        FinishRound();
        break;
    default:
        break;
    }
}

bool CLuckyShuffleLogic::StepCases(float seconds, bool open)
{
    m_Timer += seconds;
    if (m_Timer <= kOpenCloseStep[LuckyShuffleRound(m_RoundIndex)])
        return false;
    m_Timer = 0.0f;
    // Either one cell per step or all that remain in a single step. Empty cells use up a step as
    // well, so the pace does not depend on where the gaps are.
    const int32_t last = m_bAllAtOnce ? kCellCount : std::min(m_Step + 1, kCellCount);
    for (; m_Step < last; ++m_Step)
    {
        // Step 8 is row 2 of column 1: the order runs down each column in turn.
        const int32_t caseIndex = GetCell(m_Step % 6, m_Step / 6);
        if (caseIndex < 0)
            continue;
        if (open)
            m_pLuckyScreen->OpenCase(caseIndex);
        else
            m_pLuckyScreen->CloseCase(caseIndex);
    }
    return m_Step >= kCellCount;
}

void CLuckyShuffleLogic::ReactToMatch()
{
    for (size_t i = 0; i < m_MatchRows.size(); ++i)
    {
        const int32_t caseIndex = GetCell(m_MatchRows[i], m_MatchColumns[i]);
        if (caseIndex < 0)
            continue;
        const int32_t value = m_CaseValues[caseIndex];
        // Strike and bust are tested first because their indices lie above the money range. With a
        // top value of 23, index 22 gets the cheer and 21 and 20 the milder approval.
        if (value >= kStrike)
            PlayEffectByName("crowd_boo", true);
        else if (value == m_TopValue - 1)
            PlayEffectByName("crowd_cheer", true);
        else if (value > m_TopValue - 4)
            PlayEffectByName("crowd_ok", true);
        // The crowd reacts to each listed case, but the host speaks for the first one only.
        if (i != 0)
            continue;
        if (value == kStrike)
            PlayHostLineByName("h_luk_strike", false);
        else if (value < kStrike && RandomBelow(100) > 40)
            PlayHostLineByName(RandomBelow(100) > 50 ? "h_luk_good_match" : "h_generic_good",
                               false);
    }
}

void CLuckyShuffleLogic::CollectMatches()
{
    // Closing the cases is the default way on; the outcomes below replace it. This has to come
    // first, or it would undo their choice of phase.
    SetPhase(4);
    int32_t strikeCases = 0;
    bool bust = false;
    for (size_t i = 0; i < m_MatchRows.size(); ++i)
    {
        const int32_t value = CollectCase(m_MatchRows[i], m_MatchColumns[i]);
        strikeCases += value == kStrike;
        bust = bust || value == kBust;
    }
    // The order of the tests is the rule of the game: a bust beats a reached goal, and a reached
    // goal beats strikes collected in the same move.
    if (bust)
    {
        m_pLuckyScreen->PlayBustMovie();
        m_Timer = 0.0f;
        SetPhase(7);
    }
    else if (IsRoundWon())
        SetPhase(8);
    else if (strikeCases > 0)
    {
        const int32_t before = m_Strikes;
        // Strike cases arrive in pairs, so two make one strike. With one strike already and four
        // cases collected, the count becomes 3 and marks 2 and 3 are shown.
        m_Strikes += strikeCases / 2;
        for (int32_t n = before + 1; n <= m_Strikes; ++n)
            m_pLuckyScreen->ShowStrike(n);
        m_pLuckyScreen->PlayStrikeMovie();
        SetPhase(6);
    }
    ShowStatus();
    // Cleared only now, as the loop above still needed the positions. The next push must start
    // with an empty list.
    ClearMatches();
    m_Timer = 0.0f;
    m_Step = 0;
}

void CLuckyShuffleLogic::Tick(float seconds)
{
    CLuckyShuffleScreen* screen = m_pLuckyScreen;
    if (!screen)
        return;
    CFairpickLogic::Tick(seconds);
    const int32_t round = LuckyShuffleRound(m_RoundIndex);
    switch (m_Phase)
    {
    case 0:
        SetPhase(1);
        break;
    case 1:
        // The reveal waits until no popup is open.
        if (LuckyShufflePopupCount() == 0)
        {
            SetPhase(2);
            m_Timer = 0.0f;
            m_Step = 0;
            PlayEffectByName("crowd_cheer", true);
            PlayEffectByName("gen_shuffle", true);
            m_bAllAtOnce = 0;
            ClearMatches();
        }
        break;
    case 2:
        if (StepCases(seconds, true))
        {
            if (!m_MatchRows.empty())
            {
                bool struck = false;
                // Strike and bust cases share one sound, chosen if the list holds at least one of
                // either.
                for (size_t i = 0; i < m_MatchRows.size(); ++i)
                {
                    const int32_t caseIndex = GetCell(m_MatchRows[i], m_MatchColumns[i]);
                    struck = struck || (caseIndex >= 0 && m_CaseValues[caseIndex] >= kStrike);
                }
                SetPhase(3);
                PlayEffectByName(struck ? "gen_strike" : "luk_good_match", true);
            }
            else
                SetPhase(4);
            m_Timer = 0.0f;
            m_Step = 0;
        }
        break;
    case 3:
        m_Timer += seconds;
        if (m_Timer > kBlinkStep[round])
        {
            // Odd steps show state 1 and even steps state 0. The crowd and host react at step 2,
            // and the cases are collected at step 11, after at least 11 x 0.30 = 3.3 seconds in
            // the first round.
            ++m_Step;
            m_Timer = 0.0f;
            for (size_t i = 0; i < m_MatchRows.size(); ++i)
            {
                const int32_t caseIndex = GetCell(m_MatchRows[i], m_MatchColumns[i]);
                if (caseIndex >= 0)
                    screen->SetCaseState(caseIndex, m_Step % 2);
            }
            if (m_Step == 2)
                ReactToMatch();
            if (m_Step > 10)
                CollectMatches();
        }
        break;
    case 4:
        if (StepCases(seconds, false))
        {
            // Only the first closing runs case by case; from then on every opening and closing
            // happens in one step.
            if (!m_bAllAtOnce)
                StopEffect();
            screen->SetArrowsState(1);
            SetPhase(5);
            m_bAllAtOnce = 1;
            // Drops an arrow pressed while the cases were still moving.
            m_SelectedLine = -1;
        }
        break;
    case 5:
        if (screen->TakeSkipRequest())
        {
            // One above the goal, so a skipped round ends as won through phase 8.
            m_RoundWinnings = float(m_CashGoal + 1);
            SetPhase(8);
        }
        else if (m_SelectedLine != -1 && SlideLine(m_SelectedLine))
        {
            m_bAfterMove = 1;
            screen->SetArrowsState(7);
            SetPhase(2);
            m_Timer = 0.0f;
            m_Step = 0;
        }
        // An arrow is used for one tick only, otherwise the same line would be pushed again and
        // again.
        m_SelectedLine = -1;
        break;
    case 6:
        m_Timer += seconds;
        // Waits for the host to finish as well, so that the losing line does not cut into the
        // strike line.
        if (m_Timer > 3.0f && IsSoundFinished(m_HostLineHandle))
        {
            StopBoxMovie(screen->GetForegroundMovieBox());
            // Three strikes lose the winnings of the round and the game total; fewer close the
            // cases and play goes on.
            if (m_Strikes >= 3)
            {
                m_RoundWinnings = 0.0f;
                m_GameTotal = 0.0f;
                m_Strikes = 0;
                m_bLost = 1;
                m_ResultCode = kStruckOutCode;
                // Started before phase 9, which waits for this line to end.
                PlayHostLineByName("h_luk_lose", false);
                SetPhase(9);
            }
            else
                SetPhase(4);
        }
        break;
    case 7:
        m_Timer += seconds;
        if (m_Timer > 4.0f)
        {
            StopBoxMovie(screen->GetForegroundMovieBox());
            // Clears what CollectMatches may have added in the same move as the bust.
            m_RoundWinnings = 0.0f;
            m_GameTotal = 0.0f;
            m_bLost = 1;
            m_ResultCode = kBustCode;
            PlayHostLineByName("h_luk_lose", false);
            SetPhase(9);
        }
        break;
    case 8:
        SetPhase(10);
        break;
    case 9:
        if (IsSoundFinished(m_HostLineHandle))
            SetPhase(10);
        break;
    case 10:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}
