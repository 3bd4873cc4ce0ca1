// heatflow's two temperature fields released with the frame's fields, and no
// allocation per cycle, with the allocator under the test's control. A
// refused allocation of each, like every other array of the program, is in
// refusal_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/heatflow/heatflow_fixture.h"
#include "tests/support/malloc_control.h"

namespace {

constexpr int N = 50;

class HeatflowAllocation : public HeatflowTest {
protected:
    void SetUp() override {
        HeatflowTest::SetUp();
        demo.N = N;
    }
    void TearDown() override {
        clear_allocation_failure();
        HeatflowTest::TearDown();
    }
};

TEST_F(HeatflowAllocation, ReleaseFreesBothTemperatureFields) {
    ASSERT_TRUE(allocate_fields());
    ASSERT_NE(heat.temperature, nullptr);
    ASSERT_NE(heat.temperature_src, nullptr);
    release_fields();
    EXPECT_EQ(heat.temperature, nullptr);
    EXPECT_EQ(heat.temperature_src, nullptr);
}

TEST_F(HeatflowAllocation, CyclesAllocateNothing) {
    ASSERT_TRUE(start_with_arguments({}));
    // Captured by hand: the capture's own allocations stay outside the count.
    testing::internal::CaptureStdout();
    simulate_cycle();  // the first line may set up the output stream
    const int before = allocation_count;
    for (int k = 0; k < 10; ++k) simulate_cycle();
    const int during = allocation_count - before;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(during, 0);
    // The counter itself works.
    // Called through a volatile pointer, so that the call must happen (clang
    // drops a malloc and free pair whose pointer is only stored).
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* probe = allocate(16);
    EXPECT_GT(allocation_count - before, 0);
    std::free(probe);
}

}  // namespace
