/*
 * Runs a round of the boxes game against the Banker as a set of phases driven by Tick. After the
 * intro and the shuffle, a move arrives in the board's m_Pending, from SetLastMove or from
 * ChooseBankerMove, blinks through the drawing phase and is carried out by FinishMove, which
 * decides who moves next. StartRound has to come first, because Tick and SetPhase do nothing until
 * it has made the screen. The phases share m_Timer and m_Steps, so a phase that uses them relies
 * on their being set on the way in.
 */
#include "game/rules/BankerSquareLogic.h"

#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/BankerSquareScreen.h"

CBankerSquareLogic::CBankerSquareLogic()
{
    m_RoundCount = 6;
    m_RoundIndex = 0;
    // The board is a member, so the captured this lives as long as the board does. The screen is
    // tested because Destroy clears the pointer.
    m_Board.m_OnClaim = [this](int32_t owner)
    {
        PlayEffectByName(owner == CBankerSquareBoard::kPlayer ? "gen_level_complete" : "gen_strike",
                         true);
        if (m_pSquareScreen)
            m_pSquareScreen->ShowScores(m_Board.m_PlayerCount, m_Board.m_BankerCount);
    };
}

CBankerSquareLogic::~CBankerSquareLogic()
{
    m_pSquareScreen = nullptr;
}

// Without a world there is no popup to wait for, and the round goes on.
bool CBankerSquareLogic::IsPopupOpen() const
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world && world->GetPopupCount() > 0;
}

void CBankerSquareLogic::HandleInputEvent(CInputEvent* event)
{
    // The back key waits for the screen's opening movie.
    if (m_pSquareScreen && !IsBoxMovieFinished(m_pSquareScreen->GetForegroundMovieBox()))
        return;
    CFairpickLogic::HandleInputEvent(event);
}

void CBankerSquareLogic::StartRound()
{
    m_Board.SetUp(CBankerSquareBoard::GetSide(m_RoundIndex));
    // Set directly, because SetPhase does nothing while there is no screen, as in the first round.
    m_Phase = kPhaseIntro;
    m_Streak = 0;
    m_bBankersTurn = false;
    m_bForcedEnd = false;
    m_bLost = 0;
    // The screen is made once and used again by later rounds for as long as the pointer is held.
    if (!m_pSquareScreen)
    {
        m_pSquareScreen = new CBankerSquareScreen(this);
        m_pScreen = m_pSquareScreen;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pSquareScreen);
    }
    m_pSquareScreen->ShowScores(0, 0);
    m_pSquareScreen->ShowMessage(" ");
    m_pSquareScreen->ShowRoundBanner(m_RoundIndex, true);
    m_pSquareScreen->ShowTurnIndicator(true, true);
}

void CBankerSquareLogic::Destroy()
{
    // Cleared first, so that Tick, SetPhase and the claim callback no longer reach for the screen.
    m_pSquareScreen = nullptr;
    DestroyWithScreen();
}

void CBankerSquareLogic::PlayBetweenRoundsLine()
{
    if (m_RoundIndex == 0 || m_RoundIndex == 2)
        PlayHostLineByName("h_square_between_rounds", false);
    else
        CFairpickLogic::PlayBetweenRoundsLine();
}

// Only stores the move. Tick finds it in kPhasePlayer or kPhaseMove and starts the drawing; the
// line is not drawn or claimed here.
void CBankerSquareLogic::SetLastMove(int32_t kind, int32_t row, int32_t column)
{
    m_Board.m_Pending = {kind, row, column};
}

// Asking for the current phase again does nothing, so entry work such as paying out in kPhaseEnd
// is not repeated.
void CBankerSquareLogic::SetPhase(int32_t phase)
{
    if (phase == m_Phase || !m_pSquareScreen)
        return;
    m_Phase = phase;
    switch (phase)
    {
    case kPhaseFirstTurn:
        // Passes straight on through a nested call, so m_Phase is already kPhasePlayer when the
        // outer call returns.
        SetPhase(kPhasePlayer);
        break;
    case kPhasePlayer:
        // Gives 25 to 34 seconds before the host remarks on an idle player.
        m_Timer = float(30 - 5 + EngineRand() % 10);
        break;
    case kPhaseEnd:
        if (m_Board.m_PlayerCount < m_Board.m_BankerCount)
        {
            m_RoundWinnings = 0.0f;
            m_ResultCode = kResultLoss;
        }
        else
        {
            m_ResultCode = m_Board.m_PlayerCount == m_Board.m_BankerCount ? kResultTie : kResultWin;
            // A tie pays as a win does: in round 1, 18 boxes each on the 6 x 6 board give 18 * 100
            // = 1800.
            m_RoundWinnings =
                float(m_Board.m_PlayerCount * CBankerSquareBoard::GetBoxPrice(m_RoundIndex));
        }
        FinishRound();
        break;
    default:
        break;
    }
}

// The player hears the placing sound now; for the Banker it waits until FinishMove draws the line.
void CBankerSquareLogic::StartDrawing()
{
    if (m_bBankersTurn)
        m_Blink = 8;
    else
    {
        m_Blink = 4;
        PlayEffectByName("square_place", true);
    }
    m_Timer = 0.0f;
    SetPhase(kPhaseDraw);
}

void CBankerSquareLogic::Tick(float seconds)
{
    if (!m_pSquareScreen)
        return;
    CFairpickLogic::Tick(seconds);
    switch (m_Phase)
    {
    case kPhaseIntro:
        m_pSquareScreen->ShowTurnIndicator(true, false);
        SetPhase(kPhaseStart);
        break;
    case kPhaseStart:
        // Holds the shuffle back while a popup is open.
        if (IsPopupOpen())
            break;
        m_pSquareScreen->ShowRoundBanner(m_RoundIndex, false);
        SetPhase(kPhaseShuffle);
        m_Timer = 0.0f;
        m_Steps = kShuffleSteps;
        PlayEffectByName("crowd_good", true);
        PlayEffectByName("gen_shuffle", true);
        break;
    case kPhaseShuffle:
        m_Timer += seconds;
        if (m_Timer <= kShuffleStep)
            break;
        m_Timer = 0.0f;
        // Of the 25 steps, 24 pass true to the screen and the last passes false. At 0.07 seconds
        // each the shuffle takes at least 1.75 seconds.
        if (--m_Steps > 0)
        {
            m_pSquareScreen->RandomizeBoardEdges(m_Steps, true);
            break;
        }
        m_pSquareScreen->RandomizeBoardEdges(m_Steps, false);
        m_pSquareScreen->ResetTurnState();
        SetPhase(kPhaseFirstTurn);
        // Stops the running shuffle sound before the closing one starts.
        StopEffect();
        PlayEffectByName("gen_shuffle_stop", true);
        m_pSquareScreen->ShowMessage("You make the first move.");
        break;
    // Both phases wait for a pending move: kPhasePlayer for the player's, kPhaseMove for the one
    // the Banker chose before its thinking delay.
    case kPhasePlayer:
    case kPhaseMove:
        // Tested before the pending move, so a skip drops a move that was about to be drawn.
        if (m_pSquareScreen->TakeSkipRequest())
        {
            m_Timer = 0.0f;
            // Puts the player one box ahead: with 4 boxes for the Banker the round ends 5 to 4 and
            // pays for 5.
            m_Board.m_PlayerCount = m_Board.m_BankerCount + 1;
            m_bForcedEnd = true;
            // The round ends through the drawing phase with nothing to draw.
            m_Board.m_Pending = CBankerSquareBoard::CMove();
            m_Blink = 0;
            SetPhase(kPhaseDraw);
            break;
        }
        if (m_Board.m_Pending.kind != CBankerSquareBoard::kNoMove)
        {
            StartDrawing();
            break;
        }
        if (!m_bBankersTurn && !IsPopupOpen())
        {
            // The idle time stands still on the Banker's turn and while a popup is open.
            m_Timer -= seconds;
            if (m_Timer < 0.0f)
            {
                m_Timer = float(30 - 5 + EngineRand() % 10);
                PlayHostLineByName(EngineRand() % 100 > 50 ? "h_square_idle" : "h_generic_idle",
                                   false);
            }
        }
        break;
    case kPhaseBankerThinks:
        m_Timer += seconds;
        // A delay of 0, used when the Banker completes a box, is over on the first tick that adds
        // time.
        if (m_Timer > m_ThinkingDelay)
            SetPhase(kPhaseMove);
        break;
    case kPhaseDraw:
        TickDraw(seconds);
        break;
    case kPhaseCelebrate:
        m_Timer += seconds;
        if (m_Timer <= kShuffleStep)
            break;
        m_Timer = 0.0f;
        // A tie gets the moving edges too; a loss leaves the board still.
        if (m_Board.m_PlayerCount >= m_Board.m_BankerCount)
            m_pSquareScreen->RandomizeAllEdges();
        // Lasts at least 50 steps, about 3.5 seconds, and longer if the host is still talking.
        if (++m_Steps >= kCelebrationSteps && !IsHostPlaying())
            SetPhase(kPhaseEnd);
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

// Each step lowers m_Blink and lights the line on even values. The Banker's 8 runs 7 off, 6 on, 5
// off, 4 on, 3 off, 2 on, 1 off, and at 0 the line is drawn; the player's 4 gives one flash. A
// skipped round comes in with 0 and finishes at once.
void CBankerSquareLogic::TickDraw(float seconds)
{
    m_Timer += seconds;
    if (m_Blink > 0)
    {
        if (m_Timer <= CBankerSquareBoard::GetBlinkStep(m_RoundIndex))
            return;
        m_Timer = 0.0f;
        --m_Blink;
        if (m_Blink > 0)
        {
            m_Board.SetLineLit(m_Blink % 2 == 0);
            return;
        }
    }
    FinishMove();
}

// Draws the pending line, gives out the boxes it closes, then either ends the round, keeps the
// mover or passes the turn.
void CBankerSquareLogic::FinishMove()
{
    // Copied because m_Pending is cleared below, before the next move is chosen.
    const CBankerSquareBoard::CMove move = m_Board.m_Pending;
    const int32_t mover =
        m_bBankersTurn ? CBankerSquareBoard::kBanker : CBankerSquareBoard::kPlayer;
    bool completed = false;
    if (move.kind != CBankerSquareBoard::kNoMove)
    {
        if (m_bBankersTurn)
            PlayEffectByName("square_place", true);
        if (move.kind == CBankerSquareBoard::kHorizontal)
        {
            // The line has to be drawn before the claim, which counts drawn sides.
            m_Board.SetHorizontalLine(move.row, move.column, CBankerSquareBoard::kDrawn);
            completed = m_Board.ClaimBoxesAroundHorizontal(move.row, move.column, mover);
        }
        else
        {
            m_Board.SetVerticalLine(move.row, move.column, CBankerSquareBoard::kDrawn);
            completed = m_Board.ClaimBoxesAroundVertical(move.row, move.column, mover);
        }
    }
    m_Timer = 0.0f;
    m_Board.m_Pending = CBankerSquareBoard::CMove();

    // The turn passes only when no box was completed. A forced end skips this, so no turn message
    // appears over the finished round.
    if (!completed && !m_bForcedEnd)
    {
        if (!m_bBankersTurn)
        {
            m_bBankersTurn = true;
            m_pSquareScreen->ShowMessage("Banker's turn");
            m_pSquareScreen->ShowTurnIndicator(false, false);
            m_Streak = 0;
        }
        else
        {
            m_bBankersTurn = false;
            // The streak is the Banker's here, because it was set to 0 when the player's turn
            // ended.
            if (m_Streak >= 3 && !IsHostPlaying())
            {
                m_Streak = 0;
                if (EngineRand() % 100 > 50)
                    PlayHostLineByName("h_square_complete_bad", false);
            }
            m_pSquareScreen->ShowMessage("Your turn");
            m_pSquareScreen->ShowTurnIndicator(true, false);
            m_Streak = 0;
        }
    }
    else if (completed)
    {
        // Counts completing moves in a row, not boxes: a line that closes two adds 1.
        ++m_Streak;
        if (!m_bBankersTurn)
        {
            if (m_Board.m_PlayerCount == 1)
                PlayHostLineByName("h_square_complete_box_first_time", false);
            else if (EngineRand() % 100 > 50 && !IsHostPlaying())
            {
                if (m_Streak >= 3)
                {
                    PlayHostLineByName("h_square_3plus", false);
                    m_Streak = 0;
                }
                else
                    PlayHostLineByName(EngineRand() % 100 > 50 ? "h_square_good" : "h_generic_good",
                                       false);
            }
        }
    }

    // Checked before the next turn starts, since a full board has no line left for the Banker to
    // choose.
    if (m_Board.IsBoardFull(m_bForcedEnd))
    {
        if (m_Board.m_PlayerCount > m_Board.m_BankerCount)
        {
            m_pSquareScreen->ShowTurnIndicator(true, false);
            PlayEffectByName("crowd_cheer", true);
        }
        else if (m_Board.m_BankerCount > m_Board.m_PlayerCount)
        {
            PlayEffectByName("gen_bust", false);
            PlayHostLineByName("h_square_lose", false);
            // A loss takes the total of the earlier rounds as well as this round's winnings.
            m_RoundWinnings = 0.0f;
            m_GameTotal = 0.0f;
            m_bLost = 1;
        }
        m_Timer = 0.0f;
        m_Steps = 0;
        SetPhase(kPhaseCelebrate);
        return;
    }
    if (m_bBankersTurn)
    {
        m_Timer = 0.0f;
        // Chosen before the wait, because the choice itself supplies the length of the delay. The
        // move then stays pending until kPhaseMove.
        m_ThinkingDelay = m_Board.ChooseBankerMove(m_RoundIndex);
        SetPhase(kPhaseBankerThinks);
    }
    else
        SetPhase(kPhasePlayer);
}
