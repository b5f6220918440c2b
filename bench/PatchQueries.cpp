// A box query over the patch tree of a 128 x 128-patch terrain, each box
// covering about 1% of it, through the tree's query runner against testing
// every square's box, taken the same way (the cell cache's box), with the
// same query. Target: the tree at least 20x faster.
#include "bench/BenchSupport.h"
#include "bench/TerrainBench.h"
#include "terrain/PatchQuery.h"
#include "terrain/PatchSquare.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_PatchQueries";
constexpr uint32_t kSide = 128; // patches a side, 3 units each
constexpr int kQueries = 50;

using bench_support::Uniform;

struct Scene
{
    Scene()
    {
        m_Group = bench_support::MakePatchTerrain(
            kSide, [](uint32_t i, uint32_t j)
            { return 2.0f * std::sin(float(i) * 0.21f) * std::cos(float(j) * 0.17f); });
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
    bench_support::MeasureMedian(state, "query_us", scene, "found", body);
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
    if (!bench_support::RunBenchmarks(argc, argv, kTag))
        return 1;
    const bench_support::Figures& f = bench_support::Recorded();
    const double tree = bench_support::Find(f, "query_us", "tree");
    const double scan = bench_support::Find(f, "query_us", "scan");
    std::printf("\n%s: %d box queries of 1%% over %u x %u patches: tree %.1f us against scanning "
                "%.1f us: %.1fx faster (target at least 20x); squares found %.0f and %.0f\n",
                kTag, kQueries, kSide, kSide, tree, scan, scan / tree,
                bench_support::Find(f, "found", "tree"), bench_support::Find(f, "found", "scan"));
    return 0;
}
