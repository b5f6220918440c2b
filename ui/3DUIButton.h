#pragma once

#include "ui/3DUIElement.h"

#include <cstdint>
#include <string>
#include <vector>

// The clickable element of a UI mesh ("type" "button"). Its looks are the
// node's animations: an idle animation per look ("Normal_idle",
// "Over_idle", ...) and transitions between looks ("Normal_Over", ...). A
// click (press, then release over it) toggles it between unselected and
// selected; screens poll the selected buttons and put them back. It plays
// cues on select, rollover, roll-off and deselect.
class C3DUIButton : public C3DUIElement
{
public:
    // Looks, each named by its idle animation.
    enum Look
    {
        kLookHidden = 0,
        kLookDisabled = 1,
        kLookDisabledOver = 2,
        kLookNormal = 3,
        kLookOver = 4,
        kLookSelected = 5,
        kLookSelectedOver = 6,
        kLookCount = 7,
    };

    C3DUIButton();
    ~C3DUIButton() override;

    const char* GetTypeName() const override { return "Button"; }
    // The element's keys, then "state" ("selected" or "hidden", set without
    // animation) and the parent animations ("ParentHidden", "ParentNormal",
    // "ParentOver", "ParentSelected", "ParentSelectedOver").
    void ParseProperties(const char* text, int32_t attachIndex) override;
    // Selected (6 or 5) or not (2 or 1), over or not by the pointer.
    void SetSelected(bool selected) override;
    // ChangeState with animation.
    void SetState(int32_t state) override { ChangeState(state, true); }
    void HandleInput(CInputEvent& event) override;
    void Tick(float dt) override;
    // Shows the normal look on the new node.
    void SetMeshInstance(CMeshInstance* node) override;

    // The state change with its look and, when animate is set, its cues.
    void ChangeState(int32_t state, bool animate);
    // Follows the pointer in or out of the button.
    void UpdateHoverState();

    void SetSelectSoundById(int32_t cue, bool looping);
    bool SetSelectSoundByName(const char* name, bool looping);
    void SetRolloverSoundById(int32_t cue, bool looping);
    bool SetRolloverSoundByName(const char* name, bool looping);
    bool SetRollOffSoundByName(const char* name);
    bool SetDeselectSoundByName(const char* name);

    // Typed-key codes and controls that toggle the button.
    void AddKey(int32_t code) { m_Keys.push_back(code); }
    void AddControl(int32_t control) { m_Controls.push_back(control); }

    // The look a state shows.
    int32_t GetLookOfState(int32_t state) const;
    // A transition is running; its idle follows when it ends.
    bool IsTransitionPending() const { return m_bPendingIdle; }
    const std::string& GetPendingIdle() const { return m_PendingIdle; }
    int32_t GetLastAnimatedState() const { return m_LastAnimatedState; }
    int32_t GetPreviousState() const { return m_PreviousState; }
    bool HasSelectedOverLook() const { return m_bHasSelectedOverLook; }
    bool HasDisabledOverLook() const { return m_bHasDisabledOverLook; }
    int32_t GetSelectCue() const { return m_SelectCue.m_Id; }
    int32_t GetRolloverCue() const { return m_RolloverCue.m_Id; }
    int32_t GetRollOffCue() const { return m_RollOffCue.m_Id; }
    int32_t GetDeselectCue() const { return m_DeselectCue.m_Id; }
    const std::string& GetSelectCueName() const { return m_SelectCue.m_Name; }
    const std::string& GetRolloverCueName() const { return m_RolloverCue.m_Name; }
    const std::string& GetRollOffCueName() const { return m_RollOffCue.m_Name; }
    const std::string& GetDeselectCueName() const { return m_DeselectCue.m_Name; }
    const std::string& GetParentAnimation(int32_t look) const;

private:
    struct Cue
    {
        std::string m_Name;
        int32_t m_Id = -1;
        int32_t m_Handle = -1;
    };

    void HandleButtonInput(CInputEvent& event);
    // Plays the look change of a state: the transition from the last
    // animated look, then its idle.
    void AnimateLook(int32_t state, bool animate);
    // Whether the UI the button belongs to has drawn a frame.
    bool IsOnDrawnScreen() const;
    bool HasSequence(const char* name) const;
    const CAnimationSequence* FindSequence(const char* name) const;
    static void StopLooping(Cue& cue, bool looping);
    static int32_t PlayCue(int32_t cue);
    static bool IsCueLooping(int32_t cue);
    // Whether the cursor of cursor device 0 is over the button.
    bool IsCursorOver();

    std::vector<int32_t> m_Keys;
    std::vector<int32_t> m_Controls;
    Cue m_SelectCue;
    Cue m_RolloverCue;
    Cue m_RollOffCue;
    Cue m_DeselectCue;
    std::string m_PendingIdle;
    bool m_bPendingIdle = false;
    std::string m_ParentAnimations[kLookCount];
    int32_t m_LastAnimatedState = UIState::kNormal;
    int32_t m_PreviousState = UIState::kNormal;
    bool m_bSelectLooping = false;
    bool m_bRolloverLooping = false;
    bool m_bInactiveAtChange = false;
    bool m_bHasSelectedOverLook = true;
    bool m_bHasDisabledOverLook = false;
};
