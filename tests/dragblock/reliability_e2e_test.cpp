// The real dragblock under the shared end-to-end reliability drivers (a
// refused allocation at process level, a soak under the pointer, no leak at
// quit in the sanitizer build), and the leak check shown to work: a
// dragblock that loses its block mask on quit (leaky_dragblock.cpp) is
// reported by LeakSanitizer, naming the allocation, with a non-zero status.
#include "tests/support/e2e_leak.h"
#include "tests/support/e2e_refused_start.h"
#include "tests/support/e2e_soak.h"

namespace {

// The block's overlay is faint yellow.
bool yellowish(Rgb c) { return c.r - c.b >= 40 && c.g - c.b >= 40; }

INSTANTIATE_TEST_SUITE_P(Program, AllocationTest, refused_start_cases(programs2d::dragblock()),
                         refused_start_name);

INSTANTIATE_TEST_SUITE_P(Program, SoakTest,
                         testing::Values(Soak{programs2d::dragblock(), yellowish}), soak_name);

INSTANTIATE_TEST_SUITE_P(Program, LeakFreeQuitTest,
                         testing::Values(QuitCase{"dragblock", DRAGBLOCK_BIN, XK_Q, "Q"}),
                         quit_case_name);

class LeakReportTest : public WindowTest {};

TEST_F(LeakReportTest, AFieldLostOnQuitIsReportedWithItsAllocation) {
    if (!built_with_asan())
        GTEST_SKIP() << "the check that a leak is reported needs LeakSanitizer, which only the "
                        "sanitizer build (build-asan/, -DVANDREL_SANITIZE=ON) has";
    WindowRun run;
    run.binary = LEAKY_DRAGBLOCK_BIN;
    ASSERT_TRUE(open(run));
    ASSERT_TRUE(shows([](const Image& img) { return img.width > 0; }, "a frame"));
    ASSERT_TRUE(tap_key(x_, XK_q));
    ExitInfo e;
    ASSERT_TRUE(wait_for_exit(p_, kE2eTimeout, &e));
    EXPECT_TRUE(e.exited && e.code != 0) << describe_exit(e);
    const std::string err = program_stderr(p_);
    EXPECT_NE(err.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << err;
    // The lost mask, (N+2)^2 ints for the default N = 64, and where it came from.
    EXPECT_NE(err.find("Direct leak of 17424 byte(s) in 1 object(s)"), std::string::npos) << err;
    EXPECT_NE(err.find("allocate_block_mask"), std::string::npos) << err;
}

}  // namespace
