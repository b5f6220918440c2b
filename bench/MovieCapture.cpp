// Capturing 800 x 600 32-bit frames into an uncompressed AVI movie through
// the sound manager, against writing the same bytes with a plain fwrite
// loop. Both write into a temporary folder; the ratio of the median frame
// times is printed at the end (our target: at most 2).
#include "assets/bitmap/OMGenericDibImpl.h"
#include "platform/Audio.h"
#include "sound/SoundManDX8.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Times two ways of writing the same picture to disk, one frame per iteration. Both benchmarks
// take their pixels from Frame and their directory from Folder, each of which sets itself up on
// first use and is then shared. Each records its median under "frame_ms" with its own label, and
// main looks the two up by those labels once the run is over.
constexpr const char* kTag = "MovieCapture";
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFrames = 60;

std::filesystem::path Folder()
{
    // The lambda runs on the first call only, so later calls return the same folder instead of
    // making another.
    static const std::filesystem::path folder = []
    {
        char name[] = "/tmp/tessaro-bench-XXXXXX";
        return std::filesystem::path(mkdtemp(name) ? name : "/tmp");
    }();
    return folder;
}

OMGenericDibImpl& Frame()
{
    static OMGenericDibImpl frame;
    if (!frame.m_pPixels)
    {
        frame.CreatePixels(kWidth, kHeight, 32);
        // Each row is 800 * 4 = 3200 bytes. The values wrap at 256, so x = 100, y = 10 gives 730,
        // stored as 218.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 4; ++x)
                frame.GetRow(y)[x] = uint8_t(x * 7 + y * 3);
    }
    return frame;
}

void BM_CaptureMovieFrame(benchmark::State& state)
{
    // The manager gets an empty device pointer, as capturing frames here plays no sound.
    CSoundManDX8 manager(nullptr, std::unique_ptr<platform::AudioDevice>());
    const std::string path = (Folder() / "capture.avi").string();
    OMGenericDibImpl& frame = Frame();
    std::vector<double> times;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (manager.CaptureMovieFrame(path.c_str(), 15, &frame) != 1)
            state.SkipWithError("the frame was not written");
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
    }
    // Closing the movie comes after the loop, so its cost is in none of the frame times.
    manager.FinishMovieFile();
    const double median = bench_support::Median(times) * 1e3;
    bench_support::Record("frame_ms", "capture", median);
    state.counters["frame_ms"] = median;
}

void BM_PlainFwrite(benchmark::State& state)
{
    const std::string path = (Folder() / "plain.bin").string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        state.SkipWithError("no file");
        return;
    }
    OMGenericDibImpl& frame = Frame();
    std::vector<double> times;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // Rows go out from last to first, the bottom-up order usual for uncompressed AVI frames.
        // One frame is 600 * 3200 = 1,920,000 bytes.
        for (int y = kHeight - 1; y >= 0; --y)
            std::fwrite(frame.GetRow(y), 1, size_t(kWidth) * 4, file);
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
    }
    // Bytes still in the stdio buffer are written here, outside the timing.
    std::fclose(file);
    const double median = bench_support::Median(times) * 1e3;
    bench_support::Record("frame_ms", "fwrite", median);
    state.counters["frame_ms"] = median;
}
// At 60 frames, each file holds about 115 MB of pixels.
BENCHMARK(BM_CaptureMovieFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_PlainFwrite)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_support::PrintFigures(kTag);
    const bench_support::Figures& figures = bench_support::Recorded();
    const double capture = bench_support::Find(figures, "frame_ms", "capture");
    const double plain = bench_support::Find(figures, "frame_ms", "fwrite");
    // A plain time of zero prints a ratio of 0.00 instead of dividing by it.
    std::printf("\n%s: median %dx%d 32-bit frame, CaptureMovieFrame %.3f ms against a plain "
                "fwrite of the same rows %.3f ms: ratio %.2f\n",
                kTag, kWidth, kHeight, capture, plain, plain > 0.0 ? capture / plain : 0.0);
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
