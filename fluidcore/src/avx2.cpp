// The AVX2 path: 8 lanes, in functions compiled for AVX2 only (no FMA, so a
// multiply and an add stay two roundings, as in the plain loop). Also the
// 8x8-transpose conversions between fields and band buffers, which the
// AVX-512 path shares. x86-64 only.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>
#include <utility>

#include "layout.h"

// Every function of this file (and those kernels.h makes for it) is compiled
// for AVX2; the headers above keep the library's baseline.
#define PATH_TARGET __attribute__((target("avx2")))

namespace fluid_internal {
namespace {

struct Avx2 {
    static constexpr int W = 8;
    using F = __m256;
    using M = __m256;
    using I = __m256i;

    PATH_TARGET static F load(const float* p) { return _mm256_load_ps(p); }
    PATH_TARGET static F loadu(const float* p) { return _mm256_loadu_ps(p); }
    PATH_TARGET static void store(float* p, F a) { _mm256_store_ps(p, a); }
    PATH_TARGET static void storeu(float* p, F a) { _mm256_storeu_ps(p, a); }
    PATH_TARGET static F set1(float x) { return _mm256_set1_ps(x); }
    PATH_TARGET static F add(F a, F b) { return _mm256_add_ps(a, b); }
    PATH_TARGET static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    PATH_TARGET static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    PATH_TARGET static F div(F a, F b) { return _mm256_div_ps(a, b); }
    // The value in a register: the compiler would otherwise read it from
    // memory once for every use.
    PATH_TARGET static F held(F a) {
        __asm__("" : "+x"(a));
        return a;
    }
    // {p[7], q[0..6]}: the high half of p and the low half of q side by side,
    // then each 128-bit half shifted by one float.
    PATH_TARGET static F shift_up(F p, F q) {
        const __m256i t = _mm256_castps_si256(_mm256_permute2f128_ps(p, q, 0x21));
        return _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(q), t, 12));
    }
    // {q[1..7], n[0]}
    PATH_TARGET static F shift_down(F q, F n) {
        const __m256i t = _mm256_castps_si256(_mm256_permute2f128_ps(q, n, 0x21));
        return _mm256_castsi256_ps(_mm256_alignr_epi8(t, _mm256_castps_si256(q), 4));
    }
    // Mask entries are -1 or 0; blendv looks at the sign bit.
    PATH_TARGET static M mask(const int32_t* p) {
        return _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)));
    }
    PATH_TARGET static M fluid(const int* p) {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return _mm256_castsi256_ps(_mm256_cmpeq_epi32(m, _mm256_setzero_si256()));
    }
    PATH_TARGET static F select(M m, F a, F b) { return _mm256_blendv_ps(b, a, m); }
    PATH_TARGET static M ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    PATH_TARGET static M gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    PATH_TARGET static F lanes(int i) {
        return _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)),
                             _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    }
    PATH_TARGET static I truncate(F a) { return _mm256_cvttps_epi32(a); }
    PATH_TARGET static F to_float(I a) { return _mm256_cvtepi32_ps(a); }
    PATH_TARGET static I set1i(int32_t x) { return _mm256_set1_epi32(x); }
    PATH_TARGET static I addi(I a, I b) { return _mm256_add_epi32(a, b); }
    PATH_TARGET static I muli(I a, I b) { return _mm256_mullo_epi32(a, b); }
    PATH_TARGET static F gather(const float* base, I idx) {
        return _mm256_i32gather_ps(base, idx, 4);
    }
    PATH_TARGET static I lanes_i(int i) {
        return _mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    PATH_TARGET static I subi(I a, I b) { return _mm256_sub_epi32(a, b); }
    PATH_TARGET static M is_zero(I a) {
        return _mm256_castsi256_ps(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()));
    }
    PATH_TARGET static M is_minus_one(I a) {
        return _mm256_castsi256_ps(_mm256_cmpeq_epi32(a, _mm256_set1_epi32(-1)));
    }
    PATH_TARGET static M both(M a, M b) { return _mm256_and_ps(a, b); }
    PATH_TARGET static M either(M a, M b) { return _mm256_or_ps(a, b); }
    PATH_TARGET static bool all(M a) { return _mm256_movemask_ps(a) == 0xFF; }
    PATH_TARGET static void leave() {}
};

// r[k][m] <-> r[m][k].
PATH_TARGET inline void transpose8(__m256 r[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

}  // namespace
}  // namespace fluid_internal

#include "kernels.h"

namespace fluid_internal {

// A block is 8 lanes (r0..r0+7) by 8 steps (s0..s0+7) of one band. Lane r at
// step s is column s - r, so the block's lane r holds 8 consecutive cells of
// its row, starting at column s0 - r: one row load or store, and a transpose
// turns 8 of those into 8 steps. Where a block reaches past the grid, the row
// loads and stores are masked to the columns that exist (masked-off lanes are
// not touched, and load as 0 into padding); rows that do not exist are 0.
namespace {

// Lanes m of a row segment starting at column c0 with lo <= c0 + m <= hi.
PATH_TARGET inline __m256i columns_between(int c0, int lo, int hi) {
    const __m256i column =
        _mm256_add_epi32(_mm256_set1_epi32(c0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i below = _mm256_cmpgt_epi32(_mm256_set1_epi32(lo), column);
    const __m256i above = _mm256_cmpgt_epi32(column, _mm256_set1_epi32(hi));
    return _mm256_andnot_si256(_mm256_or_si256(below, above), _mm256_set1_epi32(-1));
}

// One block's row loads (copy in) or stores (copy out) where some rows or
// columns fall outside the grid.
PATH_TARGET void load_edge_block(const FastLayout& L, const float* field, int first_row, int r0,
                                 int s0, __m256 r[8]) {
    const int N = L.N, row = N + 2;
    for (int k = 0; k < 8; k++) {
        const int j = first_row + k, c0 = s0 - r0 - k;
        if (j < 0 || j > N + 1 || c0 > N + 1 || c0 + 7 < 0) {
            r[k] = _mm256_setzero_ps();
        } else if (c0 >= 0 && c0 + 7 <= N + 1) {
            r[k] = _mm256_loadu_ps(field + j * row + c0);
        } else {
            // The address of a lane that is masked off is never read.
            r[k] = _mm256_maskload_ps(field + j * row + c0, columns_between(c0, 0, N + 1));
        }
    }
}

PATH_TARGET void store_edge_block(const FastLayout& L, float* field, int first_row, int r0, int s0,
                                  const __m256 r[8]) {
    const int N = L.N, row = N + 2;
    for (int k = 0; k < 8; k++) {
        const int j = first_row + k, c0 = s0 - r0 - k;
        if (j > N || c0 > N || c0 + 7 < 1) continue;
        if (c0 >= 1 && c0 + 7 <= N)
            _mm256_storeu_ps(field + j * row + c0, r[k]);
        else
            _mm256_maskstore_ps(field + j * row + c0, columns_between(c0, 1, N), r[k]);
    }
}

}  // namespace

// Blocks whose 8 rows all exist and whose columns s0-r0-7 .. s0-r0+7 lie in
// 0..N+1 (copy in) or 1..N (copy out) are whole blocks: row k's segment
// starts at `origin` + s0 + k*(row - 1), the block's steps at `steps` + s0*W.
PATH_TARGET void copy_in_rows_avx2(const FastLayout& L, const float* field, float* buffer, int b,
                                   int r0) {
    const int N = L.N, W = L.W;
    const long stride = N + 1;  // next row, one column to the left
    const int first_row = 1 + b * W + r0;
    if (first_row + 7 < 0 || first_row > N + 1) return;
    const bool rows_inside = first_row >= 0 && first_row + 7 <= N + 1;
    const int whole_lo = rows_inside ? r0 + 7 : L.steps, whole_hi = N + r0 - 6;
    const float* origin = field + static_cast<long>(first_row) * (N + 2) - r0;
    float* steps = band_step(L, buffer, b, 0) + r0;
    for (int s0 = 0; s0 < L.steps; s0 += 8) {
        __m256 r[8];
        if (s0 >= whole_lo && s0 <= whole_hi) {
            const float* q = origin + s0;
            for (int k = 0; k < 8; k++) r[k] = _mm256_loadu_ps(q + k * stride);
        } else {
            load_edge_block(L, field, first_row, r0, s0, r);
        }
        transpose8(r);
        float* out = steps + static_cast<long>(s0) * W;
        for (int m = 0; m < 8; m++) _mm256_store_ps(out + m * W, r[m]);
    }
}

PATH_TARGET void copy_in_avx2(const FastLayout& L, const float* field, float* buffer, int first,
                              int last) {
    for (int b = first; b <= last; b++)
        for (int r0 = 0; r0 < L.W; r0 += 8) copy_in_rows_avx2(L, field, buffer, b, r0);
}

PATH_TARGET void copy_out_avx2(const FastLayout& L, const float* buffer, float* field, int first,
                               int last) {
    const int N = L.N, W = L.W;
    const long stride = N + 1;
    for (int b = first; b <= last; b++) {
        for (int r0 = 0; r0 < W; r0 += 8) {
            const int first_row = 1 + b * W + r0;
            if (first_row > N) continue;
            const bool rows_inside = first_row + 7 <= N;
            const int whole_lo = rows_inside ? r0 + 8 : L.steps, whole_hi = N + r0 - 7;
            float* origin = field + static_cast<long>(first_row) * (N + 2) - r0;
            const float* steps = band_step(L, const_cast<float*>(buffer), b, 0) + r0;
            for (int s0 = 0; s0 < L.steps; s0 += 8) {
                __m256 r[8];
                const float* in = steps + static_cast<long>(s0) * W;
                for (int m = 0; m < 8; m++) r[m] = _mm256_load_ps(in + m * W);
                transpose8(r);
                if (s0 >= whole_lo && s0 <= whole_hi) {
                    float* q = origin + s0;
                    for (int k = 0; k < 8; k++) _mm256_storeu_ps(q + k * stride, r[k]);
                } else {
                    store_edge_block(L, field, first_row, r0, s0, r);
                }
            }
        }
    }
}

// Eight bands in lockstep: their eight results, with the two coefficients and
// the working values, fill the sixteen vector registers.
extern const FastKernels AVX2_KERNELS = vector_kernels<Avx2, 8>(
    copy_in_avx2, copy_out_avx2, vector_divergence_in<Avx2, copy_in_rows_avx2>);

}  // namespace fluid_internal

#undef PATH_TARGET
#endif  // __x86_64__
