// The real plumeview quits on Esc with no leak report in the sanitizer
// build (tests/support/e2e_leak.h).
#include "tests/support/e2e_leak.h"

namespace {

INSTANTIATE_TEST_SUITE_P(Program, LeakFreeQuitTest,
                         testing::Values(QuitCase{"plumeview", PLUMEVIEW_BIN, XK_Escape, "Esc",
                                                  "Kestrow"}),
                         quit_case_name);

}  // namespace
