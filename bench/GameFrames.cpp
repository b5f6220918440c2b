// The game's own frames against plain GL replaying the same draws, in the
// same run, at 800 x 600 on the generated data set.
//
// Scenes: the main menu, and a mini-game with a board it draws itself
// (CrossConnect) when the game makes it. Each scene is reached by starting
// the game as the program does and running frames of a manual clock.
// - game: one world frame (ticks, the layers' drawing through the render
//   context and the device, the present);
// - plain GL: the frame's GL work recorded once while the game drew it (each
//   clear, draw and blit with the program, textures, samplers, uniforms,
//   uniform blocks and states in use, with one vertex array per draw) and
//   replayed straight to GL, then the same swap. The vertex and index bytes
//   the game uploaded during the frame (its UI quads and text, streamed
//   every frame) are uploaded again in every replayed frame, with the same
//   sizes and the same route (whole store, orphaning, sub-data or mapped
//   range), into buffers mirroring the game's, which the draws read.
// The figure is the CPU time of the drawing thread per frame (median);
// llvmpipe rasterises on threads of its own, which both sides share alike.
// After the run on the usual driver the program runs itself again under
// Mesa's no-op driver (GALLIUM_NOOP=1) and prints both drivers' figures and
// the ratio; our own target is at most 1.3 under the no-op driver.
// TESSARO_BENCH_SKIP_NOOP=1 runs one driver only; TESSARO_BENCH_FRAMES sets
// the frames per side (60), more for a profile; TESSARO_BENCH_DATA names a
// data set written by datagen to use instead of writing one.

#include "bench/BenchSupport.h"
#include "bench/GLFrameRecording.h"
#include "bench/GameAppBench.h"
#include "core/Settings.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "tools/datagen/DataGen.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <epoxy/gl.h>

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <typeinfo>
#include <vector>

namespace
{
constexpr const char* kTag = "GameFrames";
constexpr int kFrames = 60;
constexpr int kCrossConnect = 17;

std::string ClassOf(CGameActionLayer& layer)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(layer).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : typeid(layer).name();
}

using namespace bench_gl_recording;

// --- the game ------------------------------------------------------------------

struct CGame : bench_game::CGameAppRun
{
    std::map<std::string, CRecording> recordings;
    std::map<std::string, std::string> shown; // scene -> the layer measured

    bool Start()
    {
        // A profile under valgrind would spend most of its run writing the
        // set; TESSARO_BENCH_DATA names a folder datagen already wrote, copied
        // in its place.
        const char* written = std::getenv("TESSARO_BENCH_DATA");
        return StartApp("gameframes",
                        [written](const std::filesystem::path& set, std::string& why)
                        {
                            if (!written || !*written)
                                return datagen::Generate(set.string(), why);
                            std::error_code failed;
                            std::filesystem::copy(written, set,
                                                  std::filesystem::copy_options::recursive, failed);
                            if (failed)
                                why = "TESSARO_BENCH_DATA: " + failed.message();
                            return !failed;
                        });
    }

    bool Frame()
    {
        PumpMessages();
        clock.m_Ms += 32;
        return app->RunFrame() != 0 && GetAppWorld();
    }

    std::string Top() const
    {
        CGameWorld* world = GetAppWorld();
        if (!world || world->GetLayerCount() == 0)
            return "<empty stack>";
        return ClassOf(*world->GetLayer(world->GetLayerCount() - 1));
    }

    bool WaitFor(const std::string& name, int budget)
    {
        for (int i = 0; i < budget && Top() != name; ++i)
            if (!Frame())
                return false;
        return Top() == name;
    }

    void Stop()
    {
        if (!app)
            return;
        for (auto& [scene, recording] : recordings)
            DeleteRecording(recording);
        StopApp();
    }
};

CGame& Game()
{
    static CGame game;
    return game;
}

// Reaches the scene's screen; false (with a line saying why) when the game
// does not make it.
bool ReachScene(const std::string& scene)
{
    CGame& game = Game();
    if (!game.app)
        return false;
    if (scene == "menu")
    {
        if (!game.WaitFor("CMainScreen", 400))
            std::printf("%s menu: the main menu did not appear; measuring %s\n", kTag,
                        game.Top().c_str());
        game.shown[scene] = game.Top();
        return true;
    }
    if (!GetMiniGameMaker(kCrossConnect))
    {
        std::printf("%s crossconnect: CrossConnect has no maker; scene left out\n", kTag);
        return false;
    }
    CFairpickWorld::GetInstance()->CreateMiniGame(kCrossConnect);
    if (!game.WaitFor("CCrossConnectScreen", 400))
    {
        std::printf("%s crossconnect: its screen did not appear (top: %s); scene left out\n", kTag,
                    game.Top().c_str());
        return false;
    }
    game.shown[scene] = game.Top();
    return true;
}

void BM_GameFrame(benchmark::State& state, const char* scene)
{
    CGame& game = Game();
    if (!ReachScene(scene))
    {
        state.SkipWithError("scene not available");
        return;
    }
    for (int i = 0; i < 10; ++i)
        game.Frame(); // warm: programs linked, textures uploaded
    if (!game.app->DidRunWorldFrame())
    {
        state.SkipWithError("the game runs no world frames");
        return;
    }
    const double median = bench_game::MedianFrameMs(state, [&] { game.Frame(); });
    bench_support::Record("game_ms", scene, median);
    state.counters["game_ms"] = median;

    // One frame recorded while the game draws it.
    CRecording& recording = game.recordings[scene];
    BeginRecording(recording);
    game.Frame();
    EndRecording();
    bench_support::Record("draws", scene, double(recording.draws));
    bench_support::Record("uploads", scene, double(recording.uploads));
    bench_support::Record("uploaded_bytes", scene, double(recording.uploadedBytes));
}

// Runs after every game side: replaying changes GL state behind the
// device's back.
void BM_PlainGLFrame(benchmark::State& state, const char* scene)
{
    CGame& game = Game();
    const auto found = game.recordings.find(scene);
    if (found == game.recordings.end() || !g_OriginalClear)
    {
        state.SkipWithError("scene not recorded");
        return;
    }
    // A plain SDL program takes the system's events once a frame, as the
    // game's loop does; the bench sends none, so they are dropped.
    const auto frame = [&]
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            continue;
        Replay(found->second, game.Window());
    };
    const double median = bench_game::MedianFrameMs(state, frame);
    const double gameMs = bench_support::Find(bench_support::Recorded(), "game_ms", scene);
    bench_support::Record("plain_ms", scene, median);
    bench_support::Record("ratio", scene, median > 0.0 ? gameMs / median : 0.0);
    state.counters["plain_ms"] = median;
    std::printf("%s %s (%s, %s): CPU time of the drawing thread per frame: game %.3f ms, "
                "plain GL %.3f ms, ratio %.2f (%zu draws, %zu uploads of %zu bytes, medians of "
                "%zu frames)\n",
                kTag, scene, game.shown[scene].c_str(),
                bench_support::UnderNoopDriver() ? "no-op driver" : "drawing driver", gameMs,
                median, median > 0.0 ? gameMs / median : 0.0, found->second.draws,
                found->second.uploads, found->second.uploadedBytes, size_t(state.iterations()));
}

// Frames per side: 60, or TESSARO_BENCH_FRAMES (more for a profile).
int Frames()
{
    const char* frames = std::getenv("TESSARO_BENCH_FRAMES");
    const int count = frames ? std::atoi(frames) : 0;
    return count > 0 ? count : kFrames;
}

BENCHMARK_CAPTURE(BM_GameFrame, menu, "menu")->Unit(benchmark::kMillisecond)->Iterations(Frames());
BENCHMARK_CAPTURE(BM_GameFrame, crossconnect, "crossconnect")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Frames());
BENCHMARK_CAPTURE(BM_PlainGLFrame, menu, "menu")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Frames());
BENCHMARK_CAPTURE(BM_PlainGLFrame, crossconnect, "crossconnect")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Frames());

} // namespace

int main(int argc, char** argv)
{
    bench_support::GLBenchmark bench{
        .tag = kTag,
        .headline = "CPU time of the drawing thread per 800 x 600 frame, the game against plain "
                    "GL replaying the same draws (target: at most 1.3x under the no-op driver)",
        .summary = [](const bench_support::Figures& noop)
        {
            std::printf("  %-13s %-15s %10s %10s %8s\n", "scene", "driver", "game", "plain GL",
                        "ratio");
            for (const auto& entry : bench_support::Recorded()["ratio"])
            {
                const std::string& scene = entry.first;
                bench_support::ForEachDriver(
                    noop,
                    [&](const char* driver, const bench_support::Figures& figures)
                    {
                        std::printf("  %-13s %-15s %8.3fms %8.3fms %7.2fx\n", scene.c_str(), driver,
                                    bench_support::Find(figures, "game_ms", scene),
                                    bench_support::Find(figures, "plain_ms", scene),
                                    bench_support::Find(figures, "ratio", scene));
                    });
            }
        }};
    return bench_support::RunGLBenchmarks(argc, argv, bench.Around(Game()));
}
