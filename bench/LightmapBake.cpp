// Baking the lightmap of a 2,000-face mesh (3 x 3 samples a texel) against
// a plain loop that lights the same texels of every face at the same
// samples without coverage or blending. Both run in every iteration;
// "ratio" is the bake's time over the plain loop's.

#include "bench/BenchSupport.h"
#include "core/math/Box.h"
#include "core/math/Geometry.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightMapManager.h"
#include "lighting/ObjectLighting.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/UVSet.h"
#include "tools/meshtool/MeshTool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// Builds one curved grid, lights it with a directional and an ambient light, and times two ways of
// filling its lightmap page. MakeGrid lays out the faces and their lightmap coordinates;
// CoveredTexels then runs the per-face light step once, untimed, to list the texels and sample
// counts that PlainLoop goes through in each iteration. The bake and the plain loop share one
// instance and its m_pLighting record, so the lights and the record's settings must be in place
// before the list is made and stay unchanged after it.
constexpr int kColumns = 40, kRows = 25; // 1,000 quads of 1 m
// At 4 texels a quad the farthest grid corner lies at texel (160.5, 100.5), inside the 256 page. A
// larger grid or density must still fit, since the texel indices below are not checked against
// kPage.
constexpr float kTexelsPerQuad = 4.0f;
constexpr uint32_t kPage = 256;
constexpr uint32_t kSamples = 3;

// A gently curved grid whose lightmap coordinates map each quad onto 4 x 4
// texels of one 256 page.
std::unique_ptr<CShadedMesh> MakeGrid()
{
    auto mesh = std::make_unique<CShadedMesh>();
    mesh->SetName("bench_grid");
    const int vx = kColumns + 1, vy = kRows + 1;
    auto* geometry = new CMeshGeometry(mesh.get(), vx * vy, kColumns * kRows * 2, 1, 0);
    for (int y = 0; y < vy; ++y)
        for (int x = 0; x < vx; ++x)
            geometry->m_Positions[size_t(y * vx + x)] = {
                float(x), float(y), 0.3f * std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.2f)};
    // Emptied so that the indices appended below start at face 0, whatever the constructor left
    // here.
    geometry->m_FaceIndices.clear();
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
        {
            // Neighbouring quads share vertices: quad (1, 1) has a = 42, b = 43, c = 84, d = 83,
            // and its two faces share the diagonal from a to c. The 1,066 vertices fit 16-bit
            // indices; beyond 65,536 these casts would wrap.
            const uint16_t a = uint16_t(y * vx + x), b = uint16_t(a + 1), c = uint16_t(a + vx + 1),
                           d = uint16_t(a + vx);
            geometry->m_FaceIndices.insert(geometry->m_FaceIndices.end(), {a, b, c, a, c, d});
        }
    const int32_t faces = kColumns * kRows * 2;
    geometry->AddUVSet(0, CUVSet::kFormatFloat, 2, vx * vy);
    // The loop below writes the base set's elements but only reads this set's, so it relies on
    // those the faces already have after this call.
    geometry->AddUVSet(2, CUVSet::kFormatFloat, 2, -1);
    CUVSet* base = geometry->GetUVSet(0);
    CUVSet* lightmap = geometry->GetUVSet(2);
    for (int32_t f = 0; f < faces; ++f)
    {
        base->m_Faces[size_t(f)].m_MapIndex = 0;
        lightmap->m_Faces[size_t(f)].m_MapIndex = 0;
        for (int c = 0; c < 3; ++c)
        {
            const uint16_t v = geometry->m_FaceIndices[size_t(f) * 3 + size_t(c)];
            base->m_Faces[size_t(f)].m_Elements[c] = v;
            const CVector3& p = geometry->m_Positions[v];
            // The half texel puts grid vertices on texel centres: x = 1 gives 4.5 / 256, the
            // middle of texel 4. Faces that share a vertex get equal coordinates there, so they
            // also meet in the lightmap.
            const float uv[2] = {(p.x * kTexelsPerQuad + 0.5f) / float(kPage),
                                 (p.y * kTexelsPerQuad + 0.5f) / float(kPage)};
            lightmap->SetElementUV(lightmap->m_Faces[size_t(f)].m_Elements[c], uv);
        }
    }
    lightmap->m_TextureCount = 1;
    mesh_tool::BuildSmoothNormals(*geometry);
    mesh->SetGeometryBuffer(geometry, true);
    std::vector<uint32_t> white(4, 0xFFFFFFFFu);
    auto* material = new CMaterial;
    material->InitFromPixels(white.data(), 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                             "white");
    mesh->SetMaterial(0, material);
    material->Release();
    mesh->m_nCoverageCount = 1;
    mesh->UpdateBounds();
    return mesh;
}

// The texels the bake lights for a face and the samples per axis it takes
// there (1 where a corner or border edge makes the face dominate).
struct PlainTexel
{
    int32_t x, y;
    uint32_t samples;
};

std::vector<std::vector<PlainTexel>> CoveredTexels(CMeshInstance& instance)
{
    CMeshGeometry& geometry = *instance.m_pSourceMesh->GetGeometry();
    const CUVSet& set = *geometry.GetUVSet(2);
    // One set of page-sized buffers serves all faces, and only the rectangle each call returns is
    // read. The colours are needed for the call but not used afterwards.
    std::vector<float> colours(size_t(kPage) * kPage * 3), narrow(size_t(kPage) * kPage),
        wide(size_t(kPage) * kPage);
    std::vector<std::vector<PlainTexel>> faces(size_t(geometry.m_FaceCount));
    for (int32_t f = 0; f < geometry.m_FaceCount; ++f)
    {
        float uv[3][2];
        for (int c = 0; c < 3; ++c)
        {
            set.GetElementUV(set.m_Faces[size_t(f)].m_Elements[c], uv[c]);
            uv[c][0] *= float(kPage);
            uv[c][1] *= float(kPage);
        }
        int32_t rect[4];
        instance.CalculateLightsOnFace(f, colours.data(), kPage, kPage, uv, 1, narrow.data(),
                                       wide.data(), rect);
        // Both ends of the rectangle are included: 2 to 4 visits three texels. An end below its
        // start visits none and leaves the face's list empty.
        for (int32_t y = rect[1]; y <= rect[3]; ++y)
            for (int32_t x = rect[0]; x <= rect[2]; ++x)
            {
                const size_t t = size_t(y) * kPage + size_t(x);
                // A narrow weight of 1.5 gives one sample and 1.0 gives 3 x 3. This limit has to
                // agree with the bake's own choice, or the two sides would do different amounts of
                // lighting.
                if (wide[t] > 0.0f)
                    faces[size_t(f)].push_back({x, y, narrow[t] > 1.2f ? 1u : kSamples});
            }
    }
    return faces;
}

// Each face's covered texels lit at the same samples: the sample's
// barycentric place on the face gives its position and normal; the colour
// is written as it comes, without coverage or blending.
void PlainLoop(CMeshInstance& instance, const std::vector<std::vector<PlainTexel>>& covered,
               std::vector<float>& page)
{
    CMeshGeometry& geometry = *instance.m_pSourceMesh->GetGeometry();
    const CUVSet& set = *geometry.GetUVSet(2);
    CObjectLighting& record = *instance.m_pLighting;
    const CXForm& world = instance.GetWorldXForm();
    for (int32_t f = 0; f < geometry.m_FaceCount; ++f)
    {
        CVector3 p[3], n[3];
        float uv[3][2];
        for (int c = 0; c < 3; ++c)
        {
            CVector3 local;
            geometry.GetPosition(geometry.GetFaceVertex(f, c), local);
            p[c] = world.TransformPoint(local);
            geometry.GetNormal(geometry.GetFaceNormal(f, c), n[c]);
            set.GetElementUV(set.m_Faces[size_t(f)].m_Elements[c], uv[c]);
            uv[c][0] *= float(kPage);
            uv[c][1] *= float(kPage);
        }
        // Twice the signed area of the face in texels, 16 for each half of a 4 x 4 quad. It must
        // not be zero, as s and t are divided by it.
        const float det = (uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) -
                          (uv[2][0] - uv[0][0]) * (uv[1][1] - uv[0][1]);
        for (const PlainTexel& texel : covered[size_t(f)])
        {
            const uint32_t count = texel.samples;
            CVector3 sum = {0.0f, 0.0f, 0.0f};
            for (uint32_t i = 0; i < count; ++i)
                for (uint32_t j = 0; j < count; ++j)
                {
                    // Samples sit at the middle of equal cells: a count of 3 gives offsets 1/6,
                    // 1/2 and 5/6, a count of 1 the texel centre.
                    const float su = float(texel.x) + (float(i) + 0.5f) / float(count) - uv[0][0];
                    const float sv = float(texel.y) + (float(j) + 0.5f) / float(count) - uv[0][1];
                    // Cramer's rule for the weights of corners 1 and 2. In the first face, the
                    // centre of texel (2, 1) has su = 2 and sv = 1, so s = (8 - 4) / 16 = 0.25 and
                    // t = 4 / 16 = 0.25. Neither is clamped, so a sample outside the face
                    // continues in its plane.
                    const float s = (su * (uv[2][1] - uv[0][1]) - sv * (uv[2][0] - uv[0][0])) / det;
                    const float t = (sv * (uv[1][0] - uv[0][0]) - su * (uv[1][1] - uv[0][1])) / det;
                    const CVector3 position = p[0] + (p[1] - p[0]) * s + (p[2] - p[0]) * t;
                    CVector3 normal = n[0] + (n[1] - n[0]) * s + (n[2] - n[0]) * t;
                    // Blended unit normals come out shorter than one, which would shrink the
                    // offset below.
                    normal.Normalize();
                    record.SetPosition(position + normal * 0.01f);
                    // Must follow SetPosition and precede the accumulation, which is handed no
                    // record and so depends on the lights gathered here.
                    record.GatherLights(1);
                    CVector3 light = {0.0f, 0.0f, 0.0f};
                    AccumulateObjectLightColor(light, normal, position);
                    sum += light;
                }
            // Where faces share a texel, the one with the highest index is written last and stays.
            float* out = &page[(size_t(texel.y) * kPage + size_t(texel.x)) * 3];
            const float scale = 1.0f / float(count * count);
            out[0] = sum.x * scale;
            out[1] = sum.y * scale;
            out[2] = sum.z * scale;
        }
    }
}

void BM_LightmapBakeAgainstPlainLoop(benchmark::State& state)
{
    CLightMapManager manager;
    auto mesh = MakeGrid();
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    instance.SetupLighting(true, 1000000.0f, 1000000.0f, true);
    CLightManager lights;
    CXForm sun;
    sun.SetIdentity();
    sun.LookAt({1.0f, 0.5f, -1.0f}, {0, 0, 1});
    // About 30 above the middle of the grid, which is (20, 12.5).
    sun.position = {20, 12, 30};
    lights.AddLight(new CDirectionalLight({1.0f, 0.9f, 0.8f}, sun, CLight::kFlagEnabled, 200.0f,
                                          200.0f, 100.0f, 100.0f));
    lights.AddLight(new CAmbientLight({0.2f, 0.2f, 0.3f}, {{-100, -100, -100}, {100, 100, 100}},
                                      CLight::kFlagEnabled, 0.0f));
    instance.m_pLighting->AddExtraManager(&lights);
    instance.m_pLighting->m_RefreshInterval = 0.0f;
    instance.m_pLighting->m_FadeRate = 0.0f;
    std::vector<float> plainPage(size_t(kPage) * kPage * 3);
    // Listed once outside the timer, so that finding coverage is not charged to the plain loop.
    const std::vector<std::vector<PlainTexel>> covered = CoveredTexels(instance);

    bench_support::RatioTimer timer;
    for (auto _ : state)
    {
        timer.Time([&] { instance.GenerateLightmaps(nullptr, false, nullptr); },
                   [&] { PlainLoop(instance, covered, plainPage); });
        benchmark::DoNotOptimize(instance.m_LightmapMaterials.data());
        benchmark::DoNotOptimize(plainPage.data());
        // The bake's materials go with its record.
        manager.UnregisterInstance(&instance);
    }
    // The light manager is declared after the instance and so destroyed before it; the record must
    // let go of it first.
    instance.m_pLighting->RemoveExtraManager(&lights);
    timer.Report(state);
}

BENCHMARK(BM_LightmapBakeAgainstPlainLoop)->Unit(benchmark::kMillisecond);
} // namespace
