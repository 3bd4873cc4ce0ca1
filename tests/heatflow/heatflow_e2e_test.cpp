// End-to-end tests of the real heatflow binary in a private X server: the
// totals line, the lattice and velocity lines on screen, red warm and blue
// cool fluid, the undiffused temperature of a run with the six numbers, the
// clear key, and small grids.
//
// Screen geometry with the defaults: the 512x512 window shows the unit
// square, N = 64, so a cell is 8 px and the centre of cell (i, j) is at
// window pixel (8i - 4, 512 - (8j - 4)). Row 2 (heated) lies 8..16 px above
// the bottom edge, row 63 (cooled) as far below the top edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/support/lines.h"

namespace {

using namespace e2e;

constexpr int WINDOW = 512;
constexpr int CELL = 8;
const std::vector<std::string> SIX_NUMBERS = {"64", "0.1", "0", "0", "5", "100"};
const std::string FIRST_LINE_START = "sumd1=616.000000, sumd2=616.000000, sumt1=0.000000, sumt2=";

int cell_px(int i) { return CELL * i - CELL / 2; }
int cell_py(int j) { return WINDOW - (CELL * j - CELL / 2); }

// The complete totals lines printed so far.
std::vector<std::string> sums_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : complete_lines(out))
        if (line.rfind("sumd1=", 0) == 0) lines.push_back(line);
    return lines;
}

bool wait_for_sums_lines(const Program& p, size_t count) {
    return wait_for_stdout_match(
        p, [&](const std::string& out) { return sums_lines(out).size() >= count; }, kE2eTimeout);
}

// Cells on the lattice (i + j or i - j a multiple of 13) and cells well away
// from it, all away from the heat rows.
const int LATTICE_CELLS[][2] = {{20, 20}, {32, 32}, {45, 45}, {30, 35}, {40, 25}};
const int GAP_CELLS[][2] = {{32, 38}, {38, 32}, {20, 26}, {26, 33}};

bool shows_lattice(const Image& img) {
    for (const auto& c : LATTICE_CELLS) {
        const Rgb p = pixel_at(img, cell_px(c[0]), cell_py(c[1]));
        if (p.r < 150 || p.g < 150 || p.b < 150) return false;
    }
    for (const auto& c : GAP_CELLS) {
        const Rgb p = pixel_at(img, cell_px(c[0]), cell_py(c[1]));
        if (p.r > 30 || p.b > 30) return false;
    }
    return true;
}

bool reddish(Rgb c) { return c.r >= c.b + 60; }
bool bluish(Rgb c) { return c.b >= c.r + 60; }
// A velocity line over black: green (0.7 at alpha 0.2) and nothing else.
bool line_green(Rgb c) { return c.g >= c.r + 20 && c.g >= c.b + 20; }
// Anything the density quads add: they always carry red or blue.
bool has_density(Rgb c) { return c.r > 10 || c.b > 10; }

const Rect BOTTOM_STRIP = {0, WINDOW - 4 * CELL, WINDOW, 4 * CELL};  // rows 1..4
const Rect TOP_STRIP = {0, 0, WINDOW, 4 * CELL};                     // rows 61..64
const Rect WHOLE = {0, 0, WINDOW, WINDOW};

bool warm_below_cool_above(const Image& img) {
    const int warm_low = count_pixels(img, BOTTOM_STRIP, reddish);
    const int cool_low = count_pixels(img, BOTTOM_STRIP, bluish);
    const int warm_high = count_pixels(img, TOP_STRIP, reddish);
    const int cool_high = count_pixels(img, TOP_STRIP, bluish);
    return warm_low >= 40 && cool_low * 4 < warm_low && cool_high >= 40 &&
           warm_high * 4 < cool_high;
}

// The program without arguments (the defaults).
const WindowRun DEFAULTS = {.binary = HEATFLOW_BIN};

using HeatflowWindow = WindowTest;

TEST_F(HeatflowWindow, DefaultsShowLatticeThenTintWarmRedAndCoolBlue) {
    ASSERT_TRUE(open(DEFAULTS));
    ASSERT_TRUE(wait_for_sums_lines(p_, 1)) << program_stdout(p_);
    EXPECT_EQ(sums_lines(program_stdout(p_))[0].rfind(FIRST_LINE_START, 0), 0u)
        << sums_lines(program_stdout(p_))[0];

    WindowGeometry g;
    ASSERT_TRUE(window_geometry(x_, w_, &g));
    ASSERT_EQ(g.width, WINDOW);
    ASSERT_EQ(g.height, WINDOW);

    EXPECT_TRUE(shows(shows_lattice, "the grey lattice"));
    EXPECT_TRUE(shows(
        [](const Image& img) {
            return warm_below_cool_above(img) && count_pixels(img, WHOLE, line_green) >= 50;
        },
        "red near the bottom, blue near the top and green velocity lines"));
    ASSERT_TRUE(key_ends(XK_q, 0));
}

TEST_F(HeatflowWindow, ClearKeyBlackensForGood) {
    ASSERT_TRUE(open(DEFAULTS));
    EXPECT_TRUE(shows(shows_lattice, "the grey lattice"));
    ASSERT_TRUE(tap_key(x_, XK_c));
    ASSERT_TRUE(wait_for_stdout(p_, "sumd1=0.000000, sumd2=0.000000, ", kE2eTimeout));
    EXPECT_TRUE(shows([](const Image& img) { return count_pixels(img, WHOLE, has_density) == 0; },
                      "no density left"));

    // Many cycles later the lattice has not come back and the density stays 0.
    const size_t seen = sums_lines(program_stdout(p_)).size();
    ASSERT_TRUE(wait_for_sums_lines(p_, seen + 100));
    const std::vector<std::string> lines = sums_lines(program_stdout(p_));
    EXPECT_EQ(lines.back().rfind("sumd1=0.000000, sumd2=0.000000, ", 0), 0u) << lines.back();
    Image img;
    ASSERT_TRUE(capture_window(x_, w_, &img));
    EXPECT_EQ(count_pixels(img, WHOLE, has_density), 0);
    ASSERT_TRUE(key_ends(XK_q, 0));
}

// Run with the six numbers, temp_diff stays 0; everything else matches the
// defaults. So the totals must follow the defaults run's until the
// temperature diffusion makes a difference, while two runs with the six
// numbers agree line for line (the runs are deterministic).
TEST(HeatflowSixNumbers, TemperatureDoesNotDiffuse) {
    XServer x;
    ASSERT_TRUE(start_xserver(x));
    Program defaults, six_a, six_b;
    ASSERT_TRUE(launch_program(defaults, x, HEATFLOW_BIN));
    ASSERT_TRUE(launch_program(six_a, x, HEATFLOW_BIN, {.args = SIX_NUMBERS}));
    ASSERT_TRUE(launch_program(six_b, x, HEATFLOW_BIN, {.args = SIX_NUMBERS}));
    constexpr size_t LINES = 20;
    for (const Program* p : {&defaults, &six_a, &six_b})
        ASSERT_TRUE(wait_for_sums_lines(*p, LINES)) << program_stdout(*p);

    auto first = [](const Program& p) {
        std::vector<std::string> lines = sums_lines(program_stdout(p));
        lines.resize(LINES);
        return lines;
    };
    const std::vector<std::string> d = first(defaults), a = first(six_a), b = first(six_b);
    EXPECT_EQ(d[0].rfind(FIRST_LINE_START, 0), 0u) << d[0];
    // At rest in the first cycle, the undiffused heat rows cancel exactly.
    EXPECT_EQ(a[0], FIRST_LINE_START + "0.000000");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, d);
    EXPECT_EQ(program_stderr(six_a).find("Using defaults"), std::string::npos);
}

// Grids too small for heat rows (N < 3) or with one shared heat cell (N = 3)
// run, draw and quit cleanly.
TEST(HeatflowSmallGrids, RunDrawAndQuit) {
    XServer x;
    ASSERT_TRUE(start_xserver(x));
    for (const char* n : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("N=") + n);
        Program p;
        Window w = 0;
        ASSERT_TRUE(launch_window(
            x, p, {.binary = HEATFLOW_BIN, .launch = {.args = {n, "0.1", "0", "0", "5", "100"}}},
            &w));
        ASSERT_TRUE(wait_for_sums_lines(p, 20)) << program_stdout(p) << program_stderr(p);
        // The lattice's cells on the diagonal make the picture light up.
        EXPECT_TRUE(window_shows(
            x, w, [](const Image& img) { return count_pixels(img, WHOLE, has_density) > 0; },
            "density lit"));
        ASSERT_TRUE(key_ends_program(x, p, XK_q, 0));
    }
}

}  // namespace
