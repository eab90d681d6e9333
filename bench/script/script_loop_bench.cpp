// Script dispatch: a LOOP of simple integer assignments and arithmetic run by the scheduler,
// in script instructions per second, beside the same loop written directly in C++.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "support/test_game.h"

namespace {

constexpr int kPasses = 1000;
// Per scheduler pass: the jump back, the LOOP, 1000 x (three assignments and the loop-end),
// and the yield.
constexpr int64_t kInstructionsPerPass = 1 + 1 + kPasses * 4 + 1;

constexpr const char* kLoopGame = R"(
var i int
var a int
var b int
script 0 main.txt
label SYSTEM_START
label RUN
loop 0 = 1000; 1 -> E
let 0 = a; 1 += i
let 0 = b; 1 = a * 3 - i
let 0 = i; 1 += 1
label E
endloop
yield
goto 0 = "RUN"
)";

void BM_ScriptLoop(benchmark::State& state) {
    vantox::test::TestGame g(kLoopGame);
    if (g.start_script() != 0) {
        state.SkipWithError("the benchmark game did not start");
        return;
    }
    for (auto _ : state) g.run_frames(1);
    if (!g.report_codes().empty() || g.int_var("i") != int64_t(state.iterations()) * kPasses)
        state.SkipWithError("the loop did not run as written");
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstructionsPerPass);
}

void BM_NativeLoop(benchmark::State& state) {
    int64_t i = 0, a = 0, b = 0;
    for (auto _ : state) {
        for (int k = 0; k < kPasses; ++k) {
            a += i;
            b = a * 3 - i;
            i += 1;
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
            benchmark::DoNotOptimize(i);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstructionsPerPass);
}

BENCHMARK(BM_ScriptLoop);
BENCHMARK(BM_NativeLoop);

}  // namespace

BENCHMARK_MAIN();
