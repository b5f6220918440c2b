/*
 * Keeps a node's local, animated and world transforms in step, recomputing the last two only when
 * asked. The animated one comes from the top of the operation stack; the world one applies it
 * first, then the local one, then the parent's. Setters clear validity bits down the tree, and
 * UpdateWorldMatrix climbs to the nearest valid ancestor, reruns stale stacks on the way back and
 * merges the flags of parent and node.
 */
#include "mesh/XFormNode.h"

#include "core/StringUtil.h"
#include "mesh/AnimTrack.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace
{
constexpr float kMaxInverseScale = 10000.0f;

// a applied after b: b's rows carried by a's orientation, b's position by a.
CXForm After(const CXForm& a, const CXForm& b)
{
    CXForm out;
    a.Compose(b, out);
    return out;
}

// A scale of 4 gives 0.25; zero, negative or NaN gives the constant and never divides.
float InverseScale(float scale)
{
    return scale > 0.0f ? 1.0f / scale : kMaxInverseScale;
}
} // namespace

CXFormNode::CXFormNode()
{
    m_LocalXForm.SetIdentity();
    m_WorldXForm.SetIdentity();
    m_AnimatedXForm.SetIdentity();
    m_PrevWorldXForm.SetIdentity();
    m_TrackSample.SetIdentity();
}

CXFormNode::~CXFormNode()
{
    // The entries go first, here and on the descendants, before the owned operations they may
    // point to are destroyed. Children are detached, not deleted.
    RemoveAllOperations(true);
    for (CXFormControlOp* op : m_OwnedOps)
        CXFormControlOp::Destroy(op);
    m_OwnedOps.clear();
    if (m_Parent)
        m_Parent->RemoveChild(this);
    while (!m_Children.empty())
        RemoveChild(m_Children.back());
}

void CXFormNode::EvaluateOps()
{
    // Only the top entry is evaluated; it pulls in its operands itself. With an empty stack the
    // animated transform stays as SetAnimatedMatrix left it.
    if (!m_OpStack.empty())
        m_OpStack.back().m_pOp->EvalMatrix(m_AnimatedXForm, this, int(m_OpStack.size()) - 1);
}

void CXFormNode::RemoveAllOperations(bool recursive)
{
    // RemoveOperation answers how many entries went, operands included, and those lie below:
    // removing 3 at index 4 continues at index 1.
    for (int index = int(m_OpStack.size()) - 1; index >= 0;)
        index -= RemoveOperation(index);
    if (recursive)
        for (CXFormNode* child : m_Children)
            child->RemoveAllOperations(true);
}

void CXFormNode::AddChild(CXFormNode* child, const CXForm* localXForm)
{
    if (!child)
        return;
    child->m_Parent = this;
    if (localXForm)
        child->SetLocalMatrix(*localXForm);
    // UpdateLocalFlags recomputes the world transform through the new parent, which it does only
    // once Invalidate has cleared the valid bit.
    child->Invalidate();
    child->UpdateLocalFlags();
    m_Children.push_back(child);
}

void CXFormNode::RemoveChild(CXFormNode* child)
{
    if (!child)
        return;
    child->m_Parent = nullptr;
    // Does not stop at the first match, so a child added twice leaves no pointer behind.
    for (size_t i = m_Children.size(); i-- > 0;)
        if (m_Children[i] == child)
            m_Children.erase(m_Children.begin() + std::ptrdiff_t(i));
    child->Invalidate();
}

void CXFormNode::DetachFromParent()
{
    if (m_Parent)
        m_Parent->RemoveChild(this);
}

CXFormNode* CXFormNode::GetChild(int index) const
{
    return index >= 0 && index < GetChildCount() ? m_Children[size_t(index)] : nullptr;
}

CXFormNode* CXFormNode::FindChildByName(const char* name, bool substring)
{
    if (!name)
        return nullptr;
    if (const char* own = GetName())
    {
        if (strcasecmp(own, name) == 0 || (substring && FindSubstringNoCase(own, name)))
            return this;
    }
    for (CXFormNode* child : m_Children)
        if (CXFormNode* found = child->FindChildByName(name, substring))
            return found;
    return nullptr;
}

CXFormNode* CXFormNode::GetRoot()
{
    CXFormNode* node = this;
    while (node->m_Parent)
        node = node->m_Parent;
    return node;
}

bool CXFormNode::IsAncestorOf(const CXFormNode* node) const
{
    for (const CXFormNode* p = node ? node->m_Parent : nullptr; p; p = p->m_Parent)
        if (p == this)
            return true;
    return false;
}

void CXFormNode::SetLocalMatrix(const CXForm& xform)
{
    // The kind bits still describe the old transform until UpdateLocalFlags runs, and
    // GetInverseWorldXForm chooses its method by them.
    m_LocalXForm = xform;
    if (m_Flags & kWorldDependentMask)
        Invalidate();
}

void CXFormNode::SetAnimatedMatrix(const CXForm& xform, bool keepPending)
{
    m_AnimatedXForm = xform;
    if (m_Flags & kWorldDependentMask)
        Invalidate();
    // Marked as evaluated, the stack will not overwrite this transform at the next query; with
    // keepPending a stale stack still does.
    if (!keepPending)
        m_LocalFlags |= kLocalOpsEvaluated | kLocalEvaluatedSinceInvalidate;
}

void CXFormNode::EvaluateOpsIfStale()
{
    if (m_LocalFlags & kLocalOpsEvaluated)
        return;
    EvaluateOps();
    m_LocalFlags |= kLocalOpsEvaluated | kLocalEvaluatedSinceInvalidate;
}

const CXForm& CXFormNode::GetAnimatedMatrix()
{
    EvaluateOpsIfStale();
    return m_AnimatedXForm;
}

void CXFormNode::UpdateWorldMatrix()
{
    if (m_Flags & kWorldValid)
        return;
    ++m_WorldChanges;
    m_PrevWorldXForm = m_WorldXForm;
    const uint16_t kept = m_Flags & kKeptOnUpdateMask;
    if (m_Parent)
    {
        m_Parent->UpdateWorldMatrix();
        EvaluateOpsIfStale();
        // Kind bits of the ancestors pass down here. The valid bit comes along too: kWorldValid
        // and kLocalOpsEvaluated are both 0x0001, and the latter was just set.
        m_Flags = m_Parent->m_Flags | m_LocalFlags;
        // The animated transform applies first, in the node's own frame.
        const CXForm local = After(m_LocalXForm, m_AnimatedXForm);
        // Evaluating the stack may have invalidated the parent.
        m_Parent->UpdateWorldMatrix();
        m_WorldXForm = After(m_Parent->m_WorldXForm, local);
    }
    else
    {
        EvaluateOpsIfStale();
        m_Flags = m_LocalFlags;
        m_WorldXForm = After(m_LocalXForm, m_AnimatedXForm);
    }
    // Scale keys can change the size at any update, so the scale is measured again: rows of
    // lengths 1, 2 and 3 give 3 and an inverse of 1/3.
    if ((m_Flags & kLocalScaleKeys) && !(m_LocalFlags & kLocalNoWorldScale))
    {
        const COrientation& o = m_WorldXForm.orientation;
        m_WorldScale = std::max(
            {Vec3ApproxLength(o.row[0]), Vec3ApproxLength(o.row[1]), Vec3ApproxLength(o.row[2])});
        m_InvWorldScale = InverseScale(m_WorldScale);
    }
    m_Flags = uint16_t((m_Flags & ~kKeptOnUpdateMask) | kept);
}

bool CXFormNode::GetInverseWorldXForm(CXForm& out)
{
    UpdateWorldMatrix();
    // Tested after the update, which gathers these bits from the ancestors: one scaled ancestor is
    // enough to need Invert.
    if (m_Flags & (kLocalScaled | kLocalNonUniform | kLocalMirrored | kLocalScaleKeys))
    {
        out = m_WorldXForm;
        return out.Invert();
    }
    m_WorldXForm.GetInverse(out);
    return true;
}

float CXFormNode::GetWorldScale()
{
    if (m_Flags & kLocalScaleKeys)
        UpdateWorldMatrix();
    return m_WorldScale;
}

float CXFormNode::GetInverseWorldScale()
{
    if (m_Flags & kLocalScaleKeys)
        UpdateWorldMatrix();
    return m_InvWorldScale;
}

void CXFormNode::UpdateLocalFlags()
{
    m_LocalFlags &= uint16_t(~kLocalKindMask);
    // A mirrored transform sets all four kind bits, so it also counts as scaled and non-uniform.
    if (m_LocalXForm.IsMirrored())
        m_LocalFlags |= kLocalKindMask;
    else
    {
        switch (m_LocalXForm.ClassifyScale(0.01f))
        {
        case 0:
            if (!m_LocalXForm.IsIdentity(0.0f))
                m_LocalFlags |= kLocalNotIdentity;
            break;
        case 1:
            m_LocalFlags |= kLocalNotIdentity | kLocalScaled;
            break;
        default:
            m_LocalFlags |= kLocalNotIdentity | kLocalScaled | kLocalNonUniform;
            break;
        }
    }
    UpdateWorldMatrix();
    if (m_Flags & kLocalScaled)
    {
        const COrientation& o = m_WorldXForm.orientation;
        m_WorldScale = std::sqrt(std::max({Vec3Dot(o.row[0], o.row[0]), Vec3Dot(o.row[1], o.row[1]),
                                           Vec3Dot(o.row[2], o.row[2])}));
        m_InvWorldScale = InverseScale(m_WorldScale);
    }
    else
    {
        m_WorldScale = 1.0f;
        m_InvWorldScale = 1.0f;
    }
    for (CXFormNode* child : m_Children)
        child->UpdateLocalFlags();
}

void CXFormNode::Invalidate()
{
    m_Flags &= uint16_t(~kWorldDependentMask);
    // A stale child has no valid world transform below it, as UpdateWorldMatrix updates parents
    // first, so the descent can stop there.
    for (CXFormNode* child : m_Children)
        if (child->m_Flags & kWorldDependentMask)
            child->Invalidate();
}

void CXFormNode::InvalidateSubtree()
{
    // In m_LocalFlags the mask's lowest bit is kLocalOpsEvaluated, so here the stacks run again
    // too, which Invalidate does not cause.
    constexpr uint16_t mask = kWorldDependentMask | kLocalEvaluatedSinceInvalidate;
    m_Flags &= uint16_t(~mask);
    m_LocalFlags &= uint16_t(~mask);
    for (CXFormNode* child : m_Children)
        if (child->m_LocalFlags & kLocalEvaluatedSinceInvalidate)
            child->InvalidateSubtree();
}

void CXFormNode::SetAnimTrack(CAnimTrack* track)
{
    m_AnimTrack = track;
    NoteTrackSampleChange();
    // The bit reaches m_Flags, here and on descendants, at their next world update.
    if (track && !track->m_ScaleKeys.empty())
        m_LocalFlags |= kLocalScaleKeys;
    else
        m_LocalFlags &= uint16_t(~kLocalScaleKeys);
}

void CXFormNode::NoteTrackSampleChange()
{
    for (const OpStackEntry& entry : m_OpStack)
        entry.m_pOp->NoteNodeStateChange();
}

bool CXFormNode::HasOwnTrackKeys(bool coreOnly) const
{
    const CAnimTrack* t = m_AnimTrack;
    if (!t)
        return false;
    if (!t->m_PositionKeys.empty() || !t->m_RotationKeys.empty() || !t->m_ScaleKeys.empty())
        return true;
    // Scalar and vector keys count only without coreOnly.
    return !coreOnly && (!t->m_ScalarKeys.empty() || !t->m_VectorKeys.empty());
}

bool CXFormNode::HasAnimationTracks(bool ancestors, bool coreOnly, bool descendants) const
{
    if (HasOwnTrackKeys(coreOnly))
        return true;
    if (!descendants)
        return false;
    if (ancestors)
    {
        for (const CXFormNode* p = m_Parent; p; p = p->m_Parent)
            if (p->HasOwnTrackKeys(coreOnly))
                return true;
        return false;
    }
    for (const CXFormNode* child : m_Children)
        if (child->HasAnimationTracks(false, coreOnly, true))
            return true;
    return false;
}

void CXFormNode::SetTrackStepped(bool stepped, bool recurse)
{
    // The flag sits on the track, which the node does not own, so other nodes using the same track
    // are switched as well.
    if (m_AnimTrack)
        m_AnimTrack->m_bStepped = stepped;
    if (recurse)
        for (CXFormNode* child : m_Children)
            child->SetTrackStepped(stepped, true);
}
