// windtunnel's cycle on every solver path against the plain loops
// (tests/support/program_paths.h), with the obstacle dragged from its
// centre, so that its rule data is rebuilt as in use.
#include "tests/support/program_paths.h"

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

}  // namespace
