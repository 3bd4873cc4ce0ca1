// fluidcore's internals shared by its own sources, its tests and the
// benchmark (which include it from the tree; it is not installed): the
// instruction-set paths and how to force one, the workspace's size, the plain
// loops, the dispatched cell loops and the checks of a checked build.
//
// Every loop computes each cell with exactly the operations, operand order
// and single-precision rounding of the plain loop; vector lanes only do
// several such cells at once, so results are equal bit for bit on every path
// (no fused multiply-add, no reassociation). The one thing not fixed is which
// NaN comes out where two different NaNs meet in an add: the plain loop leaves
// that to the compiler's choice of operand order too.
//
// The path is per thread: the most preferred one of path_table.h that this
// processor has (on x86-64 AVX-512F, else AVX2; in the WebAssembly build its
// 4-lane SIMD path; else the portable 16-lane layout), unless one is forced
// with fluid_use_path. FLUID_PATH_PLAIN runs
// the plain loops everywhere, the relaxation included: it is the reference
// the other paths are checked against, and never chosen by itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>

#include "fluidcore/fluidcore.h"

namespace fluid_internal {

// The paths of every target, so that each has one number and name
// everywhere (a build names the paths it lacks too, as the tests that skip
// them do); path_table.h holds the rows of those this build has.
enum FluidPath : int {
    FLUID_PATH_PLAIN = 0,
    FLUID_PATH_PORTABLE16 = 1,
    FLUID_PATH_AVX2 = 2,
    FLUID_PATH_AVX512 = 3,
    FLUID_PATH_WASM128 = 4,
};
// Every path, the plain loops first; then the vector paths alone, which the
// tests and the benchmark run one by one.
constexpr FluidPath FLUID_PATHS[] = {FLUID_PATH_PLAIN, FLUID_PATH_PORTABLE16, FLUID_PATH_AVX2,
                                     FLUID_PATH_AVX512, FLUID_PATH_WASM128};
constexpr std::span<const FluidPath> FLUID_VECTOR_PATHS{FLUID_PATHS + 1,
                                                        std::size(FLUID_PATHS) - 1};
// Each path's name, by its number.
constexpr const char* FLUID_PATH_NAMES[] = {"plain", "portable16", "avx2", "avx512", "wasm128"};
static_assert(std::size(FLUID_PATH_NAMES) == std::size(FLUID_PATHS));

// True when this build has the path (a row in path_table.h), whether or not
// this processor can run it: plain and portable16 always, the AVX2 and
// AVX-512 paths on x86-64, the WebAssembly SIMD path in the WebAssembly
// build only.
bool fluid_path_built(FluidPath path);
// True when this build has the path and this processor can run it.
bool fluid_path_available(FluidPath path);
// Makes every routine on this thread use `path`. Returns false, and changes
// nothing, when the path is not available.
bool fluid_use_path(FluidPath path);
FluidPath fluid_path_in_use();
// The path's name in FLUID_PATH_NAMES, whether or not this build has it
// ("plain", "portable16", "avx2", "avx512", "wasm128"); "unknown" for a
// number that is no path.
const char* fluid_path_name(FluidPath path);

// For the tests of the threaded steps: with true, every step of this thread
// that runs parts runs as many as the count in force allows, even where the
// small-grid rules would run fewer (relax.cpp), so that every way of cutting
// work is met on small grids too. False (the default) puts the rules back.
void fluid_use_every_thread(bool on);

// Bytes the workspace for grid size N takes (one allocation, workspace.cpp).
std::size_t fluid_workspace_bytes(int N);
// N of this thread's workspace, or 0 when there is none.
int fluid_reserved_n();

// Operand order of the gradient subtraction; the two round differently where
// a product overflows or is subnormal, so each projection keeps its own.
enum FluidGradientOrder : int {
    FLUID_GRADIENT_SCALE_FIRST = 0,       // u - (0.5*N) * (p[+1] - p[-1])
    FLUID_GRADIENT_DIFFERENCE_FIRST = 1,  // u - ((p[+1] - p[-1]) * N) * 0.5
};

// ---- The plain loops (plain.cpp): the definition of every loop ----
//
// The cell loops cover the interior only (no boundary rule); `map` is a cell
// map laid out like a field: a cell is computed when its entry is 0 and left
// untouched otherwise; null means every cell.
void plain_accumulate(int N, float* x, const float* s, float dt);
void plain_relax(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0, float a,
                 float c);
void plain_advect(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                  const int* map);
void plain_divergence(int N, const float* u, const float* v, float* p, float* div, const int* map);
void plain_gradient(int N, float* u, float* v, const float* p, FluidGradientOrder order,
                    const int* map);

// True when c is plus or minus a power of two whose reciprocal is a float
// (a normal c with no mantissa bits), and then *inverse = 1/c, exactly. For
// such c, x * (1/c) and x / c are one rounding of the same real number, so
// they have the same bits for every float x, subnormals, infinities and NaN
// included; a multiply is several times cheaper than a divide.
inline bool exact_reciprocal(float c, float* inverse) {
    const uint32_t bits = std::bit_cast<uint32_t>(c);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    if ((bits & 0x7FFFFF) != 0 || exponent == 0 || exponent == 0xFF) return false;
    *inverse = 1.0f / c;
    return true;
}

// ---- The same loops on this thread's path (path_table.cpp; the
// relaxation's driver and fast_pressure in relax.cpp) ----
void fast_accumulate(int N, float* x, const float* s, float dt);
void fast_relax(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0, float a,
                float c);
void fast_advect(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                 const int* map);
void fast_divergence(int N, const float* u, const float* v, float* p, float* div, const int* map);
void fast_gradient(int N, float* u, float* v, const float* p, FluidGradientOrder order,
                   const int* map);
// The projection's divergence, the boundaries of div and p, and p's
// relaxation (from p = 0 where map allows).
void fast_pressure(const FluidSolver& solver, const float* u, const float* v, float* p, float* div,
                   const int* map);

// The data solver.boundary is known to apply: solver.rule where it is set,
// plain_boundary's own for plain_boundary; null for any other boundary,
// which the relaxation calls on the field after every sweep.
inline const FluidRule* rule_data(const FluidSolver& solver) {
    if (solver.rule != nullptr) return solver.rule;
    return solver.boundary == plain_boundary ? &FLUID_PLAIN_RULE : nullptr;
}

// ---- Public routines as the library's other files call them ----
//
// A call from one of fluidcore's files to a public routine defined in another
// goes to the routine's twin here, which has hidden visibility: the call
// binds inside the library, so a shared libfluidcore's own calls take no PLT
// entry and a routine preloaded (LD_PRELOAD) under a public name does not
// replace them. Each twin sits in its routine's file and only calls it, a
// call that binds directly there (-fno-semantic-interposition).
// accumulate_source's twin is fast_accumulate, which is all it does.
// apply_rule's twin (grid.cpp), and fluid_check_rule's (check.cpp).
void rule_on_field(const FluidRule& rule, int N, BoundaryMode mode, float* x);
const char* rule_fault(const FluidRule& rule, int N);

// The record's boundary on x: solver.boundary, or where that is null
// apply_rule with *solver.rule. One branch per call, none per cell.
inline void record_boundary(const FluidSolver& solver, BoundaryMode mode, float* x) {
    if (solver.boundary != nullptr)
        solver.boundary(solver.N, mode, x);
    else
        rule_on_field(*solver.rule, solver.N, mode, x);
}

// ---- Checks (check.cpp), compiled into the cycle only with FLUIDCORE_CHECKS ----
#if defined(FLUIDCORE_CHECKS)
constexpr bool FLUID_CHECKS = true;
#else
constexpr bool FLUID_CHECKS = false;
#endif

// A field argument of a step and its name in the message.
struct NamedField {
    const char* name;
    const void* field;
};
// What a step calls through the solver record besides its boundary, as bits.
enum CheckedRoutines : unsigned {
    CHECK_ADVECT = 1,
    CHECK_PROJECT = 2,
};

// Prints "fluidcore: <routine>: <fault>" on stderr and aborts.
[[noreturn]] void fluid_stop(const char* routine, const char* fault);
// Stops unless N is in 1..FLUID_MAX_N, solver.boundary or solver.rule and
// the routines named in `routines` are set, every field is not null,
// solver.rule (if set) passes fluid_check_rule, and solver.fluid_map agrees
// with it (check_map_matches_rule).
void check_step(const char* routine, const FluidSolver& solver, unsigned routines,
                std::initializer_list<NamedField> fields);
// Stops unless map (called map_name in the message) and solver.rule were
// built from the same map, as fluidcore.h's Checks section says; nothing to
// check where either is null or the rule has no cell rules for solver.N.
// Call it after check_step has found the rule sound.
void check_map_matches_rule(const char* routine, const FluidSolver& solver, const int* map,
                            const char* map_name);
// Stops unless solver.boundary (set) gives rule's bits on every cell, in every
// mode, of a scratch field at solver.N (scratch and scratch2 hold
// field_cells(N) floats each); checked once per thread for each boundary,
// rule and N in turn. True when it used the scratch fields.
bool check_rule_matches_boundary(const FluidSolver& solver, const FluidRule& rule, float* scratch,
                                 float* scratch2);

// The rule of a field's mode.
inline const FluidModeRule& mode_rule(const FluidRule& rule, BoundaryMode mode) {
    return rule.modes[mode == BOUNDARY_VEL_X || mode == BOUNDARY_VEL_Y ? mode : 0];
}

// The one routine that applies a wall kind: dst(k) from src(k) for k =
// first..last, the kind chosen once. Always inlined, so that it is compiled
// in the instruction set of whatever calls it: a call from 512-bit code into
// code built for the baseline measured several times slower.
template <class Dst, class Src>
__attribute__((always_inline)) inline void fill_wall(const FluidWall& w, int first, int last,
                                                     Dst dst, Src src) {
    switch (w.kind) {
        case FLUID_WALL_NEGATE:
            for (int k = first; k <= last; k++) dst(k) = -src(k);
            break;
        case FLUID_WALL_CONSTANT:
            for (int k = first; k <= last; k++) dst(k) = w.value;
            break;
        case FLUID_WALL_SCALE:
            for (int k = first; k <= last; k++) dst(k) = w.value * src(k);
            break;
        default:
            for (int k = first; k <= last; k++) dst(k) = src(k);
    }
}

// One cell rule through an accessor like apply_rule_to's: it writes c.cell
// and reads c.cell (negate), c.from[0] (negated from) or c.from[0..count-1]
// (mean of).
template <class Cells>
void apply_cell_rule(const FluidCellRule& c, Cells& x) {
    float& cell = x.at_index(c.cell);
    if (c.kind == FLUID_CELL_NEGATE) {
        cell = -cell;
    } else if (c.kind == FLUID_CELL_NEGATED_FROM) {
        cell = -x.at_index(c.from[0]);
    } else {
        float sum = 0.0f;
        for (int f = 0; f < c.count; f++) sum = sum + x.at_index(c.from[f]);
        cell = sum / static_cast<float>(c.count);
    }
}

// apply_rule through an accessor with float& at(int i, int j) and
// float& at_index(int k), so that one routine serves the field and the
// relaxation's layout. The walls, each cell from an interior cell (so their
// order does not matter); the corners from the walls; then the cell rules in
// order, each reading the values written before it.
template <class Cells>
void apply_rule_to(const FluidRule& rule, int N, BoundaryMode mode, Cells& x) {
    const FluidModeRule& m = mode_rule(rule, mode);
    const int left_from = m.left.far_side ? N : 1, right_from = m.right.far_side ? 1 : N;
    const int bottom_from = m.bottom.far_side ? N : 1, top_from = m.top.far_side ? 1 : N;
    fill_wall(m.left, 1, N, [&](int k) -> float& { return x.at(0, k); },
              [&](int k) { return x.at(left_from, k); });
    fill_wall(m.right, 1, N, [&](int k) -> float& { return x.at(N + 1, k); },
              [&](int k) { return x.at(right_from, k); });
    fill_wall(m.bottom, 1, N, [&](int k) -> float& { return x.at(k, 0); },
              [&](int k) { return x.at(k, bottom_from); });
    fill_wall(m.top, 1, N, [&](int k) -> float& { return x.at(k, N + 1); },
              [&](int k) { return x.at(k, top_from); });
    x.at(0, 0) = 0.5f * (x.at(0, 1) + x.at(1, 0));
    x.at(0, N + 1) = 0.5f * (x.at(1, N + 1) + x.at(0, N));
    x.at(N + 1, 0) = 0.5f * (x.at(N + 1, 1) + x.at(N, 0));
    x.at(N + 1, N + 1) = 0.5f * (x.at(N + 1, N) + x.at(N, N + 1));
    if (rule.N != N) return;
    for (int n = 0; n < m.cell_count; n++) apply_cell_rule(m.cells[n], x);
}

}  // namespace fluid_internal
