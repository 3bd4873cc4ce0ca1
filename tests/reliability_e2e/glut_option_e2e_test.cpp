// GLUT's own command-line options reach GLUT: `-display :M` given to a
// program started with DISPLAY naming another X server opens its window on
// :M, at the program's own position and size, and draws there; the server
// DISPLAY names never sees a window. The option is taken out of the command
// line before the program reads it, so a 2D program started with it alone
// takes its defaults (it does not count towards the six numbers).
//
// Each case starts two Xvfb servers: `home`, which DISPLAY names, and
// `named`, which the option names.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/reliability_e2e/support.h"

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

// heatflow's starting lattice: grey diagonals on black.
bool lit(Rgb c) { return c.r > 40 || c.g > 40 || c.b > 40; }
// plumeview's help line, (0.6, 0.7, 1.0), drawn over a black scene.
bool help_text(Rgb c) { return colour_near(c, {153, 178, 255}, 24); }

const Case CASES[] = {
    {"heatflow", HEATFLOW_BIN, "Vandrel", {0, 0, 512, 512, true}, true, lit, 500, XK_q},
    {"plumeview",
     PLUMEVIEW_BIN,
     "Kestrow",
     {100, 100, 800, 600, true},
     false,
     help_text,
     20,
     XK_Escape},
};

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
    ASSERT_TRUE(reliability::watch_window_creation(home_));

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
    EXPECT_EQ(reliability::windows_created(home_), 0);
}

INSTANTIATE_TEST_SUITE_P(GlutOption, DisplayOption, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
