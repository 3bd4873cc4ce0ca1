// fluidcore: the stable-fluids solver shared by every Vandrel program.
// One header, everything in the global namespace. Sections: fields, the
// solver record, rules as data, steps, storage, the workspace, threads,
// sources and measures, checks.
//
// Every loop gives the bits of the plain loops (columns outer, rows inner,
// the stated operand order) on every instruction-set path; the path is the
// fastest this processor has, chosen at run time. The work per call is fixed
// (RELAX_SWEEPS sweeps per relaxation, no convergence test).
//
// Contract of every routine: 1 <= N <= FLUID_MAX_N, every field holds
// field_cells(N) floats, and a field a call writes is not also one of its
// other field arguments. The steps allocate nothing but the workspace
// (below) and cannot fail.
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

// ---- Fields ----
//
// A field is a float* to (N+2)^2 cells: an N x N interior (columns and rows
// 1..N) inside one ring of boundary cells (rows and columns 0 and N+1, the
// walls), stored row after row from the bottom. The caller owns every field;
// the solver works in place. A cell map is an int array laid out the same
// way; in the masked routines only cells whose entry is 0 are fluid, and a
// null map means every cell is fluid.

// Largest N whose (N+2)^2 cells fit a signed 32-bit index; every path runs
// every N up to it. Where addresses have 32 bits (WebAssembly), the largest N
// whose relaxation workspace (fluid_reserve) still fits a signed
// 32-bit byte count, so that no size or offset there wraps.
constexpr int FLUID_MAX_N = sizeof(void*) >= 8 ? 46338 : 16336;

// Gauss-Seidel sweeps per relaxation.
constexpr int RELAX_SWEEPS = 20;

// Index of cell (i, j): column i from the left, row j from the bottom.
inline int cell_index(int N, int i, int j) { return i + (N + 2) * j; }

// Number of cells of a field on the grid of size N, (N+2)^2.
inline std::size_t field_cells(int N) {
    const std::size_t side = static_cast<std::size_t>(N) + 2;
    return side * side;
}

// Every cell of x, boundary ring included, to 0.
FLUIDCORE_API void clear_field(int N, float* x);

// What a field holds, and so how a boundary rule treats its walls (the
// mode). Any other value is treated like BOUNDARY_SCALAR.
enum BoundaryMode : int {
    BOUNDARY_SCALAR = 0,  // copied across every wall
    BOUNDARY_VEL_X = 1,   // negated across the left and right walls
    BOUNDARY_VEL_Y = 2,   // negated across the bottom and top walls
};

struct FluidSolver;
struct FluidRule;

// ---- The solver record ----
//
// A boundary rule rewrites the ring of a field from its interior, and may
// set interior cells too (the solid cells of an obstacle). It is a function
// (BoundaryRule) or, better, data (FluidRule, below), which the steps apply
// themselves. Advection and projection are replaceable too. A solid
// obstacle is a cell map and a rule built from it, both in the record:
//   {N, nullptr, advect_field, project_velocity, &rule, map}
// with no routine of one's own; two obstacles are two records.

// Rewrites the boundary ring of x from its interior.
typedef void (*BoundaryRule)(int N, BoundaryMode mode, float* x);
// Writes into d the field d0 carried along (u, v) over dt.
typedef void (*AdvectRoutine)(const FluidSolver& solver, BoundaryMode mode, float* d,
                              const float* d0, const float* u, const float* v, float dt);
// Makes (u, v) divergence-free, with p and div as scratch.
typedef void (*ProjectRoutine)(const FluidSolver& solver, float* u, float* v, float* p, float* div);

// The solver record: grid size, the replaceable routines, the boundary
// rule's data and the obstacle's cell map. A plain value: a copy steps the
// same on any thread. Records of four or five members mean what they always
// did: the members left out are null.
struct FluidSolver {
    int N;
    // Null where `rule` is set: every step then applies *rule itself,
    // exactly apply_rule(*rule, N, mode, x) wherever a boundary is called.
    BoundaryRule boundary;
    AdvectRoutine advect;
    ProjectRoutine project;
    // Set: the rule as data. With `boundary` set too, `boundary` must be
    // exactly apply_rule(*rule, N, mode, x). Either way the relaxation
    // applies *rule inside its layout between sweeps, and the boundary (or
    // the rule) on the field after the last. Null: `boundary` is any
    // function, called after every sweep. The record keeps the pointer,
    // never a copy: data rebuilt in place needs nothing more; data that goes
    // away must leave every record first.
    const FluidRule* rule = nullptr;
    // Set: a cell map for N (0 fluid, any other value solid). advect_field
    // and project_velocity, and so every step through them, then work over
    // its fluid cells exactly as advect_masked_field and
    // project_masked_velocity do with this map (the projection's gradient
    // then in the masked order). Null: every cell is fluid. Kept as a
    // pointer, like the rule; a rule that goes with it should be built from
    // the same map (a checked build checks this).
    const int* fluid_map = nullptr;
};

// {N, plain_boundary, advect_field, project_velocity, null, null}.
FLUIDCORE_API FluidSolver default_solver(int N);

// The closed box: walls copy (or, for the normal velocity component, negate)
// the adjacent interior cell; corners take the mean of their two wall cells.
FLUIDCORE_API void plain_boundary(int N, BoundaryMode mode, float* x);

// ---- Rules as data ----
//
// A FluidRule says, per mode, what each wall takes from its source cell
// (the interior cell beside it, or with far_side the last interior cell
// across the grid), then what each listed interior cell takes. apply_rule
// writes the walls, the corners as the mean of their two wall cells, then
// the cell rules in order. A function given with data that does anything
// more (counts, logs) loses it between sweeps: give it no data.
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
// The walls and corners of rule's mode on x, and its cell rules when rule.N
// is N (for another N they name other cells and are left out; a checked
// build stops instead).
FLUIDCORE_API void apply_rule(const FluidRule& rule, int N, BoundaryMode mode, float* x);

// The recipe for obstacles: cell rules for the solid cells of a cell map
// (entry 0 fluid, any other value solid). Each solid interior cell beside
// fluid takes, for BOUNDARY_SCALAR, the mean of its fluid neighbours (added
// left, right, below, above); for BOUNDARY_VEL_X minus its right neighbour
// if fluid, else minus its left; for BOUNDARY_VEL_Y minus the one above if
// fluid, else minus the one below. Only interior cells count as fluid
// neighbours: a wall cell takes the interior cell beside it, so a solid
// cell reading it back would read itself, a loop that lets the flow blow
// up. A solid cell with no fluid neighbour in a mode's directions gets no
// rule and keeps what the solver leaves; ring cells get none (the walls are
// the rule's own). Listed columns outer, rows inner. How many cell rules
// the three modes need together; 0 for a null map or an N out of range.
FLUIDCORE_API std::size_t fluid_obstacle_rule_capacity(int N, const int* cell_map);
// Writes those cell rules into the caller's storage, points each mode's
// cells and cell_count at them and sets rule->N; the walls stay as the
// caller set them. False, writing nothing, for a null rule, a bad N or too
// little storage.
FLUIDCORE_API bool fluid_build_obstacle_rule(int N, const int* cell_map, FluidCellRule* storage,
                                             std::size_t capacity, FluidRule* rule);

// plain_boundary as data, the closed box: a start for a rule of one's own.
inline constexpr FluidRule FLUID_PLAIN_RULE = {
    0,
    {{{FLUID_WALL_COPY, false, 0.0f}, {FLUID_WALL_COPY, false, 0.0f},
      {FLUID_WALL_COPY, false, 0.0f}, {FLUID_WALL_COPY, false, 0.0f}, nullptr, 0},
     {{FLUID_WALL_NEGATE, false, 0.0f}, {FLUID_WALL_NEGATE, false, 0.0f},
      {FLUID_WALL_COPY, false, 0.0f}, {FLUID_WALL_COPY, false, 0.0f}, nullptr, 0},
     {{FLUID_WALL_COPY, false, 0.0f}, {FLUID_WALL_COPY, false, 0.0f},
      {FLUID_WALL_NEGATE, false, 0.0f}, {FLUID_WALL_NEGATE, false, 0.0f}, nullptr, 0}}};

// Null when rule is sound for N, otherwise its first fault: N out of range,
// cell rules made for another N, an unknown kind, a negative cell_count or
// null cells, a cell not in the interior, a MEAN_OF count outside 1..4, a
// source outside the grid. The message lasts until the thread's next call.
FLUIDCORE_API const char* fluid_check_rule(const FluidRule& rule, int N);

// ---- Steps ----
//
// Each step takes the record and works in place. The source fields (x_src,
// u_src, v_src) are added in, then serve as scratch: rewrite them before
// every step. "The boundary" below is solver.boundary, or where that is null
// apply_rule with *solver.rule; "the record's map" is solver.fluid_map.

// x += dt * s over the whole grid, boundary ring included.
FLUIDCORE_API void accumulate_source(int N, float* x, const float* s, float dt);

// RELAX_SWEEPS Gauss-Seidel sweeps of c*x(i,j) - a*(sum of 4 neighbours) = x0(i,j),
// starting from what x holds, the rule after each sweep.
FLUIDCORE_API void relax_linear(const FluidSolver& solver, BoundaryMode mode, float* x,
                                const float* x0, float a, float c);

// Implicit diffusion of x0 into x: relax_linear with a = N*N*rate*dt, c = 1+4a.
FLUIDCORE_API void diffuse_field(const FluidSolver& solver, BoundaryMode mode, float* x,
                                 const float* x0, float rate, float dt);

// Semi-Lagrangian transport: back-trace each cell centre by N*dt*(u, v),
// clamp to [0.5, N+0.5], sample d0 bilinearly; then the boundary. With the
// record's map set, advect_masked_field with that map.
FLUIDCORE_API void advect_field(const FluidSolver& solver, BoundaryMode mode, float* d,
                                const float* d0, const float* u, const float* v, float dt);
// advect_field over the fluid cells of fluid_map only; the other interior
// cells of d keep what they hold. Samples read d0 in any kind of cell. The
// argument wins: the record's map is not read (a null fluid_map is every
// cell fluid).
FLUIDCORE_API void advect_masked_field(const FluidSolver& solver, BoundaryMode mode, float* d,
                                       const float* d0, const float* u, const float* v, float dt,
                                       const int* fluid_map);

// Hodge projection: divergence into div, Poisson solve into p by relaxation,
// subtract the pressure gradient, 0.5 * N * difference, from (u, v). With
// the record's map set, project_masked_velocity with that map.
FLUIDCORE_API void project_velocity(const FluidSolver& solver, float* u, float* v, float* p,
                                    float* div);
// project_velocity with the divergence and the gradient on the fluid cells
// of fluid_map only (solid cells of u, v, p and div keep what they hold);
// the relaxation covers every interior cell. The gradient is
// (difference * N) * 0.5. As in advect_masked_field, the argument wins over
// the record's map.
FLUIDCORE_API void project_masked_velocity(const FluidSolver& solver, float* u, float* v, float* p,
                                           float* div, const int* fluid_map);

// A carried scalar's transport after its source: x diffused at rate diff
// into x_src over the time diff_dt (a program may diffuse over another time
// than it advects), then carried back into x along (u, v) over dt.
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
//
// Helpers for the caller's own fields; the routines above allocate nothing.

// A field or a cell map for N, uninitialised; null for N outside
// 1..FLUID_MAX_N or when the memory cannot be had.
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
// Asks for all six (earlier pointers are overwritten, not freed); false when
// any could not be had, the others kept for free_fluid_fields.
FLUIDCORE_API bool allocate_fluid_fields(int N, FluidFields* f);
// Every cell of each allocated field to 0.
FLUIDCORE_API void clear_fluid_fields(int N, FluidFields* f);
// Frees and nulls all six; null ones are left alone.
FLUIDCORE_API void free_fluid_fields(FluidFields* f);

// Sum of x over the interior cells (columns outer, rows inner) whose map
// entry is 0, in double precision; every interior cell when map is null.
FLUIDCORE_API double interior_sum(int N, const float* x, const int* map);

// ---- The workspace ----
//
// The relaxation's vector path needs a workspace for its N: one allocation,
// made by the first relaxation for an N (or by fluid_reserve), kept for the
// thread, replaced by a relaxation of another N. Without the memory the
// relaxation runs the plain loop, with the same bits.

// Makes the calling thread's workspace for N now, so that a program reports
// a failure at start-up and allocates nothing in its cycles. False for N out
// of range or without the memory; there is then no workspace, and the
// relaxation for N runs the plain loop without asking again until the next
// fluid_reserve. Reserving the N already reserved does nothing.
FLUIDCORE_API bool fluid_reserve(int N);
// Frees the calling thread's workspace (a thread's is also freed when it
// ends); the next relaxation makes it again.
FLUIDCORE_API void fluid_release();

// ---- Threads ----
//
// What the library keeps is per thread: the workspace, the chosen path and
// the thread count. Two threads each stepping their own fields share nothing
// but what they are handed; a record and its rule data may be shared, as they
// are only read.

// How many threads the calling thread's steps may use from now on: n >= 1
// that many (1, the default, steps on the calling thread alone), 0 one per
// processor this process may run on (its affinity mask); a negative n
// changes nothing. At most FLUID_MAX_THREADS. Returns the count in force.
// Every count gives the plain loops' bits; a step may use fewer threads than
// the count where more would not be faster. The WebAssembly build has no
// threads: there it returns 1.
constexpr int FLUID_MAX_THREADS = 256;
FLUIDCORE_API int fluid_set_threads(int n);
// The calling thread's count in force.
FLUIDCORE_API int fluid_threads();

// The path the calling thread runs: "avx512", "avx2", "portable16",
// "wasm128" (the WebAssembly build's SIMD path) or "plain", for bug reports
// and benchmarks. A static string.
FLUIDCORE_API const char* fluid_path_name();

// The paths this build has and this processor can run, best first (a new
// thread runs the first), "plain" (the plain loops, the reference) last. A
// null-terminated array of static strings, so it needs no count, no
// allocation and no freeing; it is the same for the whole process, as the
// processor's features do not change while it runs. Every path gives the
// same bits; they differ only in speed.
FLUIDCORE_API const char* const* fluid_path_names();
// Makes the calling thread run the path called `name`, one of
// fluid_path_names() (compared exactly, case included); other threads keep
// theirs. False, and this thread's path unchanged, for a null name or a name
// this build or processor lacks.
FLUIDCORE_API bool fluid_use_path(const char* name);

// ---- Sources and measures ----
//
// A source over a disc, and three measures of a velocity field that a
// program or a test can print or compare. None allocates or keeps anything.

// Adds `amount` to every interior cell of field whose centre lies within
// `radius` of (x, y), in the unit square's coordinates: cell (i, j) has its
// centre at ((i - 0.5) / N, (j - 0.5) / N), so a disc is the same part of
// the square on any grid, and a program can place a source without knowing
// N. Within means distance <= radius, computed in double. It adds rather
// than sets, so that discs and other sources combine in one source field
// (clear the field first to set). Only interior cells are written: the ring
// is the boundary rule's. A disc reaching past the square is clipped to it;
// a null field, an N out of range, a NaN or infinite centre, a NaN or
// negative radius write nothing. Columns outer, rows inner. Returns how many
// cells it added to.
FLUIDCORE_API int fluid_add_disc(int N, float* field, float x, float y, float radius, float amount);

// The measures run over the interior cells whose map entry is 0 (every
// interior cell for a null map), columns outer and rows inner like
// interior_sum, in double precision; with no such cell each is 0. A NaN in
// what a measure reads makes it NaN.
//
// Kinetic energy per unit density over the unit square:
//   0.5 * sum over the cells of (u^2 + v^2), divided by N^2,
// each cell weighing its area 1/N^2, so that the same flow gives the same
// figure on any grid.
FLUIDCORE_API double fluid_kinetic_energy(int N, const float* u, const float* v, const int* map);
// The largest speed, max of sqrt(u^2 + v^2) over the cells.
FLUIDCORE_API double fluid_max_speed(int N, const float* u, const float* v, const int* map);
// The largest divergence in the projection's own units: max over the cells
// of |0.5 * (u(i+1,j) - u(i-1,j) + v(i,j+1) - v(i,j-1)) / N|, the magnitude
// of what project_velocity writes into div before it solves for p, and so
// what it drives towards 0: one projection's RELAX_SWEEPS sweeps take off
// part of it (on a random field about a third), projecting again takes it
// further. It reads the ring cells beside the interior, and neighbours of
// any kind.
FLUIDCORE_API double fluid_max_divergence(int N, const float* u, const float* v, const int* map);

// ---- Checks ----
//
// A build of fluidcore with FLUIDCORE_CHECKS defined (every Debug build, or
// the CMake option of that name) checks each step's N, its routines and
// fields for null (a null boundary only where the rule is null too),
// solver.rule by fluid_check_rule, and, the first time a thread relaxes
// under a record's rule, boundary and N, that a boundary that is set gives
// the rule's bits. Where a step has both a rule with cell rules for N and a
// map (the record's, or a masked routine's argument), it checks on every
// call that they were built from the same map: every cell a cell rule
// writes is solid in the map, and every interior cell a cell rule reads is
// fluid there (ring cells may be read whatever the map says of them). The
// first cell that breaks this, in the rule's order (modes in order, each
// mode's cell rules in order, a rule's written cell before its sources), is
// named by column and row. A fault prints "fluidcore: <routine>: <fault>" on
// stderr and aborts. Any other build checks nothing in the cycle.
