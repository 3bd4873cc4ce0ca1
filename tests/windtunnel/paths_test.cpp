// windtunnel's cycle on every solver path against the plain loops
// (tests/support/program_paths.h), with the obstacle dragged from its
// centre, so that its rule data is rebuilt as in use; and the whole scripted
// run pinned to the number the program has always reached.
#include "tests/support/program_paths.h"

#include "tests/support/program_digest.h"

#include "programs/windtunnel/windtunnel.h"

namespace {

void reset_tunnel() { tunnel = TunnelState{}; }
void obstacle_centre(int* i, int* j) {
    *i = tunnel.obstacle_center_x;
    *j = tunnel.obstacle_center_y;
}
void obstacle_moved(int grab_i) {
    EXPECT_GT(tunnel.obstacle_center_x, grab_i) << "the obstacle did not move";
}

const PathProgram WINDTUNNEL = {{&WINDTUNNEL_VARIANT, "windtunnel", reset_tunnel},
                                {nullptr, nullptr},
                                {nullptr, nullptr},
                                nullptr,
                                obstacle_centre,
                                obstacle_moved};

INSTANTIATE_TEST_SUITE_P(AllPaths, ProgramPaths,
                         ::testing::ValuesIn(path_cases(WINDTUNNEL, {64, 128})), path_case_name);

class WindtunnelRun : public ProgramDigest {
protected:
    WindtunnelRun() : ProgramDigest(WINDTUNNEL.program) {}
};

// Console lines and fields of the scripted run, as windtunnel has printed
// and computed them since its obstacle went into the solver record as data
// (the numbers were taken from the program as it was then).
TEST_F(WindtunnelRun, PrintsAndComputesWhatItAlwaysHas) {
    const struct {
        int N;
        std::uint64_t digest;
    } runs[] = {{64, 1051586021091513571ull}, {128, 18128295153087912122ull}};
    for (const auto& r : runs) {
        EXPECT_EQ(scripted_run_digest(r.N, obstacle_centre), r.digest) << "N = " << r.N;
        release_fields();
    }
}

// The same at every thread count, and at a grid whose loops are cut among
// the threads.
TEST_F(WindtunnelRun, EveryThreadCountGivesTheSameRun) {
    expect_the_same_digest_at_every_thread_count(128, obstacle_centre, 18128295153087912122ull);
    expect_the_same_digest_at_every_thread_count(512, obstacle_centre);
}

}  // namespace
