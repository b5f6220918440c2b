/*
 * Plays the case game as a chain of phases: EnterPhase does what a phase needs on entry and Tick
 * waits for its end, be it a timer, a lid, the host or an answer. Opening a case draws a random
 * cell, changes m_RoundWinnings and records m_LastType; TickOpening then branches to the score, a
 * shuffle or a strike. Scored cases and the first two strikes meet in kAfterCase, which chooses
 * between the round's end, an offer and the next pick. Some entries set the next phase themselves,
 * so one SetPhase call can pass through several.
 */
#include "game/rules/TryingTimesLogic.h"

#include "core/Localization.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/TryingTimesScreen.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "ui/UINode.h"

#include <cstdio>
#include <cstdlib>

CTryingTimesLogic::CTryingTimesLogic()
{
    m_pOwnRoundLine = "h_try_between_rounds";
    m_OwnLineRounds = 0x5u; // before the first and the third round
    m_RoundIndex = 0;
    m_RoundCount = kLevelCount;
    m_RoundEndPhase = kRoundEnd;
}

CTryingTimesLogic::~CTryingTimesLogic() = default;

void CTryingTimesLogic::Destroy()
{
    // Both pointers are cleared before the screen goes, so code reached from its Destroy, and the
    // base's Destroy after it, find none.
    CTryingTimesScreen* screen = m_pTryingScreen;
    m_pTryingScreen = nullptr;
    m_pScreen = nullptr;
    if (screen)
        screen->Destroy();
    CFairpickLogic::Destroy();
}

bool CTryingTimesLogic::IsEveryCellDrawn() const
{
    for (uint8_t drawn : m_Drawn)
        if (!drawn)
            return false;
    return true;
}

bool CTryingTimesLogic::LoadBoard()
{
    std::string error;
    // Levels count from 1 in the data, m_RoundIndex from 0.
    if (ReadBoard(kIniPath, m_RoundIndex + 1, m_Cells, m_Threshold, error))
        return true;
    // The game cannot be played on a broken board: say so and end the
    // program with the code of a failed start.
    if (platform::ShowMessageBox(kErrorCaption, error.c_str(), platform::MessageBoxButtons::Ok) ==
        platform::MessageBoxAnswer::NotShown)
        DebugPrintf("%s: %s", kErrorCaption, error.c_str());
    platform::PostQuitMessage(-1);
    return false;
}

bool CTryingTimesLogic::ApplyCell(int32_t type, float& amount, bool sound)
{
    // The amounts never go below zero, so the crowd hears the same result
    // whether it is held at zero first or not.
    amount = ApplyTo(type, amount);
    if (sound)
        PlayEffectByName(CrowdCueFor(type, amount), true);
    return true;
}

// Takes a number counted from 1. The cell comes from DrawCell, not from the case, so the player's
// choice decides which lid opens but not what is under it. The draw stands before the lid is
// marked open: with no cell left the case stays closed and the answer is false.
bool CTryingTimesLogic::OpenCase(int32_t caseNumber)
{
    const int32_t c = caseNumber - 1;
    if (c < 0 || c >= kCellCount || !m_CaseClosed[c])
        return false;
    const int32_t k = DrawCell(m_Drawn);
    if (k < 0)
        return false;
    m_CaseClosed[c] = 0;
    m_LastType = m_Cells[k];
    if (m_pTryingScreen)
        m_pTryingScreen->RevealCase(c, m_LastType);
    ApplyCell(m_LastType, m_RoundWinnings, true);
    if (m_pTryingScreen)
        m_pTryingScreen->HighlightCell(k);
    return true;
}

void CTryingTimesLogic::ShowScore()
{
    if (!m_pTryingScreen)
        return;
    char text[kMaxMoneyTextLength + 1];
    FormatMoney(text, double(m_RoundWinnings), false, true, true, -1);
    m_pTryingScreen->SetScoreText(text);
}

float CTryingTimesLogic::ComputeOffer() const
{
    return OfferFor(m_Cells, m_Drawn, m_RoundWinnings, m_Strikes);
}

void CTryingTimesLogic::MakeOffer()
{
    char amount[kMaxMoneyTextLength + 1];
    FormatMoney(amount, double(m_Offer), false, true, true, -1);
    // The fixed wording takes 41 characters, so the 64 extra leave room for the longest amount.
    char text[kMaxMoneyTextLength + 64];
    std::snprintf(text, sizeof(text), "The Banker is offering you %s to leave now.", amount);
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->ShowOffer(6, text, true, m_Offer, nullptr, false);
}

// Only for show: undrawn cells flash as a strike, 39 times in 100, or as their saved value. This
// overwrites m_Cells, so m_SavedCells must be filled beforehand and FinishShuffle must run before
// the cells are played again.
void CTryingTimesLogic::ShuffleStep()
{
    for (int32_t i = 0; i < kCellCount; ++i)
    {
        if (m_Drawn[i])
            continue;
        m_Cells[i] = RandomBelow(100) > 60 ? int32_t(kStrike) : m_SavedCells[i];
        if (!m_pTryingScreen)
            continue;
        m_pTryingScreen->ShowDealBoardValue(i);
        if (RandomBelow(100) <= 50)
            m_pTryingScreen->HighlightCell(i);
        else
            m_pTryingScreen->UnhighlightCell(i);
    }
}

// Puts the saved board back, then turns one undrawn cell that is not yet a strike into one, so a
// shuffle makes the rest of the level riskier. The search starts at random, looks at up to 30
// cells and adds no strike if none fits.
void CTryingTimesLogic::FinishShuffle()
{
    for (int32_t i = 0; i < kCellCount; ++i)
    {
        m_Cells[i] = m_SavedCells[i];
        if (m_pTryingScreen)
        {
            m_pTryingScreen->ShowDealBoardValue(i);
            if (!m_Drawn[i])
                m_pTryingScreen->UnhighlightCell(i);
        }
    }
    const int32_t start = RandomBelow(kCellCount);
    for (int32_t n = 0; n < 30; ++n)
    {
        const int32_t cell = (start + n) % kCellCount;
        if (m_Drawn[cell] || m_Cells[cell] == kStrike)
            continue;
        DebugPrintf("slot %d, replacing %d\n", int(cell), int(m_Cells[cell]));
        m_Cells[cell] = kStrike;
        if (m_pTryingScreen)
            m_pTryingScreen->ShowDealBoardValue(cell);
        return;
    }
    DebugPrintf("FAILED\n");
}

void CTryingTimesLogic::StartRound()
{
    // Set directly rather than through SetPhase, so no entry work runs; Tick then moves on to
    // kLevelStart, which resets the pick counts.
    m_Phase = kStart;
    LoadBoard();
    for (int32_t i = 0; i < kCellCount; ++i)
    {
        m_CaseClosed[i] = 1;
        m_Drawn[i] = 0;
    }
    if (!m_pTryingScreen)
    {
        m_pTryingScreen = new CTryingTimesScreen(this);
        m_pScreen = m_pTryingScreen;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pTryingScreen);
    }
    m_RoundWinnings = kStartAmount;
    m_Strikes = 0;
    m_GainRun = 0;
    m_bLost = 0;
    m_bAccepted = false;
    m_pTryingScreen->ResetBoard();
    m_pTryingScreen->ResetStrikes();
    m_pTryingScreen->ShowRoundNumber(m_RoundIndex);
    m_pTryingScreen->ClearRoundGoal(m_Threshold);
    m_Selection = -1;
    m_ResultCode = kResultCompleted;
}

void CTryingTimesLogic::SetPhase(int32_t phase)
{
    TakeAndEnterPhase(phase, m_pTryingScreen);
}

void CTryingTimesLogic::EnterPhase(int32_t phase)
{
    CTryingTimesScreen* screen = m_pTryingScreen;
    switch (phase)
    {
    case kLevelStart:
        m_RoundWinnings = kStartAmount;
        m_Picks = 0;
        m_PicksSinceOffer = 0;
        ShowScore();
        screen->UpdateLeds();
        screen->CloseLids();
        screen->UnhighlightAllCells();
        break;
    case kNextPick:
        // A board with every cell drawn (shuffles drawn as the last cases)
        // has nothing left to open: the level ends as after its last case.
        if (IsEveryCellDrawn())
        {
            m_Picks = kLastPick;
            SetPhase(kRoundEnd);
            break;
        }
        SetPhase(kWaitForHost);
        break;
    case kChooseCase:
        // Gives 25 to 34 seconds before the host's idle line.
        m_Timer = float(25 + RandomBelow(10));
        screen->RefreshCaseButtons();
        break;
    case kOpening:
        if (!OpenCase(m_Selection + 1) && IsEveryCellDrawn())
        {
            m_Picks = kLastPick;
            SetPhase(kRoundEnd);
        }
        break;
    case kScore:
        ShowScore();
        SetPhase(kAfterCase);
        break;
    case kOffer:
        m_GainRun = 0;
        // Has to come before MakeOffer, which prints m_Offer and passes it on.
        m_Offer = ComputeOffer();
        MakeOffer();
        break;
    case kRoundEnd:
        // The loss is tested first, so it outranks an accepted offer.
        if (m_bLost)
        {
            m_RoundWinnings = 0.0f;
            m_ResultCode = kResultLost;
        }
        else
            m_ResultCode = m_bAccepted ? kResultAccepted : kResultCompleted;
        FinishRound();
        break;
    default:
        break;
    }
}

// Runs after OpenCase has changed the money, so the near-zero test sees the new amount. A chosen
// remark is spoken 49 times in 100; otherwise the reminder about the last case may take its place.
void CTryingTimesLogic::PlayCaseRemark()
{
    const char* remark = nullptr;
    if (m_RoundWinnings < 0.5f)
        remark = "h_try_zero";
    else
    {
        switch (m_LastType)
        {
        case kMul2:
        case kMul3:
            remark = "h_try_multiply_money";
            break;
        case kAdd1K:
        case kAdd2K:
        case kAdd5K:
            // The second gain in the count brings the remark. A strike, an offer or a loss that
            // leaves some money clears the count; a multiplier does not touch it.
            if (++m_GainRun >= 2)
            {
                m_GainRun = 0;
                remark = RandomBelow(100) > 50 ? "h_try_make_money" : "h_generic_good";
            }
            break;
        case kDiv2:
        case kSub1K:
        case kSub2K:
        case kSub5K:
            m_GainRun = 0;
            remark = "h_try_lose_money";
            break;
        default:
            break;
        }
    }
    if (remark && RandomBelow(100) > 50)
        PlayHostLineByName(remark, false);
    else if (m_PicksSinceOffer == 4)
        PlayHostLineByName("h_try_one_case_left", false);
}

void CTryingTimesLogic::TickChooseCase(float seconds)
{
    // A skip is taken first, ahead of a case already selected.
    if (m_pTryingScreen->TakeSkipRequest())
    {
        m_Picks = kLastPick;
        SetPhase(kRoundEnd);
        return;
    }
    if (m_Selection != -1)
    {
        SetPhase(kOpening);
        return;
    }
    TickIdleLine(m_Timer, seconds, "h_try_idle");
}

// Waits for the lid to finish before anything counts. Every branch below then leaves this phase,
// so an opened case is handled once.
void CTryingTimesLogic::TickOpening()
{
    const int32_t c = m_Selection;
    if (c >= 0 && c < kCellCount && !IsElementAnimationDone(m_pTryingScreen->GetLid(c)))
        return;
    ++m_PicksSinceOffer;
    m_Timer = 0.0f;
    m_pTryingScreen->UpdateLeds();
    if (m_LastType == kShuffle)
    {
        // Saved before the flashing starts, since ShuffleStep and FinishShuffle take the true
        // values from here.
        for (int32_t i = 0; i < kCellCount; ++i)
            m_SavedCells[i] = m_Cells[i];
        SetPhase(kShuffling);
        m_StepCounter = 0;
        PlayEffectByName("gen_shuffle", true);
        if (m_PicksSinceOffer == 4 && RandomBelow(100) > 50)
            PlayHostLineByName("h_try_one_case_left", false);
    }
    else if (m_LastType == kStrike)
    {
        // OpenCase only records the strike; it is counted here, once the lid is open.
        ++m_Strikes;
        m_GainRun = 0;
        m_pTryingScreen->ShowStrike(m_Strikes);
        m_pTryingScreen->PlayStrikeMovie();
        if (m_Strikes < 3)
        {
            PlayHostLineByName("h_try_strike", false);
            SetPhase(kStrikeShown);
        }
        else
        {
            PlayHostLineByName("h_try_lose_strike", false);
            ShowScore();
            SetPhase(kThirdStrike);
        }
    }
    else
    {
        PlayCaseRemark();
        SetPhase(kScore);
    }
}

void CTryingTimesLogic::Tick(float seconds)
{
    if (!TickGame(seconds, m_pTryingScreen))
        return;
    CTryingTimesScreen* screen = m_pTryingScreen;
    switch (m_Phase)
    {
    case kStart:
        SetPhase(kLevelStart);
        break;
    case kLevelStart:
        if (TakeFinishedMovie(screen->GetMovieBox()))
        {
            PlayEffectByName("crowd_cheer", true);
            PlayEffectByName("gen_shuffle", true);
            SetPhase(kRunOfLights);
            m_Timer = 0.0f;
            m_StepCounter = 40;
        }
        break;
    case kRunOfLights:
        m_Timer += seconds;
        if (m_Timer > 0.05f)
        {
            --m_StepCounter;
            m_Timer = 0.0f;
            for (int32_t i = 0; i < kCellCount; ++i)
            {
                // The lit cells alternate and their run shrinks with the counter: at 3 cells 0 and
                // 2 are lit, at 2 only cell 1, at 0 none. Forty steps of 0.05 make about 2
                // seconds.
                if ((i + m_StepCounter) % 2 != 0 && i <= m_StepCounter)
                    screen->HighlightCell(i);
                else
                    screen->UnhighlightCell(i);
            }
        }
        if (m_StepCounter <= 0)
        {
            StopEffect();
            PlayEffectByName("gen_shuffle_stop", true);
            SetPhase(kNextPick);
        }
        break;
    case kWaitForHost:
        if (IsHostIdle())
            SetPhase(kChooseCase);
        break;
    case kChooseCase:
        TickChooseCase(seconds);
        break;
    case kOpening:
        TickOpening();
        break;
    case kAfterCase:
        // m_Picks does not yet include the case just opened; kPickDone adds it. A shuffle goes
        // round this phase, so an offer due at that moment waits for a later case, and the test
        // for at least kOfferEvery still catches it.
        if (m_Picks >= kLastPick)
        {
            if (IsHostIdle())
                SetPhase(kRoundEnd);
        }
        else if (m_PicksSinceOffer >= kOfferEvery && m_Picks + 1 < kCellCount)
        {
            if (IsHostIdle())
            {
                SetPhase(kOffer);
                m_PicksSinceOffer = 0;
            }
        }
        else
            SetPhase(kPickDone);
        break;
    case kOffer:
        // Zero means no answer yet, a positive value accepts and a negative one refuses. It is put
        // back to zero below, or the next offer would be answered at once.
        if (m_Answer == 0)
            break;
        if (m_Answer > 0)
        {
            m_RoundWinnings = m_Offer;
            m_bAccepted = true;
            SetPhase(kLevelOver);
        }
        else
            SetPhase(kPickDone);
        screen->UpdateLeds();
        m_Answer = 0;
        break;
    case kShuffling:
        m_Timer += seconds;
        if (m_Timer > 0.1f)
        {
            ++m_StepCounter;
            m_Timer = 0.0f;
            // Nineteen flashing steps and a twentieth that settles the board, about 2 seconds at
            // 0.1 each.
            if (m_StepCounter < 20)
                ShuffleStep();
            else
            {
                FinishShuffle();
                StopEffect();
                PlayEffectByName("gen_shuffle_stop", true);
                if (CFairpickWorld* world = CFairpickWorld::GetInstance())
                    world->ShowMessage(kShuffleText, true, 0, "", false, -1, true);
                SetPhase(kShuffleMessage);
            }
        }
        break;
    case kShuffleMessage:
        if (!IsPopupOpen())
            SetPhase(kPickDone);
        break;
    case kStrikeShown:
        m_Timer += seconds;
        // The strike stays up for more than 3 seconds and until the host is done; TickOpening
        // zeroed m_Timer.
        if (m_Timer > 3.0f && IsHostIdle())
        {
            StopBoxMovie(screen->GetForegroundMovieBox());
            SetPhase(kAfterCase);
        }
        break;
    case kThirdStrike:
        m_Timer += seconds;
        if (m_Timer > 3.0f && IsHostIdle())
        {
            StopBoxMovie(screen->GetForegroundMovieBox());
            // The third strike takes the game's total as well, and m_bLost makes kRoundEnd report
            // the loss.
            m_RoundWinnings = 0.0f;
            m_GameTotal = 0.0f;
            m_bLost = 1;
            SetPhase(kLevelOver);
        }
        break;
    case kPickDone:
        ++m_Picks;
        // Must be cleared before kChooseCase comes round again, or TickChooseCase would go
        // straight to the old case.
        m_Selection = -1;
        SetPhase(kNextPick);
        m_Offer = 0.0f;
        break;
    case kLevelOver:
        if (IsHostIdle())
            SetPhase(kRoundEnd);
        break;
    default:
        break;
    }
}
