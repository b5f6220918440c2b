/*
 * Runs one round of the tile grid as a phase machine. StartRound deals the tiles and builds the
 * screen, Tick advances the current phase, and SetPhase does the work of entering the next. Play
 * circles from a pick through TickPick, which uncovers the chosen square, to TickOpen, which pays
 * it and judges it a good move or a strike, and back to the next pick. m_Selection carries the
 * click into that circle: left set after a good move, it limits the next pick; set to -1 after a
 * strike, it leaves the covered grid open.
 */
#include "game/rules/MovingForwardLogic.h"

#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/MovingForwardScreen.h"

namespace
{
// Exit masks of the tile types: up 1, down 2, left 4, right 8.
constexpr int32_t kMovingForwardExits[CMovingForwardLogic::kTileTypeCount] = {
    1, 2, 4, 8, 5, 9, 3, 12, 6, 10, 13, 7, 11, 14, 15};

// One row per round: the side of the square grid, how many one-exit tiles GenerateGrid may deal,
// and the money the step value is built from.
struct MovingForwardRound
{
    int32_t size;
    int32_t deadEnds;
    float baseValue;
};

constexpr MovingForwardRound kMovingForwardRounds[CMovingForwardLogic::kRoundCount] = {
    {4, 0, 10.0f},  {4, 2, 50.0f},    {5, 3, 100.0f},
    {5, 6, 500.0f}, {6, 10, 1000.0f}, {6, 15, 5000.0f}};

// Out-of-range indexes take the nearest row, so -1 reads round 0 and 6 reads round 5.
const MovingForwardRound& MovingForwardRoundOf(int32_t roundIndex)
{
    if (roundIndex < 0)
        roundIndex = 0;
    if (roundIndex >= CMovingForwardLogic::kRoundCount)
        roundIndex = CMovingForwardLogic::kRoundCount - 1;
    return kMovingForwardRounds[roundIndex];
}
} // namespace

CMovingForwardLogic::CMovingForwardLogic()
{
    m_RoundIndex = 0;
    m_RoundCount = kRoundCount;
    m_pOwnRoundLine = "h_mf_between_rounds";
}

CMovingForwardLogic::~CMovingForwardLogic() = default;

// Type 9 has mask 10, down plus right, so it opens toward kExitDown (10 & 2 = 2) but not toward
// kExitUp (10 & 1 = 0). An invalid type has mask 0 and opens nowhere.
bool CMovingForwardLogic::TileOpensToward(int32_t tileType, int32_t direction)
{
    return (GetExitMask(tileType) & direction) != 0;
}

int32_t CMovingForwardLogic::GetExitMask(int32_t tileType)
{
    return tileType >= 0 && tileType < kTileTypeCount ? kMovingForwardExits[tileType] : 0;
}

int32_t CMovingForwardLogic::GetGridSize(int32_t roundIndex)
{
    return MovingForwardRoundOf(roundIndex).size;
}

int32_t CMovingForwardLogic::GetDeadEndsAllowed(int32_t roundIndex)
{
    return MovingForwardRoundOf(roundIndex).deadEnds;
}

float CMovingForwardLogic::GetBaseValue(int32_t roundIndex)
{
    return MovingForwardRoundOf(roundIndex).baseValue;
}

int32_t CMovingForwardLogic::GetCovered(int32_t square) const
{
    return square >= 0 && size_t(square) < m_Covered.size() ? m_Covered[size_t(square)] : 0;
}

int32_t CMovingForwardLogic::GetTileType(int32_t square) const
{
    return square >= 0 && size_t(square) < m_TileTypes.size() ? m_TileTypes[size_t(square)] : -1;
}

void CMovingForwardLogic::SetTileType(int32_t square, int32_t type)
{
    if (square >= 0 && size_t(square) < m_TileTypes.size())
        m_TileTypes[size_t(square)] = type;
}

// UpdateStepValue reads m_RoundIndex rather than the argument, so the two must agree, as they do
// in StartRound. The largest grid has 6 * 6 = 36 squares, well inside int8_t.
void CMovingForwardLogic::SetupRound(int32_t roundIndex)
{
    m_Size = int8_t(GetGridSize(roundIndex));
    m_SquareCount = int8_t(m_Size * m_Size);
    UpdateStepValue();
}

void CMovingForwardLogic::UpdateStepValue()
{
    const int32_t size = m_Size > 0 ? m_Size : 1;
    // Integer division makes the rate rise once per m_Size squares. With size 4 and base 10, five
    // opened squares give 5 / 4 + 1 = 2, so the next square pays 20.
    m_StepValue = float(m_SquaresOpened / size + 1) * GetBaseValue(m_RoundIndex);
}

int32_t CMovingForwardLogic::RandomTileType(bool noLeft, bool noRight, bool noUp, bool noDown,
                                            bool noDeadEnds)
{
    const int32_t forbidden = (noLeft ? kExitLeft : 0) | (noRight ? kExitRight : 0) |
                              (noUp ? kExitUp : 0) | (noDown ? kExitDown : 0);
    // Every corner and border leaves at least one two-exit type, so the
    // draw always ends.
    for (;;)
    {
        // Types 0 to 3 have a single exit, so drawing from 4 to 14 leaves dead ends out. In the
        // top left corner up and left are forbidden (mask 5), and of those eleven types only type
        // 9, down plus right, passes.
        const int32_t type = noDeadEnds ? EngineRand() % 11 + 4 : EngineRand() % 15;
        if ((kMovingForwardExits[type] & forbidden) == 0)
            return type;
    }
}

// Needs m_Size and m_SquareCount from SetupRound. Only exits off the grid and the number of dead
// ends are controlled; nothing here looks at whether the tiles join up.
void CMovingForwardLogic::GenerateGrid()
{
    m_TileTypes.assign(size_t(m_SquareCount), 0);
    const int32_t allowed = GetDeadEndsAllowed(m_RoundIndex);
    int32_t deadEnds = 0;
    const int32_t n = m_Size;
    // The rows are dealt from a random start and wrap, for example 2, 3, 0, 1 on a grid of four,
    // so the dead-end budget is not always spent on the top rows first. The test on n keeps the
    // modulo from dividing by zero.
    const int32_t firstRow = n > 0 ? EngineRand() % n : 0;
    for (int32_t k = 0; k < n; ++k)
    {
        const int32_t row = (firstRow + k) % n;
        for (int32_t column = 0; column < n; ++column)
        {
            const int32_t type = RandomTileType(column == 0, column == n - 1, row == 0,
                                                row == n - 1, deadEnds >= allowed);
            if (type < 4)
                ++deadEnds;
            m_TileTypes[size_t(row * n + column)] = type;
        }
    }
}

// The covered test lets this work once per square: a second call, or a square outside the grid,
// returns false and shows nothing. It also proves the index valid for the unchecked accesses
// below.
bool CMovingForwardLogic::UncoverSquare(int32_t square)
{
    if (GetCovered(square) != 1)
        return false;
    m_Covered[size_t(square)] = 0;
    if (m_pMovingForwardScreen)
        m_pMovingForwardScreen->RevealSquare(square, m_TileTypes[size_t(square)]);
    return true;
}

void CMovingForwardLogic::UpdateTexts()
{
    if (m_pMovingForwardScreen)
        m_pMovingForwardScreen->UpdateTexts(int32_t(m_StepValue), m_RoundIndex, m_RoundWinnings);
}

void CMovingForwardLogic::StartRound()
{
    m_RoundWinnings = 0.0f;
    m_Phase = kPhaseIntro;
    m_SquaresOpened = 0;
    m_bLost = 0;
    m_Strikes = 0;
    // m_SquaresOpened must already be 0 here, because SetupRound works out the first step value
    // from it. GenerateGrid in turn needs the size and square count set by this call.
    SetupRound(m_RoundIndex);
    GenerateGrid();
    OpenGameScreen(m_pMovingForwardScreen, this);
    m_Covered.assign(size_t(m_SquareCount), 1);
    m_Selection = -1;
    m_Previous = -1;
    m_pMovingForwardScreen->BuildGrid(m_Size, m_SquareCount);
    m_pMovingForwardScreen->ShowRound(m_RoundIndex);
}

void CMovingForwardLogic::Destroy()
{
    DestroyGameScreen(m_pMovingForwardScreen);
}

void CMovingForwardLogic::SetPhase(int32_t phase)
{
    // When TakePhase refuses, no entry work runs; past this point the screen is used without a
    // null check.
    if (!TakePhase(phase, m_pMovingForwardScreen))
        return;
    switch (phase)
    {
    case kPhaseWait:
        UpdateTexts();
        m_pMovingForwardScreen->HideCasesLeft();
        m_pMovingForwardScreen->CloseAllSquares();
        break;
    // Passes straight on to kPhasePrepare, which is why Tick has no case for this phase. The pick
    // itself starts on a later tick.
    case kPhaseNextPick:
        SetPhase(kPhasePrepare);
        break;
    case kPhasePick:
        EnterPick();
        break;
    case kPhaseEnd:
        FinishRoundUnlessLost(kResultWin);
        break;
    default:
        break;
    }
}

void CMovingForwardLogic::EnterPick()
{
    // The square of a good move narrows the next pick to its exit lines.
    if (m_Selection != -1)
    {
        m_pMovingForwardScreen->ResetTile(m_Selection);
        m_pMovingForwardScreen->ShowReachableSquares(m_Selection, GetTileType(m_Selection));
    }
    // After a good move m_Previous remembers that square, so TickPick can reset its tile when the
    // next choice is made. After a strike or at the start of a round both members end up at -1.
    m_Previous = m_Selection;
    m_Selection = -1;
    m_Timer = ReloadIdleCountdown();
}

void CMovingForwardLogic::Tick(float seconds)
{
    if (!TickGame(seconds, m_pMovingForwardScreen))
        return;
    CMovingForwardScreen* screen = m_pMovingForwardScreen;
    switch (m_Phase)
    {
    case kPhaseIntro:
    case kPhaseWait:
        if (!TickIntroMovie(kPhaseWait, kPhaseShuffle, screen->GetMovieBox(), m_Timer))
            break;
        PlayEffectByName("crowd_good", true);
        PlayEffectByName("gen_shuffle", true);
        break;
    case kPhaseShuffle:
        if (!RunPast(m_Timer, seconds, 2.5f))
            break;
        m_Timer = 0.0f;
        // No selection exists yet, so EnterPick will not narrow the choice and the covered squares
        // have to be enabled here.
        screen->EnableAllCovered();
        SetPhase(kPhaseNextPick);
        EndShuffleSound();
        break;
    case kPhasePrepare:
        SetPhase(kPhasePick);
        break;
    case kPhasePick:
        TickPick(seconds);
        break;
    case kPhaseOpen:
        TickOpen(seconds);
        break;
    case kPhaseGood:
        if (m_SquaresOpened > m_SquareCount - 1)
        {
            PlayEffectByName("crowd_cheer", true);
            SetPhase(kPhaseEnd);
        }
        else
            SetPhase(kPhaseNextPick);
        break;
    case kPhaseStrike:
        // The timer test stands first so that it runs on every tick, even while the host talks.
        // Play resumes once the pause is over and the host is silent.
        if (!RunPast(m_Timer, seconds, 3.0f) || !IsHostIdle())
            break;
        if (m_Previous != -1)
        {
            screen->ResetTile(m_Previous);
            m_Previous = -1;
        }
        SetPhase(kPhaseNextPick);
        screen->EnableAllCovered();
        break;
    case kPhaseBust:
        TickBustPause(m_Timer, seconds, 3.0f, nullptr, kResultBust, kPhaseEnd);
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

void CMovingForwardLogic::TickPick(float seconds)
{
    CMovingForwardScreen* screen = m_pMovingForwardScreen;
    // A grid whose mesh lacks squares cannot be played to its end: the
    // round ends as the skip word ends it.
    if (screen->TakeSkipRequest() || !screen->IsGridComplete())
    {
        // TickOpen adds one to this count, finds it at or above m_SquareCount and ends the round
        // before it looks at m_Selection, so -1 is never used as a square there. One step value is
        // still paid on the way.
        m_SquaresOpened = m_SquareCount;
        m_Selection = -1;
        SetPhase(kPhaseOpen);
        m_Timer = 0.0f;
        return;
    }
    if (m_Selection != -1)
    {
        SetPhase(kPhaseOpen);
        m_Timer = 0.0f;
        UncoverSquare(m_Selection);
        if (m_Previous != -1)
        {
            screen->ResetTile(m_Previous);
            m_Previous = -1;
        }
        screen->ClearHighlights();
        return;
    }
    TickIdleLine(m_Timer, seconds, "h_mf_idle");
}

void CMovingForwardLogic::TickOpen(float seconds)
{
    CMovingForwardScreen* screen = m_pMovingForwardScreen;
    if (!RunPast(m_Timer, seconds, 0.3f))
        return;
    // Paid before the move is judged, so a square that turns out to be a strike earns its step
    // value too; only the third strike wipes the sum. The value was fixed before this square was
    // counted: on a 4 by 4 grid with base 10 the first four squares pay 10 each and the fifth 20.
    m_RoundWinnings += m_StepValue;
    ++m_SquaresOpened;
    screen->HideCasesLeft();
    if (m_SquaresOpened >= m_SquareCount)
    {
        PlayEffectByName("crowd_cheer", true);
        SetPhase(kPhaseEnd);
        UpdateStepValue();
        UpdateTexts();
        return;
    }
    if (screen->LeadsToCoveredSquare(m_Selection, GetTileType(m_Selection)))
    {
        // Both draws come first: the host's talking follows the sound
        // device's clock, and must not decide what the sequence gives.
        const bool say = EngineRand() % 100 > 60;
        const bool own = say && EngineRand() % 100 > 50;
        if (say && IsHostIdle())
            PlayHostLineByName(own ? "h_mf_good" : "h_generic_good", false);
        SetPhase(kPhaseGood);
        UpdateStepValue();
        UpdateTexts();
        return;
    }
    screen->ShowStrike(m_Strikes + 1);
    PlayEffectByName("gen_strike", false);
    screen->PlayStrikeMovie();
    m_Timer = 0.0f;
    // m_Strikes still holds the earlier strikes here: at 0 or 1 play goes on, at 2 this is the
    // third and the round's money is lost.
    if (m_Strikes < 2)
    {
        ++m_Strikes;
        SetPhase(kPhaseStrike);
        if (IsHostIdle())
            PlayHostLineByName(EngineRand() % 100 > 50 ? "h_mf_bad" : "h_generic_bad", false);
    }
    else
    {
        m_RoundWinnings = 0.0f;
        UpdateTexts();
        SetPhase(kPhaseBust);
        PlayHostLineByName("h_mf_lose", false);
    }
    // Clearing m_Selection keeps EnterPick from limiting the next pick to the exits of the failed
    // tile, while m_Previous lets the strike phase reset that tile after its pause.
    m_Previous = m_Selection;
    m_Selection = -1;
    UpdateStepValue();
    UpdateTexts();
}
