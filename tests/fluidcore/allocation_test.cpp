// One velocity step and one scalar step allocate nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fluidcore/fluidcore.h"
#include "tests/support/malloc_control.h"

TEST(Allocation, OneCycleAllocatesNothing) {
    const int N = 32;
    const size_t cells = (N + 2) * (N + 2);
    std::vector<float> u(cells, 0.1f), v(cells, -0.2f), us(cells, 1.0f), vs(cells, 2.0f),
        d(cells, 0.5f), ds(cells, 3.0f);
    const FluidSolver s = default_solver(N);
    const int before = allocation_count;
    step_velocity(s, u.data(), v.data(), us.data(), vs.data(), 0.001f, 0.1f);
    step_scalar(s, d.data(), ds.data(), u.data(), v.data(), 0.001f, 0.1f);
    EXPECT_EQ(allocation_count - before, 0);
    // The counter itself works.
    void* volatile probe = std::malloc(16);
    EXPECT_GT(allocation_count - before, 0);
    std::free(probe);
}
