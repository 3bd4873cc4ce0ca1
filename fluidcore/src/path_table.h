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

// Each loop's smallest part, in cells (PLACEHOLDER, see below).
constexpr long long ADVECT_PART_CELLS = 64 * 256;
constexpr long long DIVERGENCE_PART_CELLS = 64 * 256;
constexpr long long GRADIENT_PART_CELLS = 64 * 256;
constexpr long long ACCUMULATE_PART_CELLS = 64 * 256;

}  // namespace fluid_internal
