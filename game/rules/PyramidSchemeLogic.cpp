/*
 * Fills a numbered brick pyramid from its last brick down to brick 0, driven by a phase machine
 * that Tick advances one frame at a time. SelectPanel leaves a click in m_Selection, and the
 * picking and placing ticks consume it; until it is back at -1 no further click is accepted.
 * Opened panels gather in m_Picks, and once the turn's number is reached they lead either to a
 * placement or to a bust. StartRound must run first, since it sets the level's totals, the board
 * and the screen without which Tick and SetPhase do nothing. m_Timer and m_StepCounter are shared
 * by several phases, so each resets them on the way in.
 */
#include "game/rules/PyramidSchemeLogic.h"

#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PyramidSchemeScreen.h"

#include <cstdio>

namespace
{
// A pyramid of r rows holds r * (r + 1) / 2 bricks, here for two to seven rows. Bricks count from
// 0 at the apex, so a level uses the indices below its total and the rest of the 28 lie outside
// it.
constexpr int32_t kPyramidLevelBricks[CPyramidSchemeLogic::kLevelCount] = {3, 6, 10, 15, 21, 28};
constexpr int32_t kPyramidLevelPicks[CPyramidSchemeLogic::kLevelCount] = {3, 3, 4, 4, 5, 5};
// The rows outside the level's pyramid clear one a step, from the start of
// the row of seven.
constexpr int32_t kPyramidClearStart = 21;
constexpr float kPyramidClearStep = 0.05f;
constexpr float kPyramidOpenSeconds = 0.05f;
constexpr float kPyramidBlinkSeconds = 0.4f;
constexpr float kPyramidBustSeconds = 3.0f;
constexpr int32_t kPyramidCelebrationSteps = 40;

// Clamps to the tables' range, so a round index of -1 reads level 0 and one of 7 reads level 5.
int32_t PyramidLevelIndex(int32_t roundIndex)
{
    return roundIndex < 0 ? 0
                          : (roundIndex >= CPyramidSchemeLogic::kLevelCount
                                 ? CPyramidSchemeLogic::kLevelCount - 1
                                 : roundIndex);
}
} // namespace

int32_t CPyramidSchemeLogic::GetLevelBricks(int32_t roundIndex)
{
    return kPyramidLevelBricks[PyramidLevelIndex(roundIndex)];
}

// Each level adds a row of three panels' worth: 15 at round 0, 18 at round 1, up to 30 at round 5,
// which is exactly kPanelCount.
int32_t CPyramidSchemeLogic::GetLevelPanels(int32_t roundIndex)
{
    return 3 * (PyramidLevelIndex(roundIndex) + 5);
}

int32_t CPyramidSchemeLogic::GetLevelPicks(int32_t roundIndex)
{
    return kPyramidLevelPicks[PyramidLevelIndex(roundIndex)];
}

// The rows start at bricks 0, 1, 3, 6, 10, 15 and 21. The width also leads to the row below: brick
// b rests on b + width and b + width + 1, so brick 4 in the row of three rests on 7 and 8.
int32_t CPyramidSchemeLogic::GetRowWidth(int32_t brick)
{
    if (brick > 20)
        return 7;
    if (brick > 14)
        return 6;
    if (brick > 9)
        return 5;
    if (brick > 5)
        return 4;
    if (brick > 2)
        return 3;
    if (brick > 0)
        return 2;
    return 1;
}

CPyramidSchemeLogic::CPyramidSchemeLogic()
{
    m_RoundIndex = 0;
    m_RoundCount = kLevelCount;
}

// Drops the pointer without destroying the screen; that is done in Destroy.
CPyramidSchemeLogic::~CPyramidSchemeLogic()
{
    m_pPyramidScreen = nullptr;
}

int32_t CPyramidSchemeLogic::GetBrickValue(int32_t brick) const
{
    return brick >= 0 && brick < kBrickCount ? m_BrickValues[brick] : 0;
}

int32_t CPyramidSchemeLogic::GetPanelValue(int32_t panel) const
{
    return panel >= 0 && panel < kPanelCount ? m_PanelValues[panel] : 0;
}

bool CPyramidSchemeLogic::IsPanelTaken(int32_t panel) const
{
    return panel >= 0 && panel < kPanelCount && m_PanelTaken[panel] != 0;
}

// Bounded by the array and not by m_PickedCount, so an index past the current picks can return an
// entry left from an earlier turn.
int32_t CPyramidSchemeLogic::GetPick(int32_t index) const
{
    return index >= 0 && index < kMaxPicks ? m_Picks[index] : -1;
}

void CPyramidSchemeLogic::SetBrickValue(int32_t brick, int32_t value)
{
    if (brick >= 0 && brick < kBrickCount)
        m_BrickValues[brick] = value;
}

void CPyramidSchemeLogic::SetPanelValue(int32_t panel, int32_t value)
{
    if (panel >= 0 && panel < kPanelCount)
        m_PanelValues[panel] = value;
}

void CPyramidSchemeLogic::SetPanelTaken(int32_t panel, bool taken)
{
    if (panel >= 0 && panel < kPanelCount)
        m_PanelTaken[panel] = taken ? 1 : 0;
}

// Moves the position without touching brick values; the bricks under it have to be set separately
// for IsLegalPlay to compare against them.
void CPyramidSchemeLogic::SetPlacement(int32_t position, int32_t placedCount)
{
    m_PlacementPosition = position;
    m_PlacedCount = placedCount;
}

// Entries past kMaxPicks are dropped. Panels marked taken earlier stay taken.
void CPyramidSchemeLogic::SetPicks(std::initializer_list<int32_t> panels)
{
    m_PickedCount = 0;
    for (int32_t panel : panels)
    {
        if (m_PickedCount >= kMaxPicks)
            break;
        m_Picks[m_PickedCount++] = panel;
        SetPanelTaken(panel, true);
    }
}

bool CPyramidSchemeLogic::IsPopupOpen() const
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world && world->GetPopupCount() > 0;
}

// Gives 25 to 34 whole seconds.
float CPyramidSchemeLogic::DrawIdleCountdown()
{
    return float(25 + EngineRand() % 10);
}

// Records the click and changes nothing else; the next Tick acts on it. While picking, the panel
// must still be free and the turn must have picks left. While placing, it must be one of the
// opened panels.
bool CPyramidSchemeLogic::SelectPanel(int32_t panel)
{
    if (m_Selection != -1 || (m_Phase != kPhasePicking && m_Phase != kPhasePlacing) || panel < 0 ||
        panel >= m_PanelTotal || panel >= kPanelCount)
        return false;
    if (m_Phase == kPhasePicking)
    {
        if (m_PickedCount >= m_PicksPerTurn || m_PanelTaken[panel])
            return false;
    }
    else if (!IsPanelPicked(panel))
        return false;
    m_Selection = panel;
    return true;
}

bool CPyramidSchemeLogic::IsPanelPicked(int32_t panel) const
{
    for (int32_t i = 0; i < m_PickedCount && i < kMaxPicks; ++i)
        if (m_Picks[i] == panel)
            return true;
    return false;
}

// Needs m_PlacementPosition and the bricks below it to be current. At level 0 with 3 bricks,
// positions 2 and 1 accept any number, while position 0 compares with bricks 1 and 2. Equal
// numbers are legal.
bool CPyramidSchemeLogic::IsLegalPlay(int32_t number) const
{
    const int32_t p = m_PlacementPosition;
    const int32_t w = GetRowWidth(p);
    // The level's bottom row rests on nothing.
    if (p + w >= m_BrickTotal)
        return true;
    return number >= GetBrickValue(p + w) && number >= GetBrickValue(p + w + 1);
}

bool CPyramidSchemeLogic::ArePicksLow() const
{
    if (m_BrickTotal <= 0)
        return false;
    // The threshold is the row's share of the whole pyramid. On the first brick of level 0 it is 2
    // / 3, so with 120 as the best free panel, picks of 80 or less count as low.
    const float share = float(double(GetRowWidth(m_PlacementPosition)) / double(m_BrickTotal));
    int32_t best = 0;
    // Opened panels are already marked taken, so the best is sought among those still closed.
    for (int32_t i = 0; i < m_PanelTotal && i < kPanelCount; ++i)
        if (!m_PanelTaken[i] && m_PanelValues[i] > best)
            best = m_PanelValues[i];
    // With no free panel of value there is nothing to compare with, and the division below would
    // be by zero.
    if (best == 0)
        return false;
    for (int32_t i = 0; i < m_PickedCount && i < kMaxPicks; ++i)
        if (!(float(GetPanelValue(m_Picks[i])) / float(best) <= share))
            return false;
    return true;
}

// Resets everything that belongs to one level. The phase is assigned directly because SetPhase
// ignores calls when there is no screen, and the rules must start all the same.
void CPyramidSchemeLogic::StartRound()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    // A screen off the layer stack would belong to no one: without a world
    // the rules run without one.
    if (!m_pPyramidScreen && world)
    {
        m_pPyramidScreen = new CPyramidSchemeScreen(this);
        m_pScreen = m_pPyramidScreen;
        world->PushLayer(m_pPyramidScreen);
    }
    m_RoundWinnings = 0.0f;
    m_Phase = kPhaseStart;
    m_BrickTotal = GetLevelBricks(m_RoundIndex);
    m_PanelTotal = GetLevelPanels(m_RoundIndex);
    m_PicksPerTurn = GetLevelPicks(m_RoundIndex);
    // Filling starts at the right end of the bottom row and counts down, so both supports of a
    // brick are filled before the brick itself is reached.
    m_PlacementPosition = m_BrickTotal - 1;
    m_IdleTimer = 0.0f;
    m_PickedCount = 0;
    m_PlacedCount = 0;
    m_Selection = -1;
    m_bLost = 0;
    CPyramidSchemeScreen* screen = m_pPyramidScreen;
    for (int32_t i = 0; i < kBrickCount; ++i)
    {
        m_BrickValues[i] = 0;
        if (screen)
            screen->SetBrick(i, 0, " ");
    }
    // Reads m_PanelTotal, so it has to follow the totals set above.
    SetUpBoard();
    if (!screen)
        return;
    for (int32_t i = 0; i < kBrickCount; ++i)
        screen->SetBrick(i, 1, nullptr);
    screen->ShowRoundTitle(m_RoundIndex);
    screen->ShowScore(int32_t(m_RoundWinnings));
    screen->ShowLevelFrame(m_RoundIndex);
    screen->ClearPulseFlags();
}

void CPyramidSchemeLogic::SetUpBoard()
{
    const int32_t n = m_PanelTotal;
    for (int32_t i = 0; i < n; ++i)
    {
        // Panel i gets 10 * (i + 1) or 10 more, so neighbours can tie: panel 0 may draw 20 and
        // panel 1 may also hold 20. A board of 15 spans 10 to 160.
        m_PanelValues[i] = 10 * (i + 1 + (EngineRand() & 1));
        m_PanelTaken[i] = 0;
    }
    // Swaps each panel with a random one, so the position on the board does not give away the
    // value.
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t j = EngineRand() % n;
        const int32_t value = m_PanelValues[i];
        m_PanelValues[i] = m_PanelValues[j];
        m_PanelValues[j] = value;
    }
    if (!m_pPyramidScreen)
        return;
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        if (i < n)
        {
            char text[16];
            std::snprintf(text, sizeof(text), "%d", m_PanelValues[i]);
            m_pPyramidScreen->SetPanelState(i, 1);
            m_pPyramidScreen->SetPanelText(i, text);
        }
        else
        {
            m_pPyramidScreen->SetPanelState(i, 0);
            m_pPyramidScreen->SetPanelText(i, " ");
        }
    }
}

// Both pointers to the screen are cleared before the base class runs, so it can't reach the screen
// that was just destroyed.
void CPyramidSchemeLogic::Destroy()
{
    if (m_pPyramidScreen)
        m_pPyramidScreen->Destroy();
    m_pPyramidScreen = nullptr;
    m_pScreen = nullptr;
    CFairpickLogic::Destroy();
}

void CPyramidSchemeLogic::PlayBetweenRoundsLine()
{
    if (m_RoundIndex == 0)
        PlayHostLineByName("h_pyr_between_rounds", false);
    else
        CFairpickLogic::PlayBetweenRoundsLine();
}

// Does the entry work of a phase. Entering the current phase again is ignored, so that work runs
// once per change.
void CPyramidSchemeLogic::SetPhase(int32_t phase)
{
    if (phase == m_Phase || !m_pPyramidScreen)
        return;
    m_Phase = phase;
    switch (phase)
    {
    // A pass-through: the nested call moves on at once, which is why Tick has no case for this
    // phase.
    case kPhaseNextTurn:
        SetPhase(kPhaseWaitForHost);
        break;
    case kPhasePicking:
        m_IdleTimer = DrawIdleCountdown();
        if (m_RoundIndex == 0 && m_PlacedCount == 2 && IsHostIdle())
            PlayHostLineByName("h_pyr_after_2_blocks", false);
        break;
    // Also entered again after an illegal play, which restarts the idle countdown and may repeat
    // the remark.
    case kPhasePlacing:
        m_IdleTimer = DrawIdleCountdown();
        if (ArePicksLow() && IsHostIdle())
            PlayHostLineByName(EngineRand() % 100 > 50 ? "h_pyr_after_3_blocks" : "h_generic_good",
                               false);
        break;
    case kPhaseRoundEnd:
        // The result code is set before FinishRound, and m_bLost must be settled before this phase
        // is entered.
        m_ResultCode = m_bLost ? kResultBust : kResultWin;
        FinishRound();
        break;
    default:
        break;
    }
}

void CPyramidSchemeLogic::Tick(float seconds)
{
    if (!m_pPyramidScreen)
        return;
    CFairpickLogic::Tick(seconds);
    CPyramidSchemeScreen* screen = m_pPyramidScreen;
    switch (m_Phase)
    {
    case kPhaseStart:
        SetPhase(kPhaseLevelStart);
        break;
    case kPhaseLevelStart:
        // Play waits for both the opening movie and any popup to finish.
        if (!IsBoxMovieFinished(screen->GetMovieBox()) || IsPopupOpen())
            break;
        StopBoxMovie(screen->GetMovieBox());
        SetPhase(kPhaseClearRows);
        m_Timer = 0.0f;
        m_StepCounter = kPyramidClearStart;
        PlayCrowdByName("crowd_ok", true);
        PlayEffectByName("menu_slide_in", true);
        if (m_RoundIndex == 0)
            PlayHostLineByName("h_pyr_start", false);
        break;
    case kPhaseClearRows:
        TickClearRows(seconds);
        break;
    case kPhaseWaitForHost:
        if (!IsHostIdle())
            break;
        m_Selection = -1;
        SetPhase(kPhasePicking);
        // Each placed brick uses up one panel. On the last level, 30 panels with 26 placed leave
        // 4, so the turn asks for 4 instead of 5; otherwise it could never complete its picks.
        if (m_PanelTotal - m_PlacedCount < m_PicksPerTurn)
            m_PicksPerTurn = m_PanelTotal - m_PlacedCount;
        screen->ShowPrompt(m_PicksPerTurn);
        // A remark the entry of the picking phase started is cut here: it
        // belongs to a return from an opened panel, not to a new turn.
        StopHostLines();
        break;
    case kPhasePicking:
        TickPicking(seconds);
        break;
    case kPhasePicked:
        TickPicked(seconds);
        break;
    case kPhasePlacing:
        TickPlacing(seconds);
        break;
    case kPhaseTurnDone:
        // Frees the opened panels that were not placed. m_Selection still names the placed one
        // here, and m_Picks keeps its entries although m_PickedCount is already 0; both must
        // survive until this step.
        for (int32_t i = 0; i < m_PicksPerTurn && i < kMaxPicks; ++i)
            if (m_Picks[i] != m_Selection)
                SetPanelTaken(m_Picks[i], false);
        SetPhase(kPhaseNextTurn);
        break;
    case kPhaseIllegalPlay:
        if (IsPopupOpen())
            break;
        // Releases the refused choice so another opened panel can be clicked; the picks themselves
        // stay.
        m_Selection = -1;
        SetPhase(kPhasePlacing);
        break;
    case kPhaseBust:
        m_Timer += seconds;
        // Holds for more than three seconds and until the losing line has ended.
        if (m_Timer <= kPyramidBustSeconds || !IsHostIdle())
            break;
        StopBoxMovie(screen->GetForegroundMovieBox());
        m_RoundWinnings = 0.0f;
        // A bust takes the winnings of the whole game, not just those of this round.
        m_GameTotal = 0.0f;
        m_bLost = 1;
        SetPhase(kPhaseRoundEnd);
        break;
    case kPhaseComplete:
        TickComplete(seconds);
        break;
    case kPhaseRoundEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

// The countdown stands still while a popup is open, and is drawn again after each remark.
void CPyramidSchemeLogic::TickIdleRemarks(float seconds, const char* line)
{
    if (IsPopupOpen())
        return;
    m_IdleTimer -= seconds;
    if (m_IdleTimer >= 0.0f)
        return;
    m_IdleTimer = DrawIdleCountdown();
    PlayHostLineByName(EngineRand() % 100 > 50 ? line : "h_generic_idle", false);
}

void CPyramidSchemeLogic::TickClearRows(float seconds)
{
    m_Timer += seconds;
    if (m_Timer <= kPyramidClearStep)
        return;
    // The last level uses all 28 bricks, so it has no row to clear and goes on after one step.
    if (m_RoundIndex < 5)
    {
        m_Timer = 0.0f;
        const int32_t w = GetRowWidth(m_StepCounter);
        for (int32_t brick = m_StepCounter; brick < m_StepCounter + w; ++brick)
            m_pPyramidScreen->SetBrick(brick, 0, nullptr);
        // Moves to the start of the row above: 21 - 7 + 1 = 15, then 15 - 6 + 1 = 10. At level 0
        // the walk clears the rows at 21, 15, 10, 6 and 3, then stops at 1, below the total of 3.
        m_StepCounter = m_StepCounter - w + 1;
    }
    if (m_StepCounter < m_BrickTotal)
        SetPhase(kPhaseNextTurn);
}

void CPyramidSchemeLogic::TickPicking(float seconds)
{
    // A skip goes straight to the celebration with the winnings so far; m_bLost stays 0, so the
    // round ends as a win.
    if (m_pPyramidScreen->TakeSkipRequest())
    {
        m_Timer = 0.0f;
        m_StepCounter = 0;
        SetPhase(kPhaseComplete);
        return;
    }
    if (m_Selection == -1)
    {
        TickIdleRemarks(seconds, "h_pyr_brick_idle");
        return;
    }
    SetPanelTaken(m_Selection, true);
    if (m_PickedCount < kMaxPicks)
        m_Picks[m_PickedCount++] = m_Selection;
    PlayEffectByName("pyr_open", true);
    m_pPyramidScreen->SetPanelState(m_Selection, 3);
    SetPhase(kPhasePicked);
    m_Timer = 0.0f;
}

void CPyramidSchemeLogic::TickPicked(float seconds)
{
    m_Timer += seconds;
    if (m_Timer <= kPyramidOpenSeconds)
        return;
    // Cleared before either next phase, since SelectPanel refuses clicks while a selection is
    // held.
    m_Selection = -1;
    if (m_PickedCount < m_PicksPerTurn)
    {
        SetPhase(kPhasePicking);
        return;
    }
    // One fitting number among the picks is enough to go on. This is tested after the last pick of
    // the turn, so the placing phase always has a legal choice.
    bool playable = false;
    for (int32_t i = 0; i < m_PickedCount && i < kMaxPicks; ++i)
        playable = playable || IsLegalPlay(GetPanelValue(m_Picks[i]));
    if (!playable)
    {
        PlayHostLineByName("h_pyr_lose", false);
        SetPhase(kPhaseBust);
        m_pPyramidScreen->PlayBustMovie();
        m_Timer = 0.0f;
        return;
    }
    SetPhase(kPhasePlacing);
    m_Timer = 0.0f;
    m_pPyramidScreen->ShowPrompt(0);
    for (int32_t i = 0; i < m_PickedCount && i < kMaxPicks; ++i)
        m_pPyramidScreen->SetPanelState(m_Picks[i], 4);
    const int32_t p = m_PlacementPosition;
    const int32_t w = GetRowWidth(p);
    // The bottom row has no bricks below it to mark.
    if (p + w < m_BrickTotal)
    {
        m_pPyramidScreen->SetBrick(p + w, 3, nullptr);
        m_pPyramidScreen->SetBrick(p + w + 1, 3, nullptr);
    }
}

void CPyramidSchemeLogic::TickPlacing(float seconds)
{
    m_Timer += seconds;
    if (m_Timer > kPyramidBlinkSeconds)
    {
        // Blinks the brick to be filled by switching its state every 0.4 seconds.
        m_bBlink = !m_bBlink;
        m_Timer = 0.0f;
        m_pPyramidScreen->SetBrick(m_PlacementPosition, m_bBlink ? 1 : 2, nullptr);
    }
    if (m_Selection == -1)
    {
        TickIdleRemarks(seconds, "h_pyr_place_idle");
        return;
    }
    if (IsLegalPlay(GetPanelValue(m_Selection)))
    {
        PlaceSelection();
        return;
    }
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->ShowMessage(kIllegalPlayText, true, 0, "", false, -1, true);
    SetPhase(kPhaseIllegalPlay);
}

// Expects a selection already found legal. The position is copied to p first because it moves on
// halfway through, while the brick updates need the old one.
void CPyramidSchemeLogic::PlaceSelection()
{
    CPyramidSchemeScreen* screen = m_pPyramidScreen;
    const int32_t value = GetPanelValue(m_Selection);
    const int32_t p = m_PlacementPosition;
    const int32_t w = GetRowWidth(p);
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    if (p + w < m_BrickTotal)
    {
        screen->SetBrick(p + w, 2, nullptr);
        screen->SetBrick(p + w + 1, 2, nullptr);
    }
    screen->ClearPulseFlags();

    SetBrickValue(p, value);
    screen->SetBrick(p, 2, text);
    --m_PlacementPosition;
    ++m_PlacedCount;

    m_RoundWinnings += float(value);
    screen->ShowScore(int32_t(m_RoundWinnings));

    screen->SetPanelState(m_Selection, 5);
    // Changes the look of the unplaced panels alone; their taken flags are released in
    // kPhaseTurnDone.
    for (int32_t i = 0; i < m_PicksPerTurn && i < kMaxPicks; ++i)
        if (m_Picks[i] != m_Selection)
            screen->SetPanelState(m_Picks[i], 1);
    PlayEffectByName("pyr_place", true);
    m_PickedCount = 0;

    // Brick 0 has just been filled, so the pyramid is full and no further turn starts.
    if (m_PlacementPosition < 0)
    {
        PlayEffectByName("crowd_cheer", true);
        m_Timer = 0.0f;
        m_StepCounter = 0;
        SetPhase(kPhaseComplete);
        screen->ShowPrompt(0);
        return;
    }
    SetPhase(kPhaseTurnDone);
}

void CPyramidSchemeLogic::TickComplete(float seconds)
{
    m_Timer += seconds;
    if (m_Timer <= kPyramidClearStep)
        return;
    m_Timer = 0.0f;
    // Only the level's own pyramid celebrates: the bricks outside it keep
    // the faint look of what is not in play.
    for (int32_t i = 0; i < m_BrickTotal && i < kBrickCount; ++i)
        m_pPyramidScreen->SetBrick(i, (m_StepCounter + i) % 3, nullptr);
    ++m_StepCounter;
    // Forty steps of 0.05 seconds take at least two seconds; the pattern keeps running beyond that
    // while the host is still speaking.
    if (m_StepCounter >= kPyramidCelebrationSteps && IsHostIdle())
        SetPhase(kPhaseRoundEnd);
}
