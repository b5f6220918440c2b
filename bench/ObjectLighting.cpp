// Lighting records that do not move: 1,000 records, each reached by the
// same 8 lights (4 of them casting shadows through a stand-in world of two
// translucent walls), gathered once per frame as the renderer does. The
// plain baseline recomputes every light's attenuation at every record,
// shadow rays included, as a record without cached factors would. Both run
// in every iteration; "ratio" is the records' time over the plain loop's.

#include "lighting/ObjectLighting.h"
#include "bench/BenchSupport.h"
#include "core/GameClock.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/SegmentTest.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kRecords = 1000;
constexpr int kLights = 8;

// Walls across the x axis at -20 and 20, each letting half the light pass.
class CTwoWalls : public CSegmentTest
{
public:
    bool TestSegment(const CVector3& from, const CVector3& to, uint32_t, uint32_t,
                     CSegmentHit& hit) override
    {
        float best = 2.0f;
        for (float x : {-20.0f, 20.0f})
        {
            const float span = to.x - from.x;
            if (span == 0.0f)
                continue;
            const float t = (x - from.x) / span;
            if (t >= 0.0f && t <= 1.0f && t < best)
                best = t;
        }
        if (best > 1.0f)
            return false;
        hit.m_Point = from + (to - from) * best;
        hit.m_Alpha = 128;
        return true;
    }
};

struct Scene
{
    Scene()
    {
        SetCurrentGameTimeSource(&time);
        SetLightingSegmentTest(&walls);
        for (int i = 0; i < kLights; ++i)
        {
            const bool shadows = i % 2 == 0;
            const uint32_t flags = CLight::kFlagEnabled | CLight::kFlagExplicitRanges |
                                   (shadows ? CLight::kFlagCastsShadows : 0u);
            const float x = i < 4 ? -40.0f : 40.0f;
            manager.AddLight(
                new CPointLight({1, 1, 1}, {x, float(i) * 5.0f, 0}, flags, 200.0f, 50.0f, 2));
        }
        for (int i = 0; i < kRecords; ++i)
        {
            auto record = std::make_unique<CObjectLighting>();
            record->m_bUseEnvironmentLights = false;
            record->AddExtraManager(&manager);
            record->SetPosition({float(i % 40) - 20.0f, float(i / 40), 0.0f});
            records.push_back(std::move(record));
        }
        // The first gather links the lights and computes their factors.
        for (auto& record : records)
            record->GatherLights(8);
    }
    ~Scene()
    {
        records.clear();
        SetLightingSegmentTest(nullptr);
        SetCurrentGameTimeSource(nullptr);
    }

    double time = 10.0;
    CTwoWalls walls;
    CLightManager manager;
    std::vector<std::unique_ptr<CObjectLighting>> records;
};

void BM_StillRecordsAgainstRecomputing(benchmark::State& state)
{
    Scene scene;
    std::vector<CLight*> gathered;
    bench_support::RatioTimer timer;
    for (auto _ : state)
    {
        scene.time += 1.0 / 30.0;
        size_t sum = 0;
        float plainSum = 0.0f;
        timer.Time(
            [&]
            {
                for (auto& record : scene.records)
                {
                    record->GatherLights(8, 8, gathered);
                    sum += gathered.size();
                }
            },
            [&]
            {
                for (auto& record : scene.records)
                    for (CLight* light : scene.manager.GetLights())
                        plainSum += light->ComputeAttenuation(record->m_Position, &scene.walls,
                                                              light->GetWorldXForm(), false, 0);
            });
        benchmark::DoNotOptimize(float(sum) + plainSum);
    }
    timer.Report(state);
}

BENCHMARK(BM_StillRecordsAgainstRecomputing)->Unit(benchmark::kMillisecond);
} // namespace
