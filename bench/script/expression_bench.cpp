// Expression evaluation per second: typical script expressions with variable and array reads,
// encoded by the builder and run by the evaluator as argument decoding runs them, beside the
// same expressions compiled as C++ over values the compiler cannot see.
// Ratio to read: BM_X / BM_Native_X, the cost of interpreting one expression over computing it.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builder/expr_encoder.h"
#include "core/engine.h"
#include "platform/platform.h"
#include "script/evaluator.h"
#include "script/variables.h"

namespace {

struct Machine {
    vantox::Platform platform;
    std::unique_ptr<vantox::Engine> engine = std::make_unique<vantox::Engine>(platform);

    // Sizes the variable table so indices 1000 to 1002 exist, then gives x the index 1000, grid
    // the index 1001 and d the index 1002. Grid's dimension count and 16 by 16 dims are set before
    // its allocation call, so that call already sees them.
    Machine() {
        vantox::Engine& e = *engine;
        e.script.variables.resize(1100);
        auto& x = e.script.variables[1000];
        vantox::alloc_int_variable(e, 1000, 7);
        auto& grid = e.script.variables[1001];
        grid.dim_count = 2;
        grid.dims = {16, 16};
        vantox::alloc_int_variable(e, 1001, 3);
        vantox::alloc_float_variable(e, 1002, 1.5);
        (void)x;
    }
    std::vector<uint8_t> encode(const char* text) {
        std::string error;
        // Maps only the three names used in the expressions to their table indices; x and grid
        // share the second field 1 and d takes 2. Any other name yields nullopt.
        vantox::builder::SymbolLookup lookup = [](std::string_view name) -> std::optional<vantox::builder::VariableSymbol> {
            if (name == "x") return vantox::builder::VariableSymbol{1000, 1};
            if (name == "grid") return vantox::builder::VariableSymbol{1001, 1};
            if (name == "d") return vantox::builder::VariableSymbol{1002, 2};
            return std::nullopt;
        };
        return vantox::builder::encode_expression(text, lookup, error).code;
    }
};

// The machine and the encoded bytes are built once, before the timed loop, so only eval_int is
// measured. Items processed is one per iteration, so the reported rate is expressions per second.
void run_int(benchmark::State& state, const char* text) {
    Machine m;
    std::vector<uint8_t> code = m.encode(text);
    for (auto _ : state) benchmark::DoNotOptimize(vantox::eval_int(*m.engine, code.data(), uint32_t(code.size())));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Same as run_int but through eval_float, for expressions whose result is a floating value.
void run_double(benchmark::State& state, const char* text) {
    Machine m;
    std::vector<uint8_t> code = m.encode(text);
    for (auto _ : state) benchmark::DoNotOptimize(vantox::eval_float(*m.engine, code.data(), uint32_t(code.size())));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Arithmetic(benchmark::State& s) { run_int(s, "x * 3 + grid[2][5] - x / 2"); }
void BM_Comparison(benchmark::State& s) { run_int(s, "x >= 5 && grid[x][x + 1] != 0 || x == 1"); }
void BM_ArrayIndexing(benchmark::State& s) { run_int(s, "grid[x % 16][(x * 3) % 16] + grid[1, 2]"); }
void BM_DoubleArithmetic(benchmark::State& s) { run_double(s, "d * 2.5 + x / 4 - grid[3][3]"); }

// The yardsticks: the same expressions in C++, inputs laundered so nothing folds away.
struct NativeValues {
    int32_t x = 7;
    double d = 1.5;
    // 256 cells hold the 16 by 16 grid row by row, so grid[r][c] becomes grid[r * 16 + c].
    std::vector<int32_t> grid = std::vector<int32_t>(256, 3);
};
template <class F>
void run_native(benchmark::State& state, F f) {
    NativeValues v;
    // Passing the inputs to DoNotOptimize each iteration makes the compiler treat them as possibly
    // changed, so f cannot be hoisted out or folded to a constant.
    for (auto _ : state) {
        benchmark::DoNotOptimize(v.x);
        benchmark::DoNotOptimize(v.d);
        benchmark::DoNotOptimize(v.grid.data());
        benchmark::DoNotOptimize(f(v));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
void BM_Native_Arithmetic(benchmark::State& s) {
    // With x = 7: 21 + grid[37] - 3, since x / 2 is integer division.
    run_native(s, [](const NativeValues& v) { return v.x * 3 + v.grid[2 * 16 + 5] - v.x / 2; });
}
void BM_Native_Comparison(benchmark::State& s) {
    run_native(s, [](const NativeValues& v) {
        // With x = 7 the array read is grid[7 * 16 + 8] = grid[120].
        return (v.x >= 5 && v.grid[size_t(v.x * 16 + v.x + 1)] != 0) || v.x == 1;
    });
}
void BM_Native_ArrayIndexing(benchmark::State& s) {
    // With x = 7 the first index is 7 * 16 + 21 % 16 = 117.
    run_native(s, [](const NativeValues& v) { return v.grid[size_t((v.x % 16) * 16 + (v.x * 3) % 16)] + v.grid[1 * 16 + 2]; });
}
void BM_Native_DoubleArithmetic(benchmark::State& s) {
    // x / 4 is integer division, 7 / 4 = 1, before it is widened to double.
    run_native(s, [](const NativeValues& v) { return v.d * 2.5 + v.x / 4 - v.grid[3 * 16 + 3]; });
}

// Pairs are matched by name for the ratio; the order here only sets the run order.
BENCHMARK(BM_Arithmetic);
BENCHMARK(BM_Native_Arithmetic);
BENCHMARK(BM_Native_Comparison);
BENCHMARK(BM_Native_ArrayIndexing);
BENCHMARK(BM_Native_DoubleArithmetic);
BENCHMARK(BM_Comparison);
BENCHMARK(BM_ArrayIndexing);
BENCHMARK(BM_DoubleArithmetic);

}  // namespace

BENCHMARK_MAIN();
