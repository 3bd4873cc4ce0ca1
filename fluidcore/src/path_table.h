// The table of paths this build has, one row each, and this thread's choice
// among them (path_table.cpp). Internal to fluidcore.
//
// A path is a row in path_table.cpp and one source file that defines its
// FastKernels (extern const, declared beside the row). A
// path that only some targets have (the AVX2 and AVX-512 ones, x86-64 only)
// has its row, and its file's contents, under that target's test (the
// WebAssembly SIMD one: its row under __EMSCRIPTEN__, its file in that
// build's source list only); the
// portable16 path and the plain loops are on every target. A path of
// FluidPath with no row in this build is not built, so not available; its
// name (FLUID_PATH_NAMES) is the same everywhere.
#pragma once

#include "layout.h"

namespace fluid_internal {

struct PathRow {
    FluidPath path;
    bool (*available)();  // whether this processor has it
    const FastKernels* kernels;
};

// From the plain loops (row 0, width 0) to the most preferred; a thread
// starts on the last row its processor has. The portable16 row is there and
// available everywhere, so the plain loops are never chosen by themselves.
extern const PathRow PATH_TABLE[];
extern const int PATH_ROWS;

// The kernels of this thread's path.
const FastKernels& path_kernels();

// How many parts a cell loop over rows x columns cells takes with `threads`
// threads in force: 1 where threads is 1, otherwise as many as there are
// threads but no more than one per min_part_cells cells (at least 1), since
// a part smaller than that costs more to hand to a thread than it saves.
int row_parts(int rows, int columns, long long min_part_cells, int threads);

// Each loop's smallest part, in cells: a part of at least some 2.5 us of
// work, twice what handing it to a pooled worker costs. Measured on this
// machine (AMD EPYC, 15 cores, avx512 path, the pool of the first pooled
// version, best of 7 batches, us per call at 1 / 2 / 4 / 8 threads with no
// smallest part):
//   advect      N=64  1.72 / 1.80 / 1.58 / 1.75   N=96  3.70 / 2.92 / 2.23 / 2.09
//               N=128 6.33 / 3.48 / 2.88 / 2.35   N=256 25.4 / 13.8 / 7.86 / 4.96
//   divergence  N=96  0.97 / 1.84 / 2.01 / 1.92   N=192 3.87 / 2.96 / 2.56 / 2.63
//               N=256 7.96 / 4.56 / 3.10 / 3.34   N=512 40.1 / 23.2 / 9.84 / 5.70
//   gradient    N=128 2.02 / 2.51 / 2.18 / 2.43   N=192 4.95 / 2.77 / 3.04 / 3.25
//               N=256 8.69 / 5.95 / 4.45 / 3.85   N=512 39.2 / 21.1 / 11.2 / 10.6
//   accumulate  N=128 0.81 / 0.63 / 1.58 / 1.70   N=256 3.04 / 1.75 / 1.89 / 1.98
//               N=384 9.17 / 4.54 / 3.16 / 2.99   N=512 19.5 / 8.58 / 4.40 / 3.25
// A wake costs 1-2 us (small N: 0.05-0.7 us alone, 1.1-1.8 us split); a
// cell costs about 0.39 ns to advect, 0.12-0.13 ns for the divergence and
// the gradient, 0.046 ns to accumulate. So: advection from N = 128 (2
// parts), the divergence and the gradient from N = 182, the accumulation
// from N = 254 (of (N+2)^2 elements), more parts as N grows.
//
// Those are the loops alone, called again and again on warm caches. Inside
// a whole cycle a split loop's parts must first fetch from the calling
// core's cache what the step before wrote there, and the step after fetches
// their results back; on this machine that cost more than the split saved
// below N = 512 (fluidbench --threads 1,2,4,8,14, every configuration:
// at N = 128 every count ran 0.79-0.86x one thread's speed, at N = 256
// 0.64-1.02x, at N = 512 1.04-1.50x from four threads, 0.92-0.95x with
// two). So no loop is split below 200 000 cells (N = 448), whatever its
// smallest part, nor with fewer than four threads in force.
constexpr long long SPLIT_FROM_CELLS = 200000;
constexpr int SPLIT_FROM_THREADS = 4;
constexpr long long ADVECT_PART_CELLS = 8192;
constexpr long long DIVERGENCE_PART_CELLS = 16384;
constexpr long long GRADIENT_PART_CELLS = 16384;
constexpr long long ACCUMULATE_PART_CELLS = 32768;

}  // namespace fluid_internal
