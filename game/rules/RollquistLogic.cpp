/*
 * Plays a dice game against a score card as a state machine: Tick polls the current phase, and
 * SetPhase does the work of entering a phase and may pass straight on to another. Player input
 * arrives through fields of the screen, such as m_bRollPressed and m_ChosenCombo, which the tick
 * handlers read and reset. The signs in m_Dice tell held dice from free ones, and the flags in
 * m_Used drive both the winnings and the Banker's offer. StartRound has to run first, because Tick
 * and SetPhase do nothing without the screen it creates.
 */
#include "game/rules/RollquistLogic.h"

#include "core/Localization.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/RollquistScreen.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstdio>

// The order is part of the rules: entries 0 to 3 need two dice, 4 to 10 three, 11 to 15 four and
// 16 to 19 five. GetComboValue, ComputeOffer and PlayScoreRemark work from the index alone, so
// moving an entry can change its price, its offer group and its remark.
const CRollquistLogic::CCombo CRollquistLogic::kCombos[kComboCount] = {
    {{2, 0, 0, 0}}, {{0, 2, 0, 0}}, {{0, 0, 2, 0}}, {{0, 0, 0, 2}}, {{0, 2, 0, 1}},
    {{1, 0, 2, 0}}, {{2, 1, 0, 0}}, {{1, 0, 1, 1}}, {{0, 3, 0, 0}}, {{0, 0, 3, 0}},
    {{3, 0, 0, 0}}, {{1, 0, 0, 3}}, {{2, 1, 0, 1}}, {{1, 2, 1, 0}}, {{1, 0, 2, 1}},
    {{1, 1, 1, 1}}, {{0, 5, 0, 0}}, {{5, 0, 0, 0}}, {{0, 0, 0, 5}}, {{0, 0, 5, 0}},
};

CRollquistLogic::CRollquistLogic()
{
    m_RoundCount = 1;
    m_RoundIndex = 0;
}

CRollquistLogic::~CRollquistLogic() = default;

float CRollquistLogic::GetComboValue(int32_t combo)
{
    if (combo < 0 || combo >= kComboCount)
        return 0.0f;
    // These limits follow the number of dice each entry of kCombos needs. A fully used card adds
    // up to 4 x 1000 + 7 x 5000 + 5 x 10000 + 4 x 20000 = 169000.
    if (combo <= 3)
        return 1000.0f;
    if (combo <= 10)
        return 5000.0f;
    if (combo <= 15)
        return 10000.0f;
    return 20000.0f;
}

// The first limit passed, from the top down, decides. Faces 1 to 4 each take 0.225 of the range,
// faces 5 and 6 only 0.05 each. A draw exactly on a limit belongs to the lower face: 0.45f gives
// 2, not 3.
int8_t CRollquistLogic::FaceOfDraw(float x)
{
    if (x > 0.95f)
        return 6;
    if (x > 0.9f)
        return 5;
    if (x > 0.675f)
        return 4;
    if (x > 0.45f)
        return 3;
    if (x > 0.225f)
        return 2;
    return 1;
}

int8_t CRollquistLogic::DrawFace()
{
    // The generator's 0..32767 range maps onto 0..1.
    constexpr float kScale = 1.0f / 32767.0f;
    return FaceOfDraw(float(EngineRand()) * kScale);
}

bool CRollquistLogic::CanCover(const CCombo& combo, const int32_t counts[4], int32_t wild)
{
    for (int32_t colour = 0; colour < 4; ++colour)
    {
        // A surplus gives a negative number and is skipped, so extra dice do no harm. Wild dice
        // are used up on the way: for {1, 0, 2, 0} with one yellow and two wild, blue takes one
        // and yellow the other; with a single wild die, blue takes it and yellow fails.
        const int32_t missing = int32_t(combo.need[colour]) - counts[colour];
        if (missing <= 0)
            continue;
        if (wild < missing)
            return false;
        wild -= missing;
    }
    return true;
}

bool CRollquistLogic::CoversCombo(int32_t combo) const
{
    if (combo < 0 || combo >= kComboCount)
        return false;
    int32_t counts[4] = {};
    int32_t wild = 0;
    for (int8_t die : m_Dice)
    {
        if (die >= 1 && die <= 4)
            ++counts[die - 1];
        else if (die == kFaceWild)
            ++wild;
    }
    return CanCover(kCombos[combo], counts, wild);
}

int8_t CRollquistLogic::GetDie(int32_t die) const
{
    return die >= 0 && die < kDiceCount ? m_Dice[die] : 0;
}

void CRollquistLogic::SetDie(int32_t die, int8_t value)
{
    if (die >= 0 && die < kDiceCount)
        m_Dice[die] = value;
}

bool CRollquistLogic::IsUsed(int32_t combo) const
{
    return combo >= 0 && combo < kComboCount && m_Used[combo] != 0;
}

void CRollquistLogic::SetUsed(int32_t combo, bool used)
{
    if (combo >= 0 && combo < kComboCount)
        m_Used[combo] = used ? 1 : 0;
}

bool CRollquistLogic::IsPopupOpen() const
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world && world->GetPopupCount() > 0;
}

float CRollquistLogic::ReloadIdleTimer()
{
    return float(25 + EngineRand() % 10);
}

bool CRollquistLogic::IdleTimerRanOut(float seconds)
{
    if (IsPopupOpen())
        return false;
    m_IdleTimer -= seconds;
    if (m_IdleTimer >= 0.0f)
        return false;
    m_IdleTimer = ReloadIdleTimer();
    return true;
}

void CRollquistLogic::StartRound()
{
    m_Phase = kPhaseStart;
    for (int8_t& die : m_Dice)
        die = -1;
    m_GameTotal = 0.0f;
    m_RoundWinnings = 0.0f;
    m_IdleTimer = 0.0f;
    m_Rolls = 0;
    m_RoundIndex = 0;
    m_bBust = false;
    m_bLost = 0;
    m_Answer = 0;
    m_Selection = -1;
    m_bLastRollRemarkMade = false;
    m_bFiveKindRemarkMade = false;
    for (uint8_t& used : m_Used)
        used = 0;
    if (!m_pRollquistScreen)
    {
        m_pRollquistScreen = new CRollquistScreen(this);
        m_pScreen = m_pRollquistScreen;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pRollquistScreen);
    }
}

void CRollquistLogic::Destroy()
{
    // Clearing this pointer first turns Tick and SetPhase into no-ops and lets a later StartRound
    // build a new screen.
    m_pRollquistScreen = nullptr;
    DestroyWithScreen();
}

void CRollquistLogic::PlayBetweenRoundsLine()
{
    if (m_RoundIndex == 0)
        PlayHostLineByName("h_dice_between_rounds", false);
    else
        CFairpickLogic::PlayBetweenRoundsLine();
}

// The offer is a share of the value still open, growing with the turn index, plus m_RoundWinnings.
// The share is up to doubled as the easy and hard groups near equal numbers of open entries. With
// entries 0 to 3 used at index 3, open is 165000, easy 7 and hard 9; the balance of 7/9 scales it
// to about 293333, and 3/20 of that is 44000 before the winnings are added.
float CRollquistLogic::ComputeOffer() const
{
    float open = 0.0f;
    int32_t easy = 0;
    int32_t hard = 0;
    for (int32_t i = 0; i < kComboCount; ++i)
    {
        if (m_Used[i])
            continue;
        open += GetComboValue(i);
        if (i < kFirstHardCombo)
            ++easy;
        else
            ++hard;
    }
    const int32_t most = std::max(easy, hard);
    // With every combination used there is nothing to balance.
    const float balance = most > 0 ? float(std::min(easy, hard)) / float(most) : 0.0f;
    const float scaled = (1.0f + balance) * open;
    const float share = (float(m_RoundIndex) / 20.0f) * scaled;
    return share + m_RoundWinnings;
}

void CRollquistLogic::MakeOffer()
{
    m_Offer = ComputeOffer();
    char amount[kMaxMoneyTextLength + 1];
    FormatMoney(amount, double(m_Offer), true, true, true, -1);
    char text[kMaxMoneyTextLength + 64];
    std::snprintf(text, sizeof(text), "The Banker is offering you %s to leave now.", amount);
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    m_bOfferOpen = world && world->ShowOffer(kOfferKind, text, true, m_Offer, nullptr, false);
}

// The sum is rebuilt from the flags instead of being added to, so repeated calls give the same
// result.
void CRollquistLogic::ComputeWinnings()
{
    float sum = 0.0f;
    for (int32_t i = 0; i < kComboCount; ++i)
        if (m_Used[i])
            sum += GetComboValue(i);
    m_RoundWinnings = sum;
}

void CRollquistLogic::ReleaseHeldDice()
{
    for (int8_t& die : m_Dice)
        if (die > 0)
            die = int8_t(-die);
}

void CRollquistLogic::HoldRemainingDice()
{
    if (!m_pRollquistScreen)
        return;
    for (int32_t i = 0; i < kDiceCount; ++i)
        if (m_Dice[i] < 0)
            m_pRollquistScreen->ToggleDieHold(i);
}

void CRollquistLogic::HoldSpecialDice()
{
    if (!m_pRollquistScreen)
        return;
    for (int32_t i = 0; i < kDiceCount; ++i)
    {
        // The match is on negative faces, so a wild or banker die held earlier in the turn is not
        // toggled or announced again. A die found while the host is speaking is held without a
        // line.
        const bool wild = m_Dice[i] == -kFaceWild;
        if (!wild && m_Dice[i] != -kFaceBanker)
            continue;
        PlayEffectByName("dice_wild", false);
        m_pRollquistScreen->ToggleDieHold(i);
        if (IsHostIdle())
            PlayHostLineByName(wild ? "h_dice_wild" : "h_dice_banker_dice", false);
    }
}

// Looks at free dice only, so it describes the roll just made: {-2, -2, -2, -2, 4} gives 4, but
// {2, 2, -2, -2, 4} gives 2. Wild dice count as a face of their own and do not enlarge another
// set.
int32_t CRollquistLogic::GetLargestRolledSet() const
{
    int32_t counts[7] = {};
    for (int8_t die : m_Dice)
        if (die <= -1 && die >= -6)
            ++counts[-die];
    return *std::max_element(counts + 1, counts + 7);
}

void CRollquistLogic::SetPhase(int32_t phase)
{
    if (phase == m_Phase || !m_pRollquistScreen)
        return;
    // Stored before the switch because some entries below call SetPhase again; storing it later
    // would overwrite the phase those calls reached. Code after such a nested call runs with the
    // later phase already entered.
    m_Phase = phase;
    CRollquistScreen* screen = m_pRollquistScreen;
    switch (phase)
    {
    case kPhaseIntro:
        PlayBoxMovie(screen->GetForegroundMovieBox(), kIntroMovie, false, 3);
        break;
    case kPhaseNewTurn:
        PlayCrowdByName("crowd_cheer", true);
        // This has to be zero before the nested SetPhase below, whose entry work disables the hold
        // buttons only when no roll has been made.
        m_Rolls = 0;
        screen->ShowRollsRemaining();
        screen->ClearDieHolds();
        ReleaseHeldDice();
        screen->ShowWinnings(m_RoundWinnings);
        SetPhase(kPhaseRollOrHold);
        screen->DisableScoreCardButtons();
        m_bBust = false;
        if (m_RoundIndex % 4 == 3 && IsHostIdle())
            PlayHostLineByName("h_dice_last_turn", false);
        break;
    case kPhaseRollOrHold:
        screen->UpdateTurnsText();
        screen->RefreshScoreCard();
        screen->EnableRollButton();
        screen->UpdateHintText();
        if (m_Rolls == 0)
            screen->DisableHoldButtons();
        else
        {
            screen->EnableHoldButtons();
            if (m_Rolls == 1 && m_RoundIndex == 0)
                PlayHostLineByName("h_dice_after_first_roll", false);
        }
        m_IdleTimer = ReloadIdleTimer();
        break;
    case kPhaseRolling:
        screen->DisableAllButtons();
        screen->DisableRollButton();
        screen->UpdateHintText();
        break;
    case kPhaseChoose:
        EnterChoose();
        break;
    case kPhaseOffer:
        m_Answer = 0;
        MakeOffer();
        break;
    case kPhaseNextTurn:
        ++m_RoundIndex;
        if (m_RoundIndex < kTurnCount)
        {
            SetPhase(kPhaseNewTurn);
            break;
        }
        screen->ShowWinnings(m_RoundWinnings);
        // From here the timer counts up, as the pause of the completed phase, so it starts at
        // zero.
        m_IdleTimer = 0.0f;
        m_ResultCode = kResultComplete;
        SetPhase(kPhaseCompleted);
        break;
    case kPhaseEnd:
        FinishRound();
        break;
    default:
        break;
    }
}

void CRollquistLogic::EnterChoose()
{
    CRollquistScreen* screen = m_pRollquistScreen;
    screen->DisableRollButton();
    if (screen->UpdateScoreCard(true))
    {
        screen->UpdateHintText();
        if (m_Rolls >= kRollsPerTurn)
            screen->DisableHoldButtons();
        m_IdleTimer = ReloadIdleTimer();
        if (!m_bLastRollRemarkMade)
        {
            PlayHostLineByName("h_dice_last_roll_idle", false);
            m_bLastRollRemarkMade = true;
        }
        return;
    }
    if (m_Rolls >= kRollsPerTurn)
    {
        StartBust();
        return;
    }
    // Five dice held before the last roll and none of them can be released
    // (held through a roll, or a banker or wild die held for the player): no
    // click could lead on, and a further roll would roll no die, so the turn
    // ends as it would after the last roll.
    if (!screen->CanReleaseAnyDie())
    {
        DebugPrintf("CRollquistLogic: no held die can be released and none covers an open "
                    "combination; the turn busts\n");
        StartBust();
        return;
    }
    screen->ShowUnholdHint();
}

void CRollquistLogic::StartBust()
{
    // The phase stays at kPhaseChoose; this flag makes TickChoose wait for the movie and the host
    // before it ends the round.
    m_bBust = true;
    m_RoundWinnings = 0.0f;
    m_GameTotal = 0.0f;
    m_pRollquistScreen->PlayBustMovie();
    PlayHostLineByName(EngineRand() % 100 > 50 ? "h_dice_bad" : "h_generic_bad", false);
}

// Entries 16 and up have a special line that plays once per round, after which the remark is
// random. Entries 4 to 8 match no branch and pass in silence.
void CRollquistLogic::PlayScoreRemark(int32_t combo)
{
    if (combo >= 16)
    {
        if (!m_bFiveKindRemarkMade)
        {
            m_bFiveKindRemarkMade = true;
            PlayHostLineByName("h_dice_5_kind", false);
        }
        else
            PlayHostLineByName(EngineRand() % 100 > 50 ? "h_dice_good" : "h_generic_good", false);
    }
    else if (combo >= 9)
        PlayHostLineByName("h_dice_4_kind", false);
    else if (combo <= 3)
        PlayHostLineByName("h_dice_pair", false);
}

void CRollquistLogic::Tick(float seconds)
{
    if (!m_pRollquistScreen)
        return;
    CFairpickLogic::Tick(seconds);
    CRollquistScreen* screen = m_pRollquistScreen;
    // kPhaseNewTurn and kPhaseNextTurn have no case because SetPhase leaves both before it
    // returns.
    switch (m_Phase)
    {
    case kPhaseStart:
        SetPhase(kPhaseIntro);
        break;
    case kPhaseIntro:
        if (!IsBoxMovieFinished(screen->GetForegroundMovieBox()) || IsPopupOpen())
            break;
        StopBoxMovie(screen->GetForegroundMovieBox());
        SetPhase(kPhaseNewTurn);
        break;
    case kPhaseRollOrHold:
        TickRollOrHold(seconds);
        break;
    case kPhaseRolling:
        TickRolling();
        break;
    case kPhaseChoose:
        TickChoose(seconds);
        break;
    case kPhaseOffer:
    {
        // Instructions opened from the help button keep the offer from
        // opening; it is asked for again until it is on screen.
        if (!m_bOfferOpen)
            MakeOffer();
        if (m_Answer == 0)
            break;
        // Zero means no reply yet, positive accepts and a negative value refuses. The reply is
        // cleared so that it is acted on once.
        const int8_t answer = m_Answer;
        m_Answer = 0;
        if (answer > 0)
        {
            // Assigned, not added: ComputeOffer has already put the winnings into the offer.
            m_RoundWinnings = m_Offer;
            m_ResultCode = kResultAccepted;
            SetPhase(kPhaseEnd);
        }
        else
            SetPhase(kPhaseNextTurn);
        break;
    }
    case kPhaseCompleted:
        m_IdleTimer += seconds;
        if (m_IdleTimer > 3.0f)
            SetPhase(kPhaseEnd);
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

void CRollquistLogic::TickRollOrHold(float seconds)
{
    CRollquistScreen* screen = m_pRollquistScreen;
    if (m_Rolls > 0 && screen->m_HeldCount >= kDiceCount)
    {
        SetPhase(kPhaseChoose);
        return;
    }
    if (screen->m_bRollPressed)
    {
        screen->m_bRollPressed = false;
        ++m_Rolls;
        screen->ShowRollsRemaining();
        PlayCrowdByName("crowd_okay", true);
        SetPhase(kPhaseRolling);
        return;
    }
    // The timer call comes first so that it runs on each tick that gets here. Once it runs out,
    // remainders 0 to 50 stay silent, about half the time.
    if (!IdleTimerRanOut(seconds) || EngineRand() % 100 <= 50)
        return;
    if (m_Rolls > 0)
        PlayHostLineByName("h_dice_3_rolls_idle", false);
    else
        PlayHostLineByName(EngineRand() % 100 > 50 ? "h_dice_idle" : "h_generic_idle", false);
}

void CRollquistLogic::TickRolling()
{
    CRollquistScreen* screen = m_pRollquistScreen;
    if (!screen->AreAllDiceIdle())
    {
        PlayEffectByName("gen_shuffle", false);
        return;
    }
    StopEffect();
    PlayEffectByName("gen_shuffle_stop", true);
    // The set is counted before HoldSpecialDice, since holding makes a die positive and hides it
    // from the count.
    if (GetLargestRolledSet() >= 4)
        PlayHostLineByName("h_dice_good_4_kind", false);
    HoldSpecialDice();
    if (m_Rolls >= kRollsPerTurn)
    {
        HoldRemainingDice();
        SetPhase(kPhaseChoose);
    }
    else
        SetPhase(kPhaseRollOrHold);
}

void CRollquistLogic::TickChoose(float seconds)
{
    CRollquistScreen* screen = m_pRollquistScreen;
    if (m_bBust)
    {
        if (IsBoxMovieFinished(screen->GetForegroundMovieBox()) && IsHostIdle())
        {
            m_RoundWinnings = 0.0f;
            m_GameTotal = 0.0f;
            m_bLost = 1;
            screen->ShowWinnings(0.0f);
            m_ResultCode = kResultBust;
            SetPhase(kPhaseEnd);
        }
        // A busted turn takes no choice and no release.
        return;
    }
    const int32_t combo = screen->m_ChosenCombo;
    if (combo >= 0 && combo < kComboCount)
    {
        m_Used[combo] = 1;
        // Offers follow indexes 3, 7, 11 and 15. Index 19 also leaves 3 but is the last turn, so
        // it goes on to the end of the game.
        if (m_RoundIndex % 4 == 3 && m_RoundIndex < kTurnCount - 1)
            SetPhase(kPhaseOffer);
        else
        {
            SetPhase(kPhaseNextTurn);
            PlayScoreRemark(combo);
        }
        // Left set, this would score the same entry again as soon as the next choose phase ticked.
        screen->m_ChosenCombo = -1;
        screen->DisableScoreCardButtons();
        screen->RefreshScoreCard();
        screen->ClearDieHolds();
        ComputeWinnings();
        PlayCrowdByName("crowd_cheer", true);
        screen->ShowWinnings(m_RoundWinnings);
        return;
    }
    // Releasing a die while rolls remain leads back to rolling. After the third roll this path is
    // closed and a combination must be chosen.
    if (m_Rolls < kRollsPerTurn && screen->m_HeldCount < kDiceCount)
    {
        screen->m_ChosenCombo = -1;
        screen->DisableScoreCardButtons();
        SetPhase(kPhaseRollOrHold);
        return;
    }
    if (!IdleTimerRanOut(seconds))
        return;
    PlayHostLineByName(EngineRand() % 100 > 50 ? "h_dice_no_rolls_idle" : "h_generic_idle", false);
}
