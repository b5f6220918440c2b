/*
 * Plays a board game in which safe squares pay more the closer they lie to hidden busts.
 * StartRound marks which squares of the fixed 6 by 6 grid are in play, Tick runs a shuffle and
 * then has SetUpBoard place busts and values, and after that a click stored by SetChosenSquare is
 * settled by OpenChosenSquare on a later tick. A bust leads through phases 7 and 8 to the end, a
 * cleared board through the blinking of phase 6. m_PhaseTimer and m_Step are shared by several
 * phases, and what one leaves in them is what the next starts from.
 */
#include "game/rules/PerfectPathLogic.h"

#include "game/rules/FairpickWorld.h"
#include "game/screens/PerfectPathScreen.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Width and height in squares, centred in the 6 by 6 grid by IsSquareInBoard, and the number of
// busts to place.
struct CPerfectPathRound
{
    int32_t width;
    int32_t height;
    int32_t busts;
};

constexpr CPerfectPathRound kPerfectPathRounds[6] = {
    {4, 4, 1}, {6, 4, 2}, {6, 4, 3}, {6, 5, 4}, {6, 6, 5}, {6, 6, 6},
};

constexpr int32_t kPerfectPathMoney[5] = {25, 50, 100, 200, 300};

// Squares one step away, then two steps away, as row and column offsets.
constexpr int32_t kNextTo[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
// Two steps in all, so the diagonal neighbours belong here: {-1, 1} is one up and one right.
constexpr int32_t kTwoAway[8][2] = {{-2, 0}, {-1, 1}, {0, 2},  {1, 1},
                                    {2, 0},  {1, -1}, {0, -2}, {-1, -1}};
} // namespace

CPerfectPathLogic::CPerfectPathLogic()
{
    m_pOwnRoundLine = "h_pp_between_rounds";
    m_OwnLineRounds = 0x5u; // before the first and the third round
    m_RoundCount = 6;
}

CPerfectPathLogic::~CPerfectPathLogic() = default;

CPerfectPathScreen* CPerfectPathLogic::GetGameScreen() const
{
    return GetScreenAs<CPerfectPathScreen>();
}

void CPerfectPathLogic::GetRoundBoard(int32_t roundIndex, int32_t& width, int32_t& height,
                                      int32_t& busts)
{
    const CPerfectPathRound& round = kPerfectPathRounds[std::clamp(roundIndex, 0, 5)];
    width = round.width;
    height = round.height;
    busts = round.busts;
}

// The board is centred with integer division. For 4 by 4, left and top are 1, so rows and columns
// 1 to 4 are in play and square 7 (row 1, column 1) is the first. For 6 by 5, top is 1 / 2 = 0, so
// the spare row falls at the bottom.
bool CPerfectPathLogic::IsSquareInBoard(int32_t square, int32_t width, int32_t height)
{
    if (square < 0 || square >= kSquareCount)
        return false;
    const int32_t row = square / kGridSize;
    const int32_t column = square % kGridSize;
    const int32_t left = (kGridSize - width) / 2;
    const int32_t top = (kGridSize - height) / 2;
    return column >= left && column < left + width && row >= top && row < top + height;
}

// Value 0 pays 25, value 2 pays 100 and value 4 pays 300. The range test keeps a bust, or a value
// outside the table, from indexing it.
int32_t CPerfectPathLogic::GetSquareMoney(int32_t value)
{
    return value >= 0 && value < kBust ? kPerfectPathMoney[value] : 0;
}

void CPerfectPathLogic::Destroy()
{
    DestroyGameScreen(m_pScreen);
}

void CPerfectPathLogic::StartRound()
{
    m_RoundWinnings = 0.0f;
    m_Phase = 0;
    m_Answer = 0;
    m_bLost = 0;
    m_Selection = -1;
    m_ChosenSquare = -1;
    int32_t busts = 0;
    GetRoundBoard(m_RoundIndex, m_Width, m_Height, busts);
    // The screen is made once and reused by later rounds while it exists.
    if (!m_pScreen)
    {
        m_pScreen = new CPerfectPathScreen();
        if (CGameWorld* world = GetGameWorld())
            world->PushLayer(m_pScreen);
    }
    // An opened square later gets the same kOutOfPlay state. Squares beyond the round's board are
    // therefore refused as clicks, skipped by PlaceBusts and ignored by IsBoardCleared without a
    // further test.
    for (int32_t k = 0; k < kSquareCount; ++k)
        m_SquareState[k] = IsSquareInBoard(k, m_Width, m_Height) ? kCovered : kOutOfPlay;
    GetGameScreen()->SetBoardSize(m_Width, m_Height);
    GetGameScreen()->UpdateStatus(0.0f, m_RoundIndex);
}

// Needs m_SquareState from StartRound and values cleared by SetUpBoard. Each bust raises the
// values around it as it lands. The result does not depend on the order of the busts, since a
// first touch gives 2 from either 0 or 1 and the outer ring changes only zeros.
void CPerfectPathLogic::PlaceBusts(int32_t count)
{
    for (int32_t n = 0; n < count; ++n)
    {
        // Every board leaves room for its busts; the bound only keeps a
        // board without room from spinning for ever.
        int32_t square = -1;
        for (int32_t tries = 0; tries < 100000; ++tries)
        {
            const int32_t k = RandomBelow(kSquareCount);
            if (m_SquareState[k] != kOutOfPlay && m_SquareValue[k] != kBust)
            {
                square = k;
                break;
            }
        }
        if (square < 0)
            return;
        m_SquareValue[square] = kBust;
        const int32_t row = square / kGridSize;
        const int32_t column = square % kGridSize;
        auto neighbour = [&](const int32_t(&offset)[2]) -> int32_t*
        {
            const int32_t r = row + offset[0];
            const int32_t c = column + offset[1];
            // Tested as row and column, since a flat index would let column 5 plus 1 slip into the
            // next row.
            if (r < 0 || r >= kGridSize || c < 0 || c >= kGridSize)
                return nullptr;
            const int32_t k = r * kGridSize + c;
            if (m_SquareState[k] == kOutOfPlay || m_SquareValue[k] == kBust)
                return nullptr;
            return &m_SquareValue[k];
        };
        // A square touching its first bust becomes 2, the second makes it 3 and the third 4, where
        // it stays. With busts on squares 14 and 16, square 15 goes 0, 2, 3 and pays 200.
        for (const auto& offset : kNextTo)
            if (int32_t* value = neighbour(offset))
                *value = *value <= 1 ? 2 : *value >= 4 ? 4 : *value + 1;
        // Only an untouched 0 becomes 1, so a square already next to a bust keeps its higher
        // value.
        for (const auto& offset : kTwoAway)
            if (int32_t* value = neighbour(offset); value && *value == 0)
                *value = 1;
    }
}

void CPerfectPathLogic::SetUpBoard()
{
    // Old values left from the last round would pass for busts in PlaceBusts and raise its counts.
    for (int32_t& value : m_SquareValue)
        value = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t busts = 0;
    GetRoundBoard(m_RoundIndex, width, height, busts);
    PlaceBusts(busts);
    if (CPerfectPathScreen* screen = GetGameScreen())
        for (int32_t k = 0; k < kSquareCount; ++k)
            screen->SetSquareValueFrame(k, m_SquareValue[k]);
}

// Has to run after the chosen square's state has changed, or the last safe square would still
// count as covered. Busts may stay covered.
bool CPerfectPathLogic::IsBoardCleared() const
{
    for (int32_t k = 0; k < kSquareCount; ++k)
        if (m_SquareState[k] == kCovered && m_SquareValue[k] != kBust)
            return false;
    return true;
}

void CPerfectPathLogic::ShowBusts(bool covered)
{
    CPerfectPathScreen* screen = GetGameScreen();
    if (!screen)
        return;
    for (int32_t k = 0; k < kSquareCount; ++k)
        if (m_SquareValue[k] == kBust)
            screen->SetSquareState(k, covered ? 0 : 2);
}

// Changes only the pictures on the screen; m_SquareState still tells what is really in play.
void CPerfectPathLogic::SetAllCovers(int32_t state)
{
    if (CPerfectPathScreen* screen = GetGameScreen())
        for (int32_t k = 0; k < kSquareCount; ++k)
            screen->SetSquareState(k, state);
}

// Only records the click. Tick opens the square in phase 5, so a click during another phase
// changes no square by itself.
void CPerfectPathLogic::SetChosenSquare(int32_t square)
{
    m_ChosenSquare = square;
    PlayEffectCue(FindSoundCue("pp_money"), true);
}

void CPerfectPathLogic::SetPhase(int32_t phase)
{
    if (!TakePhase(phase, m_pScreen))
        return;
    switch (phase)
    {
    case 2:
    {
        char name[32];
        // Cue names count rounds from 1, so m_RoundIndex 0 asks for h_pp_start_round_1.
        std::snprintf(name, sizeof(name), "h_pp_start_round_%d", m_RoundIndex + 1);
        PlayHostLineByName(name, false);
        break;
    }
    // Phase 4 is only passed through, so Tick has no case for it.
    case 4:
        SetPhase(5);
        break;
    case 9:
        FinishRoundAs(kWonCode, kLostCode);
        break;
    default:
        break;
    }
}

void CPerfectPathLogic::OpenChosenSquare()
{
    const int32_t k = m_ChosenSquare;
    CPerfectPathScreen* screen = GetGameScreen();
    if (k < 0 || k >= kSquareCount || m_SquareState[k] == kOutOfPlay)
    {
        // A square out of play or opened before pays nothing twice.
        m_ChosenSquare = -1;
        return;
    }
    // Marked before the outcome is settled, so that a second click on the square falls into the
    // test above and IsBoardCleared sees it as done.
    m_SquareState[k] = kOutOfPlay;
    screen->SetSquareState(k, 2);
    const int32_t value = m_SquareValue[k];
    const int32_t money = GetSquareMoney(value);
    if (value < kBust)
    {
        m_RoundWinnings += float(money);
        screen->UpdateStatus(m_RoundWinnings, m_RoundIndex);
    }
    // The winnings are left alone here; phase 7 calls LoseAll once its three seconds have passed.
    if (value == kBust)
    {
        SetAllCovers(2);
        screen->PlayBustMovie();
        m_PhaseTimer = 0.0f;
        SetPhase(7);
    }
    else if (IsBoardCleared())
    {
        m_PhaseTimer = 0.0f;
        m_Step = 0;
        SetPhase(6);
        PlayEffectByName("crowd_cheer", true);
        PlayEffectByName("gen_level_complete", true);
    }
    else if (IsHostIdle())
    {
        // 100 or more means value 2 or higher, a square touching a bust. When the first draw
        // fails, the common praise still gets its own chance.
        if (money >= 100 && RandomBelow(100) > 50)
            PlayHostLineByName("h_pp_hundred", false);
        else if (RandomBelow(100) > 60)
            PlayHostLineByName(RandomBelow(100) > 50 ? "h_pp_good" : "h_generic_good", false);
    }
    m_ChosenSquare = -1;
}

void CPerfectPathLogic::Tick(float seconds)
{
    CPerfectPathScreen* screen = GetGameScreen();
    if (!TickGame(seconds, screen))
        return;
    switch (m_Phase)
    {
    case 0:
        SetPhase(1);
        break;
    case 1:
        if (!IsPopupOpen())
        {
            PlayEffectByName("gen_shuffle", true);
            SetPhase(2);
            m_PhaseTimer = 0.0f;
            // Fifteen steps of 0.05 seconds: the count runs from 14 to 1 for fourteen random
            // pictures, and at 0 the covers close.
            m_Step = 15;
        }
        break;
    case 2:
        if (RunPast(m_PhaseTimer, seconds, 0.05f))
        {
            m_PhaseTimer = 0.0f;
            --m_Step;
            if (m_Step > 0)
            {
                for (int32_t k = 0; k < kSquareCount; ++k)
                {
                    const int32_t value = RandomBelow(4);
                    const int32_t state = RandomBelow(3);
                    // The squares outside the round's board stay out of
                    // sight under the frame: the shuffle shows none of
                    // them (their draws are still made, so the board
                    // that follows is the same).
                    if (!IsSquareInBoard(k, m_Width, m_Height))
                        continue;
                    screen->SetSquareValueFrame(k, value);
                    screen->SetSquareState(k, state);
                }
            }
            else
            {
                SetAllCovers(0);
                SetPhase(3);
            }
        }
        break;
    case 3:
        if (RunPast(m_PhaseTimer, seconds, 0.4f))
        {
            EndShuffleSound();
            SetUpBoard();
            // Drops a click made during the shuffle, which would otherwise open a square as soon
            // as phase 5 runs.
            m_ChosenSquare = -1;
            screen->UpdateStatus(m_RoundWinnings, m_RoundIndex);
            SetPhase(4);
        }
        break;
    case 5:
        // A skip enters the blinking without setting m_Step as a cleared board does; the shuffle
        // has already counted it down to 0.
        if (screen->TakeSkipRequest())
            SetPhase(6);
        if (m_ChosenSquare != -1)
            OpenChosenSquare();
        break;
    case 6:
        if (RunPast(m_PhaseTimer, seconds, 0.2f))
        {
            m_PhaseTimer = 0.0f;
            // Steps 1 to 9 alternate, odd open and even closed, so the busts are left open at 9,
            // and step 10 moves on to the end.
            ++m_Step;
            if (m_Step < 10)
                ShowBusts(m_Step % 2 == 0);
            else
                SetPhase(9);
        }
        break;
    case 7:
        // The host's lose line plays out before the round ends.
        if (RunPast(m_PhaseTimer, seconds, 3.0f))
        {
            StopBoxMovie(screen->GetForegroundMovieBox());
            LoseAll(kLostCode);
            PlayHostLineByName("h_pp_lose", false);
            SetPhase(8);
        }
        break;
    case 8:
        if (IsHostIdle())
            SetPhase(9);
        break;
    case 9:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}
