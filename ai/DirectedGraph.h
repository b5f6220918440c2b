#pragma once

#include "core/PriorityQueue.h"

#include <cstdint>
#include <utility>
#include <vector>

// A node of a searchable graph: the search's costs and marks.
class CGraphNode : public CQueueableObject
{
public:
    float m_CostSoFar = 0.0f; // g
    float m_Estimate = 0.0f;  // h
    float m_Total = 0.0f;     // f
    uint32_t m_Stamp = 0;
    int32_t m_Group = -1;
    CGraphNode* m_pParent = nullptr;
    int32_t m_ViaEdge = -1;
};

// A graph searched best first (A*): the neighbour list, edge cost and cost
// estimate are the graph's own. The open list is one queue shared by every
// graph of the process, so searches never run at the same time.
class CDirectedGraph
{
public:
    // (node, edge) pairs; an edge is the graph's own index, -1 for none.
    using NodeEdge = std::pair<CGraphNode*, int32_t>;

    CDirectedGraph() = default;
    CDirectedGraph(const CDirectedGraph&) = delete;
    CDirectedGraph& operator=(const CDirectedGraph&) = delete;
    virtual ~CDirectedGraph() = default;

    virtual void GetNeighbours(CGraphNode* node, std::vector<NodeEdge>& out);
    virtual float GetEdgeCost(CGraphNode* from, CGraphNode* to, int32_t edge);
    // 0 here: without an estimate the search is Dijkstra's.
    virtual float EstimateCost(CGraphNode* node, CGraphNode* goal);
    // True when the goal was reached. The path runs from the reached node
    // (with the edge that led to it) back to the start (with edge -1). With
    // accept partial, a failed search gives the path to the visited node of
    // the smallest estimate. The limits are tested before the goal.
    bool FindPath(CGraphNode* start, CGraphNode* goal, std::vector<NodeEdge>* out, float maxCost,
                  uint32_t maxExpansions, bool acceptPartial);

    uint32_t GetStampCounter() const { return m_StampCounter; }
    uint32_t GetSearchStamp() const { return m_SearchStamp; }
    uint32_t GetExpansionCount() const { return m_Expansions; }

protected:
    // What one search carries from node to node.
    struct SearchState
    {
        CPriorityQueue* m_pQueue;
        CGraphNode* m_pGoal;
        CGraphNode* m_pBest; // the best partial end so far
        bool m_bAcceptPartial;
    };

    // Offers every neighbour of node to the search through Relax: here
    // each that GetNeighbours lists, at its GetEdgeCost. A graph that reads
    // its neighbours and their costs in one walk offers them as it goes.
    virtual void ExpandNode(CGraphNode* node, SearchState& state);
    // The search's step for one neighbour reached from node over edge at
    // that cost: queued anew, moved up by a cheaper way, or left alone when
    // already closed.
    void Relax(CGraphNode* node, CGraphNode* next, int32_t edge, float cost, SearchState& state)
    {
        if (!next || next->m_Stamp == m_StampCounter)
            return;
        const float g = cost + node->m_CostSoFar;
        if (next->m_HeapIndex == -1)
        {
            next->m_CostSoFar = g;
            next->m_Estimate = EstimateCost(next, state.m_pGoal);
            next->m_pParent = node;
            next->m_Total = next->m_Estimate + g;
            next->m_ViaEdge = edge;
            state.m_pQueue->Push(next);
            if (state.m_bAcceptPartial &&
                (!state.m_pBest || next->m_Estimate < state.m_pBest->m_Estimate))
                state.m_pBest = next;
        }
        else if (g < next->m_CostSoFar)
        {
            next->m_CostSoFar = g;
            next->m_pParent = node;
            next->m_ViaEdge = edge;
            next->m_Total = g + next->m_Estimate;
            state.m_pQueue->Update(next);
        }
    }

    uint32_t m_StampCounter = 0;
    uint32_t m_SearchStamp = uint32_t(-1);
    uint32_t m_Expansions = 0;
    std::vector<NodeEdge> m_Neighbours;
};

// The queue every search uses.
CPriorityQueue& GetPathSearchQueue();
