// GLUT's own command-line options reach GLUT, the driver the frame's and
// plumeview's end-to-end tests include once and instantiate with their Case:
// `-display :M` given to a program started with DISPLAY naming another X
// server opens its window on :M, at the program's own position and size, and
// draws there; the server DISPLAY names never sees a window. The option is
// taken out of the command line before the program reads it, so a 2D
// program started with it alone takes its defaults (it does not count
// towards the six numbers).
//
// Each case starts two Xvfb servers: `home`, which DISPLAY names, and
// `named`, which the option names.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/support/e2e_programs.h"

// One source file of a test binary includes this: the fixture, its test and
// the helpers are that file's own.
namespace {

using namespace e2e;

struct Case {
    const char* name;
    const char* bin;
    const char* title;
    WindowGeometry geometry;         // where the program puts its window, and its size
    bool takes_defaults;             // a 2D program: announces its defaults on stderr
    std::function<bool(Rgb)> drawn;  // a pixel the program's first pictures have
    int drawn_pixels;                // at least this many of them
    KeySym quit;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DisplayOption : public ::testing::TestWithParam<Case> {
protected:
    // Declared in this order so that the program ends before the servers.
    XServer home_;
    XServer named_;
    Program p_;
};

TEST_P(DisplayOption, OpensTheWindowOnTheNamedServer) {
    const Case& c = GetParam();
    ASSERT_TRUE(start_xserver(home_));
    ASSERT_TRUE(start_xserver(named_));
    ASSERT_NE(home_.display_name, named_.display_name);
    ASSERT_TRUE(programs2d::watch_window_creation(home_));

    ASSERT_TRUE(launch_program(p_, home_, c.bin, {.args = {"-display", named_.display_name}}));
    Window w = 0;
    ASSERT_TRUE(find_window(named_, c.title, kE2eTimeout, &w))
        << "no window on " << named_.display_name << "; stderr:\n"
        << program_stderr(p_);
    ASSERT_TRUE(focus_window(named_, w));

    WindowGeometry g;
    ASSERT_TRUE(window_geometry(named_, w, &g));
    EXPECT_EQ(g.x, c.geometry.x);
    EXPECT_EQ(g.y, c.geometry.y);
    EXPECT_EQ(g.width, c.geometry.width);
    EXPECT_EQ(g.height, c.geometry.height);

    const Rect whole = {0, 0, c.geometry.width, c.geometry.height};
    EXPECT_TRUE(window_shows(
        named_, w,
        [&](const Image& img) { return count_pixels(img, whole, c.drawn) >= c.drawn_pixels; },
        std::string(c.name) + "'s first picture"));

    if (c.takes_defaults) {
        EXPECT_NE(program_stderr(p_).find("Using defaults : "), std::string::npos)
            << program_stderr(p_);
    }
    EXPECT_TRUE(key_ends_program(named_, p_, c.quit, 0));
    // Checked last, after the program has drawn and ended: it never opened
    // anything on the server DISPLAY names.
    EXPECT_EQ(programs2d::windows_created(home_), 0);
}

std::string display_case_name(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}

}  // namespace
