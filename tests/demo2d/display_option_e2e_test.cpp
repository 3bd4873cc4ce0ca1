// The 2D frame hands GLUT's own options to GLUT: heatflow, for the frame,
// opens its window on the server -display names and takes its defaults
// (tests/support/e2e_display_option.h).
#include "tests/support/e2e_display_option.h"

namespace {

// heatflow's starting lattice: grey diagonals on black.
bool lit(Rgb c) { return c.r > 40 || c.g > 40 || c.b > 40; }

const Case HEATFLOW = {
    "heatflow", HEATFLOW_BIN, "Vandrel", {0, 0, 512, 512, true}, true, lit, 500, XK_q,
};

INSTANTIATE_TEST_SUITE_P(GlutOption, DisplayOption, ::testing::Values(HEATFLOW), display_case_name);

}  // namespace
