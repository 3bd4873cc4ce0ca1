// dragblock under the input storm (tests/support/input_storm.h): after every
// cycle the frame's fields are finite and the block mask marks exactly the
// block's cells that lie on the grid; every drag grabs the block and brings
// it back.
#include "tests/support/input_storm.h"

#include "programs/dragblock/dragblock.h"

namespace {

void reset_block_state() { block = BlockState{}; }

// The mask marks the block's cells that lie on the grid, and nothing else.
AssertionResult dragblock_sound() {
    if (AssertionResult r = frame_sound(); !r) return r;
    const long long bx = block.block_x, by = block.block_y;
    for (int i = 0; i <= demo.N + 1; ++i)
        for (int j = 0; j <= demo.N + 1; ++j) {
            const bool covered = i >= bx && i < bx + BLOCK_SIDE && j >= by && j < by + BLOCK_SIDE;
            const int entry = block.block_mask[cell(i, j)];
            if (entry != (covered ? 1 : 0))
                return AssertionFailure() << "block_mask(" << i << ", " << j << ") = " << entry
                                          << " with the block at (" << bx << ", " << by << ")";
        }
    return AssertionSuccess();
}

void block_at(long long* x, long long* y) {
    *x = block.block_x;
    *y = block.block_y;
}

// A block dragged off the grid by the random part of a storm cannot be
// grabbed again; it is put back at its start so every scripted drag has one
// to carry.
void block_back_on_the_grid() {
    const long long bx = block.block_x, by = block.block_y;
    if (bx > 0 && bx <= demo.N - BLOCK_SIDE + 1 && by > 0 && by <= demo.N - BLOCK_SIDE + 1) return;
    move_block(static_cast<int>(20 - bx), static_cast<int>(20 - by));
}

// A grid of 32 keeps the storm short and still holds the block (columns and
// rows 20 to 29, near the far edges).
const StormCase DRAGBLOCK_STORM = {"dragblock",
                                   {&DRAGBLOCK_VARIANT, "dragblock", reset_block_state},
                                   {"32", "0.1", "0", "0", "5", "100"},
                                   nullptr,
                                   dragblock_sound,
                                   &block.block_mask,
                                   block_at,
                                   block_back_on_the_grid};

INSTANTIATE_TEST_SUITE_P(Program, InputStorm, ::testing::Values(DRAGBLOCK_STORM),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
