// The frame's reshape against what the GL can draw: the size recorded, the
// window's flag, and the one line each time the window grows past the limit
// (the rule itself is tested in tests/app).
#include <gtest/gtest.h>

#include <string>

#include "tests/demo2d/frame_fixture.h"

namespace {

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
    demo.draw_limit = draw_limit_from(16384, 16384, 0, 0);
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
