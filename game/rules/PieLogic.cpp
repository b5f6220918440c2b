/*
 * Plays a wheel of money and bust slices over several rounds, all inside a single StartRound. Tick
 * waits for each phase to finish and calls SetPhase; EnterPhase holds the work done on entry. A
 * round shuffles the slice values, repeats wait, spin, show and apply until the spins run out, and
 * then makes an offer: accepting it ends the game, refusing it adds busts and starts the next
 * round with the winnings kept. In m_Slices a negative value marks a bust, and m_Timer is reused
 * by several phases.
 */
#include "game/rules/PieLogic.h"

#include "core/IniReader.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PieScreen.h"
#include "mesh/MeshInstance.h"
#include "ui/UINode.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// From this sum up, the closing remarks use their big variants.
constexpr float kBigAmount = 75000.0f;

// Null when the screen, its spinner or the mesh is missing; GetPointerSlice then works with phase
// and length 0.
CMeshInstance* PieSpinnerNode(const CPieScreen* screen)
{
    CUINode* spinner = screen ? screen->GetSpinner() : nullptr;
    return spinner ? spinner->GetMeshInstance() : nullptr;
}
} // namespace

CPieLogic::CPieLogic()
{
    m_pOwnRoundLine = "h_pie_between_rounds";
    m_OwnLineRounds = 0x5u; // before the first and the third round
    m_RoundEndPhase = kRoundEnd;
}

CPieLogic::~CPieLogic() = default;

void CPieLogic::Destroy()
{
    CPieScreen* screen = m_pPieScreen;
    // Both pointers are cleared before the screen is destroyed, so neither a call back into this
    // object nor the base Destroy can reach it through them.
    m_pPieScreen = nullptr;
    m_pScreen = nullptr;
    if (screen)
        screen->Destroy();
    CFairpickLogic::Destroy();
}

// The format must take exactly one integer. With m_RoundIndex 1, Round_%i_NumSpins becomes
// Round_1_NumSpins; the first round is 0. A missing key takes the default "0", and text that is no
// number also gives 0.
int32_t CPieLogic::ReadRoundKey(const char* format) const
{
    char key[64];
    std::snprintf(key, sizeof(key), format, int(m_RoundIndex));
    char value[64] = {};
    GetIniString("gamerules", key, "0", value, int(sizeof(value)), kIniPath);
    return std::atoi(value);
}

int32_t CPieLogic::GetSpinCount() const
{
    return ReadRoundKey("Round_%i_NumSpins");
}

int32_t CPieLogic::GetAddedBusts() const
{
    return ReadRoundKey("round_%i_add_busts");
}

// A full fill deals the slices anew, busts included. The partial one redraws only slices above 0
// and so leaves the busts where they are, which is how busts added between rounds survive the next
// shuffle.
void CPieLogic::LoadSliceValues(bool fullFill)
{
    if (!m_pPieScreen)
        return;
    // Rebuilt before either branch, since PickListValue draws from this list too.
    m_Values.clear();
    for (int i = 0; i < 4; ++i)
    {
        char key[64];
        std::snprintf(key, sizeof(key), "Value_Round_%i_%i", int(m_RoundIndex), i);
        char value[64] = {};
        GetIniString("gamerules", key, "0", value, int(sizeof(value)), kIniPath);
        m_Values.push_back(float(std::atoi(value)));
    }
    if (!fullFill)
    {
        for (int32_t i = 0; i < kSliceCount; ++i)
        {
            if (m_Slices[i] > 0.0f)
            {
                m_Slices[i] = PickListValue();
                m_pPieScreen->ShowSliceValue(i, m_Slices[i]);
            }
        }
        return;
    }
    FillSlices(m_Slices, m_Values, GetAddedBusts());
    ShowAllSlices();
}

float CPieLogic::PickListValue() const
{
    return PickFrom(m_Values);
}

void CPieLogic::ShowAllSlices()
{
    if (!m_pPieScreen)
        return;
    for (int32_t i = 0; i < kSliceCount; ++i)
        m_pPieScreen->ShowSliceValue(i, m_Slices[i]);
}

void CPieLogic::AddBust()
{
    const int32_t slice = PlaceAddedBust(m_Slices);
    // A negative index means no slice was changed, so there is nothing to show.
    if (slice >= 0 && m_pPieScreen)
        m_pPieScreen->ShowSliceValue(slice, m_Slices[slice]);
}

// The slice is derived from how far the spinner's animation has run, so the mesh alone decides
// where the wheel stands.
int32_t CPieLogic::GetPointerSlice() const
{
    CMeshInstance* spinner = PieSpinnerNode(m_pPieScreen);
    const float phase = spinner ? spinner->GetCurrentAnimPhase() : 0.0f;
    const float length = spinner ? spinner->GetCurrentSequenceLength() : 0.0f;
    return PointerSliceAt(phase, length);
}

// Folds any negative slice to -1; the phases that follow test only the sign.
void CPieLogic::ReadLandedValue()
{
    const float value = m_Slices[GetPointerSlice()];
    m_LandedValue = value < 0.0f ? -1.0f : value;
}

void CPieLogic::UpdatePointerSlice(bool clickSound)
{
    const int32_t slice = GetPointerSlice();
    // Leaving early gives one click and one indicator flip per change of slice, however many ticks
    // the wheel spends on it. StartRound sets m_PointerSlice to 255 so that the first call counts
    // as a change.
    if (slice == int32_t(m_PointerSlice))
        return;
    m_PointerSlice = uint8_t(slice);
    if (clickSound)
        PlaySoundCue(FindSoundCue("pie_spin"));
    if (m_pPieScreen)
    {
        m_pPieScreen->HighlightSlice(slice, m_Slices[slice] < 0.0f ? 2 : 1);
        m_pPieScreen->SetIndicator(!m_bIndicatorToggle);
    }
    m_bIndicatorToggle = !m_bIndicatorToggle;
}

bool CPieLogic::IsNextToBust(int32_t slice) const
{
    return IsNextToBustIn(m_Slices, slice);
}

float CPieLogic::ComputeOffer() const
{
    return OfferFor(m_Slices, m_RoundWinnings);
}

void CPieLogic::MakeOffer()
{
    // The amount is stored as well as shown, because Tick pays m_Offer when the answer comes. It
    // is worked out before the next round's extra busts are placed.
    m_Offer = ComputeOffer();
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->ShowOffer(3, kOfferText, true, m_Offer, nullptr, false);
}

void CPieLogic::StartRound()
{
    m_RoundWinnings = 0.0f;
    m_LostAmount = 0.0f;
    m_Phase = kStart;
    m_RoundIndex = 0;
    m_Timer = 5.0f;
    // The rounds of the wheel are counted here through m_RoundIndex and kLastRound, so the whole
    // game is declared as one round.
    m_RoundCount = 1;
    m_PointerSlice = 255;
    m_bIndicatorToggle = false;
    m_BustsToAdd = 0.0f;
    m_LandedValue = 0.0f;
    if (!m_pPieScreen)
    {
        m_pPieScreen = new CPieScreen(this);
        m_pScreen = m_pPieScreen;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pPieScreen);
    }
}

void CPieLogic::SetPhase(int32_t phase)
{
    TakeAndEnterPhase(phase, m_pPieScreen);
}

void CPieLogic::EnterPhase(int32_t phase)
{
    CPieScreen* screen = m_pPieScreen;
    switch (phase)
    {
    case kFirstFill:
        LoadSliceValues(true);
        screen->ShowScore(m_RoundWinnings);
        m_Spins = 0;
        screen->ShowRound();
        screen->ShowSpinsLeft();
        break;
    case kShuffle:
        screen->ShowBeginBanner();
        m_Spins = 0;
        screen->ShowRound();
        screen->ShowSpinsLeft();
        screen->DisableSpinButton();
        PlayEffectByName("gen_shuffle", true);
        PlayCrowdByName("crowd_cheer", true);
        PlayHostLineByName("h_pie_start", false);
        break;
    case kWaitForSpin:
        screen->StopNub(true);
        screen->EnableSpinButton();
        // Forgets a spin asked for before the wheel was ready, which would otherwise start it on
        // the next tick.
        m_bSpinRequest = false;
        m_Timer = float(25 + RandomBelow(10));
        break;
    case kSpinning:
        screen->DisableSpinButton();
        break;
    case kShowResult:
        ReadLandedValue();
        if (m_LandedValue >= 0.0f)
        {
            screen->ShowFlyinAmount(m_LandedValue);
            PlayCrowdByName("crowd_ok", true);
            PlayMoneyRemark();
        }
        else
            PlayHostLineByName("h_pie_bust", false);
        break;
    case kApply:
        // A bust moves the winnings to m_LostAmount, which PlayEndRemark needs after the total is
        // gone. With 20000 won and -1 landed, m_LostAmount becomes 20000 and the winnings 0.
        if (m_LandedValue < 0.0f)
        {
            m_LostAmount = m_RoundWinnings;
            m_RoundWinnings = 0.0f;
        }
        else
            m_RoundWinnings += m_LandedValue;
        m_LandedValue = 0.0f;
        screen->ShowScore(m_RoundWinnings);
        // A total of exactly 0 is the sign of a bust, both here and in Tick's kApply case, so the
        // two tests have to stay alike.
        if (m_RoundWinnings == 0.0f)
        {
            PlayEffectByName("gen_bust", false);
            screen->PlayBustMovie();
        }
        break;
    case kRoundOver:
        screen->DisableSpinButton();
        screen->StopNub(false);
        m_Timer = 0.5f;
        break;
    case kOffer:
        // Counted up before the offer, so whatever reads the settings from here on, including the
        // number of busts to add, gets those of the next round. After the last round there is no
        // offer and the game closes with all rounds played.
        m_RoundIndex = int8_t(m_RoundIndex + 1);
        if (m_RoundIndex >= kLastRound)
        {
            m_ResultCode = kResultAllRounds;
            SetPhase(kClosingRemark);
            break;
        }
        PlayAmbientByName("Crowd_yell", true);
        MakeOffer();
        break;
    case kAddBusts:
        m_Timer = 5.0f;
        break;
    case kNextRound:
        if (m_RoundIndex >= kLastRound)
        {
            m_ResultCode = kResultAllRounds;
            SetPhase(kClosingRemark);
        }
        else
            SetPhase(kShuffle);
        break;
    case kClosingRemark:
        PlayEndRemark();
        break;
    case kRoundEnd:
        screen->DisableSpinButton();
        FinishRound();
        break;
    default:
        break;
    }
}

void CPieLogic::PlayMoneyRemark()
{
    const char* remark = nullptr;
    if (IsNextToBust(int32_t(m_PointerSlice)))
        remark = "h_pie_close_one";
    else
    {
        // m_Spins already includes the spin that just landed, having been raised when it started.
        // With five spins in the round and the third landed, left is 2.
        const int32_t left = GetSpinCount() - m_Spins;
        if (left == 2)
            remark = "h_pie_good_2spin";
        else if (left == 1)
            remark = "h_pie_good_1spin";
        else if (RandomBelow(100) > 50)
            remark = "h_pie_good_comment";
        else
            remark = "h_generic_good";
    }
    if (RandomBelow(100) > 50)
        PlayHostLineByName(remark, false);
}

// m_RoundIndex stands differently in the two cases. A bust in the first round finds 0, while an
// offer accepted after that round finds 1, because kOffer has already raised the index; both lead
// to the r1 lines. Other result codes stay silent.
void CPieLogic::PlayEndRemark()
{
    const char* remark = nullptr;
    if (m_ResultCode == kResultBust)
    {
        if (m_RoundIndex == 0)
            remark = "h_pie_lose_r1";
        else
            remark = m_LostAmount >= kBigAmount ? "h_pie_lose_big_r2" : "h_pie_lose_small_r2";
    }
    else if (m_ResultCode == kResultAccepted || m_ResultCode == kResultAllRounds)
    {
        const bool big = m_RoundWinnings >= kBigAmount;
        if (m_RoundIndex == 1)
            remark = big ? "h_pie_win_big_r1" : "h_pie_win_small_r1";
        else
            remark = big ? "h_pie_win_big_r2" : "h_pie_win_small_r2";
    }
    if (remark)
        PlayHostLineByName(remark, false);
}

void CPieLogic::IdleRemarks(float seconds)
{
    TickIdleLine(m_Timer, seconds, "h_pie_idle");
}

void CPieLogic::Tick(float seconds)
{
    if (!TickGame(seconds, m_pPieScreen))
        return;
    CPieScreen* screen = m_pPieScreen;
    switch (m_Phase)
    {
    case kStart:
        SetPhase(kFirstFill);
        break;
    case kFirstFill:
        if (TakeFinishedMovie(screen->GetForegroundMovieBox()))
        {
            SetPhase(kShuffle);
        }
        break;
    case kShuffle:
        // Until the banner is done and popups are closed, each tick redraws the slices, so the
        // values keep changing and the last draw is the one played. Only the first round, index 0,
        // deals the busts again as well.
        if (!screen->HideBeginBannerWhenDone() || IsPopupOpen())
        {
            LoadSliceValues(m_RoundIndex == 0);
            break;
        }
        StopEffect();
        PlayEffectByName("Gen_shuffle_stop", true);
        UpdatePointerSlice(false);
        screen->ResetSpinner();
        screen->SetIndicator(true);
        // Keeps the member in step with the indicator just set, so the next slice passed turns it
        // off.
        m_bIndicatorToggle = true;
        screen->EnableSpinButton();
        SetPhase(kWaitForSpin);
        break;
    case kWaitForSpin:
        // A skip gives up the remaining spins but still leads on to the offer.
        if (screen->TakeSkipRequest())
            SetPhase(kRoundOver);
        else if (m_bSpinRequest && !IsPopupOpen())
        {
            m_Spins = int8_t(m_Spins + 1);
            screen->ShowSpinsLeft();
            screen->StopNub(false);
            screen->SetIndicator(true);
            m_Timer = 0.0f;
            m_bIndicatorToggle = true;
            if (RandomBelow(100) > 50)
                PlayHostLineByName("h_pie_spin", false);
            SetPhase(kSpinning);
        }
        else
            IdleRemarks(seconds);
        break;
    case kSpinning:
        // A popup holds the wheel in mid-spin; the pause is lifted on the first tick without one.
        if (IsPopupOpen())
        {
            screen->PauseSpinner(true);
            break;
        }
        screen->PauseSpinner(false);
        UpdatePointerSlice(true);
        if (screen->IsSpinning())
            screen->SlowSpinner(0.01f);
        else
        {
            screen->ResetSpinner();
            SetPhase(kShowResult);
        }
        break;
    case kShowResult:
        if (IsElementAnimationDone(screen->GetFlyinNode()) && !IsPopupOpen())
        {
            screen->ClearFlyinText();
            SetPhase(kApply);
        }
        break;
    case kApply:
        if (!TakeFinishedMovie(screen->GetForegroundMovieBox()))
            break;
        // A bust clears m_GameTotal along with the winnings, and there is no offer after it.
        if (m_RoundWinnings == 0.0f)
        {
            m_RoundWinnings = 0.0f;
            m_GameTotal = 0.0f;
            m_ResultCode = kResultBust;
            SetPhase(kClosingRemark);
            break;
        }
        PlayEffectByName("pie_money", false);
        // With three spins allowed, the third leaves 3 < 3 false and the round is over.
        SetPhase(m_Spins < GetSpinCount() ? kWaitForSpin : kRoundOver);
        break;
    case kRoundOver:
        m_Timer -= seconds;
        if (m_Timer <= 0.0f && !IsPopupOpen())
            SetPhase(kOffer);
        break;
    case kOffer:
        // 0 means no answer yet, below 0 refused, above 0 accepted. Both branches set it back to
        // 0, or the next offer would be settled at once by the old answer.
        if (m_Answer == 0)
            break;
        StopAmbient();
        PlayAmbientByName("Crowd_loop", true);
        if (m_Answer < 0)
        {
            m_Answer = 0;
            m_BustsToAdd = float(GetAddedBusts());
            PlayCrowdByName("crowd_cheer", true);
            SetPhase(kAddBusts);
        }
        else
        {
            m_Answer = 0;
            // The offer replaces the winnings; it is not added to them.
            m_RoundWinnings = m_Offer;
            PlayCrowdByName("crowd_ok", true);
            m_ResultCode = kResultAccepted;
            SetPhase(kClosingRemark);
        }
        break;
    case kAddBusts:
        m_Timer -= seconds;
        if (m_Timer > 0.0f || IsPopupOpen())
            break;
        // With two busts to add, the first lands after the 5 seconds set on entry, the second 1.5
        // seconds later, and after another 2.5 the next round starts. With none, only the 5
        // seconds pass.
        if (m_BustsToAdd > 0.0f)
        {
            AddBust();
            m_BustsToAdd -= 1.0f;
            PlayEffectByName("gen_shuffle_stop", true);
            m_Timer = m_BustsToAdd > 0.0f ? 1.5f : 2.5f;
        }
        else
            SetPhase(kNextRound);
        break;
    case kClosingRemark:
        // Testing the queue as well as the host lets lines still waiting be spoken before the
        // round ends.
        if (IsHostIdle() && m_HostLineQueue.empty())
            SetPhase(kRoundEnd);
        break;
    default:
        break;
    }
}
