// The WebAssembly SIMD path: 4 lanes of 128-bit vectors, in the one file of
// the library compiled with -msimd128 (the WebAssembly build only). WebAssembly
// has no implicit fused multiply-add: each f32x4 operation rounds once, as the
// plain loop's scalar one does, and the engine compiles it to one vector
// instruction of the same rounding. The fields are converted element by
// element (copy_in_elements, copy_out_elements), as on the portable path.
#if !defined(__wasm_simd128__)
#error "wasm128.cpp needs WebAssembly SIMD (-msimd128)"
#endif

#include <wasm_simd128.h>

#include <cstdint>
#include <utility>

#include "layout.h"

namespace fluid_internal {
namespace {

struct Wasm128 {
    static constexpr int W = 4;
    using F = v128_t;
    using M = v128_t;
    using I = v128_t;

    static F load(const float* p) { return wasm_v128_load(p); }
    static F loadu(const float* p) { return wasm_v128_load(p); }
    static void store(float* p, F a) { wasm_v128_store(p, a); }
    static void storeu(float* p, F a) { wasm_v128_store(p, a); }
    static F set1(float x) { return wasm_f32x4_splat(x); }
    static F add(F a, F b) { return wasm_f32x4_add(a, b); }
    static F sub(F a, F b) { return wasm_f32x4_sub(a, b); }
    static F mul(F a, F b) { return wasm_f32x4_mul(a, b); }
    static F div(F a, F b) { return wasm_f32x4_div(a, b); }
    // The engine allocates the registers; there is nothing to pin.
    static F held(F a) { return a; }
    // {p[3], q[0..2]}
    static F shift_up(F p, F q) { return wasm_i32x4_shuffle(p, q, 3, 4, 5, 6); }
    // {q[1..3], n[0]}
    static F shift_down(F q, F n) { return wasm_i32x4_shuffle(q, n, 1, 2, 3, 4); }
    // Mask lanes are all ones or all zeros, so a bit select picks whole lanes.
    static M mask(const int32_t* p) { return wasm_v128_load(p); }
    static M fluid(const int* p) { return wasm_i32x4_eq(wasm_v128_load(p), wasm_i32x4_splat(0)); }
    static F select(M m, F a, F b) { return wasm_v128_bitselect(a, b, m); }
    static M ge(F a, F b) { return wasm_f32x4_ge(a, b); }
    static M gt(F a, F b) { return wasm_f32x4_gt(a, b); }
    static F lanes(int i) {
        return wasm_f32x4_add(wasm_f32x4_splat(static_cast<float>(i)),
                              wasm_f32x4_make(0.0f, 1.0f, 2.0f, 3.0f));
    }
    // The loops truncate only values already clamped into the grid, where
    // saturation never takes effect.
    static I truncate(F a) { return wasm_i32x4_trunc_sat_f32x4(a); }
    static F to_float(I a) { return wasm_f32x4_convert_i32x4(a); }
    static I set1i(int32_t x) { return wasm_i32x4_splat(x); }
    static I addi(I a, I b) { return wasm_i32x4_add(a, b); }
    static I muli(I a, I b) { return wasm_i32x4_mul(a, b); }
    // WebAssembly has no gather: four loads.
    static F gather(const float* base, I idx) {
        return wasm_f32x4_make(
            base[wasm_i32x4_extract_lane(idx, 0)], base[wasm_i32x4_extract_lane(idx, 1)],
            base[wasm_i32x4_extract_lane(idx, 2)], base[wasm_i32x4_extract_lane(idx, 3)]);
    }
    static I lanes_i(int i) {
        return wasm_i32x4_add(wasm_i32x4_splat(i), wasm_i32x4_make(0, 1, 2, 3));
    }
    static I subi(I a, I b) { return wasm_i32x4_sub(a, b); }
    static M is_zero(I a) { return wasm_i32x4_eq(a, wasm_i32x4_splat(0)); }
    static M is_minus_one(I a) { return wasm_i32x4_eq(a, wasm_i32x4_splat(-1)); }
    static M both(M a, M b) { return wasm_v128_and(a, b); }
    static M either(M a, M b) { return wasm_v128_or(a, b); }
    static bool all(M a) { return wasm_i32x4_all_true(a); }
    static void leave() {}
};

}  // namespace
}  // namespace fluid_internal

#include "kernels.h"

namespace fluid_internal {

// Eight bands in lockstep, each keeping its neighbours' rows in registers:
// the engine on x86-64 keeps their eight results and the divisor in vector
// registers through a whole run, the working values in the rest of its
// sixteen. Measured under node, four or six bands leave the divisions
// waiting on each other, twelve are no faster (at nearly twice the code) and
// sixteen slower; reading the neighbours from the layout is no faster.
extern const FastKernels WASM128_KERNELS = vector_kernels<Wasm128, 8, NEIGHBOURS_IN_REGISTERS>(
    copy_in_elements, copy_out_elements, vector_divergence_in<Wasm128, copy_in_rows_elements>);

}  // namespace fluid_internal
