/*
 * Runs one round of a keypad game as a phase machine: 1 intro movie, 2 banner, 3 play, 4 and 5
 * vault and prize, 6 out of time, 7 round end. SetPhase does the one-time work on entering a
 * phase, while Tick waits for movies, timers or sounds and then moves on. SetUpRound deals the
 * hidden colours, TryKey compares them and counts opened locks, and Tick checks that count in
 * phase 3. m_Clock survives from round to round, so unused time adds to the next round's and also
 * helps its prize.
 */
#include "game/rules/KeyToSuccessLogic.h"

#include "core/InputEvent.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/KeyToSuccessScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int32_t kKeyRoundSeconds[6] = {120, 80, 100, 60, 80, 60};
// Rows are round indexes and columns the place that ComputePrize picks, with place 3 the best.
constexpr float kKeyPrizes[6][4] = {
    {5, 10, 25, 50},
    {75, 100, 200, 300},
    {400, 500, 750, 1000},
    {5000, 10000, 25000, 50000},
    {75000, 100000, 200000, 300000},
    {400000, 500000, 750000, 1000000},
};

int32_t KeyToSuccessPopupCount()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world ? world->GetPopupCount() : 0;
}
} // namespace

CKeyToSuccessLogic::CKeyToSuccessLogic()
{
    m_RoundCount = 6;
    m_RoundIndex = 0;
    m_pScreen = nullptr;
}

CKeyToSuccessLogic::~CKeyToSuccessLogic() = default;

CKeyToSuccessScreen* CKeyToSuccessLogic::GetGameScreen() const
{
    // StartRound stores a CKeyToSuccessScreen in the base's pointer, which makes the cast valid.
    // The result is null before the first StartRound and after Destroy, so callers test it.
    return static_cast<CKeyToSuccessScreen*>(m_pScreen);
}

int32_t CKeyToSuccessLogic::GetRoundSeconds(int32_t roundIndex)
{
    if (roundIndex >= 0 && roundIndex < 6)
        return kKeyRoundSeconds[roundIndex];
    // Index 6 does get asked for: SetPhase(7) looks up the round after the current one for
    // m_BonusTime, and after the last round there is none to add.
    return roundIndex == 6 ? 0 : 120;
}

float CKeyToSuccessLogic::GetPrize(int32_t roundIndex, int32_t place)
{
    return roundIndex >= 0 && roundIndex < 6 && place >= 0 && place < 4
               ? kKeyPrizes[roundIndex][place]
               : 0.0f;
}

int32_t CKeyToSuccessLogic::GetKeyCount(int32_t roundIndex)
{
    return roundIndex <= 1 ? 18 : roundIndex <= 3 ? 27 : 36;
}

void CKeyToSuccessLogic::Destroy()
{
    if (m_pScreen)
    {
        m_pScreen->Destroy();
        // With the pointer null, Tick and SetPhase do nothing, and a later StartRound builds a new
        // screen.
        m_pScreen = nullptr;
    }
    CFairpickLogic::Destroy();
}

void CKeyToSuccessLogic::HandleInputEvent(CInputEvent* event)
{
    CKeyToSuccessScreen* screen = GetGameScreen();
    // The control is matched whatever its sign. While the foreground movie runs the event is
    // dropped here; everything else goes on to the base class.
    if (event && std::abs(event->m_Control) == kBackControl && screen &&
        !IsBoxMovieFinished(screen->GetForegroundMovieBox()))
        return;
    CFairpickLogic::HandleInputEvent(event);
}

void CKeyToSuccessLogic::ResetIdleCountdown()
{
    // Gives 25 to 34 whole seconds, so the reminder does not come at a fixed beat.
    m_IdleCountdown = float(RandomBelow(10) - 5 + 30);
}

void CKeyToSuccessLogic::StartRound()
{
    // Set directly because SetPhase returns early without a screen, and the first round has none
    // yet. Tick then takes phase 0 to 1. m_Clock is deliberately absent from these resets: it
    // holds the time carried over.
    m_Phase = 0;
    m_bLost = 0;
    m_RoundWinnings = 0.0f;
    m_Answer = 0;
    m_Selection = -1;
    m_NextTimeCall = 30;
    ResetIdleCountdown();
    m_Run.clear();
    // One screen serves all rounds; it is created only when none exists.
    if (!m_pScreen)
    {
        m_pScreen = new CKeyToSuccessScreen();
        if (CGameWorld* world = GetGameWorld())
            world->PushLayer(m_pScreen);
    }
}

void CKeyToSuccessLogic::PlayBetweenRoundsLine()
{
    if (m_RoundIndex == 0 || m_RoundIndex == 2)
        PlayHostLineByName("h_key_between_rounds", false);
    else
        CFairpickLogic::PlayBetweenRoundsLine();
}

void CKeyToSuccessLogic::AddRoundTime()
{
    // With 35 seconds left from round 0, round 1 starts at 35 + 80 = 115.
    m_Clock = std::max(m_Clock, 0.0f) + float(GetRoundSeconds(m_RoundIndex));
    m_NextTimeCall = 30;
}

void CKeyToSuccessLogic::FillColourPool(int32_t colours, int32_t keys)
{
    m_LocksNeeded = uint8_t(colours);
    m_ColourPool.clear();
    int32_t counts[kColours] = {};
    // Two keys of each colour come first, so no lock can open on a single key. With 18 keys this
    // fixes 12 and leaves 6 to chance.
    for (int32_t c = 0; c < colours && c < kColours; ++c)
    {
        m_ColourPool.push_back(uint8_t(c));
        m_ColourPool.push_back(uint8_t(c));
        counts[c] = 2;
    }
    // Room for every key is there: six colours of at most eight keys.
    const int32_t cap = std::min(keys, colours * kMaxKeysOfColour);
    // The cap keeps this loop finite: once every colour held its maximum, no draw could add a key.
    // A draw of a full colour is simply repeated.
    while (int32_t(m_ColourPool.size()) < cap)
    {
        const int32_t c = RandomBelow(colours);
        if (counts[c] < kMaxKeysOfColour)
        {
            ++counts[c];
            m_ColourPool.push_back(uint8_t(c));
        }
    }
}

int32_t CKeyToSuccessLogic::DrawFromPool()
{
    if (m_ColourPool.empty())
        return 0;
    // Drawing without replacement deals the pool in random order and keeps the number of keys per
    // colour unchanged.
    const size_t i = size_t(RandomBelow(int32_t(m_ColourPool.size())));
    const int32_t colour = m_ColourPool[i];
    m_ColourPool.erase(m_ColourPool.begin() + std::ptrdiff_t(i));
    return colour;
}

void CKeyToSuccessLogic::SetUpRound()
{
    CKeyToSuccessScreen* screen = GetGameScreen();
    if (!screen)
        return;
    const int32_t keys = GetKeyCount(m_RoundIndex);
    // Must be zero before play begins, or the last round's full count would open the vault on the
    // first tick of phase 3.
    m_LocksOpened = 0;
    screen->StopAllMovies();
    FillColourPool(kColours, keys);
    screen->ResetKeypad();
    m_KeyColours.clear();
    for (int32_t i = 0; i < keys; ++i)
        m_KeyColours.push_back(uint8_t(DrawFromPool()));
}

int32_t CKeyToSuccessLogic::GetKeyColour(int32_t key) const
{
    return key >= 0 && size_t(key) < m_KeyColours.size() ? m_KeyColours[size_t(key)] : -1;
}

int32_t CKeyToSuccessLogic::CountKeysOfColour(int32_t colour) const
{
    return int32_t(std::count(m_KeyColours.begin(), m_KeyColours.end(), uint8_t(colour)));
}

bool CKeyToSuccessLogic::IsColourComplete(int32_t colour) const
{
    // Only sizes are compared. This works because TryKey keeps the run to one colour, and it
    // relies on no key being in the run twice.
    return colour >= 0 && int32_t(m_Run.size()) == CountKeysOfColour(colour);
}

void CKeyToSuccessLogic::CoverRunKeys()
{
    if (CKeyToSuccessScreen* screen = GetGameScreen())
        for (uint8_t key : m_Run)
            screen->CoverKey(key);
}

bool CKeyToSuccessLogic::TryKey(int32_t key)
{
    const int32_t colour = GetKeyColour(key);
    // A key of another colour ends the run but is not lost: it is still revealed below and starts
    // the new run. After two keys of colour 0, a key of colour 3 covers both and leaves a run of
    // one.
    for (uint8_t runKey : m_Run)
        if (GetKeyColour(runKey) != colour)
        {
            PlayEffectByName("gen_strike", false);
            CoverRunKeys();
            m_Run.clear();
            break;
        }
    CKeyToSuccessScreen* screen = GetGameScreen();
    // A key the screen refuses must not enter the run, since it would count towards the colour. A
    // run broken above stays broken even then.
    if (!screen || !screen->RevealKey(key, colour))
        return false;
    m_Run.push_back(uint8_t(key));
    if (IsColourComplete(colour))
    {
        PlayEffectByName("key_find_key", false);
        if (m_NextTimeCall > 5 && IsSoundFinished(m_HostLineHandle) && RandomBelow(100) > 50)
            PlayHostLineByName(RandomBelow(100) > 40 ? "h_key_find" : "h_generic_good", false);
        ResetIdleCountdown();
        // Cleared without CoverRunKeys, so the finished colour's keys stay face up and a later
        // mismatch cannot cover them.
        m_Run.clear();
        ++m_LocksOpened;
        screen->PlayKeyMovie(colour);
        screen->PlayVaultLockMovie(m_LocksOpened);
        screen->ShowKeySlots(0, 0, colour);
        PlayCrowdByName("crowd_ok", true);
    }
    else if (colour >= 0 && colour < kColours)
        screen->ShowKeySlots(int32_t(m_Run.size()), CountKeysOfColour(colour), colour);
    return true;
}

void CKeyToSuccessLogic::ComputePrize()
{
    const float total = float(GetRoundSeconds(m_RoundIndex));
    const float t = m_Clock;
    // The shares are of this round's own seconds, while the clock may include carried time. In
    // round 1 (80 seconds) more than 60 left gives place 3, more than 40 place 2, more than 20
    // place 1; exactly 60 gives place 2.
    const int32_t place = t > 0.75f * total ? 3 : t > 0.5f * total ? 2 : t > 0.25f * total ? 1 : 0;
    m_Prize = GetPrize(m_RoundIndex, place);
}

void CKeyToSuccessLogic::SetPhase(int32_t phase)
{
    CKeyToSuccessScreen* screen = GetGameScreen();
    // Entering the current phase again is ignored, so its one-time work, such as adding time or
    // finishing the round, cannot run twice.
    if (phase == m_Phase || !screen)
        return;
    m_Phase = phase;
    switch (phase)
    {
    case 1:
        PlayCrowdByName("crowd_cheer", true);
        PlayBoxMovie(screen->GetKeypadMovieBox(), "data/ui/ingame/keytosuccess/bink/buttonbox.bik",
                     false, 3);
        screen->PlayVaultLockMovie(0);
        screen->StopAllMovies();
        PlayBoxMovie(screen->GetForegroundMovieBox(), "data/ui/ingame/keystosuccess/bink/gameintro",
                     false, 3);
        // A new game must not inherit time; later rounds keep what was left.
        if (m_RoundIndex == 0)
            m_Clock = 0.0f;
        break;
    case 2:
        AddRoundTime();
        screen->ShowTimeLeft(m_Clock);
        screen->ShowKeySlots(0, 0, 1);
        screen->ShowKeypad();
        screen->ShowBeginBanner();
        break;
    case 4:
        PlayBoxMovie(screen->GetVaultMovieBox(),
                     "data/ui/ingame/keytosuccess/bink/vault_6_lock_present1.bik", false, 3);
        break;
    case 5:
        ComputePrize();
        screen->ShowPrizeValue(m_Prize);
        break;
    case 7:
        // Phase 6 leads here with the clock at zero, phase 5 with the time that was left when the
        // vault opened, so the clock alone tells the two endings apart.
        if (m_Clock <= 0.0f)
        {
            m_ResultCode = kOutOfTimeCode;
            m_bLost = 1;
        }
        else
        {
            m_TimeLeft = m_Clock;
            m_BonusTime = float(GetRoundSeconds(m_RoundIndex + 1));
            m_ResultCode = kVaultCode;
        }
        FinishRound();
        break;
    default:
        break;
    }
}

void CKeyToSuccessLogic::Tick(float seconds)
{
    CKeyToSuccessScreen* screen = GetGameScreen();
    if (!screen)
        return;
    CFairpickLogic::Tick(seconds);
    const bool popup = KeyToSuccessPopupCount() != 0;
    switch (m_Phase)
    {
    case 0:
        SetPhase(1);
        break;
    case 1:
        if (IsBoxMovieFinished(screen->GetForegroundMovieBox()) && !popup)
        {
            StopBoxMovie(screen->GetForegroundMovieBox());
            // Phase 2 adds the time and shows the keypad; the colours are dealt straight after,
            // before phase 3 lets the clock run.
            SetPhase(2);
            SetUpRound();
        }
        break;
    case 2:
        if (screen->HideBeginBannerWhenDone())
        {
            StopBoxMovie(screen->GetForegroundMovieBox());
            SetPhase(3);
        }
        break;
    case 3:
    {
        // A skip goes straight to the vault with the clock as it stands, whatever number of locks
        // is open.
        if (screen->TakeSkipRequest())
        {
            SetPhase(4);
            break;
        }
        // The clock stands still during the keypad and key movies and while a popup is open, so
        // the player loses no time to them.
        if (IsBoxMovieFinished(screen->GetKeypadMovieBox()) &&
            IsBoxMovieFinished(screen->GetKeyMovieScreenBox()) && !popup)
        {
            m_Clock -= seconds;
            // Less than a full second counts as none: 0.9 becomes 0 and ends the round.
            if (m_Clock < 1.0f)
                m_Clock = 0.0f;
            screen->ShowTimeLeft(m_Clock);
            if (m_Clock <= 0.0f)
            {
                PlayEffectByName("key_out_of_time", true);
                PlayHostLineByName("h_key_lose", false);
                m_RoundWinnings = 0.0f;
                // Running out of time costs the whole game's winnings, not just this round's. The
                // break below also skips the lock check, so time wins if both fall in one tick.
                m_GameTotal = 0.0f;
                SetPhase(6);
                break;
            }
            // Each call comes up to a second early: the one for 30 plays once the clock is at 31
            // or less.
            if (m_NextTimeCall >= 0 && m_Clock - float(m_NextTimeCall) <= 1.0f)
            {
                char name[32];
                std::snprintf(name, sizeof(name), "h_key_time_%d", m_NextTimeCall);
                PlayHostLineByName(name, false);
                // The calls run 30, 20, 10, 5, 4, 3 and so on down; a negative value switches them
                // off.
                m_NextTimeCall = m_NextTimeCall > 10    ? m_NextTimeCall - 10
                                 : m_NextTimeCall == 10 ? 5
                                                        : m_NextTimeCall - 1;
            }
        }
        if (!popup)
        {
            // Unlike the clock, this runs on during movies; only a popup stops it. TryKey restarts
            // it when a colour is completed.
            m_IdleCountdown -= seconds;
            if (m_IdleCountdown < 0.0f)
            {
                ResetIdleCountdown();
                if (m_Clock > 5.0f && IsSoundFinished(m_HostLineHandle))
                    PlayHostLineByName("h_key_long_time_no_key", false);
            }
        }
        if (m_LocksOpened == m_LocksNeeded)
        {
            PlayCrowdByName("crowd_cheer", true);
            PlayEffectByName("Key_open_case", true);
            SetPhase(4);
        }
        break;
    }
    case 4:
        if (IsBoxMovieFinished(screen->GetVaultMovieBox()) && !popup)
        {
            PlayBoxMovie(screen->GetVaultMovieBox(),
                         "data/ui/ingame/keytosuccess/bink/vault_6_lock_present2.bik", false, 3);
            m_Timer = 0.0f;
            SetPhase(5);
        }
        break;
    case 5:
        m_Timer += seconds;
        if (m_Timer > 3.5f)
        {
            // Stored before SetPhase(7), which calls FinishRound at once.
            m_RoundWinnings = m_Prize;
            SetPhase(7);
        }
        break;
    case 6:
        // The losing line is heard out before the round ends.
        if (IsSoundFinished(m_HostLineHandle))
            SetPhase(7);
        break;
    case 7:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}
