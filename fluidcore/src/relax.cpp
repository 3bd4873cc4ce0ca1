// The relaxation's driver on this thread's path: fast_relax and the
// projection's fast_pressure.
//
// The driver copies x and x0 into the band layout once per relaxation (the
// projection's divergence writes them there itself), runs the sweeps there
// and copies x back. A sweep reads the wall cells and the interior, never the
// corners. A rule known to be data (plain_boundary, or the solver record's
// rule, see fluidcore.h) is applied inside the layout after every
// sweep but the last, by the same routine that applies it to a field; after
// the last the interior is copied out and the rule runs on x, which rewrites
// the whole ring from the final interior: the same field as applying the rule
// to x after every sweep. Where the rule allows it (sweep_waves_allowed), the
// sweeps run as one stream instead, each band's walls written as it ends, and
// the rule runs on x once at the end. On x the rule is the record's boundary
// function, or the rule itself where that is null (record_boundary). Any
// other rule may read and write any cell, so for it x is brought up to date
// after every sweep, the rule runs on x itself, and x is copied in again. The
// plain path, or a workspace that could not be had, runs the plain
// relaxation.
#include "path_table.h"
#include "workspace.h"

namespace fluid_internal {
namespace {

// The layout's cells for apply_rule_to: cell (i, j), rows 0..N+1, from the
// table of row starts, so that a wall cell costs no division.
struct LayoutCells {
    const FastLayout& L;
    float& at(int i, int j) { return layout_cell(L, i, j); }
    float& at_index(int k) { return at(k % (L.N + 2), k / (L.N + 2)); }
};

// The sweeps of a relaxation whose x and x0 are in the layout, x's ring
// included (as the rule leaves it, where there is a rule), then x copied out
// and the rule applied to it.
void relax_in_layout(const FluidSolver& solver, const FastKernels& k, const FastLayout& L,
                     const FluidRule* rule, BoundaryMode mode, float* x, float a, float c) {
    const int N = L.N;
    float inverse = 0.0f;
    if (!exact_reciprocal(c, &inverse)) inverse = 0.0f;
    if (rule != nullptr && sweep_waves_allowed(*rule, mode_rule(*rule, mode), N, L.W)) {
        // One stream of sweeps, each band's walls written as it ends.
        k.sweep(L, a, c, inverse, &mode_rule(*rule, mode), RELAX_SWEEPS);
        k.copy_out(L, L.x, x);
        record_boundary(solver, mode, x);
        return;
    }
    for (int sweep = 0; sweep < RELAX_SWEEPS; sweep++) {
        k.sweep(L, a, c, inverse, nullptr, 1);
        const bool last = sweep == RELAX_SWEEPS - 1;
        if (rule != nullptr && !last) {
            LayoutCells cells{L};
            apply_rule_to(*rule, N, mode, cells);
        } else {
            k.copy_out(L, L.x, x);
            record_boundary(solver, mode, x);
            if (!last) k.copy_in(L, x, L.x);
        }
    }
}

}  // namespace

void fast_relax(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0, float a,
                float c) {
    const int N = solver.N;
    const FastKernels& k = path_kernels();
    if (k.width == 0 || !workspace_for(N)) {
        plain_relax(solver, mode, x, x0, a, c);
        return;
    }
    check_rule_data(solver);
    const FastLayout L = layout_for(k.width);
    k.copy_in(L, x, L.x);
    k.copy_in(L, x0, L.x0);
    relax_in_layout(solver, k, L, rule_data(solver), mode, x, a, c);
}

// Where the rule is data, the divergence goes into the layout as it is
// computed and the rule is applied there (p's ring and cells, div's cells),
// which gives the same cells as div and p after their boundaries: the
// relaxation converts nothing in. Otherwise the steps as they stand.
void fast_pressure(const FluidSolver& solver, const float* u, const float* v, float* p, float* div,
                   const int* map) {
    const int N = solver.N;
    const FastKernels& k = path_kernels();
    const FluidRule* rule = rule_data(solver);
    if (k.width == 0 || rule == nullptr || !workspace_for(N)) {
        fast_divergence(N, u, v, p, div, map);
        record_boundary(solver, BOUNDARY_SCALAR, div);
        record_boundary(solver, BOUNDARY_SCALAR, p);
        fast_relax(solver, BOUNDARY_SCALAR, p, div, 1.0f, 4.0f);
        return;
    }
    check_rule_data(solver);
    const FastLayout L = layout_for(k.width);
    k.divergence_in(L, u, v, p, div, map);
    record_boundary(solver, BOUNDARY_SCALAR, div);
    record_boundary(solver, BOUNDARY_SCALAR, p);
    LayoutCells cells{L};
    apply_rule_to(*rule, N, BOUNDARY_SCALAR, cells);
    if (rule->N == N && mode_rule(*rule, BOUNDARY_SCALAR).cell_count > 0) {
        // Cell rules change div's interior too, which the sweeps read.
        FastLayout rhs = L;
        rhs.x = L.x0;
        LayoutCells rhs_cells{rhs};
        apply_rule_to(*rule, N, BOUNDARY_SCALAR, rhs_cells);
    }
    relax_in_layout(solver, k, L, rule, BOUNDARY_SCALAR, p, 1.0f, 4.0f);
}

}  // namespace fluid_internal
