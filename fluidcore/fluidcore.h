// fluidcore: the stable-fluids solver shared by every Vandrel program.
//
// A field is a float* to (N+2)*(N+2) single-precision cells: an N x N
// interior with one ring of boundary cells, stored row after row from the
// bottom, cell (i, j) at cell_index(N, i, j). The solver owns nothing: every
// routine works in place on the caller's fields, with a FluidSolver record
// that carries N and the three routines a program may replace.
//
// Programs with solid cells use the masked forms of advection and
// projection: an int map laid out like a field, where only cells whose entry
// is 0 are fluid and take part in the cell loops (a null map: every cell is
// fluid).
//
// The loops run on the vector path of fast_path.h, with the plain reference's
// bits on every path. The vector relaxation needs a workspace for its N; the
// first relaxation for an N makes it (one allocation) unless fluid_reserve(N)
// made it before, which is what a program does at start-up to report a
// failure there and allocate nothing in its cycle. Without the memory the
// relaxation runs the scalar loop, with the same results.
//
// What the library keeps, process-wide: that one workspace (for one N at a
// time: relaxing another N replaces it), the chosen instruction-set path and
// the registered rule description (fluid_describe_rule). So it is not safe to
// call from two threads at once, nor for two grid sizes in turn without
// reallocating at every change.
//
// Contract: N >= 1 (and at most FLUID_MAX_N), every field holds (N+2)^2
// floats, and every field a call writes is a different array from its other
// field arguments. Apart from the workspace nothing is allocated, nothing can
// fail, and the work per call is fixed (RELAX_SWEEPS Gauss-Seidel sweeps per
// relaxation, no convergence test). Everything lives in the global namespace.
#pragma once

#include <cstddef>

// Largest N whose (N+2)^2 cells still fit a signed 32-bit index.
constexpr int FLUID_MAX_N = 46338;

// Gauss-Seidel sweeps per relaxation: a fixed amount of work, no early exit.
constexpr int RELAX_SWEEPS = 20;

// Element index of cell (i, j): column i from the left, row j from the bottom.
inline int cell_index(int N, int i, int j) { return i + (N + 2) * j; }

// Number of cells of a field on the grid of size N, (N+2)^2.
inline std::size_t field_cells(int N) {
    const std::size_t side = static_cast<std::size_t>(N) + 2;
    return side * side;
}

// Every cell of x, boundary ring included, to 0.
void clear_field(int N, float* x);

// What a field holds, and so how a boundary rule treats its walls.
// Any other value is treated like BOUNDARY_SCALAR.
enum BoundaryMode : int {
    BOUNDARY_SCALAR = 0,  // copied across every wall
    BOUNDARY_VEL_X = 1,   // negated across the left and right walls
    BOUNDARY_VEL_Y = 2,   // negated across the bottom and top walls
};

struct FluidSolver;

// Rewrites the boundary ring of x from its interior.
typedef void (*BoundaryRule)(int N, BoundaryMode mode, float* x);
// Writes into d the field d0 carried along (u, v) over dt.
typedef void (*AdvectRoutine)(const FluidSolver& solver, BoundaryMode mode, float* d,
                              const float* d0, const float* u, const float* v, float dt);
// Makes (u, v) divergence-free, with p and div as scratch.
typedef void (*ProjectRoutine)(const FluidSolver& solver, float* u, float* v, float* p, float* div);

// The solver record: grid size and the replaceable routines. Holds no state.
struct FluidSolver {
    int N;
    BoundaryRule boundary;
    AdvectRoutine advect;
    ProjectRoutine project;
};

// {N, plain_boundary, advect_field, project_velocity}.
FluidSolver default_solver(int N);

// x += dt * s over the whole grid, boundary ring included.
void accumulate_source(int N, float* x, const float* s, float dt);

// The closed box: walls copy (or, for the normal velocity component, negate)
// the adjacent interior cell; corners take the mean of their two wall cells.
void plain_boundary(int N, BoundaryMode mode, float* x);

// The corner rule every wall rule ends with: each corner cell becomes the mean
// of its two wall neighbours, never negated. Run after the walls are set.
void average_corners(int N, float* x);

// RELAX_SWEEPS Gauss-Seidel sweeps of c*x(i,j) - a*(sum of 4 neighbours) = x0(i,j),
// starting from what x holds, with solver.boundary after each sweep.
void relax_linear(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0, float a,
                  float c);

// Implicit diffusion of x0 into x: relax_linear with a = N*N*rate*dt, c = 1+4a.
void diffuse_field(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                   float rate, float dt);

// Semi-Lagrangian transport: back-trace each cell centre by N*dt*(u, v),
// clamp to [0.5, N+0.5], sample d0 bilinearly; then solver.boundary.
void advect_field(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                  const float* u, const float* v, float dt);
// advect_field over the fluid cells of fluid_map only (entry 0); the other
// interior cells of d keep what they hold. The samples read d0 whatever the
// kind of cell they fall in.
void advect_masked_field(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                         const float* u, const float* v, float dt, const int* fluid_map);

// Hodge projection: divergence into div, Poisson solve into p by relaxation,
// subtract the pressure gradient from (u, v).
void project_velocity(const FluidSolver& solver, float* u, float* v, float* p, float* div);
// project_velocity with the divergence and the gradient subtraction on the
// fluid cells of fluid_map only (obstacle cells of u, v, p and div keep what
// they hold there); the relaxation in between covers every interior cell.
// The gradient is formed as (difference * N) * 0.5, which rounds like the
// plain 0.5 * N * difference except where the product overflows or is
// subnormal.
void project_masked_velocity(const FluidSolver& solver, float* u, float* v, float* p, float* div,
                             const int* fluid_map);

// One step of a carried scalar: source, diffusion into x_src, advection back
// into x. x_src is scratch afterwards.
void step_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u, const float* v,
                 float diff, float dt);

// One velocity step: sources, diffusion into the source fields, projection,
// self-advection back into (u, v), projection. u_src and v_src hold the last
// pressure and divergence afterwards.
void step_velocity(const FluidSolver& solver, float* u, float* v, float* u_src, float* v_src,
                   float visc, float dt);
