// dragblock: a solid 10x10-cell block standing in a stream on the 2D frame.
//
// The stream enters through the left wall, where the horizontal velocity is
// held at INFLOW_SPEED, and leaves through the open right wall. The block is
// the set of cells marked 1 in block.block_mask; it acts on the fluid only through
// its boundary rule, which flips the sign of both velocity components held in
// block cells after every boundary application. The rule is data
// (block.rule, a FluidRule rebuilt with the mask in its own storage) that
// fluidcore applies: the solver record carries block.rule and no boundary
// function. The advection and projection stay the plain ones, over every
// cell (the record carries no map), so the fluid inside the block is carried
// and projected as elsewhere and only the rule makes it solid. The user drags
// the block by whole cells with the left button (the frame's drag_solid with
// move_block).
//
// block.block_mask is sized for the frame's grid (demo.N); every routine here takes
// or assumes that N. Block cells that fall outside the grid (the block
// dragged past an edge, or N < 28 at start-up) are simply not marked; the
// block position itself is never limited, so a block dragged away comes back
// whole.
#pragma once

#include "demo2d/demo2d.h"

constexpr int BLOCK_SIDE = 10;        // the block covers BLOCK_SIDE x BLOCK_SIDE cells
constexpr float INFLOW_SPEED = 0.1f;  // horizontal velocity held on the left wall

// The program's own state beside the frame's DemoState.
struct BlockState {
    int* block_mask = nullptr;  // 1 marks a block cell, 0 a fluid cell; (N+2)^2 cells, indexed like the fields
    int block_x = 20;           // column of the block's lower-left cell
    int block_y = 20;           // row of the block's lower-left cell
    // The boundary rule, rebuilt with the mask: inflow left wall, open right
    // wall for the horizontal component, plain walls otherwise, and the
    // interior block cells negated for both velocity components, columns
    // outer, rows inner.
    FluidCellRule reflected[BLOCK_SIDE * BLOCK_SIDE] = {};
    FluidRule rule = {};
};

// No mask until allocated; the block at (20, 20). 'c' does not move it.
extern BlockState block;

// Zeroes the mask and marks the block's cells that lie on the grid, then
// rebuilds block.rule for that mask, in place.
void rebuild_block_mask();
// Shifts the block by di columns and dj rows and rebuilds the mask.
void move_block(int di, int dj);

// The hooks the program puts in its table.
bool allocate_block_mask();
void release_block_mask();
// prepare: block.rule into the solver record, with no boundary function.
void install_block_rule();
bool drag_block(int i, int j);
bool block_overlay(int i, int j, Rgba* colour);

extern const DemoVariant DRAGBLOCK_VARIANT;
