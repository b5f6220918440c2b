#pragma once

// What the benchmarks share: a clock, timing our code against a plain loop
// doing the same work in the same iteration, medians of per-iteration
// times, and, for those that compare against plain GL, running the program
// a second time under Mesa's no-op driver (GALLIUM_NOOP=1: every GL call
// does its CPU work, nothing is drawn) to read back the figures it measured
// there.
//
// A figure is a named value per scene ("ratio" of "quads"). A program
// records its figures, prints them with PrintFigures on lines of the shape
// "<tag> <figure>: <scene> <value>", and the parent run reads those lines
// back from its child with RunUnderNoopDriver. RunGLBenchmarks is the whole
// main of such a program.

#include "render/DynamicShader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench_support
{
// figure -> scene -> value
using Figures = std::map<std::string, std::map<std::string, double>>;

inline double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The steady clock in seconds, for spans taken by subtraction.
inline double Now()
{
    return Seconds(std::chrono::steady_clock::now().time_since_epoch());
}

// Our code's time against the plain loop's, each summed over the
// benchmark's iterations. Time runs both back to back, ours first; work
// between the two that neither side should pay for goes through TimeOurs
// and TimePlain.
struct RatioTimer
{
    double ours = 0.0;
    double plain = 0.0;

    template <typename Ours, typename Plain>
    void Time(Ours&& runOurs, Plain&& runPlain)
    {
        const double start = Now();
        runOurs();
        const double middle = Now();
        runPlain();
        const double end = Now();
        ours += middle - start;
        plain += end - middle;
    }
    template <typename Body>
    void TimeOurs(Body&& body)
    {
        const double start = Now();
        body();
        ours += Now() - start;
    }
    template <typename Body>
    void TimePlain(Body&& body)
    {
        const double start = Now();
        body();
        plain += Now() - start;
    }

    // Ours over the plain loop's: below 1 is faster.
    double Ratio() const { return plain > 0.0 ? ours / plain : 0.0; }
    double Speedup() const { return ours > 0.0 ? plain / ours : 0.0; }

    // The "ratio" counter, and "speedup" (its inverse) where asked.
    void Report(benchmark::State& state, bool withSpeedup = false) const
    {
        state.counters["ratio"] = Ratio();
        if (withSpeedup)
            state.counters["speedup"] = Speedup();
    }
};

// A frame that lost the processor to another program on a shared machine
// moves a sum, not a median.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A fixed linear congruential sequence, the same on every machine and run.
inline float Uniform(float lo, float hi)
{
    static uint32_t seed = 20261216u;
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
}

inline bool UnderNoopDriver()
{
    const char* noop = std::getenv("GALLIUM_NOOP");
    return noop && *noop && std::strcmp(noop, "0") != 0;
}

// True when this run should not start a second one under the no-op driver:
// it is that run, or TESSARO_BENCH_SKIP_NOOP is set.
inline bool SkipNoopRun()
{
    const char* skip = std::getenv("TESSARO_BENCH_SKIP_NOOP");
    return UnderNoopDriver() || (skip && *skip);
}

// The last value of each figure this process measured.
inline Figures& Recorded()
{
    static Figures figures;
    return figures;
}

inline void Record(const std::string& figure, const std::string& scene, double value)
{
    Recorded()[figure][scene] = value;
}

inline void PrintFigures(const char* tag)
{
    for (const auto& [figure, scenes] : Recorded())
        for (const auto& [scene, value] : scenes)
            std::printf("%s %s: %s %.4f\n", tag, figure.c_str(), scene.c_str(), value);
}

// Runs body once per iteration and records the median time in
// microseconds (over `per`, for a body doing `per` units of work) as
// `figure` of `scene`, and what the last run returned (over `per`) as
// `countFigure`, to show both sides did the same work. Answers the median.
template <typename Body>
double MeasureMedian(benchmark::State& state, const std::string& figure, const std::string& scene,
                     const std::string& countFigure, Body&& body, double per = 1.0)
{
    std::vector<double> times;
    double count = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        count = double(body());
        benchmark::DoNotOptimize(count);
        times.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    const double median = Median(times) * 1e6 / per;
    Record(figure, scene, median);
    Record(countFigure, scene, count / per);
    state.counters[figure] = median;
    return median;
}

// The usual main of a benchmark that prints its figures: runs what the
// command line selects, then prints the recorded figures under `tag`.
// False when the command line was not understood.
inline bool RunBenchmarks(int& argc, char** argv, const char* tag)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintFigures(tag);
    return true;
}

// RunBenchmarks with the working folder, the shader cache and the user's
// cache folder (XDG_CACHE_HOME) in a scratch folder made for the run and
// removed after it, for benchmarks that compile programs or write files:
// nothing lands in the tree or the user's cache.
inline bool RunBenchmarksInScratch(int& argc, char** argv, const char* tag)
{
    std::string pattern = std::string("/tmp/") + tag + ".XXXXXX";
    const char* scratch = mkdtemp(pattern.data());
    const std::filesystem::path previous = std::filesystem::current_path();
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::optional<std::string> previousCache =
        cache ? std::optional<std::string>(cache) : std::nullopt;
    if (scratch)
    {
        std::filesystem::current_path(scratch);
        CDynamicShader::SetDataRoot(scratch);
        CDynamicShader::SetCacheFolder(scratch);
        setenv("XDG_CACHE_HOME", scratch, 1);
    }
    const bool ran = RunBenchmarks(argc, argv, tag);
    CDynamicShader::SetDataRoot(nullptr);
    CDynamicShader::SetCacheFolder(nullptr);
    std::filesystem::current_path(previous);
    if (scratch)
    {
        if (previousCache)
            setenv("XDG_CACHE_HOME", previousCache->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    return ran;
}

// Runs this program again with the same arguments under the no-op driver,
// passes its output through and collects the figures it printed under
// `tag`. Empty when it could not run.
inline Figures RunUnderNoopDriver(const char* tag, const std::vector<std::string>& arguments)
{
    Figures figures;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return figures;
    self[length] = 0;
    std::vector<std::string> words = {self};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The no-op driver's threaded context crashes on buffer updates while a
    // buffer is in use (a reference dropped on a stale pointer inside the
    // driver); without the thread every call still does its CPU work.
    std::string command = "GALLIUM_NOOP=1 GALLIUM_THREAD=0 TESSARO_BENCH_SKIP_NOOP=1";
    for (const std::string& argument : words)
    {
        // Single quotes keep every argument as it was given.
        command += " '";
        for (char c : argument)
            command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    std::fflush(stdout);
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return figures;
    const size_t tagLength = std::strlen(tag);
    char line[1024];
    while (std::fgets(line, sizeof(line), child))
    {
        std::fputs(line, stdout);
        char figure[64];
        char scene[64];
        double value = 0.0;
        if (std::strncmp(line, tag, tagLength) == 0 && line[tagLength] == ' ' &&
            std::sscanf(line + tagLength, " %63[^:]: %63s %lf", figure, scene, &value) == 3)
            figures[figure][scene] = value;
    }
    pclose(child);
    return figures;
}

// Calls row(driver, figures) with this run's figures under "drawing
// driver", then with the no-op driver's run's.
template <typename Row>
void ForEachDriver(const Figures& noop, Row&& row)
{
    row("drawing driver", static_cast<const Figures&>(Recorded()));
    row("no-op driver", noop);
}

// How a benchmark that draws through GL runs (see RunGLBenchmarks).
struct GLBenchmark
{
    const char* tag = "";
    // Run in a scratch folder (RunBenchmarksInScratch).
    bool scratch = false;
    // Once both drivers ran: "<tag>: <headline>" on a line of its own, then
    // row for each driver (ForEachDriver), or summary, given the no-op
    // driver's figures, in their place.
    std::string headline = {};
    std::function<void(const char* driver, const Figures& figures)> row = {};
    std::function<void(const Figures& noop)> summary = {};
    // Before the benchmarks run (false: give up, having said why) and after
    // them (also after a start that gave up).
    std::function<bool()> start = {};
    std::function<void()> stop = {};

    // start and stop of a fixture whose Start() answers false with its
    // reason in `error`, and whose Stop() undoes it.
    template <typename Fixture>
    GLBenchmark& Around(Fixture& fixture)
    {
        start = [&fixture, tag = tag]
        {
            if (fixture.Start())
                return true;
            std::printf("%s: %s\n", tag, fixture.error.c_str());
            return false;
        };
        stop = [&fixture] { fixture.Stop(); };
        return *this;
    }
};

// The whole main of a benchmark that draws through GL: headless (SDL's
// offscreen video and OpenAL's null device, unless the environment names
// others), the benchmarks the command line selects between start and stop,
// their figures printed under the tag; then, unless this is the no-op
// driver's run or TESSARO_BENCH_SKIP_NOOP is set, the program again under
// the no-op driver, and the summary. Answers the exit status.
inline int RunGLBenchmarks(int argc, char** argv, const GLBenchmark& bench)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (bench.start && !bench.start())
    {
        if (bench.stop)
            bench.stop();
        return 1;
    }
    const bool ran = bench.scratch ? RunBenchmarksInScratch(argc, argv, bench.tag)
                                   : RunBenchmarks(argc, argv, bench.tag);
    if (bench.stop)
        bench.stop();
    if (!ran)
        return 1;
    if (SkipNoopRun())
        return 0;
    const Figures noop = RunUnderNoopDriver(bench.tag, arguments);
    std::printf("\n%s: %s\n", bench.tag, bench.headline.c_str());
    if (bench.summary)
        bench.summary(noop);
    else if (bench.row)
        ForEachDriver(noop, bench.row);
    return 0;
}

// The value of a figure, NaN when it was not measured.
inline double Find(const Figures& figures, const std::string& figure, const std::string& scene)
{
    const auto f = figures.find(figure);
    if (f == figures.end())
        return std::nan("");
    const auto s = f->second.find(scene);
    return s != f->second.end() ? s->second : std::nan("");
}

} // namespace bench_support
