#include "ai/DirectedGraph.h"

CPriorityQueue& GetPathSearchQueue()
{
    static CPriorityQueue queue;
    return queue;
}

void CDirectedGraph::GetNeighbours(CGraphNode*, std::vector<NodeEdge>&) {}

float CDirectedGraph::GetEdgeCost(CGraphNode*, CGraphNode*, int32_t)
{
    return 1.0f;
}

float CDirectedGraph::EstimateCost(CGraphNode*, CGraphNode*)
{
    return 0.0f;
}

namespace
{
void BuildPath(CGraphNode* node, std::vector<CDirectedGraph::NodeEdge>& out)
{
    for (; node; node = node->m_pParent)
        out.emplace_back(node, node->m_ViaEdge);
}
} // namespace

bool CDirectedGraph::FindPath(CGraphNode* start, CGraphNode* goal, std::vector<NodeEdge>* out,
                              float maxCost, uint32_t maxExpansions, bool acceptPartial)
{
    if (!start || !goal || !out)
        return false;
    CPriorityQueue& queue = GetPathSearchQueue();
    m_Expansions = 0;
    queue.Clear();
    m_SearchStamp = ++m_StampCounter;

    start->m_CostSoFar = start->m_Estimate = start->m_Total = 0.0f;
    start->m_pParent = nullptr;
    start->m_ViaEdge = -1;
    queue.Push(start);
    CGraphNode* best = nullptr;
    std::vector<NodeEdge> neighbours;

    while (!queue.IsEmpty())
    {
        auto* node = static_cast<CGraphNode*>(queue.Pop());
        ++m_Expansions;
        node->m_Stamp = m_StampCounter;
        if (maxCost < node->m_CostSoFar || maxExpansions < m_Expansions)
        {
            if (acceptPartial && best)
                BuildPath(best, *out);
            break;
        }
        if (node == goal)
        {
            BuildPath(node, *out);
            queue.Clear();
            return true;
        }
        neighbours.clear();
        GetNeighbours(node, neighbours);
        for (const auto& [next, edge] : neighbours)
        {
            if (!next || next->m_Stamp == m_StampCounter)
                continue;
            const float g = GetEdgeCost(node, next, edge) + node->m_CostSoFar;
            if (next->m_HeapIndex == -1)
            {
                next->m_CostSoFar = g;
                next->m_Estimate = EstimateCost(next, goal);
                next->m_pParent = node;
                next->m_Total = next->m_Estimate + g;
                next->m_ViaEdge = edge;
                queue.Push(next);
                if (acceptPartial && (!best || next->m_Estimate < best->m_Estimate))
                    best = next;
            }
            else if (g < next->m_CostSoFar)
            {
                next->m_CostSoFar = g;
                next->m_pParent = node;
                next->m_ViaEdge = edge;
                next->m_Total = g + next->m_Estimate;
                queue.Update(next);
            }
        }
    }
    // An exhausted search also ends at its best partial end when asked:
    // an unreachable goal is the usual reason to want one.
    if (queue.IsEmpty() && acceptPartial && best && out->empty())
        BuildPath(best, *out);
    queue.Clear();
    return false;
}
