// End-to-end tests of the real windtunnel binary in a private X server: the
// per-cycle density report, dragging the obstacle's yellow and cyan overlay
// (also when the pointer moves on at once after the press), and dragging it
// far past every edge of the window.
//
// Screen geometry: the 512x512 window at (0, 0) shows the unit square; with
// N = 128 a cell is 4 px and the centre of cell (i, j) is at window pixel
// (4i - 2, 512 - (4j - 2)). The overlay quad of cell (i, j) spans from that
// centre to the centre of (i+1, j+1). The obstacle with centre (cx, cy) covers
// columns cx-3 .. cx+2 and rows cy-5 .. cy+4 and starts at (16, 64).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/support/lines.h"

namespace {

using namespace e2e;

constexpr int WINDOW = 512;
constexpr int CELL = 4;
constexpr int MARGIN = 1;  // pixels kept clear of every expected edge
// No dye (source 0): the overlay shows on black. The rest are the defaults.
const std::vector<std::string> NO_DYE = {"128", "0.1", "0", "0", "5", "0"};

// (1, 1, 0) and (0, 1, 1) at alpha 0.3 added onto black.
const Rgb YELLOW = {77, 77, 0};
const Rgb CYAN = {0, 77, 77};
constexpr int TOLERANCE = 12;

int cell_px(int i) { return CELL * i - CELL / 2; }
int cell_py(int j) { return WINDOW - (CELL * j - CELL / 2); }

// Window rectangle covered by the overlay quads of columns i0..i1, rows j0..j1.
Rect cells_rect(int i0, int i1, int j0, int j1) {
    return {cell_px(i0), cell_py(j1 + 1), CELL * (i1 - i0 + 1), CELL * (j1 - j0 + 1)};
}

bool inside_by(const Rect& r, int x, int y, int m) {
    return x >= r.x + m && x < r.x + r.width - m && y >= r.y + m && y < r.y + r.height - m;
}
bool outside_by(const Rect& r, int x, int y, int m) {
    return x < r.x - m || x >= r.x + r.width + m || y < r.y - m || y >= r.y + r.height + m;
}

// The picture is the obstacle centred on cell (cx, cy): yellow inside, cyan
// on the outline, black everywhere else.
bool shows_obstacle_at(const Image& img, int cx, int cy) {
    if (img.width != WINDOW || img.height != WINDOW) return false;
    const Rect outline = cells_rect(cx - 3, cx + 2, cy - 5, cy + 4);
    const Rect inside = cells_rect(cx - 2, cx + 1, cy - 4, cy + 3);
    const Rgb black = {0, 0, 0};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgb c = pixel_at(img, x, y);
            if (inside_by(inside, x, y, MARGIN)) {
                if (!colour_near(c, YELLOW, TOLERANCE)) return false;
            } else if (inside_by(outline, x, y, MARGIN) && outside_by(inside, x, y, MARGIN)) {
                if (!colour_near(c, CYAN, TOLERANCE)) return false;
            } else if (outside_by(outline, x, y, MARGIN)) {
                if (!colour_near(c, black, TOLERANCE)) return false;
            }
        }
    return true;
}

// The complete report lines written so far, as (sum_dens1, sum_dens2).
struct Report {
    std::string text;
    double s1, s2;
};
std::vector<Report> report_lines(const std::string& out) {
    std::vector<Report> lines;
    for (const std::string& line : complete_lines(out)) {
        Report r{line, 0, 0};
        if (std::sscanf(line.c_str(), "sum_dens1=%lf, sum_dens2=%lf", &r.s1, &r.s2) == 2)
            lines.push_back(r);
    }
    return lines;
}

class WindtunnelRun : public WindowTest {
protected:
    testing::AssertionResult launch(const std::vector<std::string>& args) {
        return open({.binary = WINDTUNNEL_BIN, .launch = {.args = args}});
    }

    int cycles() const { return count_occurrences(program_stdout(p_), "sum_dens1="); }
    // Waits until the program has run `n` more idle cycles: what the input
    // did before this call has been seen by at least one of them.
    // Failures are returned, so every caller's ASSERT stops its test.
    [[nodiscard]] testing::AssertionResult wait_cycles(int n) {
        const int base = cycles();
        if (!wait_until([&] { return cycles() >= base + n || program_exited(p_); }, kE2eTimeout))
            return testing::AssertionFailure() << "no " << n << " cycles within the timeout";
        if (program_exited(p_))
            return testing::AssertionFailure() << describe_exit(p_.exit_info) << "\n"
                                               << program_stderr(p_);
        return testing::AssertionSuccess();
    }

    testing::AssertionResult obstacle_at(int cx, int cy) {
        return shows([&](const Image& img) { return shows_obstacle_at(img, cx, cy); },
                     "the obstacle at (" + std::to_string(cx) + ", " + std::to_string(cy) + ")");
    }

    // Presses the left button on cell (i, j) and holds it until an idle
    // cycle has seen the press.
    testing::AssertionResult grab_at(int i, int j) {
        if (!move_pointer_in_window(x_, w_, cell_px(i), cell_py(j)) || !press_button(x_, 1))
            return testing::AssertionFailure() << "cannot press button 1 on the obstacle";
        return wait_cycles(3);
    }
};

TEST_F(WindtunnelRun, ReportsSixThenAddsSixPerCycleWithoutInput) {
    ASSERT_TRUE(launch({}));
    constexpr int LINES = 30;
    ASSERT_TRUE(wait_until([&] { return report_lines(program_stdout(p_)).size() >= LINES; },
                           kE2eTimeout * 3))
        << program_stdout(p_) << program_stderr(p_);
    const std::vector<Report> lines = report_lines(program_stdout(p_));
    EXPECT_EQ(lines[0].text.rfind("sum_dens1=6.000000, sum_dens2=", 0), 0u) << lines[0].text;
    for (size_t n = 1; n < lines.size(); ++n) {
        const double want = lines[n - 1].s2 + 6.0;
        EXPECT_NEAR(lines[n].s1, want, 1e-5 * std::fabs(want) + 2e-6) << lines[n - 1].text << "\n"
                                                                      << lines[n].text;
    }
    ASSERT_TRUE(key_ends(XK_q, 0));
}

TEST_F(WindtunnelRun, LeftDragMovesTheOverlayByTheDraggedCells) {
    ASSERT_TRUE(launch(NO_DYE));
    EXPECT_TRUE(obstacle_at(16, 64));
    ASSERT_TRUE(grab_at(15, 63));
    // Ten columns right and eight rows down, in one motion.
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(25), cell_py(55)));
    EXPECT_TRUE(obstacle_at(26, 56));
    // After the release the obstacle stays, wherever the pointer goes.
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(wait_cycles(3));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(60), cell_py(90)));
    ASSERT_TRUE(press_button(x_, 1));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(70), cell_py(95)));
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(wait_cycles(3));
    EXPECT_TRUE(obstacle_at(26, 56));
    ASSERT_TRUE(key_ends(XK_q, 0));
}

// A press on the obstacle followed at once by moves, with no wait for a
// cycle in between: whether or not a cycle comes between the press and the
// moves, the press grabs the obstacle and it follows the pointer.
TEST_F(WindtunnelRun, PressAndMoveAtOnceDragsTheObstacle) {
    ASSERT_TRUE(launch(NO_DYE));
    EXPECT_TRUE(obstacle_at(16, 64));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(15), cell_py(63)));
    ASSERT_TRUE(press_button(x_, 1));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(20), cell_py(60)));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(25), cell_py(55)));
    EXPECT_TRUE(obstacle_at(26, 56));
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(wait_cycles(3));
    EXPECT_TRUE(obstacle_at(26, 56));
    ASSERT_TRUE(key_ends(XK_q, 0));
}

// The pointer cannot leave the screen, and the window sits at its top left
// corner: to the left and upwards the drag ends at the screen's edge, a few
// cells past the obstacle's limit; to the right and downwards it goes far
// beyond the grid.
TEST_F(WindtunnelRun, DragFarPastEveryEdgeKeepsRunning) {
    ASSERT_TRUE(launch(NO_DYE));
    EXPECT_TRUE(obstacle_at(16, 64));
    ASSERT_TRUE(grab_at(15, 63));
    const int home_x = cell_px(15), home_y = cell_py(63);
    struct {
        const char* edge;
        int x, y;    // screen pixels
        int cx, cy;  // where the obstacle stops
    } legs[] = {{"left", 0, home_y, 3, 64},
                {"right", x_.width - 1, home_y, 127, 64},
                {"top", home_x, 0, 16, 125},
                {"bottom", home_x, x_.height - 1, 16, 5}};
    for (const auto& leg : legs) {
        ASSERT_TRUE(move_pointer(x_, leg.x, leg.y)) << leg.edge;
        ASSERT_TRUE(wait_cycles(3));
        EXPECT_TRUE(obstacle_at(leg.cx, leg.cy));
        ASSERT_TRUE(move_pointer_in_window(x_, w_, home_x, home_y)) << leg.edge;
        ASSERT_TRUE(wait_cycles(3));
        EXPECT_TRUE(obstacle_at(16, 64));
    }
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(wait_cycles(5));
    ASSERT_TRUE(key_ends(XK_q, 0));
}

// Dye downstream of the obstacle at its start position: bright pixels in the
// cells of columns 22..60 and rows 56..72, right of the obstacle's columns.
// The three streaks pass the obstacle's column at full brightness.
constexpr int BRIGHT = 160;
constexpr int WAKE_PIXELS = 200;
bool dye_in_wake(const Image& img) {
    const int lit = count_pixels(img, cells_rect(22, 60, 56, 72), [](Rgb c) {
        return c.r >= BRIGHT && c.g >= BRIGHT && c.b >= BRIGHT;
    });
    return lit >= WAKE_PIXELS;
}

class WindtunnelWake : public WindtunnelRun {
protected:
    testing::AssertionResult dye_in_wake_shows(const char* when) {
        testing::AssertionResult seen =
            shows(dye_in_wake, std::string("dye behind the obstacle ") + when);
        if (!seen) {
            const std::vector<Report> lines = report_lines(program_stdout(p_));
            seen << "; last report " << (lines.empty() ? "none" : lines.back().text);
        }
        return seen;
    }
};

// A fast drag, two cells per cycle to and fro across the stream and back to
// the start, leaves the simulation running: the dye comes back behind the
// obstacle and the totals stay finite.
TEST_F(WindtunnelWake, FastDragLeavesDyeInTheWake) {
    ASSERT_TRUE(launch({}));
    EXPECT_TRUE(dye_in_wake_shows("before the drag"));
    ASSERT_TRUE(grab_at(15, 63));
    const int y = cell_py(63);
    for (int leg = 0; leg < 4; ++leg) {
        for (int step = 1; step <= 10; ++step) {
            const int i = leg % 2 == 0 ? 15 + 2 * step : 35 - 2 * step;
            ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(i), y));
            ASSERT_TRUE(wait_cycles(1));
        }
    }
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(wait_cycles(5));
    EXPECT_TRUE(dye_in_wake_shows("after the drag"));
    const std::vector<Report> lines = report_lines(program_stdout(p_));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::isfinite(lines.back().s2) && lines.back().s2 > 1.0) << lines.back().text;
    ASSERT_TRUE(key_ends(XK_q, 0));
}

}  // namespace
