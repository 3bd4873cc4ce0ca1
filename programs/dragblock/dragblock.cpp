/*
 * Keeps a square block on the demo's grid as a cell mask plus a boundary rule, both derived from
 * the block's position. Moving the block changes the position and rebuilds both, so they stay in
 * step. The solver holds a pointer to the rule, while dragging and drawing read the mask. The mask
 * must be allocated before the first rebuild, which writes through it unconditionally.
 */
#include "programs/dragblock/dragblock.h"

#include <algorithm>
#include <cstdint>

BlockState block = {nullptr, 20, 20};

void rebuild_block_mask() {
    const int N = demo.N;
    std::fill(block.block_mask, block.block_mask + field_cells(N), 0);
    // Only the part of the block that lies on the grid (0..N+1 each way) is
    // marked. The bounds are formed in 64 bits so a block far off the grid
    // cannot overflow them.
    const int64_t last = N + 1;
    // A block wholly off the grid leaves an empty range: with N = 64 and block_x = 70, i_lo is 70
    // but i_hi is 65, so nothing is marked.
    const int64_t i_lo = std::max<int64_t>(block.block_x, 0);
    const int64_t i_hi = std::min<int64_t>(int64_t{block.block_x} + BLOCK_SIDE - 1, last);
    const int64_t j_lo = std::max<int64_t>(block.block_y, 0);
    const int64_t j_hi = std::min<int64_t>(int64_t{block.block_y} + BLOCK_SIDE - 1, last);
    for (int64_t i = i_lo; i <= i_hi; ++i)
        for (int64_t j = j_lo; j <= j_hi; ++j)
            block.block_mask[cell_index(N, static_cast<int>(i), static_cast<int>(j))] = 1;

    // The rule: the marked interior cells, columns outer, rows inner.
    int count = 0;
    // Border cells stay out of the rule though the mask has them: with N = 64, column 65 can be
    // marked but this loop stops at 64.
    for (int64_t i = std::max<int64_t>(i_lo, 1); i <= std::min<int64_t>(i_hi, N); ++i)
        for (int64_t j = std::max<int64_t>(j_lo, 1); j <= std::min<int64_t>(j_hi, N); ++j)
            block.reflected[count++] = {
                cell_index(N, static_cast<int>(i), static_cast<int>(j)), FLUID_CELL_NEGATE, 0, {}};
    const FluidWall copy = {FLUID_WALL_COPY, false, 0.0f};
    const FluidWall negate = {FLUID_WALL_NEGATE, false, 0.0f};
    const FluidWall inflow = {FLUID_WALL_CONSTANT, false, INFLOW_SPEED};
    block.rule.N = N;
    // Scalars get no cell list, so the block's cells are negated for the two velocity modes only.
    block.rule.modes[BOUNDARY_SCALAR] = {copy, copy, copy, copy, nullptr, 0};
    block.rule.modes[BOUNDARY_VEL_X] = {inflow, copy, copy, copy, block.reflected, count};
    block.rule.modes[BOUNDARY_VEL_Y] = {copy, copy, negate, negate, block.reflected, count};
}

void move_block(int di, int dj) {
    block.block_x += di;
    block.block_y += dj;
    rebuild_block_mask();
}

bool allocate_block_mask() {
    block.block_mask = allocate_cell_map(demo.N);
    return block.block_mask != nullptr;
}

void release_block_mask() {
    free_cell_map(block.block_mask);
    block.rule = FluidRule{};
}

void install_block_rule() {
    demo.solver.boundary = nullptr;
    // Stored as a pointer, so later rebuilds reach the solver without installing again.
    demo.solver.rule = &block.rule;
}

bool drag_block(int i, int j) { return drag_solid(i, j, block.block_mask, move_block); }

bool block_overlay(int i, int j, Rgba* colour) {
    // On false, colour is left unwritten.
    if (block.block_mask[cell_index(demo.N, i, j)] <= 0) return false;
    *colour = {1.0f, 1.0f, 0.0f, 0.3f};
    return true;
}

const DemoVariant DRAGBLOCK_VARIANT = {
    .default_n = 64,
    .extra_help_line = "\t Move the Object by grabbing it with the mouse\n",
    .allocate_extra = allocate_block_mask,
    .release_extra = release_block_mask,
    .prepare = install_block_rule,
    .after_clear = rebuild_block_mask,
    .on_pointer = drag_block,
    .overlay_colour = block_overlay,
};
