/*
 * Evaluates trees of visibility nodes against one shared test box and caches the answers that hold
 * for a whole box. Callers set the box and the store and use flags, then call Evaluate on a root,
 * which recurses through its operands down to the polyhedron tests. A definite answer is written
 * to the node and appended to a log, and the reset, push and pop functions walk that log to clear
 * or restore node caches. The state is process-wide and has no lock, so evaluations must not
 * overlap across threads.
 */
#include "level/visibility/VisQueryNode.h"

#include "core/math/BoundedBase.h"
#include "core/math/Color.h"
#include "core/math/Polyhedron.h"
#include "lighting/ImposterSet.h"
#include "render/RenderContext.h"

#include <vector>

namespace
{
// One cached result; an entry without a node opens a scope.
struct LogEntry
{
    CVisQueryNode* m_pNode;
    // A copy of the stored cache, 1 or -1, from which a pop restores the node after a push has
    // zeroed it.
    int32_t m_Value;
};

struct QueryState
{
    CBoundedBase* m_pTestBox = nullptr;
    bool m_bStore = false;
    bool m_bUse = false;
    std::vector<LogEntry> m_Log;
};

QueryState& State()
{
    static QueryState state;
    return state;
}

// 1 visible, -1 not visible, 0 no answer yet.
int32_t Cache(const CVisQueryNode* node)
{
    // A missing operand counts as unsettled: an And whose left is -1 is still definite without a
    // right operand, one whose left is 1 is not.
    return node ? node->m_Cache : 0;
}

bool EvaluateOperand(CVisQueryNode* node)
{
    return node && node->Evaluate();
}
} // namespace

void CVisQueryNode::InitConstant()
{
    Init(kVisible, nullptr, nullptr, nullptr, 0);
}

void CVisQueryNode::Init(int32_t kind, CVisQueryNode* left, CVisQueryNode* right,
                         const CPolyhedron* polyhedron, int32_t hintSlot)
{
    m_Kind = kind;
    m_HintSlot = hintSlot;
    m_Cache = 0;
    m_pLeft = left;
    m_pRight = right;
    m_pPolyhedron = polyhedron;
}

bool CVisQueryNode::Evaluate()
{
    QueryState& state = State();
    // A cached operator answers here for its whole subtree, so none of its leaves is tested.
    if (m_Cache != 0 && state.m_bUse)
        return m_Cache == 1;

    bool result = false;
    bool definite = false;
    switch (m_Kind)
    {
    case kHidden:
    case kVisible:
        result = m_Kind == kVisible;
        definite = true;
        break;
    case kInside:
    case kOutside:
    case kNotInside:
    case kNotOutside:
    {
        // Only being wholly inside matters to the inside tests while nothing
        // is stored, which the cheaper form answers.
        const bool insideOnly = (m_Kind == kInside || m_Kind == kNotInside) && !state.m_bStore;
        int classification = 0;
        if (m_pPolyhedron && state.m_pTestBox)
        {
            unsigned char* hint = m_HintSlot >= 0 && m_HintSlot < kHintSlots
                                      ? &state.m_pTestBox->m_PlaneHints[m_HintSlot]
                                      : nullptr;
            classification = m_pPolyhedron->ClassifyBox(state.m_pTestBox->m_Box, insideOnly, hint);
        }
        // A straddling box (0) is not definite, because a box nested in it may fall wholly on one
        // side. For such a box kNotInside and kNotOutside yield true, kInside and kOutside false.
        definite = classification != 0;
        switch (m_Kind)
        {
        case kInside:
            result = classification == 1;
            break;
        case kOutside:
            result = classification == -1;
            break;
        case kNotInside:
            result = classification != 1;
            break;
        default:
            result = classification != -1;
            break;
        }
        break;
    }
    case kAnd:
        result = EvaluateOperand(m_pLeft);
        if (result)
            result = EvaluateOperand(m_pRight);
        // The right operand's cache counts even when it was not evaluated
        // now: it may hold a result of an enclosing box.
        definite = Cache(m_pLeft) == -1 || Cache(m_pRight) == -1 ||
                   (Cache(m_pLeft) == 1 && Cache(m_pRight) == 1);
        break;
    case kOr:
        result = EvaluateOperand(m_pLeft);
        if (!result)
            result = EvaluateOperand(m_pRight);
        definite = Cache(m_pLeft) == 1 || Cache(m_pRight) == 1 ||
                   (Cache(m_pLeft) == -1 && Cache(m_pRight) == -1);
        break;
    case kXor:
    case kEqual:
    {
        const bool left = EvaluateOperand(m_pLeft);
        const bool right = EvaluateOperand(m_pRight);
        result = m_Kind == kXor ? left != right : left == right;
        definite = Cache(m_pLeft) != 0 && Cache(m_pRight) != 0;
        break;
    }
    default:
        // An unknown kind hides nothing and is never cached.
        result = true;
        break;
    }

    if (definite && state.m_bStore)
    {
        m_Cache = result ? 1 : -1;
        // Logged with every store, so that a reset to an earlier position can find this node and
        // clear it.
        state.m_Log.push_back({this, m_Cache});
    }
    return result;
}

void CVisQueryNode::DebugDraw(CRenderContext& context, const CVisQueryNode* node)
{
    const CPolyhedron::LineDrawer drawLine =
        [&context](const CVector3& from, const CVector3& to, const CColor& colour)
    { context.DrawLine(from, to, colour.GetWord()); };
    const CColor blue = CColor::FromWord(0xFF0000FFu);
    const CColor red = CColor::FromWord(0xFFFF0000u);
    while (node)
    {
        switch (node->m_Kind)
        {
        case kAnd:
        case kOr:
        case kXor:
        case kEqual:
            DebugDraw(context, node->m_pLeft);
            node = node->m_pRight;
            continue;
        case kInside:
        case kNotOutside:
            if (node->m_pPolyhedron)
                node->m_pPolyhedron->DebugDraw(drawLine, blue);
            break;
        case kOutside:
        case kNotInside:
            if (node->m_pPolyhedron)
                node->m_pPolyhedron->DebugDraw(drawLine, red);
            break;
        default:
            break;
        }
        return;
    }
}

void SetQueryTestBox(CBoundedBase* box)
{
    // The pointer is kept, not a copy, so the box must outlive the evaluations that use it.
    State().m_pTestBox = box;
}

CBoundedBase* GetQueryTestBox()
{
    return State().m_pTestBox;
}

void SetQueryCacheFlags(bool store, bool use)
{
    State().m_bStore = store;
    State().m_bUse = use;
}

size_t GetQueryCacheLogSize()
{
    return State().m_Log.size();
}

// For example, with position 3 and five entries, the nodes of entries 3 and 4 go back to 0 and
// three entries remain. A position at or past the end changes nothing.
void ResetQueryCacheLog(size_t position)
{
    std::vector<LogEntry>& log = State().m_Log;
    if (position >= log.size())
        return;
    for (size_t i = position; i < log.size(); ++i)
        if (log[i].m_pNode)
            log[i].m_pNode->m_Cache = 0;
    log.resize(position);
}

size_t PushQueryCacheScope()
{
    std::vector<LogEntry>& log = State().m_Log;
    for (size_t i = log.size(); i > 0 && log[i - 1].m_pNode; --i)
        log[i - 1].m_pNode->m_Cache = 0;
    // The entries before the scope stay in the log with their values. With four of them the scope
    // lands at index 4, which is what the caller must hand to the pop.
    log.push_back({nullptr, 0});
    return log.size() - 1;
}

void PopQueryCacheScope(size_t scopePosition)
{
    std::vector<LogEntry>& log = State().m_Log;
    if (scopePosition >= log.size() || log[scopePosition].m_pNode)
        return;
    // What the inner traversal left is its own; it normally resets it
    // before the pop.
    ResetQueryCacheLog(scopePosition + 1);
    log.pop_back();
    // The enclosing box's results, cleared by the push, hold again.
    for (size_t i = log.size(); i > 0 && log[i - 1].m_pNode; --i)
        log[i - 1].m_pNode->m_Cache = log[i - 1].m_Value;
}

namespace
{
// The imposter set (below the level) asks its tree's boxes through this.
bool EvaluateImposterBox(CVisQueryNode* query, CBoundedBase& box)
{
    // With both flags off, caches are neither read nor written. The box and flags stay set
    // afterwards, so the next traversal must set its own.
    SetQueryTestBox(&box);
    SetQueryCacheFlags(false, false);
    return query->Evaluate();
}

// The comma expression runs the registration while this file's statics are initialised; the bool
// merely gives it a place to run.
const bool g_ImposterTestInstalled = (CImposterSet::SetVisibilityTest(&EvaluateImposterBox), true);
} // namespace
