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
// leave(), run after every loop (the AVX-512 path cleans its upper state).
// Each is the IEEE single-precision operation lane by lane, so a lane computes
// what the plain loop computes for its cell.
#pragma once

namespace fluid_internal {
namespace {

// One Gauss-Seidel sweep over every band in the layout. Bands run in groups
// of K, each band W steps behind the one below, so that at every tick the
// group's bands are independent divisions. Each band of the group has its own
// register slot holding its last result, which is the left neighbour of its
// next step and, shifted, the lower neighbour of the band above; the lowest
// band of a group reads the band below the group (finished, or the bottom
// wall in band -1) from the layout. Inside a tick slots go from the top down,
// so a slot still holds the previous tick's result when the band above reads
// it. Only a band's first and last W steps, and the last band (rows past N),
// have lanes outside the interior; those steps keep the stored value there.
// BY_INVERSE: d is 1/c (exact) and multiplies; otherwise d is c and divides.
template <class V, int K, bool BY_INVERSE>
__attribute__((noinline)) void vector_sweep_loop(const FastLayout& L, float a, float d) {
    using F = typename V::F;
    constexpr int W = V::W;
    const int N = L.N, bands = L.bands;
    const long band = static_cast<long>(L.steps) * W;  // floats per band
    const long below_offset = (W - 1) * W - band;      // band b-1, step s+W-1
    const long above_offset = band + (1 - W) * W;      // band b+1, step s+1-W
    float* const x = L.x;
    const long x0_offset = L.x0 - L.x;
    const F va = V::set1(a);
    const F vd = V::set1(d);
    for (int g0 = 0; g0 < bands; g0 += K) {
        const int count = bands - g0 < K ? bands - g0 : K;
        float* const first = x + g0 * band;
        F slot[K];
#pragma GCC unroll 16
        for (int k = 0; k < K; k++) slot[k] = k < count ? V::load(first + k * band) : va;
        const int last_tick = (count - 1) * W + N + W - 1;
        for (int t = 1; t <= last_tick; t++) {
#pragma GCC unroll 16
            for (int k = K - 1; k >= 0; k--) {
                const int s = t - k * W;
                if (k >= count || s < 1 || s > N + W - 1) continue;
                float* const p = first + k * band + static_cast<long>(s) * W;
                const F left = slot[k];
                const F under = k == 0 ? V::load(p + below_offset) : slot[k - 1];
                const F below = V::shift_up(under, left);
                const F right = V::load(p + W);
                const F above = V::shift_down(right, V::load(p + above_offset));
                const F sum = V::add(V::add(V::add(left, below), above), right);
                const F rhs = V::add(V::load(p + x0_offset), V::mul(va, sum));
                F value = BY_INVERSE ? V::mul(rhs, vd) : V::div(rhs, vd);
                const bool last_band = g0 + k == bands - 1;
                if (s < W || s > N || last_band) {
                    const int32_t* lanes = (last_band ? L.top_mask : L.col_mask) + s * W;
                    value = V::select(V::mask(lanes), value, V::load(p));
                }
                V::store(p, value);
                slot[k] = value;
            }
        }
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
