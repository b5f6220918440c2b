// The patch grid's per-frame preparation against a plain pass over the same
// terrain, frame by frame in the same run.
//
// 64 x 64 patches of hilly terrain with the level's usual section pool (72
// slots of 512 faces and 289 vertices, 256-texel textures, split down to 4
// patches) under a camera five units above the ground moving one unit a
// frame:
// - preparation: PatchPrepareForRender (section choice, the section
//   textures of the sections that change, their tessellation, stitching
//   and buffer refresh, visibility);
// - plain pass: every patch tessellated at level 4 into one buffer, its
//   (4 + 1)^2 surface points from its 16 control points and 2 * 4^2
//   triangles, every frame.
// The two take turns, so that both meet the same load on a shared machine,
// and each keeps its median frame. After the run on the usual driver the
// program runs itself again under Mesa's no-op driver (GALLIUM_NOOP=1:
// every GL call does its CPU work, nothing is drawn) and prints both
// drivers' figures; the target (preparation at least 5x cheaper a frame)
// is the no-op driver's. Set TESSARO_BENCH_SKIP_NOOP=1 to run one driver
// only.
#include "bench/BenchSupport.h"
#include "bench/TerrainBench.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchSquare.h"
#include "terrain/RenderablePatchGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_PatchPrepare";
constexpr uint32_t kSide = 64;
constexpr int kPlainLevel = 4;
constexpr int kWarmUpFrames = 8;
constexpr int kFrames = 150;
constexpr float kStep = 1.0f;
constexpr float kEyeHeight = 5.0f;
constexpr uint32_t kWindowWidth = 320;
constexpr uint32_t kWindowHeight = 200;

float Height(uint32_t i, uint32_t j)
{
    return 2.0f * std::sin(float(i) * 0.21f) * std::cos(float(j) * 0.17f) + 0.03f * float(i % 5);
}

struct Scene
{
    CSettings settings;
    platform::Window window;
    std::unique_ptr<CD3DRasterizer> rasterizer;
    std::unique_ptr<CRenderablePatchGrid> grid;
    // The same terrain for the plain pass, whose gathering of control points
    // leaves the grid's cell cache alone.
    std::unique_ptr<CPatchGroup> plainTerrain;
    std::vector<float> plainVertices;
    std::vector<uint32_t> plainFaces;
    CRenderContext context;
    CCameraView camera;
    float time = 0.0f;
    bool ready = false;

    Scene()
    {
        CSettings::SetActive(&settings);
        platform::WindowDesc desc;
        desc.title = "patch prepare";
        desc.width = int(kWindowWidth);
        desc.height = int(kWindowHeight);
        if (!window.Create(desc, platform::DefaultWindowProcedure))
            return;
        settings.m_RenderOptions.m_bFullScreen = 0;
        settings.m_RenderOptions.m_Width = kWindowWidth;
        settings.m_RenderOptions.m_Height = kWindowHeight;
        rasterizer = std::make_unique<CD3DRasterizer>();
        if (!rasterizer->Init(&window, &settings.m_RenderOptions, false, true, nullptr))
            return;

        // The level's defaults for the section pool.
        grid = std::make_unique<CRenderablePatchGrid>(72, 0, 512, 289, 256, 256, false, 4);
        std::vector<CVector3> points;
        for (uint32_t j = 0; j <= 3 * kSide; ++j)
            for (uint32_t i = 0; i <= 3 * kSide; ++i)
                points.push_back({float(i), float(j), Height(i, j)});
        static_cast<CGridStructureBase*>(grid->GetGridStructure())
            ->SetFromControlPoints(points.data(), kSide, kSide);
        grid->RebuildTree();
        grid->SetupRenderable();
        plainTerrain = bench_support::MakePatchTerrain(kSide, Height);

        const size_t patches = size_t(kSide) * kSide;
        plainVertices.resize(patches * (kPlainLevel + 1) * (kPlainLevel + 1) * 3);
        plainFaces.resize(patches * 2 * kPlainLevel * kPlainLevel * 3);

        context.Init(rasterizer.get(), nullptr);
        camera.m_XForm.SetIdentity();
        camera.SetAspectRatio(float(kWindowWidth) / float(kWindowHeight));
        camera.m_Near = 0.5f;
        camera.m_Far = 1000.0f;
        MoveCamera(12.0f);
        WarmUp();
        ready = true;
    }
    // The first frames, which fill every slot, are not measured.
    __attribute__((noinline)) void WarmUp()
    {
        for (int i = 0; i < kWarmUpFrames; ++i)
        {
            Advance();
            Prepare();
        }
    }
    ~Scene()
    {
        context.DetachRasterizer();
        grid.reset();
        rasterizer.reset();
        window.Destroy();
        CSettings::SetActive(nullptr);
    }

    // The camera kEyeHeight above the ground at x, halfway across in y.
    void MoveCamera(float x)
    {
        const float y = 1.5f * float(kSide);
        camera.m_XForm.position = {x, y, grid->GetSurfacePoint(x, y).z + kEyeHeight};
    }

    // The next frame's camera, one step further on.
    void Advance()
    {
        MoveCamera(camera.m_XForm.position.x + kStep);
        time += 1.0f / 60.0f;
    }

    // One frame's preparation; answers the faces the visible sections hold.
    // Kept out of line, so that a profile tells the two sides apart.
    __attribute__((noinline)) uint32_t Prepare()
    {
        context.SetCameraAndViewport(camera, nullptr);
        grid->PatchPrepareForRender(context, {&camera}, nullptr, time);
        uint32_t faces = 0;
        for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
            if (grid->GetSection(int32_t(i)).m_bVisible)
                faces += grid->GetSection(int32_t(i)).m_FacesUsed;
        return faces;
    }

    // Every patch at level kPlainLevel into one buffer; answers the faces.
    __attribute__((noinline)) uint32_t Plain()
    {
        CBaseStructure& structure = *plainTerrain->GetGridStructure();
        constexpr int kRow = kPlainLevel + 1;
        constexpr float kInverse = 1.0f / float(kPlainLevel);
        float* vertex = plainVertices.data();
        uint32_t* face = plainFaces.data();
        uint32_t base = 0;
        CVector3 net[16];
        for (int32_t cell = 0; cell < structure.GetCellCount(); ++cell)
        {
            if (!structure.GetCellControlPoints(cell, net))
                continue;
            for (int j = 0; j < kRow; ++j)
                for (int i = 0; i < kRow; ++i, vertex += 3)
                {
                    const CVector3 p =
                        EvaluatePatchPoint(net, float(i) * kInverse, float(j) * kInverse);
                    vertex[0] = p.x;
                    vertex[1] = p.y;
                    vertex[2] = p.z;
                }
            for (int j = 0; j < kPlainLevel; ++j)
                for (int i = 0; i < kPlainLevel; ++i, face += 6)
                {
                    const uint32_t a = base + uint32_t(i + j * kRow), b = a + 1,
                                   c = a + uint32_t(kRow), d = c + 1;
                    face[0] = a;
                    face[1] = c;
                    face[2] = d;
                    face[3] = d;
                    face[4] = b;
                    face[5] = a;
                }
            base += uint32_t(kRow * kRow);
        }
        return uint32_t(face - plainFaces.data()) / 3;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_PrepareAgainstPlainPass(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<double> times[2];
    bench_support::RatioTimer sums;
    uint32_t faces[2] = {0, 0};
    for (auto _ : state)
    {
        if (!scene.ready)
        {
            state.SkipWithError("no device");
            break;
        }
        scene.Advance();
        const double before = sums.ours, plainBefore = sums.plain;
        sums.Time([&] { faces[0] = scene.Prepare(); }, [&] { faces[1] = scene.Plain(); });
        times[0].push_back(sums.ours - before);
        times[1].push_back(sums.plain - plainBefore);
        // Whatever the preparation left for the device is handed over
        // outside the timing, as a frame would.
        scene.rasterizer->Present();
    }
    const double ours = bench_support::Median(times[0]) * 1e6;
    const double plain = bench_support::Median(times[1]) * 1e6;
    bench_support::Record("frame_us", "prepare", ours);
    bench_support::Record("frame_us", "plain", plain);
    bench_support::Record("faces", "prepare", faces[0]);
    bench_support::Record("faces", "plain", faces[1]);
    bench_support::Record("sum_ratio", "prepare", sums.Ratio());
    state.counters["prepare_us"] = ours;
    state.counters["plain_us"] = plain;
    sums.Report(state, true);
}
BENCHMARK(BM_PrepareAgainstPlainPass)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

void PrintFigures(const char* driver, const bench_support::Figures& figures)
{
    const double ours = bench_support::Find(figures, "frame_us", "prepare");
    const double plain = bench_support::Find(figures, "frame_us", "plain");
    std::printf("  %-15s preparation %8.1f us (%5.0f faces visible) against the plain pass's "
                "%8.1f us (%6.0f faces): %.1fx cheaper (sums %.1fx)\n",
                driver, ours, bench_support::Find(figures, "faces", "prepare"), plain,
                bench_support::Find(figures, "faces", "plain"), plain / ours,
                1.0 / bench_support::Find(figures, "sum_ratio", "prepare"));
}
} // namespace

int main(int argc, char** argv)
{
    // Compiled programs and textures go to a scratch folder, never the tree.
    return bench_support::RunGLBenchmarks(
        argc, argv,
        {.tag = kTag,
         .scratch = true,
         .headline = "median frame of a camera moving " + std::to_string(std::lround(kStep)) +
                     " unit a frame over " + std::to_string(kSide) + " x " + std::to_string(kSide) +
                     " patches, against tessellating every patch at level " +
                     std::to_string(kPlainLevel) +
                     " (target at least 5x cheaper on the no-op driver)",
         .row = PrintFigures});
}
