// The biped animation controller's update against a plain loop doing the
// same work, in the same run.
//
// 200 instances of the mesh tool's animated strip walk at speeds that keep
// changing (each its own wave between walking backward and running), so
// every tick moves each walk-cycle blend and the times of two cycles:
// - controller: CBipedAnimController::Update on each;
// - plain loop: over the same operations of the same controllers, the
//   bracket of the walk speed among the cycle speeds, the multi blend's
//   position, the walk phase and the two cycles' key times, set directly.
// The figure is the median tick over the 200, and the ratio of the two.
#include "bench/BenchSupport.h"
#include "mesh/AnimationInfo.h"
#include "mesh/BipedAnimConst.h"
#include "mesh/BipedAnimController.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/XFormBlendOperations.h"
#include "tools/meshtool/MeshTool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_BipedUpdate";
constexpr int kControllers = 200;
constexpr int kTicks = 3000;
constexpr float kStep = 1.0f / 60.0f;

BipedAnimConst MakeConstants()
{
    BipedAnimConst constants;
    MixLevelConst stand;
    stand.HeaderName = "stand";
    stand.WalkCylces = {{"walk_back", -1.0f}, {"idle", 0.0f}, {"walk", 1.0f}, {"run", 3.0f}};
    stand.MaxBlendAcceleration = 1000.0f;
    stand.MaxTorsoBlendSpeed = 2.0f;
    stand.MaxSpineTilt = 0.5f;
    stand.TwistAxis = {0.0f, 0.0f, 1.0f};
    stand.TiltAxis = {0.0f, 1.0f, 0.0f};
    constants.MixLevels.push_back(stand);
    constants.TorsoNodes = {"strip_mid"};
    constants.CustomSequences.push_back({"shuffle_left"});
    return constants;
}

struct Walker
{
    CMeshInstance instance;
    std::unique_ptr<CBipedAnimController> controller;
    float phase = 0.0f;
};

struct Scene
{
    std::unique_ptr<CShadedMesh> mesh;
    BipedAnimConst constants = MakeConstants();
    std::vector<std::unique_ptr<Walker>> walkers;
    int tick = 0;
    // The target speeds, worked out before timing: kPeriod ticks of each
    // walker's wave between walking backward (-0.8) and running (2.8).
    static constexpr int kPeriod = 128;
    std::vector<float> targets;

    Scene()
    {
        mesh = mesh_tool::BuildAnimatedStrip({mesh_tool::BipedStripSequences()});
        const float angle = 2.0f * 3.14159265f / float(kPeriod);
        for (int t = 0; t < kPeriod; ++t)
            for (int i = 0; i < kControllers; ++i)
                targets.push_back(1.0f + 1.8f * std::sin(float(t) * angle + float(i) * 0.37f));
        for (int i = 0; i < kControllers; ++i)
        {
            auto walker = std::make_unique<Walker>();
            walker->instance.Init(mesh.get(), nullptr, nullptr);
            walker->controller =
                std::make_unique<CBipedAnimController>(&walker->instance, &constants);
            walker->controller->SetSpineTwist(0.2f);
            walkers.push_back(std::move(walker));
        }
        // Past the twist's blend, so that both roads only walk.
        for (int i = 0; i < 60; ++i)
            Controllers();
    }

    float TargetSpeed(int walker) const
    {
        return targets[size_t(tick % kPeriod) * kControllers + size_t(walker)];
    }

    void Controllers()
    {
        for (size_t i = 0; i < walkers.size(); ++i)
        {
            Walker& w = *walkers[i];
            w.controller->SetTargetSpeed(TargetSpeed(int(i)));
            w.controller->Update(kStep);
        }
        ++tick;
    }

    void Plain()
    {
        for (size_t i = 0; i < walkers.size(); ++i)
        {
            Walker& w = *walkers[i];
            const float speed = TargetSpeed(int(i));
            const auto& level = w.controller->GetLevels()[0];
            const auto& cycles = level.m_Cycles;
            size_t c = 0;
            float f = 0.0f;
            for (;; ++c)
            {
                f = (speed - cycles[c].m_Speed) * cycles[c].m_InvGap;
                if (f < 1.0f || c + 2 == cycles.size())
                    break;
            }
            f = std::clamp(f, 0.0f, 1.0f);
            level.m_pCycleBlend->SetBlendValue(float(c) + f);
            CKeySequenceXForm* a = cycles[c].m_pKeys;
            CKeySequenceXForm* b = cycles[c + 1].m_pKeys;
            const float da = a->m_pSequence->m_Duration;
            const float db = b->m_pSequence->m_Duration;
            w.phase += kStep / (da + (db - da) * f + 0.001f);
            a->SetTime(w.phase * da);
            b->SetTime(w.phase * db);
        }
        ++tick;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The two roads take turns tick by tick, so that both meet the same load
// on a shared machine; each keeps its own median.
void BM_BipedUpdateAgainstPlainLoop(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<double> times[2];
    times[0].reserve(size_t(kTicks));
    times[1].reserve(size_t(kTicks));
    int turn = 0;
    for (auto _ : state)
    {
        const bool controllers = (turn++ & 1) != 0;
        const auto start = std::chrono::steady_clock::now();
        if (controllers)
            scene.Controllers();
        else
            scene.Plain();
        times[controllers ? 1 : 0].push_back(
            bench_support::Seconds(std::chrono::steady_clock::now() - start));
    }
    const double plain = bench_support::Median(times[0]) * 1e6;
    const double controller = bench_support::Median(times[1]) * 1e6;
    bench_support::Record("tick_us", "plain", plain);
    bench_support::Record("tick_us", "controller", controller);
    state.counters["plain_us"] = plain;
    state.counters["controller_us"] = controller;
    state.counters["ratio"] = controller / plain;
}
BENCHMARK(BM_BipedUpdateAgainstPlainLoop)->Unit(benchmark::kMicrosecond)->Iterations(2 * kTicks);
} // namespace

int main(int argc, char** argv)
{
    if (!bench_support::RunBenchmarks(argc, argv, kTag))
        return 1;
    const double plain = bench_support::Find(bench_support::Recorded(), "tick_us", "plain");
    const double controller =
        bench_support::Find(bench_support::Recorded(), "tick_us", "controller");
    std::printf("\n%s: median tick of %d controllers, %.2f us against the plain loop's %.2f us: "
                "ratio %.2f (target at most 1.5)\n",
                kTag, kControllers, controller, plain, controller / plain);
    return 0;
}
