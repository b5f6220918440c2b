/*
 * Runs a weighing puzzle in which the player moves bars between a table and a pan until they equal
 * a randomly drawn hidden weight. Build finds the mesh elements and freezes the beam; SetUpRound
 * must follow it to fill the bar weights and draw the target. The pan array holds bar indices,
 * which m_BarWeights turns into weights for both the sums and the display. Tick notices a changed
 * pan total, sends the beam towards a computed stop time, halts it there and writes the reading.
 * Clicks are handled last in a tick, so they reach the beam on the next one.
 */
#include "game/screens/WeightAndSeeScreen.h"

#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/WeightAndSeeLogic.h"
#include "game/screens/PopupElements.h"
#include "mesh/AnimationInfo.h"
#include "mesh/MeshInstance.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Indexed by bar number. GetWeightFrame searches this table by value, so the weights must stay
// distinct, and below 128 because ShowBarWeight reads a set top bit as an empty slot.
const uint8_t kWeightBarWeights[CWeightAndSeeScreen::kBarCount] = {1,  3,  5,  7,  11, 13,
                                                                   17, 19, 23, 29, 31, 37};
// Bars in the gold case by round index.
const int32_t kWeightCaseBars[6] = {3, 4, 5, 6, 6, 7};

// Formats an element name from its index: "but_%02i" with 3 gives "but_03". The string is returned
// by value, so a c_str() taken from it lasts only until the end of the calling expression.
std::string WeightName(const char* format, int32_t index)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// Lets callers pass elements that the mesh lacks; a null one is skipped.
void SetWeightState(C3DUIElement* element, int32_t state)
{
    if (element)
        element->SetState(state);
}
} // namespace

CWeightAndSeeScreen::CWeightAndSeeScreen(CWeightAndSeeLogic* logic) : m_pLogic(logic) {}

CWeightAndSeeScreen::~CWeightAndSeeScreen() = default;

// The frames lie in rows of six of which the first three are used, so bar k maps to row k / 3,
// column k % 3. Weight 19 is bar 7 and gives 6 * 2 + 1 = 13. The fallback 0 is also the frame of
// weight 1.
uint32_t CWeightAndSeeScreen::GetWeightFrame(int32_t weight)
{
    for (int32_t k = 0; k < kBarCount; ++k)
        if (kWeightBarWeights[k] == weight)
            return uint32_t(6 * (k / 3) + k % 3);
    return 0;
}

int32_t CWeightAndSeeScreen::GetStandardWeight(int32_t bar)
{
    return bar >= 0 && bar < kBarCount ? kWeightBarWeights[bar] : 0;
}

// Unlike the fixed table, this is the weight in play, which is 0 between Build and SetUpRound.
int32_t CWeightAndSeeScreen::GetBarWeight(int32_t bar) const
{
    return bar >= 0 && bar < kBarCount ? m_BarWeights[bar] : 0;
}

// Returns a bar index, not a weight. A slot out of range reads the same as an empty one.
uint8_t CWeightAndSeeScreen::GetPanBar(int32_t slot) const
{
    return slot >= 0 && slot < kPanSlots ? m_Pan[slot] : kEmpty;
}

// Null for an index out of range, and also before Build, after Destroy or when the mesh has no
// such button.
C3DUIButton* CWeightAndSeeScreen::GetBarButton(int32_t bar) const
{
    return bar >= 0 && bar < kBarCount ? m_pBarButtons[bar] : nullptr;
}

C3DUIButton* CWeightAndSeeScreen::GetPanButton(int32_t slot) const
{
    return slot >= 0 && slot < kPanSlots ? m_pPanButtons[slot] : nullptr;
}

CUINode* CWeightAndSeeScreen::GetBarNode(int32_t bar) const
{
    return bar >= 0 && bar < kBarCount ? m_pBarNodes[bar] : nullptr;
}

CUINode* CWeightAndSeeScreen::GetPanNode(int32_t slot) const
{
    return slot >= 0 && slot < kPanSlots ? m_pPanNodes[slot] : nullptr;
}

void CWeightAndSeeScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag)
        Build();
}

void CWeightAndSeeScreen::Build()
{
    CFairpickWorld* world = GetFairpickWorld();
    LoadCommonElements(world ? world->GetRenderContext() : nullptr, kMeshPath);
    SetClearBeforeDrawing(true);
    C3DUIButtonGroup* group = GetGameGroup();
    if (!group)
        return;
    // A running game of the right type replaces the logic given to the constructor; otherwise the
    // pointer stays as it was.
    if (auto* running = dynamic_cast<CWeightAndSeeLogic*>(GetRunningLogic()))
        m_pLogic = running;

    m_pBeam = FindElementAs<CUINode>(group, "node_scales");
    if (m_pBeam)
    {
        // The beam rests with the gold case's side down and stays wherever
        // a swing stops.
        CMeshInstance* node = m_pBeam->GetMeshInstance();
        // Nothing queued may replace the swing on the node's next tick.
        m_pBeam->QueueTransition("", false, 1.0f, false);
        m_pBeam->QueueAnimation("", false, 1.0f, false);
        const CAnimationSequence* swing = node && node->m_pAnimInfo
                                              ? node->m_pAnimInfo->FindSequence("right_left", false)
                                              : nullptr;
        m_pBeam->PlayAnimationByName("right_left", swing ? swing->m_Duration : 0.0f, 0.2f, 1, 1.0f);
        // The swing is started only to make it the current animation, then held at speed zero.
        // SetScaleTarget later gives it a speed, and UpdateScaleMotion takes that speed away
        // again.
        if (node)
            node->SetCurrentAnimSpeed(0.0f);
        m_pBeam->SetAutoIdle(false);
    }

    const int32_t rollover = FindSoundCue("wgt_rollover");
    const int32_t select = world ? world->GetClickSoundCue(1) : -1;
    for (int32_t k = 0; k < kPanSlots; ++k)
    {
        m_pPanNodes[k] = FindElementAs<CUINode>(group, WeightName("node_stack_%02i", k).c_str());
        m_pPanButtons[k] =
            FindElementAs<C3DUIButton>(group, WeightName("but_scale_%02i", k).c_str());
    }
    for (int32_t i = 0; i < kBarCount; ++i)
    {
        m_pBarNodes[i] = FindElementAs<CUINode>(group, WeightName("node_bar_%02i", i).c_str());
        m_pBarButtons[i] = FindElementAs<C3DUIButton>(group, WeightName("but_%02i", i).c_str());
        // The weights stay zero until SetUpRound, so a pan filled before that would weigh nothing.
        m_BarWeights[i] = 0;
    }
    for (C3DUIButton* button : m_pBarButtons)
        if (button)
        {
            button->SetRolloverSoundById(rollover, false);
            button->SetSelectSoundById(select, false);
        }
    for (C3DUIButton* button : m_pPanButtons)
        if (button)
        {
            button->SetRolloverSoundById(rollover, false);
            button->SetSelectSoundById(select, false);
        }

    m_pGuessesText = FindElementAs<C3DUITextField>(group, "textfield_guesses");
    m_pRoundText = FindElementAs<C3DUITextField>(group, "textfield_Rounds");
    m_pReadingText = FindElementAs<C3DUITextField>(group, "textfield_Weight");
    for (C3DUITextField* field : {m_pGuessesText, m_pRoundText, m_pReadingText})
        WriteFieldText(field, "");

    PlayBoxMovie(FindElementAs<CUIMovie>(group, "moviebox_00"), "data/ui/bink/glow.bik", true, 3);
    const char* const highlights[5] = {"node_hilight_green", "node_hilight_yellow",
                                       "node_hilight_red", "node_hilight_upper",
                                       "node_hilight_lower"};
    for (int32_t i = 0; i < 5; ++i)
    {
        m_pHighlights[i] = FindElementAs<CUINode>(group, highlights[i]);
        // Only the three colours that show a result are hidden here; the upper and lower lights
        // keep their state from the mesh until a reading or HideBalanceHighlights hides them.
        if (i < 3)
            SetWeightState(m_pHighlights[i], UIState::kHidden);
    }
    PlayBoxMovie(FindElementAs<CUIMovie>(group, "moviebox_title"),
                 "data/ui/ingame/weightandsee/bink/Weightandsee_TitleAnim0.bik", true, 3);
}

// Draws the hidden weight as the sum of distinct bars. In round index 0 three bars are drawn, for
// example 1 + 11 + 29 = 41. Without a logic, or with an index outside 0 to 5, two are drawn. The
// pan and the beam are left alone.
void CWeightAndSeeScreen::SetUpRound()
{
    m_GoldCaseWeight = 0.0f;
    for (int32_t i = 0; i < kBarCount; ++i)
        m_BarWeights[i] = kWeightBarWeights[i];
    const int32_t round = m_pLogic ? m_pLogic->m_RoundIndex : -1;
    const int32_t count = round >= 0 && round < 6 ? kWeightCaseBars[round] : 2;
    std::vector<int32_t> left;
    for (int32_t i = 0; i < kBarCount; ++i)
        left.push_back(i);
    for (int32_t n = 0; n < count; ++n)
    {
        const size_t p = size_t(EngineRand()) % left.size();
        m_GoldCaseWeight += float(m_BarWeights[left[p]]);
        // Removing the drawn index keeps a bar from being counted twice. At most seven of the
        // twelve are drawn, so the list never runs empty and the modulo above never divides by
        // zero.
        left.erase(left.begin() + std::ptrdiff_t(p));
    }
}

void CWeightAndSeeScreen::ShowAllBarWeights()
{
    for (int32_t i = 0; i < kBarCount; ++i)
        if (m_pBarNodes[i])
            m_pBarNodes[i]->SetMultiTextureFrame(kBarFrames, GetWeightFrame(m_BarWeights[i]),
                                                 false);
}

// Refreshes only the pan's own nodes. The frames of the bars on the table and the states of the
// pan buttons keep showing the old pan until they are refreshed separately.
void CWeightAndSeeScreen::ClearPan()
{
    for (uint8_t& slot : m_Pan)
        slot = kEmpty;
    ShowPanSlots();
}

void CWeightAndSeeScreen::ShowBarWeight(CUINode* node, uint8_t weight, bool show)
{
    if (!node)
        return;
    // kEmpty is 255, which becomes -1 as a signed byte, while the heaviest bar is 37, so the sign
    // alone tells an empty slot from a weight.
    if (int8_t(weight) < 0)
    {
        if (show)
            node->SetState(UIState::kHidden);
        return;
    }
    if (show)
        node->SetState(UIState::kNormal);
    node->SetMultiTextureFrame(kBarFrames, GetWeightFrame(weight), false);
}

// Slots hold bar indices, so each is looked up in m_BarWeights first; kEmpty is passed through
// unchanged because it would index past that array.
void CWeightAndSeeScreen::ShowPanSlots()
{
    for (int32_t k = 0; k < kPanSlots; ++k)
        ShowBarWeight(m_pPanNodes[k], m_Pan[k] == kEmpty ? kEmpty : m_BarWeights[m_Pan[k]], true);
}

bool CWeightAndSeeScreen::IsOnPan(int32_t bar) const
{
    // The test against kEmpty matters when the caller passes 255, which would otherwise match an
    // empty slot.
    for (uint8_t slot : m_Pan)
        if (slot != kEmpty && slot == bar)
            return true;
    return false;
}

// Gives each bar its weight frame first, then overwrites those on the pan, so a bar just taken off
// gets its number back. A missing node ends the loop with false, and later bars then keep their
// weight frames even if they are on the pan.
bool CWeightAndSeeScreen::RefreshBarFrames()
{
    ShowAllBarWeights();
    for (int32_t i = 0; i < kBarCount; ++i)
    {
        if (!m_pBarNodes[i])
            return false;
        if (IsOnPan(i))
            m_pBarNodes[i]->SetMultiTextureFrame(kBarFrames, kOnPanFrame, false);
    }
    return true;
}

// Hides the buttons of empty slots. A selected button drops to the over state, which clears the
// click but keeps the pointer's highlight; any other state, over included, becomes normal.
void CWeightAndSeeScreen::UpdatePanButtons()
{
    for (int32_t k = 0; k < kPanSlots; ++k)
    {
        C3DUIButton* button = m_pPanButtons[k];
        if (!button)
            continue;
        if (m_Pan[k] == kEmpty)
            button->SetState(UIState::kHidden);
        else if (button->GetState() == UIState::kSelected ||
                 button->GetState() == UIState::kSelectedOver)
            button->SetState(UIState::kOver);
        else
            button->SetState(UIState::kNormal);
    }
}

// Puts the bar in the first empty slot and returns false when all six are taken. The index must be
// from 0 to 11 and not already on the pan: neither is checked here, and Tick asks IsOnPan first.
bool CWeightAndSeeScreen::AddToPan(int32_t bar)
{
    for (uint8_t& slot : m_Pan)
    {
        if (slot != kEmpty)
            continue;
        slot = uint8_t(bar);
        ShowPanSlots();
        RefreshBarFrames();
        UpdatePanButtons();
        return true;
    }
    return false;
}

bool CWeightAndSeeScreen::RemoveFromPan(int32_t bar)
{
    // This also turns away kEmpty, which would otherwise match the first empty slot and count as a
    // removal.
    if (bar < 0 || bar >= kBarCount)
        return false;
    for (int32_t k = 0; k < kPanSlots; ++k)
    {
        if (m_Pan[k] != bar)
            continue;
        // Later bars move down one slot so that the pan has no gaps: 2, 5, 8 without 5 becomes 2,
        // 8, and the last slot is emptied.
        for (int32_t j = k; j + 1 < kPanSlots; ++j)
            m_Pan[j] = m_Pan[j + 1];
        m_Pan[kPanSlots - 1] = kEmpty;
        ShowPanSlots();
        UpdatePanButtons();
        RefreshBarFrames();
        return true;
    }
    return false;
}

int32_t CWeightAndSeeScreen::GetPanWeight() const
{
    int32_t weight = 0;
    for (uint8_t slot : m_Pan)
        if (slot != kEmpty && slot < kBarCount)
            weight += m_BarWeights[slot];
    return weight;
}

// Works out where in the swing the beam must stop and starts it moving. The middle of the
// animation is balance, its end an empty pan and its start an overloaded one. An unchanged weight
// is ignored unless forced, and false means that nothing was started.
bool CWeightAndSeeScreen::SetScaleTarget(float panWeight, bool force)
{
    if ((panWeight == m_LastPanWeight && !force) || !m_pBeam)
        return false;
    CMeshInstance* node = m_pBeam->GetMeshInstance();
    if (!node)
        return false;
    // Added weight runs the animation backwards, towards the pan's side, and removed weight runs
    // it forwards. The initial last weight of 500 makes the first call with an empty pan run
    // forwards.
    node->SetCurrentAnimSpeed(m_LastPanWeight < panWeight ? -kSwingSpeed : kSwingSpeed);
    m_LastPanWeight = panWeight;
    const float gold = m_GoldCaseWeight;
    const float length = node->GetCurrentSequenceLength();
    const float half = length * 0.5f;
    const float push = half * 0.25f;
    // Equal weights match neither branch below and keep this middle position.
    float stop = half;
    if (gold > panWeight && panWeight == 0.0f)
        stop = length;
    else if (gold > panWeight)
    {
        stop = length - half * (panWeight / gold);
        // Pushes the stop away from the middle so that a near miss does not look balanced. With
        // length 2, gold 40 and pan 39, the stop of 1.025 moves to about 1.271.
        stop = stop + (half + 0.01f - (stop - half)) * push;
        if (stop >= length)
            stop = length;
    }
    else if (gold < panWeight)
    {
        stop = half * (gold / panWeight);
        // The same correction on the heavy side. With length 2, gold 20 and pan 40, the stop of
        // 0.5 moves to 0.4975.
        stop = stop - push * (stop + 0.01f - (half - stop));
        if (stop <= 0.0f)
            stop = 0.0f;
    }
    m_StopTime = stop;
    return true;
}

// The beam counts as arrived once it has reached or passed the stop time in its direction of
// travel, since a tick can step over the exact value. A speed of zero means it is at rest, so the
// reading is written once per swing.
void CWeightAndSeeScreen::UpdateScaleMotion()
{
    CMeshInstance* node = m_pBeam ? m_pBeam->GetMeshInstance() : nullptr;
    if (!node)
        return;
    const float speed = node->GetCurrentAnimSpeed();
    if (speed == 0.0f)
        return;
    const float time = node->GetCurrentAnimTime();
    if ((speed > 0.0f && time >= m_StopTime) || (speed < 0.0f && time <= m_StopTime))
    {
        node->SetCurrentAnimSpeed(0.0f);
        ShowScaleReading(GetPanWeight());
    }
}

void CWeightAndSeeScreen::ShowScaleReading(int32_t panWeight)
{
    if (!m_pReadingText || !m_pHighlights[0] || !m_pHighlights[1] || !m_pHighlights[2])
        return;
    // Hides all five lights, so a new reading also clears the upper and lower lights of a balance.
    for (CUINode* highlight : m_pHighlights)
        SetWeightState(highlight, UIState::kHidden);
    const float w = float(panWeight);
    const float gold = m_GoldCaseWeight;
    const char* text = "Weight Matched";
    CUINode* lit = m_pHighlights[0];
    if (w > gold)
    {
        // Exactly double is still plain heavy: with gold 40, 80 reads "Heavy" and 81 "Much
        // Heavier".
        const bool much = w > 2.0f * gold;
        text = much ? "Much Heavier" : "Heavy";
        lit = much ? m_pHighlights[2] : m_pHighlights[1];
    }
    else if (w < gold)
    {
        // Exactly half is still plain lighter: with gold 40, 20 reads "Lighter" and 19 "Much
        // Lighter".
        const bool much = 2.0f * w < gold;
        text = much ? "Much Lighter" : "Lighter";
        lit = much ? m_pHighlights[2] : m_pHighlights[1];
    }
    lit->SetState(UIState::kNormal);
    WriteFieldText(m_pReadingText, text);
}

// A negative count is shown as 0.
void CWeightAndSeeScreen::ShowGuessesLeft(int8_t left)
{
    char text[32];
    std::snprintf(text, sizeof(text), "Guesses: %i", left > 0 ? int32_t(left) : 0);
    WriteFieldText(m_pGuessesText, text);
}

void CWeightAndSeeScreen::ShowRound(int8_t round)
{
    char text[32];
    std::snprintf(text, sizeof(text), "Round %i", round > 0 ? int32_t(round) : 0);
    WriteFieldText(m_pRoundText, text);
}

// Bars under the pointer keep their over state, even when they were disabled meanwhile; all other
// bars become normal. Pan buttons go through UpdatePanButtons, so empty slots stay hidden.
void CWeightAndSeeScreen::EnableAllButtons()
{
    UpdatePanButtons();
    for (C3DUIButton* button : m_pBarButtons)
        if (button)
            button->SetState(button->GetState() == UIState::kOver ||
                                     button->GetState() == UIState::kDisabledOver
                                 ? UIState::kOver
                                 : UIState::kNormal);
}

void CWeightAndSeeScreen::DisableAllButtons()
{
    for (C3DUIButton* button : m_pPanButtons)
        SetWeightState(button, UIState::kDisabled);
    for (C3DUIButton* button : m_pBarButtons)
        SetWeightState(button, UIState::kDisabled);
}

// True only when a target is set, the totals match and the beam has come to rest. Comparing floats
// for equality works because drawn targets and pan totals are sums of small whole numbers.
bool CWeightAndSeeScreen::IsBalanced() const
{
    if (m_GoldCaseWeight == 0.0f || float(GetPanWeight()) != m_GoldCaseWeight || !m_pBeam)
        return false;
    const CMeshInstance* node = m_pBeam->GetMeshInstance();
    if (!node || node->GetCurrentAnimSpeed() != 0.0f)
        return false;
    const float length = node->GetCurrentSequenceLength();
    if (length <= 0.0f)
        return false;
    // Equal weights at zero speed are not enough: just after the last bar is placed, the beam
    // still rests in its old pose until the next tick starts the swing. With length 2 the accepted
    // times run from 0.9 to 1.1.
    const float position = node->GetCurrentAnimTime() / length;
    return position >= 0.45f && position <= 0.55f;
}

// Lights green, upper and lower together, or none of them if one is missing.
void CWeightAndSeeScreen::ShowBalanceHighlights()
{
    if (!m_pHighlights[0] || !m_pHighlights[3] || !m_pHighlights[4])
        return;
    for (int32_t i : {0, 3, 4})
        m_pHighlights[i]->SetState(UIState::kNormal);
}

void CWeightAndSeeScreen::HideBalanceHighlights()
{
    if (!m_pHighlights[0] || !m_pHighlights[3] || !m_pHighlights[4])
        return;
    for (int32_t i : {0, 3, 4})
        if (m_pHighlights[i]->GetState() != UIState::kHidden)
            m_pHighlights[i]->SetState(UIState::kHidden);
}

// The cue is played through the logic, so without one moves are silent.
void CWeightAndSeeScreen::PlayMoveCue(const char* name)
{
    if (m_pLogic)
        m_pLogic->PlayEffectCue(FindSoundCue(name), true);
}

void CWeightAndSeeScreen::Tick(float seconds)
{
    C3DUIButtonGroup* group = GetGameGroup();
    if (!group)
        return;
    const int32_t weight = GetPanWeight();
    // Compares with the weight last sent to the beam, so one change of the pan starts one swing,
    // even if it happened outside Tick.
    if (float(weight) != m_LastPanWeight && m_pBeam)
        SetScaleTarget(float(weight), false);
    UpdateScaleMotion();
    CFairpickScreen::Tick(seconds);

    std::vector<std::string> selected;
    group->CollectSelectedNames(selected);
    const int32_t limit = m_pLogic ? m_pLogic->GetWeighingLimit() : 0;
    for (const std::string& name : selected)
    {
        for (int32_t i = 0; i < kBarCount; ++i)
        {
            if (strcasecmp(name.c_str(), WeightName("but_%02i", i).c_str()) != 0)
                continue;
            // Takes the button out of its selected state whether or not the move succeeds, for
            // instance when the pan is full.
            SetWeightState(m_pBarButtons[i], UIState::kOver);
            bool moved = false;
            if (IsOnPan(i))
            {
                moved = RemoveFromPan(i);
                if (moved)
                    PlayMoveCue("wgt_scale_move");
            }
            else
            {
                moved = AddToPan(i);
                if (moved)
                {
                    PlayMoveCue("wgt_add_block");
                    PlayMoveCue("wgt_scale_move");
                }
            }
            if (m_pLogic)
            {
                // A click that moved nothing costs no weighing, but the count is written again
                // either way.
                if (moved)
                    ++m_pLogic->m_WeighingsUsed;
                ShowGuessesLeft(int8_t(limit - m_pLogic->m_WeighingsUsed));
            }
        }
        for (int32_t j = 0; j < kPanSlots; ++j)
        {
            if (strcasecmp(name.c_str(), WeightName("but_scale_%02i", j).c_str()) != 0)
                continue;
            // The slot is turned into its bar index, because RemoveFromPan looks for a bar and not
            // for a slot.
            RemoveFromPan(m_Pan[j]);
            if (m_pLogic)
            {
                ++m_pLogic->m_WeighingsUsed;
                ShowGuessesLeft(int8_t(limit - m_pLogic->m_WeighingsUsed));
            }
            UpdatePanButtons();
            // Removing a bar shifts the later ones down, so other slot names collected this tick
            // may now stand for different bars. The rest of the list is dropped for that reason.
            return;
        }
    }
}

// Forgets the element pointers without deleting them, before the base class shuts down. The logic
// given to the constructor is forgotten too, so a later Build can only take the running one.
void CWeightAndSeeScreen::Destroy()
{
    m_pLogic = nullptr;
    m_pBeam = nullptr;
    for (int32_t k = 0; k < kPanSlots; ++k)
    {
        m_pPanNodes[k] = nullptr;
        m_pPanButtons[k] = nullptr;
    }
    for (int32_t i = 0; i < kBarCount; ++i)
    {
        m_pBarNodes[i] = nullptr;
        m_pBarButtons[i] = nullptr;
        m_BarWeights[i] = 0;
    }
    m_pGuessesText = nullptr;
    m_pRoundText = nullptr;
    m_pReadingText = nullptr;
    for (CUINode*& highlight : m_pHighlights)
        highlight = nullptr;
    // A zero target makes IsBalanced return false until a new round is set up.
    m_GoldCaseWeight = 0.0f;
    m_StopTime = 0.0f;
    CFairpickScreen::Destroy();
}
