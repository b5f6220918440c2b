// The mip chain of a 512 x 512 32-bit texture: the windowed-sinc generator
// against a plain 2 x 2 box filter of the same chain, each level from the
// one above. Both run in every iteration; "ratio" is the generator's time
// over the box filter's.

#include "lighting/lightmaps/MipMaps.h"
#include "bench/BenchSupport.h"
#include "core/Random.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr int32_t kSize = 512;
constexpr int kLevels = 9; // 256 x 256 down to 1 x 1

struct Chain
{
    Chain()
    {
        EngineSrand(5);
        top.resize(size_t(kSize) * kSize);
        for (size_t i = 0; i < top.size(); ++i)
        {
            // Smooth gradients with noise, and opaque.
            const uint32_t x = uint32_t(i % kSize), y = uint32_t(i / kSize);
            const uint32_t noise = uint32_t(EngineRand()) & 0x1F;
            top[i] = 0xFF000000u | ((x / 2) & 0xFF) << 16 | ((y / 2) & 0xFF) << 8 | (noise * 8);
        }
        for (int k = 1; k <= kLevels; ++k)
        {
            levels.emplace_back(size_t(kSize >> k) * size_t(kSize >> k));
            boxed.emplace_back(levels.back().size());
        }
        for (auto& level : levels)
            targets.push_back(level.data());
    }

    // Each level the rounded mean of the 2 x 2 block above, channel by
    // channel.
    void BoxFilter()
    {
        const uint32_t* above = top.data();
        int32_t w = kSize;
        for (auto& level : boxed)
        {
            const int32_t half = w / 2;
            for (int32_t y = 0; y < half; ++y)
                for (int32_t x = 0; x < half; ++x)
                {
                    const uint32_t* a = &above[size_t(2 * y) * size_t(w) + size_t(2 * x)];
                    const uint32_t* b = a + w;
                    uint32_t out = 0;
                    for (int shift = 0; shift < 32; shift += 8)
                    {
                        const uint32_t sum = (a[0] >> shift & 0xFF) + (a[1] >> shift & 0xFF) +
                                             (b[0] >> shift & 0xFF) + (b[1] >> shift & 0xFF);
                        out |= ((sum + 2) / 4) << shift;
                    }
                    level[size_t(y) * size_t(half) + size_t(x)] = out;
                }
            above = level.data();
            w = half;
        }
    }

    std::vector<uint32_t> top;
    std::vector<std::vector<uint32_t>> levels, boxed;
    std::vector<uint32_t*> targets;
};

void BM_MipChainAgainstBoxFilter(benchmark::State& state)
{
    Chain chain;
    bench_support::RatioTimer timer;
    for (auto _ : state)
    {
        int made = 0;
        timer.Time([&] { made = CreateMipMaps(chain.top.data(), kSize, kSize, chain.targets); },
                   [&] { chain.BoxFilter(); });
        benchmark::DoNotOptimize(made);
        benchmark::DoNotOptimize(chain.levels.back()[0] + chain.boxed.back()[0]);
    }
    timer.Report(state);
}

BENCHMARK(BM_MipChainAgainstBoxFilter)->Unit(benchmark::kMillisecond);
} // namespace
