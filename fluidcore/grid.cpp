// The grid's whole-field operations: clearing, source accumulation and the
// plain wall rule with the corner rule, plus the default solver record.
#include "fluidcore/fast_path.h"
#include "fluidcore/fluidcore.h"

FluidSolver default_solver(int N) { return {N, plain_boundary, advect_field, project_velocity}; }

void clear_field(int N, float* x) {
    const std::size_t cells = field_cells(N);
    for (std::size_t k = 0; k < cells; ++k) x[k] = 0.0f;
}

void accumulate_source(int N, float* x, const float* s, float dt) {
    fast_accumulate_source(N, x, s, dt);
}

// Walls copy the adjacent interior cell, negated for the velocity component
// normal to the wall; corners then take the mean of their two wall cells and
// are never negated.
static inline float mirrored(float v, bool negate) { return negate ? -v : v; }

void plain_boundary(int N, BoundaryMode mode, float* x) {
    const bool side = mode == BOUNDARY_VEL_X;   // negate across left and right walls
    const bool floor = mode == BOUNDARY_VEL_Y;  // negate across bottom and top walls
    for (int i = 1; i <= N; ++i) {
        x[cell_index(N, 0, i)] = mirrored(x[cell_index(N, 1, i)], side);
        x[cell_index(N, N + 1, i)] = mirrored(x[cell_index(N, N, i)], side);
        x[cell_index(N, i, 0)] = mirrored(x[cell_index(N, i, 1)], floor);
        x[cell_index(N, i, N + 1)] = mirrored(x[cell_index(N, i, N)], floor);
    }
    average_corners(N, x);
}

// The two operands of each mean are added in one fixed order; addition is
// commutative in IEEE arithmetic, so a rule that names them the other way
// round gets the same bits.
void average_corners(int N, float* x) {
    x[cell_index(N, 0, 0)] = 0.5f * (x[cell_index(N, 0, 1)] + x[cell_index(N, 1, 0)]);
    x[cell_index(N, 0, N + 1)] = 0.5f * (x[cell_index(N, 1, N + 1)] + x[cell_index(N, 0, N)]);
    x[cell_index(N, N + 1, 0)] = 0.5f * (x[cell_index(N, N + 1, 1)] + x[cell_index(N, N, 0)]);
    x[cell_index(N, N + 1, N + 1)] =
        0.5f * (x[cell_index(N, N + 1, N)] + x[cell_index(N, N, N + 1)]);
}
