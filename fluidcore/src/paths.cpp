// Path choice, the relaxation workspace and the relaxation driver, all per
// thread.
//
// The driver copies x and x0 into the band layout once per relaxation (the
// projection's divergence writes them there itself), runs the sweeps there
// and copies x back. A sweep reads the wall cells and the interior, never the
// corners. A rule known to be data (plain_boundary, or the solver record's
// rule, see fluidcore.h) is applied inside the layout after every
// sweep but the last, by the same routine that applies it to a field; after
// the last the interior is copied out and the rule runs on x, which rewrites
// the whole ring from the final interior: the same field as applying the rule
// to x after every sweep. Where the rule allows it (sweep_waves_allowed), the
// sweeps run as one stream instead, each band's walls written as it ends, and
// the rule runs on x once at the end. Any other rule may read and write any
// cell, so for it x is brought up to date after every sweep, the rule runs on
// x itself, and x is copied in again.
#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "layout.h"

namespace fluid_internal {

const FastKernels PLAIN_KERNELS = {
    0,       nullptr,        nullptr,          nullptr, plain_advect, plain_divergence,
    nullptr, plain_gradient, plain_accumulate,
};

namespace {

constexpr std::size_t ALIGN = 64;

struct Workspace {
    int N;
    int width;  // width the buffers were last laid out for; 0 = not yet
    void* memory;
    float* x;  // band buffers, from band -1
    float* x0;
    int32_t* col_mask;
    int32_t* top_mask;
    std::ptrdiff_t* row_start;  // N + 2: where cell (0, j) of the field is in x, from band 0
    std::size_t buffer_floats;
};

// Per thread: the workspace, the N whose workspace could not be had (the
// relaxation does not ask again for it, it would ask in every cycle, until
// fluid_reserve is called), and the path (null until first used).
thread_local Workspace workspace = {};
thread_local int refused_n = 0;
thread_local const FastKernels* kernels_chosen = nullptr;

// Frees a thread's workspace when the thread ends (the main thread's goes
// with the process).
pthread_key_t workspace_key;
pthread_once_t workspace_key_once = PTHREAD_ONCE_INIT;
void make_workspace_key() { pthread_key_create(&workspace_key, std::free); }

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Sizes in elements of each part, the largest over the two widths.
struct Sizes {
    std::size_t buffer, mask, rows;
};

Sizes sizes_for(int N) {
    Sizes z{0, 0, static_cast<std::size_t>(N) + 2};
    for (int W : {8, 16}) {
        const std::size_t mask = static_cast<std::size_t>(layout_steps(N, W)) * W;
        if (layout_floats(N, W) > z.buffer) z.buffer = layout_floats(N, W);
        if (mask > z.mask) z.mask = mask;
    }
    return z;
}

std::size_t part_bytes(std::size_t elements, std::size_t size) {
    return round_up(elements * size, ALIGN);
}

std::size_t total_bytes(const Sizes& z) {
    return ALIGN + 2 * part_bytes(z.buffer, sizeof(float)) +
           2 * part_bytes(z.mask, sizeof(int32_t)) + part_bytes(z.rows, sizeof(std::ptrdiff_t));
}

const FastKernels& kernels_of(FluidPath path) {
    switch (path) {
        case FLUID_PATH_PORTABLE16: return PORTABLE16_KERNELS;
#if defined(__x86_64__) || defined(__i386__)
        case FLUID_PATH_AVX2: return AVX2_KERNELS;
        case FLUID_PATH_AVX512: return AVX512_KERNELS;
#endif
        default: return PLAIN_KERNELS;
    }
}

FluidPath widest_path() {
    if (fluid_path_available(FLUID_PATH_AVX512)) return FLUID_PATH_AVX512;
    if (fluid_path_available(FLUID_PATH_AVX2)) return FLUID_PATH_AVX2;
    return FLUID_PATH_PORTABLE16;
}

const FastKernels& kernels() {
    if (kernels_chosen == nullptr) kernels_chosen = &kernels_of(widest_path());
    return *kernels_chosen;
}

// The layout of the reserved N for vectors of W lanes; lays the buffers out
// anew when the width changed since the last call.
FastLayout layout_for(int W) {
    Workspace& w = workspace;
    const int N = w.N;
    const int steps = layout_steps(N, W);
    FastLayout L;
    L.N = N, L.W = W, L.bands = layout_bands(N, W), L.steps = steps;
    L.x = w.x + steps * W, L.x0 = w.x0 + steps * W;  // band 0; band -1 comes first
    L.col_mask = w.col_mask, L.top_mask = w.top_mask, L.row_start = w.row_start;
    if (w.width != W) {
        std::memset(w.x, 0, w.buffer_floats * sizeof(float));
        std::memset(w.x0, 0, w.buffer_floats * sizeof(float));
        const int last_row = 1 + (L.bands - 1) * W;
        for (int s = 0; s < L.steps; s++) {
            for (int r = 0; r < W; r++) {
                const int col = s - r;
                const bool inside = col >= 1 && col <= N;
                w.col_mask[s * W + r] = inside ? -1 : 0;
                w.top_mask[s * W + r] = inside && last_row + r <= N ? -1 : 0;
            }
        }
        for (int j = 0; j <= N + 1; j++) w.row_start[j] = layout_row_offset(steps, W, j);
        w.width = W;
    }
    return L;
}

float& element(const FastLayout& L, float* buffer, int b, int s, int r) {
    return band_step(L, buffer, b, s)[r];
}

// The layout's cells for apply_rule_to: cell (i, j), rows 0..N+1, from the
// table of row starts, so that a wall cell costs no division.
struct LayoutCells {
    const FastLayout& L;
    float& at(int i, int j) { return layout_cell(L, i, j); }
    float& at_index(int k) { return at(k % (L.N + 2), k / (L.N + 2)); }
};

// True when the workspace is there for N: made now if it is not and N was
// not refused before.
bool workspace_for(int N) {
    if (workspace.memory != nullptr && workspace.N == N) return true;
    if (N == refused_n) return false;
    return fluid_reserve(N);
}

// In a checked build, before the relaxation first applies a record's rule
// data in the layout: that its boundary gives the data's bits, on the
// workspace's buffers as scratch (so nothing is allocated), which are then
// laid out anew.
void check_rule_data(const FluidSolver& solver) {
    if constexpr (FLUID_CHECKS) {
        if (solver.rule != nullptr && workspace.buffer_floats >= field_cells(solver.N) &&
            check_rule_matches_boundary(solver, *solver.rule, workspace.x, workspace.x0))
            workspace.width = 0;
    }
}

}  // namespace

// ---- Element by element band conversions ----

void copy_in_elements(const FastLayout& L, const float* field, float* buffer, int b, int r0, int s0,
                      int rows, int cols) {
    const int N = L.N;
    for (int k = 0; k < rows; k++) {
        const int r = r0 + k, j = 1 + b * L.W + r;
        if (j < 0) continue;
        if (j > N + 1) break;
        for (int m = 0; m < cols; m++) {
            const int s = s0 + m, i = s - r;
            if (i >= 0 && i <= N + 1) element(L, buffer, b, s, r) = field[cell_index(N, i, j)];
        }
    }
}

void copy_out_elements(const FastLayout& L, const float* buffer, float* field, int b, int r0,
                       int s0, int rows, int cols) {
    const int N = L.N;
    for (int k = 0; k < rows; k++) {
        const int r = r0 + k, j = 1 + b * L.W + r;
        if (j > N) break;
        for (int m = 0; m < cols; m++) {
            const int s = s0 + m, i = s - r;
            if (i >= 1 && i <= N)
                field[cell_index(N, i, j)] = element(L, const_cast<float*>(buffer), b, s, r);
        }
    }
}

void copy_in_rows_plain(const FastLayout& L, const float* field, float* buffer, int b, int r0) {
    copy_in_elements(L, field, buffer, b, r0, 0, 8, L.steps);
}

void copy_in_plain(const FastLayout& L, const float* field, float* buffer) {
    for (int b = -1; b <= L.bands; b++) copy_in_elements(L, field, buffer, b, 0, 0, L.W, L.steps);
}

void copy_out_plain(const FastLayout& L, const float* buffer, float* field) {
    for (int b = 0; b < L.bands; b++) copy_out_elements(L, buffer, field, b, 0, 0, L.W, L.steps);
}

// ---- Paths ----

bool fluid_path_available(FluidPath path) {
    switch (path) {
        case FLUID_PATH_PLAIN:
        case FLUID_PATH_PORTABLE16: return true;
#if defined(__x86_64__) || defined(__i386__)
        case FLUID_PATH_AVX2: return __builtin_cpu_supports("avx2");
        case FLUID_PATH_AVX512: return __builtin_cpu_supports("avx512f");
#else
        case FLUID_PATH_AVX2:
        case FLUID_PATH_AVX512: return false;
#endif
    }
    return false;
}

bool fluid_use_path(FluidPath path) {
    if (!fluid_path_available(path)) return false;
    kernels_chosen = &kernels_of(path);
    return true;
}

FluidPath fluid_path_in_use() {
    const FastKernels* k = &kernels();
    for (FluidPath path : FLUID_PATHS)
        if (k == &kernels_of(path)) return path;
    return FLUID_PATH_PLAIN;
}

const char* fluid_path_name(FluidPath path) {
    switch (path) {
        case FLUID_PATH_PLAIN: return "plain";
        case FLUID_PATH_PORTABLE16: return "portable16";
        case FLUID_PATH_AVX2: return "avx2";
        case FLUID_PATH_AVX512: return "avx512";
    }
    return "unknown";
}

// ---- Workspace ----

std::size_t fluid_workspace_bytes(int N) { return total_bytes(sizes_for(N)); }

int fluid_reserved_n() { return workspace.N; }

// ---- Loops ----

namespace {

// The sweeps of a relaxation whose x and x0 are in the layout, x's ring
// included (as the rule leaves it, where there is a rule), then x copied out
// and the rule applied to it.
void relax_in_layout(const FluidSolver& solver, const FastKernels& k, const FastLayout& L,
                     const FluidRule* rule, BoundaryMode mode, float* x, float a, float c) {
    const int N = L.N;
    float inverse = 0.0f;
    if (!exact_reciprocal(c, &inverse)) inverse = 0.0f;
    if (rule != nullptr && sweep_waves_allowed(*rule, mode_rule(*rule, mode), N, L.W)) {
        // One stream of sweeps, each band's walls written as it ends.
        k.sweep(L, a, c, inverse, &mode_rule(*rule, mode), RELAX_SWEEPS);
        k.copy_out(L, L.x, x);
        solver.boundary(N, mode, x);
        return;
    }
    for (int sweep = 0; sweep < RELAX_SWEEPS; sweep++) {
        k.sweep(L, a, c, inverse, nullptr, 1);
        const bool last = sweep == RELAX_SWEEPS - 1;
        if (rule != nullptr && !last) {
            LayoutCells cells{L};
            apply_rule_to(*rule, N, mode, cells);
        } else {
            k.copy_out(L, L.x, x);
            solver.boundary(N, mode, x);
            if (!last) k.copy_in(L, x, L.x);
        }
    }
}

}  // namespace

void fast_relax(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0, float a,
                float c) {
    const int N = solver.N;
    const FastKernels& k = kernels();
    if (k.width == 0 || !workspace_for(N)) {
        plain_relax(solver, mode, x, x0, a, c);
        return;
    }
    check_rule_data(solver);
    const FastLayout L = layout_for(k.width);
    k.copy_in(L, x, L.x);
    k.copy_in(L, x0, L.x0);
    relax_in_layout(solver, k, L, rule_data(solver), mode, x, a, c);
}

// Where the rule is data, the divergence goes into the layout as it is
// computed and the rule is applied there (p's ring and cells, div's cells),
// which gives the same cells as div and p after their boundaries: the
// relaxation converts nothing in. Otherwise the steps as they stand.
void fast_pressure(const FluidSolver& solver, const float* u, const float* v, float* p, float* div,
                   const int* map) {
    const int N = solver.N;
    const FastKernels& k = kernels();
    const FluidRule* rule = rule_data(solver);
    if (k.width == 0 || rule == nullptr || !workspace_for(N)) {
        fast_divergence(N, u, v, p, div, map);
        solver.boundary(N, BOUNDARY_SCALAR, div);
        solver.boundary(N, BOUNDARY_SCALAR, p);
        fast_relax(solver, BOUNDARY_SCALAR, p, div, 1.0f, 4.0f);
        return;
    }
    check_rule_data(solver);
    const FastLayout L = layout_for(k.width);
    k.divergence_in(L, u, v, p, div, map);
    solver.boundary(N, BOUNDARY_SCALAR, div);
    solver.boundary(N, BOUNDARY_SCALAR, p);
    LayoutCells cells{L};
    apply_rule_to(*rule, N, BOUNDARY_SCALAR, cells);
    if (rule->N == N && mode_rule(*rule, BOUNDARY_SCALAR).cell_count > 0) {
        // Cell rules change div's interior too, which the sweeps read.
        FastLayout rhs = L;
        rhs.x = L.x0;
        LayoutCells rhs_cells{rhs};
        apply_rule_to(*rule, N, BOUNDARY_SCALAR, rhs_cells);
    }
    relax_in_layout(solver, k, L, rule, BOUNDARY_SCALAR, p, 1.0f, 4.0f);
}

void fast_advect(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                 const int* map) {
    kernels().advect(N, d, d0, u, v, dt, map);
}

void fast_divergence(int N, const float* u, const float* v, float* p, float* div, const int* map) {
    kernels().divergence(N, u, v, p, div, map);
}

void fast_gradient(int N, float* u, float* v, const float* p, FluidGradientOrder order,
                   const int* map) {
    kernels().gradient(N, u, v, p, order, map);
}

void fast_accumulate(int N, float* x, const float* s, float dt) {
    kernels().accumulate(N, x, s, dt);
}

}  // namespace fluid_internal

using namespace fluid_internal;

bool fluid_reserve(int N) {
    if (N == workspace.N && workspace.memory != nullptr) return true;
    fluid_release();
    if (N < 1 || N > FLUID_MAX_N) return false;
    const Sizes z = sizes_for(N);
    void* memory = std::malloc(total_bytes(z));
    if (memory == nullptr) {
        refused_n = N;
        return false;
    }
    pthread_once(&workspace_key_once, make_workspace_key);
    pthread_setspecific(workspace_key, memory);
    char* p = reinterpret_cast<char*>(round_up(reinterpret_cast<std::uintptr_t>(memory), ALIGN));
    Workspace& w = workspace;
    w.memory = memory;
    w.x = reinterpret_cast<float*>(p), p += part_bytes(z.buffer, sizeof(float));
    w.x0 = reinterpret_cast<float*>(p), p += part_bytes(z.buffer, sizeof(float));
    w.col_mask = reinterpret_cast<int32_t*>(p), p += part_bytes(z.mask, sizeof(int32_t));
    w.top_mask = reinterpret_cast<int32_t*>(p), p += part_bytes(z.mask, sizeof(int32_t));
    w.row_start = reinterpret_cast<std::ptrdiff_t*>(p);
    w.buffer_floats = z.buffer;
    w.N = N;
    w.width = 0;
    return true;
}

void fluid_release() {
    std::free(workspace.memory);
    if (workspace.memory != nullptr) pthread_setspecific(workspace_key, nullptr);
    workspace = Workspace{};
    refused_n = 0;
}

const char* fluid_path_name() { return fluid_internal::fluid_path_name(fluid_path_in_use()); }
