#pragma once

#include "ui/3DUIElement.h"

#include <cstdint>
#include <string>

// A control that steps through numbered states on each click. Moving into
// state n plays the node's "FwdTo<n>" (or, going back, "BackTo<n>")
// transition, then its "Idle<n>" rest pose; n is written with two digits.
// Clicks are ignored while a transition runs.
class C3DCycleControl : public C3DUIElement
{
public:
    const char* GetTypeName() const override { return "Cycle Control"; }
    // The element's own properties, then "num_states", "default_state" and
    // "rclickback".
    void ParseProperties(const char* text, int32_t attachIndex) override;
    void HandleInput(CInputEvent& event) override;
    void Tick(float dt) override;
    // Also poses the node for the current state.
    void SetMeshInstance(CMeshInstance* node) override;

    void Advance();
    void Back();
    // Poses the node at rest in state n; states outside the range change
    // nothing.
    void ShowState(int32_t state);

    int32_t GetStateIndex() const { return m_CycleState; }
    int32_t GetStateCount() const { return m_StateCount; }
    bool IsRightClickBack() const { return m_bRightClickBack; }
    const std::string& GetQueuedIdle() const { return m_QueuedIdle; }

private:
    void PlayTransition(const char* prefix);

    std::string m_QueuedIdle;
    int32_t m_CycleState = 0;
    int32_t m_StateCount = 1;
    bool m_bRightClickBack = false;
};
