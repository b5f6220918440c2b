/*
 * Plays a higher-or-lower game as a phase machine: Tick does the current phase's work each frame,
 * and SetPhase does what entering a phase needs. Input is polled from m_Selection (-1 while no
 * case is picked) and m_Answer (0 while there is none). A call runs through pick, show, await,
 * reveal and after-call, with detours for a strike or an offer, and kPhaseNextCall leads back to
 * the pick. The phases share m_Timer, which counts down to idle host lines and up through pauses.
 * StartRound has to come first, because Tick and SetPhase do nothing without a screen.
 */
#include "game/rules/HighLowLogic.h"

#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/HighLowScreen.h"

namespace
{
CFairpickWorld* HighLowWorld()
{
    return CFairpickWorld::GetInstance();
}
} // namespace

CHighLowLogic::CHighLowLogic()
{
    m_RoundCount = 1;
    m_RoundIndex = 0;
}

CHighLowLogic::~CHighLowLogic() = default;

bool CHighLowLogic::IsDrawn(int32_t entry) const
{
    return entry >= 0 && entry < kEntryCount && m_Drawn[entry] != 0;
}

void CHighLowLogic::SetDrawn(int32_t entry, bool drawn)
{
    if (entry >= 0 && entry < kEntryCount)
        m_Drawn[entry] = drawn ? 1 : 0;
}

// The two call counts are kept in eight bits, so an argument above 255 wraps; play itself takes
// m_CallsMade no higher than 22.
void CHighLowLogic::SetCounters(int32_t callsMade, int32_t callsSinceOffer, int32_t strikes)
{
    m_CallsMade = uint8_t(callsMade);
    m_CallsSinceOffer = uint8_t(callsSinceOffer);
    m_Strikes = strikes;
}

void CHighLowLogic::SetCases(int32_t first, int32_t second)
{
    m_First = first;
    m_Second = second;
}

// Without a world there is no popup to wait for, so the answer is false and the game goes on.
bool CHighLowLogic::IsPopupOpen() const
{
    CFairpickWorld* world = HighLowWorld();
    return world && world->GetPopupCount() > 0;
}

// A remainder of 0 to 9 on top of 25 gives 25 to 34 seconds, so the idle lines do not come at a
// fixed beat.
float CHighLowLogic::ReloadIdleCountdown()
{
    return float(EngineRand() % 10 - 5 + 30);
}

// The phase is written directly because SetPhase would ignore the request while no screen exists.
// The call counters are not cleared here but on entry to kPhaseStart, one Tick later.
void CHighLowLogic::StartRound()
{
    m_Phase = kPhaseIntro;
    for (uint8_t& drawn : m_Drawn)
        drawn = 0;
    CFairpickWorld* world = HighLowWorld();
    // The screen is made once and kept for later rounds, which is why its board and strikes are
    // reset below.
    if (!m_pHighLowScreen)
    {
        m_pHighLowScreen = new CHighLowScreen(this);
        if (world)
            world->PushLayer(m_pHighLowScreen);
    }
    m_First = 0;
    m_Second = 0;
    m_Strikes = 0;
    m_bLost = 0;
    m_bOfferAccepted = 0;
    m_bOfferOpen = false;
    m_RoundWinnings = 0.0f;
    m_Answer = 0;
    m_pHighLowScreen->ResetBoard();
    m_pHighLowScreen->ResetStrikes();
    m_pHighLowScreen->ShowRoundNumber(m_RoundIndex);
    m_pHighLowScreen->ShowRound(m_RoundIndex);
    m_pHighLowScreen->PlayCaseMovie(0, m_First, m_Second);
    m_pHighLowScreen->ShowPrompt(0);
    m_Selection = -1;
}

void CHighLowLogic::Destroy()
{
    if (m_pHighLowScreen)
        m_pHighLowScreen->Destroy();
    // Once the pointer is null, a late Tick or SetPhase returns at once instead of using the
    // destroyed screen.
    m_pHighLowScreen = nullptr;
    CFairpickLogic::Destroy();
}

// Draws at random and tries again on a taken entry. Even with one entry left, 1000 misses in a row
// are practically impossible, so the fallback is in effect the answer for a full board.
int32_t CHighLowLogic::DrawEntry()
{
    for (int32_t attempt = 0; attempt < 1000; ++attempt)
    {
        const int32_t entry = EngineRand() % kEntryCount;
        if (!m_Drawn[entry])
        {
            m_Drawn[entry] = 1;
            return entry;
        }
    }
    return 0;
}

// The first undrawn entry found from the bottom is the lowest one left, so one comparison settles
// it: with 0 to 4 drawn, entry 3 is compared with 5 and the answer is true. With nothing left the
// answer is false.
bool CHighLowLogic::IsLowerThanAllLeft(int32_t entry) const
{
    for (int32_t i = 0; i < kEntryCount; ++i)
        if (!m_Drawn[i])
            return entry <= i;
    return false;
}

bool CHighLowLogic::IsHigherThanAllLeft(int32_t entry) const
{
    for (int32_t i = kEntryCount - 1; i >= 0; --i)
        if (!m_Drawn[i])
            return entry >= i;
    return false;
}

// With 5 entries left below and 6 above, the share is 5/11, about 0.45, and the call is close;
// with 2 below and 9 above it is 0.18 and is not.
bool CHighLowLogic::IsCloseCall(int32_t entry) const
{
    int32_t below = 0;
    int32_t above = 0;
    for (int32_t i = 0; i < kEntryCount; ++i)
    {
        if (m_Drawn[i])
            continue;
        if (i < entry)
            ++below;
        else if (i > entry)
            ++above;
    }
    int32_t count = below + above;
    // The lower bound of 1 avoids dividing by zero on a full board; the share is then 0, so the
    // call is not close.
    count = count < 1 ? 1 : (count > kEntryCount ? kEntryCount : count);
    const float share = float(below) / float(count);
    return share >= 0.4f && share <= 0.6f;
}

bool CHighLowLogic::OfferBuyout()
{
    CFairpickWorld* world = HighLowWorld();
    return world && world->ShowOffer(kOfferKind, nullptr, true, m_RoundWinnings, nullptr, false);
}

// Every fourth light is off, and the pattern moves as the countdown falls. At 40 the entries 0, 4,
// 8 and 12, 16, 20 are off; at 39 they are 1, 5, 9 and 15, 19, 23, so the two halves run in
// opposite directions.
bool CHighLowLogic::IsChaseLightOff(int32_t countdown, int32_t entry)
{
    if (countdown <= 0)
        return true;
    if (entry < 12)
        return (countdown + entry) % 4 == 0;
    return (countdown - entry + 24) % 4 == 0;
}

// Asking for the current phase again does nothing, so its entry actions are not repeated and its
// timer is not reloaded.
void CHighLowLogic::SetPhase(int32_t phase)
{
    if (phase == m_Phase || !m_pHighLowScreen)
        return;
    m_Phase = phase;
    switch (phase)
    {
    case kPhaseStart:
        m_RoundWinnings = 0.0f;
        m_CallsMade = 0;
        m_CallsSinceOffer = 0;
        m_pHighLowScreen->ShowWinnings(0.0f);
        m_pHighLowScreen->UpdateLeds();
        break;
    case kPhasePickNext:
    case kPhaseAwaitCall:
        m_Timer = ReloadIdleCountdown();
        break;
    case kPhaseOffer:
        m_Answer = 0;
        m_bOfferOpen = OfferBuyout();
        break;
    case kPhaseEnd:
        // m_bLost and m_bOfferAccepted pick the result code, so callers set them before they ask
        // for this phase. A bust also wipes the game total, not just this round's winnings.
        if (m_bLost)
        {
            m_RoundWinnings = 0.0f;
            m_GameTotal = 0.0f;
            m_ResultCode = kResultBust;
        }
        else
            m_ResultCode = m_bOfferAccepted ? kResultAccepted : kResultWin;
        FinishRound();
        break;
    default:
        break;
    }
}

void CHighLowLogic::Tick(float seconds)
{
    if (!m_pHighLowScreen)
        return;
    CFairpickLogic::Tick(seconds);
    CHighLowScreen* screen = m_pHighLowScreen;
    switch (m_Phase)
    {
    case kPhaseIntro:
        PlayHostLineByName("h_path_game_start", false);
        SetPhase(kPhaseStart);
        break;
    case kPhaseStart:
        if (!IsBoxMovieFinished(screen->GetMovieBox()) || IsPopupOpen())
            break;
        StopBoxMovie(screen->GetMovieBox());
        PlayEffectByName("crowd_cheer", true);
        PlayEffectByName("gen_shuffle", true);
        SetPhase(kPhaseChase);
        m_Timer = 0.0f;
        m_ChaseCountdown = kChaseSteps;
        break;
    case kPhaseChase:
        TickChase(seconds);
        break;
    case kPhasePickFirst:
        if (m_Selection == -1)
            break;
        m_First = m_Second = DrawEntry();
        screen->PlayCaseMovie(1, m_First, m_Second);
        m_Selection = -1;
        SetPhase(kPhasePickNext);
        break;
    case kPhasePickNext:
        TickPickNext(seconds);
        break;
    case kPhaseShowNext:
        m_Timer += seconds;
        if (m_Timer <= 0.75f)
            break;
        // Movie 4 belongs to the first call of a round only; the prompt and the buttons below are
        // needed for each call.
        if (m_CallsMade == 0)
            screen->PlayCaseMovie(4, m_First, m_Second);
        screen->ShowPrompt(2);
        screen->EnableHigherLower(true);
        screen->SetCaseButtonsState(7);
        PlayHint();
        SetPhase(kPhaseAwaitCall);
        break;
    case kPhaseAwaitCall:
        TickAwaitCall(seconds);
        break;
    case kPhaseReveal:
        m_Timer += seconds;
        if (m_Timer <= 2.0f)
            break;
        // ResolveCall still reads m_Answer, so the answer is cleared only afterwards. Resetting
        // the timer here gives the next phase its full pause.
        ResolveCall();
        screen->PlayCaseMovie(6, m_First, m_Second);
        m_Timer = 0.0f;
        m_Answer = 0;
        break;
    case kPhaseAfterCall:
        m_Timer += seconds;
        if (m_Timer <= 1.0f)
            break;
        // m_CallsMade goes up in kPhaseNextCall, so it is still 0 during the first call. At 22 the
        // 23rd call is over, and with the opening case all 24 entries have been drawn.
        if (m_CallsMade >= 22)
            SetPhase(kPhaseEnd);
        else if (m_CallsSinceOffer > 3 && m_CallsMade + 1 < kEntryCount)
        {
            SetPhase(kPhaseOffer);
            // Four calls bring the count to 4, which passes the test above. It restarts here, and
            // the lamps are refreshed when the answer to the offer arrives.
            m_CallsSinceOffer = 0;
        }
        else
            SetPhase(kPhaseNextCall);
        break;
    case kPhaseOffer:
        // Instructions opened from the help button keep the offer from
        // opening; it is asked for again until it is on screen.
        if (!m_bOfferOpen)
            m_bOfferOpen = OfferBuyout();
        if (m_Answer == 0)
            break;
        // A positive answer accepts the offer and a negative one refuses it. The same field
        // carries higher or lower during a call, so it is cleared on entry and again on leaving.
        if (m_Answer > 0)
        {
            m_bOfferAccepted = 1;
            SetPhase(kPhaseEnd);
        }
        else
            SetPhase(kPhaseNextCall);
        screen->UpdateLeds();
        m_Answer = 0;
        break;
    case kPhaseStrike:
        if (m_Strikes >= 3)
        {
            screen->PlayBustMovie();
            m_Timer = 0.0f;
            SetPhase(kPhaseBustShown);
        }
        else
        {
            screen->PlayStrikeMovie();
            m_Timer = 0.0f;
            SetPhase(kPhaseStrikeShown);
        }
        break;
    case kPhaseStrikeShown:
    case kPhaseBustShown:
        m_Timer += seconds;
        if (!IsBoxMovieFinished(screen->GetForegroundMovieBox()) || !IsHostIdle())
            break;
        StopBoxMovie(screen->GetForegroundMovieBox());
        // m_Timer is not reset on this way out, so the time spent on the strike movie already
        // counts towards the one-second pause of kPhaseAfterCall.
        if (m_Phase == kPhaseStrikeShown)
        {
            SetPhase(kPhaseAfterCall);
            break;
        }
        m_RoundWinnings = 0.0f;
        m_GameTotal = 0.0f;
        m_bLost = 1;
        SetPhase(kPhaseEnd);
        break;
    case kPhaseNextCall:
        ++m_CallsMade;
        m_Selection = -1;
        screen->EnableHigherLower(false);
        screen->SetCaseButtonsState(1);
        screen->ShowPrompt(1);
        SetPhase(kPhasePickNext);
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

void CHighLowLogic::TickChase(float seconds)
{
    m_Timer += seconds;
    if (m_Timer > kChaseStepSeconds)
    {
        --m_ChaseCountdown;
        m_Timer = 0.0f;
    }
    // The lights are set before the end test, so the pass at countdown 0 leaves all the overlays
    // hidden when the chase is over.
    for (int32_t i = 0; i < kEntryCount; ++i)
        m_pHighLowScreen->SetOverlayHidden(i, IsChaseLightOff(m_ChaseCountdown, i));
    if (m_ChaseCountdown > 0)
        return;
    StopEffect();
    PlayEffectByName("gen_shuffle_stop", true);
    SetPhase(kPhasePickFirst);
    m_pHighLowScreen->ShowPrompt(1);
}

// Waits for a case to be picked and then draws its value. m_Selection serves only as a signal
// here: which case was picked has no influence on the entry drawn.
void CHighLowLogic::TickPickNext(float seconds)
{
    if (m_pHighLowScreen->TakeSkipRequest())
    {
        // A skip ends the round as if the last call were done, and the player keeps the winnings
        // so far under kResultWin.
        m_CallsMade = 22;
        SetPhase(kPhaseEnd);
        return;
    }
    if (m_Selection == -1)
    {
        if (IsPopupOpen())
            return;
        m_Timer -= seconds;
        if (m_Timer >= 0.0f)
            return;
        m_Timer = ReloadIdleCountdown();
        // Values 0 to 50 stay silent, so a line is played about 49 times in 100; the countdown has
        // been reloaded either way.
        if (EngineRand() % 100 <= 50)
            return;
        if (m_CallsMade == 0)
            PlayHostLineByName("h_path_start_idle", false);
        else
            PlayHostLineByName(EngineRand() % 100 > 50 ? "h_path_idle" : "h_generic_idle", false);
        return;
    }
    ++m_CallsSinceOffer;
    // The lamps count the calls towards the Banker's next offer: refreshed
    // only where the count is 0 again, they would never light.
    m_pHighLowScreen->UpdateLeds();
    m_Second = DrawEntry();
    // Only the open case's entry is marked now. Showing the overlay of m_Second here would give
    // away the answer before the call.
    m_pHighLowScreen->SetOverlayHidden(m_First, false);
    if (m_CallsMade == 0)
    {
        if (IsHostIdle())
            PlayHostLineByName("h_path_choose", false);
        m_pHighLowScreen->PlayCaseMovie(2, m_First, m_Second);
    }
    else
        m_pHighLowScreen->PlayCaseMovie(3, m_First, m_Second);
    m_Selection = -1;
    SetPhase(kPhaseShowNext);
    m_Timer = 0.0f;
}

void CHighLowLogic::PlayHint()
{
    if (!IsHostIdle())
        return;
    if (IsLowerThanAllLeft(m_First) || IsHigherThanAllLeft(m_First))
        PlayHostLineByName("h_path_easy", false);
    else if (m_CallsMade < 19 && IsCloseCall(m_First))
        PlayHostLineByName("h_path_hard", false);
}

void CHighLowLogic::TickAwaitCall(float seconds)
{
    if (m_Answer != 0)
    {
        m_pHighLowScreen->EnableHigherLower(false);
        m_pHighLowScreen->ShowPrompt(3);
        m_Timer = 0.0f;
        m_pHighLowScreen->PlayCaseMovie(5, m_First, m_Second);
        m_pHighLowScreen->SetOverlayHidden(m_Second, false);
        SetPhase(kPhaseReveal);
        // The crowd reacts now, while ResolveCall repeats this test about two seconds later for
        // the money and the strike; the two must stay the same. With 7 open and 12 next, a
        // positive answer is right. Equal entries would be wrong either way.
        const bool correct =
            (m_Answer > 0 && m_First < m_Second) || (m_Answer < 0 && m_First > m_Second);
        PlayEffectByName(correct ? "crowd_cheer" : "crowd_boo", true);
        return;
    }
    if (IsPopupOpen())
        return;
    m_Timer -= seconds;
    if (m_Timer >= 0.0f)
        return;
    m_Timer = ReloadIdleCountdown();
    PlayHostLineByName(EngineRand() % 100 > 50 ? "h_path_hl_idle" : "h_generic_idle", false);
}

void CHighLowLogic::ResolveCall()
{
    const bool correct =
        (m_Answer > 0 && m_First < m_Second) || (m_Answer < 0 && m_First > m_Second);
    if (correct)
    {
        // Even 23 right calls make 575,000, which a float holds exactly.
        m_RoundWinnings += kCallValue;
        if (EngineRand() % 100 > 60 && IsHostIdle())
            PlayHostLineByName("h_generic_good", false);
        m_pHighLowScreen->ShowWinnings(m_RoundWinnings);
        SetPhase(kPhaseAfterCall);
        return;
    }
    // The strike is counted before the phase change, because kPhaseStrike reads it to choose
    // between the strike movie and the bust movie.
    ++m_Strikes;
    m_pHighLowScreen->ShowStrike(m_Strikes);
    if (EngineRand() % 100 > 50 && IsHostIdle())
    {
        const bool other = EngineRand() % 100 > 50;
        if (m_Answer > 0)
            PlayHostLineByName(other ? "h_path_higher" : "h_generic_bad", false);
        else
            PlayHostLineByName(other ? "h_path_lower" : "h_generic_bad", false);
    }
    SetPhase(kPhaseStrike);
}
