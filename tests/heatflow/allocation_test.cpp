// heatflow's two temperature fields in the frame's allocation, and no
// allocation per cycle, with the allocator under the test's control.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/heatflow/heatflow_fixture.h"
#include "tests/support/malloc_control.h"

namespace {

constexpr int N = 50;
const size_t FIELD_BYTES = (N + 2) * (N + 2) * sizeof(float);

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

// The six common fields come first, then temperature (7th) and
// temperature_src (8th); either failing fails the whole allocation.
class TemperatureAllocationFails : public HeatflowAllocation,
                                   public ::testing::WithParamInterface<int> {};

TEST_P(TemperatureAllocationFails, CountsInTheCommonCheck) {
    fail_allocation(FIELD_BYTES, GetParam());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(allocate_fields());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot allocate data\n");
    EXPECT_EQ(allocation_failure_pending(), 0) << "the failing request was never made";
    EXPECT_TRUE(heat.temperature == nullptr || heat.temperature_src == nullptr);
}

INSTANTIATE_TEST_SUITE_P(Field, TemperatureAllocationFails, ::testing::Values(7, 8),
                         [](const auto& info) {
                             return std::string(info.param == 7 ? "temperature"
                                                                : "temperature_src");
                         });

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
    void* volatile probe = std::malloc(16);  // volatile: the call must happen
    EXPECT_GT(allocation_count - before, 0);
    std::free(probe);
}

}  // namespace
