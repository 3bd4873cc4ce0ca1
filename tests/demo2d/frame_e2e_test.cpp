// End-to-end tests of the 2D frame on the real binaries in a private X
// server: the command line and console texts, the window, pouring and
// pushing dye with the mouse, and the c, v and q keys.
//
// Screen geometry with N = 64: the 512x512 window shows the unit square, a
// cell is 8 px, and the centre of cell (i, j) is at window pixel
// (8i - 4, 512 - (8j - 4)). Programs are chosen so that their own features
// stay out of the way of what a test looks at: heatflow is calm in the
// middle of the grid and prints one line per cycle (so a test can count
// cycles), dragblock's stream draws long velocity lines everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "demo2d/demo2d.h"
#include "tests/demo2d/console_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"

namespace {

using namespace e2e;
// The frame's own colour record and the harness's screen colour live side
// by side; here Rgb is the screen's.
using e2e::Rgb;
static_assert(!std::is_same_v<::Rgb, e2e::Rgb>);

constexpr int WINDOW = 512;
const Rect WHOLE = {0, 0, WINDOW, WINDOW};
const std::vector<std::string> SIX_NUMBERS = {"64", "0.1", "0", "0", "5", "100"};

bool starts_with(const std::string& text, const std::string& head) {
    return text.rfind(head, 0) == 0;
}

// heatflow's per-cycle totals lines so far.
int cycles_seen(const Program& p) { return count_occurrences(program_stdout(p), "sumd1="); }

bool wait_cycles(const Program& p, int more) {
    const int target = cycles_seen(p) + more;
    return wait_for_stdout_match(
        p, [&](const std::string& out) { return count_occurrences(out, "sumd1=") >= target; },
        kE2eTimeout);
}

bool bright(Rgb c) { return c.r >= 200 && c.g >= 200 && c.b >= 200; }
bool lit(Rgb c) { return c.r > 12 || c.g > 12 || c.b > 12; }
// Density shows in red and blue in heatflow; its velocity lines are green.
bool has_density(Rgb c) { return c.r > 12 || c.b > 12; }
// dragblock's velocity lines: red (0.7 at alpha 0.2) over black.
bool line_red(Rgb c) { return c.r >= 25 && c.g <= 12 && c.b <= 12; }

class FrameWindow : public WindowTest {
protected:
    testing::AssertionResult launch(const std::string& bin, const std::vector<std::string>& args) {
        return open({.binary = bin, .launch = {.args = args}});
    }

    // 512x512 at the top left corner of the screen.
    void expect_frame_geometry() {
        WindowGeometry g;
        ASSERT_TRUE(window_geometry(x_, w_, &g));
        EXPECT_EQ(g.x, 0);
        EXPECT_EQ(g.y, 0);
        EXPECT_EQ(g.width, WINDOW);
        EXPECT_EQ(g.height, WINDOW);
        EXPECT_TRUE(g.viewable);
    }
};

// ---- command line and console ----

struct Defaults {
    const char* name;
    const char* bin;
    int n;
    std::string help;
    KeySym quit;
};
void PrintTo(const Defaults& c, std::ostream* os) { *os << c.name; }

class DefaultsTest : public FrameWindow, public ::testing::WithParamInterface<Defaults> {};

TEST_P(DefaultsTest, AnnounceSettingsPrintHelpOpenTheWindowAndQuit) {
    const Defaults& d = GetParam();
    ASSERT_TRUE(launch(d.bin, {}));
    const std::string settings = "Using defaults : N=" + std::to_string(d.n) +
                                 " dt=0.1 diff=0 visc=0 force = 5 source=100\n";
    ASSERT_TRUE(wait_for_stdout(p_, HELP_QUIT, kE2eTimeout)) << program_stdout(p_);
    // The two streams are captured by separate readers: the settings line,
    // written first, may still be on its way when the help text has arrived.
    ASSERT_TRUE(wait_for_stderr(p_, settings, kE2eTimeout)) << program_stderr(p_);
    EXPECT_TRUE(starts_with(program_stderr(p_), settings)) << program_stderr(p_);
    EXPECT_TRUE(starts_with(program_stdout(p_), d.help)) << program_stdout(p_);

    EXPECT_EQ(window_title(x_, w_), "Vandrel");
    ASSERT_NO_FATAL_FAILURE(expect_frame_geometry());
    ASSERT_TRUE(key_ends(d.quit, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DefaultsTest,
    ::testing::Values(Defaults{"heatflow", HEATFLOW_BIN, 64, HELP_HEAD + HELP_QUIT, XK_q},
                      Defaults{"dragblock", DRAGBLOCK_BIN, 64,
                               HELP_HEAD + DRAGBLOCK_LINE + HELP_QUIT, XK_Q},
                      Defaults{"windtunnel", WINDTUNNEL_BIN, 128, HELP_HEAD + HELP_QUIT, XK_q}),
    [](const ::testing::TestParamInfo<Defaults>& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    const char* bin;
    std::vector<std::string> args;
};
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class RefusedTest : public ::testing::TestWithParam<Refused> {};

// Wrong counts (also once GLUT has taken its own options) and an N the grid
// cannot take end at once: the usage text only, status 1, no window.
TEST_P(RefusedTest, WriteOnlyTheUsageTextAndEndWithStatus1) {
    const Refused& r = GetParam();
    XServer x;
    ASSERT_TRUE(start_xserver(x));
    Program p;
    ASSERT_TRUE(launch_program(p, x, r.bin, {.args = r.args}));
    EXPECT_TRUE(ends_with_status(p, 1));
    EXPECT_EQ(program_stderr(p), usage_for(r.bin));
    EXPECT_EQ(program_stdout(p), "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RefusedTest,
    ::testing::Values(
        Refused{"five_numbers", WINDTUNNEL_BIN, {"64", "0.1", "0", "0", "5"}},
        Refused{"seven_numbers", DRAGBLOCK_BIN, {"64", "0.1", "0", "0", "5", "100", "1"}},
        // Seven words, but GLUT takes -sync: five numbers remain.
        Refused{
            "glut_option_and_five_numbers", HEATFLOW_BIN, {"-sync", "64", "0.1", "0", "0", "5"}},
        Refused{"non_numeric_n", HEATFLOW_BIN, {"many", "0.1", "0", "0", "5", "100"}},
        Refused{"n_zero", DRAGBLOCK_BIN, {"0", "0.1", "0", "0", "5", "100"}},
        Refused{"n_too_large", WINDTUNNEL_BIN, {"46339", "0.1", "0", "0", "5", "100"}}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST_F(FrameWindow, GlutOptionBeforeTheSixNumbersDoesNotCount) {
    std::vector<std::string> args = {"-geometry", "300x300+40+40"};
    args.insert(args.end(), SIX_NUMBERS.begin(), SIX_NUMBERS.end());
    ASSERT_TRUE(launch(DRAGBLOCK_BIN, args));
    ASSERT_TRUE(wait_for_stdout(p_, HELP_QUIT, kE2eTimeout));
    EXPECT_EQ(program_stdout(p_), HELP_HEAD + DRAGBLOCK_LINE + HELP_QUIT);
    // Six numbers: no settings line, no usage.
    EXPECT_EQ(program_stderr(p_), "");
    // The frame's own size and position win over the option's.
    ASSERT_NO_FATAL_FAILURE(expect_frame_geometry());
    ASSERT_TRUE(key_ends(XK_q, 0));
}

TEST(FrameAllocation, FailureIsReportedAfterTheHelpTextWithStatus1) {
    XServer x;
    ASSERT_TRUE(start_xserver(x));
    Program p;
    // 20002^2 floats are 1.6 GB per field. The normal build caps the
    // address space; under AddressSanitizer (which reserves terabytes of
    // address space up front) its allocator is capped instead.
    LaunchOptions options{.args = {"20000", "0.1", "0", "0", "5", "100"}};
    if (built_with_asan())
        options.asan_options = "allocator_may_return_null=1:max_allocation_size_mb=512";
    else
        options.address_space_limit = 1ull << 30;
    ASSERT_TRUE(launch_program(p, x, DRAGBLOCK_BIN, options));
    EXPECT_TRUE(ends_with_status(p, 1));
    EXPECT_EQ(program_stdout(p), HELP_HEAD + DRAGBLOCK_LINE + HELP_QUIT);
    const std::string err = program_stderr(p);
    EXPECT_EQ(count_occurrences(err, "cannot allocate data\n"), 1) << err;
    if (!built_with_asan()) {
        EXPECT_EQ(err, "cannot allocate data\n");
    }
}

// ---- mouse and keys in the window ----

// heatflow with the six numbers: the lattice is cleared with c, the
// velocity lines are hidden with v, and the middle of the grid is calm.
class CalmHeatflow : public FrameWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(launch(HEATFLOW_BIN, SIX_NUMBERS));
        EXPECT_TRUE(shows([](const Image& img) { return count_pixels(img, WHOLE, bright) > 500; },
                          "the white lattice"));
        // c clears to black (the lattice does not come back); only the
        // green velocity lines may remain, and v hides them.
        ASSERT_TRUE(tap_key(x_, XK_c));
        ASSERT_TRUE(wait_for_stdout(p_, "sumd1=0.000000, sumd2=0.000000", kE2eTimeout));
        EXPECT_TRUE(
            shows([](const Image& img) { return count_pixels(img, WHOLE, has_density) == 0; },
                  "no density left after c"));
        ASSERT_TRUE(tap_key(x_, XK_v));
        EXPECT_TRUE(shows([](const Image& img) { return count_pixels(img, WHOLE, lit) == 0; },
                          "an all black window after c and v"));
    }
};

// The centre of cell (33, 33).
constexpr int SPOT_X = 260;
constexpr int SPOT_Y = 252;

// White at the pointer, fading out within a few cells, black elsewhere.
// (OpenGL clamps the vertex colours, so only the poured cell's centre is
// fully white and the quads around it shade to black at the next centres.)
bool spot_at_pointer(const Image& img) {
    const Rect near = {SPOT_X - 20, SPOT_Y - 20, 40, 40};
    const int here = count_pixels(img, near, lit);
    return bright(pixel_at(img, SPOT_X, SPOT_Y)) && here >= 40 &&
           count_pixels(img, WHOLE, lit) == here;
}

TEST_F(CalmHeatflow, RightPressLeavesABrightSpotThatALeftDragPushesAlong) {
    ASSERT_TRUE(move_pointer_in_window(x_, w_, SPOT_X, SPOT_Y));
    ASSERT_TRUE(press_button(x_, 3));
    ASSERT_TRUE(wait_cycles(p_, 5));
    ASSERT_TRUE(release_button(x_, 3));
    ASSERT_TRUE(wait_cycles(p_, 5));
    EXPECT_TRUE(shows(spot_at_pointer, "a bright spot under the pointer"));
    // It stays: nothing moves the fluid there.
    ASSERT_TRUE(wait_cycles(p_, 50));
    EXPECT_TRUE(shows(spot_at_pointer, "the bright spot still under the pointer"));

    // Drag down through the spot, one cell per step. Each step waits two
    // cycles: the cycle counted first may have run before the program read
    // the motion, and two steps in one cycle would fling the dye away.
    ASSERT_TRUE(press_button(x_, 1));
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(move_pointer_in_window(x_, w_, SPOT_X, SPOT_Y + 8 * step));
        ASSERT_TRUE(wait_cycles(p_, 2));
    }
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(wait_cycles(p_, 20));
    // The dye now lies mostly below where it was poured. (The jet's return
    // flow may lift a little of it at the sides.)
    const Rect below = {SPOT_X - 80, SPOT_Y + 24, 160, 160};
    const Rect above = {SPOT_X - 80, SPOT_Y - 24 - 160, 160, 160};
    int n_below = 0;
    int n_above = 0;
    EXPECT_TRUE(shows(
        [&](const Image& img) {
            n_below = count_pixels(img, below, has_density);
            n_above = count_pixels(img, above, has_density);
            return n_below >= 60 && n_below >= 4 * n_above;
        },
        "dye pushed down below the spot"));
    EXPECT_GE(n_below, 60) << n_above << " above";
    ASSERT_TRUE(key_ends(XK_Q, 0));
}

// Bounding box of the pixels for which `match` holds ({0,0,0,0} if none).
Rect bounding_box(const Image& img, const std::function<bool(Rgb)>& match) {
    int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (match(pixel_at(img, x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST_F(CalmHeatflow, AWideWindowStretchesTheSquareAndThePointerMappingFollows) {
    ASSERT_TRUE(resize_window(x_, w_, 2 * WINDOW, WINDOW));
    ASSERT_TRUE(wait_for_geometry(
        x_, w_, [](const WindowGeometry& g) { return g.width == 2 * WINDOW && g.height == WINDOW; },
        kE2eTimeout));
    // The centre of cell (33, 33) now lies twice as far to the right.
    const int spot_x = 2 * SPOT_X;
    ASSERT_TRUE(move_pointer_in_window(x_, w_, spot_x, SPOT_Y));
    ASSERT_TRUE(press_button(x_, 3));
    ASSERT_TRUE(wait_cycles(p_, 5));
    ASSERT_TRUE(release_button(x_, 3));
    ASSERT_TRUE(wait_cycles(p_, 5));
    Rect box;
    EXPECT_TRUE(shows(
        [&](const Image& img) {
            if (img.width != 2 * WINDOW || !bright(pixel_at(img, spot_x, SPOT_Y))) return false;
            box = bounding_box(img, lit);
            // Centred on the pointer and wider than high: a cell is 16 px
            // wide and 8 px high, and the spot reaches about one cell
            // centre each way (a little more where the fluid carries it).
            return std::abs(box.x + box.width / 2 - spot_x) <= 6 &&
                   std::abs(box.y + box.height / 2 - SPOT_Y) <= 6 && box.width >= 24 &&
                   box.width >= box.height + 6;
        },
        "a stretched spot under the pointer"));
    EXPECT_GT(box.width, 0) << box.x << "," << box.y << " " << box.width << "x" << box.height;
    ASSERT_TRUE(key_ends(XK_q, 0));
}

TEST_F(FrameWindow, VTogglesTheVelocityLines) {
    // dragblock's stream gives every cell a velocity; its lines start hidden.
    ASSERT_TRUE(launch(DRAGBLOCK_BIN, SIX_NUMBERS));
    // Top left, well away from the block at cells 20..29.
    const Rect corner = {16, 16, 128, 128};
    auto no_lines = [&](const Image& img) { return count_pixels(img, corner, lit) == 0; };
    auto lines = [&](const Image& img) { return count_pixels(img, corner, line_red) >= 2000; };
    EXPECT_TRUE(shows(no_lines, "a black corner"));
    ASSERT_TRUE(tap_key(x_, XK_v));
    EXPECT_TRUE(shows(lines, "red velocity lines"));
    ASSERT_TRUE(tap_key(x_, XK_V));
    EXPECT_TRUE(shows(no_lines, "the lines gone again"));
    ASSERT_TRUE(key_ends(XK_q, 0));
}

}  // namespace
