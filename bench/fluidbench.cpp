// fluidbench: every program configuration on every solver path this
// processor has, against the plain reference, in one process.
//
// For each configuration (the default solver, heatflow, dragblock with its
// block rule, windtunnel with its obstacle rule and masked routines) and grid
// size, the program is started headless and run for a few cycles; then one
// cycle's starting fields are kept, and the program's own steps are run from
// them again and again on the plain path (the reference) and on each vector
// path. It prints milliseconds per cycle, the ratio against the
// reference, nanoseconds per cell and sweep of the path's relaxation and its
// ratio against the plain relaxation's, and the path, and exits with status 1
// if any path's fields differ from the reference's in a single bit.
//
//   build/bench/fluidbench            the table for N = 64 ... 1024
//   build/bench/fluidbench --quick    small grids, every path, equality only
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "demo2d/demo2d.h"
#include "fluid_internal.h"
#include "programs/dragblock/dragblock.h"
#include "programs/heatflow/heatflow.h"
#include "programs/windtunnel/windtunnel.h"

namespace {

// The paths are forced through fluidcore's internal header: FLUID_PATH_PLAIN
// runs the plain loops (the reference), the others each vector path.
using fluid_internal::FLUID_PATH_AVX2;
using fluid_internal::FLUID_PATH_AVX512;
using fluid_internal::fluid_path_in_use;
using fluid_internal::fluid_path_name;
using fluid_internal::FLUID_PATH_PLAIN;
using fluid_internal::FLUID_PATH_PORTABLE16;
using fluid_internal::fluid_use_path;
using fluid_internal::FluidPath;

using Clock = std::chrono::steady_clock;
using Field = std::vector<float>;

enum Config { DEFAULT, HEATFLOW, DRAGBLOCK, WINDTUNNEL };
const char* const CONFIG_NAMES[] = {"default", "heatflow", "dragblock", "windtunnel"};

// The default configuration is the frame with no hooks of its own: the
// plain solver record, one density.
const DemoVariant DEFAULT_VARIANT = {.default_n = 64};

const DemoVariant& variant_of(Config c) {
    switch (c) {
        case HEATFLOW: return HEATFLOW_VARIANT;
        case DRAGBLOCK: return DRAGBLOCK_VARIANT;
        case WINDTUNNEL: return WINDTUNNEL_VARIANT;
        default: return DEFAULT_VARIANT;
    }
}

// The program's standard output goes to /dev/null while cycles run (the
// per-cycle totals), and comes back for the table.
int saved_stdout = -1;
void hush() {
    std::fflush(stdout);
    saved_stdout = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
}
void speak() {
    std::fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
}

bool start(Config c, int N) {
    demo = DemoState{};
    heat = HeatState{};
    block = BlockState{nullptr, 20, 20};
    tunnel = TunnelState{};
    demo.variant = &variant_of(c);
    demo.N = N;
    demo.dt = 0.1f;
    demo.diff = 0.0001f;  // every diffusion runs a real relaxation
    demo.visc = 0.0001f;
    demo.force = 5.0f;
    demo.source = 100.0f;
    if (c == HEATFLOW) heat.temp_diff = TEMP_DIFF_DEFAULT;
    demo.window_width = demo.window_height = DEMO_WINDOW_SIZE;
    if (!start_simulation()) return false;
    // Something to carry: dye in the middle, and a stir.
    for (int j = N / 3; j <= 2 * N / 3; ++j)
        for (int i = N / 3; i <= 2 * N / 3; ++i) {
            demo.fields.density[cell_index(N, i, j)] = 1.0f;
            demo.fields.vel_x[cell_index(N, i, j)] = 0.01f * static_cast<float>(j - N / 2);
        }
    return true;
}

// The fields a cycle's steps read and write.
struct Fields {
    Field f[8];
};

float* const* live_fields() {
    static float* p[8];
    float* q[8] = {demo.fields.vel_x,     demo.fields.vel_y,   demo.fields.vel_x_src,
                   demo.fields.vel_y_src, demo.fields.density, demo.fields.density_src,
                   heat.temperature,      heat.temperature_src};
    std::memcpy(p, q, sizeof(q));
    return p;
}

Fields keep() {
    Fields s;
    float* const* p = live_fields();
    for (int k = 0; k < 8; ++k)
        if (p[k] != nullptr) s.f[k].assign(p[k], p[k] + field_cells(demo.N));
    return s;
}

void put_back(const Fields& s) {
    float* const* p = live_fields();
    for (int k = 0; k < 8; ++k)
        if (p[k] != nullptr) std::memcpy(p[k], s.f[k].data(), s.f[k].size() * sizeof(float));
}

bool same(const Fields& a, const Fields& b) {
    for (int k = 0; k < 8; ++k)
        if (a.f[k].size() != b.f[k].size() ||
            (!a.f[k].empty() &&
             std::memcmp(a.f[k].data(), b.f[k].data(), a.f[k].size() * sizeof(float)) != 0))
            return false;
    return true;
}

void program_steps() {
    step_velocity(demo.solver, demo.fields.vel_x, demo.fields.vel_y, demo.fields.vel_x_src,
                  demo.fields.vel_y_src, demo.visc, demo.dt);
    demo.variant->scalar_step(demo.solver, demo.fields.density, demo.fields.density_src,
                              demo.fields.vel_x, demo.fields.vel_y, demo.diff, demo.dt);
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Runs `work` at least `repeats` times and for at least `min_seconds`;
// returns seconds per run.
template <typename Work>
double time_per_run(int repeats, double min_seconds, Work work) {
    const Clock::time_point t = Clock::now();
    int runs = 0;
    do {
        work();
        ++runs;
    } while (runs < repeats || seconds_since(t) < min_seconds);
    return seconds_since(t) / runs;
}

// Seconds per call of the projection's relaxation on this grid, on this
// thread's path, from zero with the start's vertical velocity as the right
// side.
double relax_seconds(int N, const Fields& start_fields, int repeats, double min_seconds) {
    Field p(field_cells(N), 0.0f), div = start_fields.f[1];
    return time_per_run(repeats, min_seconds, [&] {
        relax_linear(demo.solver, BOUNDARY_SCALAR, p.data(), div.data(), 1.0f, 4.0f);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::vector<int> sizes =
        quick ? std::vector<int>{17, 64} : std::vector<int>{64, 128, 256, 512, 1024};
    const std::vector<FluidPath> paths = {FLUID_PATH_PORTABLE16, FLUID_PATH_AVX2,
                                          FLUID_PATH_AVX512};
    const FluidPath best = fluid_path_in_use();
    const double min_seconds = quick ? 0.0 : 0.3;

    std::printf("%-10s %5s  %-10s %12s %10s %8s %16s %12s  %s\n", "config", "N", "path",
                "ref ms/cycle", "ms/cycle", "ratio", "relax ns/cell", "relax ratio", "fields");
    bool all_same = true;
    for (int c = DEFAULT; c <= WINDTUNNEL; ++c) {
        const Config config = static_cast<Config>(c);
        for (int N : sizes) {
            hush();
            fluid_use_path(best);
            if (!start(config, N)) {
                speak();
                std::printf("%-10s %5d  cannot allocate data\n", CONFIG_NAMES[c], N);
                return 1;
            }
            // A few cycles in, with the solid standing where the cycle put it.
            for (int k = 0; k < 3; ++k) simulate_cycle();
            gather_input(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
            demo.variant->before_step(demo.fields.density_src, demo.fields.vel_x_src,
                                      demo.fields.vel_y_src);
            const Fields start_fields = keep();
            fluid_use_path(FLUID_PATH_PLAIN);
            program_steps();
            const Fields want = keep();
            const double ref_seconds = time_per_run(1, min_seconds, [&] {
                put_back(start_fields);
                program_steps();
            });
            const double ref_relax_seconds = relax_seconds(N, start_fields, 1, min_seconds);
            speak();
            for (FluidPath path : paths) {
                if (!fluid_use_path(path)) {
                    std::printf("%-10s %5d  %-10s skipped: not available on this processor\n",
                                CONFIG_NAMES[c], N, fluid_path_name(path));
                    continue;
                }
                hush();
                put_back(start_fields);
                program_steps();
                const bool identical = same(keep(), want);
                const double fast_seconds = time_per_run(3, min_seconds, [&] {
                    put_back(start_fields);
                    program_steps();
                });
                const double fast_relax_seconds = relax_seconds(N, start_fields, 3, min_seconds);
                speak();
                const double cell_sweeps = static_cast<double>(N) * N * RELAX_SWEEPS;
                std::printf(
                    "%-10s %5d  %-10s %12.3f %10.3f %7.1fx %16.3f %11.1fx  %s\n", CONFIG_NAMES[c],
                    N, fluid_path_name(path), ref_seconds * 1e3, fast_seconds * 1e3,
                    ref_seconds / fast_seconds, fast_relax_seconds * 1e9 / cell_sweeps,
                    ref_relax_seconds / fast_relax_seconds, identical ? "identical" : "DIFFERENT");
                std::fflush(stdout);
                all_same = all_same && identical;
            }
            fluid_use_path(best);
            release_fields();
        }
    }
    fluid_use_path(best);
    std::printf("%s\n", all_same ? "every path gave the reference's fields bit for bit"
                                 : "some path's fields differ from the reference");
    return all_same ? 0 : 1;
}
