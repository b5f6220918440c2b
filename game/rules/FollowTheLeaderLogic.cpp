/*
 * Runs the rounds of the arrow board as a phase machine driven by Tick. A round waits for the
 * opening movie and for popups to close, turns all arrows, then alternates between picking tiles
 * and turning the arrows again whenever the picks run out. SelectTile applies a pick at once but
 * only records a bust; the next TickPlay decides whether the round is lost, won or goes on. The
 * board holds the tile states and arrows, while the screen is told of each change. Without a
 * screen, Tick and phase changes do nothing.
 */
#include "game/rules/FollowTheLeaderLogic.h"

#include "game/rules/FairpickWorld.h"
#include "game/screens/FollowTheLeaderScreen.h"

CFollowTheLeaderLogic::CFollowTheLeaderLogic()
{
    m_RoundIndex = 0;
    m_RoundCount = kRoundCount;
}

CFollowTheLeaderLogic::~CFollowTheLeaderLogic() = default;

// Both screen pointers are cleared before the screen is destroyed, so a call that comes back here
// meanwhile finds no screen to use.
void CFollowTheLeaderLogic::Destroy()
{
    CFollowTheLeaderScreen* screen = m_pFollowScreen;
    m_pFollowScreen = nullptr;
    m_pScreen = nullptr;
    if (screen)
        screen->Destroy();
    CFairpickLogic::Destroy();
}

// Clamps the round index to the rows of the per-round tables, so an index past the last round
// reuses the last row.
int32_t CFollowTheLeaderLogic::RoundRow() const
{
    const int32_t row = m_RoundIndex;
    return row < 0 ? 0 : (row >= kRoundCount ? kRoundCount - 1 : row);
}

bool CFollowTheLeaderLogic::IsHostIdle() const
{
    return IsSoundFinished(m_HostLineHandle);
}

void CFollowTheLeaderLogic::StartRound()
{
    m_Board.Shuffle();
    m_Board.m_Size = kBoardSizes[RoundRow()];
    m_MovesNeeded = kMovesNeeded[RoundRow()];
    m_RoundWinnings = 0.0f;
    m_IdleCountdown = 0.0f;
    m_MovesMade = 0;
    m_PicksLeft = kPicksPerRotation;
    // Set directly rather than through SetPhase, which refuses to change phase while there is no
    // screen, as in the first round.
    m_Phase = kStart;
    m_bLost = 0;
    m_bAllChoicesBust = 0;
    // The screen is made in the first round and kept for the later ones.
    if (!m_pFollowScreen)
    {
        m_pFollowScreen = new CFollowTheLeaderScreen(this);
        m_pScreen = m_pFollowScreen;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pFollowScreen);
    }
    m_pFollowScreen->UpdateBoard(m_RoundIndex);
    m_pFollowScreen->StartLightRun(m_MovesNeeded, m_MovesMade);
    m_pFollowScreen->ShowLights(m_PicksLeft);
}

void CFollowTheLeaderLogic::PlayBetweenRoundsLine()
{
    if (m_RoundIndex == 0 || m_RoundIndex == 2)
        PlayHostLine(FindSoundCue("h_fol_between_rounds"), false);
    else
        CFairpickLogic::PlayBetweenRoundsLine();
}

int32_t CFollowTheLeaderLogic::GetTileKind(int32_t x, int32_t y) const
{
    return m_Board.IsOnBoard(x, y) ? m_Board.m_State[x][y] : CFollowTheLeaderBoard::kNone;
}

int32_t CFollowTheLeaderLogic::GetTileFrame(int32_t x, int32_t y) const
{
    if (!m_Board.IsOnBoard(x, y))
        return -1;
    // Step 0 counts as not turning, so between two turns the tile shows its plain arrow frame.
    const bool turning =
        m_Phase == kRotate && m_RotationStep > 0 && (m_bRotateAll || m_Board.m_Mark[x][y]);
    return TileFrameOf(m_Board.m_State[x][y], m_Board.m_Arrow[x][y], turning, m_RotationStep);
}

bool CFollowTheLeaderLogic::IsRoundComplete()
{
    const bool skip = m_pFollowScreen && m_pFollowScreen->TakeSkipRequest();
    return skip || m_MovesMade >= m_MovesNeeded;
}

void CFollowTheLeaderLogic::UpdateStatus()
{
    if (m_pFollowScreen)
        m_pFollowScreen->UpdateStatus(m_RoundIndex, int32_t(m_RoundWinnings));
}

// Only the position is tested here, not whether the tile was selectable. The old choices are
// cleared before new ones are marked, so only neighbours of this tile stay open, and after a bust
// none do.
void CFollowTheLeaderLogic::SelectTile(int32_t x, int32_t y)
{
    if (!m_Board.IsOnBoard(x, y))
        return;
    m_Board.m_State[x][y] = CFollowTheLeaderBoard::kTaken;
    PlayEffectCue(FindSoundCue("fol_select"), false);
    ++m_MovesMade;
    ClearSelectable();
    m_LastX = x;
    m_LastY = y;
    if (m_pFollowScreen)
        m_pFollowScreen->StartLightRun(m_MovesNeeded, m_MovesMade);
    int32_t tx = 0;
    int32_t ty = 0;
    if (FindNextTile(x, y, tx, ty))
        m_bBust = 1;
    else
    {
        // A draw of 0 pays one money unit of the round, a draw of 3 pays four.
        const float win = float((RandomBelow(4) + 1) * kMoneyUnits[RoundRow()]);
        m_RoundWinnings += win;
        if (m_pFollowScreen)
            m_pFollowScreen->ShowTileWin(win, x, y);
        MarkSelectable(x, y);
    }
    // The winnings shown count the tile whose pay the plate shows over it:
    // written before the win, they would run a tile behind.
    if (m_pFollowScreen)
        m_pFollowScreen->UpdateStatus(m_RoundIndex, int32_t(m_RoundWinnings));
    --m_PicksLeft;
    if (m_pFollowScreen)
        m_pFollowScreen->ShowLights(m_PicksLeft);
    m_bAllChoicesBust = AllChoicesBust() ? 1 : 0;
    // A draw of 0 gives 25 seconds until the idle line, a draw of 9 gives 34.
    m_IdleCountdown = float(RandomBelow(10) - 5 + 30);
    PlaySelectionLine();
}

// A host line still playing is never cut off; the new one is dropped. The bust is tested first
// because m_bAllChoicesBust is also set after a bust, when no choices are left.
void CFollowTheLeaderLogic::PlaySelectionLine()
{
    if (!IsHostIdle())
        return;
    const bool complete = m_MovesMade == m_MovesNeeded;
    if (m_bBust)
    {
        if (complete)
            PlayHostLineByName("h_fol_lose_one_move", false);
        else
            PlayHostLineByName(m_RoundIndex < 2 ? "h_fol_lose_r1" : "h_fol_lose_r2", false);
        return;
    }
    if (complete)
        return;
    if (m_bAllChoicesBust)
    {
        PlayHostLineByName("h_fol_gonna_bust", false);
        return;
    }
    // With no picks left, a failed first draw still leaves a second chance, for the general praise
    // line.
    if (m_PicksLeft == 0 && RandomBelow(100) > 60)
        PlayHostLineByName("h_fol_spin_good_choice", false);
    else if (RandomBelow(100) > 60)
        PlayHostLineByName("h_fol_good_choice", false);
}

void CFollowTheLeaderLogic::SetPhase(int32_t phase)
{
    if (phase == m_Phase || !m_pFollowScreen)
        return;
    // Stored before EnterPhase, which may change the phase again: kNextPick moves straight on to
    // kPlay, and a later store would undo that.
    m_Phase = phase;
    EnterPhase(phase);
}

void CFollowTheLeaderLogic::EnterPhase(int32_t phase)
{
    switch (phase)
    {
    case kNextPick:
        SetPhase(kPlay);
        break;
    case kPlay:
        m_IdleCountdown = float(RandomBelow(10) - 5 + 30);
        break;
    case kWon:
        m_PhaseTimer = 0.0f;
        break;
    case kRoundEnd:
        // m_bLost must be final before this phase is entered, since the result is taken from it
        // here, once per round.
        m_ResultCode = m_bLost ? kResultLost : kResultWon;
        FinishRound();
        break;
    default:
        break;
    }
}

void CFollowTheLeaderLogic::Tick(float seconds)
{
    if (!m_pFollowScreen)
        return;
    CFairpickLogic::Tick(seconds);
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    const bool popups = world && world->GetPopupCount() > 0;
    switch (m_Phase)
    {
    case kStart:
        SetPhase(kWait);
        break;
    case kWait:
        if (IsBoxMovieFinished(m_pFollowScreen->GetMovieBox()) && !popups)
        {
            StopBoxMovie(m_pFollowScreen->GetMovieBox());
            SetPhase(kFirstRotation);
            m_PhaseTimer = 0.0f;
            m_bBust = 0;
            // The -1 makes MarkSelectable open the whole board after the first rotation, so the
            // first pick is free.
            m_LastX = -1;
            m_LastY = -1;
            UpdateStatus();
            PlayEffectByName("crowd_cheer", true);
        }
        break;
    case kFirstRotation:
        m_RotationStep = 0;
        m_PhaseTimer = 0.0f;
        m_bRotateAll = 1;
        SetPhase(kRotate);
        PlayEffectByName("gen_shuffle", true);
        break;
    case kPlay:
        TickPlay(seconds);
        break;
    case kRotate:
        TickRotate(seconds);
        break;
    case kWon:
        m_PhaseTimer += seconds;
        // Both must hold: more than two seconds have passed and the host has finished speaking.
        if (m_PhaseTimer > 2.0f && IsHostIdle())
            SetPhase(kRoundEnd);
        break;
    case kBust:
        m_PhaseTimer += seconds;
        if (m_PhaseTimer > 4.0f && IsHostIdle())
        {
            // A bust costs the whole game total, not just this round. The amounts and m_bLost are
            // set before SetPhase because that call finishes the round immediately.
            m_RoundWinnings = 0.0f;
            m_GameTotal = 0.0f;
            StopBoxMovie(m_pFollowScreen->GetForegroundMovieBox());
            m_bLost = 1;
            SetPhase(kRoundEnd);
        }
        break;
    case kRoundEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

void CFollowTheLeaderLogic::TickPlay(float seconds)
{
    // The bust comes before the completion test, so a last needed pick that busts loses the round.
    if (m_bBust)
    {
        m_pFollowScreen->PlayBustMovie();
        m_PhaseTimer = 0.0f;
        SetPhase(kBust);
        return;
    }
    if (IsRoundComplete())
    {
        PlayEffectByName("crowd_cheer", true);
        SetPhase(kWon);
        return;
    }
    // Tested after completion, so a winning pick that also uses up the picks ends the round
    // without another rotation.
    if (m_PicksLeft <= 0)
    {
        m_PhaseTimer = 0.0f;
        m_RotationStep = 0;
        m_bRotateAll = 1;
        // Selectable tiles have no turning frames, so they go back to free before the arrows move.
        ClearSelectable();
        SetPhase(kRotate);
        PlayEffectByName("gen_shuffle", true);
        return;
    }
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    // An open popup only holds the idle countdown; the outcomes above are still handled.
    if (world && world->GetPopupCount() > 0)
        return;
    m_IdleCountdown -= seconds;
    if (m_IdleCountdown < 0.0f)
    {
        m_IdleCountdown = float(RandomBelow(10) - 5 + 30);
        PlayHostLineByName(RandomBelow(100) > 50 ? "h_fol_idle" : "h_generic_idle", false);
    }
}

// Three timed steps make one turn: steps 1 and 2 are only drawn, and the third advances the arrow
// codes. The timer restarts from zero, so a long tick still advances a single step.
void CFollowTheLeaderLogic::TickRotate(float seconds)
{
    m_PhaseTimer += seconds;
    if (m_PhaseTimer <= kRotationStepSeconds)
        return;
    m_PhaseTimer = 0.0f;
    ++m_RotationStep;
    if (m_RotationStep < 3)
        return;
    m_RotationStep = 0;
    RotateArrows(m_bRotateAll != 0);
    // Further passes turn only the marked tiles. The phase stays kRotate until no arrow points off
    // the board, and only then are picks handed out again.
    m_bRotateAll = 0;
    // Tiles left pointing off the board turn on by themselves.
    if (MarkOutwardEdgeTiles())
        return;
    m_PicksLeft = kPicksPerRotation;
    m_pFollowScreen->ShowLights(kPicksPerRotation);
    // Choices are reopened around the last tile taken, after the arrows have settled.
    MarkSelectable(m_LastX, m_LastY);
    SetPhase(kPlay);
    StopEffect();
    PlayEffectByName("gen_shuffle_stop", true);
}
