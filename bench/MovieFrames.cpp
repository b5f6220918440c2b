// A 640 x 480 clip played through a movie's texture: Update and PrepareFrame
// per frame (decode, convert, copy into the locked texture), against the
// platform's clip alone decoding each frame and converting it into memory
// in the same pixel format. Run again under Mesa's no-op driver, and
// printed as ratios to the clip alone.
#include "bench/BenchSupport.h"
#include "core/Settings.h"
#include "platform/Window.h"
#include "platform/movie/MovieClip.h"
#include "platform/movie/MovieWriter.h"
#include "render/D3DRasterizer.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/ManualTimer.h"
#include "ui/OMBinkMovie.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Measures what a movie object costs on top of the bare clip it plays. Clip() encodes a test clip
// in memory once, and both benchmarks open those same bytes. BM_MovieUpdateAndPrepare plays it
// through a Scene and records its median frame time and the copy type the movie reports.
// BM_ClipDecodeAndConvert looks that copy type up to convert into the same pixel format, so it has
// to run second. PrintRatio reads both medians back from the recorded figures.
constexpr const char* kTag = "bench_MovieFrames";
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int kClipFrames = 60;
// Twice the clip's 60 frames, so each benchmark asks for more frames than the clip holds.
constexpr int kFrames = 120;

// A clip of moving bands, so that every frame has something to decode.
const std::vector<uint8_t>& Clip()
{
    // The lambda fills the static on the first call, so the clip is encoded once and its bytes
    // stay in place for the movies and decoders opened on them. The vector is empty if the writer
    // could not be created.
    static const std::vector<uint8_t> bytes = []
    {
        platform::MovieWriterOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.rateNumerator = 30;
        std::vector<uint8_t> out;
        auto writer = platform::MovieWriter::Create(options);
        if (!writer)
            return out;
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        for (int frame = 0; frame < kClipFrames; ++frame)
        {
            // Red moves with x and the frame, green with y and the frame, and blue stays still;
            // each wraps at 256. At x 100, y 50, frame 20, red is 260 & 0xFF = 4, green 180 and
            // blue 100 ^ 50 = 86, which packs to 0xFF04B456.
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x)
                    pixels[size_t(y) * kWidth + x] =
                        0xFF000000u | ((x + uint32_t(frame) * 8) & 0xFF) << 16 |
                        ((y * 2 + uint32_t(frame) * 4) & 0xFF) << 8 | ((x ^ y) & 0xFF);
            writer->AddFrame(pixels.data(), kWidth * 4);
        }
        writer->Finish(out);
        return out;
    }();
    return bytes;
}

platform::MoviePixelFormat FormatOf(uint32_t copyType)
{
    switch (copyType)
    {
    case OMBinkMovie::kCopyRGB:
        return platform::MoviePixelFormat::RGB24;
    case OMBinkMovie::kCopyXRGB:
        return platform::MoviePixelFormat::XRGB32;
    case OMBinkMovie::kCopyARGB:
        return platform::MoviePixelFormat::ARGB32;
    case OMBinkMovie::kCopyARGB4444:
        return platform::MoviePixelFormat::ARGB4444;
    case OMBinkMovie::kCopyXRGB1555:
        return platform::MoviePixelFormat::XRGB1555;
    case OMBinkMovie::kCopyRGB565:
        return platform::MoviePixelFormat::RGB565;
    case OMBinkMovie::kCopyYUY2:
        return platform::MoviePixelFormat::YUY2;
    // kCopyUYVY has no case of its own and lands here with every unlisted value.
    default:
        return platform::MoviePixelFormat::UYVY;
    }
}

struct Scene
{
    CSettings settings;
    platform::Window window;
    std::unique_ptr<CD3DRasterizer> rasterizer;
    CRenderContext context;
    CManualTimer timer;
    std::unique_ptr<OMBinkMovie> movie;
    // Set at the very end of the constructor. An early return leaves it false, yet the object
    // still counts as constructed, so the destructor runs either way.
    bool ready = false;

    Scene()
    {
        CSettings::SetActive(&settings);
        platform::WindowDesc desc;
        desc.title = "movie frames";
        desc.width = 320;
        desc.height = 200;
        if (!window.Create(desc, platform::DefaultWindowProcedure))
            return;
        settings.m_RenderOptions.m_bFullScreen = 0;
        settings.m_RenderOptions.m_Width = 320;
        settings.m_RenderOptions.m_Height = 200;
        rasterizer = std::make_unique<CD3DRasterizer>();
        if (!rasterizer->Init(&window, &settings.m_RenderOptions, false, true, nullptr))
            return;
        context.Init(rasterizer.get(), nullptr);
        SetCurrentRenderContext(&context);
        movie = std::make_unique<OMBinkMovie>();
        movie->SetTimer(&timer, false);
        const std::vector<uint8_t>& clip = Clip();
        if (clip.empty() ||
            !movie->OpenFromMemory(clip.data(), true, false, int32_t(clip.size())) ||
            !movie->GetMaterial())
            return;
        movie->Play(true);
        ready = true;
    }
    ~Scene()
    {
        // The movie goes first, while its context is still current and its timer and rasterizer
        // exist. The rasterizer goes before the window it was initialized on, and the settings
        // stay active until the end.
        movie.reset();
        SetCurrentRenderContext(nullptr);
        rasterizer.reset();
        window.Destroy();
        CSettings::SetActive(nullptr);
    }
};

void BM_MovieUpdateAndPrepare(benchmark::State& state)
{
    Scene scene;
    std::vector<double> times;
    for (auto _ : state)
    {
        if (!scene.ready)
        {
            state.SkipWithError("no device or clip");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        // The clock moves one thirtieth of a second before the update, matching the delta passed
        // to Update.
        scene.timer.m_Time += 1.0f / 30.0f;
        scene.movie->Update(1.0f / 30.0f);
        benchmark::DoNotOptimize(scene.movie->PrepareFrame());
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
    }
    if (scene.ready)
        bench_support::Record("copy_type", "movie", scene.movie->GetCopyType());
    const double median = bench_support::Median(times) * 1e3;
    bench_support::Record("frame_ms", "movie", median);
    state.counters["frame_ms"] = median;
}

void BM_ClipDecodeAndConvert(benchmark::State& state)
{
    // The same format the movie's texture took (UYVY when the movie ran first
    // on a device that makes it).
    const double copyType = bench_support::Find(bench_support::Recorded(), "copy_type", "movie");
    const platform::MoviePixelFormat format =
        FormatOf(std::isnan(copyType) ? OMBinkMovie::kCopyUYVY : uint32_t(copyType));
    const std::vector<uint8_t>& clip = Clip();
    auto decoder = platform::MovieClip::OpenMemory(clip.data(), clip.size(), true);
    // Bytes per line: at 2 bytes a pixel this is 1280, and the buffer below takes 1280 * 480 =
    // 614,400 bytes.
    const uint32_t pitch = kWidth * platform::MoviePixelBytes(format);
    std::vector<uint8_t> pixels(size_t(pitch) * kHeight);
    std::vector<double> times;
    for (auto _ : state)
    {
        if (!decoder)
        {
            state.SkipWithError("no clip");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        decoder->DoFrame();
        decoder->CopyToSurface({pixels.data(), kWidth, kHeight, pitch}, format);
        decoder->NextFrame();
        benchmark::DoNotOptimize(pixels.data());
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
    }
    const double median = bench_support::Median(times) * 1e3;
    bench_support::Record("frame_ms", "clip", median);
    state.counters["frame_ms"] = median;
}
// The movie is registered first so that its copy type is already recorded when the clip's
// benchmark looks it up; with none recorded, that one converts to UYVY.
BENCHMARK(BM_MovieUpdateAndPrepare)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_ClipDecodeAndConvert)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

void PrintRatio(const char* driver, const bench_support::Figures& figures)
{
    const double clip = bench_support::Find(figures, "frame_ms", "clip");
    const double movie = bench_support::Find(figures, "frame_ms", "movie");
    // A movie frame of 3.0 ms against 2.0 ms for the clip prints a ratio of 1.50.
    std::printf("  %-15s movie %8.3f ms against the clip alone %8.3f ms: ratio %.2f\n", driver,
                movie, clip, movie / clip);
}
} // namespace

int main(int argc, char** argv)
{
    return bench_support::RunGLBenchmarks(
        argc, argv,
        {.tag = kTag,
         .headline = "median frame of a " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                     " clip, Update + PrepareFrame against the clip's decode and conversion "
                     "into memory",
         .row = PrintRatio});
}
