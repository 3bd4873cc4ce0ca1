// heatflow's cycle on every solver path against the plain loops
// (tests/support/program_paths.h), its temperatures compared with the
// frame's fields. heatflow has no solid; the drag pushes the fluid from
// cell (0, 0). And its scripted run at every thread count.
#include "tests/support/program_paths.h"

#include "tests/support/program_digest.h"

#include "programs/heatflow/heatflow.h"

namespace {

void reset_heat() { heat = HeatState{}; }
void heat_diffuses() { heat.temp_diff = TEMP_DIFF_DEFAULT; }
void corner(int* i, int* j) { *i = *j = 0; }

const PathProgram HEATFLOW = {{&HEATFLOW_VARIANT, "heatflow", reset_heat},
                              {"temperature", "temperature_src"},
                              {&heat.temperature, &heat.temperature_src},
                              heat_diffuses,
                              corner,
                              nullptr};

INSTANTIATE_TEST_SUITE_P(AllPaths, ProgramPaths,
                         ::testing::ValuesIn(path_cases(HEATFLOW, {37, 64})), path_case_name);

class HeatflowRun : public ProgramDigest {
protected:
    HeatflowRun() : ProgramDigest(HEATFLOW.program) {}
};

// The scripted run (its console lines and fields) is the same at every
// thread count, at the program's own grid and at one whose loops are cut
// among the threads.
TEST_F(HeatflowRun, EveryThreadCountGivesTheSameRun) {
    expect_the_same_digest_at_every_thread_count(64, corner);
    expect_the_same_digest_at_every_thread_count(512, corner);
}

}  // namespace
