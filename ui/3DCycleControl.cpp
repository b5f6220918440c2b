/*
 * Steps a node's animations through a ring of numbered states. A click reaches Advance or Back,
 * which change the state number at once and start the transition into it. PlayTransition leaves
 * the name of the rest pose in m_QueuedIdle, and Tick plays it once the transition is done. A
 * non-empty m_QueuedIdle thus also marks the control as busy: clicks are refused and the base
 * element is not ticked.
 */
#include "ui/3DCycleControl.h"

#include "mesh/AnimationInfo.h"
#include "mesh/MeshInstance.h"
#include "platform/DebugPrint.h"
#include "ui/UIPropertyText.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace
{
// Pads to at least two digits: state 3 gives "Idle03", state 120 gives "Idle120". The longest
// name, "BackTo" with ten digits, fits the buffer.
std::string CycleAnimationName(const char* prefix, int32_t state)
{
    char name[32];
    std::snprintf(name, sizeof(name), "%s%.2d", prefix, int(state));
    return name;
}

// An integer value, clamped to the range of int32_t; 0 for no number.
int32_t CycleInt(const std::string& value)
{
    const long long parsed = std::strtoll(value.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(parsed, INT32_MIN, INT32_MAX));
}

// Accepts a null node or one without animations, so callers can pass m_pNode unchecked.
const CAnimationSequence* FindCycleSequence(CMeshInstance* node, const std::string& name)
{
    if (!node || !node->m_pAnimInfo)
        return nullptr;
    return node->m_pAnimInfo->FindSequence(name.c_str(), false);
}
} // namespace

void C3DCycleControl::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIElement::ParseProperties(text, attachIndex);
    if (!text)
        return;
    std::string value;
    // At least one state, so the modulo in Advance and Back never divides by zero and the clamps
    // below have a valid range.
    if (GetProperty(text, "num_states", &value))
        m_StateCount = std::max(1, CycleInt(value));
    // Needs the count read above: with 4 states, a default of 7 becomes 3.
    if (GetProperty(text, "default_state", &value))
        m_CycleState = std::clamp(CycleInt(value), 0, m_StateCount - 1);
    // A smaller state count read later still keeps the state in range.
    m_CycleState = std::clamp(m_CycleState, 0, m_StateCount - 1);
    // Being present is enough; the value is not read.
    if (GetProperty(text, "rclickback", nullptr))
        m_bRightClickBack = true;
}

void C3DCycleControl::SetMeshInstance(CMeshInstance* node)
{
    C3DUIElement::SetMeshInstance(node);
    ShowState(m_CycleState);
}

// Expects m_CycleState to hold the new state already, as both names are built from it.
void C3DCycleControl::PlayTransition(const char* prefix)
{
    if (!m_pNode || !m_pNode->m_pAnimInfo)
        return;
    const std::string name = CycleAnimationName(prefix, m_CycleState);
    DebugPrintf("%s\n", name.c_str());
    const std::string idle = CycleAnimationName("Idle", m_CycleState);
    if (const CAnimationSequence* transition = FindCycleSequence(m_pNode, name))
    {
        PlayAnimation(transition, 0.0f, 0.2f, 1, 1.0f);
        // Queued only when a transition exists. Otherwise the rest pose starts right away and the
        // control stays open to clicks.
        m_QueuedIdle = idle;
    }
    else
        PlayAnimation(FindCycleSequence(m_pNode, idle), 0.0f, 0.2f, 1, 1.0f);
}

void C3DCycleControl::Advance()
{
    // Drops a rest pose still waiting from an earlier step, which would otherwise cut into the new
    // transition.
    m_QueuedIdle.clear();
    // Wraps from the last state to 0. The sum is made in 64 bits because the count may be as large
    // as INT32_MAX.
    m_CycleState = int32_t((int64_t(m_CycleState) + 1) % m_StateCount);
    PlayTransition("FwdTo");
}

void C3DCycleControl::Back()
{
    m_QueuedIdle.clear();
    // Adding the count first keeps the value from going negative: from state 0 of 4, (0 + 4 - 1) %
    // 4 is 3.
    m_CycleState = int32_t((int64_t(m_CycleState) + m_StateCount - 1) % m_StateCount);
    PlayTransition("BackTo");
}

void C3DCycleControl::ShowState(int32_t state)
{
    if (state < 0 || state >= m_StateCount)
        return;
    m_CycleState = state;
    const std::string idle = CycleAnimationName("Idle", state);
    DebugPrintf("%s\n", idle.c_str());
    if (const CAnimationSequence* sequence = FindCycleSequence(m_pNode, idle))
    {
        PlayAnimation(sequence, 0.0f, 0.2f, 1, 1.0f);
        return;
    }
    // Without a rest pose, the end of a transition into the state.
    const CAnimationSequence* end = FindCycleSequence(m_pNode, CycleAnimationName("FwdTo", state));
    if (!end)
        end = FindCycleSequence(m_pNode, CycleAnimationName("BackTo", state));
    // Starts at the sequence's full duration, so the node shows the final pose without running the
    // movement.
    if (end)
        PlayAnimation(end, end->m_Duration, 0.2f, 1, 1.0f);
}

void C3DCycleControl::Tick(float dt)
{
    if (!m_QueuedIdle.empty() && m_pNode && m_pNode->IsCurrentAnimationDone())
    {
        PlayAnimationByName(m_QueuedIdle.c_str(), 0.0f, 0.2f, 1, 1.0f);
        m_QueuedIdle.clear();
    }
    // The queue is tested again here, so the base tick resumes in the same tick that starts the
    // rest pose.
    if (m_bInteractive && !IsInactive() && m_QueuedIdle.empty())
        C3DUIElement::Tick(dt);
}

void C3DCycleControl::HandleInput(CInputEvent& event)
{
    if (!m_bInteractive || IsInactive() || !m_QueuedIdle.empty() || m_State == UIState::kDisabled ||
        m_State == UIState::kDisabledOver)
        return;
    const int32_t x = int32_t(event.m_X);
    const int32_t y = int32_t(event.m_Y);
    // Negative controls are button releases, so the state changes when the button comes up over
    // the control, not when it goes down.
    if (event.m_Control == -1 && IsPointOverYou(x, y))
        Advance();
    else if (m_bRightClickBack && event.m_Control == -3 && IsPointOverYou(x, y))
        Back();
}
