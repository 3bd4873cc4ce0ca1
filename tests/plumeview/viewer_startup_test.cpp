// plumeview's start-up with one of its six field allocations refused: the
// process ends with status 1 before any window is asked for, and all it
// writes is "cannot allocate data" on standard error. (Which fields are
// requested and left null is the field storage's own test.) No display is
// named, so the X11 pointer opens none and the desktop's pointer stays put.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "programs/plumeview/plumeview.h"
#include "programs/plumeview/shell.h"
#include "tests/support/malloc_control.h"

namespace {

class RefusedViewerField : public ::testing::TestWithParam<int> {};

TEST_P(RefusedViewerField, EndsStartUpWithStatusOneAndTheMessageAlone) {
    char name[] = "plumeview";
    char* argv[] = {name, nullptr};
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            fail_allocation(field_cells(64) * sizeof(float), GetParam());
            run_viewer(1, argv);
        },
        testing::ExitedWithCode(1), "^cannot allocate data\n$");
}

const char* const FIELD_NAMES[] = {"vel_x",     "vel_y",   "vel_x_src",
                                   "vel_y_src", "density", "density_src"};

INSTANTIATE_TEST_SUITE_P(EachField, RefusedViewerField, ::testing::Range(1, 7),
                         [](const auto& info) { return std::string(FIELD_NAMES[info.param - 1]); });

}  // namespace
