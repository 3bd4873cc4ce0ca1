// A caller that never reserved a workspace: the first cycle for its N makes
// it (at most one allocation), and every later cycle allocates nothing. The
// allocation helpers and fluid_reserve refuse an N outside 1..FLUID_MAX_N
// without asking for memory.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <string>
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
    EXPECT_EQ(counts[0], std::strcmp(fluid_path_name(), "plain") == 0 ? 0 : 1);
    EXPECT_EQ(counts[1], 0);
    fluid_release();
    // The counter itself works.
    const int before = allocation_count;
    // Called through a volatile pointer: clang drops a malloc and free pair
    // whose pointer is only stored, even into a volatile.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* probe = allocate(16);
    EXPECT_GT(allocation_count - before, 0);
    std::free(probe);
}

// Outside 1..FLUID_MAX_N, (N+2)^2 is no size (N <= -2 would make it small
// and positive, INT_MAX wraps it) or passes an int index: nothing is asked
// for, and a workspace reserved before is gone.
TEST(Allocation, HelpersRefuseAnNOutsideTheGridRange) {
    for (int N : {0, -1, -2, INT_MIN, FLUID_MAX_N + 1, INT_MAX}) {
        SCOPED_TRACE("N " + std::to_string(N));
        ASSERT_TRUE(fluid_reserve(8));
        FluidFields f;
        const int before = allocation_count;
        float* field = allocate_field(N);
        int* map = allocate_cell_map(N);
        EXPECT_EQ(field, nullptr);
        EXPECT_EQ(map, nullptr);
        EXPECT_FALSE(allocate_fluid_fields(N, &f));
        for (float* x : {f.vel_x, f.vel_y, f.vel_x_src, f.vel_y_src, f.density, f.density_src})
            EXPECT_EQ(x, nullptr);
        EXPECT_FALSE(fluid_reserve(N));
        EXPECT_EQ(allocation_count, before);
        EXPECT_EQ(fluid_reserved_n(), 0);
        free_field(field);
        free_cell_map(map);
        free_fluid_fields(&f);
    }
    fluid_release();
}

TEST(Allocation, HelpersAcceptTheSmallestAndANormalN) {
    for (int N : {1, 64}) {
        SCOPED_TRACE("N " + std::to_string(N));
        float* field = allocate_field(N);
        int* map = allocate_cell_map(N);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(map, nullptr);
        // All (N+2)^2 cells are there (the sanitizer build checks the ends).
        field[0] = field[field_cells(N) - 1] = 1.0f;
        map[0] = map[field_cells(N) - 1] = 1;
        FluidFields f;
        EXPECT_TRUE(allocate_fluid_fields(N, &f));
        clear_fluid_fields(N, &f);
        EXPECT_TRUE(fluid_reserve(N));
        EXPECT_EQ(fluid_reserved_n(), N);
        free_field(field);
        free_cell_map(map);
        free_fluid_fields(&f);
        fluid_release();
    }
}
