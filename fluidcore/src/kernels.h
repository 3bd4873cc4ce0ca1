// The vector loops, written once over a vector-operations type V and
// instantiated by each path inside its own instruction-set region, and the
// one function that builds a path's table from them. Internal to fluidcore.
//
// It includes nothing itself: a path's file includes what this needs,
// <cstdint>, <utility> and layout.h (FastLayout, FastKernels), and every
// other header first, then defines its V and includes this last. A path
// with an instruction set of its own defines PATH_TARGET first, as that
// target attribute (such as __attribute__((target("avx2")))), and puts it on
// its own functions; this puts it on each of its own, so that only these
// templates (vector_kernels<its V, ...>) and the path's own functions are
// compiled for that instruction set, no header's inline code (the one form
// of it GCC and clang both take). Each cell loop's cells are
// written once over a lane type and run over V for whole vectors and over
// OneLane (below, the same operations on one float) for the rest of a row,
// so the plain loops and these are the only two forms of a cell's formula.
//
// V supplies: W (lanes); types F (floats), M (lane mask), I (32-bit ints);
// load/store (aligned), loadu/storeu, set1, add, sub, mul, div; shift_up(p, q)
// = {p[W-1], q[0..W-2]}; shift_down(q, n) = {q[1..W-1], n[0]}; mask(int32*)
// (lanes whose entry is -1; entries are -1 or 0); fluid(int*) (lanes whose entry is 0);
// select(m, a, b) (a where m, else b); ge, gt (ordered compares); lanes(i)
// ({i, i+1, ...} as floats); truncate, to_float, set1i, lanes_i, addi, subi,
// muli; gather; is_zero, is_minus_one (int lanes), both, either, all (masks);
// held(a) (a, kept in a register so that it is read from memory once);
// leave(), run after every loop (the AVX-512 path cleans its upper state).
// Each is the IEEE single-precision operation lane by lane, so a lane computes
// what the plain loop computes for its cell.
#pragma once

// Without layout.h before it, this line is the first error.
static_assert(sizeof(fluid_internal::FastLayout) > 0, "include layout.h before kernels.h");

#ifndef PATH_TARGET
#define PATH_TARGET
#endif

namespace fluid_internal {
namespace {

// Gauss-Seidel sweeps over every band in the layout. Bands run in groups of
// at most K, each band W steps behind the one below, so that at every tick the
// running bands are independent divisions. Each band has its own register
// slot holding its last result, which is the left neighbour of its next step
// and, shifted, the lower neighbour of the band above. Inside a tick bands go
// from the top down, so a slot still holds the previous tick's result when
// the band above reads it, and the layout holds the same: the band below's
// last result was stored the tick before, and the band above's right
// neighbour is rewritten only at the next tick. Only a band's first and last
// W steps, and the last band (rows past N), have lanes outside the interior;
// those steps keep the stored value there.
//
// Groups overlap in time: band j of a group starts as soon as band j of the
// group before has ended (N + W ticks after it started), which keeps the
// register slots busy instead of letting each group ramp up and down on its
// own. The ticks are cut into runs in which the same bands are running and the
// same lane masks are needed: the older group's top bands (the lower segment)
// and the newer group's first ones (the upper segment). Each segment's lowest
// band reads its lower neighbour, and its top band its upper neighbour, from
// the layout. Inside a run only the top band can be in its first W steps (or
// be the last band) and only the bottom one in its last W steps, since bands
// are at least W steps apart; so those two are the only ones that may take a
// mask. A run's body is specialised on the number of bands: the split
// between the segments, each band's place and the mask tables are run-time
// values, and a run that needs a mask at one end reads EVERY_LANE at the
// other. Runs that need none take a body without the selects, which cost
// more than a few per cent at every tick; masked runs of one group (a group
// ramping up or down, all of a single sweep on a small grid) take one
// without the tests of the split, which cost as much in such short runs.

// Where a band reads the results of the bands next to it. IN_REGISTERS: from
// their slots, and from the layout at a segment's ends (a test per band and
// tick, well predicted). FROM_LAYOUT: always from the layout. For vectors in
// registers that puts a store-to-load round trip on the chain from tick to
// tick; for vectors kept in memory anyway (plain arrays) it is the faster
// one, since choosing between a slot and a load costs a copy there.
enum SweepNeighbours { NEIGHBOURS_IN_REGISTERS, NEIGHBOURS_FROM_LAYOUT };

// All lanes: the mask of a band end that needs none.
alignas(64) constexpr int32_t EVERY_LANE[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                -1, -1, -1, -1, -1, -1, -1, -1};

// What a run of ticks reads. The running bands from the bottom up are the
// lower segment's `lower` ones, then the upper segment's; running band j is at
// x[lower_at + t*W + j*next_band] at tick t, plus `jump` in the upper
// segment, and its slot is slots[j]. The top band's mask at tick t is the row
// top_lanes + (t - top_shift) * top_step, the bottom one's likewise (step W
// walks a table, step 0 stays on EVERY_LANE).
template <class V>
struct SweepRun {
    float* x;
    typename V::F* slots;
    int lower;
    long lower_at, jump;
    long next_band;     // from a band's step to the band above's at the same tick
    long below_offset;  // band b-1, step s+W-1
    long above_offset;  // band b+1, step s+1-W
    long x0_offset;     // from x to x0
    const int32_t* top_lanes;
    long top_shift, top_step;
    const int32_t* bottom_lanes;
    long bottom_shift, bottom_step;
    float a, d;
};

// The ticks [t, t_end) of COUNT running bands; the slots hold their last
// results. MASKED: the top and bottom bands keep the stored value outside
// their masks. SPLIT: the bands may be of two groups (R.lower > 0); without
// it they are all of one. BY_INVERSE: d is 1/c (exact) and multiplies;
// otherwise d is c and divides.
template <class V, SweepNeighbours NEIGHBOURS, int COUNT, bool MASKED, bool SPLIT, bool BY_INVERSE>
PATH_TARGET __attribute__((noinline)) void sweep_run(const SweepRun<V>& R, long t, long t_end) {
    using F = typename V::F;
    constexpr int W = V::W;
    constexpr bool IN_REGISTERS = NEIGHBOURS == NEIGHBOURS_IN_REGISTERS;
    // Locals, since a vector store may alias anything the record holds.
    float* const x = R.x;
    const int lower = SPLIT ? R.lower : 0;
    const long below_offset = R.below_offset, above_offset = R.above_offset;
    const long x0_offset = R.x0_offset;
    const int32_t* const top_lanes = R.top_lanes;
    const int32_t* const bottom_lanes = R.bottom_lanes;
    const long top_shift = R.top_shift, top_step = R.top_step;
    const long bottom_shift = R.bottom_shift, bottom_step = R.bottom_step;
    const F va = V::set1(R.a);
    const F vd = V::set1(R.d);
    F* const slots = R.slots;
    long band[COUNT];
    F s[COUNT];
#pragma GCC unroll 16
    for (int j = 0; j < COUNT; j++) {
        band[j] = R.lower_at + j * R.next_band + (j >= lower ? R.jump : 0);
        s[j] = slots[j];
    }
    for (; t < t_end; t++) {
        const long tick = t * W;
        F upper_right;  // the right neighbour of the band above, read this tick
#pragma GCC unroll 16
        for (int j = COUNT - 1; j >= 0; j--) {
            float* const p = x + (band[j] + tick);
            const F left = s[j];
            // A segment's lowest band (j == 0 or lower) and top band (j ==
            // COUNT - 1 or lower - 1) read the layout.
            const bool lowest = !IN_REGISTERS || j == 0 || __builtin_expect(j == lower, 0);
            const bool top = !IN_REGISTERS || j == COUNT - 1 || __builtin_expect(j == lower - 1, 0);
            const F under = lowest ? V::load(p + below_offset) : s[j > 0 ? j - 1 : 0];
            const F below = V::shift_up(under, left);
            const F right = V::held(V::load(p + W));
            const F over = top ? V::load(p + above_offset) : upper_right;
            upper_right = right;
            const F above = V::shift_down(right, over);
            const F sum = V::add(V::add(V::add(left, below), above), right);
            const F rhs = V::add(V::load(p + x0_offset), V::mul(va, sum));
            F value = BY_INVERSE ? V::mul(rhs, vd) : V::div(rhs, vd);
            if (MASKED && j == COUNT - 1)
                value =
                    V::select(V::mask(top_lanes + (t - top_shift) * top_step), value, V::load(p));
            else if (MASKED && j == 0)
                value = V::select(V::mask(bottom_lanes + (t - bottom_shift) * bottom_step), value,
                                  V::load(p));
            V::store(p, value);
            s[j] = value;
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < COUNT; j++) slots[j] = s[j];
}

// The bodies for 1..K running bands: without masks, with masks, and with
// masks for the bands of one group (no split).
template <class V>
using SweepBody = void (*)(const SweepRun<V>&, long, long);

template <class V, int K>
struct SweepBodies {
    SweepBody<V> body[3][K];  // [unmasked, masked, masked one group][COUNT - 1]
};

template <class V, int K, SweepNeighbours NEIGHBOURS, bool BY_INVERSE, int... I>
constexpr SweepBodies<V, K> sweep_bodies(std::integer_sequence<int, I...>) {
    // Without the tests of the split, for one group; from the layout the
    // split makes no difference.
    constexpr bool IN_REGISTERS = NEIGHBOURS == NEIGHBOURS_IN_REGISTERS;
    return {{{sweep_run<V, NEIGHBOURS, I + 1, false, true, BY_INVERSE>...},
             {sweep_run<V, NEIGHBOURS, I + 1, true, true, BY_INVERSE>...},
             {sweep_run<V, NEIGHBOURS, I + 1, true, !IN_REGISTERS, BY_INVERSE>...}}};
}

// The walls of rule m from the final values of band b's rows (left, right),
// of row 1 (bottom, band 0) and of row N (top, last band); each wall takes
// the cell next to it, or the far one where its far_side says so (only the
// left and right walls are ever far here: a far bottom or top wall reads a
// band the next sweep may have rewritten). fill_wall is inlined here, in
// the path's own instruction set.
PATH_TARGET inline void write_band_walls(const FastLayout& L, const FluidModeRule& m, int b) {
    const int N = L.N;
    const int first = 1 + b * L.W, last = first + L.W - 1 < N ? first + L.W - 1 : N;
    const int left_from = m.left.far_side ? N : 1, right_from = m.right.far_side ? 1 : N;
    fill_wall(m.left, first, last, [&](int j) -> float& { return layout_cell(L, 0, j); },
              [&](int j) { return layout_cell(L, left_from, j); });
    fill_wall(m.right, first, last, [&](int j) -> float& { return layout_cell(L, N + 1, j); },
              [&](int j) { return layout_cell(L, right_from, j); });
    if (b == 0)
        fill_wall(m.bottom, 1, N, [&](int i) -> float& { return layout_cell(L, i, 0); },
                  [&](int i) { return layout_cell(L, i, 1); });
    if (b == L.bands - 1)
        fill_wall(m.top, 1, N, [&](int i) -> float& { return layout_cell(L, i, N + 1); },
                  [&](int i) { return layout_cell(L, i, N); });
}

// After band b has ended: its walls where `write` (and there are walls),
// then the pace's report.
template <class V>
PATH_TARGET inline void band_ended(const FastLayout& L, const FluidModeRule* walls,
                                   const SweepPace* pace, int b, bool write) {
    if (walls != nullptr && write) write_band_walls(L, *walls, b);
    if (pace != nullptr) {
        V::leave();
        pace->done(pace->context, b);
    }
}

// `sweeps` sweeps, the groups of each from the bottom up and sweep after
// sweep as one stream of groups. More than one sweep only with `walls`: a
// rule whose every wall takes the cell next to it and that has no cell rules,
// and N a multiple of W. Then a band's walls are written as soon as the band
// has ended, the next sweep's band starts only after that, and no band of a
// sweep reads a cell the next sweep has rewritten (it is at least W steps
// ahead of the next sweep's band below it); the last band is never in the
// middle of a run, since it has no rows past N.
//
// With a pace (one sweep of a pipeline over threads, for any N) every band
// waits for pace->wait before its first step, and after it has ended its
// walls are written (where walls are given) and pace->done reports it. Band
// starts and ends are already the ends of runs, so both fall between runs,
// and band ends come in band order. The vector state is left clean before
// either is called, since they run in the library's baseline instruction
// set.
template <class V, int K, SweepNeighbours NEIGHBOURS, bool BY_INVERSE>
PATH_TARGET __attribute__((noinline)) void vector_sweep_loop(const FastLayout& L, float a, float d,
                                                             const FluidModeRule* walls, int sweeps,
                                                             const SweepPace* pace) {
    using F = typename V::F;
    constexpr int W = V::W;
    static constexpr SweepBodies<V, K> bodies =
        sweep_bodies<V, K, NEIGHBOURS, BY_INVERSE>(std::make_integer_sequence<int, K>());
    const int N = L.N, B = L.bands;
    // Bands per group: K, or fewer where a pipeline asks (more groups, so
    // that the next sweep trails this one by less).
    const int most = pace != nullptr && pace->group > 0 && pace->group < K ? pace->group : K;
    const int groups = (B + most - 1) / most;  // per sweep, of as equal a size as `most` allows
    const int total = groups * sweeps;
    const long band = static_cast<long>(L.steps) * W;  // floats per band
    const long period = N + W;                          // ticks from a group's start to the next's
    const int size = B / groups, larger = B % groups;    // the first `larger` have size + 1
    // The older group's band j has slot j, the newer group's count_l + j, so
    // that the running bands' slots are in a row (the newer group's band 0
    // ends only after the older group's last band).
    F slot[2 * K];
    SweepRun<V> R;
    R.x = L.x;
    R.next_band = band - W * W;
    R.below_offset = (W - 1) * W - band;
    R.above_offset = band + (1 - W) * W;
    R.x0_offset = L.x0 - L.x;
    R.a = a, R.d = d;
    const long last_tick =
        (total - 1) * period + (size + (groups - 1 < larger) - 1) * W + N + W - 1;
    // The newer group u (band j runs at ticks start + jW + 1 .. start + jW +
    // N + W - 1, its first band b0) and the older one l, kept from one group
    // to the next.
    int u = 0, q_u = 0, count_u = size + (larger > 0), b0_u = 0;
    int l = -1, count_l = 0, b0_l = 0;
    long start_u = 0, start_l = -period;
    for (long t = 1; t <= last_tick;) {
        if (u + 1 < total && t > start_u + period) {
            // The newer group becomes the older one (the older one has ended).
            for (int j = 0; j < count_u; j++) slot[j] = slot[count_l + j];
            l = u, count_l = count_u, b0_l = b0_u, start_l = start_u;
            u++, start_u += period, b0_u += count_u;
            if (++q_u == groups) q_u = 0, b0_u = 0;
            count_u = size + (q_u < larger);
        }
        // Running: bands lo_l..count_l-1 of l and lo_u..hi_u of u.
        const int hi_u = (t - start_u - 1) / W < count_u - 1 ? (t - start_u - 1) / W : count_u - 1;
        const int lo_u = t - start_u <= N + W - 1 ? 0 : static_cast<int>((t - start_u - N) / W);
        const int lo_l = l >= 0 ? static_cast<int>((t - start_l - N) / W) : 0;
        const int lower = lo_l < count_l ? count_l - lo_l : 0;  // running bands of l
        if (lower == 0 && lo_u > hi_u) {
            // A group of one band has ended and the next starts at the next
            // tick.
            t = (u + 1) * period + 1;
            continue;
        }
        if (t == start_u + hi_u * W + 1) {  // band hi_u starts: its step 0
            if (pace != nullptr) {
                V::leave();
                pace->wait(pace->context, b0_u + hi_u);
            }
            slot[count_l + hi_u] = V::load(L.x + (b0_u + hi_u) * band);
        }
        long end = last_tick + 1;
        if (hi_u < count_u - 1 && start_u + (hi_u + 1) * W + 1 < end)
            end = start_u + (hi_u + 1) * W + 1;
        if (u + 1 < total && (u + 1) * period + 1 < end) end = (u + 1) * period + 1;
        if (start_u + lo_u * W + N + W < end) end = start_u + lo_u * W + N + W;
        if (lower > 0 && start_l + lo_l * W + N + W < end) end = start_l + lo_l * W + N + W;
        // The top band is in its first W steps before tick top_from; the
        // bottom one in its last W steps after tick bottom_to.
        const long top_from = start_u + (hi_u + 1) * W;
        const long bottom_start = lower > 0 ? start_l + lo_l * W : start_u + lo_u * W;
        const long bottom_to = bottom_start + N;
        const bool top_is_last = b0_u + hi_u == B - 1 && N % W != 0;  // rows past N
        const long lower_at = (b0_l + lo_l) * band - (start_l + lo_l * W) * W;
        const long upper_at = (b0_u + lo_u) * band - (start_u + lo_u * W) * W;
        R.slots = slot + (lower > 0 ? lo_l : count_l + lo_u);
        R.lower = lower;
        R.lower_at = lower > 0 ? lower_at : upper_at;
        R.jump = upper_at - R.lower_at - lower * R.next_band;
        const int count = lower + hi_u - lo_u + 1;
        while (t < end) {
            bool mask_top = t < top_from || top_is_last;
            bool mask_bottom = t > bottom_to;
            long next = end;
            if (t < top_from && top_from < next) next = top_from;
            if (t <= bottom_to && bottom_to + 1 < next) next = bottom_to + 1;
            if (count == 1) {
                // One band: the top band's table covers both of its ends.
                mask_top = mask_top || mask_bottom;
                mask_bottom = false;
            }
            R.top_lanes = !mask_top ? EVERY_LANE : top_is_last ? L.top_mask : L.col_mask;
            R.top_shift = start_u + hi_u * W;
            R.top_step = mask_top ? W : 0;
            R.bottom_lanes = mask_bottom ? L.col_mask : EVERY_LANE;
            R.bottom_shift = bottom_start;
            R.bottom_step = mask_bottom ? W : 0;
            const bool masked = mask_top || mask_bottom;
            bodies.body[masked && lower == 0 ? 2 : masked][count - 1](R, t, next);
            t = next;
        }
        // A band that ended here gives the next sweep its walls (with a
        // pace, the caller gives walls only where a sweep follows).
        if (walls != nullptr || pace != nullptr) {
            if (lower > 0 && start_l + lo_l * W + N + W == end)
                band_ended<V>(L, walls, pace, b0_l + lo_l, pace != nullptr || l / groups < sweeps - 1);
            if (start_u + lo_u * W + N + W == end)
                band_ended<V>(L, walls, pace, b0_u + lo_u, pace != nullptr || u / groups < sweeps - 1);
        }
    }
}

// One lane: the cell loops' operations on a single float, for the cells of a
// row that do not fill a vector. Each is the plain loop's own operation, so a
// tail cell is computed exactly as the plain loop computes it. A store ends
// with a compiler barrier, which keeps the compiler from making vectors of
// its own out of a row's last few cells: the checks that needs cost more
// than those cells (it measured a tenth slower on the gradient).
struct OneLane {
    static constexpr int W = 1;
    using F = float;
    using M = bool;
    using I = int32_t;

    static F loadu(const float* p) { return *p; }
    static void storeu(float* p, F a) {
        *p = a;
        __asm__ volatile("" ::: "memory");
    }
    static F set1(float x) { return x; }
    static F add(F a, F b) { return a + b; }
    static F sub(F a, F b) { return a - b; }
    static F mul(F a, F b) { return a * b; }
    static F div(F a, F b) { return a / b; }
    static M fluid(const int* p) { return *p == 0; }
    static F select(M m, F a, F b) { return m ? a : b; }
    static M ge(F a, F b) { return a >= b; }
    static M gt(F a, F b) { return a > b; }
    static F lanes(int i) { return static_cast<float>(i); }
    static I truncate(F a) { return static_cast<int32_t>(a); }
    static F to_float(I a) { return static_cast<float>(a); }
    static I set1i(int32_t x) { return x; }
    static I lanes_i(int i) { return i; }
    static I addi(I a, I b) { return a + b; }
    static I subi(I a, I b) { return a - b; }
    static I muli(I a, I b) { return a * b; }
    static M is_zero(I a) { return a == 0; }
    static M is_minus_one(I a) { return a == -1; }
    static M both(M a, M b) { return a && b; }
    static M either(M a, M b) { return a || b; }
    static bool all(M a) { return a; }
    static F gather(const float* base, I idx) { return base[idx]; }
};

// The cells of each loop, written once over a lane type: V::W cells from
// column i of row j (k = i + (N+2)*j), each computed as the plain loop computes
// it and stored where map allows (elsewhere the old value is stored back).
// The loops below run them over V for whole vectors and over OneLane for the
// rest of a row.

template <class V>
PATH_TARGET __attribute__((always_inline)) inline void advect_cells(int N, int i, int j, float* d,
                                                                    const float* d0, const float* u,
                                                                    const float* v, float dt0,
                                                                    const int* map) {
    using F = typename V::F;
    using I = typename V::I;
    using M = typename V::M;
    const int row = N + 2, k = i + row * j;
    const F half = V::set1(0.5f), limit = V::set1(N + 0.5f), one = V::set1(1.0f);
    F x = V::sub(V::lanes(i), V::mul(V::set1(dt0), V::loadu(u + k)));
    F y = V::sub(V::set1(static_cast<float>(j)), V::mul(V::set1(dt0), V::loadu(v + k)));
    x = V::select(V::ge(x, half), x, half);
    x = V::select(V::gt(x, limit), limit, x);
    y = V::select(V::ge(y, half), y, half);
    y = V::select(V::gt(y, limit), limit, y);
    const I i0 = V::truncate(x);
    const I j0 = V::truncate(y);
    const F s1 = V::sub(x, V::to_float(i0));
    const F s0 = V::sub(one, s1);
    const F t1 = V::sub(y, V::to_float(j0));
    const F t0 = V::sub(one, t1);
    // Where every lane's back-trace stays within one cell of its own (i0 =
    // i-1 or i, j0 = j-1 or j), the four samples are among the 3x3 cells
    // around it: nine row loads and a choice per lane. The same values as the
    // gathers, so the same result.
    const I di = V::subi(i0, V::lanes_i(i));
    const I dj = V::subi(j0, V::set1i(j));
    const M left = V::is_minus_one(di), low = V::is_minus_one(dj);
    F d00, d01, d10, d11;
    if (V::all(V::both(V::either(left, V::is_zero(di)), V::either(low, V::is_zero(dj))))) {
        const float* c = d0 + k;
        const F bl = V::loadu(c - row - 1), bc = V::loadu(c - row);
        const F br = V::loadu(c - row + 1);
        const F ml = V::loadu(c - 1), mc = V::loadu(c), mr = V::loadu(c + 1);
        const F tl = V::loadu(c + row - 1), tc = V::loadu(c + row);
        const F tr = V::loadu(c + row + 1);
        // Columns i0 and i0+1 of rows j-1, j and j+1.
        const F b0 = V::select(left, bl, bc), b1 = V::select(left, bc, br);
        const F m0 = V::select(left, ml, mc), m1 = V::select(left, mc, mr);
        const F u0 = V::select(left, tl, tc), u1 = V::select(left, tc, tr);
        d00 = V::select(low, b0, m0), d10 = V::select(low, b1, m1);
        d01 = V::select(low, m0, u0), d11 = V::select(low, m1, u1);
    } else {
        const I k00 = V::addi(i0, V::muli(j0, V::set1i(row)));
        d00 = V::gather(d0, k00);
        d01 = V::gather(d0 + row, k00);
        d10 = V::gather(d0 + 1, k00);
        d11 = V::gather(d0 + row + 1, k00);
    }
    F value = V::add(V::mul(s0, V::add(V::mul(t0, d00), V::mul(t1, d01))),
                     V::mul(s1, V::add(V::mul(t0, d10), V::mul(t1, d11))));
    if (map != nullptr) value = V::select(V::fluid(map + k), value, V::loadu(d + k));
    V::storeu(d + k, value);
}

template <class V>
PATH_TARGET __attribute__((always_inline)) inline void divergence_cells(
    int N, int i, int j, const float* u, const float* v, float* p, float* div, const int* map) {
    using F = typename V::F;
    const int row = N + 2, k = i + row * j;
    const F zero = V::set1(0.0f);
    const F sum = V::sub(
        V::add(V::sub(V::loadu(u + k + 1), V::loadu(u + k - 1)), V::loadu(v + k + row)),
        V::loadu(v + k - row));
    F value = V::div(V::mul(V::set1(-0.5f), sum), V::set1(static_cast<float>(N)));
    F pressure = zero;
    if (map != nullptr) {
        const typename V::M fluid = V::fluid(map + k);
        value = V::select(fluid, value, V::loadu(div + k));
        pressure = V::select(fluid, zero, V::loadu(p + k));
    }
    V::storeu(div + k, value);
    V::storeu(p + k, pressure);
}

template <class V>
PATH_TARGET __attribute__((always_inline)) inline void gradient_cells(int N, int i, int j, float* u,
                                                                      float* v, const float* p,
                                                                      FluidGradientOrder order,
                                                                      const int* map) {
    using F = typename V::F;
    const int row = N + 2, k = i + row * j;
    const F scale = V::set1(0.5f * N);
    const F n = V::set1(static_cast<float>(N));
    const F half = V::set1(0.5f);
    const F dx = V::sub(V::loadu(p + k + 1), V::loadu(p + k - 1));
    const F dy = V::sub(V::loadu(p + k + row), V::loadu(p + k - row));
    const F gx =
        order == FLUID_GRADIENT_SCALE_FIRST ? V::mul(scale, dx) : V::mul(V::mul(dx, n), half);
    const F gy =
        order == FLUID_GRADIENT_SCALE_FIRST ? V::mul(scale, dy) : V::mul(V::mul(dy, n), half);
    const F u_old = V::loadu(u + k);
    const F v_old = V::loadu(v + k);
    F u_new = V::sub(u_old, gx);
    F v_new = V::sub(v_old, gy);
    if (map != nullptr) {
        const typename V::M fluid = V::fluid(map + k);
        u_new = V::select(fluid, u_new, u_old);
        v_new = V::select(fluid, v_new, v_old);
    }
    V::storeu(u + k, u_new);
    V::storeu(v + k, v_new);
}

// V::W elements from k of the accumulation (every element, no map).
template <class V>
PATH_TARGET __attribute__((always_inline)) inline void accumulate_cells(int k, float* x,
                                                                        const float* s, float dt) {
    V::storeu(x + k, V::add(V::loadu(x + k), V::mul(V::set1(dt), V::loadu(s + k))));
}

// Each cell loop runs over rows j_first..j_last (1..N for the whole grid;
// the accumulation's rows are 0..N+1, its ring included); a cell reads only
// fields its loop does not write, so any cut into row ranges gives the same
// cells as the whole.
template <class V>
PATH_TARGET __attribute__((noinline)) void vector_advect_loop(int N, float* d, const float* d0,
                                                              const float* u, const float* v,
                                                              float dt, const int* map,
                                                              int j_first, int j_last) {
    constexpr int W = V::W;
    const float dt0 = N * dt;
    for (int j = j_first; j <= j_last; j++) {
        int i = 1;
        for (; i + W - 1 <= N; i += W) advect_cells<V>(N, i, j, d, d0, u, v, dt0, map);
        for (; i <= N; i++) advect_cells<OneLane>(N, i, j, d, d0, u, v, dt0, map);
    }
}

template <class V>
PATH_TARGET __attribute__((noinline)) void vector_divergence_loop(int N, const float* u,
                                                                  const float* v, float* p,
                                                                  float* div, const int* map,
                                                                  int j_first, int j_last) {
    constexpr int W = V::W;
    for (int j = j_first; j <= j_last; j++) {
        int i = 1;
        for (; i + W - 1 <= N; i += W) divergence_cells<V>(N, i, j, u, v, p, div, map);
        for (; i <= N; i++) divergence_cells<OneLane>(N, i, j, u, v, p, div, map);
    }
}

template <class V>
PATH_TARGET __attribute__((noinline)) void vector_gradient_loop(int N, float* u, float* v,
                                                                const float* p,
                                                                FluidGradientOrder order,
                                                                const int* map, int j_first,
                                                                int j_last) {
    constexpr int W = V::W;
    for (int j = j_first; j <= j_last; j++) {
        int i = 1;
        for (; i + W - 1 <= N; i += W) gradient_cells<V>(N, i, j, u, v, p, order, map);
        for (; i <= N; i++) gradient_cells<OneLane>(N, i, j, u, v, p, order, map);
    }
}

template <class V>
PATH_TARGET __attribute__((noinline)) void vector_accumulate_loop(int N, float* x, const float* s,
                                                                  float dt, int j_first,
                                                                  int j_last) {
    constexpr int W = V::W;
    // Rows j_first..j_last are one run of elements.
    const int end = (N + 2) * (j_last + 1);
    int k = (N + 2) * j_first;
    for (; k + W <= end; k += W) accumulate_cells<V>(k, x, s, dt);
    for (; k < end; k++) accumulate_cells<OneLane>(k, x, s, dt);
}

// The entries of a path: each loop, then V::leave().
template <class V, int K, SweepNeighbours NEIGHBOURS>
PATH_TARGET void vector_sweep(const FastLayout& L, float a, float c, float inverse,
                              const FluidModeRule* walls, int sweeps, const SweepPace* pace) {
    if (inverse != 0.0f)
        vector_sweep_loop<V, K, NEIGHBOURS, true>(L, a, inverse, walls, sweeps, pace);
    else
        vector_sweep_loop<V, K, NEIGHBOURS, false>(L, a, c, walls, sweeps, pace);
    V::leave();
}
template <class V>
PATH_TARGET void vector_advect(int N, float* d, const float* d0, const float* u, const float* v,
                               float dt, const int* map, int j_first, int j_last) {
    vector_advect_loop<V>(N, d, d0, u, v, dt, map, j_first, j_last);
    V::leave();
}
template <class V>
PATH_TARGET void vector_divergence(int N, const float* u, const float* v, float* p, float* div,
                                   const int* map, int j_first, int j_last) {
    vector_divergence_loop<V>(N, u, v, p, div, map, j_first, j_last);
    V::leave();
}
// The divergence loop eight rows at a time (a band's W where W is less),
// bands first_band..last_band, each lot converted into the layout while it is fresh: div into x0, p into
// x (zero unless map keeps some of it). COPY_IN_ROWS converts that lot.
template <class V, void (*COPY_IN_ROWS)(const FastLayout&, const float*, float*, int, int)>
PATH_TARGET void vector_divergence_in(const FastLayout& L, const float* u, const float* v, float* p,
                                      float* div, const int* map, int first_band, int last_band) {
    const int N = L.N, W = L.W;
    constexpr int LOT = V::W < 8 ? V::W : 8;
    for (int b = first_band; b <= last_band; b++)
        for (int r0 = 0; r0 < W; r0 += LOT) {
            const int first = 1 + b * W + r0, last = first + LOT - 1 < N ? first + LOT - 1 : N;
            if (first > N) break;
            vector_divergence_loop<V>(N, u, v, p, div, map, first, last);
            COPY_IN_ROWS(L, div, L.x0, b, r0);
            if (map != nullptr) {
                COPY_IN_ROWS(L, p, L.x, b, r0);
            } else {
                for (int s = 0; s < L.steps; s++)
                    for (int r = r0; r < r0 + LOT; r++) band_step(L, L.x, b, s)[r] = 0.0f;
            }
        }
    V::leave();
}
template <class V>
PATH_TARGET void vector_gradient(int N, float* u, float* v, const float* p,
                                 FluidGradientOrder order, const int* map, int j_first,
                                 int j_last) {
    vector_gradient_loop<V>(N, u, v, p, order, map, j_first, j_last);
    V::leave();
}
template <class V>
PATH_TARGET void vector_accumulate(int N, float* x, const float* s, float dt, int j_first,
                                   int j_last) {
    vector_accumulate_loop<V>(N, x, s, dt, j_first, j_last);
    V::leave();
}

}  // namespace

// The table of a vector path: its conversions and its divergence into the
// layout, and the loops over V with K bands in lockstep in the sweep, which
// reads the neighbours of the bands next to it as NEIGHBOURS says.
template <class V, int K, SweepNeighbours NEIGHBOURS = NEIGHBOURS_IN_REGISTERS>
constexpr FastKernels vector_kernels(
    void (*copy_in)(const FastLayout&, const float*, float*, int, int),
    void (*copy_out)(const FastLayout&, const float*, float*, int, int),
    void (*divergence_in)(const FastLayout&, const float*, const float*, float*, float*,
                          const int*, int, int)) {
    return {V::W,
            copy_in,
            copy_out,
            vector_sweep<V, K, NEIGHBOURS>,
            vector_advect<V>,
            vector_divergence<V>,
            divergence_in,
            vector_gradient<V>,
            vector_accumulate<V>};
}

}  // namespace fluid_internal
