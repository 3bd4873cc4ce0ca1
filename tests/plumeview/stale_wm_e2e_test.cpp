// plumeview starts past a window manager that is gone, and GLUT's other
// start-up complaints still end it in GLUT's words
// (tests/support/e2e_stale_wm.h).
#include "tests/support/e2e_stale_wm.h"

namespace {

// The help line, (0.6, 0.7, 1.0), drawn over a black scene.
bool help_text(Rgb c) { return colour_near(c, {153, 178, 255}, 24); }

const Case PLUMEVIEW = {"plumeview", PLUMEVIEW_BIN, "Kestrow", "", help_text, 20, XK_Escape};

INSTANTIATE_TEST_SUITE_P(Program, StaleWindowManager, ::testing::Values(PLUMEVIEW),
                         stale_case_name);

}  // namespace
