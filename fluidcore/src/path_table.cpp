// The table of paths and the choice among them, per thread; the cell loops
// through the chosen path's kernels.
#include "path_table.h"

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

// The plain loops, and the relaxation's plain loop (width 0: no layout).
const FastKernels PLAIN_KERNELS = {
    0,       nullptr,        nullptr,          nullptr, plain_advect, plain_divergence,
    nullptr, plain_gradient, plain_accumulate,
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

void fast_advect(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                 const int* map) {
    path_kernels().advect(N, d, d0, u, v, dt, map);
}

void fast_divergence(int N, const float* u, const float* v, float* p, float* div, const int* map) {
    path_kernels().divergence(N, u, v, p, div, map);
}

void fast_gradient(int N, float* u, float* v, const float* p, FluidGradientOrder order,
                   const int* map) {
    path_kernels().gradient(N, u, v, p, order, map);
}

void fast_accumulate(int N, float* x, const float* s, float dt) {
    path_kernels().accumulate(N, x, s, dt);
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
