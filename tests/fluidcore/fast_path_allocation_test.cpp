// The workspace is the fast path's only allocation. fluid_reserve makes it and
// reports a failure; a relaxation that finds none for its N makes it once, and
// after that no routine of a cycle allocates. A refused workspace leaves the
// relaxation on the scalar loop, with the reference's bits, and is not asked
// for again in every cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/malloc_control.h"
#include "tests/support/plain_path.h"
#include "tests/support/threads.h"

namespace {

// Puts back the path in use and frees the workspace, whatever a test did.
class FastPathWorkspace : public ::testing::Test {
protected:
    void TearDown() override {
        clear_allocation_failure();
        fluid_use_path(saved);
        fluid_release();
    }
    const char* saved = fluid_path_name();
};

// The vector paths this processor has: every named path but the plain loops.
std::vector<const char*> vector_paths() {
    std::vector<const char*> names;
    for (const char* const* name = fluid_path_names(); *name != nullptr; ++name)
        if (std::strcmp(*name, "plain") != 0) names.push_back(*name);
    return names;
}

std::vector<float> pattern(int N, int seed) {
    std::vector<float> f(field_cells(N));
    for (std::size_t k = 0; k < f.size(); k++)
        f[k] = static_cast<float>((k * (seed + 3)) % 23) * 0.07f - 0.8f;
    return f;
}

TEST_F(FastPathWorkspace, FailedReserveIsReportedAndLeavesNoWorkspace) {
    const int N = 64;
    ASSERT_TRUE(fluid_reserve(N - 1));
    fail_allocation(fluid_workspace_bytes(N), 1);
    EXPECT_FALSE(fluid_reserve(N));
    EXPECT_EQ(allocation_failure_pending(), 0);
    EXPECT_EQ(fluid_reserved_n(), 0);
    clear_allocation_failure();
    // The relaxation does not ask again for the refused N: it runs the scalar
    // loop and allocates nothing.
    std::vector<float> x = pattern(N, 1), x0 = pattern(N, 2);
    const int before = allocation_count;
    relax_linear(default_solver(N), BOUNDARY_SCALAR, x.data(), x0.data(), 1.0f, 4.0f);
    EXPECT_EQ(allocation_count, before);
    EXPECT_EQ(fluid_reserved_n(), 0);
    EXPECT_TRUE(fluid_reserve(N));
    EXPECT_EQ(fluid_reserved_n(), N);
}

TEST_F(FastPathWorkspace, ReserveForTheSameNAllocatesOnce) {
    ASSERT_TRUE(fluid_reserve(40));
    const int before = allocation_count;
    EXPECT_TRUE(fluid_reserve(40));
    EXPECT_EQ(allocation_count, before);
    fluid_release();
    EXPECT_EQ(fluid_reserved_n(), 0);
}

// A caller that never reserved: the first relaxation for an N makes the
// workspace (one allocation, of its size), the next ones allocate nothing; a
// new N replaces it the same way.
TEST_F(FastPathWorkspace, FirstRelaxationForAnNMakesTheWorkspaceOnce) {
    for (const char* p : vector_paths()) {
        ASSERT_TRUE(fluid_use_path(p));
        fluid_release();
        for (int N : {24, 57}) {
            std::vector<float> x = pattern(N, 1), x0 = pattern(N, 2);
            const FluidSolver s = default_solver(N);
            const int first = allocation_count;
            relax_linear(s, BOUNDARY_VEL_X, x.data(), x0.data(), 0.5f, 3.0f);
            EXPECT_EQ(allocation_count - first, 1) << p << " N=" << N;
            EXPECT_EQ(fluid_reserved_n(), N) << p;
            const int second = allocation_count;
            relax_linear(s, BOUNDARY_VEL_Y, x.data(), x0.data(), 0.5f, 3.0f);
            EXPECT_EQ(allocation_count - second, 0) << p << " N=" << N;
        }
    }
}

// A workspace refused to the relaxation: the scalar loop's bits (the
// reference's), no workspace, and no second request for that N.
TEST_F(FastPathWorkspace, RefusedWorkspaceGivesTheReferenceBits) {
    const int N = 45;
    const std::vector<float> x0 = pattern(N, 2);
    for (const char* p : vector_paths()) {
        ASSERT_TRUE(fluid_use_path(p));
        fluid_release();
        std::vector<float> got = pattern(N, 1), want = got;
        ref_relax_linear(reference_solver(N), BOUNDARY_VEL_Y, want.data(), x0.data(), 0.7f, 3.8f);
        fail_allocation(fluid_workspace_bytes(N), 1);
        relax_linear(default_solver(N), BOUNDARY_VEL_Y, got.data(), x0.data(), 0.7f, 3.8f);
        EXPECT_EQ(allocation_failure_pending(), 0) << p;
        EXPECT_EQ(fluid_reserved_n(), 0) << p;
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
            << p;
        clear_allocation_failure();
        const int before = allocation_count;
        relax_linear(default_solver(N), BOUNDARY_VEL_Y, got.data(), x0.data(), 0.7f, 3.8f);
        EXPECT_EQ(allocation_count - before, 0) << p;
    }
}

// Every fast routine of a cycle after fluid_reserve, on every path this
// processor has, with one thread and with several (every thread forced, so
// that each step cuts its work even on this small grid): fluid_reserve
// starts the workers, and a cycle allocates nothing.
TEST_F(FastPathWorkspace, RoutinesAfterReserveAllocateNothing) {
    const int N = 48;
    const size_t cells = (N + 2) * (N + 2);
    std::vector<float> u(cells, 0.1f), v(cells, -0.2f), us(cells, 1.0f), vs(cells, 2.0f);
    std::vector<int> map(cells, 0);
    map[cell_index(N, 5, 5)] = 2;
    std::vector<FluidCellRule> storage(fluid_obstacle_rule_capacity(N, map.data()));
    FluidRule obstacle = FLUID_PLAIN_RULE;
    ASSERT_TRUE(
        fluid_build_obstacle_rule(N, map.data(), storage.data(), storage.size(), &obstacle));
    const FluidSolver plain{N, plain_boundary, advect_field, project_velocity};
    const FluidSolver with_cells{N, nullptr, advect_field, project_velocity, &obstacle};
    fluid_use_every_thread(true);
    for (int threads : {1, 3, 17}) {
        fluid_set_threads(threads);
        ASSERT_TRUE(fluid_reserve(N));
        for (const char* const* name = fluid_path_names(); *name != nullptr; ++name) {
            const char* p = *name;
            ASSERT_TRUE(fluid_use_path(p));
            for (const FluidSolver& s : {plain, with_cells}) {
                const int before = allocation_count;
                accumulate_source(N, u.data(), us.data(), 0.1f);
                relax_linear(s, BOUNDARY_VEL_X, us.data(), u.data(), 0.3f, 2.2f);
                project_velocity(s, us.data(), vs.data(), u.data(), v.data());
                project_masked_velocity(s, us.data(), vs.data(), u.data(), v.data(), map.data());
                advect_field(s, BOUNDARY_VEL_X, u.data(), us.data(), us.data(), vs.data(), 0.1f);
                advect_masked_field(s, BOUNDARY_VEL_Y, v.data(), vs.data(), us.data(), vs.data(),
                                    0.1f, map.data());
                EXPECT_EQ(allocation_count - before, 0)
                    << p << " threads=" << threads << (s.rule ? " cell rules" : "");
            }
        }
    }
    fluid_use_every_thread(false);
    fluid_set_threads(1);
}

// A caller that never reserved, with several threads: its first relaxation
// makes the workspace and the pool (one allocation each), later ones nothing.
TEST_F(FastPathWorkspace, FirstThreadedRelaxationMakesWorkspaceAndPoolOnce) {
    SKIP_WITHOUT_THREADS();
    const int N = 40;
    std::vector<float> x = pattern(N, 1), x0 = pattern(N, 2);
    const FluidSolver s = default_solver(N);
    fluid_use_every_thread(true);
    for (const char* p : vector_paths()) {
        ASSERT_TRUE(fluid_use_path(p));
        fluid_release();
        fluid_set_threads(4);
        const int first = allocation_count;
        relax_linear(s, BOUNDARY_SCALAR, x.data(), x0.data(), 1.0f, 4.0f);
        EXPECT_EQ(allocation_count - first, 2) << p;
        const int second = allocation_count;
        for (int k = 0; k < 3; k++)
            relax_linear(s, BOUNDARY_SCALAR, x.data(), x0.data(), 1.0f, 4.0f);
        EXPECT_EQ(allocation_count - second, 0) << p;
    }
    fluid_use_every_thread(false);
    fluid_set_threads(1);
}

}  // namespace
