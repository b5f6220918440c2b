/*
 * Places a mesh node by offsets around its original matrix and runs its animations. Queued
 * animations start from Tick, a transition before the main one, and once nothing is queued a
 * finished run either hides the element or falls back to "idle". Offsets may be set before there
 * is a node: they are kept and applied when one arrives.
 */
#include "ui/UINode.h"

#include "mesh/AnimationInfo.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/MeshInstance.h"
#include "ui/UIMeshCarrier.h"
#include "ui/UIPropertyText.h"

#include <strings.h>

namespace
{

// Sequences that loop or ping-pong never end by themselves: "idle" must not
// cut them off.
bool RunsOn(const CAnimationSequence& sequence)
{
    return sequence.m_Mode != CAnimationSequence::kModeOnce &&
           sequence.m_Mode != CAnimationSequence::kModeReverseOnce;
}
} // namespace

CUINode::CUINode()
{
    m_BaseTransform.SetIdentity();
    m_ParentOffset.SetIdentity();
    m_LocalOffset.SetIdentity();
}

void CUINode::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIElement::ParseProperties(text, attachIndex);
    std::string animation;
    if (text && GetProperty(text, "animation", &animation) && !animation.empty())
        PlayAnimationByName(animation.c_str(), 0.0f, 0.2f, 1, 1.0f);
}

void CUINode::Tick(float dt)
{
    C3DUIElement::Tick(dt);
    if (!m_pNode)
        return;
    // A transition alone does not start; it waits until an animation is queued as well.
    if (!m_QueuedAnimation.empty() && (m_pNode->IsCurrentAnimationDone() || m_bPlayNow))
    {
        const bool transition = !m_TransitionAnimation.empty();
        std::string& name = transition ? m_TransitionAnimation : m_QueuedAnimation;
        float& speed = transition ? m_TransitionSpeed : m_QueuedSpeed;
        // Each tick starts at most one. With transition "open" and animation "loop", "open" plays
        // first, and "loop" follows when it is done, because m_bPlayNow is dropped after the first
        // start. The name is cleared only after the call that reads it.
        PlayAnimationByName(name.c_str(), 0.0f, 0.0f, 1, speed);
        name.clear();
        speed = 1.0f;
        m_bPlayNow = false;
    }
    if (!m_bAutoIdle || !m_TransitionAnimation.empty() || !m_QueuedAnimation.empty())
        return;
    const CAnimationSequence* current = m_pNode->GetCurrentSequence();
    if (!m_pNode->IsCurrentAnimationDone() || !current || RunsOn(*current))
        return;
    // A sequence held still is a pose that someone set (a slider's thumb at
    // the end of its track), not a run that ended.
    if (const CKeySequenceXForm* top = m_pNode->GetTopKeySequence(); top && top->m_Speed == 0.0f)
        return;
    // Reached only with auto idle on and after a run that ends by itself.
    if (m_bHideWhenDone)
    {
        SetState(UIState::kHidden);
        return;
    }
    // Keeps a finished idle from being restarted on every tick.
    if (strcasecmp(current->m_Name, "Idle") == 0)
        return;
    PlayAnimationByName("idle", 0.0f, 0.0f, 1, 1.0f);
}

void CUINode::SetMeshInstance(CMeshInstance* node)
{
    C3DUIElement::SetMeshInstance(node);
    if (!node)
        return;
    // Must be read before ApplyTransform overwrites the local matrix, or the offsets would become
    // part of the base.
    m_BaseTransform = node->GetLocalMatrix();
    ApplyTransform();
}

void CUINode::SetSourceNode(CUIMeshCarrier* carrier, bool withMesh)
{
    C3DUIElement::SetSourceNode(carrier, withMesh);
    if (carrier && m_pNode && carrier->GetMeshInstance() == m_pNode)
        SetMeshInstance(m_pNode);
}

void CUINode::QueueAnimation(const char* name, bool playNow, float speed, bool hideWhenDone)
{
    m_QueuedAnimation = name ? name : "";
    m_QueuedSpeed = speed;
    m_bPlayNow = playNow;
    m_bHideWhenDone = hideWhenDone;
}

void CUINode::QueueTransition(const char* name, bool playNow, float speed, bool hideWhenDone)
{
    m_TransitionAnimation = name ? name : "";
    m_TransitionSpeed = speed;
    // Both queue calls write this flag and m_bHideWhenDone, so the later call decides for both
    // animations.
    m_bPlayNow = playNow;
    m_bHideWhenDone = hideWhenDone;
}

void CUINode::SetOffset(float x, float y, float z)
{
    // Replaces the earlier offset instead of adding to it: setting x = 1 twice still moves the
    // node by 1.
    m_ParentOffset.position = {x, y, z};
    ApplyTransform();
}

void CUINode::ApplyTransform()
{
    if (!m_pNode)
        return;
    CXForm placed;
    // Always composed anew from the stored base, so repeated calls do not drift. The order
    // matters, since composing transforms is not commutative.
    ComposeXForms(m_ParentOffset, m_BaseTransform, placed);
    CXForm local;
    ComposeXForms(placed, m_LocalOffset, local);
    m_pNode->SetLocalMatrix(local);
}
