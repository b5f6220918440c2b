// The operation stack of a transform node: pushes, markers, removal,
// evaluation, the current-animation queries, playing sequences and the tick
// of owned operations.
#include "core/PoolMemoryManager.h"
#include "mesh/AnimationInfo.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/XFormBlendOperations.h"
#include "mesh/XFormNode.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace
{
// Stacks are meant to stay short; beyond this a push warns.
constexpr size_t kStackWarningSize = 75;

// The casts to CMarkerOperation in this file rely on this type test having passed.
bool IsMarker(const OpStackEntry& e)
{
    return e.m_pOp->m_Type == CXFormControlOp::kMarker;
}

// The pools the world registers for the operations that playing a sequence
// makes at a high rate.
constexpr int kKeySequencePool = 0;
constexpr int kAutoBlendPool = 1;

// An operation from its pool, or from the heap while there is no such pool
// (no world yet) or the pool cannot grow.
template <class T, class... Args>
T* MakePooledOperation(int number, Args... args)
{
    CPoolMemoryManager* manager = CPoolMemoryManager::Get();
    CMemoryPool* pool = manager ? manager->GetPool(number) : nullptr;
    void* memory = nullptr;
    // A pool whose slots are smaller than T is passed over, because the placement new below would
    // write past the slot. A pool that cannot grow leaves memory null, so one heap path serves
    // both cases.
    if (pool && pool->GetTraits()->GetSize() >= sizeof(T))
        memory = pool->Alloc();
    if (!memory)
        return new T(args...);
    T* op = new (memory) T(args...);
    op->m_pPool = pool;
    return op;
}
} // namespace

int CXFormNode::FindOperationIndex(const CXFormControlOp* op) const
{
    for (int i = int(m_OpStack.size()) - 1; i >= 0; --i)
        if (m_OpStack[size_t(i)].m_pOp == op)
            return i;
    return -1;
}

// The stack is in postfix order: an operation sits above its operands, each operand's m_pParent
// names the operation that consumes it, and a null parent marks a root. The result is the index on
// this node alone, or -1 when the operation is null or lacks operands.
int CXFormNode::PushOperation(CXFormControlOp* op, int markerId, bool collapse, bool recurse)
{
    if (!op)
        return -1;
    m_LocalFlags &= uint16_t(~kWorldDependentMask);
    Invalidate();

    // Below the marker of that id, else on top.
    int insertAt = int(m_OpStack.size());
    bool belowMarker = false;
    // The topmost marker with the id wins; an unknown id leaves insertAt at the top of the stack.
    if (markerId != -1)
        for (int i = int(m_OpStack.size()) - 1; i >= 0; --i)
        {
            const OpStackEntry& e = m_OpStack[size_t(i)];
            if (IsMarker(e) && static_cast<CMarkerOperation*>(e.m_pOp)->m_Id == markerId)
            {
                insertAt = i;
                belowMarker = true;
                break;
            }
        }

    // The operands must be there: an operation evaluated without them would
    // read entries that do not belong to it.
    int roots = 0;
    // The entry right below the marker still belongs to the marker but is about to be released, so
    // it counts as free. With [K1, K2 owned by M, M] a two-operand blend pushed at M finds two
    // roots and is accepted.
    for (int i = 0; i < insertAt; ++i)
        if (!m_OpStack[size_t(i)].m_pParent || (belowMarker && i == insertAt - 1))
            ++roots;
    int result = -1;
    // A marker needs nothing beneath it: on an empty segment it passes the
    // node's transform through, and whatever is pushed at its id later goes
    // below it.
    const bool marker = op->m_Type == CXFormControlOp::kMarker;
    if (!marker && roots < op->m_OperandCount)
    {
        DebugPrintf("CXFormNode: \"%s\" needs %d operands, %d are below it; not pushed\n",
                    op->Describe(), int(op->m_OperandCount), roots);
    }
    else
    {
        CXFormControlOp* parent = nullptr;
        if (belowMarker)
        {
            parent = m_OpStack[size_t(insertAt)].m_pOp;
            // The new operation becomes the marker's operand, so the former one must turn into a
            // root first or the claiming loop would pass over it.
            if (insertAt > 0)
                m_OpStack[size_t(insertAt - 1)].m_pParent = nullptr;
        }
        m_OpStack.insert(m_OpStack.begin() + insertAt, OpStackEntry{op, parent});
        NoteOpStackChange();
        op->m_Nodes.push_back(this);
        op->NoteNodeStateChange();
        int claimed = 0;
        // Claims the nearest roots downwards until the operand count is met. In the example above
        // the stack ends as [K1, K2, blend, M], with K1 and K2 owned by the blend and the blend by
        // M.
        for (int i = insertAt - 1; i >= 0 && claimed < op->m_OperandCount; --i)
            if (!m_OpStack[size_t(i)].m_pParent)
            {
                m_OpStack[size_t(i)].m_pParent = op;
                ++claimed;
            }
        result = insertAt;
        if (collapse)
        {
            int i = insertAt - 1;
            for (; i >= 0; --i)
            {
                const OpStackEntry& e = m_OpStack[size_t(i)];
                if (IsMarker(e))
                    break;
                if (e.m_pParent)
                    continue;
                const int removed = RemoveOperation(i);
                // Together with the loop's own step this moves i down by the number removed. With
                // [K1, K2, blend, K3] and K3 just pushed, removing the blend at 2 returns 3, i
                // becomes 0 and then -1, and K3 ends at index 0.
                i -= removed - 1;
            }
            result = i + 1;
        }
        if (m_OpStack.size() > kStackWarningSize)
            DebugPrintf("Warning: Node Operand Count is getting high! (%d)\n",
                        int(m_OpStack.size()));
    }

    if (recurse)
    {
        if (!m_Parent)
            op->m_bSubtree = true;
        // Nested animation roots are left out with everything below them. Each child looks for the
        // marker and checks the operands on its own stack.
        for (CXFormNode* child : m_Children)
            if (!child->m_bAnimationRoot)
                child->PushOperation(op, markerId, collapse, true);
    }
    return result;
}

// A single marker operation, owned by the root, is shared by the nodes visited. Unlike the other
// recursive pushes, this walk does not stop at animation roots.
void CXFormNode::PushMarker(int id, bool recurse, int atMarkerId)
{
    auto* marker = new CMarkerOperation(id);
    GetRoot()->AddOwnedOperation(marker);
    std::vector<CXFormNode*> pending = {this};
    while (!pending.empty())
    {
        CXFormNode* node = pending.back();
        pending.pop_back();
        node->PushOperation(marker, atMarkerId, false, false);
        if (recurse)
            for (auto it = node->m_Children.rbegin(); it != node->m_Children.rend(); ++it)
                pending.push_back(*it);
    }
}

// Removes the operation with its whole operand tree and returns how many entries went, 0 for an
// index out of range. The operation object is not destroyed here; it only loses this node.
int CXFormNode::RemoveOperation(int index)
{
    if (index < 0 || index >= int(m_OpStack.size()))
        return 0;
    CXFormControlOp* op = m_OpStack[size_t(index)].m_pOp;
    op->m_bSubtree = false;
    int removed = 0;
    // Operand numbers count downwards from the operation, so taking the highest first keeps the
    // lower ones valid. For [K1, K2, blend] and index 2, K1 goes and index becomes 1, K2 goes and
    // index becomes 0, and the result is 3.
    for (int n = op->m_OperandCount - 1; n >= 0; --n)
    {
        const int operand = FindOperand(index, n);
        if (operand < 0)
            continue;
        const int count = RemoveOperation(operand);
        removed += count;
        index -= count;
    }
    auto& nodes = op->m_Nodes;
    const auto it = std::find(nodes.begin(), nodes.end(), this);
    if (it != nodes.end())
        nodes.erase(it);
    op->NoteNodeStateChange();
    m_OpStack.erase(m_OpStack.begin() + index);
    NoteOpStackChange();
    return removed + 1;
}

// Takes out the operation but leaves one operand in its place. With [K1, K2, blend, M], index 2
// and keptOperand 0, K1 is removed, K2 gets M as parent and the stack ends as [K2, M].
// nodePosition is this node's place in the operation's node list; out of range, that list stays as
// it is.
void CXFormNode::CollapseOperation(int index, int keptOperand, int nodePosition)
{
    if (index < 0 || index >= int(m_OpStack.size()))
        return;
    CXFormControlOp* op = m_OpStack[size_t(index)].m_pOp;
    for (int n = op->m_OperandCount - 1; n >= 0; --n)
    {
        if (n == keptOperand)
            continue;
        const int operand = FindOperand(index, n);
        if (operand >= 0)
            index -= RemoveOperation(operand);
    }
    // The other operands are gone by now, so the kept one is number 0 whatever number it had
    // before.
    const int kept = FindOperand(index, 0);
    if (kept >= 0)
        m_OpStack[size_t(kept)].m_pParent = m_OpStack[size_t(index)].m_pParent;
    auto& nodes = op->m_Nodes;
    if (nodePosition >= 0 && nodePosition < int(nodes.size()))
        nodes.erase(nodes.begin() + nodePosition);
    op->NoteNodeStateChange();
    m_OpStack.erase(m_OpStack.begin() + index);
    NoteOpStackChange();
}

void CXFormNode::AddOwnedOperation(CXFormControlOp* op)
{
    if (!op)
        return;
    // Operations on one hierarchy come first; each class keeps its order.
    const int key = op->IsSingleHierarchy() ? 1 : 0;
    auto it = m_OwnedOps.begin();
    while (it != m_OwnedOps.end() && ((*it)->IsSingleHierarchy() ? 1 : 0) >= key)
        ++it;
    m_OwnedOps.insert(it, op);
}

float CXFormNode::EvaluateTopOpScalar(CXFormScalarParam* param)
{
    if (m_OpStack.empty())
        return 1.0f;
    const int top = int(m_OpStack.size()) - 1;
    return m_OpStack[size_t(top)].m_pOp->EvalScalar(this, top, param);
}

// Operand 0 is the nearest entry below that names this operation as its parent. n counts down only
// on a match, and -1 means there are fewer operands than asked for.
int CXFormNode::FindOperand(int index, int n) const
{
    if (index < 0 || index >= int(m_OpStack.size()) || n < 0)
        return -1;
    const CXFormControlOp* op = m_OpStack[size_t(index)].m_pOp;
    for (int i = index - 1; i >= 0; --i)
        if (m_OpStack[size_t(i)].m_pParent == op && n-- == 0)
            return i;
    return -1;
}

// A missing operand leaves out untouched, so the caller needs a value in it beforehand.
void CXFormNode::EvalOperandMatrix(CXForm& out, int index, int n)
{
    const int operand = FindOperand(index, n);
    if (operand >= 0)
        m_OpStack[size_t(operand)].m_pOp->EvalMatrix(out, this, operand);
}

float CXFormNode::EvalOperandScalar(int index, int n, CXFormScalarParam* param)
{
    const int operand = FindOperand(index, n);
    return operand >= 0 ? m_OpStack[size_t(operand)].m_pOp->EvalScalar(this, operand, param) : 1.0f;
}

// Looks below the lowest marker and takes the key sequence nearest the top of that part. With [K1,
// K2, blend, M, K3] the search starts at 2 and returns K2; K3 is not considered. A marker at index
// 0 gives null.
CKeySequenceXForm* CXFormNode::GetTopKeySequence() const
{
    int start = int(m_OpStack.size()) - 1;
    for (int i = 0; i < int(m_OpStack.size()); ++i)
        if (IsMarker(m_OpStack[size_t(i)]))
        {
            start = i - 1;
            break;
        }
    for (int i = start; i >= 0; --i)
    {
        const OpStackEntry& e = m_OpStack[size_t(i)];
        if (IsMarker(e))
            return nullptr;
        if (e.m_pOp->m_Type == CXFormControlOp::kKeySequence)
            return static_cast<CKeySequenceXForm*>(e.m_pOp);
    }
    return nullptr;
}

const CAnimationSequence* CXFormNode::GetCurrentSequence() const
{
    const CKeySequenceXForm* ks = GetTopKeySequence();
    return ks ? ks->m_pSequence : nullptr;
}

float CXFormNode::GetCurrentAnimTime() const
{
    const CKeySequenceXForm* ks = GetTopKeySequence();
    return ks ? ks->m_Time : 0.0f;
}

void CXFormNode::SetCurrentAnimTime(float time)
{
    if (CKeySequenceXForm* ks = GetTopKeySequence())
        ks->SetTime(time);
}

float CXFormNode::GetCurrentAnimSpeed() const
{
    const CKeySequenceXForm* ks = GetTopKeySequence();
    return ks ? ks->m_Speed : 1.0f;
}

void CXFormNode::SetCurrentAnimSpeed(float speed)
{
    if (CKeySequenceXForm* ks = GetTopKeySequence())
        ks->SetSpeed(speed);
}

float CXFormNode::GetCurrentSequenceLength() const
{
    const CAnimationSequence* s = GetCurrentSequence();
    return s ? s->m_Duration : 0.0f;
}

// Having nothing to play counts as done. A ping-pong sequence runs forth and back, so a duration
// of 2 is done at time 4; the other modes are compared with one duration.
bool CXFormNode::IsCurrentAnimationDone() const
{
    const CKeySequenceXForm* ks = GetTopKeySequence();
    if (!ks || !ks->m_pSequence)
        return true;
    const CAnimationSequence* s = ks->m_pSequence;
    const float length =
        s->m_Mode == CAnimationSequence::kModePingPong ? s->m_Duration * 2.0f : s->m_Duration;
    return ks->m_Time >= length;
}

float CXFormNode::GetCurrentAnimPhase() const
{
    const CKeySequenceXForm* ks = GetTopKeySequence();
    if (!ks || !ks->m_pSequence || ks->m_pSequence->m_Duration == 0.0f)
        return 0.0f;
    const float d = ks->m_pSequence->m_Duration;
    // Time 5 with a duration of 2 leaves 1, which gives phase 0.5. At exactly one duration the
    // phase is back at 0, not 1.
    return std::fmod(ks->m_Time, d) / d;
}

float CXFormNode::GetCurrentScalarChannel(int key) const
{
    const CKeySequenceXForm* ks = GetTopKeySequence();
    return ks ? ks->IsEventActive(key) : 0.0f;
}

// The segment here is the part above the marker, whereas PushOperation inserts below it. The
// result is one past the segment: for [A, M1, B, M2] id 1 gives 3 and -1 gives 1. An id that is
// not found gives the stack size.
int CXFormNode::GetSegmentEnd(int markerId) const
{
    bool found = markerId == -1;
    for (int i = 0; i < int(m_OpStack.size()); ++i)
    {
        const OpStackEntry& e = m_OpStack[size_t(i)];
        if (!IsMarker(e))
            continue;
        if (found)
            return i;
        if (static_cast<const CMarkerOperation*>(e.m_pOp)->m_Id == markerId)
            found = true;
    }
    return int(m_OpStack.size());
}

namespace
{
struct PlayOutcome
{
    bool partial = false;
    bool blendEverywhere = true;
};

// Pushes the key sequence (and where the node can blend, the blend over
// what it played before) on the target and, with recurse, its descendants
// down to the next animation roots.
PlayOutcome PushPlay(CXFormNode* target, CKeySequenceXForm* keys, CXFormAutoBlendOperation* blend,
                     bool recurse, int markerId, bool collapseBlend)
{
    PlayOutcome outcome;
    std::vector<CXFormNode*> pending = {target};
    while (!pending.empty())
    {
        CXFormNode* node = pending.back();
        pending.pop_back();
        if (node != target && node->m_bAnimationRoot)
        {
            outcome.partial = true;
            continue;
        }
        // Has to be decided before the keys go on, since afterwards the stack is no longer empty.
        const bool canBlend = !node->m_OpStack.empty() && !IsMarker(node->m_OpStack.front()) &&
                              blend && node->m_AnimTrack;
        // Without a blend the keys collapse what played before; with one, the old entries must
        // stay for the blend to claim along with the new keys.
        node->PushOperation(keys, markerId, !canBlend, false);
        if (canBlend)
            node->PushOperation(blend, markerId, collapseBlend, false);
        else
            outcome.blendEverywhere = false;
        if (recurse)
            for (auto it = node->m_Children.rbegin(); it != node->m_Children.rend(); ++it)
                pending.push_back(*it);
    }
    return outcome;
}

// Null means the sequence names a child that is not there, and the callers then play nothing. A
// null sequence or an unnamed one resolves to the node itself.
CXFormNode* FindPlayTarget(CXFormNode* node, const CAnimationSequence* sequence)
{
    const CAnimationSequence* keys =
        sequence ? sequence->FindSubSequence(CAnimationSequence::kKindTransformKeys, 0) : nullptr;
    if (!keys || keys->m_Name[0] == '\0')
        return node;
    CXFormNode* target = node->FindChildByName(keys->m_Name, false);
    if (!target)
        DebugPrintf("CXFormNode: Specified Child Node '%s' does not exist!\n", keys->m_Name);
    return target;
}
} // namespace

// The target is resolved before anything is allocated, so a failed lookup leaves no operation
// behind. The root owns both operations, whichever node plays, and the blend's push collapses
// roots it did not claim.
void CXFormNode::PlayAnimation(const CAnimationSequence* sequence, float startTime, float blendTime,
                               bool recurse, float speed, int markerId)
{
    CXFormNode* target = FindPlayTarget(this, sequence);
    if (!target)
        return;
    auto* keys =
        MakePooledOperation<CKeySequenceXForm>(kKeySequencePool, sequence, startTime, speed);
    keys->NotifyNodes();
    CXFormNode* owner = GetRoot();
    owner->AddOwnedOperation(keys);
    CXFormAutoBlendOperation* blend = nullptr;
    if (blendTime > 0.0f)
    {
        blend = MakePooledOperation<CXFormAutoBlendOperation>(kAutoBlendPool, blendTime);
        owner->AddOwnedOperation(blend);
    }
    const PlayOutcome outcome = PushPlay(target, keys, blend, recurse, markerId, true);
    const bool whole = !outcome.partial && target == this;
    keys->m_bSubtree = whole;
    if (blend)
        blend->m_bSubtree = whole && outcome.blendEverywhere;
}

// Unlike PlayAnimation, this requires a sequence, makes this node the owner of the operations and
// leaves unclaimed roots on the stack after the blend. ease is read only when blendTime is above
// zero and must then hold four values.
void CXFormNode::PlayAnimationEased(const CAnimationSequence* sequence, float startTime,
                                    float speed, float blendTime, const float ease[4], bool recurse,
                                    int markerId)
{
    if (!sequence)
    {
        DebugPrintf("CXFormNode: an eased play needs a sequence\n");
        return;
    }
    CXFormNode* target = FindPlayTarget(this, sequence);
    if (!target)
        return;
    auto* keys =
        MakePooledOperation<CKeySequenceXForm>(kKeySequencePool, sequence, startTime, speed);
    keys->NotifyNodes();
    AddOwnedOperation(keys);
    CXFormAutoBlendOperation* blend = nullptr;
    if (blendTime > 0.0f)
    {
        blend = MakePooledOperation<CXFormAutoBlendOperation>(kAutoBlendPool, blendTime, ease[0],
                                                              ease[1], ease[2], ease[3]);
        AddOwnedOperation(blend);
    }
    const PlayOutcome outcome = PushPlay(target, keys, blend, recurse, markerId, false);
    const bool whole = !outcome.partial && target == this;
    keys->m_bSubtree = whole;
    if (blend)
        blend->m_bSubtree = whole;
}

void CXFormNode::TickOwnedOps(float dt, bool kinetic)
{
    TickControlOpsInPlace(dt, kinetic);
}

// Unlinked first, so the list holds no dead pointer while the operation is destroyed. Later
// entries move down by one, so a loop that drops index i must look at i again. The index is not
// checked.
void CXFormNode::DropOwnedOp(size_t index)
{
    CXFormControlOp* op = m_OwnedOps[index];
    m_OwnedOps.erase(m_OwnedOps.begin() + std::ptrdiff_t(index));
    CXFormControlOp::Destroy(op);
}

void CXFormNode::DumpOperationStack()
{
    const char* name = GetName();
    DebugPrintf("\nOpNode Stack for \"%s\"\n", name ? name : "Anonymous");
    DebugPrintf("--------------------------------\n");
    for (int i = int(m_OpStack.size()) - 1; i >= 0; --i)
        DebugPrintf("%d. %s\n", i, m_OpStack[size_t(i)].m_pOp->Describe());
}
