// The AVX-512 path: 16 lanes, in functions compiled for AVX-512F only (no
// FMA). Its band conversions are the AVX2 ones (8x8 blocks of the 16-lane
// layout), which keeps them VEX-encoded.
//
// After 512-bit code, vzeroupper leaves zmm16..zmm31 dirty if they were used,
// and later SSE code (the programs' boundary rules, the plain loops) then runs
// many times slower. Every entry of this path therefore clears them before it
// returns. x86-64 only.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>
#include <utility>

#include "layout.h"

// Every function of this file (and those kernels.h makes for it) is compiled
// for AVX-512F; the headers above keep the library's baseline.
#define PATH_TARGET __attribute__((target("avx512f")))

namespace fluid_internal {
namespace {

// Zeroes zmm16..zmm31 and the upper halves of the rest.
PATH_TARGET __attribute__((noinline)) void clean_upper_state() {
    __asm__ volatile(
        "vpxord %%zmm16, %%zmm16, %%zmm16\n\t"
        "vpxord %%zmm17, %%zmm17, %%zmm17\n\t"
        "vpxord %%zmm18, %%zmm18, %%zmm18\n\t"
        "vpxord %%zmm19, %%zmm19, %%zmm19\n\t"
        "vpxord %%zmm20, %%zmm20, %%zmm20\n\t"
        "vpxord %%zmm21, %%zmm21, %%zmm21\n\t"
        "vpxord %%zmm22, %%zmm22, %%zmm22\n\t"
        "vpxord %%zmm23, %%zmm23, %%zmm23\n\t"
        "vpxord %%zmm24, %%zmm24, %%zmm24\n\t"
        "vpxord %%zmm25, %%zmm25, %%zmm25\n\t"
        "vpxord %%zmm26, %%zmm26, %%zmm26\n\t"
        "vpxord %%zmm27, %%zmm27, %%zmm27\n\t"
        "vpxord %%zmm28, %%zmm28, %%zmm28\n\t"
        "vpxord %%zmm29, %%zmm29, %%zmm29\n\t"
        "vpxord %%zmm30, %%zmm30, %%zmm30\n\t"
        "vpxord %%zmm31, %%zmm31, %%zmm31\n\t"
        "vzeroupper" ::
            : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24",
              "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31", "xmm0", "xmm1", "xmm2",
              "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
              "xmm13", "xmm14", "xmm15");
}

struct Avx512 {
    static constexpr int W = 16;
    using F = __m512;
    using M = __mmask16;
    using I = __m512i;
    // Every lane. The unmasked forms of a few intrinsics start from an
    // undefined register, which the compiler warns about; the all-lanes
    // masked forms compute the same.
    static constexpr __mmask16 ALL = 0xFFFF;

    PATH_TARGET static F load(const float* p) { return _mm512_load_ps(p); }
    PATH_TARGET static F loadu(const float* p) { return _mm512_loadu_ps(p); }
    PATH_TARGET static void store(float* p, F a) { _mm512_store_ps(p, a); }
    PATH_TARGET static void storeu(float* p, F a) { _mm512_storeu_ps(p, a); }
    PATH_TARGET static F set1(float x) { return _mm512_set1_ps(x); }
    PATH_TARGET static F add(F a, F b) { return _mm512_add_ps(a, b); }
    PATH_TARGET static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    PATH_TARGET static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    PATH_TARGET static F div(F a, F b) { return _mm512_div_ps(a, b); }
    // The value in a register: the compiler would otherwise read it from
    // memory once for every use.
    PATH_TARGET static F held(F a) {
        __asm__("" : "+v"(a));
        return a;
    }
    // alignr takes 16 floats from q:p (q high) starting at float 15, or from
    // n:q starting at float 1.
    PATH_TARGET static F shift_up(F p, F q) {
        return _mm512_castsi512_ps(
            _mm512_maskz_alignr_epi32(ALL, _mm512_castps_si512(q), _mm512_castps_si512(p), 15));
    }
    PATH_TARGET static F shift_down(F q, F n) {
        return _mm512_castsi512_ps(
            _mm512_maskz_alignr_epi32(ALL, _mm512_castps_si512(n), _mm512_castps_si512(q), 1));
    }
    PATH_TARGET static M mask(const int32_t* p) {
        const __m512i m = _mm512_load_si512(p);
        return _mm512_test_epi32_mask(m, m);
    }
    PATH_TARGET static M fluid(const int* p) {
        return _mm512_cmpeq_epi32_mask(_mm512_loadu_si512(p), _mm512_setzero_si512());
    }
    PATH_TARGET static F select(M m, F a, F b) { return _mm512_mask_blend_ps(m, b, a); }
    PATH_TARGET static M ge(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    PATH_TARGET static M gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    PATH_TARGET static F lanes(int i) {
        alignas(64) static const float offsets[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                      8, 9, 10, 11, 12, 13, 14, 15};
        return _mm512_add_ps(_mm512_set1_ps(static_cast<float>(i)), _mm512_load_ps(offsets));
    }
    PATH_TARGET static I truncate(F a) { return _mm512_maskz_cvttps_epi32(ALL, a); }
    PATH_TARGET static F to_float(I a) { return _mm512_maskz_cvtepi32_ps(ALL, a); }
    PATH_TARGET static I set1i(int32_t x) { return _mm512_set1_epi32(x); }
    PATH_TARGET static I addi(I a, I b) { return _mm512_add_epi32(a, b); }
    PATH_TARGET static I muli(I a, I b) { return _mm512_mullo_epi32(a, b); }
    PATH_TARGET static I lanes_i(int i) {
        alignas(64) static const int32_t offsets[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                        8, 9, 10, 11, 12, 13, 14, 15};
        return _mm512_add_epi32(_mm512_set1_epi32(i), _mm512_load_si512(offsets));
    }
    PATH_TARGET static I subi(I a, I b) { return _mm512_sub_epi32(a, b); }
    PATH_TARGET static M is_zero(I a) { return _mm512_cmpeq_epi32_mask(a, _mm512_setzero_si512()); }
    PATH_TARGET static M is_minus_one(I a) {
        return _mm512_cmpeq_epi32_mask(a, _mm512_set1_epi32(-1));
    }
    PATH_TARGET static M both(M a, M b) { return static_cast<M>(a & b); }
    PATH_TARGET static M either(M a, M b) { return static_cast<M>(a | b); }
    PATH_TARGET static bool all(M a) { return a == ALL; }
    PATH_TARGET static F gather(const float* base, I idx) {
        return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), ALL, idx, base, 4);
    }
    // The loops are out of line, so nothing 512-bit is live here.
    PATH_TARGET static void leave() { clean_upper_state(); }
};

}  // namespace
}  // namespace fluid_internal

#include "kernels.h"

namespace fluid_internal {

// Up to eight bands of 16 lanes in lockstep cover the division's latency.
extern const FastKernels AVX512_KERNELS = vector_kernels<Avx512, 8>(
    copy_in_avx2, copy_out_avx2, vector_divergence_in<Avx512, copy_in_rows_avx2>);

}  // namespace fluid_internal

#undef PATH_TARGET
#endif  // __x86_64__
