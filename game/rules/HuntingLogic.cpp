/*
 * Runs a tile hunt in which amounts lie on a square grid as strips of a dollar sign and digits,
 * with Bankers hidden among them. SetUpBoard reads a round's tuning and SetUpBoardWith lays out
 * the strips; three parallel arrays then hold each tile's state, content and amount number.
 * RevealCell changes a tile and leaves a flag for a Banker, and TickPlay acts on it in the next
 * Tick by moving to another phase. One column sweep both covers the board at the start and
 * uncovers it at the end. StartRound has to run before Tick, since it makes the board and the
 * screen.
 */
#include "game/rules/HuntingLogic.h"

#include "core/IniReader.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/HuntingScreen.h"
#include "platform/DebugPrint.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// The largest amount a strip can show ("$" and nine digits).
constexpr double kHuntingLargestAmount = 999999999.0;

// A number of the tuning as a whole number; out-of-range text is held to
// what a 32-bit count can take.
int32_t HuntingWhole(double value)
{
    // Only a NaN differs from itself. It has to be caught first, because it would pass both range
    // tests and converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    if (value > 1e9)
        return 1000000000;
    if (value < -1e9)
        return -1000000000;
    // The fraction is cut off towards zero, so 7.9 becomes 7.
    return int32_t(value);
}

// Keys count rounds from 1, so round index 0 reads GridSize1. Text that does not start with a
// number gives 0.
int32_t HuntingIniNumber(const char* key, int32_t roundIndex)
{
    char name[32];
    std::snprintf(name, sizeof(name), "%s%d", key, roundIndex + 1);
    char value[201] = {};
    GetIniString("GameData", name, "", value, sizeof(value), CHuntingLogic::kIniPath);
    return HuntingWhole(std::atof(value));
}
} // namespace

CHuntingLogic::CHuntingLogic()
{
    m_RoundIndex = 0;
    m_RoundCount = kRoundCount;
    m_pOwnRoundLine = "h_hunt_between_rounds";
}

CHuntingLogic::~CHuntingLogic() = default;

int32_t CHuntingLogic::GetState(int32_t column, int32_t row) const
{
    return InGrid12(column, row) ? m_State[Cell(column, row)] : kHidden;
}

int32_t CHuntingLogic::GetContent(int32_t column, int32_t row) const
{
    return InGrid12(column, row) ? m_Content[Cell(column, row)] : kEmpty;
}

int32_t CHuntingLogic::GetAmountNumber(int32_t column, int32_t row) const
{
    return InGrid12(column, row) ? m_Amount[Cell(column, row)] : 0;
}

void CHuntingLogic::SetState(int32_t column, int32_t row, int32_t state)
{
    if (InGrid12(column, row))
        m_State[Cell(column, row)] = state;
}

// Gives -1 for a tile that shows nothing and 0 for a covered one. An uncovered digit or dollar
// sign moves up 12 frames once its amount number is 0, which is how CheckAmountFound marks an
// amount as found.
int32_t CHuntingLogic::GetCellFrame(int32_t column, int32_t row) const
{
    if (!InGrid12(column, row))
        return -1;
    const int32_t cell = Cell(column, row);
    if (m_State[cell] == kHidden)
        return -1;
    if (m_State[cell] == kCovered)
        return 0;
    const int32_t content = m_Content[cell];
    if (content >= kDigitZero && content <= kDollar && m_Amount[cell] == 0)
        return content + 12;
    return content;
}

void CHuntingLogic::ClearGrid()
{
    for (int32_t i = 0; i < kCellCount; ++i)
    {
        m_State[i] = kHidden;
        m_Content[i] = kEmpty;
        m_Amount[i] = 0;
    }
    m_BoardTotal = 0;
}

// An amount of 250 becomes four tiles, a dollar sign and 2, 5, 0, or five with a Banker at the
// end. The result is false only when 20 random places were all blocked, which tells SetUpBoardWith
// to start over.
bool CHuntingLogic::PlaceAmount(int32_t amount, bool withBanker, int32_t amountNumber)
{
    std::vector<int32_t> strip = {kDollar};
    const std::string digits = std::to_string(amount < 0 ? -amount : amount);
    for (char digit : digits)
        strip.push_back(kDigitZero + (digit - '0'));
    if (withBanker)
        strip.push_back(kBanker);
    const int32_t n = m_GridSize;
    const int32_t length = int32_t(strip.size());
    // A strip longer than the grid can fit in no attempt, so it counts as handled and adds nothing
    // to the board total; reporting false would only cause useless restarts.
    if (length > n)
        return true;
    for (int32_t attempt = 0; attempt < 20; ++attempt)
    {
        const bool alongColumns = EngineRand() % 2 == 1;
        // A strip as long as the grid has a single possible start, and handling it apart avoids a
        // remainder by zero.
        const int32_t start = n == length ? 0 : EngineRand() % (n - length);
        const int32_t line = EngineRand() % n;
        auto cellOf = [&](int32_t k)
        { return alongColumns ? Cell(start + k, line) : Cell(line, start + k); };
        // The whole strip is checked before anything is written, so a blocked attempt leaves no
        // half-placed amount behind.
        bool free = true;
        for (int32_t k = 0; k < length && free; ++k)
            free = m_Content[cellOf(k)] == kEmpty;
        if (!free)
            continue;
        for (int32_t k = 0; k < length; ++k)
        {
            m_Content[cellOf(k)] = strip[size_t(k)];
            // The Banker's tile gets number 0 because it is not part of the amount: the player can
            // complete the strip without touching it.
            m_Amount[cellOf(k)] = strip[size_t(k)] == kBanker ? 0 : amountNumber;
        }
        m_BoardTotal += amount;
        return true;
    }
    return false;
}

// Gives up silently after 999 draws, so a full grid cannot hang the set-up; the board then simply
// has fewer Bankers.
void CHuntingLogic::PlaceBanker()
{
    const int32_t n = m_GridSize;
    for (int32_t draw = 0; draw < 999; ++draw)
    {
        const int32_t cell = Cell(EngineRand() % n, EngineRand() % n);
        if (m_Content[cell] == kEmpty)
        {
            m_Content[cell] = kBanker;
            return;
        }
    }
}

void CHuntingLogic::SetUpBoard()
{
    std::vector<float> amounts;
    char key[32];
    std::snprintf(key, sizeof(key), "Values%d", m_RoundIndex + 1);
    ReadIniFloatList("GameData", key, amounts, kIniPath);
    SetUpBoardWith(HuntingIniNumber("GridSize", m_RoundIndex),
                   HuntingIniNumber("NumGuesses", m_RoundIndex),
                   HuntingIniNumber("Bankers", m_RoundIndex), amounts);
}

// Places the amounts in order, each with an even chance of carrying a Banker while some remain,
// then scatters the other Bankers singly. A blocked amount throws the whole layout away and begins
// a new attempt with an empty grid and the full Banker count.
void CHuntingLogic::SetUpBoardWith(int32_t gridSize, int32_t guesses, int32_t bankers,
                                   const std::vector<float>& amounts)
{
    // A size outside 4 to kMaxGrid is replaced by kMaxGrid, not moved to the nearest limit: a size
    // of 3 gives the largest grid.
    m_GridSize = gridSize < 4 || gridSize > kMaxGrid ? kMaxGrid : gridSize;
    m_GuessesLeft = guesses;
    // No board holds more Bankers than tiles; a larger count would only
    // spend draws that find no room.
    if (bankers > kCellCount)
        bankers = kCellCount;
    int32_t toPlace = 0;
    // A set of amounts that never fits would start over for ever: after the
    // last attempt the amounts that find no room are left out, as amounts
    // longer than the grid are.
    for (int32_t attempt = 0; attempt < kMaxSetUpAttempts; ++attempt)
    {
        const bool last = attempt == kMaxSetUpAttempts - 1;
        ClearGrid();
        toPlace = bankers;
        bool failed = false;
        for (size_t i = 0; i < amounts.size() && !failed; ++i)
        {
            bool withBanker = false;
            if (toPlace > 0 && EngineRand() % 2 == 1)
            {
                withBanker = true;
                --toPlace;
            }
            const double amount = double(amounts[i]);
            // The comparison is made in double because a float cannot hold 999,999,999: it rounds
            // to 1,000,000,000, which has ten digits and is refused here. Written as a negation,
            // the test also refuses NaN, and it comes before the conversion to an integer.
            if (!(amount >= 0.0 && amount <= kHuntingLargestAmount))
            {
                // A negative or oversized amount would pay what no strip
                // shows: it is left out.
                if (attempt == 0)
                    DebugPrintf(
                        "CHuntingLogic: the amount %g is not one a strip can show; left out\n",
                        amount);
                if (withBanker)
                    ++toPlace;
                continue;
            }
            // Amount numbers start at 1, since 0 stands for a tile that belongs to no amount still
            // to be found.
            if (PlaceAmount(int32_t(amount), withBanker, int32_t(i) + 1))
                continue;
            if (!last)
            {
                failed = true;
                continue;
            }
            // The Banker meant for the dropped strip goes back to the pool and is placed singly
            // below.
            if (withBanker)
                ++toPlace;
            DebugPrintf("CHuntingLogic: no room for the amount %d on the %dx%d grid; left out\n",
                        int32_t(amounts[i]), m_GridSize, m_GridSize);
        }
        if (!failed)
            break;
    }
    for (int32_t i = 0; i < toPlace; ++i)
        PlaceBanker();
}

// The tile must already be marked uncovered, or its own state would keep the amount from counting
// as found. Number 0 covers empty tiles, Bankers and amounts found earlier, so an amount is
// cheered only once.
bool CHuntingLogic::CheckAmountFound(int32_t column, int32_t row)
{
    if (!InGrid12(column, row))
        return false;
    const int32_t number = m_Amount[Cell(column, row)];
    if (number == 0)
        return false;
    for (int32_t i = 0; i < kCellCount; ++i)
        if (m_Amount[i] == number && m_State[i] != kUncovered)
            return false;
    PlayEffectByName("crowd_cheer", true);
    for (int32_t i = 0; i < kCellCount; ++i)
        if (m_Amount[i] == number)
            m_Amount[i] = 0;
    return m_Content[Cell(column, row)] != kEmpty;
}

// Looks at the four direct neighbours and not at diagonals; places outside the grid count as not
// uncovered. The tile's own state plays no part, so RevealCell can call this after uncovering it.
bool CHuntingLogic::IsIsolated(int32_t column, int32_t row) const
{
    const int32_t sides[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& side : sides)
    {
        const int32_t c = column + side[0];
        const int32_t r = row + side[1];
        if (InGrid12(c, r) && m_State[Cell(c, r)] == kUncovered)
            return false;
    }
    return true;
}

bool CHuntingLogic::IsRoundComplete()
{
    if (m_pHuntingScreen && m_pHuntingScreen->TakeSkipRequest())
        return true;
    // Only digits and dollar signs have to be uncovered. Bankers and empty tiles may stay covered,
    // and a board without any amount is complete at once.
    for (int32_t i = 0; i < kCellCount; ++i)
        if (m_Content[i] >= kDigitZero && m_Content[i] <= kDollar && m_State[i] != kUncovered)
            return false;
    return true;
}

// Sets one full column per call and three random tiles in each of the four columns ahead, which
// gives a ragged front. Starting from -4, a grid of 10 takes 14 calls, and column 0 gets four
// random passes before it is filled.
bool CHuntingLogic::SweepColumn(int32_t state)
{
    const int32_t n = m_GridSize;
    const int32_t w = m_SweepColumn;
    if (w >= 0 && w < n)
        for (int32_t r = 0; r < n; ++r)
            m_State[Cell(w, r)] = state;
    for (int32_t c = w + 1; c <= w + 4; ++c)
    {
        if (c < 0 || c >= n)
            continue;
        for (int32_t k = 0; k < 3; ++k)
            m_State[Cell(c, EngineRand() % n)] = state;
    }
    ++m_SweepColumn;
    return m_SweepColumn >= n;
}

void CHuntingLogic::UpdateStatus(int64_t goal)
{
    if (m_pHuntingScreen)
        m_pHuntingScreen->UpdateStatus(m_RoundIndex, m_GuessesLeft, m_Strikes, goal);
}

void CHuntingLogic::RevealCell(int32_t column, int32_t row)
{
    // A click puts off the idle line even when it uncovers nothing.
    m_Timer = ReloadIdleCountdown();
    // Only a covered tile of the board can be uncovered; anything else
    // leaves the board and the guesses as they are.
    if (m_GuessesLeft > 0 && InGrid12(column, row) && column < m_GridSize && row < m_GridSize &&
        m_State[Cell(column, row)] == kCovered)
    {
        const int32_t cell = Cell(column, row);
        PlayEffectByName("gen_dissapear", true);
        // Only an empty tile costs a guess; amount tiles and Bankers are free.
        if (m_Content[cell] == kEmpty)
            --m_GuessesLeft;
        m_State[cell] = kUncovered;
        if (m_Content[cell] == kBanker)
        {
            m_bBankerHit = 1;
            m_BankerColumn = column;
            m_BankerRow = row;
            // m_Strikes does not include this hit yet, so 2 means that this is the third Banker.
            // The line is left out then, because TickBlink plays h_hunt_lose for the bust.
            if (m_Strikes < 2 && IsHostIdle())
                PlayHostLineByName(EngineRand() % 100 > 50 ? "h_hunt_bad" : "h_generic_bad", false);
        }
        else if (!CheckAmountFound(column, row) && IsHostIdle())
        {
            if (m_Content[cell] == kEmpty)
            {
                if (EngineRand() % 100 > 89)
                    PlayHostLineByName("h_hunt_blank", false);
            }
            else if (EngineRand() % 100 > 50)
            {
                if (EngineRand() % 100 > 50)
                    PlayHostLineByName(IsIsolated(column, row) ? "h_hunt_iso_good" : "h_hunt_good",
                                       false);
                else
                    PlayHostLineByName("h_generic_good", false);
            }
        }
    }
    UpdateStatus(-1);
}

void CHuntingLogic::StartRound()
{
    ClearGrid();
    SetUpBoard();
    m_RoundWinnings = 0.0f;
    m_Strikes = 0;
    m_bBankerHit = 0;
    m_Phase = kPhaseIntro;
    m_bLost = 0;
    OpenGameScreen(m_pHuntingScreen, this);
    // The size comes from SetUpBoard, so the board has to be set up before the screen is told.
    m_pHuntingScreen->SetGridSize(m_GridSize);
    m_pHuntingScreen->ResetStrikes();
}

void CHuntingLogic::Destroy()
{
    DestroyGameScreen(m_pHuntingScreen);
}

void CHuntingLogic::SetPhase(int32_t phase)
{
    if (!TakePhase(phase, m_pHuntingScreen))
        return;
    switch (phase)
    {
    case kPhaseReady:
        // kPhaseReady is left as soon as it is entered, so a caller asking for it is already in
        // kPhasePlay when the call returns.
        SetPhase(kPhasePlay);
        break;
    case kPhasePlay:
        m_Timer = ReloadIdleCountdown();
        break;
    case kPhaseUncover:
        m_Timer = 0.0f;
        break;
    case kPhaseEnd:
        // A win pays the total of the amounts placed on the board, kept up by PlaceAmount, rather
        // than a sum gathered tile by tile.
        if (!m_bLost)
            m_RoundWinnings = float(m_BoardTotal);
        FinishRoundUnlessLost(kResultWin);
        break;
    default:
        break;
    }
}

void CHuntingLogic::Tick(float seconds)
{
    if (!TickGame(seconds, m_pHuntingScreen))
        return;
    CHuntingScreen* screen = m_pHuntingScreen;
    switch (m_Phase)
    {
    case kPhaseIntro:
    case kPhaseStart:
        if (!TickIntroMovie(kPhaseStart, kPhaseCover, screen->GetMovieBox(), m_Timer))
            break;
        UpdateStatus(m_BoardTotal);
        // The sweep begins four columns left of the board so that its scattered tiles reach column
        // 0 before the full column does.
        m_SweepColumn = -4;
        m_bBankerHit = 0;
        PlayEffectByName("gen_shuffle", true);
        break;
    case kPhaseCover:
        if (!RunPast(m_Timer, seconds, 0.05f))
            break;
        m_Timer = 0.0f;
        if (!SweepColumn(kCovered))
            break;
        SetPhase(kPhaseReady);
        EndShuffleSound();
        PlayEffectByName("crowd_cheer", true);
        break;
    case kPhasePlay:
        TickPlay(seconds);
        break;
    case kPhaseUncover:
        if (!RunPast(m_Timer, seconds, 0.05f))
            break;
        m_Timer = 0.0f;
        if (SweepColumn(kUncovered))
        {
            m_Timer = 0.0f;
            SetPhase(kPhaseShowBoard);
        }
        break;
    case kPhaseShowBoard:
        if (RunPast(m_Timer, seconds, 2.5f))
            SetPhase(kPhaseEnd);
        break;
    case kPhaseBankerBlink:
        TickBlink(seconds);
        break;
    case kPhaseStrike:
        if (!RunPast(m_Timer, seconds, 3.0f))
            break;
        StopBoxMovie(screen->GetForegroundMovieBox());
        SetPhase(kPhasePlay);
        break;
    case kPhaseBust:
        TickBustPause(m_Timer, seconds, 4.0f, screen->GetForegroundMovieBox(), kResultBust,
                      kPhaseEnd);
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

// The order of the tests matters: a finished board wins before the guesses or a pending Banker are
// looked at. Win and loss both go on to the uncovering sweep, and since completion is tested only
// in this phase, the sweep cannot turn a loss into a win.
void CHuntingLogic::TickPlay(float seconds)
{
    if (IsRoundComplete())
    {
        m_Timer = 0.0f;
        m_SweepColumn = -4;
        PlayEffectByName("gen_level_complete", true);
        PlayEffectByName("crowd_cheer", true);
        SetPhase(kPhaseUncover);
        return;
    }
    if (m_GuessesLeft <= 0)
    {
        m_Timer = 0.0f;
        m_SweepColumn = -4;
        LoseAll(kResultOutOfGuesses);
        PlayEffectByName("crowd_boo", true);
        SetPhase(kPhaseUncover);
        return;
    }
    if (m_bBankerHit)
    {
        ++m_Strikes;
        m_Timer = 0.0f;
        m_pHuntingScreen->ShowStrike(m_Strikes);
        // The flag is cleared so that coming back to kPhasePlay after the strike does not count
        // the same Banker again.
        m_bBankerHit = 0;
        m_BlinkCount = 0;
        PlayEffectByName("crowd_boo", true);
        SetPhase(kPhaseBankerBlink);
        return;
    }
    TickIdleLine(m_Timer, seconds, "h_hunt_idle");
}

// Swaps the Banker tile's content between 0 and kBanker ten times, a little over 0.15 seconds
// apart, so about 1.5 seconds in all. Odd counts hide it and even ones show it.
void CHuntingLogic::TickBlink(float seconds)
{
    if (!RunPast(m_Timer, seconds, 0.15f))
        return;
    ++m_BlinkCount;
    m_Timer = 0.0f;
    int32_t& content = m_Content[Cell(m_BankerColumn, m_BankerRow)];
    content = m_BlinkCount % 2 ? 0 : kBanker;
    if (m_BlinkCount < 10)
        return;
    content = kBanker;
    // The strike was counted in TickPlay before the blinking began, so 3 here means the bust.
    // Either way the timer restarts at 0 for the pause of the next phase.
    if (m_Strikes >= 3)
    {
        m_pHuntingScreen->PlayBustMovie();
        m_Timer = 0.0f;
        PlayHostLineByName("h_hunt_lose", false);
        SetPhase(kPhaseBust);
    }
    else
    {
        m_Timer = 0.0f;
        SetPhase(kPhaseStrike);
        m_pHuntingScreen->PlayStrikeMovie();
    }
}
