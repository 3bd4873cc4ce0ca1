// The fast path's speed on each available path, as a ratio against the plain
// reference measured in the same run: ns per cell-sweep of the relaxation,
// and ms per simulation cycle (velocity step + scalar steps) of each program
// configuration. Google Benchmark times the fast path; the reference then
// runs the same work (as many iterations, or at least a quarter of a second's
// worth) and `x_reference` is how many times faster the fast path was.
//
//   taskset -c 3 build/bench/fast_path_bench [--benchmark_filter=relax]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "tests/fluidcore/test_rules.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds per call of `reference`, over at most `iterations` calls and at
// least a quarter of a second.
template <typename Reference>
double reference_seconds(benchmark::IterationCount iterations, Reference reference) {
    const auto start = Clock::now();
    benchmark::IterationCount k = 0;
    do {
        reference();
        benchmark::ClobberMemory();
        k++;
    } while (k < iterations && seconds_since(start) < 0.25);
    return seconds_since(start) / static_cast<double>(k);
}

bool select_path(benchmark::State& state, FluidPath path, int N) {
    if (!fluid_use_path(path)) {
        state.SkipWithError("path not available on this processor");
        return false;
    }
    if (!fluid_reserve(N)) {
        state.SkipWithError("cannot allocate data");
        return false;
    }
    state.SetLabel(fluid_path_name(path));
    return true;
}

void relax(benchmark::State& state) {
    const FluidPath path = static_cast<FluidPath>(state.range(0));
    const int N = static_cast<int>(state.range(1));
    if (!select_path(state, path, N)) return;
    std::mt19937 rng(11);
    Field x = test_field(N, rng), x0 = test_field(N, rng), xr = x;
    const FluidSolver solver = default_solver(N), ref = reference_solver(N);
    const float a = 0.25f, c = 2.0f;
    const auto start = Clock::now();
    for (auto _ : state) {
        relax_linear(solver, BOUNDARY_VEL_X, x.data(), x0.data(), a, c);
        benchmark::ClobberMemory();
    }
    const double fast = seconds_since(start) / static_cast<double>(state.iterations());
    const double slow = reference_seconds(state.iterations(), [&] {
        ref_relax_linear(ref, BOUNDARY_VEL_X, xr.data(), x0.data(), a, c);
    });
    const double cell_sweeps = static_cast<double>(RELAX_SWEEPS) * N * N;
    state.counters["ns_per_cell_sweep"] = fast / cell_sweeps * 1e9;
    state.counters["ref_ns_per_cell_sweep"] = slow / cell_sweeps * 1e9;
    state.counters["x_reference"] = slow / fast;
}

// A steady push and a dye source, rewritten every cycle as the programs do.
void inject(int N, State* s) {
    std::memset(s->us.data(), 0, s->us.size() * sizeof(float));
    std::memset(s->vs.data(), 0, s->vs.size() * sizeof(float));
    std::memset(s->ds.data(), 0, s->ds.size() * sizeof(float));
    for (int j = N / 3; j <= 2 * N / 3; j++) {
        s->us[cell_index(N, 2, j)] = 1.0f;
        s->ds[cell_index(N, N / 2, j)] = 10.0f;
    }
}

void cycle(benchmark::State& state) {
    const Config& cfg = CONFIGS[state.range(0)];
    const FluidPath path = static_cast<FluidPath>(state.range(1));
    const int N = static_cast<int>(state.range(2));
    if (!select_path(state, path, N)) return;
    state.SetLabel(std::string(cfg.name) + " " + fluid_path_name(path));
    prepare_rule(cfg.rule, N);
    std::mt19937 rng(12);
    State start_state{test_field(N, rng, 0.1f), test_field(N, rng, 0.1f), test_field(N, rng),
                      test_field(N, rng),       test_field(N, rng),       test_field(N, rng),
                      test_field(N, rng),       test_field(N, rng)};
    State fast_state = start_state, ref_state = start_state;
    const float visc = 0.0001f, diff = 0.0001f, dt = 0.1f;
    const auto start = Clock::now();
    for (auto _ : state) {
        inject(N, &fast_state);
        run_cycle(cfg, N, &fast_state, visc, diff, dt);
        benchmark::ClobberMemory();
    }
    const double fast = seconds_since(start) / static_cast<double>(state.iterations());
    const double slow = reference_seconds(state.iterations(), [&] {
        inject(N, &ref_state);
        reference_cycle(cfg, N, &ref_state, visc, diff, dt);
    });
    state.counters["ms_per_cycle"] = fast * 1e3;
    state.counters["ref_ms_per_cycle"] = slow * 1e3;
    state.counters["x_reference"] = slow / fast;
}

void relax_args(benchmark::internal::Benchmark* b) {
    for (int path : {FLUID_PATH_PORTABLE16, FLUID_PATH_AVX2, FLUID_PATH_AVX512})
        for (int N : {64, 128, 256, 512, 1024}) b->Args({path, N});
}

void cycle_args(benchmark::internal::Benchmark* b) {
    for (int cfg = 0; cfg < static_cast<int>(std::size(CONFIGS)); cfg++)
        for (int path : {FLUID_PATH_PORTABLE16, FLUID_PATH_AVX2, FLUID_PATH_AVX512})
            for (int N : {64, 128, 256, 512, 1024}) b->Args({cfg, path, N});
}

BENCHMARK(relax)->Apply(relax_args)->ArgNames({"path", "N"})->Unit(benchmark::kMicrosecond);
BENCHMARK(cycle)
    ->Apply(cycle_args)
    ->ArgNames({"config", "path", "N"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
