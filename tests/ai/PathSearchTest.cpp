/*
 * Checks the priority queue by itself, then FindPath on C3DPath and on a bare CDirectedGraph. Item
 * gives the queue keys that a test can change, and ExpectHeap verifies the heap after an
 * operation; PlainGraph lists neighbours from links made by hand. Routes come back goal first,
 * each entry pairing a node with the edge that leads into it, and the start carries -1. On random
 * paths the route costs are compared with ones worked out separately.
 */
#include "ai/3DPath.h"
#include "core/PriorityQueue.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace
{
struct Item : CQueueableObject
{
    explicit Item(float key, int id = 0) : m_Key(key), m_Id(id) {}
    // The smaller key goes first, and of two equal keys neither is before the other. The cast
    // needs the queue to hold nothing but Items.
    bool IsBefore(const CQueueableObject& other) const override
    {
        return static_cast<const Item&>(other).m_Key > m_Key;
    }
    float m_Key;
    int m_Id;
};

// Checks that each item knows its own position and that none belongs before its parent; item 4,
// for example, is compared with item 1. A failed ASSERT leaves just this helper, so the calling
// test goes on.
void ExpectHeap(const CPriorityQueue& queue)
{
    for (size_t i = 0; i < queue.GetSize(); ++i)
    {
        ASSERT_EQ(queue.GetItem(i)->m_HeapIndex, int32_t(i));
        if (i > 0)
        {
            ASSERT_FALSE(queue.GetItem(i)->IsBefore(*queue.GetItem((i - 1) / 2)));
        }
    }
}

// Nodes joined by the edges given; the base graph's costs (1 each) and its
// zero estimate.
class PlainGraph : public CDirectedGraph
{
public:
    explicit PlainGraph(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Nodes.push_back(std::make_unique<CPathNode>());
        m_Edges.resize(size_t(count));
    }
    void Link(int a, int b) { m_Edges[size_t(a)].push_back(b); }
    void GetNeighbours(CGraphNode* node, std::vector<NodeEdge>& out) override
    {
        // The target's number doubles as the edge number, so a route's second values name nodes
        // here. Results are appended in the order of the Link calls, and node must belong to this
        // graph, since Index gives -1 for any other.
        for (int to : m_Edges[size_t(Index(node))])
            out.emplace_back(m_Nodes[size_t(to)].get(), to);
    }
    CPathNode* Node(int i) { return m_Nodes[size_t(i)].get(); }
    int Index(const CGraphNode* node) const
    {
        for (size_t i = 0; i < m_Nodes.size(); ++i)
            if (m_Nodes[i].get() == node)
                return int(i);
        return -1;
    }

private:
    std::vector<std::unique_ptr<CPathNode>> m_Nodes;
    std::vector<std::vector<int>> m_Edges;
};
} // namespace

TEST(PriorityQueue, OrderAndPositions)
{
    CPriorityQueue queue;
    Item a(1.0f, 1), b(1.0f, 2), c(0.5f, 3);
    queue.Push(&a);
    queue.Push(&b);
    // A pushed item passes a parent of equal key.
    EXPECT_EQ(queue.Top(), &b);
    queue.Push(&c);
    EXPECT_EQ(queue.Top(), &c);
    ExpectHeap(queue);
    a.m_Key = 0.1f;
    queue.Update(&a);
    EXPECT_EQ(queue.Top(), &a);
    EXPECT_EQ(queue.Pop(), &a);
    EXPECT_EQ(a.m_HeapIndex, -1);
    ExpectHeap(queue);
    // Of equal keys the item higher in the heap stays in front.
    Item d(2.0f, 4), e(2.0f, 5);
    // b and c are still queued here; the checks of their m_HeapIndex below depend on this call
    // resetting it.
    queue.Clear();
    queue.Push(&a);
    queue.Push(&d);
    queue.Push(&e);
    a.m_Key = 2.0f;
    queue.Update(&a);
    EXPECT_EQ(queue.Top(), &a);
    EXPECT_EQ(queue.Pop(), &a);
    EXPECT_EQ(queue.Pop(), &e); // the last moved to the front and stayed
    queue.Push(&a);
    queue.Clear();
    EXPECT_EQ(b.m_HeapIndex, -1);
    EXPECT_EQ(c.m_HeapIndex, -1);
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Top(), nullptr);
}

TEST(PriorityQueue, RandomOperationsKeepEveryIndex)
{
    uint32_t state = 12345;
    std::vector<std::unique_ptr<Item>> items;
    // 200 items share so few keys that ties are certain, and the fixed seed makes a failing run
    // repeat exactly.
    for (int i = 0; i < 200; ++i)
        items.push_back(std::make_unique<Item>(float(EngineRandStep(state) % 50), i));
    CPriorityQueue queue;
    for (int step = 0; step < 2000; ++step)
    {
        Item& item = *items[size_t(EngineRandStep(state)) % items.size()];
        switch (EngineRandStep(state) % 3)
        {
        case 0:
            if (item.m_HeapIndex == -1)
                queue.Push(&item);
            break;
        case 1:
        {
            const CQueueableObject* top = queue.Top();
            CQueueableObject* popped = queue.Pop();
            ASSERT_EQ(popped, top);
            // On an empty queue Top and Pop must both give null, and testing popped keeps the loop
            // from dereferencing it.
            for (size_t i = 0; popped && i < queue.GetSize(); ++i)
            {
                ASSERT_FALSE(queue.GetItem(i)->IsBefore(*popped));
            }
            break;
        }
        default:
            item.m_Key = float(EngineRandStep(state) % 50);
            // The item may not be queued at all (m_HeapIndex -1); Update must then leave the heap
            // intact.
            queue.Update(&item);
            break;
        }
        ExpectHeap(queue);
    }
    queue.Clear();
}

TEST(PathSearch, LimitsAndEnds)
{
    C3DPath path;
    path.AddEdgeBetweenPoints({0, 0, 0}, {1, 0, 0}, nullptr, 0.1f);
    path.AddEdgeBetweenPoints({1, 0, 0}, {2, 0, 0}, nullptr, 0.1f);
    path.AddEdgeBetweenPoints({0, 0, 0}, {0, 5, 0}, nullptr, 0.1f);
    const int32_t far = path.FindOrAddNode({3, 0, 0}, -1.0f);
    CPathNode* start = path.GetNode(0);
    std::vector<CDirectedGraph::NodeEdge> route;

    EXPECT_TRUE(path.FindPath(start, start, &route, 1e9f, 100, false));
    ASSERT_EQ(route.size(), 1u);
    EXPECT_EQ(route[0].first, start);
    EXPECT_EQ(route[0].second, -1);

    route.clear();
    // With a limit of 0 expansions even start to start fails and no partial route comes back, yet
    // the count is expected to read 1.
    EXPECT_FALSE(path.FindPath(start, start, &route, 1e9f, 0, true));
    EXPECT_TRUE(route.empty());
    EXPECT_EQ(path.GetExpansionCount(), 1u);

    route.clear();
    EXPECT_TRUE(path.FindPath(start, path.GetNode(2), &route, 1e9f, 100, false));
    ASSERT_EQ(route.size(), 3u);
    EXPECT_EQ(route[0].first, path.GetNode(2));
    EXPECT_EQ(path.GetEdge(route[0].second)->m_To, 2);
    EXPECT_EQ(route[2].first, start);

    // Unreachable: false; the partial path ends where the estimate was least.
    route.clear();
    EXPECT_FALSE(path.FindPath(start, path.GetNode(far), &route, 1e9f, 100, false));
    EXPECT_TRUE(route.empty());
    EXPECT_FALSE(path.FindPath(start, path.GetNode(far), &route, 1e9f, 100, true));
    ASSERT_FALSE(route.empty());
    // Node 2 lies 1 from the goal, against 2 for node 1, 3 for the start and about 5.8 for node 3.
    EXPECT_EQ(route[0].first, path.GetNode(2));
    EXPECT_EQ(route.back().first, start);

    // A cost limit stops the search too.
    route.clear();
    // The route costs 1 + 1 = 2, over the limit of 1.5.
    EXPECT_FALSE(path.FindPath(start, path.GetNode(2), &route, 1.5f, 100, false));
    EXPECT_FALSE(path.FindPath(nullptr, start, &route, 1e9f, 100, false));
}

// Over a random path with uneven costs (so that nodes are often reached
// more cheaply after they were queued) that the straight-line estimate
// never overrates, the search's route is a chain of the path's edges from
// the start, and its cost is the least a plain Bellman-Ford relaxation over
// the same edges finds; also after edges are made dearer or taken away.
TEST(PathSearch, RoutesCostTheLeastOverRandomPaths)
{
    constexpr int kNodes = 40;
    auto leastCosts = [](C3DPath& path)
    {
        // 1e30 marks a node not reached. Adding an edge cost to it is lost in float rounding, so
        // such a node stays above the 1e29 that separates reached from unreached below.
        std::vector<float> least(kNodes, 1e30f);
        least[0] = 0.0f;
        // A least route visits a node at most once, so it has at most 39 edges and 40 passes are
        // enough.
        for (int pass = 0; pass < kNodes; ++pass)
            for (int32_t e = 0; e < path.GetEdgeCount(); ++e)
            {
                const CPathEdge* edge = path.GetEdge(e);
                if (edge->m_From >= 0)
                    least[size_t(edge->m_To)] = std::min(
                        least[size_t(edge->m_To)], least[size_t(edge->m_From)] + edge->m_Cost);
            }
        return least;
    };
    auto expectLeastRoutes = [&](C3DPath& path, const char* when)
    {
        const std::vector<float> least = leastCosts(path);
        for (int32_t goal = 1; goal < kNodes; ++goal)
        {
            std::vector<CDirectedGraph::NodeEdge> route;
            const bool found =
                path.FindPath(path.GetNode(0), path.GetNode(goal), &route, 1e30f, 100000, false);
            ASSERT_EQ(found, least[size_t(goal)] < 1e29f) << when << " goal " << goal;
            if (!found)
                continue;
            EXPECT_NEAR(route[0].first->m_CostSoFar, least[size_t(goal)], 1e-3f);
            float sum = 0.0f;
            for (size_t k = 0; k + 1 < route.size(); ++k)
            {
                const CPathEdge* edge = path.GetEdge(route[k].second);
                ASSERT_NE(edge, nullptr);
                EXPECT_EQ(path.GetNode(edge->m_To), route[k].first);
                EXPECT_EQ(path.GetNode(edge->m_From), route[k + 1].first);
                sum += edge->m_Cost;
            }
            EXPECT_EQ(route.back().first, path.GetNode(0));
            EXPECT_NEAR(sum, least[size_t(goal)], 1e-3f) << when << " goal " << goal;
        }
    };
    uint32_t state = 7;
    for (int round = 0; round < 4; ++round)
    {
        C3DPath path;
        // Node n stands at x = n, so |from - to| is the distance between two nodes: from 3 to 10
        // an edge costs at least 7.
        for (int n = 0; n < kNodes; ++n)
            path.FindOrAddNode({float(n), float(round), 0.0f}, -1.0f);
        for (int e = 0; e < 160; ++e)
        {
            const auto from = int32_t(EngineRandStep(state) % kNodes);
            const auto to = int32_t(EngineRandStep(state) % kNodes);
            if (from == to)
                continue;
            CPathEdge edge = path.NewEdge();
            // Never below the straight line, which the estimate takes.
            edge.m_Cost = float(std::abs(from - to)) + float(EngineRandStep(state) % 20);
            path.AddEdge(from, to, edge);
        }
        expectLeastRoutes(path, "as built");
        // Costs are raised, never lowered, so the estimate stays at or below the true cost.
        for (int32_t e = 0; e < path.GetEdgeCount(); e += 3)
            path.GetEdge(e)->m_Cost += 7.0f;
        expectLeastRoutes(path, "dearer");
        // Unlinked edges keep their index with m_From at -1, which leastCosts skips.
        for (int32_t e = 1; e < path.GetEdgeCount(); e += 4)
            path.UnlinkEdge(e);
        expectLeastRoutes(path, "unlinked");
        path.DeleteNode(path.GetNode(3));
        // Compact leaves 39 nodes, renumbering those after 3. Nothing leads to goal 39 any more,
        // so its least cost stays 1e30 and the search must report no route.
        path.Compact();
        expectLeastRoutes(path, "compacted");
    }
}

TEST(PathSearch, BaseGraphFindsShortestByCount)
{
    PlainGraph graph(5);
    // Linking 1 before 3 makes node 1 the first pushed, which the partial search below relies on.
    graph.Link(0, 1);
    graph.Link(1, 2);
    graph.Link(2, 3);
    graph.Link(0, 3);
    std::vector<CDirectedGraph::NodeEdge> route;
    EXPECT_TRUE(graph.FindPath(graph.Node(0), graph.Node(3), &route, 1e9f, 100, false));
    ASSERT_EQ(route.size(), 2u);
    EXPECT_EQ(route[0].second, 3);

    // Without an estimate the best partial end is the first node pushed.
    route.clear();
    EXPECT_FALSE(graph.FindPath(graph.Node(0), graph.Node(4), &route, 1e9f, 100, true));
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route[0].first, graph.Node(1));
}
