// A refused allocation at each of dragblock's start-up allocations
// (tests/support/refused_allocation.h): the frame's six fields, its block
// mask, and the relaxation's workspace.
#include "tests/support/refused_allocation.h"

#include "programs/dragblock/dragblock.h"

namespace {

void reset_block_state() { block = BlockState{}; }

std::vector<const void*> dragblock_arrays() {
    std::vector<const void*> a = frame_arrays();
    a.push_back(block.block_mask);
    return a;
}

const ProgramArrays DRAGBLOCK = {{&DRAGBLOCK_VARIANT, "dragblock", reset_block_state},
                                 {FRAME_ARRAY_NAMES, "block_mask"},
                                 dragblock_arrays};

const SolverStorage DRAGBLOCK_STORAGE[] = {{&DRAGBLOCK, "workspace", workspace_bytes}};

INSTANTIATE_TEST_SUITE_P(EachArray, RefusedAllocation,
                         ::testing::ValuesIn(every_allocation(DRAGBLOCK)), refusal_name);
INSTANTIATE_TEST_SUITE_P(EachStore, RefusedSolverStorage, ::testing::ValuesIn(DRAGBLOCK_STORAGE),
                         storage_name);

}  // namespace
