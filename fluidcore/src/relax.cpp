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
//
// With more than one thread in force (threads.h), the conversions are cut
// into bands over the threads, and the sweeps of a rule that is data run as
// a pipeline: sweep k on part k mod n, each band starting only when the
// sweep before has gone far enough (below, "The pipeline"). A far bottom or
// top wall, or a rule that is only a function, keeps the one-thread sweeps.
#include <algorithm>

#include "path_table.h"
#include "threads.h"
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

// ---- How many parts ----
//
// Measured on this machine (a 15-core AMD EPYC virtual machine, AVX-512
// path, pinned with taskset -c 0-13, otherwise idle), the relaxation alone,
// microseconds, the best of three medians of 15, over two runs:
//                  1 thread   2      3      4      6      8      14
//   groups of 8 (the kernel's own) in the pipeline:
//   N = 256        145-150    125-297 122-274 128-280 229-331 225-305 291-596
//   N = 512        605-958    393-966 373-792 707-822 751-927 750-988 772-1083
//   N = 1024       2440-2890  1280-3890 913-2430 750-2280 1860-2040 1720-2170 1880-2260
//   groups of 2:
//   N = 256        144-160    165-271 118-219 159-176 136-170 151-171 158-172
//   N = 512        683-745    593-1100 413-801 510-617 469-561 417-457 427-815
//   N = 1024       2590-2980  2260-3090 2140-3320 1640-1830 1480-1900 1340-1910 1340-1680
// The spread between runs of the same binary is the machine's: one thread's
// figures hold still, while the handing of bands from core to core swings
// by up to 2x. With the kernel's groups of 8 bands a sweep starts a group
// only once the sweep before has ended the band above it, the first band
// of its next group: about two groups' time, out of B/8 groups per sweep
// (N = 1024 has 64 bands at 16 lanes, so 8 groups), which leaves little to
// overlap. Groups of 2 bands make that lag a quarter as long, at the cost
// of fewer bands in flight on each thread; they paid from four threads up,
// at N >= 512, and never below; more than eight threads did not pay. So
// the pipeline runs groups of 2, on 4 to 8 parts, from N = 512, and the
// sweeps stay on one thread otherwise. The conversions: one part below
// N = 512 or four threads (split, they lost inside whole cycles there, as
// the row loops did: path_table.h), then one per 128 rows up to four.
constexpr int PIPELINE_GROUP = 2;

// Parts for a conversion (copy in, copy out, divergence into the layout).
int conversion_parts(int N, int bands) {
    const int threads = threads_in_force();
    if (threads <= 1) return 1;
    if (every_thread_forced()) return std::min(threads, bands + 2);
    if (N < 512 || threads < 4) return 1;
    return std::min({threads, N / 128, 4});
}

// Parts for the pipelined sweeps.
int sweep_parts(int N, int bands) {
    const int threads = threads_in_force();
    if (threads <= 1) return 1;
    if (every_thread_forced()) return std::min(threads, RELAX_SWEEPS);
    if (bands < 2 || N < 512 || threads < 4) return 1;
    return std::min(threads, 8);
}

// ---- The conversions by bands ----

struct Conversion {
    const FastKernels& k;
    const FastLayout& L;
    const float* x;   // copy in: x and x0; copy out: x
    const float* x0;  // copy in only; null for one field
    float* out;       // copy out's field
    const float *u, *v;
    float *p, *div;
    const int* map;
};

// Bands first..last cut into `parts` runs of as equal a size as they allow.
void part_bands(int first, int last, int part, int parts, int* from, int* to) {
    const int count = last - first + 1;
    *from = first + static_cast<int>(static_cast<long>(count) * part / parts);
    *to = first + static_cast<int>(static_cast<long>(count) * (part + 1) / parts) - 1;
}

void copy_in_part(void* context, int part, int parts) {
    const Conversion& c = *static_cast<const Conversion*>(context);
    int from, to;
    part_bands(-1, c.L.bands, part, parts, &from, &to);
    if (from > to) return;
    c.k.copy_in(c.L, c.x, c.L.x, from, to);
    if (c.x0 != nullptr) c.k.copy_in(c.L, c.x0, c.L.x0, from, to);
}

void copy_out_part(void* context, int part, int parts) {
    const Conversion& c = *static_cast<const Conversion*>(context);
    int from, to;
    part_bands(0, c.L.bands - 1, part, parts, &from, &to);
    if (from <= to) c.k.copy_out(c.L, c.L.x, c.out, from, to);
}

void divergence_in_part(void* context, int part, int parts) {
    const Conversion& c = *static_cast<const Conversion*>(context);
    int from, to;
    part_bands(0, c.L.bands - 1, part, parts, &from, &to);
    if (from <= to) c.k.divergence_in(c.L, c.u, c.v, c.p, c.div, c.map, from, to);
}

// x (and x0 where not null) into the layout, every band.
void copy_in(const FastKernels& k, const FastLayout& L, const float* x, const float* x0) {
    const int parts = conversion_parts(L.N, L.bands);
    if (parts <= 1) {
        k.copy_in(L, x, L.x, -1, L.bands);
        if (x0 != nullptr) k.copy_in(L, x0, L.x0, -1, L.bands);
        return;
    }
    Conversion c{k, L, x, x0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    run_parts(parts, copy_in_part, &c);
}

void copy_out(const FastKernels& k, const FastLayout& L, float* x) {
    const int parts = conversion_parts(L.N, L.bands);
    if (parts <= 1) {
        k.copy_out(L, L.x, x, 0, L.bands - 1);
        return;
    }
    Conversion c{k, L, nullptr, nullptr, x, nullptr, nullptr, nullptr, nullptr, nullptr};
    run_parts(parts, copy_out_part, &c);
}

void divergence_in(const FastKernels& k, const FastLayout& L, const float* u, const float* v,
                   float* p, float* div, const int* map) {
    const int parts = conversion_parts(L.N, L.bands);
    if (parts <= 1) {
        k.divergence_in(L, u, v, p, div, map, 0, L.bands - 1);
        return;
    }
    Conversion c{k, L, nullptr, nullptr, nullptr, u, v, p, div, map};
    run_parts(parts, divergence_in_part, &c);
}

// ---- The pipeline ----
//
// Sweep k runs on part k mod n with the one-sweep kernel and a pace. In the
// band layout, sweep k's band b reads band b-1 of its own sweep (new), its
// own band's old values and walls, and band b+1 as sweep k-1 left it (row 0,
// the bottom wall, for band 0; row N+1, the top wall, for the last band).
// So band b of sweep k starts once sweep k-1 has finished band b+1 (the last
// band, for the last band) together with its walls, which sweep k-1 writes
// as each band ends, before it reports the band (the bottom wall comes with
// band 0, the top wall with the last band, left and right walls with their
// rows' band, near or far, since both of a row's sides are in its band).
// Then every value band b reads is the one the serial order reads: bands
// b-1.. of sweep k-1 are final (bands end in order), band b+1's is final,
// and band b of sweep k-1 has been read for the last time (by sweep k-1's
// band b+1, which has ended; band b-1 read it before). Nothing runs the
// other way: sweep k-1 never waits on sweep k, so the lowest sweep not done
// always runs (its part has done its earlier sweeps) and no part waits
// forever. A part of sweep k+n waits on sweep k+n-1 only, so a sweep two
// apart is ordered through the one between. A far bottom or top wall reads
// the far row, which would make band 0 wait for the whole of sweep k-1: such
// a rule keeps the one-thread sweeps. The lag this gives between sweeps is
// about two bands' time where band b+1 is the first of the next group of
// the kernel (it starts when band 0 of the group before has ended), one
// band's time elsewhere; the pipeline asks for groups of PIPELINE_GROUP
// bands, so that this lag is short (above).
//
// Progress: part p's word holds k*B + the number of bands of sweep k it has
// finished (B bands per sweep), so that it only grows over the part's
// sweeps; a wait for sweep k-1's band b is for k-1's part's word to reach
// (k-1)*B + b + 1. Release on publish, acquire in the wait.
//
// Cell rules (rule data with cells for this N): between sweeps apply_rule_to
// runs the walls, then the corners (from the walls), then the cell rules in
// list order. Here sweep k-1's part writes the walls per band as above and
// the corners with band 0 (those of row 0) and the last band (those of row
// N+1), before it reports that band. The cell rules between sweeps k-1 and
// k are applied by sweep k's own part, in list order, as a prefix: before
// its band b starts, every rule that band b may meet. A rule writing a cell
// in band c's rows (row 0 counts as band 0, row N+1 as the last band)
// and reading sources in bands s:
//   - may run once sweep k-1 has finished band max(c + 1, s...), the last
//     band at most: sweep k-1 then reads its cell no more (bands c-1..c+1
//     read it) and its sources are final, walls and corners included, which
//     are written before any band's report; every rule before it in the
//     list has run (the prefix);
//   - must have run before sweep k's band min(c - 1, s...) (at least 0)
//     starts: sweep k reads the cell first in band c-1, rewrites a source
//     first in band s (a wall source when band s ends).
// band_table()[b] holds one past the last rule whose second band is <= b,
// so before band b every rule below that runs, after waiting for its first
// band. Rules still waiting lie above band b + 1 in their cells and above b
// in their sources, so they touch nothing that a part of another sweep
// touches meanwhile. The obstacle rules' order (columns outer, rows inner)
// makes each column's rules wait for the obstacle's top band + 1, so sweep
// k lags by about the obstacle's height plus two bands there.
// The last sweep writes no walls: the rule then runs on x after copy_out.

struct Pipeline {
    const FastKernels* k;
    const FastLayout* L;
    float a, c, inverse;
    const FluidModeRule* walls;  // the rule's mode: walls per band
    const FluidModeRule* cells;  // the same where its cell rules apply; else null
    const int* table;            // the owner's band_table() where there are cells
    int parts;
    Progress progress[RELAX_SWEEPS];  // per part
};

// One part's place in the pipeline: its sweep and how many of the cell
// rules before that sweep it has applied.
struct PartPace {
    Pipeline* pipeline;
    int sweep;
    int applied;
    SweepPace pace;
};

// Band of row j for the cell rules (row 0 with band 0, row N+1 with the last).
inline int rule_band(const FastLayout& L, int j) {
    if (j <= 1) return 0;
    const int b = (j - 1) / L.W;
    return b < L.bands ? b : L.bands - 1;
}

inline int cell_band(const FastLayout& L, int k) { return rule_band(L, k / (L.N + 2)); }

// The two bands of a cell rule (above): after which of sweep k-1's it may
// run, and before which of sweep k's it must.
void rule_bands(const FastLayout& L, const FluidCellRule& r, int* ready, int* needed) {
    const int c = cell_band(L, r.cell);
    int after = c + 1, before = c - 1;
    const int sources = r.kind == FLUID_CELL_NEGATE ? 0 : r.kind == FLUID_CELL_NEGATED_FROM ? 1
                                                                                            : r.count;
    for (int f = 0; f < sources; f++) {
        const int s = cell_band(L, r.from[f]);
        after = std::max(after, s);
        before = std::min(before, s);
    }
    *ready = std::min(after, L.bands - 1);
    *needed = std::max(before, 0);
}

// band_table()[b] for each band b (see above).
void fill_rule_table(const FastLayout& L, const FluidModeRule& m, int* table) {
    for (int b = 0; b < L.bands; b++) table[b] = 0;
    for (int n = 0; n < m.cell_count; n++) {
        int ready, needed;
        rule_bands(L, m.cells[n], &ready, &needed);
        table[needed] = n + 1;
    }
    for (int b = 1; b < L.bands; b++) table[b] = std::max(table[b], table[b - 1]);
}

void wait_for_band(Pipeline& p, int sweep, int band) {
    const int B = p.L->bands;
    wait_for_at_least(p.progress[sweep % p.parts], sweep * B + band + 1);
}

void band_may_start(void* context, int b) {
    PartPace& s = *static_cast<PartPace*>(context);
    Pipeline& p = *s.pipeline;
    if (s.sweep == 0) return;
    const FastLayout& L = *p.L;
    if (p.cells != nullptr) {
        const int* table = p.table;  // the owner's: a worker has no workspace
        LayoutCells cells{L};
        while (s.applied < table[b]) {
            const FluidCellRule& r = p.cells->cells[s.applied];
            int ready, needed;
            rule_bands(L, r, &ready, &needed);
            wait_for_band(p, s.sweep - 1, ready);
            apply_cell_rule(r, cells);
            s.applied++;
        }
    }
    wait_for_band(p, s.sweep - 1, std::min(b + 1, L.bands - 1));
}

void band_has_ended(void* context, int b) {
    PartPace& s = *static_cast<PartPace*>(context);
    Pipeline& p = *s.pipeline;
    const FastLayout& L = *p.L;
    const int N = L.N;
    if (p.cells != nullptr && s.sweep < RELAX_SWEEPS - 1) {
        // The corners as apply_rule_to makes them, from the walls.
        LayoutCells x{L};
        if (b == 0) {
            x.at(0, 0) = 0.5f * (x.at(0, 1) + x.at(1, 0));
            x.at(N + 1, 0) = 0.5f * (x.at(N + 1, 1) + x.at(N, 0));
        }
        if (b == L.bands - 1) {
            x.at(0, N + 1) = 0.5f * (x.at(1, N + 1) + x.at(0, N));
            x.at(N + 1, N + 1) = 0.5f * (x.at(N + 1, N) + x.at(N, N + 1));
        }
    }
    publish(p.progress[s.sweep % p.parts], s.sweep * L.bands + b + 1);
}

void run_sweeps(void* context, int part, int parts) {
    Pipeline& p = *static_cast<Pipeline*>(context);
    PartPace s{&p, 0, 0, {band_may_start, band_has_ended, nullptr, PIPELINE_GROUP}};
    s.pace.context = &s;
    for (int sweep = part; sweep < RELAX_SWEEPS; sweep += parts) {
        s.sweep = sweep, s.applied = 0;
        const bool last = sweep == RELAX_SWEEPS - 1;
        p.k->sweep(*p.L, p.a, p.c, p.inverse, last ? nullptr : p.walls, 1, &s.pace);
    }
}

// The sweeps over `parts` parts, where the rule allows them (true), else
// nothing (false).
bool pipelined_sweeps(const FastKernels& k, const FastLayout& L, const FluidRule* rule,
                      BoundaryMode mode, float a, float c, float inverse) {
    if (rule == nullptr) return false;
    const FluidModeRule& m = mode_rule(*rule, mode);
    if (m.bottom.far_side || m.top.far_side) return false;
    int parts = sweep_parts(L.N, L.bands);
    if (parts <= 1) return false;
    parts = parts_at_once(parts);
    if (parts <= 1) return false;
    const bool cells = rule->N == L.N && m.cell_count > 0;
    Pipeline p{&k, &L, a, c, inverse, &m, cells ? &m : nullptr, band_table(), parts, {}};
    for (Progress& q : p.progress) q.word.store(-1, std::memory_order_relaxed);
    if (cells) fill_rule_table(L, m, band_table());
    run_parts(parts, run_sweeps, &p);
    return true;
}

// The sweeps of a relaxation whose x and x0 are in the layout, x's ring
// included (as the rule leaves it, where there is a rule), then x copied out
// and the rule applied to it.
void relax_in_layout(const FluidSolver& solver, const FastKernels& k, const FastLayout& L,
                     const FluidRule* rule, BoundaryMode mode, float* x, float a, float c) {
    const int N = L.N;
    float inverse = 0.0f;
    if (!exact_reciprocal(c, &inverse)) inverse = 0.0f;
    if (threads_in_force() > 1 && pipelined_sweeps(k, L, rule, mode, a, c, inverse)) {
        copy_out(k, L, x);
        record_boundary(solver, mode, x);
        return;
    }
    if (rule != nullptr && sweep_waves_allowed(*rule, mode_rule(*rule, mode), N, L.W)) {
        // One stream of sweeps, each band's walls written as it ends.
        k.sweep(L, a, c, inverse, &mode_rule(*rule, mode), RELAX_SWEEPS, nullptr);
        copy_out(k, L, x);
        record_boundary(solver, mode, x);
        return;
    }
    for (int sweep = 0; sweep < RELAX_SWEEPS; sweep++) {
        k.sweep(L, a, c, inverse, nullptr, 1, nullptr);
        const bool last = sweep == RELAX_SWEEPS - 1;
        if (rule != nullptr && !last) {
            LayoutCells cells{L};
            apply_rule_to(*rule, N, mode, cells);
        } else {
            copy_out(k, L, x);
            record_boundary(solver, mode, x);
            if (!last) copy_in(k, L, x, nullptr);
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
    copy_in(k, L, x, x0);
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
    divergence_in(k, L, u, v, p, div, map);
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
