// The window's size against what the GL can draw: the limit taken from the
// GL's numbers, which sizes fit it, and the one line each time the window
// grows past it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/demo2d/frame_fixture.h"

namespace {

struct LimitCase {
    const char* name;
    int viewport_w, viewport_h;        // GL_MAX_VIEWPORT_DIMS
    int framebuffer_w, framebuffer_h;  // GL_MAX_FRAMEBUFFER_WIDTH / _HEIGHT, 0: not reported
    int limit_w, limit_h;
    int width, height;  // a window
    bool fits;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class DrawLimitTest : public FrameTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(DrawLimitTest, TakesTheLowerLimitAndChecksBothSides) {
    const LimitCase& c = GetParam();
    set_draw_limit(c.viewport_w, c.viewport_h, c.framebuffer_w, c.framebuffer_h);
    EXPECT_EQ(demo.draw_limit_width, c.limit_w);
    EXPECT_EQ(demo.draw_limit_height, c.limit_h);
    EXPECT_EQ(window_fits(c.width, c.height), c.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Window, DrawLimitTest,
    ::testing::Values(
        LimitCase{"the_opening_size", 16384, 16384, 0, 0, 16384, 16384, 512, 512, true},
        LimitCase{"exactly_the_limit", 16384, 16384, 0, 0, 16384, 16384, 16384, 16384, true},
        LimitCase{"one_pixel_too_wide", 16384, 16384, 0, 0, 16384, 16384, 16385, 1, false},
        LimitCase{"one_pixel_too_high", 16384, 16384, 0, 0, 16384, 16384, 1, 16385, false},
        LimitCase{"largest_x_window", 16384, 16384, 0, 0, 16384, 16384, 32767, 32767, false},
        LimitCase{"no_area", 16384, 16384, 0, 0, 16384, 16384, 0, 0, true},
        LimitCase{"lower_framebuffer", 16384, 16384, 8192, 4096, 8192, 4096, 8192, 4097, false},
        LimitCase{"higher_framebuffer", 16384, 16384, 32768, 32768, 16384, 16384, 16385, 600,
                  false},
        LimitCase{"framebuffer_lower_on_one_side", 16384, 16384, 32768, 8192, 16384, 8192, 10000,
                  8192, true},
        LimitCase{"nothing_reported", 0, 0, 0, 0, 0, 0, 32767, 32767, true}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

const std::string LINE_32767 =
    "the window is 32767 x 32767, larger than the 16384 x 16384 the GL can draw: it stays black "
    "until it is smaller\n";

// Each size in turn through the reshape callback; what it wrote on stderr
// and whether the window is too large after it.
struct Resize {
    int width, height;
    std::string line;  // written by this reshape
    bool too_large;
};

TEST_F(FrameTest, GrowingPastTheLimitSaysSoOnceEachTime) {
    set_draw_limit(16384, 16384, 0, 0);
    const Resize steps[] = {
        {512, 512, "", false},
        {32767, 32767, LINE_32767, true},
        {20000, 600, "", true},  // still too large: the same episode
        {32767, 32767, "", true},
        {512, 512, "", false},  // back: drawn again, said nothing
        {16384, 16384, "", false},
        {600, 16385,
         "the window is 600 x 16385, larger than the 16384 x 16384 the GL can draw: it stays "
         "black until it is smaller\n",
         true},
        {800, 600, "", false},
    };
    for (const Resize& s : steps) {
        testing::internal::CaptureStderr();
        on_reshape(s.width, s.height);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), s.line) << s.width << "x" << s.height;
        EXPECT_EQ(demo.window_too_large, s.too_large) << s.width << "x" << s.height;
        // The pointer goes on being mapped by the size, drawn or not.
        EXPECT_EQ(demo.window_width, s.width);
        EXPECT_EQ(demo.window_height, s.height);
    }
}

TEST_F(FrameTest, BeforeTheLimitIsKnownEverySizeFits) {
    testing::internal::CaptureStderr();
    on_reshape(32767, 32767);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(demo.window_too_large);
}

}  // namespace
