// The solver steps. Every formula keeps the operand order of the plain
// reference in tests/reference/, and every coefficient is a float formed once
// per call, so results match it bit for bit (with -ffp-contract=off).
//
// Loops run rows outer and columns inner, so that consecutive cells are
// neighbours in memory. For the pointwise loops (advection, divergence,
// gradient) the order cannot matter. For the Gauss-Seidel sweep it does not
// either: cell (i, j) reads the new values of (i-1, j) and (i, j-1) and the
// old values of (i+1, j) and (i, j+1) in either order, so both orders
// compute the same numbers.
#include "fluidcore/fluidcore.h"

// Rows processed together in one Gauss-Seidel band (see relax_linear).
constexpr int BAND_ROWS = 16;

// One Gauss-Seidel update of cell (i, j) in place.
static inline void relax_cell(float* __restrict x, const float* __restrict x0, int k, int row,
                              float a, float c) {
    x[k] = (x0[k] + a * (x[k - 1] + x[k - row] + x[k + row] + x[k + 1])) / c;
}

// One sweep over `rows` rows starting at element `first` (column 0 of the
// band's lowest row). Row r of the band trails the row below it by one
// column: at step t it updates column t - r.
static inline void relax_band(float* __restrict x, const float* __restrict x0, int first, int rows,
                              int N, float a, float c) {
    const int row = N + 2;
    for (int t = 1; t < N + rows; ++t) {
        for (int r = 0; r < rows; ++r) {
            const int i = t - r;
            if (i >= 1 && i <= N) relax_cell(x, x0, first + r * row + i, row, a, c);
        }
    }
}

// Each sweep runs over bands of BAND_ROWS rows, each row trailing the one
// below by a column. Cell (i, j) then still reads the new values of its left
// and lower neighbours and the old values of its right and upper ones,
// exactly as in the plain sweep, so the result is the same to the bit; but
// the rows' update chains are independent of each other and the processor
// overlaps them, where the plain sweep waits for every cell's division
// before it can start the next.
void relax_linear(const FluidSolver& solver, BoundaryMode mode, float* __restrict x,
                  const float* __restrict x0, float a, float c) {
    const int N = solver.N;
    for (int sweep = 0; sweep < RELAX_SWEEPS; ++sweep) {
        int j = 1;
        for (; j + BAND_ROWS - 1 <= N; j += BAND_ROWS)
            relax_band(x, x0, cell_index(N, 0, j), BAND_ROWS, N, a, c);  // unrolled: constant rows
        if (j <= N) relax_band(x, x0, cell_index(N, 0, j), N - j + 1, N, a, c);
        solver.boundary(N, mode, x);
    }
}

void diffuse_field(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                   float rate, float dt) {
    const int N = solver.N;
    const float a = N * N * rate * dt;
    const float c = 1.0f + 4.0f * a;
    relax_linear(solver, mode, x, x0, a, c);
}

// Back-traces each cell centre by one explicit step of its own velocity,
// clamps the point to [0.5, N+0.5] (NaN clamps to 0.5, so every read stays
// inside the grid) and samples d0 bilinearly there. With a map, only its
// fluid cells (entry 0) are written; the loop is instantiated without the
// test for the plain case.
template <bool MASKED>
static void advect_cells(int N, float* __restrict d, const float* __restrict d0,
                         const float* __restrict u, const float* __restrict v, float dt,
                         const int* __restrict fluid_map) {
    const float dt0 = N * dt;
    const float limit = N + 0.5f;
    for (int j = 1; j <= N; ++j) {
        for (int i = 1; i <= N; ++i) {
            const int k = cell_index(N, i, j);
            if (MASKED && fluid_map[k] != 0) continue;
            float x = i - dt0 * u[k];
            float y = j - dt0 * v[k];
            if (!(x >= 0.5f)) x = 0.5f;
            if (x > limit) x = limit;
            if (!(y >= 0.5f)) y = 0.5f;
            if (y > limit) y = limit;
            const int i0 = static_cast<int>(x);
            const int j0 = static_cast<int>(y);
            const float s1 = x - i0;
            const float s0 = 1.0f - s1;
            const float t1 = y - j0;
            const float t0 = 1.0f - t1;
            const int k00 = cell_index(N, i0, j0);
            const int k01 = k00 + (N + 2);
            d[k] = s0 * (t0 * d0[k00] + t1 * d0[k01]) + s1 * (t0 * d0[k00 + 1] + t1 * d0[k01 + 1]);
        }
    }
}

void advect_field(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                  const float* u, const float* v, float dt) {
    advect_cells<false>(solver.N, d, d0, u, v, dt, nullptr);
    solver.boundary(solver.N, mode, d);
}

void advect_masked_field(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                         const float* u, const float* v, float dt, const int* fluid_map) {
    if (fluid_map == nullptr)
        advect_cells<false>(solver.N, d, d0, u, v, dt, nullptr);
    else
        advect_cells<true>(solver.N, d, d0, u, v, dt, fluid_map);
    solver.boundary(solver.N, mode, d);
}

// How the pressure gradient is scaled: the plain projection forms
// 0.5 * N * difference, the masked one (difference * N) * 0.5. Both are kept
// so that each caller gets the bits it always had.
enum GradientOrder { GRADIENT_HALF_N_FIRST, GRADIENT_DIFFERENCE_FIRST };

// Divergence into div and p = 0 on the fluid cells (all interior cells
// without a map).
template <bool MASKED>
static void divergence_cells(int N, const float* __restrict u, const float* __restrict v,
                             float* __restrict p, float* __restrict div,
                             const int* __restrict fluid_map) {
    const int row = N + 2;
    for (int j = 1; j <= N; ++j) {
        for (int i = 1; i <= N; ++i) {
            const int k = cell_index(N, i, j);
            if (MASKED && fluid_map[k] != 0) continue;
            div[k] = -0.5f * (u[k + 1] - u[k - 1] + v[k + row] - v[k - row]) / N;
            p[k] = 0.0f;
        }
    }
}

template <bool MASKED, GradientOrder ORDER>
static void subtract_gradient_cells(int N, float* __restrict u, float* __restrict v,
                                    const float* __restrict p, const int* __restrict fluid_map) {
    const int row = N + 2;
    for (int j = 1; j <= N; ++j) {
        for (int i = 1; i <= N; ++i) {
            const int k = cell_index(N, i, j);
            if (MASKED && fluid_map[k] != 0) continue;
            if (ORDER == GRADIENT_HALF_N_FIRST) {
                u[k] = u[k] - 0.5f * N * (p[k + 1] - p[k - 1]);
                v[k] = v[k] - 0.5f * N * (p[k + row] - p[k - row]);
            } else {
                u[k] = u[k] - (p[k + 1] - p[k - 1]) * N * 0.5f;
                v[k] = v[k] - (p[k + row] - p[k - row]) * N * 0.5f;
            }
        }
    }
}

// The projection's steps in order: divergence, its boundary and p's, the
// relaxation over every interior cell, the gradient subtraction, then the
// velocity's boundaries.
template <bool MASKED, GradientOrder ORDER>
static void project_cells(const FluidSolver& solver, float* u, float* v, float* p, float* div,
                          const int* fluid_map) {
    const int N = solver.N;
    divergence_cells<MASKED>(N, u, v, p, div, fluid_map);
    solver.boundary(N, BOUNDARY_SCALAR, div);
    solver.boundary(N, BOUNDARY_SCALAR, p);
    relax_linear(solver, BOUNDARY_SCALAR, p, div, 1.0f, 4.0f);
    subtract_gradient_cells<MASKED, ORDER>(N, u, v, p, fluid_map);
    solver.boundary(N, BOUNDARY_VEL_X, u);
    solver.boundary(N, BOUNDARY_VEL_Y, v);
}

void project_velocity(const FluidSolver& solver, float* u, float* v, float* p, float* div) {
    project_cells<false, GRADIENT_HALF_N_FIRST>(solver, u, v, p, div, nullptr);
}

void project_masked_velocity(const FluidSolver& solver, float* u, float* v, float* p, float* div,
                             const int* fluid_map) {
    if (fluid_map == nullptr)
        project_cells<false, GRADIENT_DIFFERENCE_FIRST>(solver, u, v, p, div, nullptr);
    else
        project_cells<true, GRADIENT_DIFFERENCE_FIRST>(solver, u, v, p, div, fluid_map);
}

void step_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u, const float* v,
                 float diff, float dt) {
    accumulate_source(solver.N, x, x_src, dt);
    diffuse_field(solver, BOUNDARY_SCALAR, x_src, x, diff, dt);
    solver.advect(solver, BOUNDARY_SCALAR, x, x_src, u, v, dt);
}

// The arrays change roles by being passed in exchanged positions, never by
// swapping pointers, so the result always ends in the caller's u and v.
void step_velocity(const FluidSolver& solver, float* u, float* v, float* u_src, float* v_src,
                   float visc, float dt) {
    const int N = solver.N;
    accumulate_source(N, u, u_src, dt);
    accumulate_source(N, v, v_src, dt);
    diffuse_field(solver, BOUNDARY_VEL_X, u_src, u, visc, dt);
    diffuse_field(solver, BOUNDARY_VEL_Y, v_src, v, visc, dt);
    solver.project(solver, u_src, v_src, u, v);
    solver.advect(solver, BOUNDARY_VEL_X, u, u_src, u_src, v_src, dt);
    solver.advect(solver, BOUNDARY_VEL_Y, v, v_src, u_src, v_src, dt);
    solver.project(solver, u, v, u_src, v_src);
}
