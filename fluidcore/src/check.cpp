// What fluidcore checks of its input: fluid_check_rule, always there, and
// the checks of a step, which the routines call only in a build with
// FLUIDCORE_CHECKS (fluid_internal.h). A fault stops the process with one
// line on stderr; nothing here allocates.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fluid_internal.h"

namespace {

// The calling thread's last message of fluid_check_rule.
thread_local char message[256];

// The attribute has the compiler check the arguments against the format string; it sits on a
// separate declaration because GCC rejects it after the declarator of a definition.
const char* say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into the thread's one buffer and returns it, so a returned message lasts only until the
// same thread's next call. Text past 255 characters is cut off.
const char* say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    return message;
}

bool known_wall(FluidWallKind kind) {
    return kind == FLUID_WALL_COPY || kind == FLUID_WALL_NEGATE || kind == FLUID_WALL_CONSTANT ||
           kind == FLUID_WALL_SCALE;
}

// The sign is tested before the cast, so only a non-negative index is compared with the unsigned
// cell count.
bool in_grid(int k, int N) { return k >= 0 && static_cast<std::size_t>(k) < field_cells(N); }

// The first fault of one mode's rule on grid size N, or null.
const char* mode_fault(const FluidRule& rule, int m, int N) {
    const FluidModeRule& mode = rule.modes[m];
    const FluidWall* walls[] = {&mode.left, &mode.right, &mode.bottom, &mode.top};
    const char* wall_names[] = {"left", "right", "bottom", "top"};
    for (int w = 0; w < 4; w++)
        if (!known_wall(walls[w]->kind))
            return say("mode %d, %s wall: unknown kind %d", m, wall_names[w],
                       static_cast<int>(walls[w]->kind));
    if (mode.cell_count < 0) return say("mode %d: cell_count is %d", m, mode.cell_count);
    // With no cell rules, neither cells nor rule.N is looked at: a rule made of walls alone passes
    // for any grid size.
    if (mode.cell_count == 0) return nullptr;
    if (mode.cells == nullptr)
        return say("mode %d: cells is null for %d cell rules", m, mode.cell_count);
    // Cell indices are flat, so the same number names another cell on a grid with a different row
    // length.
    if (rule.N != N)
        return say("mode %d: the cell rules were made for N = %d, not %d", m, rule.N, N);
    const int side = N + 2;
    for (int n = 0; n < mode.cell_count; n++) {
        const FluidCellRule& c = mode.cells[n];
        if (c.kind != FLUID_CELL_NEGATE && c.kind != FLUID_CELL_NEGATED_FROM &&
            c.kind != FLUID_CELL_MEAN_OF)
            return say("mode %d, cell rule %d: unknown kind %d", m, n, static_cast<int>(c.kind));
        // Range comes before position: the split below into column and row means something only
        // for an index inside the grid.
        if (!in_grid(c.cell, N))
            return say("mode %d, cell rule %d: cell %d is outside the grid of %zu cells", m, n,
                       c.cell, field_cells(N));
        // For N = 4 a row has 6 cells: cell 14 is (2, 2) and passes, while cell 6 is (0, 1), on
        // the border, and is refused.
        const int i = c.cell % side, j = c.cell / side;
        if (i < 1 || i > N || j < 1 || j > N)
            return say("mode %d, cell rule %d: cell %d is (%d, %d), not an interior cell", m, n,
                       c.cell, i, j);
        // Stays 0 for FLUID_CELL_NEGATE, whose from entries are then not examined.
        int sources = 0;
        if (c.kind == FLUID_CELL_NEGATED_FROM) sources = 1;
        if (c.kind == FLUID_CELL_MEAN_OF) {
            // Checked before use, as count bounds the loop over from below.
            if (c.count < 1 || c.count > 4)
                return say("mode %d, cell rule %d: count %d is outside 1..4", m, n, c.count);
            sources = c.count;
        }
        // Sources need only lie in the grid; unlike the written cell, they may be border cells.
        for (int f = 0; f < sources; f++)
            if (!in_grid(c.from[f], N))
                return say("mode %d, cell rule %d: from[%d] = %d is outside the grid of %zu cells",
                           m, n, f, c.from[f], field_cells(N));
    }
    return nullptr;
}

// Values that tell every wall and cell kind apart: no two cells alike, no
// zero, both signs.
float probe_value(std::size_t k) {
    // Multiples of 1/8 up to 127.625, all exact in a float. Cell 0 gets 0.125 and cell 1 gets
    // -0.25.
    const float v = static_cast<float>(k % 1021 + 1) * 0.125f;
    return k % 2 == 0 ? v : -v;
}

}  // namespace

const char* fluid_check_rule(const FluidRule& rule, int N) {
    // N is settled first because the mode checks compute the row length and the cell count from
    // it.
    if (N < 1 || N > FLUID_MAX_N) return say("N is %d, outside 1..%d", N, FLUID_MAX_N);
    for (int m = 0; m < 3; m++)
        if (const char* fault = mode_fault(rule, m, N)) return fault;
    return nullptr;
}

namespace fluid_internal {

const char* rule_fault(const FluidRule& rule, int N) { return fluid_check_rule(rule, N); }

// Does not return, so callers carry on after it as if the fault were absent. The flush comes first
// because abort need not write out buffered output.
void fluid_stop(const char* routine, const char* fault) {
    std::fprintf(stderr, "fluidcore: %s: %s\n", routine, fault);
    std::fflush(stderr);
    std::abort();
}

// Tests run from cheap to dependent: N, then the pointers, then the rule, then the map against the
// rule. The first fault ends the process.
void check_step(const char* routine, const FluidSolver& solver, unsigned routines,
                std::initializer_list<NamedField> fields) {
    // Larger than the 256-byte message of fluid_check_rule, leaving room for the prefix put before
    // it.
    char fault[320];
    if (solver.N < 1 || solver.N > FLUID_MAX_N) {
        std::snprintf(fault, sizeof fault, "N is %d, outside 1..%d", solver.N, FLUID_MAX_N);
        fluid_stop(routine, fault);
    }
    if (solver.boundary == nullptr && solver.rule == nullptr)
        fluid_stop(routine, "solver.boundary and solver.rule are both null");
    // routines is a set of bits; a solver pointer is required only when its bit is set.
    if ((routines & CHECK_ADVECT) && solver.advect == nullptr)
        fluid_stop(routine, "solver.advect is null");
    if ((routines & CHECK_PROJECT) && solver.project == nullptr)
        fluid_stop(routine, "solver.project is null");
    for (const NamedField& f : fields)
        if (f.field == nullptr) {
            std::snprintf(fault, sizeof fault, "field %s is null", f.name);
            fluid_stop(routine, fault);
        }
    if (solver.rule != nullptr)
        if (const char* rule_fault = fluid_check_rule(*solver.rule, solver.N)) {
            std::snprintf(fault, sizeof fault, "solver.rule: %s", rule_fault);
            fluid_stop(routine, fault);
        }
    // Must follow the rule check, since the comparison indexes the map with the rule's cells
    // without testing their range.
    check_map_matches_rule(routine, solver, solver.fluid_map, "solver.fluid_map");
}

// In the map 0 means fluid and anything else solid. Cells a rule writes must be solid, and
// interior cells it reads must be fluid. Without a map, a rule or a matching N there is nothing to
// compare, and it returns quietly.
void check_map_matches_rule(const char* routine, const FluidSolver& solver, const int* map,
                            const char* map_name) {
    const int N = solver.N;
    if (map == nullptr || solver.rule == nullptr || solver.rule->N != N) return;
    const int side = N + 2;
    const auto interior = [&](int k) {
        const int i = k % side, j = k / side;
        return i >= 1 && i <= N && j >= 1 && j <= N;
    };
    // Here k is the cell in conflict, which can be a source rather than the cell the rule writes.
    const auto stop = [&](int k, int m, int n, const char* what) {
        char fault[320];
        std::snprintf(fault, sizeof fault,
                      "%s and solver.rule were built from different maps: cell (%d, %d): mode "
                      "%d, cell rule %d %s",
                      map_name, k % side, k / side, m, n, what);
        fluid_stop(routine, fault);
    };
    for (int m = 0; m < 3; m++) {
        const FluidModeRule& mode = solver.rule->modes[m];
        for (int n = 0; n < mode.cell_count; n++) {
            const FluidCellRule& c = mode.cells[n];
            if (map[c.cell] == 0) stop(c.cell, m, n, "writes it, and the map calls it fluid");
            const int sources = c.kind == FLUID_CELL_NEGATED_FROM ? 1
                                : c.kind == FLUID_CELL_MEAN_OF    ? c.count
                                                                  : 0;
            // Border sources are skipped, whatever the map holds for them.
            for (int f = 0; f < sources; f++)
                if (interior(c.from[f]) && map[c.from[f]] != 0)
                    stop(c.from[f], m, n, "reads it as fluid, and the map calls it solid");
        }
    }
}

// Returns true if it ran the comparison, overwriting both scratch fields, and false if this
// thread's last passed comparison had the same key.
bool check_rule_matches_boundary(const FluidSolver& solver, const FluidRule& rule, float* scratch,
                                 float* scratch2) {
    struct Checked {
        BoundaryRule boundary;
        const FluidRule* rule;
        int N;
    };
    // The key is the boundary function, the rule's address and N; the rule's contents are not part
    // of it. Being per thread, it needs no lock.
    thread_local Checked last = {nullptr, nullptr, 0};
    const int N = solver.N;
    if (last.boundary == solver.boundary && last.rule == &rule && last.N == N) return false;
    const std::size_t cells = field_cells(N);
    for (BoundaryMode mode : {BOUNDARY_SCALAR, BOUNDARY_VEL_X, BOUNDARY_VEL_Y}) {
        // Refilled for each mode, because the previous pass changed both fields; the two sides
        // must start from identical values.
        for (std::size_t k = 0; k < cells; k++) scratch[k] = scratch2[k] = probe_value(k);
        solver.boundary(N, mode, scratch);
        rule_on_field(rule, N, mode, scratch2);
        for (std::size_t k = 0; k < cells; k++) {
            // Compares bits, not values: 0.0 and -0.0 count as different, while identical NaNs
            // count as equal.
            if (std::memcmp(&scratch[k], &scratch2[k], sizeof(float)) == 0) continue;
            char fault[320];
            std::snprintf(fault, sizeof fault,
                          "solver.boundary does not give solver.rule's bits: mode %d, cell (%d, "
                          "%d) is %g where the rule gives %g",
                          static_cast<int>(mode), static_cast<int>(k % (N + 2)),
                          static_cast<int>(k / (N + 2)), static_cast<double>(scratch[k]),
                          static_cast<double>(scratch2[k]));
            fluid_stop("relax_linear", fault);
        }
    }
    // Reached only once all three modes agree, so a mismatch is never remembered as passed.
    last = {solver.boundary, &rule, N};
    return true;
}

}  // namespace fluid_internal
