// dragblock's cycle on every solver path against the plain loops
// (tests/support/program_paths.h), with the block dragged from its start;
// and the whole scripted run pinned to the number the program has always
// reached.
#include "tests/support/program_paths.h"

#include "tests/support/program_digest.h"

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

class DragblockRun : public ProgramDigest {
protected:
    DragblockRun() : ProgramDigest(DRAGBLOCK.program) {}
};

// The fields of the scripted run, as dragblock has computed them since its
// block rule went into the solver record as data (the numbers were taken
// from the program as it was then).
TEST_F(DragblockRun, ComputesWhatItAlwaysHas) {
    const struct {
        int N;
        std::uint64_t digest;
    } runs[] = {{41, 16781924772511000433ull}, {64, 3279016895543674070ull}};
    for (const auto& r : runs) {
        EXPECT_EQ(scripted_run_digest(r.N, in_the_block), r.digest) << "N = " << r.N;
        release_fields();
    }
}

// The same at every thread count, and at a grid whose loops are cut among
// the threads.
TEST_F(DragblockRun, EveryThreadCountGivesTheSameRun) {
    expect_the_same_digest_at_every_thread_count(64, in_the_block, 3279016895543674070ull);
    expect_the_same_digest_at_every_thread_count(512, in_the_block);
}

}  // namespace
