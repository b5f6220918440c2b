/*
 * Runs a six-round scale-balancing game as a phase machine. Tick looks at the current phase each
 * frame and decides when to move on, while SetPhase does the one-time work of entering the next
 * phase. A round goes from start through intro and set-up to play, then by way of balanced or out
 * of weighings to the end. StartRound has to come first, because it creates the screen that Tick
 * and SetPhase refuse to work without. The screen reports back through the weighing count, its
 * balance test and its skip request.
 */
#include "game/rules/WeightAndSeeLogic.h"

#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/WeightAndSeeScreen.h"

namespace
{
const int8_t kWeightLimits[6] = {30, 25, 20, 15, 12, 10};
const float kWeightCaseValues[6] = {10000.0f,  50000.0f,  100000.0f,
                                    500000.0f, 750000.0f, 1000000.0f};
} // namespace

CWeightAndSeeLogic::CWeightAndSeeLogic()
{
    m_RoundCount = 6;
    m_RoundIndex = 0;
}

CWeightAndSeeLogic::~CWeightAndSeeLogic() = default;

bool CWeightAndSeeLogic::IsPopupOpen() const
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world && world->GetPopupCount() > 0;
}

float CWeightAndSeeLogic::ReloadIdleCountdown()
{
    // For a non-negative random number the remainder is 0 to 9, so the wait before an idle remark
    // is 25 to 34 seconds.
    return float(EngineRand() % 10 - 5 + 30);
}

void CWeightAndSeeLogic::SetWeighingLimits()
{
    for (int32_t i = 0; i < 6; ++i)
        m_WeighingLimits[i] = kWeightLimits[i];
}

void CWeightAndSeeLogic::SetGoldCaseValue()
{
    // Round index 0 and an index out of range both take the first value; index 3, the fourth
    // round, gives 500,000.
    m_GoldCaseValue = m_RoundIndex >= 1 && m_RoundIndex <= 5 ? kWeightCaseValues[m_RoundIndex]
                                                             : kWeightCaseValues[0];
}

int32_t CWeightAndSeeLogic::GetWeighingLimit() const
{
    return m_RoundIndex >= 0 && m_RoundIndex < 6 ? m_WeighingLimits[m_RoundIndex] : 0;
}

void CWeightAndSeeLogic::StartRound()
{
    m_GoldCaseValue = 0.0f;
    // Written directly because SetPhase does nothing while there is no screen, which is the case
    // on the first call.
    m_Phase = kPhaseStart;
    m_bLost = 0;
    if (!m_pWeightScreen)
    {
        m_pWeightScreen = new CWeightAndSeeScreen(this);
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pWeightScreen);
    }
}

void CWeightAndSeeLogic::Destroy()
{
    if (m_pWeightScreen)
        m_pWeightScreen->Destroy();
    m_pWeightScreen = nullptr;
    CFairpickLogic::Destroy();
}

void CWeightAndSeeLogic::PlayBetweenRoundsLine()
{
    if (m_RoundIndex == 0)
        PlayHostLine(FindSoundCue("h_wgt_between_rounds"), false);
    else
        CFairpickLogic::PlayBetweenRoundsLine();
}

void CWeightAndSeeLogic::SetPhase(int32_t phase)
{
    // Asking for the current phase again is ignored, so entry work such as FinishRound runs once
    // per change.
    if (phase == m_Phase || !m_pWeightScreen)
        return;
    m_Phase = phase;
    switch (phase)
    {
    case kPhaseIntro:
        // The limits must be in place before play starts: with a limit of 0, TickPlay would find 0
        // weighings used already enough to lose.
        SetWeighingLimits();
        break;
    case kPhaseSetUp:
        PlayCrowdByName("crowd_cheer", true);
        if (m_RoundIndex == 5)
            if (CFairpickWorld* world = CFairpickWorld::GetInstance())
                world->ShowMessage(kLastRoundText, true, 0, "", true, -1, true);
        break;
    case kPhasePlay:
        m_Timer = ReloadIdleCountdown();
        break;
    case kPhaseBalanced:
        // The value has to be set before the offer shows it; Tick later pays out the same field.
        SetGoldCaseValue();
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->ShowOffer(kOfferKind, kOfferText, true, m_GoldCaseValue, nullptr, true);
        break;
    case kPhaseEnd:
        FinishRound();
        break;
    default:
        break;
    }
}

void CWeightAndSeeLogic::SetUpRound()
{
    CWeightAndSeeScreen* screen = m_pWeightScreen;
    screen->SetUpRound();
    screen->ShowAllBarWeights();
    screen->ClearPan();
    screen->SetScaleTarget(0.0f, true);
    // A count left from the round before could already reach the new, smaller limit and lose the
    // round at once.
    m_WeighingsUsed = 0;
    screen->ShowGuessesLeft(int8_t(GetWeighingLimit()));
    screen->ShowRound(int8_t(m_RoundIndex + 1));
    screen->EnableAllButtons();
}

void CWeightAndSeeLogic::Tick(float seconds)
{
    if (!m_pWeightScreen)
        return;
    CFairpickLogic::Tick(seconds);
    CWeightAndSeeScreen* screen = m_pWeightScreen;
    switch (m_Phase)
    {
    case kPhaseStart:
        SetPhase(kPhaseIntro);
        break;
    case kPhaseIntro:
        if (!IsBoxMovieFinished(screen->GetForegroundMovieBox()) || IsPopupOpen())
            break;
        StopBoxMovie(screen->GetForegroundMovieBox());
        SetPhase(kPhaseSetUp);
        break;
    case kPhaseSetUp:
        if (IsPopupOpen())
            break;
        // A skip word typed while the last round was being paid would
        // otherwise win this one before its bars are even laid out.
        screen->TakeSkipRequest();
        SetUpRound();
        SetPhase(kPhasePlay);
        break;
    case kPhasePlay:
        TickPlay(seconds);
        break;
    case kPhaseBalanced:
        if (IsPopupOpen())
            break;
        // Here the timer counts up, and only once the offer has been closed.
        m_Timer += seconds;
        if (m_Timer <= kPayoutDelay)
            break;
        m_RoundWinnings = m_GoldCaseValue;
        m_ResultCode = kResultWon;
        SetPhase(kPhaseEnd);
        break;
    case kPhaseOutOfWeighings:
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

void CWeightAndSeeLogic::TickPlay(float seconds)
{
    CWeightAndSeeScreen* screen = m_pWeightScreen;
    // Reaching the limit is enough to lose: with a limit of 10, a count of 10 ends the round.
    if (m_WeighingsUsed >= int8_t(GetWeighingLimit()))
    {
        m_RoundWinnings = 0.0f;
        m_GameTotal = 0.0f;
        m_ResultCode = kResultOutOfWeighings;
        m_bLost = 1;
        PlayEffectByName("gen_bust", true);
        PlayHostLineByName("h_wgt_lose", false);
        screen->DisableAllButtons();
        SetPhase(kPhaseOutOfWeighings);
        // The loss stands: a scale that balances in this same frame must
        // not go on to pay the case over it.
        return;
    }
    if (screen->IsBalanced() || screen->TakeSkipRequest())
    {
        screen->ShowBalanceHighlights();
        PlayCrowdByName("crowd_cheer", true);
        PlayEffectByName("gen_level_complete", true);
        screen->DisableAllButtons();
        SetPhase(kPhaseBalanced);
        // The timer still holds the idle countdown; a leftover 20 would exceed the one-second
        // payout delay straight away.
        m_Timer = 0.0f;
        return;
    }
    if (IsPopupOpen())
        return;
    screen->HideBalanceHighlights();
    m_Timer -= seconds;
    if (m_Timer >= 0.0f)
        return;
    m_Timer = ReloadIdleCountdown();
    // Remainders 51 to 99 pick the game's own line, 49 chances in 100; the other 51 pick the
    // generic one.
    PlayHostLineByName(EngineRand() % 100 > 50 ? "h_wgt_idle" : "h_generic_idle", false);
}
