/*
 * FindPath pushes the start node into the shared queue, then pops one node at a time and hands it
 * to ExpandNode, which offers the neighbours to Relax in the header. Relax writes costs and parent
 * links into the nodes themselves, and BuildPath follows those links when the search ends. Graph
 * classes shape the search by overriding the virtual methods, whose defaults here give no
 * neighbours, cost 1 and estimate 0.
 */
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

void CDirectedGraph::ExpandNode(CGraphNode* node, SearchState& state)
{
    // Kept between expansions so that a search allocates once.
    std::vector<NodeEdge>& neighbours = m_Neighbours;
    neighbours.clear();
    GetNeighbours(node, neighbours);
    for (const auto& [next, edge] : neighbours)
        if (next && next->m_Stamp != m_StampCounter)
            Relax(node, next, edge, GetEdgeCost(node, next, edge), state);
}

namespace
{
void BuildPath(CGraphNode* node, std::vector<CDirectedGraph::NodeEdge>& out)
{
    // Walks from the end node to the start, whose null parent stops the loop; entries are appended
    // to what out already holds.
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
    // A new stamp makes this graph's earlier closed marks stale without visiting the nodes.
    m_SearchStamp = ++m_StampCounter;

    start->m_CostSoFar = start->m_Estimate = start->m_Total = 0.0f;
    start->m_pParent = nullptr;
    start->m_ViaEdge = -1;
    queue.Push(start);
    SearchState state = {&queue, goal, nullptr, acceptPartial};

    while (!queue.IsEmpty())
    {
        auto* node = static_cast<CGraphNode*>(queue.Pop());
        ++m_Expansions;
        // Closes the node: Relax skips a node with this stamp, so its cost and parent are final
        // for this search.
        node->m_Stamp = m_StampCounter;
        // The node just popped already counts: with maxExpansions 10, the eleventh pop ends the
        // search.
        if (maxCost < node->m_CostSoFar || maxExpansions < m_Expansions)
        {
            if (acceptPartial && state.m_pBest)
                BuildPath(state.m_pBest, *out);
            break;
        }
        if (node == goal)
        {
            BuildPath(node, *out);
            queue.Clear();
            return true;
        }
        ExpandNode(node, state);
    }
    // An exhausted search also ends at its best partial end when asked:
    // an unreachable goal is the usual reason to want one.
    if (queue.IsEmpty() && acceptPartial && state.m_pBest && out->empty())
        BuildPath(state.m_pBest, *out);
    queue.Clear();
    return false;
}
