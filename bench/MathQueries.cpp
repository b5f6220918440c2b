// The inner tests of picking and culling: segment against triangles and
// boxes, swept sphere against triangles, and box classification against a
// camera frustum. Each run tests a fixed set of 1024 primitives, so the
// figures compare per primitive.

#include "core/Random.h"
#include "core/math/BeamInfo.h"
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "core/math/RayInfo.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int kCount = 1024;

float Uniform(float lo, float hi)
{
    return lo + (hi - lo) * float(EngineRand()) / float(kEngineRandMax);
}

CVector3 RandomPoint(float extent)
{
    return {Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent)};
}

struct Triangle
{
    CVector3 p0, p1, p2, normal;
};

std::vector<Triangle> MakeTriangles()
{
    EngineSrand(7);
    std::vector<Triangle> tris(kCount);
    for (Triangle& t : tris)
    {
        const CVector3 centre = RandomPoint(10.0f);
        t.p0 = centre + RandomPoint(1.0f);
        t.p1 = centre + RandomPoint(1.0f);
        t.p2 = centre + RandomPoint(1.0f);
        t.normal = Vec3Normalized(Vec3Cross(t.p2 - t.p0, t.p1 - t.p0));
    }
    return tris;
}

std::vector<CBox> MakeBoxes(float extent, float size)
{
    EngineSrand(11);
    std::vector<CBox> boxes(kCount);
    for (CBox& b : boxes)
        b.FromCentreAndRadius(RandomPoint(extent), Uniform(0.1f, size));
    return boxes;
}

template <typename Query>
Query MakeQuery()
{
    Query q;
    q.m_Start = {-12, -3, 1};
    q.m_End = {12, 4, -2};
    return q;
}

// Runs one query against every primitive of the set per iteration, adding
// up its answers so that nothing is optimised away.
template <typename Item, typename Test>
void RunOverAll(benchmark::State& state, const std::vector<Item>& items, Test test)
{
    for (auto _ : state)
    {
        int sum = 0;
        for (const Item& item : items)
            sum += test(item);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_RayTriangle(benchmark::State& state)
{
    const std::vector<Triangle> tris = MakeTriangles();
    RayInfo ray = MakeQuery<RayInfo>();
    ray.Setup();
    RunOverAll(state, tris,
               [&](const Triangle& t)
               { return int(ray.IntersectTriangle(t.p0, t.p1, t.p2, t.normal, 0, nullptr)); });
}
BENCHMARK(BM_RayTriangle);

void BM_RayPolygon(benchmark::State& state)
{
    const std::vector<Triangle> tris = MakeTriangles();
    RayInfo ray = MakeQuery<RayInfo>();
    ray.Setup();
    RunOverAll(state, tris,
               [&](const Triangle& t)
               { return int(ray.IntersectPolygon(t.p0, t.p1, t.p2, t.normal, 0, nullptr)); });
}
BENCHMARK(BM_RayPolygon);

void BM_BeamTriangle(benchmark::State& state)
{
    const std::vector<Triangle> tris = MakeTriangles();
    BeamInfo beam = MakeQuery<BeamInfo>();
    beam.m_Radius = 0.5f;
    beam.Setup();
    RunOverAll(state, tris,
               [&](const Triangle& t) {
                   return int(
                       beam.IntersectTriangle(t.p0, t.p1, t.p2, t.normal, kPrimitiveAll, nullptr));
               });
}
BENCHMARK(BM_BeamTriangle);

void BM_RayBox(benchmark::State& state)
{
    const std::vector<CBox> boxes = MakeBoxes(10.0f, 2.0f);
    RayInfo ray = MakeQuery<RayInfo>();
    ray.Setup();
    RunOverAll(state, boxes, [&](const CBox& b) { return int(ray.IntersectBox(b)); });
}
BENCHMARK(BM_RayBox);

// Boxes spread around a camera so that some lie inside, some across and
// most outside its frustum. Argument: 1 for the inside-only test.
void BM_FrustumBox(benchmark::State& state)
{
    CCameraView view;
    view.m_Far = 200.0f;
    view.m_XForm.position = {-50, 0, 5};
    view.m_XForm.LookAt({0, 20, 0}, {0, 0, 1});
    view.UpdateFrustumPolyhedron(true);
    const CPolyhedron& frustum = *view.GetFrustumPolyhedron();
    const std::vector<CBox> boxes = MakeBoxes(150.0f, 8.0f);
    const bool insideOnly = state.range(0) != 0;
    RunOverAll(state, boxes,
               [&](const CBox& b) { return int(frustum.ClassifyBox(b, insideOnly, nullptr)); });
}
BENCHMARK(BM_FrustumBox)->Arg(0)->Arg(1);

} // namespace
