// The vector loops, written once over a vector-operations type V and
// instantiated by each path inside its own instruction-set region, and the
// one function that builds a path's table from them. Internal to fluidcore;
// include only after every other header, in a file that defines V.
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

namespace fluid_internal {
namespace {

// One Gauss-Seidel sweep over every band in the layout. Bands run in groups
// of at most K, each band W steps behind the one below, so that at every tick
// the group's running bands are independent divisions. Each band of a group
// has its own register slot holding its last result, which is the left
// neighbour of its next step and, shifted, the lower neighbour of the band
// above; the lowest running band reads the band below it from the layout
// (finished, or the bottom wall in band -1). Inside a tick slots go from the
// top down, so a slot still holds the previous tick's result when the band
// above reads it. Only a band's first and last W steps, and the last band
// (rows past N), have lanes outside the interior; those steps keep the stored
// value there.
//
// A group's ticks are cut into runs in which the same bands are running and
// the same lane masks are needed. Inside a run only the top running band can
// be in its first W steps (or be the last band) and only the bottom one in its
// last W steps, since bands are W steps apart; so those two are the only ones
// that may take a mask, and the run's body has no test at all. Each run is a
// call of the body for its number of bands and its two masks.

// What a run of ticks reads. Band j of the run (0 = the bottom running band)
// at tick t is at base + t*W + j*next_band.
struct SweepRun {
    float* base;
    long next_band;     // from a band's step to the band above's at the same tick
    long below_offset;  // band b-1, step s+W-1
    long above_offset;  // band b+1, step s+1-W
    long x0_offset;     // from x to x0
    const int32_t* top_lanes;  // the top band's mask at tick t: row t - top_shift
    int top_shift;
    const int32_t* bottom_lanes;  // the bottom band's: row t - bottom_shift
    int bottom_shift;
    float a, d;
};

// The ticks [t, t_end) of COUNT running bands; slot holds their last results.
// BY_INVERSE: d is 1/c (exact) and multiplies; otherwise d is c and divides.
template <class V, int COUNT, bool MASK_TOP, bool MASK_BOTTOM, bool BY_INVERSE>
__attribute__((noinline)) void sweep_run(const SweepRun& R, typename V::F* slot, int t,
                                         int t_end) {
    using F = typename V::F;
    constexpr int W = V::W;
    // Locals, since a vector store may alias anything the record holds.
    float* const base0 = R.base;
    const long next_band = R.next_band, below_offset = R.below_offset;
    const long above_offset = R.above_offset, x0_offset = R.x0_offset;
    const int32_t* const top_lanes = R.top_lanes;
    const int32_t* const bottom_lanes = R.bottom_lanes;
    const int top_shift = R.top_shift, bottom_shift = R.bottom_shift;
    const F va = V::set1(R.a);
    const F vd = V::set1(R.d);
    F s[COUNT];
#pragma GCC unroll 16
    for (int j = 0; j < COUNT; j++) s[j] = slot[j];
    for (; t < t_end; t++) {
        float* const base = base0 + static_cast<long>(t) * W;
        F upper_right;  // the right neighbour of the band above, read this tick
#pragma GCC unroll 16
        for (int j = COUNT - 1; j >= 0; j--) {
            float* const p = base + j * next_band;
            const F left = s[j];
            const F under = j == 0 ? V::load(p + below_offset) : s[j - 1];
            const F below = V::shift_up(under, left);
            const F right = V::held(V::load(p + W));
            // Band b+1's step s+1-W is the band above's right neighbour at
            // this tick, not yet rewritten; the top band reads it.
            const F over = j == COUNT - 1 ? V::load(p + above_offset) : upper_right;
            upper_right = right;
            const F above = V::shift_down(right, over);
            const F sum = V::add(V::add(V::add(left, below), above), right);
            const F rhs = V::add(V::load(p + x0_offset), V::mul(va, sum));
            F value = BY_INVERSE ? V::mul(rhs, vd) : V::div(rhs, vd);
            if (j == COUNT - 1 && MASK_TOP)
                value = V::select(V::mask(top_lanes + (t - top_shift) * W), value, V::load(p));
            else if (j == 0 && MASK_BOTTOM)
                value = V::select(V::mask(bottom_lanes + (t - bottom_shift) * W), value, V::load(p));
            V::store(p, value);
            s[j] = value;
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < COUNT; j++) slot[j] = s[j];
}

// The bodies for 1..K bands, each with its four choices of masks.
template <class V, bool BY_INVERSE>
using SweepBody = void (*)(const SweepRun&, typename V::F*, int, int);

template <class V, int K, bool BY_INVERSE>
struct SweepBodies {
    SweepBody<V, BY_INVERSE> body[K][4];  // [bands - 1][MASK_TOP + 2 * MASK_BOTTOM]
};

template <class V, bool BY_INVERSE, int... C>
constexpr SweepBodies<V, sizeof...(C), BY_INVERSE> sweep_bodies(
    std::integer_sequence<int, C...>) {
    return {{{sweep_run<V, C + 1, false, false, BY_INVERSE>,
              sweep_run<V, C + 1, true, false, BY_INVERSE>,
              sweep_run<V, C + 1, false, true, BY_INVERSE>,
              sweep_run<V, C + 1, true, true, BY_INVERSE>}...}};
}

// The group of `count` bands (count <= K) from band g0.
template <class V, int K, bool BY_INVERSE>
void sweep_group(const FastLayout& L, int g0, int count, float a, float d) {
    using F = typename V::F;
    constexpr int W = V::W;
    static constexpr SweepBodies<V, K, BY_INVERSE> bodies =
        sweep_bodies<V, BY_INVERSE>(std::make_integer_sequence<int, K>());
    const int N = L.N;
    const long band = static_cast<long>(L.steps) * W;  // floats per band
    float* const first = L.x + g0 * band;
    // The last band has rows past N unless N is a multiple of W.
    const bool last_group = g0 + count == L.bands && N % W != 0;
    F slot[K];
    for (int k = 0; k < count; k++) slot[k] = V::load(first + k * band);
    SweepRun R;
    R.next_band = band - W * W;
    R.below_offset = (W - 1) * W - band;
    R.above_offset = band + (1 - W) * W;
    R.x0_offset = L.x0 - L.x;
    R.a = a, R.d = d;
    const int last_tick = (count - 1) * W + N + W - 1;
    for (int t = 1; t <= last_tick;) {
        // Band k runs at tick t when 1 <= t - kW <= N + W - 1: bands lo..hi,
        // until one starts or ends at tick end.
        const int hi = (t - 1) / W < count - 1 ? (t - 1) / W : count - 1;
        const int lo = t <= N + W - 1 ? 0 : (t - N) / W;
        int end = last_tick + 1;
        if (hi < count - 1 && (hi + 1) * W + 1 < end) end = (hi + 1) * W + 1;
        if (lo * W + N + W < end) end = lo * W + N + W;
        // The top band is in its first W steps before tick top_from; the
        // bottom one in its last W steps after tick bottom_to.
        const int top_from = (hi + 1) * W, bottom_to = lo * W + N;
        const bool top_is_last = last_group && hi == count - 1;  // and has rows past N
        R.base = first + lo * R.next_band;
        R.top_lanes = top_is_last ? L.top_mask : L.col_mask;
        R.top_shift = hi * W;
        R.bottom_lanes = L.col_mask;
        R.bottom_shift = lo * W;
        while (t < end) {
            bool mask_top = t < top_from || top_is_last;
            bool mask_bottom = t > bottom_to;
            int next = end;
            if (t < top_from && top_from < next) next = top_from;
            if (t <= bottom_to && bottom_to + 1 < next) next = bottom_to + 1;
            if (lo == hi) {
                // One band: the top band's table covers both of its ends.
                mask_top = mask_top || mask_bottom;
                mask_bottom = false;
            }
            bodies.body[hi - lo][mask_top + 2 * mask_bottom](R, slot + lo, t, next);
            t = next;
        }
    }
}

// The bands in groups of as equal a size as K allows, so that no group is
// left with too few bands to cover the division's latency.
template <class V, int K, bool BY_INVERSE>
__attribute__((noinline)) void vector_sweep_loop(const FastLayout& L, float a, float d) {
    const int groups = (L.bands + K - 1) / K;
    for (int g = 0, g0 = 0; g < groups; g++) {
        const int count = L.bands / groups + (g < L.bands % groups ? 1 : 0);
        sweep_group<V, K, BY_INVERSE>(L, g0, count, a, d);
        g0 += count;
    }
}

template <class V>
__attribute__((noinline)) void vector_advect_loop(int N, float* d, const float* d0, const float* u,
                                                  const float* v, float dt, const int* map) {
    using F = typename V::F;
    using I = typename V::I;
    using M = typename V::M;
    constexpr int W = V::W;
    const int row = N + 2;
    const float dt0 = N * dt;
    const F vdt0 = V::set1(dt0);
    const F half = V::set1(0.5f);
    const F limit = V::set1(N + 0.5f);
    const F one = V::set1(1.0f);
    const I vrow = V::set1i(row);
    for (int j = 1; j <= N; j++) {
        const F fj = V::set1(static_cast<float>(j));
        int i = 1;
        for (; i + W - 1 <= N; i += W) {
            const int k = i + row * j;
            F x = V::sub(V::lanes(i), V::mul(vdt0, V::loadu(u + k)));
            F y = V::sub(fj, V::mul(vdt0, V::loadu(v + k)));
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
            // Where every lane's back-trace stays within one cell of its own
            // (i0 = i-1 or i, j0 = j-1 or j), the four samples are among the
            // 3x3 cells around it: nine row loads and a choice per lane. The
            // same values as the gathers, so the same result.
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
                const I k00 = V::addi(i0, V::muli(j0, vrow));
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
        for (; i <= N; i++) {
            const int k = i + row * j;
            if (map == nullptr || map[k] == 0) d[k] = advect_cell(N, i, j, d0, u, v, dt0);
        }
    }
}

template <class V>
__attribute__((noinline)) void vector_divergence_loop(int N, const float* u, const float* v,
                                                      float* p, float* div, const int* map) {
    using F = typename V::F;
    using M = typename V::M;
    constexpr int W = V::W;
    const int row = N + 2;
    const F minus_half = V::set1(-0.5f);
    const F n = V::set1(static_cast<float>(N));
    const F zero = V::set1(0.0f);
    for (int j = 1; j <= N; j++) {
        int i = 1;
        for (; i + W - 1 <= N; i += W) {
            const int k = i + row * j;
            const F sum = V::sub(
                V::add(V::sub(V::loadu(u + k + 1), V::loadu(u + k - 1)), V::loadu(v + k + row)),
                V::loadu(v + k - row));
            F value = V::div(V::mul(minus_half, sum), n);
            F pressure = zero;
            if (map != nullptr) {
                const M fluid = V::fluid(map + k);
                value = V::select(fluid, value, V::loadu(div + k));
                pressure = V::select(fluid, zero, V::loadu(p + k));
            }
            V::storeu(div + k, value);
            V::storeu(p + k, pressure);
        }
        for (; i <= N; i++) {
            const int k = i + row * j;
            if (map != nullptr && map[k] != 0) continue;
            div[k] = divergence_cell(N, k, u, v);
            p[k] = 0.0f;
        }
    }
}

template <class V>
__attribute__((noinline)) void vector_gradient_loop(int N, float* u, float* v, const float* p,
                                                    FluidGradientOrder order, const int* map) {
    using F = typename V::F;
    using M = typename V::M;
    constexpr int W = V::W;
    const int row = N + 2;
    const F scale = V::set1(0.5f * N);
    const F n = V::set1(static_cast<float>(N));
    const F half = V::set1(0.5f);
    for (int j = 1; j <= N; j++) {
        int i = 1;
        for (; i + W - 1 <= N; i += W) {
            const int k = i + row * j;
            const F dx = V::sub(V::loadu(p + k + 1), V::loadu(p + k - 1));
            const F dy = V::sub(V::loadu(p + k + row), V::loadu(p + k - row));
            const F gx = order == FLUID_GRADIENT_SCALE_FIRST ? V::mul(scale, dx)
                                                             : V::mul(V::mul(dx, n), half);
            const F gy = order == FLUID_GRADIENT_SCALE_FIRST ? V::mul(scale, dy)
                                                             : V::mul(V::mul(dy, n), half);
            const F u_old = V::loadu(u + k);
            const F v_old = V::loadu(v + k);
            F u_new = V::sub(u_old, gx);
            F v_new = V::sub(v_old, gy);
            if (map != nullptr) {
                const M fluid = V::fluid(map + k);
                u_new = V::select(fluid, u_new, u_old);
                v_new = V::select(fluid, v_new, v_old);
            }
            V::storeu(u + k, u_new);
            V::storeu(v + k, v_new);
        }
        for (; i <= N; i++) {
            const int k = i + row * j;
            if (map == nullptr || map[k] == 0) gradient_cell(N, k, u, v, p, order);
        }
    }
}

template <class V>
__attribute__((noinline)) void vector_accumulate_loop(int N, float* x, const float* s, float dt) {
    using F = typename V::F;
    constexpr int W = V::W;
    const int cells = (N + 2) * (N + 2);
    const F vdt = V::set1(dt);
    int k = 0;
    for (; k + W <= cells; k += W)
        V::storeu(x + k, V::add(V::loadu(x + k), V::mul(vdt, V::loadu(s + k))));
    for (; k < cells; k++) x[k] = x[k] + dt * s[k];
}

// The entries of a path: each loop, then V::leave().
template <class V, int K>
void vector_sweep(const FastLayout& L, float a, float c, float inverse) {
    if (inverse != 0.0f)
        vector_sweep_loop<V, K, true>(L, a, inverse);
    else
        vector_sweep_loop<V, K, false>(L, a, c);
    V::leave();
}
template <class V>
void vector_advect(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                   const int* map) {
    vector_advect_loop<V>(N, d, d0, u, v, dt, map);
    V::leave();
}
template <class V>
void vector_divergence(int N, const float* u, const float* v, float* p, float* div,
                       const int* map) {
    vector_divergence_loop<V>(N, u, v, p, div, map);
    V::leave();
}
template <class V>
void vector_gradient(int N, float* u, float* v, const float* p, FluidGradientOrder order,
                     const int* map) {
    vector_gradient_loop<V>(N, u, v, p, order, map);
    V::leave();
}
template <class V>
void vector_accumulate(int N, float* x, const float* s, float dt) {
    vector_accumulate_loop<V>(N, x, s, dt);
    V::leave();
}

}  // namespace

// The table of a vector path: its conversions, and the loops over V with K
// bands in lockstep in the sweep.
template <class V, int K>
constexpr FastKernels vector_kernels(void (*copy_in)(const FastLayout&, const float*, float*),
                                     void (*copy_out)(const FastLayout&, const float*, float*)) {
    return {V::W,
            copy_in,
            copy_out,
            vector_sweep<V, K>,
            vector_advect<V>,
            vector_divergence<V>,
            vector_gradient<V>,
            vector_accumulate<V>};
}

}  // namespace fluid_internal
