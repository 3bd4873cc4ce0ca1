// A caller that never reserved a workspace: the first cycle for its N makes
// it (at most one allocation), and every later cycle allocates nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fluidcore/fluidcore.h"
#include "tests/support/malloc_control.h"
#include "tests/support/plain_path.h"

TEST(Allocation, OnlyTheFirstCycleForAnNAllocatesAndOnlyOnce) {
    const int N = 32;
    const size_t cells = (N + 2) * (N + 2);
    std::vector<float> u(cells, 0.1f), v(cells, -0.2f), us(cells, 1.0f), vs(cells, 2.0f),
        d(cells, 0.5f), ds(cells, 3.0f);
    const FluidSolver s = default_solver(N);
    fluid_release();
    int counts[2];
    for (int& count : counts) {
        const int before = allocation_count;
        step_velocity(s, u.data(), v.data(), us.data(), vs.data(), 0.001f, 0.1f);
        step_scalar(s, d.data(), ds.data(), u.data(), v.data(), 0.001f, 0.1f);
        count = allocation_count - before;
    }
    EXPECT_EQ(counts[0], fluid_path_in_use() == FLUID_PATH_PLAIN ? 0 : 1);
    EXPECT_EQ(counts[1], 0);
    fluid_release();
    // The counter itself works.
    const int before = allocation_count;
    void* volatile probe = std::malloc(16);
    EXPECT_GT(allocation_count - before, 0);
    std::free(probe);
}
