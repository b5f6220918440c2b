// A particle system's Update over 10,000 live particles per frame (ageing,
// moving, and putting the dead on the free list), against a plain loop over
// a struct of arrays doing the same work on the same particles, in the same
// run: "ratio" is Update's time over the plain loop's. Dead particles are
// replaced between frames, outside the timing, on both sides.

#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/VectorParamDef.h"
#include "core/Random.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemParamDef.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace
{
// Keeps a CParticleSystem and a PlainParticles at matching populations while both age and lose
// particles. Refill spawns into the two together and hands the engine's life rate to the plain
// side, so that deaths come at a similar pace. It runs once before the loop, so the first frame is
// already full, and again after each timed pair of updates. PlainParticles threads live and free
// slots through one array of links, which Update and Spawn must keep consistent between them.
constexpr uint32_t kParticles = 10000;
constexpr float kFrame = 1.0f / 60.0f;
using PSD = CParticleSystemParamDef;

double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The plain side: the same particles as arrays, with the same free list.
struct PlainParticles
{
    std::vector<float> life, rate, px, py, pz, vx, vy, vz;
    // A slot is on either the live or the free list, never both, so one link per slot serves the
    // two. -1 ends a list.
    std::vector<int32_t> next;
    int32_t liveHead = -1, freeHead = -1;
    uint32_t live = 0;

    // Walks the live list with previous as the last survivor, which is the link to patch when a
    // particle dies.
    void Update(float dt)
    {
        int32_t previous = -1;
        for (int32_t i = liveHead; i >= 0;)
        {
            // Read before anything else, because a death overwrites this link with the free
            // list's.
            const int32_t following = next[size_t(i)];
            life[size_t(i)] -= dt * rate[size_t(i)];
            // A life of exactly 0 counts as dead, and the dead are not moved. At a rate of 0.6 a
            // frame takes 0.01, so a life of 1 lasts about 100 frames.
            if (life[size_t(i)] > 0.0f)
            {
                px[size_t(i)] += vx[size_t(i)] * dt;
                py[size_t(i)] += vy[size_t(i)] * dt;
                pz[size_t(i)] += vz[size_t(i)] * dt;
                previous = i;
            }
            else
            {
                // With the live list 5, 3, 8 and slot 3 dying, slot 5 is linked to 8 and slot 3
                // becomes the free head. previous stays at 5, so slot 8 can die in the same pass.
                if (previous < 0)
                    liveHead = following;
                else
                    next[size_t(previous)] = following;
                --live;
                next[size_t(i)] = freeHead;
                freeHead = i;
            }
            i = following;
        }
    }
    // Takes the most recently freed slot, and grows the arrays only when none is free. The free
    // head must advance before the slot's link is reused for the live list.
    void Spawn(float lifeRate)
    {
        int32_t i = freeHead;
        if (i >= 0)
            freeHead = next[size_t(i)];
        else
        {
            i = int32_t(life.size());
            // Every array grows by one together, so a slot index is valid in all of them.
            for (auto* v : {&life, &rate, &px, &py, &pz, &vx, &vy, &vz})
                v->push_back(0.0f);
            next.push_back(-1);
        }
        life[size_t(i)] = 1.0f;
        rate[size_t(i)] = lifeRate;
        px[size_t(i)] = py[size_t(i)] = pz[size_t(i)] = 0.0f;
        vx[size_t(i)] = 1.0f;
        vy[size_t(i)] = 0.5f;
        vz[size_t(i)] = 0.25f;
        next[size_t(i)] = liveHead;
        liveHead = i;
        ++live;
    }
};

void BM_ParticleUpdateAgainstPlain(benchmark::State& state)
{
    CParamManager params;
    params.RegisterBasicTypes();
    SetParamManager(&params);
    InitContactMaterials();
    CParticleManager* manager = GetParticleManager();
    manager->RegisterParamDefs();
    PSD* def = manager->GetSystemDef();
    void* definition = def->CreateValue();
    ParamStore(def->SpawnField(definition, PSD::kMaxParticlesHighDetail), int32_t(kParticles));
    ParamStore(def->SpawnField(definition, PSD::kMaxParticlesLowDetail), int32_t(kParticles));
    // About 90 frames before the variance, short enough that particles die during the run and the
    // free list gets used.
    ParamStore(def->SpawnField(definition, PSD::kLifeSpan), 1.5f);
    ParamStore(def->SpawnField(definition, PSD::kLifeVariance), 0.5f);
    ParamStore(def->MaterialField(definition, PSD::kSortAsCluster), 0);
    def->DeriveAfterRead(definition);

    CXForm at;
    at.SetIdentity();
    double engineSeconds = 0.0, plainSeconds = 0.0;
    {
        CParticleSystem system;
        // The generator stays idle: the frames refill the system themselves.
        system.Init(definition, nullptr, at, 0.0f, false);
        PlainParticles plain;
        // Tops the engine up to the full count, adding one plain particle for each. A refused
        // spawn ends the loop, which would otherwise never finish.
        const auto refill = [&]
        {
            while (system.GetLiveCount() < kParticles)
            {
                const int32_t index =
                    system.SpawnParticle(at, {1.0f, 0.5f, 0.25f}, 1.0f, nullptr, kColorOpaqueWhite);
                if (index < 0)
                    break;
                // The same velocity that Spawn writes, so both sides do the same moves.
                system.GetParticle(index)->m_Velocity = {1.0f, 0.5f, 0.25f};
                plain.Spawn(system.GetParticle(index)->m_LifeRate);
            }
        };
        refill();
        for (auto _ : state)
        {
            const double start = NowSeconds();
            system.Update(kFrame);
            const double middle = NowSeconds();
            plain.Update(kFrame);
            const double end = NowSeconds();
            engineSeconds += middle - start;
            plainSeconds += end - middle;
            refill();
            // Covers frames in which the plain side lost more particles than the engine. It only
            // adds; a surplus on the plain side stays.
            while (plain.live < system.GetLiveCount())
                plain.Spawn(0.6f);
            benchmark::DoNotOptimize(plain.px.data());
        }
        // Checked after the last refill, so a shortfall means that spawning failed and not merely
        // that particles died.
        if (system.GetLiveCount() != kParticles)
            state.SkipWithError("the system did not keep its particles alive");
    }
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    state.counters["update us"] =
        state.iterations() ? engineSeconds * 1e6 / double(state.iterations()) : 0.0;
    state.counters["plain us"] =
        state.iterations() ? plainSeconds * 1e6 / double(state.iterations()) : 0.0;
    // The system's scope has closed by now, so nothing built from the definition is left when it
    // goes.
    def->DeleteValue(definition);
    SetParamManager(nullptr);
    DestroyParticleManager();
}
BENCHMARK(BM_ParticleUpdateAgainstPlain);
} // namespace
