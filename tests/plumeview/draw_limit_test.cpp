// The viewer's windows against what the GL can draw: the limit taken from
// the GL's numbers, which sizes fit it, and the one line each time a window
// grows past it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fakes.h"

namespace {

// A table of GL limits drives set_view_draw_limit and view_fits, and a scripted run of sizes
// drives note_view_size. Both suites work on the global viewer: the first call stores
// draw_limit_width and draw_limit_height there, and later sizes are measured against them, so the
// limit has to be set before a size is judged. The scripted run also depends on its own order,
// because each window's too-large flag carries over from one step to the next.
struct LimitCase {
    const char* name;
    int viewport_w, viewport_h;        // GL_MAX_VIEWPORT_DIMS
    int framebuffer_w, framebuffer_h;  // GL_MAX_FRAMEBUFFER_WIDTH / _HEIGHT, 0: not reported
    int limit_w, limit_h;
    int width, height;  // a window
    bool fits;
};
// GoogleTest finds this overload by argument-dependent lookup and shows the case's name in its
// messages instead of the struct's raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ViewLimitTest : public ViewerFixture, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ViewLimitTest, TakesTheLowerLimitAndChecksBothSides) {
    const LimitCase& c = GetParam();
    set_view_draw_limit(c.viewport_w, c.viewport_h, c.framebuffer_w, c.framebuffer_h);
    EXPECT_EQ(viewer.draw_limit_width, c.limit_w);
    EXPECT_EQ(viewer.draw_limit_height, c.limit_h);
    EXPECT_EQ(view_fits(c.width, c.height), c.fits);
}

// Each side takes its own minimum, and one side over is enough to fail: in lower_framebuffer the
// width 8192 equals its limit, but the height 4097 exceeds 4096. A limit of 0 means unknown, so
// nothing_reported accepts 32767 x 32767.
INSTANTIATE_TEST_SUITE_P(
    Window, ViewLimitTest,
    ::testing::Values(
        LimitCase{"the_opening_size", 16384, 16384, 0, 0, 16384, 16384, 800, 600, true},
        LimitCase{"exactly_the_limit", 16384, 16384, 0, 0, 16384, 16384, 16384, 16384, true},
        LimitCase{"one_pixel_too_wide", 16384, 16384, 0, 0, 16384, 16384, 16385, 1, false},
        LimitCase{"one_pixel_too_high", 16384, 16384, 0, 0, 16384, 16384, 1, 16385, false},
        LimitCase{"largest_x_window", 16384, 16384, 0, 0, 16384, 16384, 32767, 32767, false},
        LimitCase{"lower_framebuffer", 16384, 16384, 8192, 4096, 8192, 4096, 8192, 4097, false},
        LimitCase{"higher_framebuffer", 16384, 16384, 32768, 32768, 16384, 16384, 16385, 600,
                  false},
        LimitCase{"nothing_reported", 0, 0, 0, 0, 0, 0, 32767, 32767, true}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

class ViewSizeTest : public ViewerFixture {};

TEST_F(ViewSizeTest, GrowingPastTheLimitSaysSoOnceEachTimePerWindow) {
    set_view_draw_limit(16384, 16384, 0, 0);
    const std::string line_32767 =
        "the window is 32767 x 32767, larger than the 16384 x 16384 the GL can draw: it stays "
        "black until it is smaller\n";
    struct Resize {
        bool* window;
        int width, height;
        std::string line;  // written by this size
        bool changed;      // note_view_size's answer
        bool too_large;    // the window's flag after it
    };
    bool* main = &viewer.main_too_large;
    bool* game = &viewer.game_too_large;
    const Resize steps[] = {
        {main, 800, 600, "", false, false},
        {main, 32767, 32767, line_32767, true, true},
        {main, 20000, 600, "", false, true},  // still too large: the same episode
        {game, 1024, 768, "", false, false},  // the other window has its own
        {main, 800, 600, "", true, false},    // back: drawn again, said nothing
        {main, 32767, 32767, line_32767, true, true},
        {game, 32767, 32767, line_32767, true, true},
        {main, 800, 600, "", true, false},
    };
    // A line is due only when a flag goes from false to true, while the answer is true for a
    // change either way.
    for (const Resize& s : steps) {
        testing::internal::CaptureStderr();
        const bool changed = note_view_size(s.width, s.height, s.window);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), s.line) << s.width << "x" << s.height;
        EXPECT_EQ(changed, s.changed) << s.width << "x" << s.height;
        EXPECT_EQ(*s.window, s.too_large) << s.width << "x" << s.height;
    }
    EXPECT_TRUE(viewer.game_too_large);
    EXPECT_FALSE(viewer.main_too_large);
}

TEST_F(ViewSizeTest, BeforeTheLimitIsKnownEverySizeFits) {
    testing::internal::CaptureStderr();
    // No limit is set here, so the test relies on the fixture handing over a viewer without the
    // one from the test above.
    EXPECT_FALSE(note_view_size(32767, 32767, &viewer.main_too_large));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(viewer.main_too_large);
}

}  // namespace
