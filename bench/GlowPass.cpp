// The glow pass against a plain loop drawing the same squares, in the same
// run.
//
// 500 glows on the attach points of a mesh-tool mesh, a grid in front of
// the camera, all visible and faded fully in:
// - glow pass: CGlowEmitter::UpdateAll (visibility, occlusion checks,
//   distance and master fades, projection, one screen polygon each);
// - plain loop: per glow, the same point projected (ProjectToScreen and
//   GetProjectedSize) and the same square drawn with DrawScreenPolygon in
//   the same colour and texture.
// Each frame is a whole pass (clear, draw, end, present); the figure is the
// median frame. After the run on the usual driver the program runs itself
// again under Mesa's no-op driver (GALLIUM_NOOP=1) and prints both drivers'
// ratios. Set TESSARO_BENCH_SKIP_NOOP=1 to run one driver only.
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "bench/BenchSupport.h"
#include "core/GameClock.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "core/math/Vector4.h"
#include "effects/GlowEmitter.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tools/meshtool/MeshTool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_GlowPass";
constexpr int kColumns = 25;
constexpr int kRows = 20;
constexpr int kGlows = kColumns * kRows;
constexpr int kFrames = 120;
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 200;
constexpr float kFovDegrees = 0.5f;
constexpr float kMinSize = 2.0f;
constexpr double kFrameTime = 1.0 / 60.0;

void WriteWhiteTexture()
{
    OMGenericDibImpl dib;
    dib.CreatePixels(4, 4, 24);
    for (int y = 0; y < 4; ++y)
        std::fill(dib.GetRow(y), dib.GetRow(y) + 12, uint8_t(255));
    const std::vector<uint8_t> bytes = WriteTargaImage(dib, false);
    std::filesystem::create_directories("data/textures");
    std::ofstream("data/textures/white.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Scene
{
    double time = 0.0;
    CParamManager params;
    CSourceDataSet dataSet;
    CSettings settings;
    platform::Window window;
    std::unique_ptr<CD3DRasterizer> rasterizer;
    std::unique_ptr<CShadedMesh> mesh;
    CMeshInstance instance;
    std::vector<std::unique_ptr<CGlowEmitter>> glows;
    CCameraView camera;
    bool ready = false;

    Scene()
    {
        CGlowEmitter::ResetShared();
        SetCurrentGameTimeSource(&time);
        params.RegisterBasicTypes();
        SetParamManager(&params);
        CSettings::SetActive(&settings);
        dataSet.SetParamManager(&params);
        SetWorldDataSet(&dataSet);
        WriteWhiteTexture();
        platform::WindowDesc desc;
        desc.title = "glows";
        desc.width = int(kWidth);
        desc.height = int(kHeight);
        if (!window.Create(desc, platform::DefaultWindowProcedure))
            return;
        settings.m_RenderOptions.m_bFullScreen = 0;
        settings.m_RenderOptions.m_Width = kWidth;
        settings.m_RenderOptions.m_Height = kHeight;
        rasterizer = std::make_unique<CD3DRasterizer>();
        if (!rasterizer->Init(&window, &settings.m_RenderOptions, false, true, nullptr))
            return;
        rasterizer->SetCullMode(false);

        // A grid across the view, 10 units ahead of the camera.
        mesh_tool::PhysicsMeshDesc points;
        const std::string text =
            "glow = white.tga\nfov = " + std::to_string(kFovDegrees) + "\nsize = 0.1";
        for (int i = 0; i < kGlows; ++i)
        {
            const float y = (float(i % kColumns) - float(kColumns - 1) * 0.5f) * 0.6f;
            const float z = (float(i / kColumns) - float(kRows - 1) * 0.5f) * 0.5f;
            points.attachPoints.push_back(
                {mesh_tool::PhysicsAttachPoint::EKind::kString, text, {0.0f, y, z}});
        }
        mesh = mesh_tool::BuildPhysicsMesh(points);
        instance.Init(mesh.get(), nullptr, nullptr);
        for (int i = 0; i < kGlows; ++i)
        {
            auto glow = std::make_unique<CGlowEmitter>();
            if (!glow->Init(0, &instance, i, text.c_str()))
                return;
            glows.push_back(std::move(glow));
        }

        camera.m_XForm.SetIdentity();
        camera.m_XForm.position = {-10.0f, 0.0f, 0.0f};
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(float(kWidth) / float(kHeight));
        camera.m_Near = 1.0f;
        camera.m_Far = 500.0f;
        ready = true;
        // Faded fully in: a glow pass that drew nothing would measure
        // nothing.
        for (int i = 0; i < 30; ++i)
            Frame(true);
        const auto dim =
            std::count_if(glows.begin(), glows.end(),
                          [](const auto& glow) { return glow->GetVisibility() < 1.0f; });
        if (dim > 0)
        {
            std::printf("%s: %d glows did not fade in\n", kTag, int(dim));
            ready = false;
        }
    }
    ~Scene()
    {
        glows.clear();
        rasterizer.reset();
        window.Destroy();
        SetWorldDataSet(nullptr);
        CSettings::SetActive(nullptr);
        SetParamManager(nullptr);
        SetCurrentGameTimeSource(nullptr);
        CGlowEmitter::ResetShared();
    }

    void Plain(CRenderContext& context)
    {
        const CXForm& eye = context.GetCamera().m_XForm;
        const float width = context.GetWidth();
        const float fov = kFovDegrees * 0.017453292f;
        for (const auto& glow : glows)
        {
            const CVector3& position = glow->GetTransform().position;
            const CVector3 view = eye.WorldToLocal(position);
            CVector4 screen;
            context.ProjectToScreen(view, screen);
            const float s = std::max(width * 0.5f * fov * 2.0f,
                                     0.5f * context.GetProjectedSize(position, kMinSize));
            const uint32_t word = glow->GetColor().GetWord();
            const CRenderContext::ScreenPolygonPoint square[4] = {
                {screen.x - s, screen.y - s, 0.0f, 0.0f, 0.0f, 0.0f, word},
                {screen.x + s, screen.y - s, 1.0f, 0.0f, 1.0f, 0.0f, word},
                {screen.x + s, screen.y + s, 1.0f, 1.0f, 1.0f, 1.0f, word},
                {screen.x - s, screen.y + s, 0.0f, 1.0f, 0.0f, 1.0f, word},
            };
            context.DrawScreenPolygon(square, glow->GetTexture(), 4, nullptr);
        }
    }

    // One frame's time in seconds.
    double Frame(bool glowPass)
    {
        time += kFrameTime;
        CRenderContext context;
        context.Init(rasterizer.get(), nullptr);
        context.SetCameraAndViewport(camera, nullptr);
        // The visibility pass reached every glow.
        if (glowPass)
            for (const auto& glow : glows)
                glow->Render(context);
        const auto start = std::chrono::steady_clock::now();
        if (!context.BeginPass(nullptr, nullptr, true))
            return 0.0;
        context.Clear(true, true, 0xFF000000);
        if (glowPass)
            CGlowEmitter::UpdateAll(context);
        else
            Plain(context);
        context.EndPass();
        rasterizer->Present();
        const double seconds = bench_support::Seconds(std::chrono::steady_clock::now() - start);
        context.DetachRasterizer();
        return seconds;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The two roads take turns frame by frame, so that both meet the same load
// on a shared machine; each keeps its own median.
void BM_GlowPassAgainstPlainLoop(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<double> times[2];
    int turn = 0;
    for (auto _ : state)
    {
        if (!scene.ready)
        {
            state.SkipWithError("no device or no glows");
            break;
        }
        const bool glowPass = (turn++ & 1) != 0;
        times[glowPass ? 1 : 0].push_back(scene.Frame(glowPass));
    }
    const double plain = bench_support::Median(times[0]) * 1e3;
    const double glows = bench_support::Median(times[1]) * 1e3;
    bench_support::Record("frame_ms", "plain", plain);
    bench_support::Record("frame_ms", "glows", glows);
    state.counters["plain_ms"] = plain;
    state.counters["glows_ms"] = glows;
}
BENCHMARK(BM_GlowPassAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(2 * kFrames);

void PrintRatio(const char* driver, const bench_support::Figures& figures)
{
    const double plain = bench_support::Find(figures, "frame_ms", "plain");
    const double glows = bench_support::Find(figures, "frame_ms", "glows");
    std::printf("  %-15s %8.3f ms against the plain loop's %8.3f ms: ratio %.2f (target at most "
                "1.3)\n",
                driver, glows, plain, glows / plain);
}
} // namespace

int main(int argc, char** argv)
{
    // Compiled programs and textures go to a scratch folder, never the tree.
    return bench_support::RunGLBenchmarks(
        argc, argv,
        {.tag = kTag,
         .scratch = true,
         .headline = "median frame of " + std::to_string(kGlows) +
                     " visible glows, the glow pass against a plain loop projecting the same "
                     "points and drawing the same squares",
         .row = PrintRatio});
}
