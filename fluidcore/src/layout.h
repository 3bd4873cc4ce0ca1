// The band layout of the vector relaxation, and the table of loops each
// instruction-set path provides. Internal to fluidcore.
//
// Band layout for vectors of W lanes. The interior rows are cut into bands of
// W rows; lane r of band b is row 1 + b*W + r. A band is stored skewed: its
// step s holds, in lane r, column s - r of that row, so one step is one
// anti-diagonal of the band and is one aligned vector. Element (b, s, r) is at
// [(b*steps + s)*W + r]. In this layout every neighbour of a Gauss-Seidel
// update is a fixed offset: for step s of band b,
//   left  (new) = step s-1 of band b (the previous result),
//   below (new) = step s-1 shifted up one lane, lane 0 from lane W-1 of band
//                 b-1 at step s+W-1,
//   right (old) = step s+1,
//   above (old) = step s+1 shifted down one lane, lane W-1 from lane 0 of band
//                 b+1 at step s+1-W.
// Steps run from 0 to steps-1 and cover columns 0..N+1 of every lane. Band -1
// holds row 0 (the bottom wall) in its lane W-1, and band `bands` (one past
// the last computed band) holds row N+1 when it falls there; everything else
// in them is padding. Padding is never read by a lane that is stored, so it
// cannot reach the results.
//
// A buffer holds (bands + 2) * steps * W floats, more than 2^31 for the
// largest grids (from N = 46 305 at 16 lanes), while a field's (N+2)^2 cells
// stay below it up to FLUID_MAX_N. So every offset into a buffer is a
// std::ptrdiff_t, formed by the functions below; sizes, row and column
// numbers, and offsets into a field stay int.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fluid_internal.h"

namespace fluid_internal {

// Computed bands for W lanes: ceil(N / W).
inline int layout_bands(int N, int W) { return (N + W - 1) / W; }
// Steps per band: N + 2W rounded up to a multiple of 8 (a whole number of
// 8x8 blocks for the conversions).
inline int layout_steps(int N, int W) { return (N + 2 * W + 7) / 8 * 8; }
// Floats in one buffer, bands -1..bands.
inline std::size_t layout_floats(int N, int W) {
    return (static_cast<std::size_t>(layout_bands(N, W)) + 2) *
           static_cast<std::size_t>(layout_steps(N, W)) * static_cast<std::size_t>(W);
}

// Offset of step s of band b (lane 0) from band 0's step 0.
inline std::ptrdiff_t layout_step_offset(int steps, int W, int b, int s) {
    return (static_cast<std::ptrdiff_t>(b) * steps + s) * W;
}
// Offset of cell (0, j), rows 0..N+1, from band 0's step 0: row j is lane r
// of band b (j - 1 = b*W + r; row 0 is lane W-1 of band -1), and its column
// i is at step i + r.
inline std::ptrdiff_t layout_row_offset(int steps, int W, int j) {
    const int b = j == 0 ? -1 : (j - 1) / W, r = j == 0 ? W - 1 : (j - 1) % W;
    return layout_step_offset(steps, W, b, r) + r;
}
// Offset of cell (i, j) from that of cell (0, j).
inline std::ptrdiff_t layout_cell_offset(std::ptrdiff_t row_offset, int i, int W) {
    return row_offset + static_cast<std::ptrdiff_t>(i) * W;
}

struct FastLayout {
    int N;
    int W;                    // lanes per vector
    int bands;                // computed bands: layout_bands
    int steps;                // steps per band: layout_steps
    float* x;                 // band 0 of layout_floats from band -1: the field
    float* x0;                // the same for the right-hand side
    const int32_t* col_mask;  // steps * W: -1 where lane r at step s is a column 1..N
    const int32_t* top_mask;  // the same, also requiring the row to be <= N (last band)
    const std::ptrdiff_t* row_start;  // N + 2: layout_row_offset of rows 0..N+1
};

// Cell (i, j) of x in the layout, rows and columns 0..N+1.
inline float& layout_cell(const FastLayout& L, int i, int j) {
    return L.x[layout_cell_offset(L.row_start[j], i, L.W)];
}

inline float* band_step(const FastLayout& L, float* base, int b, int s) {
    return base + layout_step_offset(L.steps, L.W, b, s);
}

// How one sweep of a pipeline over threads keeps pace with the sweeps
// beside it (relax.cpp): wait(context, b) returns when band b may start,
// done(context, b) runs when band b has ended and its walls are written.
// Both run between the sweep's runs of ticks, out of the path's
// instruction set (the sweep leaves its vector state clean first).
struct SweepPace {
    void (*wait)(void* context, int band);
    void (*done)(void* context, int band);
    void* context;
    int group;  // bands per group of the kernel at most (0: the kernel's own)
};

// What one path supplies. copy_in/copy_out convert between a field and a band
// buffer, bands first..last: copy_in fills rows 0..N+1, columns 0..N+1 of
// bands -1..bands (it may also write padding); copy_out writes rows 1..N,
// columns 1..N of the field from bands 0..bands-1 and nothing else. Parts
// given disjoint bands write disjoint memory. sweep runs `sweeps`
// Gauss-Seidel sweeps over every band;
// it divides by c, or multiplies by `inverse` when that is not 0 (1/c from
// exact_reciprocal, the same bits). More than one sweep needs `walls`, a rule
// that sweep_waves_allowed accepts, applied between them. With a pace it runs
// one sweep, waits before each band starts and reports each band's end, and
// writes the walls of `walls` (where given) after every band, far sides of
// the left and right walls included. divergence_in is
// the divergence loop that also writes what it computes into the layout: the
// interior of div into x0 and that of p into x, for the rows of bands
// first..last of 0..bands-1 (the layout's ring is left to the rule). The
// cell loops are those of fluid_internal.h, over rows j_first..j_last only
// (1..N, or 0..N+1 for the accumulation, which covers the ring too), so that
// a step can hand each thread a range of rows. The plain path has width 0,
// no layout and none of these: its steps run the plain loops themselves.
struct FastKernels {
    int width;
    void (*copy_in)(const FastLayout& L, const float* field, float* buffer, int first, int last);
    void (*copy_out)(const FastLayout& L, const float* buffer, float* field, int first, int last);
    void (*sweep)(const FastLayout& L, float a, float c, float inverse,
                  const FluidModeRule* walls, int sweeps, const SweepPace* pace);
    void (*advect)(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                   const int* map, int j_first, int j_last);
    void (*divergence)(int N, const float* u, const float* v, float* p, float* div, const int* map,
                       int j_first, int j_last);
    void (*divergence_in)(const FastLayout& L, const float* u, const float* v, float* p, float* div,
                          const int* map, int first, int last);
    void (*gradient)(int N, float* u, float* v, const float* p, FluidGradientOrder order,
                     const int* map, int j_first, int j_last);
    void (*accumulate)(int N, float* x, const float* s, float dt, int j_first, int j_last);
};

// Whether sweeps under rule mode m may run as one stream, the next sweep's
// bands starting while the last ones of a sweep still run: every wall takes
// the cell next to it, there are no cell rules, and the last band has no rows
// past N.
inline bool sweep_waves_allowed(const FluidRule& rule, const FluidModeRule& m, int N, int W) {
    const bool near_walls =
        !m.left.far_side && !m.right.far_side && !m.bottom.far_side && !m.top.far_side;
    return near_walls && (rule.N != N || m.cell_count == 0) && N % W == 0;
}

// Element by element conversions (portable16.cpp), for the paths without
// 8x8 transposes: the portable one and the WebAssembly SIMD one.
void copy_in_elements(const FastLayout& L, const float* field, float* buffer, int first, int last);
// Rows r0..r0+7 of band b only (r0..r0+W-1 where W is less than 8).
void copy_in_rows_elements(const FastLayout& L, const float* field, float* buffer, int b, int r0);
void copy_out_elements(const FastLayout& L, const float* buffer, float* field, int first,
                       int last);

// The conversions through 8x8 transposes (avx2.cpp), shared by the AVX2 and
// AVX-512 paths (x86-64 only).
void copy_in_avx2(const FastLayout& L, const float* field, float* buffer, int first, int last);
void copy_out_avx2(const FastLayout& L, const float* buffer, float* field, int first, int last);
// Rows r0..r0+7 of band b only.
void copy_in_rows_avx2(const FastLayout& L, const float* field, float* buffer, int b, int r0);

}  // namespace fluid_internal
