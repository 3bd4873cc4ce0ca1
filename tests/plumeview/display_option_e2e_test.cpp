// plumeview opens its window on the server -display names
// (tests/support/e2e_display_option.h).
#include "tests/support/e2e_display_option.h"

namespace {

// The help line, (0.6, 0.7, 1.0), drawn over a black scene.
bool help_text(Rgb c) { return colour_near(c, {153, 178, 255}, 24); }

const Case PLUMEVIEW = {"plumeview", PLUMEVIEW_BIN, "Kestrow", {100, 100, 800, 600, true},
                        false,       help_text,     20,        XK_Escape};

INSTANTIATE_TEST_SUITE_P(GlutOption, DisplayOption, ::testing::Values(PLUMEVIEW),
                         display_case_name);

}  // namespace
