// Ogg Vorbis decoding speed (seconds of audio per second, "x real time")
// and the share of one core the streaming thread takes while a stream
// plays in real time through a loopback device.
#include "platform/Audio.h"
#include "sound/OTFOggFile.h"
#include "sound/OggFile.h"
#include "sound/SoundManDX8.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace
{
// Measures Ogg Vorbis decoding in two ways, both on a 440 Hz tone that ToneOgg synthesizes and
// encodes in memory. The first benchmark decodes ten seconds of it whole, again and again. The
// second writes a tone and a sound bank to a temporary folder, plays the cue through a sound
// manager on a loopback device, and pulls the mix at playing speed. CpuSeconds, read for the
// process and for the main thread, then tells what the other threads used.
std::vector<uint8_t> ToneOgg(double seconds, int channels, int rate)
{
    const int frames = static_cast<int>(seconds * rate);
    std::vector<uint8_t> samples;
    for (int f = 0; f < frames; ++f)
    {
        // Samples are 16 bits wide, stored low byte first: 10000 is 0x2710 and goes in as 0x10,
        // 0x27. The cast to uint16_t below keeps the shift on plain bits when v is negative.
        const auto v = static_cast<int16_t>(10000.0 * std::sin(2.0 * M_PI * 440.0 * f / rate));
        for (int c = 0; c < channels; ++c)
        {
            samples.push_back(static_cast<uint8_t>(v));
            samples.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
    }
    std::vector<uint8_t> header, audio;
    EncodeOggVorbis(samples.data(), samples.size(), 16, channels, rate, header, audio);
    header.insert(header.end(), audio.begin(), audio.end());
    return header;
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_OggDecodeWhole(benchmark::State& state)
{
    constexpr double kSeconds = 10.0;
    COggFile file;
    file.MapBytes(ToneOgg(kSeconds, 2, 44100), "bench.ogg");
    std::vector<uint8_t> samples;
    for (auto _ : state)
    {
        file.DecodeAll(samples);
        benchmark::DoNotOptimize(samples.data());
    }
    // The rate divides the seconds of audio decoded by the measured time: 50 iterations in 2
    // seconds give 500 / 2 = 250.
    state.counters["x_real_time"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggDecodeWhole)->Unit(benchmark::kMillisecond);

void BM_OggStreamThreadCpuShare(benchmark::State& state)
{
    constexpr int kRate = 44100;
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/tessaro-bench-XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path root = folder;
    // The bank and its sound are named by relative paths, so the whole process moves into the
    // folder and back again afterwards.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
    std::filesystem::create_directories("data/sounds");
    std::filesystem::create_directories("snd");
    {
        // Thirty seconds of tone outlast the three that one iteration plays.
        const auto ogg = ToneOgg(30.0, 2, kRate);
        std::ofstream("snd/long.ogg", std::ios::binary)
            .write(reinterpret_cast<const char*>(ogg.data()), static_cast<long>(ogg.size()));
        std::ofstream("data/sounds/b.ini")
            << "SoundBank = {\n\tSounds = {\n\t\tNumElements = 1\n\t\tElem0 = {\n\t\t\tCueName = "
               "\"long\"\n\t\t\tFiles = {\n\t\t\t\tNumElements = 1\n\t\t\t\tElem0 = {\n\t\t\t\t\t"
               "Filename = \"snd/long.ogg\"\n\t\t\t\t\tWeight = 1.0\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}"
               "\n}\n";
    }
    auto device = platform::AudioDevice::OpenLoopback(kRate);
    if (!device)
    {
        state.SkipWithError("no loopback device");
        std::filesystem::current_path(previous);
        return;
    }
    // The manager takes ownership of the device on the next line; this pointer remains for pulling
    // samples from it.
    platform::AudioDevice* mix = device.get();
    CSoundManDX8 manager(nullptr, std::move(device));
    manager.LoadBanks("b", false);
    constexpr int kChunk = 1024;
    std::vector<int16_t> out(kChunk * 2);
    double share = 0.0;
    for (auto _ : state)
    {
        manager.PlayCue(manager.FindCue("long"), 0xFFFFFFFFu, -1, 0, 0);
        const double processStart = CpuSeconds(RUSAGE_SELF);
        const double mainStart = CpuSeconds(RUSAGE_THREAD);
        const auto wallStart = std::chrono::steady_clock::now();
        // Three seconds mixed at the pace they play.
        for (int done = 0; done < 3 * kRate; done += kChunk)
        {
            mix->RenderSamples(out.data(), kChunk);
            // Each deadline counts from wallStart, so a late wake-up does not add to the next one.
            // The first chunk ends at 1024 * 1000000 / 44100 = 23219 microseconds. The product
            // passes 32 bits later on, hence the cast to long.
            std::this_thread::sleep_until(
                wallStart +
                std::chrono::microseconds(static_cast<long>(done + kChunk) * 1000000 / kRate));
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        // Process time less this thread's own time leaves the other threads. With 0.30 s for the
        // process, 0.24 s here and 3 s of wall time, the share is 0.02, or 2 percent.
        const double others =
            (CpuSeconds(RUSAGE_SELF) - processStart) - (CpuSeconds(RUSAGE_THREAD) - mainStart);
        share = others / wall;
        manager.StopAllSounds();
    }
    state.counters["stream_thread_cpu_percent"] = 100.0 * share;
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_OggStreamThreadCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
