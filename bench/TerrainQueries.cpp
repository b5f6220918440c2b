// The patch terrain's surface queries, each against a plain way of doing
// the same work in the same run:
//  - 10,000 direct-grid surface points along a walk over a 32 x 32 terrain
//    (through the cell cache) against gathering the cell's 16 control points
//    from the grid structure for every point, the two walks taking turns
//    (target: at least 2x faster);
//  - 1,000 nearest-hit segments through the patch tree of a 64 x 64 terrain
//    at level 0 against testing every square's box and, where the box is
//    hit, its two corner triangles (target: at least 10x faster).
#include "bench/BenchSupport.h"
#include "bench/TerrainBench.h"
#include "core/math/RayInfo.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchSquare.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_TerrainQueries";
constexpr int kPoints = 10000;
constexpr int kRays = 1000;
constexpr uint32_t kWalkSide = 32;
constexpr uint32_t kRaySide = 64;

using bench_support::Uniform;

float Height(uint32_t i, uint32_t j)
{
    return 2.0f * std::sin(float(i) * 0.37f) * std::cos(float(j) * 0.23f) + 0.05f * float(i % 7);
}

// A terrain of side x side cells, lattice points one unit apart.
std::unique_ptr<CPatchGroup> MakeTerrain(uint32_t side)
{
    auto group = bench_support::MakePatchTerrain(side, Height);
    group->SetDirectGrid(true);
    group->SetMapping(0.0f, 0.0f, 1.0f / 3.0f, 0.0f, 0.0f, 1.0f / 3.0f);
    return group;
}

struct Scene
{
    Scene()
    {
        m_Walk = MakeTerrain(kWalkSide);
        // A walk to and fro across the terrain in 100 rows of 100 steps.
        const float extent = 3.0f * float(kWalkSide) - 0.01f;
        for (int k = 0; k < kPoints; ++k)
        {
            const int row = k / 100, step = k % 100;
            const float along = extent * float(row % 2 ? 99 - step : step) / 99.0f;
            m_WalkPoints.push_back({along, extent * float(row) / 99.0f, 0.0f});
        }

        m_Rays = MakeTerrain(kRaySide);
        const float side = 3.0f * float(kRaySide);
        for (int r = 0; r < kRays; ++r)
        {
            RayInfo ray;
            ray.m_Start = {Uniform(0.0f, side), Uniform(0.0f, side), 8.0f};
            ray.m_End = {Uniform(0.0f, side), Uniform(0.0f, side), -8.0f};
            ray.Setup();
            m_Segments.push_back(ray);
        }
        CBaseStructure& grid = *m_Rays->GetGridStructure();
        for (int32_t c = 0; c < grid.GetCellCount(); ++c)
        {
            CVector3 net[16];
            grid.GetCellControlPoints(c, net);
            CBox box;
            box.FromPoints(net, 16);
            m_Boxes.push_back(box);
            m_Corners.push_back({net[0], net[3], net[12], net[15]});
        }
    }
    std::unique_ptr<CPatchGroup> m_Walk;
    std::vector<CVector3> m_WalkPoints;
    std::unique_ptr<CPatchGroup> m_Rays;
    std::vector<RayInfo> m_Segments;
    std::vector<CBox> m_Boxes;
    struct Corners
    {
        CVector3 p00, p03, p30, p33;
    };
    std::vector<Corners> m_Corners;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// What both sides found is recorded too, to show they did the same work.
template <typename Body>
void Measure(benchmark::State& state, const char* figure, const char* scene, Body body)
{
    bench_support::MeasureMedian(state, figure, scene, std::string(figure) + "_found", body);
}

// The walk through the cell cache. Both walks are kept out of line, so
// that a profile tells them apart.
__attribute__((noinline)) double CachedWalk(Scene& s)
{
    double sum = 0.0;
    for (const CVector3& p : s.m_WalkPoints)
        sum += s.m_Walk->GetSurfacePoint(p.x, p.y).z;
    return sum;
}

// The same walk gathering each point's 16 control points from the structure.
__attribute__((noinline)) double GatheredWalk(Scene& s)
{
    CBaseStructure& grid = *s.m_Walk->GetGridStructure();
    const float* mapping = s.m_Walk->GetMapping();
    double sum = 0.0;
    CVector3 net[16];
    for (const CVector3& p : s.m_WalkPoints)
    {
        const float a = mapping[0] * p.x, b = mapping[3] * p.y;
        const float fa = std::floor(a), fb = std::floor(b);
        const int32_t cell = grid.GetCellIndex(int32_t(fa), int32_t(fb));
        if (!grid.GetCellControlPoints(cell, net))
            continue;
        sum += EvaluatePatchPoint(net, a - fa, b - fb).z;
    }
    return sum;
}

// The two walks take turns, so that both meet the same load on a shared
// machine; each keeps its median.
void BM_SurfacePoints(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<double> times[2];
    double sums[2] = {0.0, 0.0};
    for (auto _ : state)
    {
        const double start = bench_support::Now();
        sums[0] = CachedWalk(s);
        benchmark::DoNotOptimize(sums[0]);
        const double middle = bench_support::Now();
        sums[1] = GatheredWalk(s);
        benchmark::DoNotOptimize(sums[1]);
        const double end = bench_support::Now();
        times[0].push_back(middle - start);
        times[1].push_back(end - middle);
    }
    const char* scenes[2] = {"cached", "gathered"};
    for (int i = 0; i < 2; ++i)
    {
        const double median = bench_support::Median(times[i]) * 1e6;
        bench_support::Record("walk_us", scenes[i], median);
        bench_support::Record("walk_us_found", scenes[i], sums[i]);
        state.counters[std::string("walk_us_") + scenes[i]] = median;
    }
}

void BM_TreeSegments(benchmark::State& state)
{
    Scene& s = GetScene();
    Measure(state, "ray_us", "tree",
            [&]
            {
                int hits = 0;
                CPatchSquare* square = nullptr;
                for (const RayInfo& prepared : s.m_Segments)
                {
                    RayInfo ray = prepared;
                    hits += s.m_Rays->GetRoot()->IntersectRay(ray, square, true, 0);
                }
                return hits;
            });
}

void BM_ScannedSegments(benchmark::State& state)
{
    Scene& s = GetScene();
    Measure(state, "ray_us", "scan",
            [&]
            {
                int hits = 0;
                for (const RayInfo& prepared : s.m_Segments)
                {
                    RayInfo ray = prepared;
                    float best = FLT_MAX;
                    for (size_t i = 0; i < s.m_Boxes.size(); ++i)
                    {
                        if (!ray.IntersectBox(s.m_Boxes[i]))
                            continue;
                        const Scene::Corners& c = s.m_Corners[i];
                        CVector3 n1, n2;
                        (c.p03 - c.p00).Cross(c.p30 - c.p00, n1);
                        (c.p30 - c.p33).Cross(c.p03 - c.p33, n2);
                        n1.Normalize();
                        n2.Normalize();
                        if (ray.IntersectTriangle(c.p00, c.p30, c.p03, n1, kPrimitiveAll, nullptr))
                            best = std::min(best, ray.m_Hit.m_Fraction);
                        if (ray.IntersectTriangle(c.p33, c.p03, c.p30, n2, kPrimitiveAll, nullptr))
                            best = std::min(best, ray.m_Hit.m_Fraction);
                    }
                    hits += best < FLT_MAX;
                }
                return hits;
            });
}

BENCHMARK(BM_SurfacePoints);
BENCHMARK(BM_TreeSegments);
BENCHMARK(BM_ScannedSegments);
} // namespace

int main(int argc, char** argv)
{
    if (!bench_support::RunBenchmarks(argc, argv, kTag))
        return 1;
    const bench_support::Figures& f = bench_support::Recorded();
    const double cached = bench_support::Find(f, "walk_us", "cached");
    const double gathered = bench_support::Find(f, "walk_us", "gathered");
    const double tree = bench_support::Find(f, "ray_us", "tree");
    const double scan = bench_support::Find(f, "ray_us", "scan");
    std::printf("\n%s: %d surface points along a walk: cached %.1f us against gathered %.1f us: "
                "%.2fx faster (target at least 2x); heights summed %.3f and %.3f\n",
                kTag, kPoints, cached, gathered, gathered / cached,
                bench_support::Find(f, "walk_us_found", "cached"),
                bench_support::Find(f, "walk_us_found", "gathered"));
    std::printf("%s: %d nearest segments over %u x %u squares: tree %.1f us against scanning %.1f "
                "us: %.1fx faster (target at least 10x); hits %.0f and %.0f\n",
                kTag, kRays, kRaySide, kRaySide, tree, scan, scan / tree,
                bench_support::Find(f, "ray_us_found", "tree"),
                bench_support::Find(f, "ray_us_found", "scan"));
    return 0;
}
