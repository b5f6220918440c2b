/*
 * Plays the last-case game as a phase machine driven by Tick: intro, start movie, shuffle, then
 * player and Banker turns in alternation until one side takes the last case. BeginDrag only stores
 * a press, and the next player tick acts on it: a first click sets the board's anchor, a second
 * removes a run. The board decides which cells go and reports display changes through callbacks,
 * while this class adds money, sounds and phases. The phases share m_Timer, so a change of phase
 * has to leave it at a value the next phase can start from.
 */
#include "game/rules/LastManLogic.h"

#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/LastManScreen.h"
#include "ui/MouseCursor.h"

CLastManLogic::CLastManLogic()
{
    m_RoundCount = 6;
    m_RoundIndex = 0;
    m_PickMoreCountdown = 0.0f;
    // The captured this stays valid because m_Board is a member and goes away with this object.
    // The screen is tested on each call, since it is null before the first StartRound and again
    // after Destroy.
    m_Board.m_OnShow = [this](int32_t cell, int32_t state)
    {
        if (m_pLastManScreen)
            m_pLastManScreen->SetCellState(cell, state);
    };
    m_Board.m_OnRemoved = [this](int32_t cell)
    {
        if (m_pLastManScreen)
            m_pLastManScreen->StopCellMovie(cell);
    };
}

CLastManLogic::~CLastManLogic()
{
    m_Board.FreeSearchBuffer();
}

bool CLastManLogic::IsPopupOpen() const
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world && world->GetPopupCount() > 0;
}

float CLastManLogic::IdleCountdown()
{
    // A remainder of 0 to 9 gives 25 to 34 seconds.
    return float(30 - 5 + EngineRand() % 10);
}

int32_t CLastManLogic::GetCellState(int32_t cell) const
{
    // A cell outside 0..63 reads as removed instead of indexing past the array.
    return cell >= 0 && cell < CLastManBoard::kCells ? m_Board.m_Cells[cell]
                                                     : int32_t(CLastManBoard::kRemoved);
}

void CLastManLogic::ShowCursor(bool show)
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (world && world->GetMouseCursor())
        world->GetMouseCursor()->Show(show, 0);
}

void CLastManLogic::StartRound()
{
    m_RoundWinnings = 0.0f;
    m_PickMoreCountdown = -1.0f;
    // Assigned directly, because SetPhase ignores calls made while there is no screen, as in the
    // first round.
    m_Phase = kPhaseIntro;
    m_bLost = 0;
    m_bPickMorePlayed = false;
    const int32_t size = CLastManBoard::GetBoardSize(m_RoundIndex);
    if (!m_pLastManScreen)
    {
        m_pLastManScreen = new CLastManScreen(this);
        m_pScreen = m_pLastManScreen;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pLastManScreen);
    }
    m_Board.SetUp(size, CLastManBoard::GetSearchBudget(m_RoundIndex));
    for (int32_t cell = 0; cell < CLastManBoard::kCells; ++cell)
    {
        // The range of value indices grows by one each round: 0..3 in the first, 0..8 in the
        // sixth.
        m_Board.m_ValueIndex[cell] = uint8_t(EngineRand() % (m_RoundIndex + 4));
        m_pLastManScreen->SetCellValue(cell, m_Board.m_ValueIndex[cell]);
        m_pLastManScreen->SetCellState(cell, 0);
    }
    m_pLastManScreen->SetBoardSize(size);
    m_PendingCell = -1;
}

void CLastManLogic::Destroy()
{
    // Cleared first, so that Tick, SetPhase and the board's callbacks find no screen from here on.
    m_pLastManScreen = nullptr;
    DestroyWithScreen();
}

void CLastManLogic::PlayBetweenRoundsLine()
{
    if (m_RoundIndex == 0 || m_RoundIndex == 2)
        PlayHostLineByName("h_lst_between_rounds", false);
    else
        CFairpickLogic::PlayBetweenRoundsLine();
}

void CLastManLogic::BeginDrag(int32_t cell, int32_t x, int32_t y)
{
    // TickPlayer passes the cell to the board later; the mouse position is stored at once, because
    // drag directions are measured from it.
    m_PendingCell = cell;
    m_Board.SetAnchorPosition(x, y);
}

void CLastManLogic::UpdateDragHighlight(int32_t hovered, int32_t x, int32_t y)
{
    m_Board.UpdateDragHighlight(hovered, x, y);
}

void CLastManLogic::ClearHighlights()
{
    PlayEffectByName("gen_case_rollover", true);
    m_Board.ClearHighlights();
}

bool CLastManLogic::ClickCase(int32_t cell)
{
    const bool took = m_Board.ClickCase(cell, m_MoveValue);
    // A click that only placed the anchor took no case, so the winnings and their display stay as
    // they are.
    if (took)
    {
        m_RoundWinnings += float(m_MoveValue);
        if (m_pLastManScreen)
            m_pLastManScreen->ShowWinnings(m_RoundWinnings);
    }
    return took;
}

void CLastManLogic::SetPhase(int32_t phase)
{
    // Entering the current phase again does nothing, which keeps entry work such as FinishRound
    // from running twice.
    if (phase == m_Phase || !m_pLastManScreen)
        return;
    m_Phase = phase;
    switch (phase)
    {
    case kPhaseFirstTurn:
        m_bPickMorePlayed = false;
        // m_Phase already holds kPhaseFirstTurn, so the nested call passes the test above and does
        // the player's entry work.
        SetPhase(kPhasePlayer);
        break;
    case kPhasePlayer:
        m_Timer = IdleCountdown();
        m_PickMoreCountdown = -1.0f;
        break;
    case kPhaseEnd:
        // m_bLost has to be set before this phase is entered, as it alone picks the result code.
        m_ResultCode = m_bLost ? kResultLoss : kResultWin;
        FinishRound();
        break;
    default:
        break;
    }
}

void CLastManLogic::Tick(float seconds)
{
    if (!m_pLastManScreen)
        return;
    CFairpickLogic::Tick(seconds);
    switch (m_Phase)
    {
    case kPhaseIntro:
        SetPhase(kPhaseStart);
        break;
    case kPhaseStart:
    {
        CUIMovie* movie = m_pLastManScreen->GetMovieBox();
        if (IsBoxMovieFinished(movie) && !IsPopupOpen())
        {
            StopBoxMovie(movie);
            SetPhase(kPhaseShuffle);
            PlayEffectByName("crowd_good", true);
            PlayEffectByName("gen_shuffle", true);
            m_Timer = 0.0f;
            m_ShuffleSteps = kShuffleSteps;
        }
        break;
    }
    case kPhaseShuffle:
        m_Timer += seconds;
        if (m_Timer <= kShuffleStep)
            break;
        m_Timer = 0.0f;
        // Of the 15 steps, 14 show random states and the last one settles the display. The random
        // states go to the screen alone; the board's cells keep theirs.
        if (--m_ShuffleSteps > 0)
        {
            for (int32_t cell = 0; cell < CLastManBoard::kCells; ++cell)
                m_pLastManScreen->SetCellState(cell, EngineRand() % 3);
            break;
        }
        StopEffect();
        PlayEffectByName("gen_shuffle_stop", true);
        m_Board.m_Anchor = -1;
        for (int32_t cell = 0; cell < CLastManBoard::kCells; ++cell)
            m_pLastManScreen->SetCellState(cell, 0);
        // Drops a press made during the shuffle, which would otherwise count as the first click of
        // the round.
        m_PendingCell = -1;
        m_pLastManScreen->SetPlayerTurn(true);
        m_pLastManScreen->ShowWinnings(m_RoundWinnings);
        SetPhase(kPhaseFirstTurn);
        break;
    case kPhasePlayer:
        TickPlayer(seconds);
        break;
    case kPhaseBanker:
        TickBanker(seconds);
        break;
    case kPhasePlayerTookLast:
        m_Timer += seconds;
        if (m_Timer > 1.0f && IsHostIdle())
        {
            m_RoundWinnings = 0.0f;
            m_GameTotal = 0.0f;
            // Set before SetPhase, which turns it into the loss code.
            m_bLost = 1;
            SetPhase(kPhaseEnd);
        }
        break;
    case kPhaseBankerTookLast:
        m_Timer += seconds;
        if (m_Timer > 1.0f)
            SetPhase(kPhaseEnd);
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

void CLastManLogic::TickPlayer(float seconds)
{
    // Skipping ends the round as a win, because m_bLost is still 0 when kPhaseEnd reads it.
    if (m_pLastManScreen->TakeSkipRequest())
    {
        SetPhase(kPhaseBankerTookLast);
        return;
    }
    if (m_PendingCell == -1)
    {
        if (IsPopupOpen())
            return;
        m_Timer -= seconds;
        if (m_Timer < 0.0f)
        {
            m_Timer = IdleCountdown();
            PlayHostLineByName(EngineRand() % 100 <= 50 ? "h_generic_idle" : "h_lst_idle", false);
        }
        // Runs only after a click that took no case, and speaks at most once a round; -1 means
        // switched off.
        if (!m_bPickMorePlayed && m_PickMoreCountdown > 0.0f)
        {
            m_PickMoreCountdown -= seconds;
            if (m_PickMoreCountdown < 0.0f)
            {
                m_PickMoreCountdown = -1.0f;
                m_bPickMorePlayed = true;
                PlayHostLineByName("h_lst_pick_more_idle", false);
            }
        }
        return;
    }
    if (!ClickCase(m_PendingCell))
    {
        m_PendingCell = -1;
        m_PickMoreCountdown = kPickMoreSeconds;
        return;
    }
    TakeRun();
}

void CLastManLogic::TakeRun()
{
    const int32_t remaining = m_Board.CountRemainingCases();
    if (remaining == 0)
    {
        PlayEffectByName("gen_bust", true);
        PlayEffectByName("crowd_boo", true);
        PlayHostLineByName("h_lst_lose", false);
        SetPhase(kPhasePlayerTookLast);
    }
    else
    {
        PlayEffectByName("lst_dissapear", true);
        m_pLastManScreen->SetPlayerTurn(false);
        ShowCursor(false);
        SetPhase(kPhaseBanker);
        m_Board.m_Move = CLastManBoard::CMove();
        // One case left must be taken by the Banker, who then loses. With two left, or three that
        // include a neighbouring pair, the Banker can leave exactly one for the player.
        if (remaining == 1)
            PlayHostLineByName("h_lst_good_move", false);
        else if (remaining == 2 ||
                 (remaining == 3 && m_RoundIndex > 0 && m_Board.HasAdjacentCases()))
            PlayHostLineByName("h_lst_bad_move", false);
    }
    // The player's turn leaves its idle countdown in m_Timer. Without this reset the Banker would
    // act on the next tick, and the pause after a lost round would be cut short.
    m_Timer = 0.0f;
    m_PendingCell = -1;
}

void CLastManLogic::TickBanker(float seconds)
{
    m_Timer += seconds;
    if (m_Timer <= kBankerStep)
        return;
    m_Timer = 0.0f;
    // One step chooses the run, each further step shows one case, and a last step removes them. A
    // run of three thus takes five steps of just over 0.7 seconds, about 3.5 seconds.
    if (m_Board.m_Move.countdown == -1)
    {
        m_Board.ChooseBankerMove(m_RoundIndex);
        // No case to take (the round ended first): the turn hands back.
        if (m_Board.m_Move.countdown == -1)
            m_Board.m_Move.countdown = 0;
        return;
    }
    if (m_Board.m_Move.countdown > 0)
    {
        m_Board.HighlightNextBankerCase();
        PlayEffectByName("lst_dissapear", true);
        return;
    }
    ShowCursor(true);
    // The removal reads m_Move, so the move is reset only afterwards.
    m_Board.RemoveBankerLine();
    m_Board.m_Move = CLastManBoard::CMove();
    if (m_Board.CountRemainingCases() == 0)
    {
        PlayEffectByName("crowd_cheer", true);
        PlayEffectByName("gen_win", false);
        SetPhase(kPhaseBankerTookLast);
        return;
    }
    m_pLastManScreen->SetPlayerTurn(true);
    SetPhase(kPhasePlayer);
}
