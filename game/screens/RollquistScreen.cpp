/*
 * Shows the five dice, the hold and roll buttons and the score card, and keeps the logic's dice in
 * step with them. A die's sign carries its state: negative is free and may be rolled, positive is
 * held and counts for scoring. A click on roll locks the held dice and rolls the rest, while a
 * click on a score card cell only records the choice in m_ChosenCombo. For scoring,
 * UpdateScoreCard collects the combinations the held dice can cover, enables their buttons and
 * paints their cells. Build must find the logic before its first roll, since without one no die is
 * rolled.
 */
#include "game/screens/RollquistScreen.h"

#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/RollquistLogic.h"
#include "game/screens/PopupElements.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <strings.h>

#include <cstdio>
#include <string>

namespace
{
std::string RollquistName(const char* format, int32_t index)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

const char* RollquistScoreCardSet(int32_t combo)
{
    // The pictures are split over two sets: combinations 0 to 9 use the first, 10 and up the
    // second.
    return combo < 10 ? "multitexture_scorecard_01" : "multitexture_scorecard_02";
}

bool RollquistButtonTakesClicks(const C3DUIButton* button)
{
    if (!button)
        return false;
    // Being over or normal makes no difference here; only the hidden and the two disabled states
    // refuse a click.
    const int32_t state = button->GetState();
    return state != UIState::kHidden && state != UIState::kDisabled &&
           state != UIState::kDisabledOver;
}
} // namespace

CRollquistScreen::CRollquistScreen(CRollquistLogic* logic) : m_pLogic(logic) {}

CRollquistScreen::~CRollquistScreen() = default;

void CRollquistScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    // Destroy clears the group, so the next activation builds again, while a repeated one keeps
    // the screen as it is.
    if (flag && !m_pMainGroup)
        Build();
}

void CRollquistScreen::Build()
{
    CFairpickWorld* world = GetFairpickWorld();
    LoadCommonElements(world ? world->GetRenderContext() : nullptr, kMeshPath);
    C3DUIManager* manager = Get3DUIManager();
    if (!manager)
        return;
    m_pMainGroup = FindElementAs<C3DUIButtonGroup>(manager, "ButG_Main");
    // Without the main group the elements are looked up from the manager, so they can still be
    // shown. HandleClicks needs the group itself and then does nothing.
    const CBaseUIContainer* root = m_pMainGroup;
    if (!root)
        root = manager;
    // Set before RollUnheldDice below, which needs the logic. If another type of game runs, the
    // cast gives null and the constructor's logic stays.
    if (auto* running = dynamic_cast<CRollquistLogic*>(GetRunningLogic()))
        m_pLogic = running;
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    const int32_t downclick = world ? world->GetClickSoundCue(1) : -1;

    for (int32_t i = 0; i < kDice; ++i)
    {
        m_pDiceMovies[i] =
            FindElementAs<CUIMovie>(root, RollquistName("moviebox_dice_%02i", i).c_str());
        StopBoxMovie(m_pDiceMovies[i]);
        m_pHeldMarkers[i] =
            FindElementAs<CUIMovie>(root, RollquistName("moviebox_held_%02i", i).c_str());
        m_pHoldButtons[i] =
            FindElementAs<C3DUIButton>(root, RollquistName("but_hold_%02i", i).c_str());
        if (m_pHoldButtons[i])
        {
            m_pHoldButtons[i]->SetRolloverSoundById(rollover, false);
            m_pHoldButtons[i]->SetSelectSoundById(downclick, false);
        }
    }
    // The held movie is started once, in the first marker. Holding or releasing a die later only
    // shows or hides that die's marker.
    PlayBoxMovie(m_pHeldMarkers[0], kHeldMovie, true, 3);
    m_HeldCount = 0;
    for (CUIMovie* marker : m_pHeldMarkers)
        if (marker)
            marker->SetState(UIState::kHidden);
    // Every die is free at this point: five random faces show at the start.
    RollUnheldDice();

    m_pRollButton = FindElementAs<C3DUIButton>(root, "but_roll");
    if (m_pRollButton)
    {
        m_pRollButton->SetRolloverSoundById(rollover, false);
        m_pRollButton->SetSelectSoundById(FindSoundCue("dice_roll"), false);
    }
    for (int32_t i = 0; i < kCombos; ++i)
    {
        m_pScoreCardButtons[i] =
            FindElementAs<C3DUIButton>(root, RollquistName("but_scorecard_%02i", i).c_str());
        if (m_pScoreCardButtons[i])
        {
            m_pScoreCardButtons[i]->SetRolloverSoundById(rollover, false);
            m_pScoreCardButtons[i]->SetSelectSoundById(downclick, false);
        }
        m_pScoreCardNodes[i] =
            FindElementAs<CUINode>(root, RollquistName("scorecard_%02i", i).c_str());
    }
    m_pWinningsText = FindElementAs<C3DUITextField>(root, "textfield_score");
    m_pRollsText = FindElementAs<C3DUITextField>(root, "textfield_rolls");
    m_pTurnsText = FindElementAs<C3DUITextField>(root, "textfield_turns");
    m_pHintText = FindElementAs<C3DUITextField>(root, "textfield_description");
    m_pEffectsMovie = FindElementAs<CUIMovie>(root, "moviebox_effects_00");
    PlayBoxMovie(m_pEffectsMovie, "data/ui/bink/glow.bik", true, 3);
    m_pTitleMovie = FindElementAs<CUIMovie>(root, "moviebox_title");
    PlayBoxMovie(m_pTitleMovie, "data/ui/ingame/rollquist/bink/title_final_anim0.bik", true, 3);
    for (bool& flag : m_HeldFlags)
        flag = false;
}

void CRollquistScreen::Tick(float seconds)
{
    if (!Get3DUIManager() || !m_pLogic)
        return;
    // Passing false keeps the list of combinations and only repaints their cells, so the cell
    // under the pointer lights up.
    if (m_pLogic->GetPhase() == CRollquistLogic::kPhaseChoose)
        UpdateScoreCard(false);
    CFairpickScreen::Tick(seconds);
    HandleClicks();
}

void CRollquistScreen::HandleClicks()
{
    if (!m_pMainGroup)
        return;
    std::vector<std::string> names;
    m_pMainGroup->CollectSelectedNames(names);
    // At most one recognised click is handled per Tick: each match returns.
    for (const std::string& name : names)
    {
        if (m_pRollButton && strcasecmp(name.c_str(), "but_roll") == 0)
        {
            // Setting a state takes the button out of its selected state, so the same click is not
            // collected again on the next Tick.
            m_pRollButton->SetState(UIState::kOver);
            // Locking comes before the roll, so a die held for this roll can no longer be released
            // after it.
            LockHeldDice();
            if (RollUnheldDice())
                m_bRollPressed = true;
            return;
        }
        for (int32_t i = 0; i < kDice; ++i)
            if (m_pHoldButtons[i] &&
                strcasecmp(name.c_str(), RollquistName("but_hold_%02i", i).c_str()) == 0)
            {
                m_pHoldButtons[i]->SetState(UIState::kNormal);
                ToggleDieHold(i);
                m_pHoldButtons[i]->UpdateHoverState();
                return;
            }
        for (int32_t i = 0; i < kCombos; ++i)
            if (m_pScoreCardButtons[i] &&
                strcasecmp(name.c_str(), RollquistName("but_scorecard_%02i", i).c_str()) == 0)
            {
                m_pScoreCardButtons[i]->SetState(UIState::kOver);
                // Only noted here; this method neither scores the combination nor checks that it
                // is available.
                m_ChosenCombo = int8_t(i);
                return;
            }
    }
}

void CRollquistScreen::Destroy()
{
    for (int32_t i = 0; i < kDice; ++i)
    {
        // The movies are stopped before their pointers are cleared.
        StopBoxMovie(m_pDiceMovies[i]);
        StopBoxMovie(m_pHeldMarkers[i]);
        m_pDiceMovies[i] = nullptr;
        m_pHeldMarkers[i] = nullptr;
        m_pHoldButtons[i] = nullptr;
    }
    StopBoxMovie(m_pEffectsMovie);
    StopBoxMovie(m_pTitleMovie);
    m_pEffectsMovie = nullptr;
    m_pTitleMovie = nullptr;
    for (int32_t i = 0; i < kCombos; ++i)
    {
        m_pScoreCardButtons[i] = nullptr;
        m_pScoreCardNodes[i] = nullptr;
    }
    m_pRollButton = nullptr;
    m_pWinningsText = nullptr;
    m_pRollsText = nullptr;
    m_pTurnsText = nullptr;
    m_pHintText = nullptr;
    m_pMainGroup = nullptr;
    m_pLogic = nullptr;
    CFairpickScreen::Destroy();
}

bool CRollquistScreen::IsDieFlagged(int32_t die) const
{
    // True only for a die held since the last roll: LockHeldDice lowers the flag although the die
    // stays held.
    return die >= 0 && die < kDice && m_HeldFlags[die];
}

C3DUIButton* CRollquistScreen::GetHoldButton(int32_t die) const
{
    // This and the four getters like it return null for an index out of range as well as for an
    // element the mesh lacks, so callers have one case to test.
    return die >= 0 && die < kDice ? m_pHoldButtons[die] : nullptr;
}

C3DUIButton* CRollquistScreen::GetScoreCardButton(int32_t combo) const
{
    return combo >= 0 && combo < kCombos ? m_pScoreCardButtons[combo] : nullptr;
}

CUINode* CRollquistScreen::GetScoreCardNode(int32_t combo) const
{
    return combo >= 0 && combo < kCombos ? m_pScoreCardNodes[combo] : nullptr;
}

CUIMovie* CRollquistScreen::GetDieMovie(int32_t die) const
{
    return die >= 0 && die < kDice ? m_pDiceMovies[die] : nullptr;
}

CUIMovie* CRollquistScreen::GetHeldMarker(int32_t die) const
{
    return die >= 0 && die < kDice ? m_pHeldMarkers[die] : nullptr;
}

void CRollquistScreen::SetButtonState(C3DUIButton* button, int32_t state)
{
    if (!button)
        return;
    // The state is set first and the hover look is updated from it afterwards.
    button->SetState(state);
    button->UpdateHoverState();
}

void CRollquistScreen::SetComboFrame(int32_t combo, int32_t frame)
{
    if (CUINode* node = GetScoreCardNode(combo))
        node->SetMultiTextureFrame(RollquistScoreCardSet(combo), uint32_t(frame), false);
}

void CRollquistScreen::ToggleDieHold(int32_t die)
{
    if (!m_pLogic || die < 0 || die >= kDice)
        return;
    // Holding and releasing both flip the sign: a free die with face 3 is -3, becomes 3 when held
    // and -3 again when released. The face itself never changes here.
    const int8_t value = m_pLogic->GetDie(die);
    if (m_HeldFlags[die])
    {
        m_HeldFlags[die] = false;
        --m_HeldCount;
        m_pLogic->SetDie(die, int8_t(-value));
        if (m_pHeldMarkers[die])
            m_pHeldMarkers[die]->SetState(UIState::kHidden);
        return;
    }
    // A die locked by an earlier roll has a positive value but no flag. It gets past the release
    // branch and is refused here, so it stays held.
    if (!m_pHoldButtons[die] || value >= 0)
        return;
    m_HeldFlags[die] = true;
    ++m_HeldCount;
    m_pLogic->SetDie(die, int8_t(-value));
    if (m_pHeldMarkers[die])
        m_pHeldMarkers[die]->SetState(UIState::kNormal);
}

bool CRollquistScreen::AreAllDiceIdle() const
{
    // A die whose clip never started counts as idle; otherwise a movie that failed to start would
    // keep the dice busy for good.
    for (int32_t i = 0; i < kDice; ++i)
        if (m_DieClipStarted[i] && !IsBoxMovieFinished(m_pDiceMovies[i]))
            return false;
    return true;
}

void CRollquistScreen::DisableHoldButtons()
{
    for (C3DUIButton* button : m_pHoldButtons)
        SetButtonState(button, UIState::kDisabled);
}

void CRollquistScreen::EnableHoldButtons()
{
    if (!m_pLogic)
        return;
    // Only free dice get their button back. Locked dice have positive values and keep their
    // disabled buttons.
    for (int32_t i = 0; i < kDice; ++i)
        if (m_pLogic->GetDie(i) < 0)
            SetButtonState(m_pHoldButtons[i], UIState::kNormal);
}

void CRollquistScreen::DisableRollButton()
{
    SetButtonState(m_pRollButton, UIState::kDisabled);
}

void CRollquistScreen::EnableRollButton()
{
    SetButtonState(m_pRollButton, UIState::kNormal);
}

void CRollquistScreen::DisableScoreCardButtons()
{
    for (C3DUIButton* button : m_pScoreCardButtons)
        SetButtonState(button, UIState::kDisabled);
}

void CRollquistScreen::DisableAllButtons()
{
    // Unlike the separate disable methods, this sets the states without updating the hover look.
    for (C3DUIButton* button : m_pHoldButtons)
        if (button)
            button->SetState(UIState::kDisabled);
    if (m_pRollButton)
        m_pRollButton->SetState(UIState::kDisabled);
    for (C3DUIButton* button : m_pScoreCardButtons)
        if (button)
            button->SetState(UIState::kDisabled);
}

void CRollquistScreen::ClearDieHolds()
{
    // Resets only the count and the markers. The held flags and the signs of the dice are left as
    // they are.
    m_HeldCount = 0;
    for (CUIMovie* marker : m_pHeldMarkers)
        if (marker)
            marker->SetState(UIState::kHidden);
}

void CRollquistScreen::ShowWinnings(float amount)
{
    WriteFieldMoney(m_pWinningsText, amount);
}

void CRollquistScreen::ShowRollsRemaining()
{
    // Counts the rolls already made out of three: 0 gives "3 rolls remaining", 1 gives 2, and 2
    // has its own text for the singular. After the third roll the field is empty.
    const int32_t rolls = m_pLogic ? m_pLogic->GetRolls() : 0;
    char text[32] = "";
    if (rolls == 2)
        std::snprintf(text, sizeof(text), "1 roll remaining");
    else if (rolls != 3)
        std::snprintf(text, sizeof(text), "%i rolls remaining", 3 - rolls);
    WriteFieldText(m_pRollsText, text);
}

void CRollquistScreen::UpdateTurnsText()
{
    const int32_t turn = m_pLogic ? m_pLogic->GetTurn() : 0;
    char text[48];
    // Turns count from 0 in blocks of four: turn 0 shows 4, turn 3 shows 1 and turn 4 shows 4
    // again. Turns 16 to 19 form the last block and count down to the end of the game.
    std::snprintf(text, sizeof(text), turn <= 15 ? "Turns to offer: %i" : "Turns to game end: %i",
                  4 - turn % 4);
    WriteFieldText(m_pTurnsText, text);
}

void CRollquistScreen::UpdateHintText()
{
    if (!m_pLogic)
        return;
    // The dice are held with the Hold buttons under them, and a turn is
    // scored before its last roll only with all five held.
    const char* text = "";
    if (m_pLogic->GetPhase() == CRollquistLogic::kPhaseChoose)
        text = "Click a green cell of the score card";
    else if (m_pLogic->GetPhase() == CRollquistLogic::kPhaseRollOrHold)
        text = m_pLogic->GetRolls() == 0 ? "Click roll to roll all the dice"
                                         : "Hold dice to keep them; hold all five to score";
    WriteFieldText(m_pHintText, text);
}

void CRollquistScreen::ShowUnholdHint()
{
    WriteFieldText(m_pHintText, "Unhold a Die to continue");
}

void CRollquistScreen::RefreshScoreCard()
{
    // Paints every cell as used or open, also those shown as available; UpdateScoreCard has to run
    // again to light them.
    for (int32_t i = 0; i < kCombos; ++i)
        SetComboFrame(i, m_pLogic && m_pLogic->IsUsed(i) ? kFrameUsed : kFrameOpen);
}

bool CRollquistScreen::UpdateScoreCard(bool recompute)
{
    if (!m_pLogic)
        return false;
    // Pass true after the dice change: the list is collected first, then its buttons are enabled.
    // The result tells whether at least one combination can be scored.
    if (recompute)
    {
        CollectAvailableCombinations();
        EnableAvailableCombinations();
    }
    if (m_Available.empty())
        return false;
    for (uint8_t combo : m_Available)
    {
        C3DUIButton* button = m_pScoreCardButtons[combo];
        // A combination with no button or no cell is skipped but still counts as available in the
        // result.
        if (!button || !m_pScoreCardNodes[combo])
            continue;
        SetComboFrame(combo,
                      button->GetState() == UIState::kOver ? kFrameAvailableOver : kFrameAvailable);
    }
    return true;
}

bool CRollquistScreen::CanReleaseAnyDie() const
{
    // Dice locked by an earlier roll have no flag, so only holds made since then can count, and
    // only if their button can be clicked.
    for (int32_t i = 0; i < kDice; ++i)
        if (m_HeldFlags[i] && RollquistButtonTakesClicks(m_pHoldButtons[i]))
            return true;
    return false;
}

void CRollquistScreen::LockHeldDice()
{
    for (int32_t i = 0; i < kDice; ++i)
    {
        if (!m_HeldFlags[i])
            continue;
        // Only the flag goes. The die's value stays positive, so RollUnheldDice passes over it and
        // it still scores, and m_HeldCount still includes it.
        m_HeldFlags[i] = false;
        if (m_pHoldButtons[i])
            m_pHoldButtons[i]->SetState(UIState::kDisabled);
    }
}

void CRollquistScreen::RollDie(int32_t die)
{
    if (!m_pLogic || !GetDieMovie(die))
        return;
    const int8_t face = CRollquistLogic::DrawFace();
    // The face is stored only if its movie started, so the logic does not get a face the player
    // cannot see. It is stored negative, as a free die: a 4 becomes -4.
    m_DieClipStarted[die] = PlayBoxMovie(m_pDiceMovies[die], kFaceMovies[face], false, 3);
    if (m_DieClipStarted[die])
        m_pLogic->SetDie(die, int8_t(-face));
}

bool CRollquistScreen::RollUnheldDice()
{
    if (!m_pLogic)
        return false;
    for (int32_t i = 0; i < kDice; ++i)
        if (m_pLogic->GetDie(i) < 0)
            RollDie(i);
    // Reports that there was a logic to roll for, not that a die was rolled; with all five held it
    // is still true.
    return true;
}

void CRollquistScreen::CollectAvailableCombinations()
{
    m_Available.clear();
    if (!m_pLogic)
        return;
    // Indexed by face, with entry 0 unused. Free dice are negative and are not counted.
    int32_t counts[7] = {};
    for (int32_t i = 0; i < kDice; ++i)
    {
        const int8_t value = m_pLogic->GetDie(i);
        if (value >= 1 && value <= 6)
            ++counts[value];
    }
    // Faces 1 to 4 are the colours and 6 is wild; face 5 helps no combination. Held dice 1, 1, 4,
    // 5 and 6 pass on two blue, one red and one wild.
    FindAvailableCombinations(m_Available, counts[1], counts[2], counts[3], counts[4], counts[6]);
}

void CRollquistScreen::FindAvailableCombinations(std::vector<uint8_t>& list, int32_t blue,
                                                 int32_t purple, int32_t yellow, int32_t red,
                                                 int32_t wild) const
{
    for (int32_t i = 0; i < kCombos; ++i)
    {
        const CRollquistLogic::CCombo& combo = CRollquistLogic::kCombos[i];
        // Combinations already used are left out, and the rest are added in ascending order. The
        // list is not cleared here, so the caller must empty it first.
        if (CanCoverCombination(combo.need[0], combo.need[1], combo.need[2], combo.need[3], blue,
                                purple, yellow, red, wild) &&
            !(m_pLogic && m_pLogic->IsUsed(i)))
            list.push_back(uint8_t(i));
    }
}

bool CRollquistScreen::CanCoverCombination(int32_t needBlue, int32_t needPurple, int32_t needYellow,
                                           int32_t needRed, int32_t blue, int32_t purple,
                                           int32_t yellow, int32_t red, int32_t wild)
{
    const CRollquistLogic::CCombo combo = {
        {uint8_t(needBlue), uint8_t(needPurple), uint8_t(needYellow), uint8_t(needRed)}};
    // Same colour order as the needs above: blue, purple, yellow, red. CanCover compares the two
    // by position, so they must be changed together.
    const int32_t counts[4] = {blue, purple, yellow, red};
    return CRollquistLogic::CanCover(combo, counts, wild);
}

void CRollquistScreen::EnableAvailableCombinations()
{
    if (!m_pLogic)
        return;
    // Everything is disabled first and the available cells are enabled after; the other way round
    // would switch them off again. This relies on m_Available, so CollectAvailableCombinations
    // must run before it.
    DisableScoreCardButtons();
    for (uint8_t combo : m_Available)
        SetButtonState(m_pScoreCardButtons[combo], UIState::kNormal);
}
