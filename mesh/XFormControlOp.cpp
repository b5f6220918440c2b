/*
 * Keeps an operation and the nodes holding it in step: m_Nodes names one node per stack entry, the
 * destructor empties it through the nodes, and NotifyNodes uses it to mark their cached results
 * stale.
 */
#include "mesh/XFormControlOp.h"

#include "core/PoolMemoryManager.h"
#include "mesh/XFormNode.h"

#include <algorithm>

const char* CXFormControlOp::Describe()
{
    return "Unknown Op";
}

CXFormControlOp::~CXFormControlOp()
{
    // Each removal takes the node off m_Nodes, with the entry's operands.
    while (!m_Nodes.empty())
    {
        CXFormNode* node = m_Nodes.back();
        const int index = node->FindOperationIndex(this);
        if (index >= 0)
            node->RemoveOperation(index);
        else
        {
            m_Nodes.pop_back();
            NoteNodeStateChange();
        }
    }
}

void CXFormControlOp::Destroy(CXFormControlOp* op)
{
    if (!op)
        return;
    // Read before the destructor runs, since the member is gone afterwards while the pool still
    // has to take the memory back.
    CMemoryPool* pool = op->m_pPool;
    if (!pool)
    {
        delete op;
        return;
    }
    op->~CXFormControlOp();
    pool->Free(op);
}

bool CXFormControlOp::IsSingleHierarchy() const
{
    if (m_Nodes.empty())
        return true;
    const CXFormNode* first = m_Nodes.front();
    for (size_t i = 1; i < m_Nodes.size(); ++i)
    {
        // The search starts at the parent, so a second entry of the first node itself makes the
        // answer false.
        const CXFormNode* parent = m_Nodes[i]->GetParent();
        if (!parent || (parent != first && !first->IsAncestorOf(parent)))
            return false;
    }
    return true;
}

void CXFormControlOp::NotifyNodes()
{
    if (m_Nodes.empty())
        return;
    CXFormNode* first = m_Nodes.front();
    // A node never evaluated since its last subtree invalidation has nothing
    // cached that could go stale.
    if (!(first->m_LocalFlags & CXFormNode::kLocalEvaluatedSinceInvalidate))
        return;
    if (m_bSubtree)
    {
        first->InvalidateSubtree();
        return;
    }
    for (CXFormNode* node : m_Nodes)
    {
        // Were this bit left set, recomputing the world transform would reuse the old animated
        // one.
        node->m_LocalFlags &= uint16_t(~CXFormNode::kLocalOpsEvaluated);
        if (node->m_Flags & CXFormNode::kWorldDependentMask)
            node->Invalidate();
    }
}
