// fluidcore: the stable-fluids solver shared by every Vandrel program.
//
// A field is a float* to (N+2)*(N+2) single-precision cells: an N x N
// interior with one ring of boundary cells, stored row after row from the
// bottom, cell (i, j) at cell_index(N, i, j). Every routine works in place on
// the caller's fields, with a FluidSolver record that carries N and the three
// routines a program may replace.
//
// Programs with solid cells use the masked forms of advection and
// projection: an int map laid out like a field, where only cells whose entry
// is 0 are fluid and take part in the cell loops (a null map: every cell is
// fluid). A program's own wall and solid rule is written as data, a
// FluidRule, and applied by apply_rule: the program's BoundaryRule is one
// call of it, and the solver record carries a pointer to the data beside it
// (FluidSolver::rule), so that the relaxation runs the same rule inside its
// vector layout between sweeps, on whatever thread steps the record.
//
// Every loop matches the plain loops (columns outer, rows inner, the stated
// operand order) bit for bit on every instruction-set path; the path is the
// widest this processor has, chosen at run time.
//
// What the library keeps, per thread (two threads each running a solver
// share nothing): the relaxation's workspace for one N (the first relaxation
// for an N makes it, one allocation, unless fluid_reserve(N) made it before,
// which is what a program does at start-up to report a failure there and
// allocate nothing in its cycle; relaxing another N replaces it; without the
// memory the relaxation runs the plain loop, with the same bits) and the
// chosen path. Nothing else survives a call. fluid_release gives the calling
// thread's workspace back.
//
// Contract: N >= 1 (and at most FLUID_MAX_N), every field holds (N+2)^2
// floats, and every field a call writes is a different array from its other
// field arguments. Apart from the workspace and the allocation helpers
// nothing is allocated, nothing can fail, and the work per call is fixed
// (RELAX_SWEEPS Gauss-Seidel sweeps per relaxation, no convergence test).
// Everything lives in the global namespace.
//
// Checks: a build of fluidcore with FLUIDCORE_CHECKS defined (every Debug
// build, and any build configured with the option of that name) checks what
// each step is given: N, the routines and fields not null, solver.rule by
// fluid_check_rule, and, the first time a thread relaxes under a record's
// rule and boundary at an N, that the boundary gives the rule's bits. A fault
// prints one line "fluidcore: <routine>: <fault>" on stderr and aborts. Any
// other build checks nothing, and its cycle is as fast as without checks.
#pragma once

#include <cstddef>

// The library's version, the same as its CMake package's and its pkg-config
// module's (the install tests check that they agree). While the major is 0,
// a minor release may break what the last one offered.
#define FLUIDCORE_VERSION_MAJOR 0
#define FLUIDCORE_VERSION_MINOR 1
#define FLUIDCORE_VERSION_PATCH 0

// Marks the routines below as the library's interface. fluidcore's own
// sources are compiled with hidden visibility, so a shared libfluidcore
// exports these names and nothing else.
#if defined(__GNUC__)
#define FLUIDCORE_API __attribute__((visibility("default")))
#else
#define FLUIDCORE_API
#endif

// Largest N whose (N+2)^2 cells still fit a signed 32-bit index. Every path
// runs every N up to it (the relaxation's own buffers, larger than a field,
// are indexed in 64 bits).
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
FLUIDCORE_API void clear_field(int N, float* x);

// What a field holds, and so how a boundary rule treats its walls.
// Any other value is treated like BOUNDARY_SCALAR.
enum BoundaryMode : int {
    BOUNDARY_SCALAR = 0,  // copied across every wall
    BOUNDARY_VEL_X = 1,   // negated across the left and right walls
    BOUNDARY_VEL_Y = 2,   // negated across the bottom and top walls
};

struct FluidSolver;
struct FluidRule;

// Rewrites the boundary ring of x from its interior.
typedef void (*BoundaryRule)(int N, BoundaryMode mode, float* x);
// Writes into d the field d0 carried along (u, v) over dt.
typedef void (*AdvectRoutine)(const FluidSolver& solver, BoundaryMode mode, float* d,
                              const float* d0, const float* u, const float* v, float dt);
// Makes (u, v) divergence-free, with p and div as scratch.
typedef void (*ProjectRoutine)(const FluidSolver& solver, float* u, float* v, float* p, float* div);

// The solver record: grid size, the replaceable routines and, where the
// boundary rule is data, that data. Holds no state: a copy steps the same on
// any thread.
struct FluidSolver {
    int N;
    BoundaryRule boundary;
    AdvectRoutine advect;
    ProjectRoutine project;
    // When set, `boundary` is exactly the one call
    //   apply_rule(*rule, N, mode, x);
    // and nothing else (see "Boundary rules as data"); null for any other
    // boundary. The record keeps the pointer, never a copy.
    const FluidRule* rule = nullptr;
};

// {N, plain_boundary, advect_field, project_velocity, null}.
FLUIDCORE_API FluidSolver default_solver(int N);

// x += dt * s over the whole grid, boundary ring included.
FLUIDCORE_API void accumulate_source(int N, float* x, const float* s, float dt);

// The closed box: walls copy (or, for the normal velocity component, negate)
// the adjacent interior cell; corners take the mean of their two wall cells.
FLUIDCORE_API void plain_boundary(int N, BoundaryMode mode, float* x);

// ---- Boundary rules as data ----
//
// A FluidRule says, per mode, what each of the four walls takes (from the
// rows and columns 1..N) and then what each listed interior cell takes;
// apply_rule does exactly that: the walls in one pass, the corners as the
// mean of their two wall cells (as plain_boundary), then the cell rules in
// their order. A program's rule is a BoundaryRule whose whole body is
//   apply_rule(its_rule, N, mode, x);
// and its solver record carries both, solver.boundary = its_boundary and
// solver.rule = &its_rule, so that the data is the only form of the rule.
// The relaxation then applies *solver.rule inside its layout between sweeps
// and calls solver.boundary itself only once, on the field, after the last
// sweep. A boundary given with rule data that does anything more (counts,
// logs, sets a cell of its own) loses it between sweeps and gets other bits:
// give such a boundary no rule (solver.rule null); it is then called on the
// field after every sweep, as the plain loops do. plain_boundary is
// fluidcore's own and always known. The data is read where it stands at each
// step: data rebuilt in the same storage needs nothing more, and storage
// that goes away must be taken out of every record first.
enum FluidWallKind : int {
    FLUID_WALL_COPY = 0,      // the source cell
    FLUID_WALL_NEGATE = 1,    // minus the source cell
    FLUID_WALL_CONSTANT = 2,  // `value`
    FLUID_WALL_SCALE = 3,     // value * source cell
};
struct FluidWall {
    FluidWallKind kind;
    bool far_side;  // source: the last interior cell across the grid, not the nearest
    float value;
};
enum FluidCellKind : int {
    FLUID_CELL_NEGATE = 0,        // x = -x
    FLUID_CELL_NEGATED_FROM = 1,  // x = -x(from[0])
    FLUID_CELL_MEAN_OF = 2,       // x = (0 + x(from[0]) + ... + x(from[count-1])) / count
};
struct FluidCellRule {
    int cell;  // cell index of an interior cell
    FluidCellKind kind;
    int count;
    int from[4];  // cell indices, in the order they are added
};
// One mode: the four walls, then cell_count cell rules in order.
struct FluidModeRule {
    FluidWall left, right, bottom, top;
    const FluidCellRule* cells;
    int cell_count;
};
struct FluidRule {
    int N;                   // grid the cell rules were made for (0: no cell rules, any grid)
    FluidModeRule modes[3];  // BOUNDARY_SCALAR (and any other mode), VEL_X, VEL_Y
};
// The walls and corners of rule's mode on x; its cell rules too when rule.N
// is N (for any other N the cells name other cells, and are left out; a
// checked build stops there instead, see fluid_check_rule).
FLUIDCORE_API void apply_rule(const FluidRule& rule, int N, BoundaryMode mode, float* x);

// The cell rules of solid cells, from a cell map laid out like a field
// (entry 0: fluid, any other value: solid). Each solid interior cell with a
// fluid cell among its four neighbours takes, per mode:
//   BOUNDARY_SCALAR: the mean of its fluid neighbours, added in the order
//     left, right, below, above;
//   BOUNDARY_VEL_X: minus its right neighbour if that is fluid, else minus
//     its left one;
//   BOUNDARY_VEL_Y: minus the one above if fluid, else minus the one below;
// so the velocity component normal to a face is mirrored across it.
// A solid cell with no fluid neighbour in a mode's directions (the inside of
// a body; a velocity component along a face) gets no rule there and keeps
// what the solver leaves in it. Ring cells get no cell rule, solid or not:
// the walls are the rule's own; a body touching the grid's edge simply does
// not read the wall cells it covers. Only fluid cells are read and only
// solid ones written, so the cells' order cannot change a result; they are
// listed columns outer, rows inner.
// The number of cell rules of the three modes together: the storage
// fluid_build_obstacle_rule needs. 0 for a null map or an N out of range.
FLUIDCORE_API std::size_t fluid_obstacle_rule_capacity(int N, const int* cell_map);
// Writes those cell rules into storage (the scalar list, then VEL_X's, then
// VEL_Y's), points rule->modes[m].cells and cell_count at them and sets
// rule->N to N; the walls are left as the caller set them. A null map is all
// fluid: no cell rules. Allocates nothing. Returns false, writing nothing,
// when rule is null, N is out of range, or storage holds fewer than
// fluid_obstacle_rule_capacity(N, cell_map) rules.
FLUIDCORE_API bool fluid_build_obstacle_rule(int N, const int* cell_map, FluidCellRule* storage,
                                             std::size_t capacity, FluidRule* rule);

// plain_boundary's rule as data: the closed box, no cell rules. A start for
// a rule of one's own: copy it, then change walls and add cells.
inline constexpr FluidRule FLUID_PLAIN_RULE = {
    0,
    {{{FLUID_WALL_COPY, false, 0.0f}, {FLUID_WALL_COPY, false, 0.0f},
      {FLUID_WALL_COPY, false, 0.0f}, {FLUID_WALL_COPY, false, 0.0f}, nullptr, 0},
     {{FLUID_WALL_NEGATE, false, 0.0f}, {FLUID_WALL_NEGATE, false, 0.0f},
      {FLUID_WALL_COPY, false, 0.0f}, {FLUID_WALL_COPY, false, 0.0f}, nullptr, 0},
     {{FLUID_WALL_COPY, false, 0.0f}, {FLUID_WALL_COPY, false, 0.0f},
      {FLUID_WALL_NEGATE, false, 0.0f}, {FLUID_WALL_NEGATE, false, 0.0f}, nullptr, 0}}};

// Null when rule is sound for grid size N, otherwise a message naming its
// first fault: N outside 1..FLUID_MAX_N, cell rules made for another N (a
// rule with cell rules must have rule.N == N), a wall or cell kind not
// listed above, a negative cell_count or null cells, a cell that is not an
// interior cell, a FLUID_CELL_MEAN_OF whose count is outside 1..4, or a
// source (from[0] for NEGATED_FROM, from[0..count-1] for MEAN_OF) outside
// the grid. The message stays valid until the calling thread's next call.
FLUIDCORE_API const char* fluid_check_rule(const FluidRule& rule, int N);

// RELAX_SWEEPS Gauss-Seidel sweeps of c*x(i,j) - a*(sum of 4 neighbours) = x0(i,j),
// starting from what x holds, with solver.boundary after each sweep (with
// solver.rule set: the data inside the layout, the boundary after the last).
FLUIDCORE_API void relax_linear(const FluidSolver& solver, BoundaryMode mode, float* x,
                                const float* x0, float a, float c);

// Implicit diffusion of x0 into x: relax_linear with a = N*N*rate*dt, c = 1+4a.
FLUIDCORE_API void diffuse_field(const FluidSolver& solver, BoundaryMode mode, float* x,
                                 const float* x0, float rate, float dt);

// Semi-Lagrangian transport: back-trace each cell centre by N*dt*(u, v),
// clamp to [0.5, N+0.5], sample d0 bilinearly; then solver.boundary.
FLUIDCORE_API void advect_field(const FluidSolver& solver, BoundaryMode mode, float* d,
                                const float* d0, const float* u, const float* v, float dt);
// advect_field over the fluid cells of fluid_map only (entry 0); the other
// interior cells of d keep what they hold. The samples read d0 whatever the
// kind of cell they fall in.
FLUIDCORE_API void advect_masked_field(const FluidSolver& solver, BoundaryMode mode, float* d,
                                       const float* d0, const float* u, const float* v, float dt,
                                       const int* fluid_map);

// Hodge projection: divergence into div, Poisson solve into p by relaxation,
// subtract the pressure gradient from (u, v).
FLUIDCORE_API void project_velocity(const FluidSolver& solver, float* u, float* v, float* p,
                                    float* div);
// project_velocity with the divergence and the gradient subtraction on the
// fluid cells of fluid_map only (obstacle cells of u, v, p and div keep what
// they hold there); the relaxation in between covers every interior cell.
// The gradient is formed as (difference * N) * 0.5, which rounds like the
// plain 0.5 * N * difference except where the product overflows or is
// subnormal.
FLUIDCORE_API void project_masked_velocity(const FluidSolver& solver, float* u, float* v, float* p,
                                           float* div, const int* fluid_map);

// The transport of a carried scalar after its source: x diffused at rate
// diff over diff_dt into x_src, then carried back into x along (u, v) over dt
// by solver.advect. x_src is scratch afterwards.
FLUIDCORE_API void carry_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u,
                                const float* v, float diff, float diff_dt, float dt);

// One step of a carried scalar: accumulate_source, then carry_scalar with
// diff_dt = dt. A program that reports totals writes
//   accumulate_source; sum; carry_scalar; sum.
FLUIDCORE_API void step_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u,
                               const float* v, float diff, float dt);

// One velocity step: sources, diffusion into the source fields, projection,
// self-advection back into (u, v), projection. u_src and v_src hold the last
// pressure and divergence afterwards.
FLUIDCORE_API void step_velocity(const FluidSolver& solver, float* u, float* v, float* u_src,
                                 float* v_src, float visc, float dt);

// ---- Storage ----

// A field or a cell map for the grid of size N, uninitialised; null when N
// is outside 1..FLUID_MAX_N (nothing is asked for then) or the memory cannot
// be had.
FLUIDCORE_API float* allocate_field(int N);
FLUIDCORE_API int* allocate_cell_map(int N);
// Frees and nulls; a null pointer is left alone.
FLUIDCORE_API void free_field(float*& x);
FLUIDCORE_API void free_cell_map(int*& map);

// The six fields every program steps: the velocity, the density (dye) and
// their source fields, which serve as scratch during a step.
struct FluidFields {
    float* vel_x = nullptr;
    float* vel_y = nullptr;
    float* vel_x_src = nullptr;
    float* vel_y_src = nullptr;
    float* density = nullptr;
    float* density_src = nullptr;
};
// Asks for all six, whatever happened to the ones before; false when any
// could not be had (the others are kept, for free_fluid_fields), and so, with
// all six null, for N outside 1..FLUID_MAX_N.
FLUIDCORE_API bool allocate_fluid_fields(int N, FluidFields* f);
// Every cell of each allocated field to 0.
FLUIDCORE_API void clear_fluid_fields(int N, FluidFields* f);
// Frees and nulls all six; null ones are left alone.
FLUIDCORE_API void free_fluid_fields(FluidFields* f);

// Sum of x over the interior cells (columns outer, rows inner) whose map
// entry is 0, in double precision; every interior cell when map is null.
FLUIDCORE_API double interior_sum(int N, const float* x, const int* map);

// Makes the calling thread's relaxation workspace for grid size N, replacing
// any other. Returns false when N is outside 1..FLUID_MAX_N or the memory
// cannot be had; there is then no workspace, and after a refused allocation
// the relaxation for N runs the plain loop without asking again until
// fluid_reserve is called. Reserving the N already reserved does nothing and
// returns true.
FLUIDCORE_API bool fluid_reserve(int N);
// Frees the calling thread's workspace; the next relaxation makes it again.
FLUIDCORE_API void fluid_release();

// Name of the instruction-set path the calling thread's relaxation and cell
// loops run: "avx512", "avx2", "portable16" or "plain" (the widest this
// processor has, chosen per thread), for bug reports and benchmarks. A
// static string, never null.
FLUIDCORE_API const char* fluid_path_name();
