/*
 * Runs the keep-or-give game as a phase machine. StartRound makes the screen once and sets the
 * intro phase; Tick then waits on movies, timers, cards and the host, and SetPhase does the work
 * of entering a phase, sometimes passing straight on to the next. A decision goes from kPhasePick
 * through opening a case, the answer and a card for each side back to kPhasePick, until the
 * twelfth leads to the reveal and the verdict. m_Selection and m_Answer carry the pick and the
 * answer between ticks, and CGrassRound holds the values and the Banker's money.
 */
#include "game/rules/GrassLogic.h"

#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/GrassScreen.h"

#include <algorithm>

namespace
{
// Gives 25 to 34 seconds: a draw of 7 makes 7 - 5 + 30 = 32.
float GrassIdleCountdown()
{
    return float(EngineRand() % 10 - 5 + 30);
}
} // namespace

CGrassLogic::CGrassLogic()
{
    m_RoundCount = 6;
    m_RoundIndex = 0;
}

CGrassLogic::~CGrassLogic() = default;

bool CGrassLogic::IsPopupOpen() const
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world && world->GetPopupCount() > 0;
}

float CGrassLogic::GetValue(int32_t i) const
{
    return i >= 0 && size_t(i) < m_Round.m_Values.size() ? m_Round.m_Values[size_t(i)] : 0.0f;
}

void CGrassLogic::ShowTotals()
{
    if (m_pGrassScreen)
        m_pGrassScreen->ShowCaseTotals(m_RoundWinnings, m_Round.m_BankerTotal);
}

void CGrassLogic::StartRound()
{
    m_RoundWinnings = 0.0f;
    m_Round.m_CurrentValue = 0.0f;
    m_Round.m_BankerTotal = 0.0f;
    m_Round.m_RoundIndex = m_RoundIndex;
    // Set directly because SetPhase does nothing while there is no screen, as on the first round;
    // the next Tick then moves on to kPhaseStart.
    m_Phase = kPhaseIntro;
    m_Answer = 0;
    m_Selection = -1;
    m_bLost = 0;
    if (!m_pGrassScreen)
    {
        m_pGrassScreen = new CGrassScreen(this);
        m_pScreen = m_pGrassScreen;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pGrassScreen);
    }
    m_pGrassScreen->ShowCaseTotals(0.0f, 0.0f);
    m_pGrassScreen->ShowRound(m_RoundIndex);
}

void CGrassLogic::Destroy()
{
    // With the pointer null, Tick and SetPhase return at once, so no phase can run on a screen
    // that is being destroyed.
    m_pGrassScreen = nullptr;
    DestroyWithScreen();
}

void CGrassLogic::PlayBetweenRoundsLine()
{
    if (m_RoundIndex == 0 || m_RoundIndex == 2)
        PlayHostLineByName("h_grs_between_rounds", false);
    else
        CFairpickLogic::PlayBetweenRoundsLine();
}

bool CGrassLogic::OpenCase(int32_t caseIndex)
{
    // The screen is asked last, so a case already taken is not touched there, and a refusal leaves
    // the round unchanged with no value drawn.
    if (!m_pGrassScreen || !m_Round.IsAvailable(caseIndex) ||
        !m_pGrassScreen->SetCaseState(caseIndex, 0))
        return false;
    m_Round.OpenCase(caseIndex);
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->ShowOffer(caseIndex + 10,
                         "Do you want to keep the contents of this case or give it to the banker?",
                         true, m_Round.m_CurrentValue, nullptr, true);
    return true;
}

// The money is booked whether or not a card can be shown; the result tells only about the card.
bool CGrassLogic::AwardCurrentValue(bool toBanker)
{
    if (toBanker)
        m_Round.m_BankerTotal += m_Round.m_CurrentValue;
    else
        m_RoundWinnings += m_Round.m_CurrentValue;
    return m_pGrassScreen && m_pGrassScreen->AddValueCard(toBanker ? 1 : 0, m_Round.m_CurrentValue);
}

// No money moves here: a sent case has no value until RevealRemainingPair draws one for it. The
// drawn index is left in m_Selection for SetPhase to hide, and the card shows it counted from 1.
bool CGrassLogic::SendRandomCase(bool toBanker)
{
    const int32_t drawn = m_Round.DrawClosedCase();
    if (drawn < 0)
        return false;
    m_Selection = drawn;
    return m_pGrassScreen && m_pGrassScreen->AddCaseCard(toBanker ? 1 : 0, drawn + 1);
}

int32_t CGrassLogic::RevealRemainingPair()
{
    int32_t handedOut = 0;
    for (int32_t side = 0; side < 2 && m_pGrassScreen; ++side)
    {
        const int32_t i = m_Round.PickValue();
        if (i < 0)
            break;
        const float value = m_Round.m_Values[size_t(i)];
        // A value leaves the pool only once a card has shown it, so a side without a card to open
        // costs nothing and the value can still go to the other side.
        if (!m_pGrassScreen->RevealCaseCard(side, value))
            continue;
        m_pGrassScreen->MarkValueOnBoard(value);
        if (side == 0)
            m_RoundWinnings += value;
        else
            m_Round.m_BankerTotal += value;
        m_Round.RemoveValue(i);
        ++handedOut;
    }
    return handedOut;
}

void CGrassLogic::SetPhase(int32_t phase)
{
    if (phase == m_Phase || !m_pGrassScreen)
        return;
    // Stored before the switch because some cases call SetPhase again, and the nested call must
    // see the new phase as current. Each nested call is the last act of its case.
    m_Phase = phase;
    switch (phase)
    {
    case kPhaseStart:
        PlayCrowdByName("crowd_cheer", true);
        if (m_RoundIndex == 0)
            PlayHostLineByName("h_grs_start", false);
        break;
    case kPhaseSetUp:
        SetUpValues();
        m_pGrassScreen->SetUpBoard();
        m_pGrassScreen->ResetBoard();
        m_RoundWinnings = 0.0f;
        m_Round.m_CurrentValue = 0.0f;
        m_Round.m_BankerTotal = 0.0f;
        m_Answer = 0;
        m_Selection = -1;
        ShowTotals();
        m_Round.m_CasesOpened = 0;
        SetPhase(kPhaseHeadStart);
        break;
    case kPhasePick:
        m_Answer = 0;
        m_Selection = -1;
        m_Timer = GrassIdleCountdown();
        break;
    case kPhaseDecide:
        m_Timer = 0.0f;
        StopAmbient();
        PlayAmbientByName("Crowd_yell", true);
        break;
    case kPhaseAward:
        // A negative answer gives the value to the Banker, a positive one keeps it.
        if (AwardCurrentValue(m_Answer < 0))
        {
            m_pGrassScreen->SetCaseState(m_Selection, 0);
            m_Selection = -1;
            ShowTotals();
            m_pGrassScreen->MarkValueOnBoard(m_Round.m_CurrentValue);
            // The draw comes first: the host's talking follows the sound
            // device's clock, and must not decide what the sequence gives.
            if (EngineRand() % 100 > 75 && IsHostIdle())
                PlayHostLineByName(m_Answer >= 0 ? "h_grs_keep" : "h_grs_give_away", false);
        }
        break;
    case kPhaseOtherSide:
        // The test is the reverse of the award's: when the player keeps the value, the random case
        // goes to the Banker.
        if (SendRandomCase(m_Answer > 0))
        {
            m_pGrassScreen->SetCaseState(m_Selection, 0);
            m_Selection = -1;
        }
        break;
    case kPhaseNextDecision:
        // Only the player's own openings are counted, not the cases sent to the other side, so
        // twelve decisions use up to 24 cases.
        SetPhase(m_Round.m_CasesOpened < kDecisions ? kPhasePick : kPhaseLastCase);
        break;
    case kPhaseLastCase:
        if (EngineRand() % 100 > 50)
            PlayHostLineByName("h_grs_last_case", false);
        SetPhase(kPhaseReveal);
        break;
    case kPhaseReveal:
        m_Timer = kRevealInterval;
        break;
    case kPhaseVerdict:
        m_Round.m_PlayerTotal = m_RoundWinnings;
        m_ResultCode = m_Round.GetVerdict();
        if (m_ResultCode != kResultWin)
        {
            m_RoundWinnings = 0.0f;
            m_GameTotal = 0.0f;
            m_bLost = 1;
            PlayHostLineByName("h_grs_lose", false);
        }
        SetPhase(kPhaseVerdictLine);
        break;
    case kPhaseEnd:
        FinishRound();
        break;
    default:
        break;
    }
}

void CGrassLogic::Tick(float seconds)
{
    if (!m_pGrassScreen)
        return;
    CFairpickLogic::Tick(seconds);
    switch (m_Phase)
    {
    case kPhaseIntro:
        SetPhase(kPhaseStart);
        break;
    case kPhaseStart:
    {
        CUIMovie* movie = m_pGrassScreen->GetForegroundMovieBox();
        if (IsBoxMovieFinished(movie) && !IsPopupOpen())
        {
            StopBoxMovie(movie);
            SetPhase(kPhaseSetUp);
            // SetPhase has already run through to kPhaseHeadStart, so this starts the count-up
            // from zero before the first CountUp.
            m_Round.m_CountUpTimer = 0.0f;
        }
        break;
    }
    case kPhaseHeadStart:
    {
        const int32_t counted = m_Round.CountUp(seconds);
        if (counted & CGrassRound::kStepped)
        {
            ShowTotals();
            PlayEffectByName("gen_case_rollover", true);
        }
        if (counted & CGrassRound::kCounted)
        {
            ShowTotals();
            SetPhase(kPhasePick);
        }
        break;
    }
    case kPhasePick:
        TickPick(seconds);
        break;
    case kPhaseDecide:
        TickDecide(seconds);
        break;
    case kPhaseAward:
    case kPhaseOtherSide:
        // A card that could not be placed leaves nothing to wait for.
        if (IsElementAnimationDone(m_pAwaitedElement))
        {
            m_pAwaitedElement = nullptr;
            SetPhase(m_Phase == kPhaseAward ? kPhaseOtherSide : kPhaseNextDecision);
        }
        break;
    case kPhaseReveal:
        TickReveal(seconds);
        break;
    case kPhaseVerdictLine:
        if (IsHostIdle())
            SetPhase(kPhaseEnd);
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

void CGrassLogic::TickPick(float seconds)
{
    if (m_pGrassScreen->TakeSkipRequest())
    {
        m_Round.m_Values.clear();
        // Puts the Banker 0.99 below the player, so winnings of 500 face 499.01 and even winnings
        // of 0 come out ahead.
        m_Round.m_BankerTotal = m_RoundWinnings - 0.99f;
        m_ResultCode = kResultWin;
        SetPhase(kPhaseEnd);
        return;
    }
    if (m_Selection != -1)
    {
        if (OpenCase(m_Selection))
        {
            if (m_RoundIndex == 0 && m_Round.m_CasesOpened == 1)
                PlayHostLineByName("h_grs_first_case", false);
            SetPhase(kPhaseDecide);
            return;
        }
        // A case no longer on the board is no pick.
        m_Selection = -1;
    }
    if (IsPopupOpen())
        return;
    m_Timer -= seconds;
    if (m_Timer < 0.0f)
    {
        m_Timer = GrassIdleCountdown();
        PlayHostLineByName(EngineRand() % 100 > 50 ? "h_grs_idle" : "h_generic_idle", false);
    }
}

void CGrassLogic::TickDecide(float seconds)
{
    if (m_Answer != 0)
    {
        StopAmbient();
        PlayAmbientByName("crowd_loop", true);
        SetPhase(kPhaseAward);
        return;
    }
    if (m_Timer < 0.0f)
        return;
    m_Timer += seconds;
    if (m_Timer > 1.5f && IsHostIdle())
    {
        // Below zero marks the remark as dealt with, so the chance is drawn at most once per
        // decision.
        m_Timer = -1.0f;
        if (EngineRand() % 100 > 40)
        {
            // Exact comparison works because both sides are copies from the same value table.
            if (m_Round.m_CurrentValue == m_Round.m_SmallestValue)
                PlayHostLineByName("h_grs_small_amount", false);
            else if (m_Round.m_CurrentValue == m_Round.m_LargestValue)
                PlayHostLineByName("h_grs_large_amount", false);
        }
    }
}

// Waits out m_Timer between steps, each giving at most one value per side. With five values and
// cards for all, the steps hand out 2, 2 and 1; then a 3 second pause and an idle host lead to the
// verdict.
void CGrassLogic::TickReveal(float seconds)
{
    m_Timer -= seconds;
    if (HasValuesLeft())
    {
        if (m_Timer > 0.0f)
            return;
        // A step that hands nothing out (no closed card left to take a
        // value) would repeat for ever: the values left go unrevealed.
        if (RevealRemainingPair() == 0)
            m_Round.m_Values.clear();
        PlayCrowdByName(m_Round.m_BankerTotal < m_RoundWinnings ? "Crowd_Cheer" : "Crowd_ok", true);
        ShowTotals();
        m_Timer = HasValuesLeft() ? kRevealInterval : kLastRevealPause;
        return;
    }
    if (m_Timer <= 0.0f && IsHostIdle())
        SetPhase(kPhaseVerdict);
}
