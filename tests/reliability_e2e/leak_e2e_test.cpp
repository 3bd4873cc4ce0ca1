// Leak checks of the real programs in the sanitizer build, with leak
// detection on and only the GL driver's own memory suppressed: every program
// quits with status 0 and no report on its quit key, and a dragblock that
// loses one field on quit is reported by LeakSanitizer, naming the
// allocation, with a non-zero status. The normal build has no leak checker
// and skips them.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <ostream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"

namespace {

using namespace e2e;

struct QuitCase {
    const char* name;
    const char* bin;
    KeySym key;
    const char* key_name;
    const char* title = "Vandrel";  // the 2D programs' window
};
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name << " on " << c.key_name; }

class LeakFreeQuitTest : public WindowTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(LeakFreeQuitTest, EndsWithStatus0AndNoLeakReport) {
    if (!built_with_asan()) GTEST_SKIP() << "leak detection needs the sanitizer build";
    const QuitCase& c = GetParam();
    WindowRun run;
    run.binary = c.bin;
    run.title = c.title;
    ASSERT_TRUE(open(run));
    // A few frames drawn, so that the driver has done its work.
    ASSERT_TRUE(shows([](const Image& img) { return img.width > 0; }, "a frame"));
    ASSERT_TRUE(key_ends(c.key, 0));
    EXPECT_EQ(program_stderr(p_).find("LeakSanitizer"), std::string::npos) << program_stderr(p_);
}

INSTANTIATE_TEST_SUITE_P(Programs, LeakFreeQuitTest,
                         testing::Values(QuitCase{"heatflow", HEATFLOW_BIN, XK_q, "q"},
                                         QuitCase{"dragblock", DRAGBLOCK_BIN, XK_Q, "Q"},
                                         QuitCase{"windtunnel", WINDTUNNEL_BIN, XK_q, "q"},
                                         QuitCase{"plumeview", PLUMEVIEW_BIN, XK_Escape, "Esc",
                                                  "Kestrow"}),
                         [](const testing::TestParamInfo<QuitCase>& info) {
                             return std::string(info.param.name) + "_" + info.param.key_name;
                         });

class LeakReportTest : public WindowTest {};

TEST_F(LeakReportTest, AFieldLostOnQuitIsReportedWithItsAllocation) {
    if (!built_with_asan()) GTEST_SKIP() << "leak detection needs the sanitizer build";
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
