// The table of paths and the choice among them, per thread; the cell loops
// through the chosen path's kernels.
#include "path_table.h"

#include "threads.h"

#include <atomic>
#include <cstring>

namespace fluid_internal {

extern const FastKernels PORTABLE16_KERNELS;
#if defined(__x86_64__)
extern const FastKernels AVX2_KERNELS;
extern const FastKernels AVX512_KERNELS;
#endif
#if defined(__EMSCRIPTEN__)
extern const FastKernels WASM128_KERNELS;
#endif

namespace {

// The plain path: width 0, no layout and no kernels; its steps run the
// plain loops (and the plain relaxation) themselves.
const FastKernels PLAIN_KERNELS = {
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

bool always() { return true; }
#if defined(__x86_64__)
bool has_avx2() { return __builtin_cpu_supports("avx2"); }
bool has_avx512f() { return __builtin_cpu_supports("avx512f"); }
#endif

}  // namespace

const PathRow PATH_TABLE[] = {
    {FLUID_PATH_PLAIN, always, &PLAIN_KERNELS},
    {FLUID_PATH_PORTABLE16, always, &PORTABLE16_KERNELS},
#if defined(__x86_64__)
    {FLUID_PATH_AVX2, has_avx2, &AVX2_KERNELS},
    {FLUID_PATH_AVX512, has_avx512f, &AVX512_KERNELS},
#endif
#if defined(__EMSCRIPTEN__)
    // A module holding SIMD instructions loads only where the engine has
    // them, so where this code runs, the path is there.
    {FLUID_PATH_WASM128, always, &WASM128_KERNELS},
#endif
};
const int PATH_ROWS = sizeof(PATH_TABLE) / sizeof(PATH_TABLE[0]);

namespace {

// This thread's row; null until first used.
thread_local const PathRow* row_in_use = nullptr;

const PathRow* row_of(FluidPath path) {
    for (const PathRow& row : PATH_TABLE)
        if (row.path == path) return &row;
    return nullptr;
}

const PathRow& current_row() {
    if (row_in_use == nullptr) {
        for (const PathRow& row : PATH_TABLE)
            if (row.available()) row_in_use = &row;
    }
    return *row_in_use;
}

}  // namespace

const FastKernels& path_kernels() { return *current_row().kernels; }

bool fluid_path_built(FluidPath path) { return row_of(path) != nullptr; }

bool fluid_path_available(FluidPath path) {
    const PathRow* row = row_of(path);
    return row != nullptr && row->available();
}

bool fluid_use_path(FluidPath path) {
    if (!fluid_path_available(path)) return false;
    row_in_use = row_of(path);
    return true;
}

FluidPath fluid_path_in_use() { return current_row().path; }

// FLUID_PATH_NAMES is indexed by the path's number.
static_assert([] {
    for (int k = 0; k < static_cast<int>(std::size(FLUID_PATHS)); ++k)
        if (FLUID_PATHS[k] != k) return false;
    return true;
}());

const char* fluid_path_name(FluidPath path) {
    const int k = static_cast<int>(path);
    if (k < 0 || k >= static_cast<int>(std::size(FLUID_PATH_NAMES))) return "unknown";
    return FLUID_PATH_NAMES[k];
}

// ---- The cell loops, cut into ranges of rows ----
//
// Each loop writes only cells of the rows it is given and reads only fields
// it does not write, so the parts (each a range of rows, run through
// run_parts) give the same bits as one call over the whole grid, which is
// what a thread that never asked for more threads runs: one call, no split.
// The plain path's steps run the plain loops themselves, on the calling
// thread. A part calls the caller's kernels (taken once, here), so every
// part runs the caller's path.

int row_parts(int rows, int columns, long long min_part_cells, int threads) {
    if (threads <= 1) return 1;
    const long long most = static_cast<long long>(rows) * columns / min_part_cells;
    if (most <= 1) return 1;
    return most < threads ? static_cast<int>(most) : threads;
}

namespace {

// row_parts for a loop of a cycle: one part below SPLIT_FROM_CELLS or
// SPLIT_FROM_THREADS, unless the tests force every thread (so that they
// reach small grids too).
int cycle_parts(int rows, int columns, long long min_part_cells, int threads) {
    if (!every_thread_forced() &&
        (static_cast<long long>(rows) * columns < SPLIT_FROM_CELLS || threads < SPLIT_FROM_THREADS))
        return 1;
    return row_parts(rows, columns, min_part_cells, threads);
}

// Rows first..last of part `part` of `parts`: as equal as whole rows allow.
void part_rows(int first, int last, int part, int parts, int* from, int* to) {
    const long rows = last - first + 1;
    *from = first + static_cast<int>(rows * part / parts);
    *to = first + static_cast<int>(rows * (part + 1) / parts) - 1;
}

// A loop's arguments, the caller's kernels, and its rows.
struct AdvectRows {
    const FastKernels* k;
    int N;
    float* d;
    const float *d0, *u, *v;
    float dt;
    const int* map;
};
struct DivergenceRows {
    const FastKernels* k;
    int N;
    const float *u, *v;
    float *p, *div;
    const int* map;
};
struct GradientRows {
    const FastKernels* k;
    int N;
    float *u, *v;
    const float* p;
    FluidGradientOrder order;
    const int* map;
};
struct AccumulateRows {
    const FastKernels* k;
    int N;
    float* x;
    const float* s;
    float dt;
};

void advect_part(void* context, int part, int parts) {
    const AdvectRows& a = *static_cast<const AdvectRows*>(context);
    int from, to;
    part_rows(1, a.N, part, parts, &from, &to);
    a.k->advect(a.N, a.d, a.d0, a.u, a.v, a.dt, a.map, from, to);
}
void divergence_part(void* context, int part, int parts) {
    const DivergenceRows& a = *static_cast<const DivergenceRows*>(context);
    int from, to;
    part_rows(1, a.N, part, parts, &from, &to);
    a.k->divergence(a.N, a.u, a.v, a.p, a.div, a.map, from, to);
}
void gradient_part(void* context, int part, int parts) {
    const GradientRows& a = *static_cast<const GradientRows*>(context);
    int from, to;
    part_rows(1, a.N, part, parts, &from, &to);
    a.k->gradient(a.N, a.u, a.v, a.p, a.order, a.map, from, to);
}
void accumulate_part(void* context, int part, int parts) {
    const AccumulateRows& a = *static_cast<const AccumulateRows*>(context);
    int from, to;
    part_rows(0, a.N + 1, part, parts, &from, &to);
    a.k->accumulate(a.N, a.x, a.s, a.dt, from, to);
}

}  // namespace

void fast_advect(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                 const int* map) {
    const FastKernels& k = path_kernels();
    if (k.width == 0) {
        plain_advect(N, d, d0, u, v, dt, map);
        return;
    }
    const int threads = threads_in_force();
    const int parts = threads == 1 ? 1 : cycle_parts(N, N, ADVECT_PART_CELLS, threads);
    if (parts == 1) {
        k.advect(N, d, d0, u, v, dt, map, 1, N);
        return;
    }
    AdvectRows a{&k, N, d, d0, u, v, dt, map};
    run_parts(parts, advect_part, &a);
}

void fast_divergence(int N, const float* u, const float* v, float* p, float* div, const int* map) {
    const FastKernels& k = path_kernels();
    if (k.width == 0) {
        plain_divergence(N, u, v, p, div, map);
        return;
    }
    const int threads = threads_in_force();
    const int parts = threads == 1 ? 1 : cycle_parts(N, N, DIVERGENCE_PART_CELLS, threads);
    if (parts == 1) {
        k.divergence(N, u, v, p, div, map, 1, N);
        return;
    }
    DivergenceRows a{&k, N, u, v, p, div, map};
    run_parts(parts, divergence_part, &a);
}

void fast_gradient(int N, float* u, float* v, const float* p, FluidGradientOrder order,
                   const int* map) {
    const FastKernels& k = path_kernels();
    if (k.width == 0) {
        plain_gradient(N, u, v, p, order, map);
        return;
    }
    const int threads = threads_in_force();
    const int parts = threads == 1 ? 1 : cycle_parts(N, N, GRADIENT_PART_CELLS, threads);
    if (parts == 1) {
        k.gradient(N, u, v, p, order, map, 1, N);
        return;
    }
    GradientRows a{&k, N, u, v, p, order, map};
    run_parts(parts, gradient_part, &a);
}

void fast_accumulate(int N, float* x, const float* s, float dt) {
    const FastKernels& k = path_kernels();
    if (k.width == 0) {
        plain_accumulate(N, x, s, dt);
        return;
    }
    const int threads = threads_in_force();
    const int parts = threads == 1 ? 1 : cycle_parts(N + 2, N + 2, ACCUMULATE_PART_CELLS, threads);
    if (parts == 1) {
        k.accumulate(N, x, s, dt, 0, N + 1);
        return;
    }
    AccumulateRows a{&k, N, x, s, dt};
    run_parts(parts, accumulate_part, &a);
}

}  // namespace fluid_internal

const char* fluid_path_name() {
    return fluid_internal::fluid_path_name(fluid_internal::fluid_path_in_use());
}

namespace {

// fluid_path_names()'s list, filled once by the first caller from the most
// preferred row down (the rows and the processor's features are fixed for the
// process). A state word rather than a function-local static, whose guard
// would bring the C++ exception runtime into the library: 0 empty, 1 being
// filled, 2 ready; a caller that finds it being filled waits the few
// nanoseconds that takes.
const char* path_name_list[std::size(fluid_internal::PATH_TABLE) + 1] = {};
std::atomic<int> path_name_state{0};

}  // namespace

const char* const* fluid_path_names() {
    using namespace fluid_internal;
    int state = path_name_state.load(std::memory_order_acquire);
    if (state != 2) {
        state = 0;
        if (path_name_state.compare_exchange_strong(state, 1, std::memory_order_acquire)) {
            int n = 0;
            for (int r = PATH_ROWS - 1; r >= 0; --r)
                if (PATH_TABLE[r].available())
                    path_name_list[n++] = fluid_path_name(PATH_TABLE[r].path);
            path_name_list[n] = nullptr;
            path_name_state.store(2, std::memory_order_release);
        } else {
            while (path_name_state.load(std::memory_order_acquire) != 2) {
            }
        }
    }
    return path_name_list;
}

bool fluid_use_path(const char* name) {
    using namespace fluid_internal;
    if (name == nullptr) return false;
    for (const PathRow& row : PATH_TABLE)
        if (std::strcmp(fluid_path_name(row.path), name) == 0) return fluid_use_path(row.path);
    return false;
}
