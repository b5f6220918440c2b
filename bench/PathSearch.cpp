// Path search over an 8-connected 100 x 100 grid path (edge costs are the
// distances), corner to corner: the path's A* (straight-line estimate), and
// the same search with the base graph's zero estimate, each against a plain
// Dijkstra (std::priority_queue with lazy deletion) over the same edges in
// the same run. "ratio" is the search's median time over Dijkstra's;
// targets: A* at most 0.5, the zero estimate at most 1.5.

#include "ai/3DPath.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <vector>

namespace
{
constexpr int kSide = 100;

// The grid path; with zero set it estimates nothing, as the base graph.
class GridPath : public C3DPath
{
public:
    explicit GridPath(bool zero) : m_Zero(zero)
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                FindOrAddNode({float(x), float(y), 0.0f}, -1.0f);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx || dy) && nx >= 0 && ny >= 0 && nx < kSide && ny < kSide)
                        {
                            CPathEdge edge = NewEdge();
                            edge.m_Cost = std::sqrt(float(dx * dx + dy * dy));
                            AddEdge(y * kSide + x, ny * kSide + nx, edge);
                        }
                    }
    }
    float EstimateCost(CGraphNode* node, CGraphNode* goal) override
    {
        return m_Zero ? CDirectedGraph::EstimateCost(node, goal)
                      : C3DPath::EstimateCost(node, goal);
    }

private:
    bool m_Zero;
};

// Adjacency lists of the same edges for the plain search.
struct Plain
{
    std::vector<std::vector<std::pair<int, float>>> edges;
    explicit Plain(C3DPath& path)
    {
        edges.resize(size_t(path.GetNodeCount()));
        for (int32_t i = 0; i < path.GetEdgeCount(); ++i)
        {
            const CPathEdge* e = path.GetEdge(i);
            edges[size_t(e->m_From)].emplace_back(e->m_To, e->m_Cost);
        }
    }
    float Dijkstra(int start, int goal) const
    {
        std::vector<float> best(edges.size(), std::numeric_limits<float>::infinity());
        using Entry = std::pair<float, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        best[size_t(start)] = 0.0f;
        open.emplace(0.0f, start);
        while (!open.empty())
        {
            const auto [cost, node] = open.top();
            open.pop();
            if (cost > best[size_t(node)])
                continue; // a stale entry
            if (node == goal)
                return cost;
            for (const auto& [to, edgeCost] : edges[size_t(node)])
                if (cost + edgeCost < best[size_t(to)])
                {
                    best[size_t(to)] = cost + edgeCost;
                    open.emplace(cost + edgeCost, to);
                }
        }
        return -1.0f;
    }
};

void Compare(benchmark::State& state, bool zero)
{
    static GridPath astar(false);
    static GridPath uninformed(true);
    GridPath& path = zero ? uninformed : astar;
    static Plain plain(astar);
    const int goal = kSide * kSide - 1;
    // Each search's own time, both back to back every iteration; the
    // ratio is of the medians, so that a search that lost the processor to
    // another program on a shared machine does not move it.
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<CDirectedGraph::NodeEdge> route;
    for (auto _ : state)
    {
        route.clear();
        const double start = bench_support::Now();
        const bool found =
            path.FindPath(path.GetNode(0), path.GetNode(goal), &route, 1e30f, 1000000, false);
        const double middle = bench_support::Now();
        const float cost = plain.Dijkstra(0, goal);
        const double end = bench_support::Now();
        ours.push_back(middle - start);
        theirs.push_back(end - middle);
        if (!found || std::fabs(route[0].first->m_CostSoFar - cost) > 1e-3f)
            state.SkipWithError("the searches disagree");
        benchmark::DoNotOptimize(route.data());
    }
    const double plainMedian = bench_support::Median(theirs);
    state.counters["ratio"] = plainMedian > 0.0 ? bench_support::Median(ours) / plainMedian : 0.0;
    state.counters["expansions"] = double(path.GetExpansionCount());
}

void BM_AStarAgainstDijkstra(benchmark::State& state)
{
    Compare(state, false);
}
BENCHMARK(BM_AStarAgainstDijkstra);

void BM_ZeroEstimateAgainstDijkstra(benchmark::State& state)
{
    Compare(state, true);
}
BENCHMARK(BM_ZeroEstimateAgainstDijkstra);
} // namespace
