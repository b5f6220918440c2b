// Segment and box queries against the level's kind of static shape: a box
// tree over 64 polygon-soup bowls of 128 faces (8,192 triangles of one
// floor mesh, the bowls' working triangles built before timing), against a
// plain loop over the same 8,192 triangles running the same per-triangle
// tests. "ratio" is the tree's time over the loop's (for the box queries
// the medians' over a run); "speedup" its inverse.

#include "bench/BenchSupport.h"
#include "core/Random.h"
#include "core/math/RayInfo.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/BSPContainerShape.h"
#include "physics/shapes/PolygonSoupBowl.h"
#include "tools/meshtool/MeshTool.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int32_t kBowls = 64;
constexpr int32_t kFaces = kBowls * kSoupBowlFaces;
constexpr int kQueries = 256;

float Uniform(float lo, float hi)
{
    return lo + (hi - lo) * float(EngineRand()) / float(kEngineRandMax);
}

// The floor, its bowls under a box tree, and a plain copy of every
// triangle.
struct Scene
{
    Scene()
    {
        PhysicsWorldSetup setup;
        m_pWorld = CreatePhysicsWorld(setup);
        mesh_tool::PhysicsMeshDesc desc;
        desc.faces = kFaces;
        m_Mesh = mesh_tool::BuildPhysicsMesh(desc);
        m_Instance.Init(m_Mesh.get(), nullptr, nullptr);
        std::vector<OMCollisionShape*> bowls;
        for (int32_t i = 0; i < kBowls; ++i)
            bowls.push_back(
                new CCachedPolygonSoupBowl(&m_Instance, i * kSoupBowlFaces, kSoupBowlFaces));
        m_pTree = std::make_unique<CBSPContainerShape>(bowls.data(), uint32_t(bowls.size()));
        m_Extent = m_pTree->GetBounds();
        // Warm the cache and copy the triangles the bowls built.
        std::vector<OMCollisionShape*> all;
        m_pTree->GatherShapes(m_Extent, all);
        m_Plain = std::vector<CPolygonCollsionShape>(all.size());
        for (size_t i = 0; i < all.size(); ++i)
        {
            auto* t = static_cast<CPolygonCollsionShape*>(all[i]);
            m_Plain[i].Init(t->GetCorner(0), t->GetCorner(1), t->GetCorner(2), t->GetNormal(),
                            t->GetOwnerReference(), t->GetEdgeFlags());
            m_Plain[i].SetCollisionClass(t->GetCollisionClass());
        }
        EngineSrand(5);
        for (int i = 0; i < kQueries; ++i)
        {
            const CVector3 at = {Uniform(m_Extent.min.x, m_Extent.max.x),
                                 Uniform(m_Extent.min.y, m_Extent.max.y), 0.0f};
            m_Points.push_back(at);
        }
    }
    ~Scene()
    {
        m_pTree.reset();
        DestroyPhysicsWorld(m_pWorld);
    }

    RayInfo Ray(const CVector3& at) const
    {
        RayInfo ray;
        ray.m_Start = at + CVector3{0.3f, 0.2f, 1.0f};
        ray.m_End = at - CVector3{0.2f, 0.3f, 1.0f};
        ray.m_Flags |= kQueryLong | kQueryNearest;
        ray.Setup();
        return ray;
    }

    CPhysicsWorld* m_pWorld = nullptr;
    std::unique_ptr<CShadedMesh> m_Mesh;
    CMeshInstance m_Instance;
    std::unique_ptr<CBSPContainerShape> m_pTree;
    CBox m_Extent;
    std::vector<CPolygonCollsionShape> m_Plain;
    std::vector<CVector3> m_Points;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_SegmentTreeAgainstPlain(benchmark::State& state)
{
    Scene& scene = GetScene();
    bench_support::RatioTimer timer;
    for (auto _ : state)
    {
        int hits = 0, plainHits = 0;
        timer.Time(
            [&]
            {
                for (const CVector3& at : scene.m_Points)
                {
                    RayInfo ray = scene.Ray(at);
                    hits += scene.m_pTree->Intersect(ray);
                }
            },
            [&]
            {
                for (const CVector3& at : scene.m_Points)
                {
                    RayInfo ray = scene.Ray(at);
                    CHitRecord best;
                    for (CPolygonCollsionShape& triangle : scene.m_Plain)
                    {
                        ray.m_Hit.m_Fraction = best.m_Fraction;
                        if (triangle.Intersect(ray) && ray.m_Hit.m_Fraction < best.m_Fraction)
                            best = ray.m_Hit;
                    }
                    plainHits += best.m_Fraction <= 1.0f;
                }
            });
        if (hits != plainHits)
            state.SkipWithError("the tree and the loop found different hits");
        benchmark::DoNotOptimize(hits);
    }
    timer.Report(state, true);
}
BENCHMARK(BM_SegmentTreeAgainstPlain);

// Each side's time per iteration, back to back; the ratio is of the
// medians, so that an iteration that lost the processor to another program
// on a shared machine does not move it.
void BM_BoxTreeAgainstPlain(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<OMCollisionShape*> gathered;
    for (auto _ : state)
    {
        size_t found = 0, plainFound = 0;
        bench_support::RatioTimer timer;
        timer.Time(
            [&]
            {
                for (const CVector3& at : scene.m_Points)
                {
                    CBox box;
                    box.FromCentreAndRadius(at, 1.0f);
                    gathered.clear();
                    scene.m_pTree->GatherShapes(box, gathered);
                    found += gathered.size();
                }
            },
            [&]
            {
                for (const CVector3& at : scene.m_Points)
                {
                    CBox box;
                    box.FromCentreAndRadius(at, 1.0f);
                    gathered.clear();
                    for (CPolygonCollsionShape& triangle : scene.m_Plain)
                        if (triangle.GetBounds().Overlaps(box))
                            triangle.GatherShapes(box, gathered);
                    plainFound += gathered.size();
                }
            });
        ours.push_back(timer.ours);
        theirs.push_back(timer.plain);
        if (found != plainFound)
            state.SkipWithError("the tree and the loop gathered different triangles");
        benchmark::DoNotOptimize(found);
        state.counters["gathered"] = double(found) / double(scene.m_Points.size());
    }
    bench_support::RatioTimer medians;
    medians.ours = bench_support::Median(ours);
    medians.plain = bench_support::Median(theirs);
    medians.Report(state, true);
}
BENCHMARK(BM_BoxTreeAgainstPlain);
} // namespace
