#include "mesh/XFormControlOp.h"

#include "mesh/XFormNode.h"

#include <algorithm>

const char* CXFormControlOp::Describe()
{
    return "Unknown Op";
}

CXFormControlOp::~CXFormControlOp()
{
    for (CXFormNode* node : m_Nodes)
    {
        auto& stack = node->m_OpStack;
        stack.erase(std::remove_if(stack.begin(), stack.end(),
                                   [this](const OpStackEntry& e) { return e.m_pOp == this; }),
                    stack.end());
    }
    m_Nodes.clear();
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
        node->m_LocalFlags &= uint16_t(~CXFormNode::kLocalOpsEvaluated);
        if (node->m_Flags & CXFormNode::kWorldDependentMask)
            node->Invalidate();
    }
}
