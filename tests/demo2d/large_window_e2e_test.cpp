// End-to-end test of the 2D frame in a window larger than the GL can draw:
// grown to 32767 x 32767 (the largest X window) from outside, each program
// must say so in one line, keep the window black and go on cycling; back at
// its normal size it draws again, and q still ends it with status 0.
//
// The harness's GL is Mesa's software one, whose largest viewport is 16384
// x 16384; it crashes on any frame shown at 32767 x 32767.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"

namespace {

using namespace e2e;

constexpr int WINDOW = 512;
constexpr int LARGEST = 32767;
// The part of the large window looked at: what the window showed before.
const Rect FRAME = {0, 0, WINDOW, WINDOW};

const std::string LINE_HEAD = "the window is 32767 x 32767, larger than the ";
const std::string LINE_TAIL = " the GL can draw: it stays black until it is smaller\n";

bool lit(Rgb c) { return c.r > 12 || c.g > 12 || c.b > 12; }
// The program's picture at start: heatflow's lattice, dragblock's block,
// windtunnel's obstacle, each well over this many lit pixels.
bool drawn(const Image& img) { return count_pixels(img, FRAME, lit) >= 500; }

struct Large {
    const char* name;
    const char* bin;
    const char* line_head;  // how each cycle's console line starts; null: none
};
void PrintTo(const Large& c, std::ostream* os) { *os << c.name; }

class LargeWindowTest : public WindowTest, public ::testing::WithParamInterface<Large> {
protected:
    // Waits for `more` console lines of the program's cycles.
    testing::AssertionResult cycle_lines(const char* head, int more) {
        const int target = count_occurrences(program_stdout(p_), head) + more;
        if (wait_for_stdout_match(
                p_, [&](const std::string& out) { return count_occurrences(out, head) >= target; },
                kE2eTimeout))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no more lines starting " << head;
    }

    // The process goes on using the processor: a tenth of a second more.
    testing::AssertionResult keeps_running() {
        const long long start = cpu_ticks(p_.pid);
        if (start >= 0 && wait_until([&] { return cpu_ticks(p_.pid) >= start + 10; }, kE2eTimeout))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "the program stopped: " << describe_exit(p_.exit_info) << "\n"
               << program_stderr(p_);
    }

    testing::AssertionResult resized_to(int width, int height) {
        if (!resize_window(x_, w_, width, height)) return testing::AssertionFailure() << "resize";
        if (wait_for_geometry(
                x_, w_,
                [&](const WindowGeometry& g) { return g.width == width && g.height == height; },
                kE2eTimeout))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the window is not " << width << "x" << height;
    }
};

TEST_P(LargeWindowTest, StaysBlackAndCyclesThenDrawsAgainAtItsSize) {
    const Large& c = GetParam();
    ASSERT_TRUE(open({.binary = c.bin}));
    ASSERT_TRUE(shows(drawn, "the program's picture"));
    const size_t before = program_stderr(p_).size();

    ASSERT_TRUE(resized_to(LARGEST, LARGEST));
    ASSERT_TRUE(wait_for_stderr(p_, LINE_TAIL, kE2eTimeout)) << program_stderr(p_);
    const std::string line = program_stderr(p_).substr(before);
    EXPECT_EQ(line.rfind(LINE_HEAD, 0), 0u) << line;
    // Only the part on the screen is grabbed, the picture's old place.
    Image part;
    EXPECT_TRUE(wait_until(
        [&] {
            return capture_window_part(x_, w_, FRAME, &part) && count_pixels(part, FRAME, lit) == 0;
        },
        kE2eTimeout))
        << "the large window is not black";
    if (c.line_head != nullptr) {
        EXPECT_TRUE(cycle_lines(c.line_head, 50));
    }
    ASSERT_TRUE(keeps_running());
    ASSERT_FALSE(program_exited(p_)) << describe_exit(p_.exit_info) << program_stderr(p_);

    ASSERT_TRUE(resized_to(WINDOW, WINDOW));
    EXPECT_TRUE(shows(drawn, "the picture again at 512 x 512"));
    if (c.line_head != nullptr) {
        EXPECT_TRUE(cycle_lines(c.line_head, 50));
    }
    // Nothing more was said than the one line.
    EXPECT_TRUE(wrote_one_line(p_, before));
    EXPECT_TRUE(key_ends(XK_q, 0));
}

INSTANTIATE_TEST_SUITE_P(Programs, LargeWindowTest,
                         ::testing::Values(Large{"heatflow", HEATFLOW_BIN, "sumd1="},
                                           Large{"dragblock", DRAGBLOCK_BIN, nullptr},
                                           Large{"windtunnel", WINDTUNNEL_BIN, "sum_dens1="}),
                         [](const ::testing::TestParamInfo<Large>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
