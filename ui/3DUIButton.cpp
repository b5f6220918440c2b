/*
 * Runs a button as a state machine whose states are shown through a smaller set of looks, each
 * with an idle animation and optional transitions between them. Pointer, key and control events
 * choose a new state; ChangeState records it, plays the sounds and asks AnimateLook for the
 * matching look. While a transition plays, its idle is pending and later state changes normally
 * wait; Tick then starts the idle and animates whatever state the button has reached by that time.
 * State and shown look can therefore differ for a while, which is why m_State and
 * m_LastAnimatedState are kept apart.
 */
#include "ui/3DUIButton.h"

#include "core/InputEvent.h"
#include "core/InputMan.h"
#include "mesh/AnimationInfo.h"
#include "mesh/MeshInstance.h"
#include "sound/SoundMan.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/BaseUIContainer.h"
#include "ui/UIPropertyText.h"

#include <strings.h>

namespace
{
// An event carrying the negative of this control is its release.
constexpr int kButtonClickControl = 1;
// Blend for an idle that follows a finished transition; the next two are for entering a transition
// and for going to an idle without one.
constexpr float kButtonIdleBlend = 0.2f;
constexpr float kButtonTransitionBlend = 0.04f;
constexpr float kButtonQuickIdleBlend = 0.01f;
constexpr int32_t kButtonPlayMode = 1;

// Indexed by look, so the order must follow the kLook values. AnimateLook falls back to these
// names when the mesh has none of the candidates.
const char* const kButtonIdleNames[C3DUIButton::kLookCount] = {
    "Hidden_idle", "Disabled_idle", "DisabledOver_idle", "Normal_idle",
    "Over_idle",   "Selected_idle", "SelectedOver_idle",
};

// Idle candidates of each look, in the order they are tried.
const std::vector<const char*>& ButtonIdleCandidates(int32_t look)
{
    static const std::vector<const char*> candidates[C3DUIButton::kLookCount] = {
        {"Hidden_idle"},
        {"Disabled_idle", "Normal_idle"},
        {"DisabledOver_idle", "Disabled_idle", "Normal_idle"},
        {"Normal_idle"},
        {"Over_idle", "Normal_idle"},
        {"Selected_idle", "Normal_idle"},
        {"SelectedOver_idle", "Selected_idle", "Normal_idle"},
    };
    static const std::vector<const char*> none;
    return look >= 0 && look < C3DUIButton::kLookCount ? candidates[look] : none;
}

// Transition candidates from one look to another, in the order they are
// tried.
std::vector<const char*> ButtonTransitionCandidates(int32_t from, int32_t to)
{
    // Hiding and unhiding use one animation whatever the other look is, so they are settled before
    // the table is searched.
    if (to == C3DUIButton::kLookHidden)
        return {"Hide"};
    if (from == C3DUIButton::kLookHidden)
        return {"Unhide"};
    struct Row
    {
        int32_t from;
        int32_t to;
        std::vector<const char*> names;
    };
    // The numbers are looks: 3 normal, 4 over, 5 selected, 6 selected over. A pair without a row,
    // such as one with a disabled look, yields an empty list, and AnimateLook then goes straight
    // to the idle.
    static const Row rows[] = {
        {3, 4, {"Normal_Over"}},
        {3, 5, {"Normal_Selected"}},
        {3, 6, {"Normal_SelectedOver", "Normal_Selected"}},
        {4, 3, {"Over_Normal"}},
        {4, 5, {"Over_Selected", "Normal_Selected"}},
        {4, 6, {"Over_SelectedOver", "Over_Selected", "Normal_SelectedOver", "Normal_Selected"}},
        {5, 3, {"Selected_Normal"}},
        {5, 4, {"Selected_Over", "Selected_Normal"}},
        {5, 6, {"Selected_SelectedOver"}},
        {6, 5, {"SelectedOver_Selected"}},
        {6, 4, {"SelectedOver_Over", "SelectedOver_Normal", "Selected_Over", "Selected_Normal"}},
        {6, 3, {"SelectedOver_Normal", "Selected_Normal"}},
    };
    for (const Row& row : rows)
        if (row.from == from && row.to == to)
            return row.names;
    return {};
}

// kPressed is left out although it shows a selected look: a release during the press transition
// must still be able to select the button.
bool IsSelectedLookState(int32_t state)
{
    return state == UIState::kPressedSelected || state == UIState::kSelected ||
           state == UIState::kSelectedOver;
}
} // namespace

C3DUIButton::C3DUIButton()
{
    // Buttons hide through their looks.
    m_bHideOnState0 = false;
}

// Looping sounds would otherwise play on with nobody left holding their handles.
C3DUIButton::~C3DUIButton()
{
    StopLooping(m_SelectCue, m_bSelectLooping);
    StopLooping(m_RolloverCue, m_bRolloverLooping);
}

const std::string& C3DUIButton::GetParentAnimation(int32_t look) const
{
    static const std::string none;
    return look >= 0 && look < kLookCount ? m_ParentAnimations[look] : none;
}

// The pressed states already show the look the click will lead to: kPressed looks selected and
// kPressedSelected looks like kOver. The release then changes the state without a change of look,
// so no second transition plays. Where the mesh has no separate idle for a hovered selected or
// disabled button, the plain look stands in.
int32_t C3DUIButton::GetLookOfState(int32_t state) const
{
    switch (state)
    {
    case UIState::kHidden:
        return kLookHidden;
    case UIState::kNormal:
        return kLookNormal;
    case UIState::kOver:
    case UIState::kPressedSelected:
        return kLookOver;
    case UIState::kPressed:
    case UIState::kSelectedOver:
        return m_bHasSelectedOverLook ? kLookSelectedOver : kLookSelected;
    case UIState::kSelected:
        return kLookSelected;
    case UIState::kDisabled:
        return kLookDisabled;
    case UIState::kDisabledOver:
        return m_bHasDisabledOverLook ? kLookDisabledOver : kLookDisabled;
    default:
        return kLookNormal;
    }
}

const CAnimationSequence* C3DUIButton::FindSequence(const char* name) const
{
    if (!m_pNode || !m_pNode->m_pAnimInfo || !name)
        return nullptr;
    return m_pNode->m_pAnimInfo->FindSequence(name, false);
}

bool C3DUIButton::HasSequence(const char* name) const
{
    return FindSequence(name) != nullptr;
}

void C3DUIButton::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIElement::ParseProperties(text, attachIndex);
    if (text)
    {
        std::string value;
        // Passing false takes up the starting look without a transition or sounds. Other values
        // leave the state as it is.
        if (GetProperty(text, "state", &value))
        {
            if (strcasecmp(value.c_str(), "selected") == 0)
                ChangeState(UIState::kSelected, false);
            else if (strcasecmp(value.c_str(), "hidden") == 0)
                ChangeState(UIState::kHidden, false);
        }
        // The two disabled looks have no key here. A missing or empty value keeps the name already
        // stored.
        const struct
        {
            const char* key;
            int32_t look;
        } parents[] = {{"ParentHidden", kLookHidden},
                       {"ParentNormal", kLookNormal},
                       {"ParentOver", kLookOver},
                       {"ParentSelected", kLookSelected},
                       {"ParentSelectedOver", kLookSelectedOver}};
        for (const auto& parent : parents)
            if (GetProperty(text, parent.key, &value) && !value.empty())
                m_ParentAnimations[parent.look] = value;
    }
    // Looked up once and kept for GetLookOfState. The mesh must be set before the properties are
    // parsed, since without a node both flags come out false.
    m_bHasSelectedOverLook = HasSequence("SelectedOver_idle");
    m_bHasDisabledOverLook = HasSequence("DisabledOver_idle");
}

void C3DUIButton::SetMeshInstance(CMeshInstance* node)
{
    C3DUIElement::SetMeshInstance(node);
    // Goes to the base class and not through ChangeState, so a new mesh starts no transition and
    // no sound; the idle is started directly.
    C3DUIElement::SetState(UIState::kNormal);
    PlayAnimationByName("Normal_idle", 0.0f, kButtonIdleBlend, kButtonPlayMode, 1.0f);
}

// Polls the cursor for callers that have no pointer event at hand. Without an input manager the
// button counts as not hovered.
bool C3DUIButton::IsCursorOver()
{
    CInputMan* input = CInputMan::GetGlobal();
    if (!input)
        return false;
    int x = 0;
    int y = 0;
    input->GetCursorPosition(0, x, y);
    return IsPointOverYou(x, y);
}

void C3DUIButton::SetSelected(bool selected)
{
    bool over = false;
    // Hidden and disabled states need the cursor polled, while kOver and kSelectedOver already
    // tell that it is there. The remaining states count as not hovered, so selecting from kPressed
    // gives kSelected, and a later pointer event can add the hover.
    switch (m_State)
    {
    case UIState::kHidden:
    case UIState::kDisabled:
    case UIState::kDisabledOver:
        over = IsCursorOver();
        break;
    case UIState::kOver:
    case UIState::kSelectedOver:
        over = true;
        break;
    default:
        break;
    }
    if (selected)
        ChangeState(over ? UIState::kSelectedOver : UIState::kSelected, true);
    else
        ChangeState(over ? UIState::kOver : UIState::kNormal, true);
}

// Moves between the plain and hovered form of the normal, selected and disabled states. Hidden and
// pressed states pass through unchanged, and ChangeState ignores a state that is already set.
void C3DUIButton::UpdateHoverState()
{
    const bool over = IsCursorOver();
    int32_t state = m_State;
    if (over)
    {
        if (state == UIState::kNormal)
            state = UIState::kOver;
        else if (state == UIState::kSelected)
            state = UIState::kSelectedOver;
        else if (state == UIState::kDisabled)
            state = UIState::kDisabledOver;
    }
    else
    {
        if (state == UIState::kOver)
            state = UIState::kNormal;
        else if (state == UIState::kSelectedOver)
            state = UIState::kSelected;
        else if (state == UIState::kDisabledOver)
            state = UIState::kDisabled;
    }
    ChangeState(state, true);
}

// --- Sounds -------------------------------------------------------------------------

int32_t C3DUIButton::PlayCue(int32_t cue)
{
    CSoundMan* sound = GetSoundMan();
    // The -1 returned here doubles as the empty handle that StopLooping skips.
    if (!sound || cue < 0)
        return -1;
    return sound->PlayCue(cue, uint32_t(-1), -1, 0, 0);
}

bool C3DUIButton::IsCueLooping(int32_t cue)
{
    CSoundMan* sound = GetSoundMan();
    return sound && cue >= 0 && sound->IsCueLooping(cue);
}

void C3DUIButton::StopLooping(Cue& cue, bool looping)
{
    // A sound that does not loop is left to play out. Clearing the handle afterwards makes a
    // second call harmless.
    if (!looping || cue.m_Handle == -1)
        return;
    if (CSoundMan* sound = GetSoundMan())
        sound->StopSound(cue.m_Handle);
    cue.m_Handle = -1;
}

void C3DUIButton::SetSelectSoundById(int32_t cue, bool looping)
{
    // Holds until the sound is first played; ChangeState then replaces it with what the sound
    // manager reports for the cue.
    m_bSelectLooping = looping;
    m_SelectCue.m_Id = cue;
    CSoundMan* sound = GetSoundMan();
    const char* name = sound && cue >= 0 ? sound->GetCueName(cue) : nullptr;
    m_SelectCue.m_Name = name ? name : "";
}

void C3DUIButton::SetRolloverSoundById(int32_t cue, bool looping)
{
    m_bRolloverLooping = looping;
    m_RolloverCue.m_Id = cue;
    CSoundMan* sound = GetSoundMan();
    const char* name = sound && cue >= 0 ? sound->GetCueName(cue) : nullptr;
    m_RolloverCue.m_Name = name ? name : "";
}

namespace
{
int32_t FindButtonCueByName(const char* name)
{
    CSoundMan* sound = GetSoundMan();
    return sound && name ? sound->FindCue(name) : -1;
}
} // namespace

bool C3DUIButton::SetSelectSoundByName(const char* name, bool looping)
{
    m_bSelectLooping = looping;
    m_SelectCue.m_Name = name ? name : "";
    // An unknown name stays stored with id -1, which PlayCue ignores, so the button is silent and
    // the caller learns of it from the result.
    m_SelectCue.m_Id = FindButtonCueByName(name);
    return m_SelectCue.m_Id != -1;
}

bool C3DUIButton::SetRolloverSoundByName(const char* name, bool looping)
{
    m_bRolloverLooping = looping;
    m_RolloverCue.m_Name = name ? name : "";
    m_RolloverCue.m_Id = FindButtonCueByName(name);
    return m_RolloverCue.m_Id != -1;
}

// Roll-off and deselect sounds are started without keeping a handle, so they take no looping flag
// and cannot be stopped from here.
bool C3DUIButton::SetRollOffSoundByName(const char* name)
{
    m_RollOffCue.m_Name = name ? name : "";
    m_RollOffCue.m_Id = FindButtonCueByName(name);
    return m_RollOffCue.m_Id != -1;
}

bool C3DUIButton::SetDeselectSoundByName(const char* name)
{
    m_DeselectCue.m_Name = name ? name : "";
    m_DeselectCue.m_Id = FindButtonCueByName(name);
    return m_DeselectCue.m_Id != -1;
}

// --- States and looks -------------------------------------------------------------

void C3DUIButton::ChangeState(int32_t state, bool animate)
{
    if (state == m_State)
        return;
    // Both this and m_bInactiveAtChange describe the state being left, so they must be read before
    // the base class stores the new one.
    const bool wasSelected = IsSelected();
    m_PreviousState = m_State;
    // While the transition out of an inactive state is pending, Tick and HandleButtonInput use
    // this to hold back ticks and input.
    m_bInactiveAtChange = IsInactive();
    C3DUIElement::SetState(state);
    // A button hidden before its screen was ever drawn takes the hidden look
    // at once: fading out, it would show for a moment over what the screen
    // lays in its place. A hide the player can see keeps its transition.
    const bool animateLook = animate && (state != UIState::kHidden || IsOnDrawnScreen());
    // During a transition the look follows in Tick once it ends. Hiding
    // does not wait: a button hidden with its group (whose looks may no
    // longer be played) would stay in the look it was on its way to.
    if (m_bPendingIdle && state == UIState::kHidden)
    {
        // The pending idle has to be dropped before the hidden look is taken, or Tick could later
        // play it over that look.
        m_bPendingIdle = false;
        m_PendingIdle.clear();
        AnimateLook(state, false);
    }
    else if (!m_bPendingIdle || !animateLook)
        AnimateLook(state, animateLook);
    // Changes made without animation, such as the starting state from the properties, stay silent.
    if (!animate)
        return;

    const bool selected = IsSelected();
    if (state == UIState::kOver)
    {
        StopLooping(m_RolloverCue, m_bRolloverLooping);
        // Deselecting a button under the pointer also ends in kOver; that is not a new hover, so
        // the rollover sound is skipped.
        if (!wasSelected)
        {
            m_RolloverCue.m_Handle = PlayCue(m_RolloverCue.m_Id);
            m_bRolloverLooping = IsCueLooping(m_RolloverCue.m_Id);
        }
    }
    else if (m_PreviousState == UIState::kOver)
    {
        StopLooping(m_RolloverCue, m_bRolloverLooping);
        // Pressing or selecting the button leaves kOver with the pointer still on it, so no
        // roll-off sound is played then.
        if (!selected && state != UIState::kPressed)
            PlayCue(m_RollOffCue.m_Id);
    }
    if (selected && !wasSelected)
    {
        StopLooping(m_SelectCue, m_bSelectLooping);
        m_SelectCue.m_Handle = PlayCue(m_SelectCue.m_Id);
        m_bSelectLooping = IsCueLooping(m_SelectCue.m_Id);
    }
    // Runs on every animated change to an unselected state, while the deselect sound needs the
    // button to have been selected just before.
    if (!selected)
    {
        StopLooping(m_SelectCue, m_bSelectLooping);
        m_SelectCue.m_Handle = -1;
        if (wasSelected)
            PlayCue(m_DeselectCue.m_Id);
    }
}

// Without a container or manager the answer is no, so ChangeState hides such a button at once.
bool C3DUIButton::IsOnDrawnScreen() const
{
    C3DUIManager* manager = m_pContainer ? m_pContainer->GetManager() : nullptr;
    return manager && manager->HasBeenDrawn();
}

// Compares with the state last animated and not with the previous state, as several changes may
// have passed during a transition. If the button went from kNormal through kOver to kSelected
// meanwhile, one step from the look last played to the selected look is made.
void C3DUIButton::AnimateLook(int32_t state, bool animate)
{
    if (state == m_LastAnimatedState)
        return;
    const int32_t oldLook = GetLookOfState(m_LastAnimatedState);
    const int32_t newLook = GetLookOfState(state);
    m_LastAnimatedState = state;
    // The state is recorded even though nothing plays: going from kPressed to kSelectedOver keeps
    // the look, but the blocking tests in HandleButtonInput depend on the recorded state.
    if (oldLook == newLook)
        return;
    const std::vector<const char*> transitions = ButtonTransitionCandidates(oldLook, newLook);
    m_PendingIdle = kButtonIdleNames[newLook];
    m_bPendingIdle = true;

    // The parent's mirror of the look.
    const std::string& parentAnimation = m_ParentAnimations[newLook];
    // The parent is searched for by name in the manager's whole tree, or in the button's own
    // container when there is no manager.
    if (!m_ParentID.empty() && !parentAnimation.empty() && m_pContainer)
    {
        C3DUIManager* manager = m_pContainer->GetManager();
        CBaseUIContainer* tree = manager ? static_cast<CBaseUIContainer*>(manager) : m_pContainer;
        if (C3DUIElement* parent = tree->FindElementByName(m_ParentID.c_str()))
            parent->PlayAnimationByName(parentAnimation.c_str(), 0.0f, kButtonIdleBlend,
                                        kButtonPlayMode, 1.0f);
    }

    const CAnimationSequence* transition = nullptr;
    bool foundAny = false;
    if (m_pNode && m_pNode->m_pAnimInfo)
    {
        // The first transition the mesh has wins; transition stays null when it has none of them.
        for (const char* name : transitions)
            if ((transition = FindSequence(name)) != nullptr)
                break;
        if (transition && !animate)
        {
            // Straight to the transition's last pose.
            PlayAnimation(transition, transition->m_Duration, 0.0f, kButtonPlayMode, 0.0f);
            // Sends the code to the idle branch below, while foundAny remembers that the mesh
            // could show this look.
            transition = nullptr;
            foundAny = true;
        }
        // Replaces the default idle name by the first one the mesh has: a mesh without
        // "DisabledOver_idle" is tried for "Disabled_idle", then "Normal_idle".
        for (const char* name : ButtonIdleCandidates(newLook))
            if (HasSequence(name))
            {
                m_PendingIdle = name;
                foundAny = true;
                break;
            }
    }
    // With a transition the idle stays pending for Tick; without one it starts now and nothing is
    // left pending.
    if (transition)
    {
        PlayAnimation(transition, 0.0f, kButtonTransitionBlend, kButtonPlayMode, 1.0f);
        foundAny = true;
    }
    else
    {
        PlayAnimationByName(m_PendingIdle.c_str(), 0.0f, kButtonQuickIdleBlend, kButtonPlayMode,
                            1.0f);
        m_PendingIdle.clear();
        m_bPendingIdle = false;
    }

    // A mesh with neither "Hide" nor "Hidden_idle" cannot animate its hiding, so the whole element
    // is hidden. The normal idle is started first, and the branch below shows the element again
    // when another look is taken.
    if (!foundAny && newLook == kLookHidden)
    {
        PlayAnimationByName("Normal_idle", 0.0f, kButtonIdleBlend, kButtonPlayMode, 1.0f);
        Hide(nullptr);
    }
    else if (m_bHidden && newLook != kLookHidden)
    {
        Show(nullptr);
    }
}

// --- Frame ---------------------------------------------------------------------------

void C3DUIButton::Tick(float dt)
{
    // A button without a node has no animation to wait for, so its pending idle is settled on the
    // next tick.
    if (m_bPendingIdle && (!m_pNode || m_pNode->IsCurrentAnimationDone()))
    {
        // The name is copied because the member is cleared before use. Clearing comes first since
        // AnimateLook may set a new pending idle, which must survive this block.
        const std::string idle = m_PendingIdle;
        m_PendingIdle.clear();
        m_bPendingIdle = false;
        PlayAnimationByName(idle.c_str(), 0.0f, kButtonIdleBlend, kButtonPlayMode, 1.0f);
        // A state change that came during the transition is animated now.
        AnimateLook(m_State, true);
    }
    if (m_bInteractive && !IsInactive() && (!m_bPendingIdle || !m_bInactiveAtChange))
        C3DUIElement::Tick(dt);
}

void C3DUIButton::HandleInput(CInputEvent& event)
{
    // Compared with the state after the event, so deselecting, or a button that was already
    // selected, adds no command.
    const bool wasSelected = IsSelected();
    HandleButtonInput(event);
    // A click or key that selects the button is a command of its manager.
    if (!wasSelected && IsSelected() && m_pContainer)
        if (C3DUIManager* manager = m_pContainer->GetManager())
            manager->AddCommand(GetName());
}

void C3DUIButton::HandleButtonInput(CInputEvent& event)
{
    if (!m_bInteractive || m_State == UIState::kHidden || (m_bPendingIdle && m_bInactiveAtChange) ||
        event.IsConsumed())
        return;
    const int32_t control = event.m_Control;
    // A selected look on its way, or an unselected one.
    const bool blockedBelow = m_bPendingIdle && IsSelectedLookState(m_LastAnimatedState);
    // Keeps a quick second click from undoing the first. A press and release on an unselected
    // button lead through kPressed to kSelectedOver, but while the press transition runs the last
    // animated state is still kPressed. That counts as unselected, so another press or release is
    // ignored until the idle starts.
    const bool blockedUnselected = m_bPendingIdle && !IsSelectedLookState(m_LastAnimatedState);
    bool over = false;

    if (event.IsPointerEvent())
    {
        over = IsPointOverYou(int32_t(event.m_X), int32_t(event.m_Y));
        CInputMan* input = CInputMan::GetGlobal();
        // Read from the input manager because the switch below serves moves as well as presses;
        // dragging onto the button with the control held therefore presses it.
        const bool held = input && input->IsControlActive(kButtonClickControl, 0);
        // The release is left to the end of the method, so one event does not change the state
        // twice.
        if (control != -kButtonClickControl)
        {
            switch (m_State)
            {
            case UIState::kNormal:
                if (over && held && !blockedBelow)
                    SetState(UIState::kPressed);
                else if (over && !held)
                    SetState(UIState::kOver);
                break;
            case UIState::kOver:
                if (over && held && !blockedBelow)
                    SetState(UIState::kPressed);
                else if (!over)
                    SetState(UIState::kNormal);
                break;
            case UIState::kPressed:
                // Leaving while pressed cancels the click: the button returns to kNormal, and a
                // release elsewhere does not select it.
                if (!over)
                {
                    StopLooping(m_RolloverCue, m_bRolloverLooping);
                    StopLooping(m_SelectCue, m_bSelectLooping);
                    SetState(UIState::kNormal);
                }
                break;
            case UIState::kPressedSelected:
                // The cancelled click leaves the button selected, as it was before the press.
                if (!over)
                    SetState(UIState::kSelected);
                break;
            case UIState::kSelected:
                if (over && held && !blockedUnselected)
                    SetState(UIState::kPressedSelected);
                else if (over && !held)
                    SetState(UIState::kSelectedOver);
                break;
            case UIState::kSelectedOver:
                if (over && held && !blockedUnselected)
                    SetState(UIState::kPressedSelected);
                else if (!over)
                    SetState(UIState::kSelected);
                break;
            case UIState::kDisabled:
                if (over)
                    SetState(UIState::kDisabledOver);
                break;
            case UIState::kDisabledOver:
                if (!over)
                    SetState(UIState::kDisabled);
                break;
            default:
                break;
            }
        }
    }
    else if (control == kTypedKeyControl)
    {
        // For a typed key the event carries the key code in m_X, not a pointer position.
        const int32_t code = int32_t(event.m_X);
        for (int32_t key : m_Keys)
        {
            if (key != code)
                continue;
            // Toggles the selection and keeps the hover: kSelectedOver becomes kOver, and kOver
            // becomes kSelectedOver.
            if (IsSelected())
                SetState(m_State == UIState::kSelectedOver ? UIState::kOver : UIState::kNormal);
            else
                SetState(m_State == UIState::kOver ? UIState::kSelectedOver : UIState::kSelected);
        }
    }
    else
    {
        // A bound control toggles between the plain states; the hovered form comes back with the
        // next pointer event.
        for (int32_t bound : m_Controls)
            if (bound == control)
                SetState(IsSelected() ? UIState::kNormal : UIState::kSelected);
    }

    // The release over the button is the click.
    if (control == -kButtonClickControl && over && m_State >= UIState::kNormal &&
        m_State <= UIState::kSelectedOver)
    {
        // Depends on the order of the UIState values: from kNormal up to kPressed the button is
        // unselected, and from there to kSelectedOver it is selected. The range test above keeps
        // hidden and disabled buttons out.
        if (m_State <= UIState::kPressed)
        {
            if (!blockedBelow)
                SetState(UIState::kSelectedOver);
        }
        else if (!blockedUnselected)
        {
            // The pointer is still on the button, so it ends in kOver and not in kNormal.
            SetState(UIState::kOver);
        }
    }
}
