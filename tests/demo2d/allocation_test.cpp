// The frame's cycle (input gathering, hooks, both steps) and its input
// callbacks allocate nothing once the fields exist.
#include <gtest/gtest.h>

#include "demo2d/demo2d.h"
#include "tests/support/malloc_control.h"

namespace {

TEST(FrameAllocation, CyclesAndInputAllocateNothing) {
    static const DemoVariant variant{.default_n = 32};
    demo = {};
    demo.variant = &variant;
    demo.N = 32;
    demo.dt = 0.1f;
    demo.visc = 0.001f;
    demo.diff = 0.001f;
    demo.force = 5.0f;
    demo.source = 100.0f;
    demo.window_width = demo.window_height = 512;
    const int at_start = allocation_count;
    ASSERT_TRUE(start_simulation());
    ASSERT_GT(allocation_count, at_start);  // the counter sees the six fields

    const int before = allocation_count;
    on_mouse_button(0, 0, 200, 200);
    on_mouse_button(2, 0, 200, 200);
    for (int k = 0; k < 5; ++k) {
        on_mouse_motion(200 + 6 * k, 200 - 4 * k);
        simulate_cycle();
    }
    on_key('v', 0, 0);
    on_key('c', 0, 0);
    simulate_cycle();
    EXPECT_EQ(allocation_count - before, 0);
    release_fields();
}

}  // namespace
