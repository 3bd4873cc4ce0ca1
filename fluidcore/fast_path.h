// fluidcore fast path: vector versions of the solver's hot loops that give
// the same bits as the plain loops.
//
// Every routine here computes each cell with exactly the operations, operand
// order and single-precision rounding of the plain loop; vector lanes only do
// several such cells at once, so results are equal bit for bit on every path
// (no fused multiply-add, no reassociation). The one thing not fixed is which
// NaN comes out where two different NaNs meet in an add: the plain loop leaves
// that to the compiler's choice of operand order too. The path is chosen at
// run time, the widest the processor has (AVX-512F, else AVX2, else scalar),
// unless one is forced with fluid_use_path.
//
// Contract: as for the rest of fluidcore (N >= 1, fields of (N+2)^2 floats,
// written fields distinct from the other field arguments), single-threaded.
// The vector relaxation needs a workspace for its N: one process-wide
// allocation for one N at a time. A program makes it with fluid_reserve(N) at
// start-up, where a failure can be reported; a caller that never did gets it
// from the first relaxation for that N (which then allocates once, replacing
// a workspace for another N). Without one, because the memory was refused,
// the relaxation runs the scalar loop, with the same bits, and does not ask
// again for that N until fluid_reserve is called. The pointwise loops need no
// workspace. Nothing else here allocates.
#pragma once

#include <cstddef>

#include "fluidcore/fluidcore.h"

// Instruction-set paths. FLUID_PATH_EMULATED16 runs the 16-lane layout of the
// AVX-512 path with portable plain-array vectors; it exists so that the
// 16-lane logic can be checked on any machine, and is never chosen by itself.
enum FluidPath : int {
    FLUID_PATH_SCALAR = 0,
    FLUID_PATH_AVX2 = 1,
    FLUID_PATH_AVX512 = 2,
    FLUID_PATH_EMULATED16 = 3,
};

// True when this processor can run the path (scalar and emulated always).
bool fluid_path_available(FluidPath path);
// Makes every routine here use `path`. Returns false, and changes nothing,
// when the path is not available.
bool fluid_use_path(FluidPath path);
FluidPath fluid_path_in_use();
// "scalar", "avx2", "avx512", "emulated16"; "unknown" otherwise.
const char* fluid_path_name(FluidPath path);

// Bytes the workspace for grid size N takes (one allocation).
std::size_t fluid_workspace_bytes(int N);
// Makes the relaxation workspace for grid size N, replacing any other.
// Returns false when the memory cannot be had; there is then no workspace,
// and the relaxation for N runs the scalar loop without asking again.
// Reserving the N already reserved does nothing and returns true.
bool fluid_reserve(int N);
// Frees the workspace (at exit, or to give the memory back); the next vector
// relaxation makes it again.
void fluid_release();
// N of the workspace, or 0 when there is none.
int fluid_reserved_n();

// relax_linear on the fast path: 20 Gauss-Seidel sweeps with
// solver.boundary after each, the same bits as the plain loop. When the rule
// is plain_boundary, or has a registered description for this N, it is
// applied inside the vector layout; any other rule is called after every
// sweep on x itself, which then holds exactly what the plain loop would have
// given it.
void fast_relax_linear(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                       float a, float c);

// A boundary rule described as data, so that the relaxation can apply it
// inside its layout between sweeps instead of copying the field out and in
// around every call. A program that registers a description for its rule
// promises that the description does to every wall cell and interior cell
// exactly what the rule does (corners are never read by a sweep and need not
// be described). The rule itself still runs after the last sweep, on x, so the
// field a relaxation returns comes from the rule.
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
    int cell;  // cell index, interior
    FluidCellKind kind;
    int count;
    int from[4];  // cell indices, in the order the rule adds them
};
// What the rule does for one mode: the four walls (from rows and columns 1..N),
// then the cell rules in order.
struct FluidModeRule {
    FluidWall left, right, bottom, top;
    const FluidCellRule* cells;
    int cell_count;
};
struct FluidRuleDescription {
    int N;
    FluidModeRule modes[3];  // BOUNDARY_SCALAR (and any other mode), VEL_X, VEL_Y
};
// Registers the description of `rule` (one rule at a time; null withdraws it).
// The caller keeps the description and its cell lists alive and unchanged
// while registered, and registers again whenever they change (a moved solid).
void fluid_describe_rule(BoundaryRule rule, const FluidRuleDescription* description);

// The cell loops of the solver steps, interior cells only (no boundary rule).
// `fluid_map` is a cell map laid out like a field: a cell is computed when its
// entry is 0 and left untouched otherwise; null means every cell.

// advect_field's loop: d = d0 sampled at the clamped back-trace of (u, v).
void fast_advect_cells(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                       const int* fluid_map);
// project_velocity's first loop: div = -0.5*(du + dv)/N, p = 0.
void fast_divergence_cells(int N, const float* u, const float* v, float* p, float* div,
                           const int* fluid_map);

// Operand order of the gradient subtraction; the two round differently where
// a product overflows or is subnormal, so callers keep the one they had.
enum FluidGradientOrder : int {
    FLUID_GRADIENT_SCALE_FIRST = 0,       // u - (0.5*N) * (p[+1] - p[-1])
    FLUID_GRADIENT_DIFFERENCE_FIRST = 1,  // u - ((p[+1] - p[-1]) * N) * 0.5
};
// project_velocity's last loop: subtract the gradient of p from (u, v).
void fast_gradient_cells(int N, float* u, float* v, const float* p, FluidGradientOrder order,
                         const int* fluid_map);
// accumulate_source: x += dt*s over the whole grid, boundary ring included.
void fast_accumulate_source(int N, float* x, const float* s, float dt);
