// Foliage placement over a 32 x 32-patch terrain, about 20,000 decorations,
// each place tested against the decorations of its square and the eight
// around it, against the same placement testing every decoration placed so
// far (the plain way of keeping decorations apart). Both sides draw the same
// numbers and place the same decorations. Target: at least 10x faster.
#include "assets/SourceDataSet.h"
#include "bench/BenchSupport.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchSquare.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainDecoration.h"
#include "tools/meshtool/MeshTool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_FoliagePlacement";
constexpr int32_t kSide = 32;
constexpr float kExtent = 96.0f; // 3 units a patch

// Heights come from a fixed formula of u and v with no stored state, so the terrain is the same on
// every run. They stay within -1.5 to 1.5, and the normal is straight up whatever the slope.
class RollingSource : public ITerrainHeightSource
{
public:
    void SampleHeightAndNormal(float u, float v, float, float, float& height,
                               CVector3& normal) override
    {
        height = 1.5f * std::sin(u * 9.0f) * std::cos(v * 7.0f);
        normal = {0.0f, 0.0f, 1.0f};
    }
};

// The same plant, its collision test scanning every decoration placed so
// far.
class ScanningInfo : public CTerrainDecorationInfo
{
public:
    // Treats each decoration as a sphere and refuses the place at the first overlap. Squared
    // lengths are compared to avoid a square root, and spheres that just touch are allowed. With
    // both sizes 1 the radii sum to 0.24, so a distance of 0.25 passes (0.0625 against 0.0576) and
    // 0.2 fails.
    bool IsPlacementFree(CRenderablePatchGrid&, CPatchSquare&, const CXForm& transform,
                         float size) const override
    {
        const float r = m_PlacementRadius * size;
        // Written as a negated test so that a NaN radius, like zero or a negative one, also counts
        // as taking no room.
        if (!(r > 0.0f))
            return true;
        const CVector3 p = transform.TransformPoint(m_PlacementCentre);
        for (CTerrainDecoration* other : *m_pPlaced)
        {
            const float q = other->m_Scale * other->GetInfo()->m_PlacementRadius;
            if (!(q > 0.0f))
                continue;
            // The other's centre goes through its own instance's matrix, as p went through the
            // candidate's transform, so that the offset of the centre counts on both sides.
            const CVector3 at = other->GetInstance()->GetLocalMatrix().TransformPoint(
                other->GetInfo()->m_PlacementCentre);
            if ((r + q) * (r + q) > (p - at).LengthSquared())
                return false;
        }
        return true;
    }
    // Not owned. It must point at the list of placed decorations before the first placement test,
    // which dereferences it.
    const std::vector<CTerrainDecoration*>* m_pPlaced = nullptr;
};

struct Scene
{
    Scene()
    {
        m_Mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
        m_Grid = std::make_unique<CRenderablePatchGrid>(1, 0, 64, 25, 16, 16, false, 1);
        RollingSource source;
        m_Grid->BuildFromHeightSource(source, kExtent, kExtent, kSide, kSide, {0.0f, 0.0f, 0.0f});
        // Both infos get the same figures, so the two benchmarks differ only in their collision
        // test. The casts give the list one element type, without which it would not compile.
        for (CTerrainDecorationInfo* info : {static_cast<CTerrainDecorationInfo*>(&m_Plain),
                                             static_cast<CTerrainDecorationInfo*>(&m_Scanning)})
        {
            info->m_Index = 0;
            info->m_Density = 2.2f;
            info->m_ScaleRange = {0.3f, -1.0f, -1.0f};
            info->m_PlacementRadius = 0.12f;
        }
        // This is the address of the live list, so each decoration Place adds is seen by the very
        // next test.
        m_Scanning.m_pPlaced = &m_Placed;
    }

    // Places every square's decorations; answers how many.
    int Place(CTerrainDecorationInfo& info)
    {
        const std::vector<CFoliageRect> rects = {{1.0f, 1.0f, 0.0f, 0.0f}};
        const std::vector<float> pick = {1.0f};
        for (int32_t i = 0; i < m_Grid->GetSquareCount(); ++i)
        {
            CPatchSquare& square = *m_Grid->GetSquare(i);
            PatchSquareRecord& record = *m_Grid->GetSquareRecord(i);
            const CBox box = GetPatchChildBox(square);
            // The fraction is cut off: a box of 3 by 3 units asks for int(9 * 2.2) = 19
            // decorations.
            const int count =
                int((box.max.x - box.min.x) * (box.max.y - box.min.y) * info.m_Density);
            // The seed is set once per square, from the info and the square's index, and then
            // serves all the attempts in that square.
            uint32_t seed = info.PlacementSeed(uint32_t(i));
            for (int k = 0; k < count; ++k)
            {
                CXForm at;
                float size;
                int32_t attempts;
                // A decoration that finds no place is dropped before anything is allocated, so a
                // square may end up with fewer than count.
                if (!info.ChoosePlacement(*m_Grid, square, rects, pick, 1.0f, seed, at, size,
                                          attempts))
                    continue;
                auto* instance = new CMeshInstance;
                instance->Init(m_Mesh.get(), &at, nullptr);
                auto* decoration = new CTerrainDecoration;
                decoration->SetInfo(&info);
                decoration->SetInstance(instance, true);
                // ScanningInfo multiplies this by the placement radius, so it must hold the size
                // the place was tested with.
                decoration->m_Scale = size;
                // The same pointer goes into the square's record and into m_Placed. Clear deletes
                // through m_Placed alone.
                record.m_Decorations.push_back(decoration);
                m_Placed.push_back(decoration);
            }
        }
        // This is the size of the whole list, so it equals this call's placements only if Clear
        // ran after the previous call.
        return int(m_Placed.size());
    }
    // Empties the squares' lists before deleting, so that no record is left holding a pointer to a
    // deleted decoration. The next Place then starts from bare terrain.
    void Clear()
    {
        for (int32_t i = 0; i < m_Grid->GetSquareRecordCount(); ++i)
            m_Grid->GetSquareRecord(i)->m_Decorations.clear();
        for (CTerrainDecoration* decoration : m_Placed)
            delete decoration;
        m_Placed.clear();
    }

    // Declared first and so destroyed last, after the grid. The instances made in Place are
    // initialised with a pointer to this mesh.
    std::unique_ptr<CShadedMesh> m_Mesh;
    std::unique_ptr<CRenderablePatchGrid> m_Grid;
    CTerrainDecorationInfo m_Plain;
    ScanningInfo m_Scanning;
    std::vector<CTerrainDecoration*> m_Placed;
};

// Built on first use. The benchmarks call this before their timing loops, so the terrain's
// construction is not measured.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// Times Place with its own clock and keeps the median in milliseconds. The scene string is the key
// under which main finds the figures again.
void Measure(benchmark::State& state, const char* scene, CTerrainDecorationInfo& info)
{
    Scene& s = GetScene();
    std::vector<double> times;
    int placed = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        placed = s.Place(info);
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
        // Clearing is kept out of the library's time as well. The times list already stopped its
        // clock above.
        state.PauseTiming();
        s.Clear();
        state.ResumeTiming();
    }
    const double median = bench_support::Median(times) * 1e3;
    bench_support::Record("place_ms", scene, median);
    bench_support::Record("placed", scene, placed);
    state.counters["place_ms"] = median;
}

void BM_NineSquares(benchmark::State& state)
{
    Measure(state, "nine_squares", GetScene().m_Plain);
}

void BM_ScanAll(benchmark::State& state)
{
    Measure(state, "scan_all", GetScene().m_Scanning);
}

// With three iterations the median discards one slow run. The scan below runs once, so its median
// is that single time.
BENCHMARK(BM_NineSquares)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanAll)->Iterations(1)->Unit(benchmark::kMillisecond);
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
    // The keys must match the strings the two benchmarks pass to Measure.
    const double nine = bench_support::Find(f, "place_ms", "nine_squares");
    const double scan = bench_support::Find(f, "place_ms", "scan_all");
    std::printf("\n%s: %.0f decorations on %d x %d patches: nine squares %.1f ms against scanning "
                "every one placed %.1f ms: %.1fx faster (target at least 10x); placed %.0f and "
                "%.0f\n",
                kTag, bench_support::Find(f, "placed", "nine_squares"), kSide, kSide, nine, scan,
                scan / nine, bench_support::Find(f, "placed", "nine_squares"),
                bench_support::Find(f, "placed", "scan_all"));
    return 0;
}
