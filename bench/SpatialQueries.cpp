// The level's spatial queries over 10,000 static boxes, each against a plain
// loop over the same boxes in the same run. The boxes stand on a level's
// ground: spread over the ground of a 512-unit cube, in a band 32 units high.
// A box query over 1% of the ground (a tenth of each side, the band's
// height) against an overlap test of every box; a visibility query through
// the frustum of a camera standing in the band against classifying every
// box; a long nearest ray through the band against the box test of every
// box, keeping the nearest. Printed as ratios to the plain loops (targets:
// at most 0.2, 0.5 and 0.2).
#include "bench/BenchSupport.h"
#include "core/math/BoundedObject.h"
#include "core/math/CameraView.h"
#include "core/math/GenericIntersection.h"
#include "core/math/Polyhedron.h"
#include "core/math/RayInfo.h"
#include "level/visibility/Octree.h"
#include "level/visibility/VisQueryNode.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_SpatialQueries";
constexpr int kBoxes = 10000;
constexpr int kQueries = 64; // each iteration runs them all
constexpr float kWorld = 512.0f;
constexpr float kBand = 32.0f;

uint32_t g_Seed = 20261215u;
float Uniform(float lo, float hi)
{
    g_Seed = g_Seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(g_Seed >> 8) / float(1u << 24);
}

// A point on the ground band.
CVector3 GroundPoint(float margin)
{
    return {Uniform(0.0f, kWorld - margin), Uniform(0.0f, kWorld - margin),
            Uniform(0.0f, kBand - margin)};
}

// The same scene for every benchmark: the boxes as objects in an octree and
// as a plain array, the query boxes, rays and camera frusta.
struct Scene
{
    Scene()
    {
        g_Seed = 20261215u;
        m_Tree.CreateRoot({{0.0f, 0.0f, 0.0f}, {kWorld, kWorld, kWorld}});
        for (int i = 0; i < kBoxes; ++i)
        {
            CBox box;
            const CVector3 min = GroundPoint(8.0f);
            box.FromCorners(
                min, min + CVector3{Uniform(1.0f, 8.0f), Uniform(1.0f, 8.0f), Uniform(1.0f, 8.0f)});
            m_Boxes.push_back(box);
            auto object = std::make_unique<CBoundedObject>();
            object->SetBounds(box);
            object->SetFlags(kBoundedRenderable | kBoundedPhysicsBody);
            m_Tree.Insert(object.get(), false);
            m_Objects.push_back(std::move(object));
        }
        const float side = kWorld * 0.1f;
        for (int q = 0; q < kQueries; ++q)
        {
            CBox box;
            const CVector3 min = GroundPoint(side);
            box.FromCorners({min.x, min.y, 0.0f}, {min.x + side, min.y + side, kBand});
            m_QueryBoxes.push_back(box);

            RayInfo ray;
            ray.m_Start = GroundPoint(0.0f);
            ray.m_End = GroundPoint(0.0f);
            ray.m_Flags |= kQueryLong | kQueryNearest;
            m_Rays.push_back(ray);

            // A camera standing in the band, looking level in a random
            // direction.
            CCameraView camera;
            const float yaw = Uniform(0.0f, 6.2831853f);
            const CVector3 forward = {std::cos(yaw), std::sin(yaw), 0.0f};
            const CVector3 across = {-forward.y, forward.x, 0.0f};
            camera.m_XForm.SetIdentity();
            camera.m_XForm.orientation.row[0] = forward;
            camera.m_XForm.orientation.row[1] = across;
            camera.m_XForm.orientation.row[2] = {0.0f, 0.0f, 1.0f};
            camera.m_XForm.position = {Uniform(0.0f, kWorld), Uniform(0.0f, kWorld), 12.0f};
            camera.SetFieldOfView(1.2f);
            camera.m_Near = 1.0f;
            camera.m_Far = 150.0f;
            camera.UpdateFrustumPolyhedron(true);
            m_Frusta.push_back(*camera.GetFrustumPolyhedron());
        }
    }
    COctree m_Tree;
    std::vector<std::unique_ptr<CBoundedObject>> m_Objects;
    std::vector<CBox> m_Boxes;
    std::vector<CBox> m_QueryBoxes;
    std::vector<RayInfo> m_Rays;
    std::vector<CPolyhedron> m_Frusta;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// Times each iteration of `body` (all queries once) and records the median
// per query.
template <typename Body>
void Measure(benchmark::State& state, const char* figure, const char* scene, Body body)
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
    const double median = bench_support::Median(times) * 1e6 / kQueries;
    bench_support::Record(figure, scene, median);
    // What both sides found, to show they did the same work.
    bench_support::Record(std::string(figure) + "_found", scene, found);
    state.counters[figure] = median;
}

void BM_OctreeQueryBox(benchmark::State& state)
{
    Scene& s = GetScene();
    Measure(state, "box_us", "octree",
            [&]
            {
                size_t found = 0;
                for (const CBox& box : s.m_QueryBoxes)
                {
                    s.m_Tree.QueryBox(box, nullptr, kBoundedPhysicsBody);
                    found += s.m_Tree.GetResults().size();
                }
                return found;
            });
}

void BM_PlainOverlaps(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<const CBox*> list;
    Measure(state, "box_us", "plain",
            [&]
            {
                size_t found = 0;
                for (const CBox& query : s.m_QueryBoxes)
                {
                    list.clear();
                    for (const CBox& box : s.m_Boxes)
                        if (box.Overlaps(query))
                            list.push_back(&box);
                    found += list.size();
                }
                return found;
            });
}

void BM_OctreeQueryVisible(benchmark::State& state)
{
    Scene& s = GetScene();
    Measure(state, "visible_us", "octree",
            [&]
            {
                size_t found = 0;
                for (const CPolyhedron& frustum : s.m_Frusta)
                {
                    CVisQueryNode leaf;
                    leaf.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, &frustum, 0);
                    s.m_Tree.QueryVisible(&leaf, nullptr, kBoundedRenderable);
                    found += s.m_Tree.GetResults().size();
                }
                return found;
            });
}

void BM_PlainClassify(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<const CBox*> list;
    Measure(state, "visible_us", "plain",
            [&]
            {
                size_t found = 0;
                for (const CPolyhedron& frustum : s.m_Frusta)
                {
                    list.clear();
                    for (const CBox& box : s.m_Boxes)
                        if (frustum.ClassifyBox(box, false, nullptr) != -1)
                            list.push_back(&box);
                    found += list.size();
                }
                return found;
            });
}

void BM_OctreeRay(benchmark::State& state)
{
    Scene& s = GetScene();
    Measure(state, "ray_us", "octree",
            [&]
            {
                int hits = 0;
                for (const RayInfo& prepared : s.m_Rays)
                {
                    RayInfo ray = prepared;
                    hits += s.m_Tree.IntersectsObject(ray, nullptr, kBoundedPhysicsBody, true);
                }
                return hits;
            });
}

void BM_PlainRay(benchmark::State& state)
{
    Scene& s = GetScene();
    Measure(state, "ray_us", "plain",
            [&]
            {
                int hits = 0;
                for (const RayInfo& prepared : s.m_Rays)
                {
                    RayInfo ray = prepared;
                    ray.Setup();
                    float best = FLT_MAX;
                    for (const CBox& box : s.m_Boxes)
                        if (ray.IntersectBox(box) && ray.m_Hit.m_Fraction < best)
                            best = ray.m_Hit.m_Fraction;
                    hits += best < FLT_MAX;
                }
                return hits;
            });
}

BENCHMARK(BM_OctreeQueryBox);
BENCHMARK(BM_PlainOverlaps);
BENCHMARK(BM_OctreeQueryVisible);
BENCHMARK(BM_PlainClassify);
BENCHMARK(BM_OctreeRay);
BENCHMARK(BM_PlainRay);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_support::PrintFigures(kTag);
    const bench_support::Figures& figures = bench_support::Recorded();
    const struct
    {
        const char* figure;
        const char* what;
        const char* plain;
        double target;
    } lines[] = {
        {"box_us", "box query of 1% of the ground", "an overlap test of every box", 0.2},
        {"visible_us", "frustum query", "classifying every box", 0.5},
        {"ray_us", "long nearest ray", "the box test of every box", 0.2},
    };
    std::printf("\n");
    for (const auto& line : lines)
    {
        const double octree = bench_support::Find(figures, line.figure, "octree");
        const double plain = bench_support::Find(figures, line.figure, "plain");
        const std::string found = std::string(line.figure) + "_found";
        std::printf("%s: %s %.2f us against %s %.2f us (%d boxes): ratio %.3f (target at most "
                    "%.1f); found %.0f and %.0f over %d queries\n",
                    kTag, line.what, octree, line.plain, plain, kBoxes, octree / plain, line.target,
                    bench_support::Find(figures, found, "octree"),
                    bench_support::Find(figures, found, "plain"), kQueries);
    }
    return 0;
}
