// The relaxation's band layout indexed at the largest grid, by the offset
// functions the paths use, against the layout computed here in 64 bits from
// its definition: element (b, s, r) at (b*steps + s)*W + r from band 0, row
// j >= 1 in lane (j-1) % W of band (j-1) / W, row 0 in lane W-1 of band -1,
// column i of a row in lane r at step i + r. No buffer is made: at
// FLUID_MAX_N one takes over 8 GB. In the sanitizer build an overflow inside
// the functions traps.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "layout.h"

using namespace fluid_internal;

namespace {

struct Grid {
    int N, W;
};

// 64-bit addresses, where the largest grid is the one whose cells an int
// still indexes; with 32 bits (WebAssembly) it is smaller (fluidcore.h).
constexpr bool WIDE_ADDRESSES = sizeof(std::ptrdiff_t) >= 8;

// Sizes and offsets of the layout, in int64_t throughout.
int64_t reference_bands(const Grid& g) { return (int64_t{g.N} + g.W - 1) / g.W; }
int64_t reference_steps(const Grid& g) { return (int64_t{g.N} + 2 * g.W + 7) / 8 * 8; }
int64_t reference_element(const Grid& g, int64_t b, int64_t s, int64_t r) {
    return (b * reference_steps(g) + s) * g.W + r;
}
int64_t reference_cell(const Grid& g, int64_t i, int64_t j) {
    const int64_t b = j == 0 ? -1 : (j - 1) / g.W, r = j == 0 ? g.W - 1 : (j - 1) % g.W;
    return reference_element(g, b, i + r, r);
}

int64_t cell_offset(const Grid& g, int i, int j) {
    const int steps = layout_steps(g.N, g.W);
    return layout_cell_offset(layout_row_offset(steps, g.W, j), i, g.W);
}

// Both widths at the largest N, and a few small grids whose last band is
// full, has one row or is cut.
const Grid GRIDS[] = {{FLUID_MAX_N, 8}, {FLUID_MAX_N, 16}, {1, 8}, {1, 16},
                      {16, 8},          {17, 16},          {29, 8}, {40, 16}};

TEST(LayoutIndex, SizesMatchTheLayoutsDefinition) {
    for (const Grid& g : GRIDS) {
        SCOPED_TRACE("N " + std::to_string(g.N) + ", W " + std::to_string(g.W));
        EXPECT_EQ(layout_bands(g.N, g.W), reference_bands(g));
        EXPECT_EQ(layout_steps(g.N, g.W), reference_steps(g));
        EXPECT_EQ(static_cast<int64_t>(layout_floats(g.N, g.W)),
                  (reference_bands(g) + 2) * reference_steps(g) * g.W);
        // Every column 0..N+1 of every lane has a step.
        EXPECT_GE(reference_steps(g), int64_t{g.N} + 1 + g.W);
    }
}

// The wall rows and columns and the interior ones next to them, which the
// walls are written into and from inside the layout; every cell of the small
// grids.
TEST(LayoutIndex, EdgeCellsAreWhereTheLayoutPutsThem) {
    for (const Grid& g : GRIDS) {
        SCOPED_TRACE("N " + std::to_string(g.N) + ", W " + std::to_string(g.W));
        const int N = g.N;
        int wrong = 0;
        for (int j = 0; j <= N + 1; j++) {
            // Of the other rows of a large grid, columns 0, 1, N and N+1.
            const bool whole_row = N <= 64 || j <= 1 || j >= N;
            for (int i = 0; i <= N + 1; i = whole_row || i != 1 ? i + 1 : N)
                if (cell_offset(g, i, j) != reference_cell(g, i, j)) wrong++;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The largest offset of each kind: the top right corner cell, and the last
// float of the buffer (band `bands`, its last step and lane). Both lie in the
// buffer, which starts one band below band 0; at FLUID_MAX_N they are past
// what an int holds.
TEST(LayoutIndex, LargestOffsetsFitTheBufferAndPassAnInt) {
    for (const Grid& g : GRIDS) {
        SCOPED_TRACE("N " + std::to_string(g.N) + ", W " + std::to_string(g.W));
        const int bands = layout_bands(g.N, g.W), steps = layout_steps(g.N, g.W);
        const int64_t from_band_minus_one = int64_t{steps} * g.W;
        const int64_t floats = static_cast<int64_t>(layout_floats(g.N, g.W));

        const int64_t corner = cell_offset(g, g.N + 1, g.N + 1);
        EXPECT_EQ(corner, reference_cell(g, g.N + 1, g.N + 1));
        EXPECT_LT(corner + from_band_minus_one, floats);
        const int64_t bottom_left = cell_offset(g, 0, 0);
        EXPECT_EQ(bottom_left, reference_cell(g, 0, 0));
        EXPECT_GE(bottom_left + from_band_minus_one, 0);

        const int64_t last = layout_step_offset(steps, g.W, bands, steps - 1) + g.W - 1;
        EXPECT_EQ(last, reference_element(g, bands, steps - 1, g.W - 1));
        EXPECT_EQ(last + from_band_minus_one, floats - 1);
        EXPECT_EQ(layout_step_offset(steps, g.W, -1, 0), -from_band_minus_one);

        if (g.N == FLUID_MAX_N && WIDE_ADDRESSES) {
            EXPECT_GT(corner, INT_MAX);
            EXPECT_GT(last, INT_MAX);
        }
    }
    // The corner at the largest grid, worked out by hand for 8 lanes: row
    // N+1 = 46339 is lane 2 of band 5792, 46360 steps a band, column 46339
    // at step 46341.
    if constexpr (WIDE_ADDRESSES) {
        EXPECT_EQ(cell_offset({FLUID_MAX_N, 8}, FLUID_MAX_N + 1, FLUID_MAX_N + 1),
                  (int64_t{5792} * 46360 + 46341) * 8 + 2);
    }
}

// The workspace's bytes in 64 bits: both buffers of the wider layout and
// both masks, each rounded to 64 bytes, the row table and the alignment.
int64_t reference_workspace_bytes(int N) {
    auto rounded = [](int64_t bytes) { return (bytes + 63) / 64 * 64; };
    int64_t floats = 0, mask = 0;
    for (int W : {8, 16}) {
        const Grid g{N, W};
        floats = std::max(floats, (reference_bands(g) + 2) * reference_steps(g) * W);
        mask = std::max(mask, reference_steps(g) * W);
    }
    // The buffers, the masks, the row starts and the relaxation's table of
    // N + 2 ints.
    return 64 + 2 * rounded(floats * 4) + 2 * rounded(mask * 4) +
           rounded((int64_t{N} + 2) * int64_t{sizeof(std::ptrdiff_t)}) +
           rounded((int64_t{N} + 2) * int64_t{sizeof(int)});
}

// The largest grid is the largest this target's sizes hold: its cells fit
// an int, and its field and workspace bytes a ptrdiff_t (fluid_workspace_bytes
// gives them unwrapped); one more and either passes.
TEST(LayoutIndex, LargestGridIsTheLargestThisTargetsSizesHold) {
    auto holds = [](int N) {
        const int64_t cells = (int64_t{N} + 2) * (int64_t{N} + 2);
        return cells <= INT_MAX && cells * 4 <= PTRDIFF_MAX &&
               reference_workspace_bytes(N) <= PTRDIFF_MAX;
    };
    EXPECT_TRUE(holds(FLUID_MAX_N));
    EXPECT_FALSE(holds(FLUID_MAX_N + 1));
    for (int N : {1, 17, 1000, FLUID_MAX_N})
        EXPECT_EQ(static_cast<int64_t>(fluid_workspace_bytes(N)), reference_workspace_bytes(N))
            << "N " << N;
}

// The workspace holds both buffers of the wider layout, without wrapping.
TEST(LayoutIndex, WorkspaceAtTheLargestGridHoldsBothBuffers) {
    const std::size_t floats = layout_floats(FLUID_MAX_N, 16) > layout_floats(FLUID_MAX_N, 8)
                                   ? layout_floats(FLUID_MAX_N, 16)
                                   : layout_floats(FLUID_MAX_N, 8);
    EXPECT_GE(fluid_workspace_bytes(FLUID_MAX_N), 2 * floats * sizeof(float));
    EXPECT_LT(fluid_workspace_bytes(FLUID_MAX_N), 2 * floats * sizeof(float) + (1u << 24));
}

}  // namespace
