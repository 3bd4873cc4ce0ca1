// The portable 16-lane path: the AVX-512 layout and loops on arrays of 16
// floats, which the compiler turns into whatever vectors the baseline
// instruction set has. It is the path of processors without AVX2, and makes
// every index and lane rule of the 16-lane path checkable on any processor.
// It converts fields element by element (below: it has no 8x8 transposes;
// the AVX2 and AVX-512 paths mask their edge blocks instead).
#include <cstdint>
#include <utility>

#include "layout.h"

namespace fluid_internal {
namespace {

struct Portable16 {
    static constexpr int W = 16;
    struct F {
        float v[W];
    };
    struct M {
        bool v[W];
    };
    struct I {
        int32_t v[W];
    };

    static F load(const float* p) {
        F r;
        for (int k = 0; k < W; k++) r.v[k] = p[k];
        return r;
    }
    static F loadu(const float* p) { return load(p); }
    static void store(float* p, const F& a) {
        for (int k = 0; k < W; k++) p[k] = a.v[k];
    }
    static void storeu(float* p, const F& a) { store(p, a); }
    static F held(const F& a) { return a; }
    static F set1(float x) {
        F r;
        for (int k = 0; k < W; k++) r.v[k] = x;
        return r;
    }
    static F add(const F& a, const F& b) {
        F r;
        for (int k = 0; k < W; k++) r.v[k] = a.v[k] + b.v[k];
        return r;
    }
    static F sub(const F& a, const F& b) {
        F r;
        for (int k = 0; k < W; k++) r.v[k] = a.v[k] - b.v[k];
        return r;
    }
    static F mul(const F& a, const F& b) {
        F r;
        for (int k = 0; k < W; k++) r.v[k] = a.v[k] * b.v[k];
        return r;
    }
    static F div(const F& a, const F& b) {
        F r;
        for (int k = 0; k < W; k++) r.v[k] = a.v[k] / b.v[k];
        return r;
    }
    static F shift_up(const F& p, const F& q) {
        F r;
        r.v[0] = p.v[W - 1];
        for (int k = 1; k < W; k++) r.v[k] = q.v[k - 1];
        return r;
    }
    static F shift_down(const F& q, const F& n) {
        F r;
        for (int k = 0; k < W - 1; k++) r.v[k] = q.v[k + 1];
        r.v[W - 1] = n.v[0];
        return r;
    }
    static M mask(const int32_t* p) {
        M m;
        for (int k = 0; k < W; k++) m.v[k] = p[k] != 0;
        return m;
    }
    static M fluid(const int* p) {
        M m;
        for (int k = 0; k < W; k++) m.v[k] = p[k] == 0;
        return m;
    }
    static F select(const M& m, const F& a, const F& b) {
        F r;
        for (int k = 0; k < W; k++) r.v[k] = m.v[k] ? a.v[k] : b.v[k];
        return r;
    }
    static M ge(const F& a, const F& b) {
        M m;
        for (int k = 0; k < W; k++) m.v[k] = a.v[k] >= b.v[k];
        return m;
    }
    static M gt(const F& a, const F& b) {
        M m;
        for (int k = 0; k < W; k++) m.v[k] = a.v[k] > b.v[k];
        return m;
    }
    static F lanes(int i) {
        F r;
        for (int k = 0; k < W; k++) r.v[k] = static_cast<float>(i + k);
        return r;
    }
    static I truncate(const F& a) {
        I r;
        for (int k = 0; k < W; k++) r.v[k] = static_cast<int32_t>(a.v[k]);
        return r;
    }
    static F to_float(const I& a) {
        F r;
        for (int k = 0; k < W; k++) r.v[k] = static_cast<float>(a.v[k]);
        return r;
    }
    static I set1i(int32_t x) {
        I r;
        for (int k = 0; k < W; k++) r.v[k] = x;
        return r;
    }
    static I addi(const I& a, const I& b) {
        I r;
        for (int k = 0; k < W; k++) r.v[k] = a.v[k] + b.v[k];
        return r;
    }
    static I muli(const I& a, const I& b) {
        I r;
        for (int k = 0; k < W; k++) r.v[k] = a.v[k] * b.v[k];
        return r;
    }
    static I lanes_i(int i) {
        I r;
        for (int k = 0; k < W; k++) r.v[k] = i + k;
        return r;
    }
    static I subi(const I& a, const I& b) {
        I r;
        for (int k = 0; k < W; k++) r.v[k] = a.v[k] - b.v[k];
        return r;
    }
    static M is_zero(const I& a) {
        M m;
        for (int k = 0; k < W; k++) m.v[k] = a.v[k] == 0;
        return m;
    }
    static M is_minus_one(const I& a) {
        M m;
        for (int k = 0; k < W; k++) m.v[k] = a.v[k] == -1;
        return m;
    }
    static M both(const M& a, const M& b) {
        M m;
        for (int k = 0; k < W; k++) m.v[k] = a.v[k] && b.v[k];
        return m;
    }
    static M either(const M& a, const M& b) {
        M m;
        for (int k = 0; k < W; k++) m.v[k] = a.v[k] || b.v[k];
        return m;
    }
    static bool all(const M& a) {
        for (int k = 0; k < W; k++)
            if (!a.v[k]) return false;
        return true;
    }
    static F gather(const float* base, const I& idx) {
        F r;
        for (int k = 0; k < W; k++) r.v[k] = base[idx.v[k]];
        return r;
    }
    static void leave() {}
};

}  // namespace
}  // namespace fluid_internal

#include "kernels.h"

namespace fluid_internal {

namespace {

// The conversions between a field and a band buffer (the FastKernels
// contract), element by element.

float& element(const FastLayout& L, float* buffer, int b, int s, int r) {
    return band_step(L, buffer, b, s)[r];
}

// Lanes r0..r0+count-1 of band b, every step, from the cells of the field
// they hold (rows and columns 0..N+1; the rest is left as it is).
void copy_in_lanes(const FastLayout& L, const float* field, float* buffer, int b, int r0,
                   int count) {
    const int N = L.N;
    for (int k = 0; k < count; k++) {
        const int r = r0 + k, j = 1 + b * L.W + r;
        if (j < 0) continue;
        if (j > N + 1) break;
        for (int s = 0; s < L.steps; s++) {
            const int i = s - r;
            if (i >= 0 && i <= N + 1) element(L, buffer, b, s, r) = field[cell_index(N, i, j)];
        }
    }
}

// Band b's cells in rows and columns 1..N of the field.
void copy_out_band(const FastLayout& L, const float* buffer, float* field, int b) {
    const int N = L.N;
    for (int r = 0; r < L.W; r++) {
        const int j = 1 + b * L.W + r;
        if (j > N) break;
        for (int s = 0; s < L.steps; s++) {
            const int i = s - r;
            if (i >= 1 && i <= N)
                field[cell_index(N, i, j)] = element(L, const_cast<float*>(buffer), b, s, r);
        }
    }
}

}  // namespace

void copy_in_elements(const FastLayout& L, const float* field, float* buffer, int first, int last) {
    for (int b = first; b <= last; b++) copy_in_lanes(L, field, buffer, b, 0, L.W);
}

void copy_in_rows_elements(const FastLayout& L, const float* field, float* buffer, int b, int r0) {
    copy_in_lanes(L, field, buffer, b, r0, L.W < 8 ? L.W : 8);
}

void copy_out_elements(const FastLayout& L, const float* buffer, float* field, int first,
                       int last) {
    for (int b = first; b <= last; b++) copy_out_band(L, buffer, field, b);
}

// Two bands in lockstep, each reading its neighbours from the layout: on
// plain arrays that measured fastest, and each band more makes the sweep
// slower to compile.
extern const FastKernels PORTABLE16_KERNELS =
    vector_kernels<Portable16, 2, NEIGHBOURS_FROM_LAYOUT>(
        copy_in_elements, copy_out_elements,
        vector_divergence_in<Portable16, copy_in_rows_elements>);

}  // namespace fluid_internal
