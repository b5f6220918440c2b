// The generated sample level against plain GL, in the same run, at 800 x 600,
// in the engine's own world on the sample level alone.
//
// - frame: one world frame with the sample level loaded (its layer draws it
//   with RenderEnvironment and every flag: shadows, reflections, the patch
//   terrain and imposters prepared, terrain, objects, sky, weather, glows),
//   against the same frame's GL work recorded once and replayed straight to
//   GL with the same swap. The figure is the CPU time of the drawing thread
//   per frame (median); our own target is at most 1.5x under Mesa's no-op
//   driver (GALLIUM_NOOP=1).
// - load: loading the level with its caches in place (skeleton, ground
//   cache) against a cold load that must rebuild and write them; wall time
//   per load (median). Target: at most 0.5x.
// After the run on the usual driver the program runs itself again under the
// no-op driver and prints both drivers' figures; TESSARO_BENCH_SKIP_NOOP=1
// runs one driver only.

#include "ai/Cameras.h"
#include "bench/BenchSupport.h"
#include "bench/GLFrameRecording.h"
#include "bench/GameAppBench.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "level/GameLevel.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "render/DynamicShader.h"
#include "render/RenderContext.h"
#include "tools/datagen/SampleLevel.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <time.h>
#include <vector>

namespace
{
using namespace bench_gl_recording;
using bench_support::Median;

constexpr const char* kTag = "LevelFrame";
constexpr int kFrames = 60;
constexpr int kLoads = 8;
// The caches a load reads when they are there and writes when not.
const char* const kCaches[] = {"data/levels/sample/skeleton.bin", "data/levels/sample/ground.cache",
                               "data/levels/sample/CachedImposters.bin",
                               "data/levels/sample/meadow_PACKED.tga",
                               "data/levels/sample/meadow_PACKED.tex"};

// Above the sample ground looking down at its middle, tilted so that the
// sky, the ground and the patch terrain beside it are all in view.
CCameraView LevelCamera()
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = {40.0f, -30.0f, 40.0f};
    camera.m_XForm.LookAt({90.0f, 50.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
    camera.SetAspectRatio(4.0f / 3.0f);
    camera.m_Near = 1.0f;
    camera.m_Far = 1000.0f;
    return camera;
}

struct CLevelRun : bench_game::CGameAppRun
{
    CRecording recording;
    bool recorded = false;

    bool Start()
    {
        return StartApp("levelframe",
                        [](const std::filesystem::path&, std::string& why)
                        {
                            // The sample level is written into the working folder.
                            datagen::CDataSet set;
                            if (datagen::WriteSampleLevel(set))
                                return true;
                            why = set.GetError();
                            return false;
                        }) &&
               Load();
    }

    bool Load()
    {
        CGameWorld* world = GetAppWorld();
        if (!world || !world->LoadLevel(datagen::kSampleLevelPath, 0, false))
        {
            error = "the sample level did not load";
            return false;
        }
        return true;
    }

    void Frame()
    {
        PumpMessages();
        // The level draws through its active camera.
        CGameWorld* world = GetAppWorld();
        auto* level = world ? dynamic_cast<CGameLevel*>(world->GetCurrentLevelObject()) : nullptr;
        if (auto* camera = level ? dynamic_cast<CGenericCam*>(level->GetActiveCamera()) : nullptr)
            camera->GetView() = LevelCamera();
        clock.m_Ms += 33;
        app->RunFrame();
    }

    void Stop()
    {
        if (!app)
            return;
        if (recorded)
            DeleteRecording(recording);
        if (CGameWorld* world = GetAppWorld())
            world->UnloadLevel(false);
        StopApp();
    }
};

CLevelRun& Run()
{
    static CLevelRun run;
    return run;
}

void BM_LevelFrame(benchmark::State& state)
{
    CLevelRun& run = Run();
    for (int i = 0; i < 10; ++i)
        run.Frame(); // warm: programs linked, textures uploaded, caches settled
    const double median = bench_game::MedianFrameMs(state, [&] { run.Frame(); });
    bench_support::Record("level_ms", "frame", median);
    state.counters["level_ms"] = median;

    BeginRecording(run.recording);
    run.Frame();
    EndRecording();
    run.recorded = true;
    bench_support::Record("draws", "frame", double(run.recording.draws));
}

// Runs after the level side: replaying changes GL state behind the device's
// back.
void BM_PlainGLFrame(benchmark::State& state)
{
    CLevelRun& run = Run();
    if (!run.recorded || !g_OriginalClear)
    {
        state.SkipWithError("frame not recorded");
        return;
    }
    const double median =
        bench_game::MedianFrameMs(state, [&] { Replay(run.recording, run.Window()); });
    const double levelMs = bench_support::Find(bench_support::Recorded(), "level_ms", "frame");
    bench_support::Record("plain_ms", "frame", median);
    bench_support::Record("ratio", "frame", median > 0.0 ? levelMs / median : 0.0);
    state.counters["plain_ms"] = median;
    std::printf("%s frame (%s): CPU time of the drawing thread per frame: level %.3f ms, "
                "plain GL %.3f ms, ratio %.2f (%zu draws, medians of %zu frames)\n",
                kTag, bench_support::UnderNoopDriver() ? "no-op driver" : "drawing driver", levelMs,
                median, median > 0.0 ? levelMs / median : 0.0, run.recording.draws,
                size_t(state.iterations()));
}

// Unloads, optionally drops the caches, and times the load.
double TimedLoad(CLevelRun& run, bool cold)
{
    CGameWorld* world = GetAppWorld();
    world->UnloadLevel(false);
    if (cold)
        for (const char* cache : kCaches)
            std::filesystem::remove(cache);
    const auto start = std::chrono::steady_clock::now();
    run.Load();
    return bench_support::Seconds(std::chrono::steady_clock::now() - start);
}

void BM_Load(benchmark::State& state, bool cold)
{
    CLevelRun& run = Run();
    std::vector<double> wall;
    for (auto _ : state)
        wall.push_back(TimedLoad(run, cold));
    const double median = Median(wall) * 1e3;
    bench_support::Record(cold ? "cold_ms" : "cached_ms", "load", median);
    state.counters[cold ? "cold_ms" : "cached_ms"] = median;
    if (cold)
        return;
    const double coldMs = bench_support::Find(bench_support::Recorded(), "cold_ms", "load");
    bench_support::Record("load_ratio", "load", coldMs > 0.0 ? median / coldMs : 0.0);
    std::printf("%s load: wall time per load: from caches %.3f ms, cold %.3f ms, ratio %.2f "
                "(medians of %zu loads)\n",
                kTag, median, coldMs, coldMs > 0.0 ? median / coldMs : 0.0, wall.size());
}

BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_PlainGLFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK_CAPTURE(BM_Load, cold, true)->Unit(benchmark::kMillisecond)->Iterations(kLoads);
BENCHMARK_CAPTURE(BM_Load, cached, false)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

} // namespace

int main(int argc, char** argv)
{
    bench_support::GLBenchmark bench{
        .tag = kTag,
        .headline = "the sample level's 800 x 600 frame against plain GL replaying the same draws "
                    "(target: at most 1.5x under the no-op driver), and a load from caches "
                    "against a cold load (target: at most 0.5x)",
        .summary = [](const bench_support::Figures& noop)
        {
            std::printf("  %-15s %10s %10s %8s %10s %10s %8s\n", "driver", "level", "plain GL",
                        "ratio", "cached", "cold", "ratio");
            bench_support::ForEachDriver(
                noop,
                [](const char* driver, const bench_support::Figures& figures)
                {
                    std::printf("  %-15s %8.3fms %8.3fms %7.2fx %8.3fms %8.3fms %7.2fx\n", driver,
                                bench_support::Find(figures, "level_ms", "frame"),
                                bench_support::Find(figures, "plain_ms", "frame"),
                                bench_support::Find(figures, "ratio", "frame"),
                                bench_support::Find(figures, "cached_ms", "load"),
                                bench_support::Find(figures, "cold_ms", "load"),
                                bench_support::Find(figures, "load_ratio", "load"));
                });
        }};
    return bench_support::RunGLBenchmarks(argc, argv, bench.Around(Run()));
}
