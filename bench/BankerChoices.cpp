// The Banker's thinking, which runs inside one tick of the game:
// - the last-case game's search for a forced win on a full 8 x 8 board with
//   the last round's budget of 350,000 positions, against a plain search of
//   the same positions in the same order that copies each position into a
//   fresh vector;
// - the boxes game's choice on a 10 x 10 board late in a round (no line
//   left that gives nothing away, so every line is tried), against a plain
//   choice that copies the whole board for each candidate line.
// Each prints its ratio to its baseline and its share of a 1/60 s frame.
#include "bench/BenchSupport.h"
#include "core/Random.h"
#include "game/rules/BankerSquareBoard.h"
#include "game/rules/LastManBoard.h"
#include "platform/DebugPrint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_BankerChoices";
constexpr double kFrameSeconds = 1.0 / 60.0;

// Stands in as the debug print sink during the searches, so that printing does not count in the
// measured times.
void QuietLog(const char*) {}

// --- the last-case search, plainly: a vector per position.
struct PlainSearch
{
    int32_t n = 8;
    int32_t considered = 0;
    int32_t budget = 0;

    // Looks only to the right and down from each filled cell. That is enough, because the left or
    // upper cell of a touching pair finds the other one.
    bool Adjacent(const std::vector<uint8_t>& cells) const
    {
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < n; ++c)
                if (cells[size_t(r * n + c)] && ((c + 1 < n && cells[size_t(r * n + c + 1)]) ||
                                                 (r + 1 < n && cells[size_t((r + 1) * n + c)])))
                    return true;
        return false;
    }

    // Depth-first search in which even depths are the Banker's moves, with 32000 as his win, and
    // odd depths his opponent's, with -32000 as theirs. It returns at the first winning move.
    // remaining must equal the number of filled cells, since it limits the line length and decides
    // the end of the game without a count.
    int32_t Search(const std::vector<uint8_t>& cells, int32_t depth, int32_t remaining)
    {
        // Beyond the budget a position counts as lost for the Banker. A result of 32000 is
        // therefore a real forced win, while -32000 may only mean that the search ran out.
        // considered can end above the budget, as callers go on trying moves.
        if (++considered > budget)
            return -32000;
        const bool banker = depth % 2 == 0;
        // Longer lines are tried first. A single cell has no direction, so length 1 gets one pass
        // instead of trying each cell twice.
        for (int32_t length = std::min(remaining, n); length >= 1; --length)
            for (int32_t vertical = 0; vertical < (length == 1 ? 1 : 2); ++vertical)
                for (int32_t line = 0; line < n; ++line)
                    for (int32_t start = 0; start + length <= n; ++start)
                    {
                        const int32_t along = vertical ? n : 1;
                        const int32_t first = line * (vertical ? 1 : n) + start * along;
                        bool legal = true;
                        for (int32_t i = 0; i < length && legal; ++i)
                            legal = cells[size_t(first + i * along)] != 0;
                        if (!legal)
                            continue;
                        // Each move gets its own copy, so the caller's cells stay as they were and
                        // nothing has to be undone. This copy is the cost the benchmark compares
                        // against.
                        std::vector<uint8_t> next = cells;
                        for (int32_t i = 0; i < length; ++i)
                            next[size_t(first + i * along)] = 0;
                        const int32_t left = remaining - length;
                        int32_t value = 0;
                        // Whoever takes the last cell loses, so leaving one cell wins. Three cells
                        // that do not touch win too, as they can only go one at a time and the
                        // opponent takes the last. With two cells, or three of which some touch,
                        // the opponent can leave one, and with none left the mover has taken the
                        // last, so these lose.
                        if (left == 1 || (left == 3 && !Adjacent(next)))
                            value = banker ? 32000 : -32000;
                        else if (left <= 3)
                            value = banker ? -32000 : 32000;
                        else
                            value = Search(next, depth + 1, left);
                        if (!banker && value == -32000)
                            return -32000;
                        if (banker && value == 32000)
                            return 32000;
                    }
        // No move won for the side to move, so the position goes to the other side.
        return banker ? -32000 : 32000;
    }
};

void BM_LastManSearch(benchmark::State& state)
{
    const bool plain = state.range(0) != 0;
    const DebugPrintSink previous = SetDebugPrintSink(QuietLog);
    std::vector<double> times;
    int32_t considered = 0;
    for (auto _ : state)
    {
        // The clock covers the setting up of the board as well as the search, in both variants.
        const auto start = std::chrono::steady_clock::now();
        if (plain)
        {
            PlainSearch search;
            // Both variants take the same budget, so that their times stand for the same amount of
            // searching.
            search.budget = CLastManBoard::GetSearchBudget(5);
            benchmark::DoNotOptimize(search.Search(std::vector<uint8_t>(64, 1), 0, 64));
            considered = search.considered;
        }
        else
        {
            CLastManBoard board;
            board.SetUp(8, CLastManBoard::GetSearchBudget(5));
            benchmark::DoNotOptimize(board.SearchForWin());
            considered = board.m_Considered;
        }
        // Each iteration is timed by hand because the recorded figure is the median, which one
        // slow run hardly moves.
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
    }
    SetDebugPrintSink(previous);
    const double median = bench_support::Median(times);
    const char* scene = plain ? "plain" : "search";
    bench_support::Record("lastman_ms", scene, median * 1e3);
    bench_support::Record("lastman_positions", scene, considered);
    state.counters["ms"] = median * 1e3;
}
// Argument 0 runs the game's own search and 1 the plain one.
BENCHMARK(BM_LastManSearch)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// --- the boxes game late in a round.
void LateBoard(CBankerSquareBoard& board)
{
    // The seed is set again on each call, so that both variants start from the same board.
    EngineSrand(2024);
    board.SetUp(10);
    std::vector<CBankerSquareBoard::CMove> safe;
    // Each pass gathers the free lines that give nothing away and draws one of them at random. It
    // goes on until no such line is left, which is the state the benchmark needs. Since a pass
    // always uses up a free line, the loop ends.
    for (;;)
    {
        safe.clear();
        for (int32_t kind : {CBankerSquareBoard::kHorizontal, CBankerSquareBoard::kVertical})
            for (int32_t r = 0; r <= 10; ++r)
                for (int32_t c = 0; c <= 10; ++c)
                {
                    const bool horizontal = kind == CBankerSquareBoard::kHorizontal;
                    // The board has 11 rows of 10 horizontal lines and 10 rows of 11 vertical
                    // ones, 220 in all. Both kinds share the 0..10 loops, so the column or row
                    // that a kind lacks is stepped over here.
                    if ((horizontal && c == 10) || (!horizontal && r == 10))
                        continue;
                    const int32_t value =
                        horizontal ? board.GetHorizontalLine(r, c) : board.GetVerticalLine(r, c);
                    if (value == CBankerSquareBoard::kDrawn)
                        continue;
                    // The line is tried on the board itself. The save must come before the change
                    // and the restore after the count, or trial lines would pile up and falsify
                    // the tests that follow.
                    board.SaveBoard();
                    if (horizontal)
                        board.SetHorizontalLine(r, c, CBankerSquareBoard::kDrawn);
                    else
                        board.SetVerticalLine(r, c, CBankerSquareBoard::kDrawn);
                    const bool givesNothing = board.CountChainCaptures() == 0;
                    board.RestoreBoard();
                    if (givesNothing)
                        safe.push_back({kind, r, c});
                }
        if (safe.empty())
            return;
        const auto& line = safe[size_t(EngineRand()) % safe.size()];
        if (line.kind == CBankerSquareBoard::kHorizontal)
            board.SetHorizontalLine(line.row, line.column, CBankerSquareBoard::kDrawn);
        else
            board.SetVerticalLine(line.row, line.column, CBankerSquareBoard::kDrawn);
    }
}

// The plain way: a whole copy of the board for each candidate.
int32_t PlainLeastDamaging(const CBankerSquareBoard& board)
{
    // Stays at 9999 if no line is free. Only the smallest number of captures is kept, not the line
    // that gave it.
    int32_t best = 9999;
    for (int32_t kind : {CBankerSquareBoard::kHorizontal, CBankerSquareBoard::kVertical})
        for (int32_t r = 0; r <= 10; ++r)
            for (int32_t c = 0; c <= 10; ++c)
            {
                const bool horizontal = kind == CBankerSquareBoard::kHorizontal;
                if ((horizontal && c == 10) || (!horizontal && r == 10))
                    continue;
                if ((horizontal ? board.GetHorizontalLine(r, c) : board.GetVerticalLine(r, c)) ==
                    CBankerSquareBoard::kDrawn)
                    continue;
                // The copy lives on the heap for one candidate only, and the board passed in is
                // never changed.
                auto copy = std::make_unique<CBankerSquareBoard>();
                *copy = board;
                if (horizontal)
                    copy->SetHorizontalLine(r, c, CBankerSquareBoard::kDrawn);
                else
                    copy->SetVerticalLine(r, c, CBankerSquareBoard::kDrawn);
                best = std::min(best, copy->CountChainCaptures());
            }
    return best;
}

void BM_BankerSquareChoice(benchmark::State& state)
{
    const bool plain = state.range(0) != 0;
    CBankerSquareBoard board;
    LateBoard(board);
    std::vector<double> times;
    for (auto _ : state)
    {
        // Every iteration starts from the same late board, whatever the choice does to its copy.
        // The copy is made before the clock starts, so it does not count.
        CBankerSquareBoard work = board;
        const auto start = std::chrono::steady_clock::now();
        if (plain)
            benchmark::DoNotOptimize(PlainLeastDamaging(work));
        else
            benchmark::DoNotOptimize(work.ChooseBankerMove(5));
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
    }
    const double median = bench_support::Median(times);
    bench_support::Record("square_us", plain ? "plain" : "choice", median * 1e6);
    state.counters["us"] = median * 1e6;
}
// Argument 0 times the game's choice and 1 the plain one, with more iterations than the search
// because a single choice is much shorter.
BENCHMARK(BM_BankerSquareChoice)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);
} // namespace

// The benchmarks must run before the figures are looked up, since they are recorded only while the
// benchmarks run. The names and scenes given to Find have to match those given to Record.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_support::PrintFigures(kTag);
    const bench_support::Figures& figures = bench_support::Recorded();
    const double search = bench_support::Find(figures, "lastman_ms", "search");
    const double plainSearch = bench_support::Find(figures, "lastman_ms", "plain");
    const double choice = bench_support::Find(figures, "square_us", "choice");
    const double plainChoice = bench_support::Find(figures, "square_us", "plain");
    // A ratio below 1 means that the game's search is faster than the plain one. The frame is
    // 16.67 ms long, so a search of 5 ms would be shown as 30.0%.
    std::printf("\n%s: last-case search of %.0f positions %.2f ms against a vector per position "
                "%.2f ms: ratio %.2f; %.1f%% of a 1/60 s frame\n",
                kTag, bench_support::Find(figures, "lastman_positions", "search"), search,
                plainSearch, search / plainSearch, search / (kFrameSeconds * 1e3) * 100.0);
    // These times are in microseconds, so the frame counts as 16,667: a choice of 50 us would be
    // shown as 0.30%.
    std::printf("%s: boxes choice late on a 10 x 10 board %.1f us against a board copy per line "
                "%.1f us: ratio %.2f; %.2f%% of a 1/60 s frame\n",
                kTag, choice, plainChoice, choice / plainChoice,
                choice / (kFrameSeconds * 1e6) * 100.0);
    return 0;
}
