// Times each solver routine and the whole cycle, library against the plain
// reference, each on its own copy of the same starting fields. Google Benchmark times the library;
// the reference runs the same number of iterations right after, and the counter `x_reference` is
// how many times faster the library was.
//
//   build/bench/solver_bench [--benchmark_filter=relax]
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "fluidcore/fluidcore.h"
#include "tests/reference/reference.h"

namespace {

struct Grid {
    int N;
    std::vector<float> u, v, us, vs, d, ds;
};

Grid make_grid(int N) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const size_t cells = size_t(N + 2) * (N + 2);
    Grid g{N, {}, {}, {}, {}, {}, {}};
    for (auto* f : {&g.u, &g.v, &g.us, &g.vs, &g.d, &g.ds}) {
        f->resize(cells);
        for (float& x : *f) x = value(rng);
    }
    return g;
}

// Runs `library` under the benchmark's clock, then `reference` as many times.
template <typename Library, typename Reference>
void compare(benchmark::State& state, Library library, Reference reference) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    for (auto _ : state) {
        library();
        benchmark::ClobberMemory();
    }
    const double library_time = std::chrono::duration<double>(clock::now() - start).count();
    const auto ref_start = clock::now();
    for (benchmark::IterationCount k = 0; k < state.iterations(); k++) {
        reference();
        benchmark::ClobberMemory();
    }
    const double reference_time = std::chrono::duration<double>(clock::now() - ref_start).count();
    state.counters["x_reference"] = reference_time / library_time;
}

void relax(benchmark::State& state) {
    // Each side runs on its own copy of the same starting fields.
    Grid g = make_grid(int(state.range(0))), r = make_grid(int(state.range(0)));
    const FluidSolver lib = default_solver(g.N), ref = reference_solver(g.N);
    compare(
        state, [&] { relax_linear(lib, BOUNDARY_SCALAR, g.u.data(), g.v.data(), 0.5f, 3.0f); },
        [&] { ref_relax_linear(ref, BOUNDARY_SCALAR, r.u.data(), r.v.data(), 0.5f, 3.0f); });
}

void advect(benchmark::State& state) {
    // Each side runs on its own copy of the same starting fields.
    Grid g = make_grid(int(state.range(0))), r = make_grid(int(state.range(0)));
    const FluidSolver lib = default_solver(g.N), ref = reference_solver(g.N);
    compare(
        state,
        [&] {
            advect_field(lib, BOUNDARY_SCALAR, g.d.data(), g.ds.data(), g.u.data(), g.v.data(),
                         0.1f);
        },
        [&] {
            ref_advect_field(ref, BOUNDARY_SCALAR, r.d.data(), r.ds.data(), r.u.data(), r.v.data(),
                             0.1f);
        });
}

void project(benchmark::State& state) {
    // Each side runs on its own copy of the same starting fields.
    Grid g = make_grid(int(state.range(0))), r = make_grid(int(state.range(0)));
    const FluidSolver lib = default_solver(g.N), ref = reference_solver(g.N);
    compare(
        state, [&] { project_velocity(lib, g.u.data(), g.v.data(), g.us.data(), g.vs.data()); },
        [&] { ref_project_velocity(ref, r.u.data(), r.v.data(), r.us.data(), r.vs.data()); });
}

// One simulation cycle: a velocity step and a scalar step, as every program runs.
void cycle(benchmark::State& state) {
    // Each side runs on its own copy of the same starting fields.
    Grid g = make_grid(int(state.range(0))), r = make_grid(int(state.range(0)));
    const FluidSolver lib = default_solver(g.N), ref = reference_solver(g.N);
    compare(
        state,
        [&] {
            step_velocity(lib, g.u.data(), g.v.data(), g.us.data(), g.vs.data(), 0.0f, 0.1f);
            step_scalar(lib, g.d.data(), g.ds.data(), g.u.data(), g.v.data(), 0.0f, 0.1f);
        },
        [&] {
            ref_step_velocity(ref, r.u.data(), r.v.data(), r.us.data(), r.vs.data(), 0.0f, 0.1f);
            ref_step_scalar(ref, r.d.data(), r.ds.data(), r.u.data(), r.v.data(), 0.0f, 0.1f);
        });
}

BENCHMARK(relax)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(advect)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(project)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(cycle)->Arg(64)->Arg(128)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
