// The relaxation's workspace, per thread: its size from the widths of the
// paths in the table, its one allocation, and the layout laid out on it.
#include "workspace.h"

#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "path_table.h"
#include "threads.h"

namespace fluid_internal {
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
    int* band_table;            // N + 2: the relaxation's per band table (band_table())
    std::size_t buffer_floats;
};

// Per thread: the workspace, and the N whose workspace could not be had.
thread_local Workspace workspace = {};
thread_local int refused_n = 0;

// Frees a thread's workspace when the thread ends (the main thread's goes
// with the process).
pthread_key_t workspace_key;
pthread_once_t workspace_key_once = PTHREAD_ONCE_INIT;
void make_workspace_key() { pthread_key_create(&workspace_key, std::free); }

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Sizes in elements of each part, the largest over the widths of the paths.
struct Sizes {
    std::size_t buffer, mask, rows;
};

Sizes sizes_for(int N) {
    Sizes z{0, 0, static_cast<std::size_t>(N) + 2};
    for (int row = 0; row < PATH_ROWS; row++) {
        const int W = PATH_TABLE[row].kernels->width;
        if (W == 0) continue;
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
           2 * part_bytes(z.mask, sizeof(int32_t)) + part_bytes(z.rows, sizeof(std::ptrdiff_t)) +
           part_bytes(z.rows, sizeof(int));
}

}  // namespace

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

bool workspace_for(int N) {
    if (workspace.memory != nullptr && workspace.N == N) return true;
    if (N == refused_n) return false;
    return fluid_reserve(N);
}

void check_rule_data(const FluidSolver& solver) {
    if constexpr (FLUID_CHECKS) {
        if (solver.rule != nullptr && solver.boundary != nullptr &&
            workspace.buffer_floats >= field_cells(solver.N) &&
            check_rule_matches_boundary(solver, *solver.rule, workspace.x, workspace.x0))
            workspace.width = 0;
    }
}

std::size_t fluid_workspace_bytes(int N) { return total_bytes(sizes_for(N)); }

int fluid_reserved_n() { return workspace.N; }

int* band_table() { return workspace.band_table; }

namespace {

// Frees the buffers and forgets a refused N; the workers stay.
void free_buffers() {
    std::free(workspace.memory);
    if (workspace.memory != nullptr) pthread_setspecific(workspace_key, nullptr);
    workspace = Workspace{};
    refused_n = 0;
}

}  // namespace

}  // namespace fluid_internal

using namespace fluid_internal;

bool fluid_reserve(int N) {
    if (N >= 1 && N <= FLUID_MAX_N) reserve_workers();
    if (N == workspace.N && workspace.memory != nullptr) return true;
    free_buffers();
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
    w.row_start = reinterpret_cast<std::ptrdiff_t*>(p), p += part_bytes(z.rows, sizeof(std::ptrdiff_t));
    w.band_table = reinterpret_cast<int*>(p);
    w.buffer_floats = z.buffer;
    w.N = N;
    w.width = 0;
    return true;
}

void fluid_release() {
    free_buffers();
    end_workers();
}
