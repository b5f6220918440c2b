// The sanitizer build's stand-in for the benchmark programs: every benchmark
// is linked in, so a change that breaks one fails the build, but none runs
// here. Benchmarks measure speed, and run from an optimised build's
// bench_<Name> programs.
#include <cstdio>

int main()
{
    std::puts("bench_build_check: the benchmarks run from an optimised build's bench_<Name> "
              "programs, not from here.");
    return 0;
}
