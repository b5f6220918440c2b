// Money amounts and typing into text fields.
// FormatMoney against snprintf("%.0f") with a plain grouping pass over its
// digits; a key typed into a 20-line field (only the edited line is laid
// out again) against a forced full RefreshLayout of the same field. Both
// printed as ratios to their plain baseline.
#include "assets/SourceDataSet.h"
#include "bench/BenchSupport.h"
#include "core/InputEvent.h"
#include "core/Localization.h"
#include "mesh/ShadedMesh.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/TextureFontManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Times two pairs of routines and prints each pair as a ratio. RunMoney and RunField each take a
// flag that picks the side to run, collect one time per iteration and record the median under a
// group and a label. After the run, main finds the medians by those same strings, so a label
// changed in one place must be changed in the other. The field scene saves and loads its mesh by a
// relative name, which is why main changes the working directory before the benchmarks start.
constexpr const char* kTag = "bench_MoneyFormat";
constexpr int kAmounts = 1000;
constexpr int kFieldLines = 20;

std::vector<double> MakeAmounts()
{
    std::vector<double> amounts;
    // A fixed seed gives both formatters the same amounts.
    uint32_t seed = 12345;
    for (int i = 0; i < kAmounts; ++i)
    {
        // The unsigned arithmetic wraps at 32 bits, as intended for this kind of generator. The
        // remainder keeps amounts to at most eight digits, and the sign alternates, starting with
        // negative.
        seed = seed * 1664525u + 1013904223u;
        amounts.push_back(double(seed % 100000000u) * (i % 2 ? 1.0 : -1.0));
    }
    return amounts;
}

// The plain way: the rounded digits from the C library, then a separator
// every three digits from the right.
void PlainMoney(char* out, double amount)
{
    char digits[64];
    const int n = std::snprintf(digits, sizeof(digits), "%.0f", amount);
    // Skips the minus sign in the digit loop, so that it can go before the dollar sign and is not
    // counted as a digit.
    const int start = digits[0] == '-' ? 1 : 0;
    int o = 0;
    if (start)
        out[o++] = '-';
    out[o++] = '$';
    for (int i = start; i < n; ++i)
    {
        out[o++] = digits[i];
        // Digits still to come after this one. For -1234, n is 5 and the '1' at index 1 leaves 3,
        // so a comma follows and the result is -$1,234. The last digit leaves 0 and gets no comma.
        const int left = n - i - 1;
        if (left > 0 && left % 3 == 0)
            out[o++] = ',';
    }
    out[o] = '\0';
}

void RunMoney(benchmark::State& state, bool plain)
{
    const std::vector<double> amounts = MakeAmounts();
    char buffer[64];
    std::vector<double> times;
    for (auto _ : state)
    {
        // The clock spans a whole pass over the amounts, since a single call is too short to time
        // well.
        const auto start = std::chrono::steady_clock::now();
        for (double amount : amounts)
        {
            if (plain)
                PlainMoney(buffer, amount);
            else
                FormatMoney(buffer, amount, false, true, true, int32_t(sizeof(buffer)));
            benchmark::DoNotOptimize(buffer);
        }
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
    }
    // Seconds per pass become nanoseconds per amount: a pass of 0.0001 s is 100 ns for each of the
    // 1000 amounts.
    const double median = bench_support::Median(times) * 1e9 / kAmounts;
    bench_support::Record("amount_ns", plain ? "snprintf" : "FormatMoney", median);
    state.counters["amount_ns"] = median;
}

void BM_FormatMoney(benchmark::State& state)
{
    RunMoney(state, false);
}
void BM_SnprintfGrouping(benchmark::State& state)
{
    RunMoney(state, true);
}
BENCHMARK(BM_FormatMoney);
BENCHMARK(BM_SnprintfGrouping);

// A growable 20-line editable field on a UI mesh of the mesh tool.
struct FieldScene
{
    // Members are destroyed in reverse order, so the manager and its field go before the fonts and
    // the data set.
    CSourceDataSet dataSet;
    CTextureFontManager fonts;
    C3DUIManager manager;
    C3DUITextField* field = nullptr;

    FieldScene()
    {
        // The data set and font manager are installed globally before the mesh is built and
        // loaded. If a later step fails, the constructor returns with field still null, and
        // RunField tests for that.
        SetWorldDataSet(&dataSet);
        fonts.SetDefaultFace("DejaVu Sans");
        SetCurrentFontManager(&fonts);
        mesh_tool::UIMeshDesc desc;
        desc.rootCamera = true;
        mesh_tool::UIPanel panel{"panel", {}, 0.0f, 0.0f, 0.0f};
        panel.boxes.push_back(
            {"type=text field\nID=Field\neditable\nnum_lines=20", {{0, -4, -5}, {0, 4, 5}}});
        desc.panels.push_back(panel);
        if (!mesh_tool::BuildUIMesh(desc)->SaveToFile("field.mesh", true))
            return;
        manager.LoadUIMesh("field.mesh", true);
        // The cast yields null both when no element has this name and when it is not a text field.
        field = dynamic_cast<C3DUITextField*>(manager.FindElementByName("Field"));
        if (!field)
            return;
        for (int i = 0; i < kFieldLines; ++i)
            field->AddLine("The quick brown fox jumps over the lazy");
        field->SetHighlightedLine(kFieldLines / 2);
        field->SetState(UIState::kSelected);
    }
    ~FieldScene()
    {
        // Unloads the UI while the global font manager and data set are still installed, then
        // clears both pointers before the members they refer to are destroyed.
        manager.Unload();
        SetCurrentFontManager(nullptr);
        SetWorldDataSet(nullptr);
    }

    // Typed keys travel in the event's coordinate fields: the key code in m_X and the character in
    // m_Y. Codes this small convert to float exactly.
    void Key(int32_t key, int32_t character)
    {
        CInputEvent event;
        event.m_Control = kTypedKeyControl;
        event.m_X = float(key);
        event.m_Y = float(character);
        field->HandleInput(event);
    }
};

void RunField(benchmark::State& state, bool full)
{
    FieldScene scene;
    std::vector<double> times;
    for (auto _ : state)
    {
        if (!scene.field)
        {
            state.SkipWithError("no field");
            break;
        }
        // Only the refresh or the typed key falls between the two clock reads. The library's own
        // time column also includes the backspace that follows, so layout_us is the figure to
        // compare.
        const auto start = std::chrono::steady_clock::now();
        if (full)
            scene.field->RefreshLayout(true);
        else
            scene.Key('X', 'x');
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
        // Back to the same text, outside the timing.
        if (!full)
            scene.Key(8, 8);
    }
    const double median = bench_support::Median(times) * 1e6;
    bench_support::Record("layout_us", full ? "full_refresh" : "key", median);
    state.counters["layout_us"] = median;
}

void BM_TypedKey(benchmark::State& state)
{
    RunField(state, false);
}
void BM_FullRefreshLayout(benchmark::State& state)
{
    RunField(state, true);
}
// The fixed count gives each side 2000 samples for its median.
BENCHMARK(BM_TypedKey)->Iterations(2000);
BENCHMARK(BM_FullRefreshLayout)->Iterations(2000);
} // namespace

int main(int argc, char** argv)
{
    // The generated font and the mesh go to a scratch folder, never the tree.
    char pattern[] = "/tmp/bench_MoneyFormat.XXXXXX";
    const char* scratch = mkdtemp(pattern);
    // Remembered so that the process can leave the scratch folder before it is deleted.
    const std::filesystem::path previous = std::filesystem::current_path();
    if (scratch)
    {
        // Set before any benchmark runs, because each FieldScene creates its own font manager.
        setenv("XDG_CACHE_HOME", scratch, 1);
        std::filesystem::current_path(scratch);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::current_path(previous);
    if (scratch)
    {
        // A failed cleanup is ignored, so the figures are still printed.
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    bench_support::PrintFigures(kTag);
    const bench_support::Figures& figures = bench_support::Recorded();
    const double money = bench_support::Find(figures, "amount_ns", "FormatMoney");
    const double plain = bench_support::Find(figures, "amount_ns", "snprintf");
    const double key = bench_support::Find(figures, "layout_us", "key");
    const double full = bench_support::Find(figures, "layout_us", "full_refresh");
    // A ratio below 1 means FormatMoney was the faster of the two.
    std::printf("\n%s: FormatMoney %.1f ns against snprintf and grouping %.1f ns: ratio %.2f\n",
                kTag, money, plain, money / plain);
    std::printf("%s: a key typed into a %d-line field %.2f us against a full RefreshLayout "
                "%.2f us: ratio %.3f\n",
                kTag, kFieldLines, key, full, key / full);
    return 0;
}
