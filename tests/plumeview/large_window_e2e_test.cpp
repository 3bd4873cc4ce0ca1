// End-to-end test of the viewer in a window larger than the GL can draw:
// grown to 32767 x 32767 (the largest X window) from outside, it must say
// so in one line, keep the window black and go on cycling; back at 800 x
// 600 it draws again, and Esc still ends it with status 0.
//
// The harness's GL is Mesa's software one, whose largest viewport is 16384
// x 16384; it crashes on any frame shown at 32767 x 32767.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"

namespace {

using namespace e2e;

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int LARGEST = 32767;
// The part of the large window looked at: what the window showed before.
const Rect FRAME = {0, 0, WIDTH, HEIGHT};

const std::string LINE_HEAD = "the window is 32767 x 32767, larger than the ";
const std::string LINE_TAIL = " the GL can draw: it stays black until it is smaller\n";

bool lit(Rgb c) { return c.r > 12 || c.g > 12 || c.b > 12; }
// The help line along the bottom, drawn in every frame: about a thousand
// lit pixels.
bool drawn(const Image& img) { return count_pixels(img, FRAME, lit) >= 300; }

class LargeViewerWindow : public WindowTest {
protected:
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

TEST_F(LargeViewerWindow, StaysBlackAndCyclesThenDrawsAgainAtItsSize) {
    ASSERT_TRUE(open({.binary = PLUMEVIEW_BIN, .title = "Kestrow"}));
    ASSERT_TRUE(shows(drawn, "the help line"));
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
    // The cycles go on using the processor: a tenth of a second more.
    const long long start = cpu_ticks(p_.pid);
    ASSERT_GE(start, 0);
    EXPECT_TRUE(wait_until([&] { return cpu_ticks(p_.pid) >= start + 10; }, kE2eTimeout));
    ASSERT_FALSE(program_exited(p_)) << describe_exit(p_.exit_info) << program_stderr(p_);

    ASSERT_TRUE(resized_to(WIDTH, HEIGHT));
    EXPECT_TRUE(shows(drawn, "the help line again at 800 x 600"));
    // Nothing more was said than the one line.
    EXPECT_TRUE(wrote_one_line(p_, before));
    EXPECT_TRUE(key_ends(XK_Escape, 0));
}

}  // namespace
