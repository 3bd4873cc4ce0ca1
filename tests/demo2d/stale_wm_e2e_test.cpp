// The three 2D programs start past a window manager that is gone, and GLUT's
// other start-up complaints still end them in GLUT's words
// (tests/support/e2e_stale_wm.h).
#include "tests/support/e2e_stale_wm.h"

namespace {

bool lit(Rgb c) { return c.r > 20 || c.g > 20 || c.b > 20; }

// heatflow's starting lattice, dragblock's faint block and windtunnel's
// obstacle: each is there from the first frame.
const Case PROGRAMS[] = {
    {"heatflow", HEATFLOW_BIN, "Vandrel",
     "Using defaults : N=64 dt=0.1 diff=0 visc=0 force = 5 source=100\n", lit, 500, XK_q},
    {"dragblock", DRAGBLOCK_BIN, "Vandrel",
     "Using defaults : N=64 dt=0.1 diff=0 visc=0 force = 5 source=100\n", lit, 500, XK_q},
    {"windtunnel", WINDTUNNEL_BIN, "Vandrel",
     "Using defaults : N=128 dt=0.1 diff=0 visc=0 force = 5 source=100\n", lit, 200, XK_q},
};

INSTANTIATE_TEST_SUITE_P(Programs, StaleWindowManager, ::testing::ValuesIn(PROGRAMS),
                         stale_case_name);

}  // namespace
