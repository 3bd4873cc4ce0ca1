// The frame's cycle (input gathering, hooks, both steps) and its input
// callbacks allocate nothing once the fields exist.
#include <gtest/gtest.h>

#include "demo2d/demo2d.h"
#include "tests/support/malloc_control.h"
#include "tests/support/program_fixture.h"

namespace {

const DemoVariant PLAIN_VARIANT{.default_n = 32};

class FrameAllocation : public ProgramTest {
protected:
    FrameAllocation() : ProgramTest({&PLAIN_VARIANT, "prog", reset_nothing}) {}
};

TEST_F(FrameAllocation, CyclesAndInputAllocateNothing) {
    const int at_start = allocation_count;
    ASSERT_TRUE(start_with_settings({.N = 32, .diff = 0.001f, .visc = 0.001f}));
    ASSERT_GT(allocation_count, at_start);  // the counter sees the six fields

    const int before = allocation_count;
    on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_PRESSED, 200, 200);
    on_mouse_button(DEMO_RIGHT_BUTTON, DEMO_BUTTON_PRESSED, 200, 200);
    for (int k = 0; k < 5; ++k) {
        on_mouse_motion(200 + 6 * k, 200 - 4 * k);
        simulate_cycle();
    }
    on_key('v', 0, 0);
    on_key('c', 0, 0);
    simulate_cycle();
    EXPECT_EQ(allocation_count - before, 0);
}

}  // namespace
