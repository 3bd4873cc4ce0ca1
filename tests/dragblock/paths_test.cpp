// dragblock's cycle on every solver path against the plain loops
// (tests/support/program_paths.h), with the block dragged from its start.
#include "tests/support/program_paths.h"

#include "programs/dragblock/dragblock.h"

namespace {

void reset_block() { block = BlockState{nullptr, 20, 20}; }
void in_the_block(int* i, int* j) { *i = *j = 24; }
void block_moved(int) { EXPECT_GT(block.block_x, 20) << "the block did not move"; }

const PathProgram DRAGBLOCK = {{&DRAGBLOCK_VARIANT, "dragblock", reset_block},
                               {nullptr, nullptr},
                               {nullptr, nullptr},
                               nullptr,
                               in_the_block,
                               block_moved};

INSTANTIATE_TEST_SUITE_P(AllPaths, ProgramPaths,
                         ::testing::ValuesIn(path_cases(DRAGBLOCK, {41, 64})), path_case_name);

}  // namespace
