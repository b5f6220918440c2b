// Cutting shadow receiver layers: a flat receiver of 10,400 triangles (325
// patches of 32) under a shadow volume that covers about a tenth of it,
// built with the processor builder from the triangles the receiver lists
// in the volume's box, against a plain loop that clips every triangle
// against the same frustum polyhedron. Both run in every
// iteration; "ratio" is the builder's time over the plain loop's.

#include "bench/BenchSupport.h"
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "lighting/MeshLayer.h"
#include "lighting/TerrainSurface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr uint32_t kPatchesAcross = 25;
constexpr uint32_t kPatchRows = 13;
constexpr float kPatchSize = 4.0f;

// Flat patches 4 m square in rows of 25, the first at the origin.
class CFlatPatchGrid : public ITerrainSurface
{
public:
    bool GetSurfacePointBelow(const CVector3&, CVector3&, CVector3*) override { return false; }
    bool EvaluatePatchPoint(uint32_t patch, float u, float v, CVector3& point) override
    {
        point = {(float(patch % kPatchesAcross) + u) * kPatchSize,
                 (float(patch / kPatchesAcross) + v) * kPatchSize, 0.0f};
        return true;
    }
};

// The grid's triangles that meet a box, found as a collision mesh finds
// them: patches by their bounds, then the triangles of the patches met.
class CGridFaces : public IShadowReceiverSource
{
public:
    explicit CGridFaces(ITerrainSurface& terrain) : m_Terrain(terrain)
    {
        for (uint32_t patch = 0; patch < kPatchesAcross * kPatchRows; ++patch)
            for (uint32_t cell = 0; cell < 16; ++cell)
                for (uint32_t triangle = 0; triangle < 2; ++triangle)
                    m_All.push_back(patch | triangle << 16 | (cell % 4) << 17 | (cell / 4) << 19);
    }
    void CollectReceiverFaces(const CBox& box, uint32_t, std::vector<Face>& out) override
    {
        for (uint32_t patch = 0; patch < kPatchesAcross * kPatchRows; ++patch)
        {
            CVector3 low, high;
            m_Terrain.EvaluatePatchPoint(patch, 0.0f, 0.0f, low);
            m_Terrain.EvaluatePatchPoint(patch, 1.0f, 1.0f, high);
            if (!box.Overlaps(CBox{low, high}))
                continue;
            for (uint32_t cell = 0; cell < 16; ++cell)
            {
                CVector3 a, b;
                const float u = float(cell % 4) * 0.25f, v = float(cell / 4) * 0.25f;
                m_Terrain.EvaluatePatchPoint(patch, u, v, a);
                m_Terrain.EvaluatePatchPoint(patch, u + 0.25f, v + 0.25f, b);
                if (!box.Overlaps(CBox{a, b}))
                    continue;
                for (uint32_t triangle = 0; triangle < 2; ++triangle)
                    out.push_back({nullptr, &m_Terrain,
                                   patch | triangle << 16 | (cell % 4) << 17 | (cell / 4) << 19,
                                   true});
            }
        }
    }
    ITerrainSurface& m_Terrain;
    std::vector<uint32_t> m_All;
};

void BM_LayersAgainstClippingEveryTriangle(benchmark::State& state)
{
    CFlatPatchGrid grid;
    CGridFaces faces(grid);
    // Looking down on the middle of the grid, a tenth of its area wide.
    const float width = std::sqrt(0.1f * kPatchesAcross * kPatchRows) * kPatchSize;
    CCameraView view;
    view.m_XForm.SetIdentity();
    const CVector3 centre = {kPatchesAcross * kPatchSize * 0.5f, kPatchRows * kPatchSize * 0.5f,
                             0.0f};
    view.m_XForm.position = centre + CVector3{0.0f, 0.0f, 10.0f};
    view.m_XForm.LookAt(centre, {1.0f, 0.0f, 0.0f});
    view.EnableOrthographic();
    view.SetOrthographicWidth(width);
    view.SetAspectRatio(1.0f);
    view.m_Near = 1.0f;
    view.m_Far = 30.0f;
    view.UpdateFrustumPolyhedron(true);
    view.UpdateTextureProjection();
    const CPolyhedron& volume = *view.GetFrustumPolyhedron();

    std::vector<CMeshLayerBase*> layers;
    std::vector<CVector3> points;
    bench_support::RatioTimer timer;
    for (auto _ : state)
    {
        size_t kept = 0;
        timer.Time(
            [&]
            {
                CreateLayersFromProjection(
                    view, &faces, 0x10, nullptr, CColor::FromWord(0xFFC0C0C0u),
                    CColor::FromWord(0xFF000000u), 1.0f, layers, false, nullptr);
            },
            [&]
            {
                for (uint32_t face : faces.m_All)
                {
                    const uint32_t patch = face & 0xFFFFu;
                    const float u = float((face >> 17) & 3u) * 0.25f;
                    const float v = float(face >> 19) * 0.25f;
                    CVector3 corners[3];
                    grid.EvaluatePatchPoint(patch, u, v, corners[0]);
                    grid.EvaluatePatchPoint(patch, u, v + 0.25f, corners[1]);
                    grid.EvaluatePatchPoint(patch, u + 0.25f, v, corners[2]);
                    points.assign(corners, corners + 3);
                    kept += ClipPolygonByPolyhedron(volume, points).size();
                }
            });
        benchmark::DoNotOptimize(kept);
    }
    for (CMeshLayerBase* layer : layers)
        delete layer;
    timer.Report(state);
}

BENCHMARK(BM_LayersAgainstClippingEveryTriangle)->Unit(benchmark::kMillisecond);
} // namespace
