// The viewer's field storage when the allocator refuses: every one of the six
// requests is made, a failure of any is reported once, and nothing is lost
// track of.
#include <gtest/gtest.h>

#include "programs/plumeview/plumeview.h"
#include "tests/support/malloc_control.h"

namespace {

class ViewFieldAllocation : public testing::TestWithParam<int> {
protected:
    void SetUp() override { set_view_settings(); }
    void TearDown() override {
        clear_allocation_failure();
        release_view_fields();
    }
};

TEST_P(ViewFieldAllocation, AnyFailedFieldIsReportedAfterAllSixWereRequested) {
    const int failing = GetParam();  // 1 = vel_x ... 6 = density_src
    fail_allocation(sizeof(float) * (viewer.N + 2) * (viewer.N + 2), failing);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(allocate_view_fields());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot allocate data\n");
    EXPECT_EQ(allocation_failure_pending(), 0);
    float* const fields[] = {viewer.fields.vel_x,     viewer.fields.vel_y,
                             viewer.fields.vel_x_src, viewer.fields.vel_y_src,
                             viewer.fields.density,   viewer.fields.density_src};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(fields[k] == nullptr, k + 1 == failing) << "field " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(EachField, ViewFieldAllocation, testing::Range(1, 7));

TEST(ViewFieldAllocationSucceeds, WritesNothingAndReleaseNullsTheFields) {
    set_view_settings();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(allocate_view_fields());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    release_view_fields();
    EXPECT_EQ(viewer.fields.vel_x, nullptr);
    EXPECT_EQ(viewer.fields.density_src, nullptr);
}

}  // namespace
