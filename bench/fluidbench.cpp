// fluidbench: every program configuration on every solver path this
// processor has, against the plain reference, in one process.
//
// For each configuration (the default solver, heatflow, dragblock with its
// block rule, windtunnel with its obstacle rule and masked routines) and grid
// size, the program is started headless and run for a few cycles; then one
// cycle's starting fields are kept, and the program's own steps are run from
// them again and again on the plain path (the reference) and on each vector
// path. It prints milliseconds per cycle and the ratio against the reference;
// nanoseconds per cell and sweep of two relaxations as the cycle runs them on
// the program's own fields after the warm-up (the projection's, from p = 0 on
// the last cycle's divergence, and the density's diffusion, from the cycle's
// starting fields) and the projection's ratio against the plain one's; and
// the path. Each time is the median of five batches. Where a relaxation's
// result (the projection's p, the diffused density) holds subnormal values
// its figure depends on them, so a note says how many and what the
// relaxation takes with them flushed to zero (timing only; fluidcore never
// flushes). For windtunnel it also times the cycle stepped on another
// thread through a copy of the solver record, which carries the rule's data,
// beside the same on this thread. It exits with status 1 if any path's
// fields (or the other thread's) differ from the reference's in a single bit.
//
//   build/bench/fluidbench            the table for N = 64 ... 1024
//   build/bench/fluidbench --quick    small grids, every path, equality only
//   build/bench/fluidbench [--config NAME]... [--n N]...   only those
//   build/bench/fluidbench --path NAME...   only those paths (fluid_path_names())
//   build/bench/fluidbench --threads 1,2,4,8,14   the scaling table instead
//   build/bench/fluidbench --help     the usage text
// A bad argument prints what is wrong and the usage text, with status 2.
//
// With --threads LIST it prints the scaling table instead: each
// configuration and size on the widest path (or each --path), at each thread
// count of the list (fluid_set_threads; 0 is one per processor), its
// milliseconds per cycle and the speed-up over one thread, and exits with
// status 1 if any count's fields differ from the plain reference's.
//
// Built for WebAssembly (node build-web/bench/fluidbench.js) it has no
// flush-to-zero mode to time with (WebAssembly floats keep their subnormal
// values) and, without threads in that build, no other thread to step on.
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "demo2d/demo2d.h"
#include "fluid_internal.h"
#include "programs/dragblock/dragblock.h"
#include "programs/heatflow/heatflow.h"
#include "programs/windtunnel/windtunnel.h"

namespace {

#if defined(__SSE__)
constexpr bool HAS_FLUSH_TO_ZERO = true;
#else
constexpr bool HAS_FLUSH_TO_ZERO = false;
#endif
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool HAS_THREADS = false;
#else
constexpr bool HAS_THREADS = true;
#endif

// The paths are chosen by name through fluidcore.h ("plain" runs the plain
// loops, the reference); only the list of the vector paths this build has,
// which names those this processor lacks as skipped, comes from the internal
// header.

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

void program_steps(const FluidSolver& solver) {
    step_velocity(solver, demo.fields.vel_x, demo.fields.vel_y, demo.fields.vel_x_src,
                  demo.fields.vel_y_src, demo.visc, demo.dt);
    demo.variant->scalar_step(solver, demo.fields.density, demo.fields.density_src,
                              demo.fields.vel_x, demo.fields.vel_y, demo.diff, demo.dt);
}
void program_steps() { program_steps(demo.solver); }

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Runs `work` in five batches, each of at least `repeats` runs and a fifth
// of `min_seconds`; returns the median batch's seconds per run, which a
// passing disturbance on a shared machine moves less than it moves a mean.
template <typename Work>
double time_per_run(int repeats, double min_seconds, Work work) {
    constexpr int BATCHES = 5;
    double per_run[BATCHES];
    for (double& batch : per_run) {
        const Clock::time_point t = Clock::now();
        int runs = 0;
        do {
            work();
            ++runs;
        } while (runs < repeats || seconds_since(t) < min_seconds / BATCHES);
        batch = seconds_since(t) / runs;
    }
    std::sort(per_run, per_run + BATCHES);
    return per_run[BATCHES / 2];
}

// One relaxation of a cycle: its starting x, its right side and
// coefficients, on the program's solver.
struct Relaxation {
    BoundaryMode mode;
    Field x_start, x0;
    float a, c;
};

// The projection's relaxation of the last warm-up cycle (p from 0, the
// divergence it left in the vertical velocity's source) and the density's
// diffusion from the cycle's starting fields.
Relaxation projection_relaxation(int N) {
    const float* div = demo.fields.vel_y_src;
    return {BOUNDARY_SCALAR, Field(field_cells(N), 0.0f), Field(div, div + field_cells(N)), 1.0f,
            4.0f};
}
Relaxation diffusion_relaxation(int N, const Fields& start_fields) {
    const float a = demo.dt * demo.diff * N * N;
    return {BOUNDARY_SCALAR, start_fields.f[5], start_fields.f[4], a, 1 + 4 * a};
}

// Seconds per relaxation on this thread's path, each from its starting x;
// the copy that restores it is timed alone and taken off.
double relax_seconds(const Relaxation& r, Field& x, int repeats, double min_seconds) {
    const std::size_t bytes = x.size() * sizeof(float);
    const double with_copy = time_per_run(repeats, min_seconds, [&] {
        std::memcpy(x.data(), r.x_start.data(), bytes);
        relax_linear(demo.solver, r.mode, x.data(), r.x0.data(), r.a, r.c);
    });
    const double copy = time_per_run(repeats, min_seconds / 10, [&] {
        std::memcpy(x.data(), r.x_start.data(), bytes);
        __asm__ volatile("" ::"r"(x.data()) : "memory");
    });
    return with_copy > copy ? with_copy - copy : with_copy;
}

int subnormals_in(const Field& x) {
    int n = 0;
    for (float v : x) n += std::fpclassify(v) == FP_SUBNORMAL;
    return n;
}

// The same timing with subnormal inputs and results flushed to zero.
double flushed_relax_seconds(const Relaxation& r, Field& x, double min_seconds) {
#if defined(__SSE__)
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040);  // flush to zero, denormals are zero
    const double seconds = relax_seconds(r, x, 3, min_seconds);
    _mm_setcsr(saved);
    return seconds;
#else
    (void)r, (void)x, (void)min_seconds;
    return 0.0;
#endif
}

// Where relaxation r's result holds subnormal values, its figure depends on
// them: a note says how many, and what it takes with them flushed to zero.
// Every path relaxes to the same bits, so the count is the data's.
void note_subnormals(const char* config, int N, const char* what, const Relaxation& r, Field& x,
                     double min_seconds, const char* best) {
    fluid_use_path(best);
    std::memcpy(x.data(), r.x_start.data(), x.size() * sizeof(float));
    relax_linear(demo.solver, r.mode, x.data(), r.x0.data(), r.a, r.c);
    const int subnormals = subnormals_in(x);
    if (subnormals == 0) return;
    if (!HAS_FLUSH_TO_ZERO) {
        std::printf(
            "%-10s %5d  note: %s holds %d subnormal values after its relaxation, and its figure "
            "includes their cost; this target has no flush-to-zero mode to time without them\n",
            config, N, what, subnormals);
        return;
    }
    hush();
    const double flushed = flushed_relax_seconds(r, x, min_seconds);
    speak();
    std::printf(
        "%-10s %5d  note: %s holds %d subnormal values after its relaxation, and its figure "
        "includes their cost; flushed to zero (timing only) it takes %.3f ns/cell on %s\n",
        config, N, what, subnormals, flushed * 1e9 / (static_cast<double>(N) * N * RELAX_SWEEPS),
        best);
}

// Milliseconds per cycle on this thread's widest path, and on another
// thread through a copy of the record; false when the other thread's fields
// differ from `want`.
bool time_on_another_thread(const Fields& start_fields, const Fields& want, double min_seconds,
                            double* here_ms, double* there_ms) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    (void)start_fields, (void)want, (void)min_seconds, (void)here_ms, (void)there_ms;
    return false;
#else
    *here_ms = 1e3 * time_per_run(3, min_seconds, [&] {
        put_back(start_fields);
        program_steps();
    });
    bool identical = false;
    std::thread other([&, record = demo.solver] {
        put_back(start_fields);
        program_steps(record);
        identical = same(keep(), want);
        *there_ms = 1e3 * time_per_run(3, min_seconds, [&] {
            put_back(start_fields);
            program_steps(record);
        });
        fluid_release();
    });
    other.join();
    return identical;
#endif
}

// The largest grid size --n takes.
constexpr int MAX_BENCH_N = 1024;

// The configurations' names as the usage text and its faults list them.
std::string config_list() {
    std::string list;
    for (const char* name : CONFIG_NAMES) list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// The paths this build and processor have, best first, as --path takes them.
std::string path_list() {
    std::string list;
    for (const char* const* name = fluid_path_names(); *name != nullptr; ++name)
        list += (list.empty() ? "" : ", ") + std::string(*name);
    return list;
}

// Whether `name` is one of them.
bool path_known(const char* name) {
    for (const char* const* known = fluid_path_names(); *known != nullptr; ++known)
        if (std::strcmp(*known, name) == 0) return true;
    return false;
}

void print_usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: fluidbench [--quick] [--config NAME]... [--n N]...\n"
                 "  --quick        small grids, every path, bit-for-bit equality only\n"
                 "  --config NAME  only this configuration (%s)\n"
                 "  --n N          only this grid size (1 to %d)\n"
                 "  --path NAME    only this path against the reference: %s (may be repeated)\n"
                 "  --threads LIST the scaling table: each thread count of LIST (such as\n"
                 "                 1,2,4,8,14; 0 is one per processor, at most %d) on the\n"
                 "                 widest path (or each --path), its ms/cycle and speed-up\n"
                 "--config and --n may each be given more than once.\n",
                 config_list().c_str(), MAX_BENCH_N, path_list().c_str(), FLUID_MAX_THREADS);
}

// A command-line fault: one line saying what is wrong and what would do,
// then the usage text; status 2.
int usage_fault(const char* format, ...) __attribute__((format(printf, 1, 2)));
int usage_fault(const char* format, ...) {
    std::fputs("fluidbench: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    print_usage(stderr);
    return 2;
}

// The configuration called `name`, or -1.
int config_named(const char* name) {
    for (int c = DEFAULT; c <= WINDTUNNEL; ++c)
        if (std::strcmp(CONFIG_NAMES[c], name) == 0) return c;
    return -1;
}

// `text` as a grid size for --n: nothing but the digits of a number from 1
// to MAX_BENCH_N; else 0.
int size_named(const char* text) {
    if (*text < '0' || *text > '9') return 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return *end == '\0' && n >= 1 && n <= MAX_BENCH_N ? static_cast<int>(n) : 0;
}

// `text` as --threads' list: thread counts, each nothing but the digits of
// a number from 0 to FLUID_MAX_THREADS, separated by single commas, into
// *counts; false for anything else (nothing is added then).
bool thread_list_named(const char* text, std::vector<int>* counts) {
    std::vector<int> list;
    const char* c = text;
    for (;;) {
        if (*c < '0' || *c > '9') return false;
        long n = 0;
        for (; *c >= '0' && *c <= '9'; ++c) {
            n = n * 10 + (*c - '0');
            if (n > FLUID_MAX_THREADS) return false;
        }
        list.push_back(static_cast<int>(n));
        if (*c == '\0') break;
        if (*c != ',') return false;
        ++c;
    }
    counts->insert(counts->end(), list.begin(), list.end());
    return true;
}

// The scaling table's rows of one configuration and size, from its
// starting fields and the reference's result: on each path, one thread
// first (the speed-up's base), then each count of the list. False when a
// count's fields differ from the reference's.
bool scaling_rows(const char* config, int N, const std::vector<const char*>& paths,
                  const std::vector<int>& counts, const Fields& start_fields, const Fields& want,
                  double min_seconds) {
    bool all_same = true;
    for (const char* path : paths) {
        if (!fluid_use_path(path)) {
            std::printf("%-10s %5d  %-10s skipped: not available on this processor\n", config, N,
                        path);
            continue;
        }
        double one_ms = 0.0;
        for (int k = -1; k < static_cast<int>(counts.size()); ++k) {
            const int threads = fluid_set_threads(k < 0 ? 1 : counts[k]);
            hush();
            put_back(start_fields);
            program_steps();
            const bool identical = same(keep(), want);
            const double ms = 1e3 * time_per_run(3, min_seconds, [&] {
                put_back(start_fields);
                program_steps();
            });
            speak();
            all_same = all_same && identical;
            if (k < 0) {
                one_ms = ms;
                if (identical) continue;
            }
            std::printf("%-10s %5d  %-10s %7d %10.3f %8.2fx  %s\n", config, N, path, threads, ms,
                        one_ms / ms, identical ? "identical" : "DIFFERENT");
            std::fflush(stdout);
        }
        fluid_set_threads(1);
    }
    return all_same;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::vector<int> sizes;
    std::vector<int> configs;
    std::vector<const char*> chosen_paths;
    std::vector<int> thread_counts;
    for (int k = 1; k < argc; ++k) {
        const char* arg = argv[k];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            print_usage(stdout);
            return 0;
        } else if (std::strcmp(arg, "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(arg, "--n") == 0) {
            if (k + 1 == argc)
                return usage_fault("--n needs a grid size, a whole number from 1 to %d",
                                   MAX_BENCH_N);
            const int n = size_named(argv[++k]);
            if (n == 0)
                return usage_fault("bad grid size '%s': --n takes a whole number from 1 to %d",
                                   argv[k], MAX_BENCH_N);
            sizes.push_back(n);
        } else if (std::strcmp(arg, "--config") == 0) {
            if (k + 1 == argc)
                return usage_fault("--config needs a configuration: %s", config_list().c_str());
            const int c = config_named(argv[++k]);
            if (c < 0)
                return usage_fault("unknown configuration '%s'; the known ones are %s", argv[k],
                                   config_list().c_str());
            configs.push_back(c);
        } else if (std::strcmp(arg, "--path") == 0) {
            if (k + 1 == argc) return usage_fault("--path needs a path: %s", path_list().c_str());
            const char* name = argv[++k];
            if (!path_known(name))
                return usage_fault("unknown path '%s'; this build and processor have %s", name,
                                   path_list().c_str());
            if (std::find_if(chosen_paths.begin(), chosen_paths.end(), [&](const char* p) {
                    return std::strcmp(p, name) == 0;
                }) == chosen_paths.end())
                chosen_paths.push_back(name);
        } else if (std::strcmp(arg, "--threads") == 0) {
            if (k + 1 == argc)
                return usage_fault(
                    "--threads needs a list of thread counts, such as 1,2,4,8,14 (0 to %d)",
                    FLUID_MAX_THREADS);
            if (!thread_list_named(argv[++k], &thread_counts))
                return usage_fault(
                    "bad thread count list '%s': --threads takes whole numbers from 0 (one per "
                    "processor) to %d, separated by commas",
                    argv[k], FLUID_MAX_THREADS);
        } else {
            return usage_fault("unknown argument '%s'", arg);
        }
    }
    if (sizes.empty())
        sizes = quick ? std::vector<int>{17, 64} : std::vector<int>{64, 128, 256, 512, 1024};
    if (configs.empty()) configs = {DEFAULT, HEATFLOW, DRAGBLOCK, WINDTUNNEL};
    // The paths given with --path; else the vector paths this build has (a
    // path of another target is left out), one this processor lacks named
    // as skipped.
    std::vector<const char*> paths = chosen_paths;
    if (paths.empty())
        for (fluid_internal::FluidPath path : fluid_internal::FLUID_VECTOR_PATHS)
            if (fluid_internal::fluid_path_built(path))
                paths.push_back(fluid_internal::fluid_path_name(path));
    const char* const best = fluid_path_name();
    const double min_seconds = quick ? 0.0 : 0.3;
    if (!thread_counts.empty()) {
        if (chosen_paths.empty()) paths = {best};
        std::printf("%-10s %5s  %-10s %7s %10s %9s  %s\n", "config", "N", "path", "threads",
                    "ms/cycle", "speed-up", "fields");
        bool all_same = true;
        for (int c : configs)
            for (int N : sizes) {
                hush();
                fluid_use_path(best);
                if (!start(static_cast<Config>(c), N)) {
                    speak();
                    std::printf("%-10s %5d  cannot allocate data\n", CONFIG_NAMES[c], N);
                    return 1;
                }
                for (int k = 0; k < 3; ++k) simulate_cycle();
                gather_input(demo.fields.density_src, demo.fields.vel_x_src,
                             demo.fields.vel_y_src);
                demo.variant->before_step(demo.fields.density_src, demo.fields.vel_x_src,
                                          demo.fields.vel_y_src);
                const Fields start_fields = keep();
                fluid_use_path("plain");
                program_steps();
                const Fields want = keep();
                speak();
                all_same = scaling_rows(CONFIG_NAMES[c], N, paths, thread_counts, start_fields,
                                        want, min_seconds) &&
                           all_same;
                fluid_use_path(best);
                release_fields();
            }
        fluid_use_path(best);
        std::printf("%s\n", all_same
                                ? "every thread count gave the reference's fields bit for bit"
                                : "some thread count's fields differ from the reference");
        return all_same ? 0 : 1;
    }

    std::printf("%-10s %5s  %-10s %12s %10s %8s %13s %12s %14s  %s\n", "config", "N", "path",
                "ref ms/cycle", "ms/cycle", "ratio", "proj ns/cell", "proj ratio",
                "diffuse ns/cell", "fields");
    bool all_same = true;
    for (int c : configs) {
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
            const Relaxation projection = projection_relaxation(N);
            gather_input(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
            demo.variant->before_step(demo.fields.density_src, demo.fields.vel_x_src,
                                      demo.fields.vel_y_src);
            const Fields start_fields = keep();
            const Relaxation diffusion = diffusion_relaxation(N, start_fields);
            Field x(field_cells(N));
            fluid_use_path("plain");
            program_steps();
            const Fields want = keep();
            const double cell_sweeps = static_cast<double>(N) * N * RELAX_SWEEPS;
            const double ref_seconds = time_per_run(1, min_seconds, [&] {
                put_back(start_fields);
                program_steps();
            });
            const double ref_relax_seconds = relax_seconds(projection, x, 1, min_seconds);
            speak();
            for (const char* path : paths) {
                if (!fluid_use_path(path)) {
                    std::printf("%-10s %5d  %-10s skipped: not available on this processor\n",
                                CONFIG_NAMES[c], N, path);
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
                const double fast_relax_seconds = relax_seconds(projection, x, 3, min_seconds);
                const double diffuse_seconds = relax_seconds(diffusion, x, 3, min_seconds);
                speak();
                std::printf(
                    "%-10s %5d  %-10s %12.3f %10.3f %7.1fx %13.3f %11.1fx %14.3f  %s\n",
                    CONFIG_NAMES[c], N, path, ref_seconds * 1e3,
                    fast_seconds * 1e3, ref_seconds / fast_seconds,
                    fast_relax_seconds * 1e9 / cell_sweeps, ref_relax_seconds / fast_relax_seconds,
                    diffuse_seconds * 1e9 / cell_sweeps, identical ? "identical" : "DIFFERENT");
                std::fflush(stdout);
                all_same = all_same && identical;
            }
            if (!quick && config == WINDTUNNEL && !HAS_THREADS) {
                std::printf("%-10s %5d  %-10s another thread: skipped, this build has no threads\n",
                            CONFIG_NAMES[c], N, best);
            } else if (!quick && config == WINDTUNNEL) {
                fluid_use_path(best);
                double here_ms = 0.0, there_ms = 0.0;
                hush();
                const bool identical =
                    time_on_another_thread(start_fields, want, min_seconds, &here_ms, &there_ms);
                speak();
                std::printf(
                    "%-10s %5d  %-10s %10.3f ms/cycle on another thread with a copy of the "
                    "record, %.3f on this one  %s\n",
                    CONFIG_NAMES[c], N, best, there_ms, here_ms,
                    identical ? "identical" : "DIFFERENT");
                all_same = all_same && identical;
            }
            if (!quick) {
                note_subnormals(CONFIG_NAMES[c], N, "the projection's p", projection, x,
                                min_seconds, best);
                note_subnormals(CONFIG_NAMES[c], N, "the diffused density", diffusion, x,
                                min_seconds, best);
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
