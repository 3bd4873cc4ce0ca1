// Path choice, the relaxation workspace, the relaxation driver and the
// scalar path.
//
// The driver copies x and x0 into the band layout once per relaxation, runs
// the 20 sweeps there and copies x back. A sweep reads the wall cells and the
// interior, never the corners. So the plain rule's walls are written inside
// the layout after every sweep, and the corners are left to the one call of
// the rule on x after the last sweep, which rewrites the whole ring from the
// final interior: the same field as calling the rule after every sweep. A rule
// registered with a description is applied the same way, from its
// description. Any other rule may read and write any cell, so for it x is
// brought up to date after every sweep, the rule runs on x itself, and x is
// copied in again.
#include "fluidcore/fast_path.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fluidcore/fast_layout.h"

namespace {

constexpr int SWEEPS = RELAX_SWEEPS;
constexpr std::size_t ALIGN = 64;

struct Workspace {
    int N = 0;
    int width = 0;  // width the buffers were last laid out for; 0 = not yet
    void* memory = nullptr;
    float* x = nullptr;  // band buffers, from band -1
    float* x0 = nullptr;
    int32_t* col_mask = nullptr;
    int32_t* top_mask = nullptr;
    std::size_t buffer_floats = 0;
};

Workspace workspace;

// N whose workspace could not be had: the relaxation does not ask again for
// it (it would ask in every cycle) until fluid_reserve is called.
int refused_n = 0;

int path_chosen = -1;

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

int bands_for(int N, int W) { return (N + W - 1) / W; }
int steps_for(int N, int W) { return static_cast<int>(round_up(N + 2 * W, 8)); }

// Sizes in elements of each part, the largest over the two widths.
struct Sizes {
    std::size_t buffer, mask;
};

Sizes sizes_for(int N) {
    Sizes z{0, 0};
    for (int W : {8, 16}) {
        const std::size_t bands = bands_for(N, W), steps = steps_for(N, W);
        if ((bands + 2) * steps * W > z.buffer) z.buffer = (bands + 2) * steps * W;
        if (steps * W > z.mask) z.mask = steps * W;
    }
    return z;
}

std::size_t part_bytes(std::size_t elements) { return round_up(elements * 4, ALIGN); }

std::size_t total_bytes(const Sizes& z) {
    return ALIGN + 2 * part_bytes(z.buffer) + 2 * part_bytes(z.mask);
}

const FastKernels* kernels_for(int path) {
    switch (path) {
        case FLUID_PATH_AVX2: return &AVX2_KERNELS;
        case FLUID_PATH_AVX512: return &AVX512_KERNELS;
        case FLUID_PATH_EMULATED16: return &EMULATED16_KERNELS;
        default: return nullptr;
    }
}

int best_path() {
    if (fluid_path_available(FLUID_PATH_AVX512)) return FLUID_PATH_AVX512;
    if (fluid_path_available(FLUID_PATH_AVX2)) return FLUID_PATH_AVX2;
    return FLUID_PATH_SCALAR;
}

const FastKernels* kernels_in_use() {
    if (path_chosen < 0) path_chosen = best_path();
    return kernels_for(path_chosen);
}

// The layout of the reserved N for vectors of W lanes; lays the buffers out
// anew when the width changed since the last call.
FastLayout layout_for(int W) {
    Workspace& w = workspace;
    const int N = w.N;
    const int steps = steps_for(N, W);
    FastLayout L;
    L.N = N, L.W = W, L.bands = bands_for(N, W), L.steps = steps;
    L.x = w.x + steps * W, L.x0 = w.x0 + steps * W;  // band 0; band -1 comes first
    L.col_mask = w.col_mask, L.top_mask = w.top_mask;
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
        w.width = W;
    }
    return L;
}

float& element(const FastLayout& L, float* buffer, int b, int s, int r) {
    return band_step(L, buffer, b, s)[r];
}

// Cell (i, j), rows 0..N+1, inside the layout.
float& layout_cell(const FastLayout& L, int i, int j) {
    if (j == 0) return element(L, L.x, -1, i + L.W - 1, L.W - 1);
    const int b = (j - 1) / L.W, r = (j - 1) % L.W;
    return element(L, L.x, b, i + r, r);
}

// The plain rule's walls, written inside the layout: columns 0 and N+1 of
// every interior row, rows 0 and N+1 of every interior column, each from its
// interior neighbour as plain_boundary does it.
void plain_walls_in_layout(const FastLayout& L, BoundaryMode mode) {
    const int N = L.N;
    const bool side = mode == BOUNDARY_VEL_X;
    const bool floor = mode == BOUNDARY_VEL_Y;
    for (int j = 1; j <= N; j++) {
        const float first = layout_cell(L, 1, j), last = layout_cell(L, N, j);
        layout_cell(L, 0, j) = side ? -first : first;
        layout_cell(L, N + 1, j) = side ? -last : last;
    }
    for (int i = 1; i <= N; i++) {
        const float lowest = layout_cell(L, i, 1), highest = layout_cell(L, i, N);
        layout_cell(L, i, 0) = floor ? -lowest : lowest;
        layout_cell(L, i, N + 1) = floor ? -highest : highest;
    }
}

BoundaryRule described_rule = nullptr;
const FluidRuleDescription* description = nullptr;

float wall_value(const FluidWall& w, float source) {
    switch (w.kind) {
        case FLUID_WALL_NEGATE: return -source;
        case FLUID_WALL_CONSTANT: return w.value;
        case FLUID_WALL_SCALE: return w.value * source;
        default: return source;
    }
}

float& cell_of_index(const FastLayout& L, int k) {
    return layout_cell(L, k % (L.N + 2), k / (L.N + 2));
}

// A described rule inside the layout: the walls from the interior as they
// are after the sweep, then the cell rules in order.
void described_rule_in_layout(const FastLayout& L, const FluidModeRule& m) {
    const int N = L.N;
    for (int j = 1; j <= N; j++) {
        const float first = layout_cell(L, 1, j), last = layout_cell(L, N, j);
        layout_cell(L, 0, j) = wall_value(m.left, m.left.far_side ? last : first);
        layout_cell(L, N + 1, j) = wall_value(m.right, m.right.far_side ? first : last);
    }
    for (int i = 1; i <= N; i++) {
        const float lowest = layout_cell(L, i, 1), highest = layout_cell(L, i, N);
        layout_cell(L, i, 0) = wall_value(m.bottom, m.bottom.far_side ? highest : lowest);
        layout_cell(L, i, N + 1) = wall_value(m.top, m.top.far_side ? lowest : highest);
    }
    for (int n = 0; n < m.cell_count; n++) {
        const FluidCellRule& rule = m.cells[n];
        float& x = cell_of_index(L, rule.cell);
        if (rule.kind == FLUID_CELL_NEGATE) {
            x = -x;
        } else if (rule.kind == FLUID_CELL_NEGATED_FROM) {
            x = -cell_of_index(L, rule.from[0]);
        } else {
            float sum = 0.0f;
            for (int f = 0; f < rule.count; f++) sum = sum + cell_of_index(L, rule.from[f]);
            x = sum / static_cast<float>(rule.count);
        }
    }
}

// The walls as the layout holds them, back into the field (corners are not
// kept in the layout).
void copy_out_walls(const FastLayout& L, float* field) {
    const int N = L.N;
    for (int k = 1; k <= N; k++) {
        field[cell_index(N, 0, k)] = layout_cell(L, 0, k);
        field[cell_index(N, N + 1, k)] = layout_cell(L, N + 1, k);
        field[cell_index(N, k, 0)] = layout_cell(L, k, 0);
        field[cell_index(N, k, N + 1)] = layout_cell(L, k, N + 1);
    }
}

// The scalar path: bands of 16 rows, each row one column behind the row
// below, so that the rows' update chains overlap; every cell still reads the
// new left and lower and the old right and upper neighbours.
constexpr int SCALAR_BAND_ROWS = 16;

inline void relax_scalar_band(float* __restrict x, const float* __restrict x0, int first, int rows,
                              int N, float a, float c) {
    const int row = N + 2;
    for (int t = 1; t < N + rows; t++) {
        for (int r = 0; r < rows; r++) {
            const int i = t - r;
            if (i < 1 || i > N) continue;
            const int k = first + r * row + i;
            x[k] = (x0[k] + a * (x[k - 1] + x[k - row] + x[k + row] + x[k + 1])) / c;
        }
    }
}

void relax_scalar(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0, float a,
                  float c) {
    const int N = solver.N;
    for (int sweep = 0; sweep < SWEEPS; sweep++) {
        int j = 1;
        for (; j + SCALAR_BAND_ROWS - 1 <= N; j += SCALAR_BAND_ROWS)
            relax_scalar_band(x, x0, cell_index(N, 0, j), SCALAR_BAND_ROWS, N, a, c);
        if (j <= N) relax_scalar_band(x, x0, cell_index(N, 0, j), N - j + 1, N, a, c);
        solver.boundary(N, mode, x);
    }
}

bool is_fluid(const int* map, int k) { return map == nullptr || map[k] == 0; }

void advect_scalar(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                   const int* map) {
    const float dt0 = N * dt;
    for (int j = 1; j <= N; j++)
        for (int i = 1; i <= N; i++)
            if (is_fluid(map, cell_index(N, i, j)))
                d[cell_index(N, i, j)] = advect_cell(N, i, j, d0, u, v, dt0);
}

void divergence_scalar(int N, const float* u, const float* v, float* p, float* div,
                       const int* map) {
    for (int j = 1; j <= N; j++)
        for (int i = 1; i <= N; i++) {
            const int k = cell_index(N, i, j);
            if (!is_fluid(map, k)) continue;
            div[k] = divergence_cell(N, k, u, v);
            p[k] = 0.0f;
        }
}

void gradient_scalar(int N, float* u, float* v, const float* p, int order, const int* map) {
    for (int j = 1; j <= N; j++)
        for (int i = 1; i <= N; i++)
            if (is_fluid(map, cell_index(N, i, j)))
                gradient_cell(N, cell_index(N, i, j), u, v, p, order);
}

void accumulate_scalar(int N, float* x, const float* s, float dt) {
    const int cells = (N + 2) * (N + 2);
    for (int k = 0; k < cells; k++) x[k] = x[k] + dt * s[k];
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

void copy_in_plain(const FastLayout& L, const float* field, float* buffer) {
    for (int b = -1; b <= L.bands; b++) copy_in_elements(L, field, buffer, b, 0, 0, L.W, L.steps);
}

void copy_out_plain(const FastLayout& L, const float* buffer, float* field) {
    for (int b = 0; b < L.bands; b++) copy_out_elements(L, buffer, field, b, 0, 0, L.W, L.steps);
}

// ---- Paths ----

bool fluid_path_available(FluidPath path) {
    switch (path) {
        case FLUID_PATH_SCALAR:
        case FLUID_PATH_EMULATED16: return true;
        case FLUID_PATH_AVX2: return __builtin_cpu_supports("avx2");
        case FLUID_PATH_AVX512: return __builtin_cpu_supports("avx512f");
    }
    return false;
}

bool fluid_use_path(FluidPath path) {
    if (!fluid_path_available(path)) return false;
    path_chosen = path;
    return true;
}

FluidPath fluid_path_in_use() {
    kernels_in_use();
    return static_cast<FluidPath>(path_chosen);
}

const char* fluid_path_name(FluidPath path) {
    switch (path) {
        case FLUID_PATH_SCALAR: return "scalar";
        case FLUID_PATH_AVX2: return "avx2";
        case FLUID_PATH_AVX512: return "avx512";
        case FLUID_PATH_EMULATED16: return "emulated16";
    }
    return "unknown";
}

// ---- Workspace ----

std::size_t fluid_workspace_bytes(int N) { return total_bytes(sizes_for(N)); }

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
    refused_n = 0;
    char* p = reinterpret_cast<char*>(round_up(reinterpret_cast<std::uintptr_t>(memory), ALIGN));
    Workspace& w = workspace;
    w.memory = memory;
    w.x = reinterpret_cast<float*>(p), p += part_bytes(z.buffer);
    w.x0 = reinterpret_cast<float*>(p), p += part_bytes(z.buffer);
    w.col_mask = reinterpret_cast<int32_t*>(p), p += part_bytes(z.mask);
    w.top_mask = reinterpret_cast<int32_t*>(p);
    w.buffer_floats = z.buffer;
    w.N = N;
    w.width = 0;
    return true;
}

void fluid_release() {
    std::free(workspace.memory);
    workspace = Workspace{};
    refused_n = 0;
}

int fluid_reserved_n() { return workspace.N; }

// ---- Routines ----

namespace {

// True when the workspace is there for N: made now if it is not and N was
// not refused before.
bool workspace_for(int N) {
    if (workspace.memory != nullptr && workspace.N == N) return true;
    if (N == refused_n) return false;
    return fluid_reserve(N);
}

}  // namespace

void fast_relax_linear(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                       float a, float c) {
    const int N = solver.N;
    const FastKernels* k = kernels_in_use();
    if (k == nullptr || !workspace_for(N)) {
        relax_scalar(solver, mode, x, x0, a, c);
        return;
    }
    const FastLayout L = layout_for(k->width);
    const bool plain = solver.boundary == plain_boundary;
    const bool described = !plain && description != nullptr && solver.boundary == described_rule &&
                           description->N == N;
    const FluidModeRule* rule =
        described ? &description->modes[mode == BOUNDARY_VEL_X || mode == BOUNDARY_VEL_Y ? mode : 0]
                  : nullptr;
    k->copy_in(L, x, L.x);
    k->copy_in(L, x0, L.x0);
    for (int sweep = 0; sweep < SWEEPS; sweep++) {
        k->sweep(L, a, c);
        const bool last = sweep == SWEEPS - 1;
        if (plain && !last) {
            plain_walls_in_layout(L, mode);
        } else if (described && !last) {
            described_rule_in_layout(L, *rule);
        } else {
            k->copy_out(L, L.x, x);
            if (described) copy_out_walls(L, x);
            solver.boundary(N, mode, x);
            if (!last) k->copy_in(L, x, L.x);
        }
    }
}

void fluid_describe_rule(BoundaryRule rule, const FluidRuleDescription* rule_description) {
    described_rule = rule_description != nullptr ? rule : nullptr;
    description = rule_description;
}

void fast_advect_cells(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                       const int* fluid_map) {
    const FastKernels* k = kernels_in_use();
    if (k == nullptr)
        advect_scalar(N, d, d0, u, v, dt, fluid_map);
    else
        k->advect(N, d, d0, u, v, dt, fluid_map);
}

void fast_divergence_cells(int N, const float* u, const float* v, float* p, float* div,
                           const int* fluid_map) {
    const FastKernels* k = kernels_in_use();
    if (k == nullptr)
        divergence_scalar(N, u, v, p, div, fluid_map);
    else
        k->divergence(N, u, v, p, div, fluid_map);
}

void fast_gradient_cells(int N, float* u, float* v, const float* p, FluidGradientOrder order,
                         const int* fluid_map) {
    const FastKernels* k = kernels_in_use();
    if (k == nullptr)
        gradient_scalar(N, u, v, p, order, fluid_map);
    else
        k->gradient(N, u, v, p, order, fluid_map);
}

void fast_accumulate_source(int N, float* x, const float* s, float dt) {
    const FastKernels* k = kernels_in_use();
    if (k == nullptr)
        accumulate_scalar(N, x, s, dt);
    else
        k->accumulate(N, x, s, dt);
}
