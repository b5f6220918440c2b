// A box query over the patch tree of a 128 x 128-patch terrain, each box
// covering about 1% of it, through the tree's query runner against testing
// every square's box, taken the same way (the cell cache's box), with the
// same query. Target: the tree at least 20x faster.
#include "bench/BenchSupport.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchQuery.h"
#include "terrain/PatchSquare.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_PatchQueries";
constexpr uint32_t kSide = 128; // patches a side, 3 units each
constexpr int kQueries = 50;

uint32_t g_Seed = 20261216u;
float Uniform(float lo, float hi)
{
    g_Seed = g_Seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(g_Seed >> 8) / float(1u << 24);
}

struct Scene
{
    Scene()
    {
        m_Group = std::make_unique<CPatchGroup>();
        std::vector<CVector3> points;
        for (uint32_t j = 0; j <= 3 * kSide; ++j)
            for (uint32_t i = 0; i <= 3 * kSide; ++i)
                points.push_back({float(i), float(j),
                                  2.0f * std::sin(float(i) * 0.21f) * std::cos(float(j) * 0.17f)});
        static_cast<CGridStructureBase*>(m_Group->GetGridStructure())
            ->SetFromControlPoints(points.data(), kSide, kSide);
        m_Group->RebuildTree();
        // A tenth of each side: a hundredth of the area.
        const float extent = 3.0f * float(kSide);
        const float size = extent * 0.1f;
        for (int q = 0; q < kQueries; ++q)
        {
            const float x = Uniform(0.0f, extent - size), y = Uniform(0.0f, extent - size);
            m_Boxes.push_back({{x, y, -10.0f}, {x + size, y + size, 10.0f}});
        }
    }
    std::unique_ptr<CPatchGroup> m_Group;
    std::vector<CBox> m_Boxes;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

template <typename Body>
void Measure(benchmark::State& state, const char* scene, Body body)
{
    std::vector<double> times;
    double found = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        found = double(body());
        benchmark::DoNotOptimize(found);
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
    }
    const double median = bench_support::Median(times) * 1e6;
    bench_support::Record("query_us", scene, median);
    bench_support::Record("found", scene, found);
    state.counters["query_us"] = median;
}

void BM_TreeQueries(benchmark::State& state)
{
    Scene& s = GetScene();
    Measure(state, "tree",
            [&]
            {
                size_t found = 0;
                std::vector<CPatchSquare*> out;
                for (const CBox& box : s.m_Boxes)
                {
                    CPatchBoxQuery query(box, 0);
                    s.m_Group->GetRoot()->CollectSquares(query, out);
                    found += out.size();
                }
                return found;
            });
}

void BM_ScannedQueries(benchmark::State& state)
{
    Scene& s = GetScene();
    Measure(state, "scan",
            [&]
            {
                size_t found = 0;
                const int32_t squares = s.m_Group->GetSquareCount();
                for (const CBox& box : s.m_Boxes)
                {
                    CPatchBoxQuery query(box, 0);
                    for (int32_t i = 0; i < squares; ++i)
                        found += query.TestNode(*s.m_Group->GetSquare(i));
                }
                return found;
            });
}

BENCHMARK(BM_TreeQueries);
BENCHMARK(BM_ScannedQueries);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_support::PrintFigures(kTag);
    const bench_support::Figures& f = bench_support::Recorded();
    const double tree = bench_support::Find(f, "query_us", "tree");
    const double scan = bench_support::Find(f, "query_us", "scan");
    std::printf("\n%s: %d box queries of 1%% over %u x %u patches: tree %.1f us against scanning "
                "%.1f us: %.1fx faster (target at least 20x); squares found %.0f and %.0f\n",
                kTag, kQueries, kSide, kSide, tree, scan, scan / tree,
                bench_support::Find(f, "found", "tree"), bench_support::Find(f, "found", "scan"));
    return 0;
}
