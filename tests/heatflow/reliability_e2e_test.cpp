// The real heatflow under the shared end-to-end reliability drivers: a
// refused allocation at process level, a soak under the pointer, and no
// leak at quit in the sanitizer build.
#include "tests/support/e2e_leak.h"
#include "tests/support/e2e_refused_start.h"
#include "tests/support/e2e_soak.h"

namespace {

INSTANTIATE_TEST_SUITE_P(Program, AllocationTest, refused_start_cases(programs2d::heatflow()),
                         refused_start_name);

INSTANTIATE_TEST_SUITE_P(Program, SoakTest, testing::Values(Soak{programs2d::heatflow(), nullptr}),
                         soak_name);

INSTANTIATE_TEST_SUITE_P(Program, LeakFreeQuitTest,
                         testing::Values(QuitCase{"heatflow", HEATFLOW_BIN, XK_q, "q"}),
                         quit_case_name);

}  // namespace
