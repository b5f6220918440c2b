// Blending a colour through an 800 x 600 coverage plane into 16- and
// 32-bit surfaces with BlendCoverage, against a plain per-pixel float blend
// of the same pixels in the same run; printed as the ratio of the two
// (below 1: BlendCoverage is faster).

#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "ui/CoverageBlits.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace
{

constexpr int kBlendWidth = 800;
constexpr int kBlendHeight = 600;
// Taken a byte at a time from the low end this is 0x20, 0xC0, 0xE0, so PlainFloatBlend mixes
// towards 32, 192 and 224 in that order.
constexpr uint32_t kBlendColour = 0x00E0C020u;

// Text-like coverage: empty space, full ink and anti-aliased edges.
OMGenericDibImpl& BlendScratch()
{
    static OMGenericDibImpl scratch;
    // The plane is filled on the first call only. Later calls return the same object, so both
    // benchmarks read identical coverage.
    if (!scratch.m_pPixels)
    {
        scratch.CreatePixels(kBlendWidth, kBlendHeight, 24);
        scratch.CreateAlphaPlane(0);
        uint8_t* plane = scratch.GetAlphaPlane();
        for (int y = 0; y < kBlendHeight; ++y)
            for (int x = 0; x < kBlendWidth; ++x)
            {
                // The stripes are twelve pixels wide and shift by one pixel every three rows. With
                // y = 2, x = 0 gives phase 0 and coverage 0, x = 5 gives 255, and x = 9 gives (9 *
                // 37 + 2) & 0xFF = 79.
                const int phase = (x + y / 3) % 12;
                plane[y * kBlendWidth + x] = uint8_t(phase < 4   ? 0
                                                     : phase < 8 ? 255
                                                                 : (phase * 37 + y) & 0xFF);
            }
    }
    return scratch;
}

// The plain road: each channel mixed in floating point.
void PlainFloatBlend(const uint8_t* plane, uint8_t* pixels, int bits)
{
    const float colour[3] = {float(kBlendColour & 0xFF), float(kBlendColour >> 8 & 0xFF),
                             float(kBlendColour >> 16 & 0xFF)};
    for (int i = 0; i < kBlendWidth * kBlendHeight; ++i)
    {
        const float a = float(plane[i]) / 255.0f;
        if (bits == 32)
        {
            // Bytes 0 to 2 are mixed and the fourth is left as it was. At coverage 255 a byte of
            // 85 becomes the colour's own value, at coverage 0 it stays 85.
            uint8_t* p = pixels + size_t(i) * 4;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(float(p[c]) * (1.0f - a) + colour[c] * a);
            continue;
        }
        uint16_t v = 0;
        std::memcpy(&v, pixels + size_t(i) * 2, 2);
        // The 5-6-5 fields are widened to 0..255 so that they mix on the colour's scale. A pixel
        // of 0x5555 splits into 21, 42 and 10, and 21 becomes about 172.7.
        const float channel[3] = {float(v & 31) * 255.0f / 31.0f,
                                  float(v >> 5 & 63) * 255.0f / 63.0f,
                                  float(v >> 11) * 255.0f / 31.0f};
        float mixed[3];
        for (int c = 0; c < 3; ++c)
            mixed[c] = channel[c] * (1.0f - a) + colour[c] * a;
        // Each cast drops the fraction. A channel of 255 scales back to 31 or 63 at most, so no
        // field spills into its neighbour.
        v = uint16_t(uint32_t(mixed[2] * 31.0f / 255.0f) << 11 |
                     uint32_t(mixed[1] * 63.0f / 255.0f) << 5 |
                     uint32_t(mixed[0] * 31.0f / 255.0f));
        std::memcpy(pixels + size_t(i) * 2, &v, 2);
    }
}

// Mean seconds per iteration keyed by bits per pixel, one map for each side. RunBlend writes the
// entries and main reads them after the runs.
std::map<int, double>& Seconds(bool plain)
{
    static std::map<int, double> table[2];
    return table[plain ? 1 : 0];
}

// The pixels are filled once and not reset between iterations, so each blend works on the result
// of the one before.
void RunBlend(benchmark::State& state, bool plain)
{
    const int bits = int(state.range(0));
    const int bytesPerPixel = bits / 8;
    std::vector<uint8_t> pixels(size_t(kBlendWidth) * kBlendHeight * size_t(bytesPerPixel), 0x55);
    CBitmapSurfaceDesc target;
    target.m_pBits = pixels.data();
    target.m_Width = kBlendWidth;
    target.m_Height = kBlendHeight;
    // The pitch is in bytes: 1600 for 16 bits and 3200 for 32.
    target.m_Pitch = kBlendWidth * bytesPerPixel;
    target.m_BitsPerPixel = bits;
    OMGenericDibImpl& scratch = BlendScratch();
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (plain)
            PlainFloatBlend(scratch.GetAlphaPlane(), pixels.data(), bits);
        else
            BlendCoverage(scratch, target, {0, 0, kBlendWidth - 1, kBlendHeight - 1}, kBlendColour);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // These two calls make the compiler treat the pixels as read, so the blend cannot be
        // dropped. They stand after the clock is read and add nothing to the total.
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    // The library may call this function several times while it settles the iteration count. Each
    // call overwrites the entry, so the last one stands.
    Seconds(plain)[bits] = total / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kBlendWidth * kBlendHeight);
}

void BM_BlendCoverage(benchmark::State& state)
{
    RunBlend(state, false);
}

void BM_PlainFloatBlend(benchmark::State& state)
{
    RunBlend(state, true);
}

} // namespace

BENCHMARK(BM_BlendCoverage)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFloatBlend)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int bits : {16, 32})
    {
        // A benchmark filtered out on the command line left no entry, and operator[] then yields
        // 0. The test on the plain time below keeps that from becoming a division by zero.
        const double blend = Seconds(false)[bits];
        const double plain = Seconds(true)[bits];
        std::printf("CoverageBlend %d bits: BlendCoverage %.3f ms, plain float blend %.3f ms, "
                    "ratio %.2f\n",
                    bits, blend * 1e3, plain * 1e3, plain > 0.0 ? blend / plain : 0.0);
    }
    return 0;
}
