// The workspace is the fast path's only allocation: a failed one is reported
// and leaves the relaxation on the scalar loop, and a cycle allocates nothing.
#include <gtest/gtest.h>

#include <vector>

#include "fluidcore/fast_path.h"
#include "tests/support/malloc_control.h"

namespace {

TEST(FastPathWorkspace, FailedReserveIsReportedAndLeavesNoWorkspace) {
    const int N = 64;
    ASSERT_TRUE(fluid_reserve(N - 1));
    fail_allocation(fluid_workspace_bytes(N), 1);
    EXPECT_FALSE(fluid_reserve(N));
    EXPECT_EQ(allocation_failure_pending(), 0);
    EXPECT_EQ(fluid_reserved_n(), 0);
    clear_allocation_failure();
    // Relaxing without a workspace still works (scalar loop) and allocates nothing.
    std::vector<float> x((N + 2) * (N + 2), 1.0f), x0((N + 2) * (N + 2), 2.0f);
    const int before = allocation_count;
    fast_relax_linear(default_solver(N), BOUNDARY_SCALAR, x.data(), x0.data(), 1.0f, 4.0f);
    EXPECT_EQ(allocation_count, before);
    EXPECT_TRUE(fluid_reserve(N));
    EXPECT_EQ(fluid_reserved_n(), N);
    fluid_release();
}

TEST(FastPathWorkspace, ReserveForTheSameNAllocatesOnce) {
    ASSERT_TRUE(fluid_reserve(40));
    const int before = allocation_count;
    EXPECT_TRUE(fluid_reserve(40));
    EXPECT_EQ(allocation_count, before);
    fluid_release();
    EXPECT_EQ(fluid_reserved_n(), 0);
}

// Every fast routine of a cycle, on every path this processor has.
TEST(FastPathWorkspace, RoutinesAllocateNothing) {
    const int N = 48;
    const size_t cells = (N + 2) * (N + 2);
    std::vector<float> u(cells, 0.1f), v(cells, -0.2f), us(cells, 1.0f), vs(cells, 2.0f);
    std::vector<int> map(cells, 0);
    map[cell_index(N, 5, 5)] = 2;
    const FluidSolver s{N, plain_boundary, advect_field, project_velocity};
    ASSERT_TRUE(fluid_reserve(N));
    for (FluidPath p :
         {FLUID_PATH_SCALAR, FLUID_PATH_AVX2, FLUID_PATH_AVX512, FLUID_PATH_EMULATED16}) {
        if (!fluid_use_path(p)) continue;
        const int before = allocation_count;
        fast_accumulate_source(N, u.data(), us.data(), 0.1f);
        fast_relax_linear(s, BOUNDARY_VEL_X, us.data(), u.data(), 0.3f, 2.2f);
        project_velocity(s, us.data(), vs.data(), u.data(), v.data());
        project_masked_velocity(s, us.data(), vs.data(), u.data(), v.data(), map.data());
        advect_field(s, BOUNDARY_VEL_X, u.data(), us.data(), us.data(), vs.data(), 0.1f);
        advect_masked_field(s, BOUNDARY_VEL_Y, v.data(), vs.data(), us.data(), vs.data(), 0.1f,
                            map.data());
        EXPECT_EQ(allocation_count - before, 0) << fluid_path_name(p);
    }
    fluid_release();
}

}  // namespace
