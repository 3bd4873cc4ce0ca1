// The real windtunnel under the shared end-to-end reliability drivers: a
// refused allocation at process level, a soak under the pointer, and no
// leak at quit in the sanitizer build.
#include "tests/support/e2e_leak.h"
#include "tests/support/e2e_refused_start.h"
#include "tests/support/e2e_soak.h"

namespace {

// The obstacle's outline is faint cyan.
bool cyanish(Rgb c) { return c.g - c.r >= 40 && c.b - c.r >= 40; }

INSTANTIATE_TEST_SUITE_P(Program, AllocationTest, refused_start_cases(programs2d::windtunnel()),
                         refused_start_name);

INSTANTIATE_TEST_SUITE_P(Program, SoakTest,
                         testing::Values(Soak{programs2d::windtunnel(), cyanish}), soak_name);

INSTANTIATE_TEST_SUITE_P(Program, LeakFreeQuitTest,
                         testing::Values(QuitCase{"windtunnel", WINDTUNNEL_BIN, XK_q, "q"}),
                         quit_case_name);

}  // namespace
