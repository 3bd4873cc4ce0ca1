// End-to-end: the real windtunnel with its obstacle dragged against each wall
// of the tunnel, its outline on the last interior column or row and the
// wall cells beside it fluid, then left there with the wind and the dye on
// for a few hundred cycles. The flow must stay bounded: every report line
// finite, and the dye total must not collapse to 0 (which is what a flow
// that had blown up to NaN reported, cycle after cycle).
//
// Screen geometry as in windtunnel_e2e_test.cpp: the 512x512 window at
// (0, 0), N = 128, a cell is 4 px, the centre of cell (i, j) at window pixel
// (4i - 2, 512 - (4j - 2)); the obstacle with centre (cx, cy) covers columns
// cx-3 .. cx+2 and rows cy-5 .. cy+4 and starts at (16, 64).
#include <gtest/gtest.h>

#include <algorithm>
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
constexpr int N = 128;
// Cycles the obstacle stays at the wall; the flow blew up within 40 there.
constexpr int CYCLES_AT_THE_WALL = 300;

int cell_px(int i) { return CELL * i - CELL / 2; }
int cell_py(int j) { return WINDOW - (CELL * j - CELL / 2); }

// The overlay is added onto the dye (blending with GL_ONE): over grey d an
// outline pixel reads (d, d + 77, d + 77), an inside one (d + 77, d + 77, d),
// each channel clamped at 255, and a fluid pixel stays grey.
constexpr int TINT = 77;
constexpr int TOLERANCE = 12;
bool near(int got, int want) { return std::abs(got - want) <= TOLERANCE; }
int tinted(int d) { return std::min(255, d + TINT); }
bool cyan_over_dye(Rgb c) { return near(c.g, tinted(c.r)) && near(c.b, tinted(c.r)); }
bool yellow_over_dye(Rgb c) { return near(c.r, tinted(c.b)) && near(c.g, tinted(c.b)); }
bool grey(Rgb c) { return near(c.r, c.g) && near(c.g, c.b); }

// The picture shows the obstacle centred on (cx, cy) over whatever dye there
// is: its inside tinted yellow, its outline cyan, everything else untinted.
// The overlay quad of cell (i, j) spans from its centre to the centre of
// (i+1, j+1); pixels within a pixel of a quad's border are not looked at.
bool shows_obstacle_at(const Image& img, int cx, int cy) {
    if (img.width != WINDOW || img.height != WINDOW) return false;
    const auto in_cells = [](int x, int y, int i0, int i1, int j0, int j1, int margin) {
        return x >= cell_px(i0) + margin && x < cell_px(i1 + 1) - margin &&
               y >= cell_py(j1 + 1) + margin && y < cell_py(j0) - margin;
    };
    const int i0 = cx - 3, i1 = cx + 2, j0 = cy - 5, j1 = cy + 4;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgb c = pixel_at(img, x, y);
            if (in_cells(x, y, i0 + 1, i1 - 1, j0 + 1, j1 - 1, 1)) {
                if (!yellow_over_dye(c)) return false;
            } else if (in_cells(x, y, i0, i1, j0, j1, 1) &&
                       !in_cells(x, y, i0 + 1, i1 - 1, j0 + 1, j1 - 1, -1)) {
                if (!cyan_over_dye(c)) return false;
            } else if (!in_cells(x, y, i0, i1, j0, j1, -1)) {
                if (!grey(c)) return false;
            }
        }
    return true;
}

// The complete report lines so far, parsed; a line that does not parse
// counts as not finite.
struct Report {
    std::string text;
    double s1 = NAN, s2 = NAN;
};
std::vector<Report> report_lines(const std::string& out) {
    std::vector<Report> lines;
    for (const std::string& line : complete_lines(out)) {
        if (line.rfind("sum_dens1=", 0) != 0) continue;
        Report r{line};
        if (std::sscanf(line.c_str(), "sum_dens1=%lf, sum_dens2=%lf", &r.s1, &r.s2) != 2)
            r.s1 = r.s2 = NAN;
        lines.push_back(r);
    }
    return lines;
}

// A wall, the cell the drag ends on (from the grab on (15, 63)) and where
// that puts the obstacle's centre. At the left wall the obstacle stays clear
// of the emitters (rows 60, 63 and 66 of column 1), so the dye still flows.
struct Wall {
    const char* name;
    int to_i, to_j;
    int cx, cy;
};
void PrintTo(const Wall& w, std::ostream* os) { *os << w.name; }

const Wall WALLS[] = {
    {"right", 125, 63, N - 2, 64},  // columns 123..128
    {"left", 3, 39, 4, 40},         // columns 1..6
    {"bottom", 63, 5, 64, 6},       // rows 1..10
    {"top", 63, 123, 64, 124},      // rows 119..128
};

class ObstacleAgainstTheWall : public WindowTest, public testing::WithParamInterface<Wall> {
protected:
    int cycles() const { return count_occurrences(program_stdout(p_), "sum_dens1="); }
    // Waits until the program has run `n` more cycles.
    [[nodiscard]] testing::AssertionResult wait_cycles(int n, double timeout) {
        const int base = cycles();
        if (!wait_until([&] { return cycles() >= base + n || program_exited(p_); }, timeout))
            return testing::AssertionFailure() << "no " << n << " cycles within " << timeout
                                               << " s (" << cycles() - base << " came)";
        if (program_exited(p_))
            return testing::AssertionFailure() << describe_exit(p_.exit_info) << "\n"
                                               << program_stderr(p_);
        return testing::AssertionSuccess();
    }
};

TEST_P(ObstacleAgainstTheWall, FlowStaysBounded) {
    const Wall& wall = GetParam();
    ASSERT_TRUE(open({.binary = WINDTUNNEL_BIN}));
    ASSERT_TRUE(wait_cycles(3, kE2eTimeout));
    // Grab the obstacle inside, hold until a cycle has seen the press, and
    // drag it to the wall in one motion.
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(15), cell_py(63)));
    ASSERT_TRUE(press_button(x_, 1));
    ASSERT_TRUE(wait_cycles(3, kE2eTimeout));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(wall.to_i), cell_py(wall.to_j)));
    ASSERT_TRUE(wait_cycles(3, kE2eTimeout));
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(shows(
        [&](const Image& img) { return shows_obstacle_at(img, wall.cx, wall.cy); },
        "the obstacle at (" + std::to_string(wall.cx) + ", " + std::to_string(wall.cy) + ")"));
    const size_t placed = report_lines(program_stdout(p_)).size();

    // A loaded machine under the sanitizers may run only a few cycles a second.
    ASSERT_TRUE(wait_cycles(CYCLES_AT_THE_WALL, kE2eTimeout * 5));
    const std::vector<Report> lines = report_lines(program_stdout(p_));
    ASSERT_GE(lines.size(), placed + CYCLES_AT_THE_WALL);
    for (size_t n = placed; n < lines.size(); ++n) {
        const Report& r = lines[n];
        ASSERT_TRUE(std::isfinite(r.s1) && std::isfinite(r.s2)) << "line " << n << ": " << r.text;
        // The dye poured in stays in the fluid: about as much after the step
        // as before it, far from 0.
        ASSERT_GT(r.s2, 0.5 * r.s1) << "line " << n << ": " << r.text;
        ASSERT_GT(r.s2, 10.0) << "line " << n << ": " << r.text;
    }
    // The obstacle has stayed where it was put, and the program still quits.
    EXPECT_TRUE(shows([&](const Image& img) { return shows_obstacle_at(img, wall.cx, wall.cy); },
                      "the obstacle still at the wall"));
    ASSERT_TRUE(key_ends(XK_q, 0));
}

INSTANTIATE_TEST_SUITE_P(Walls, ObstacleAgainstTheWall, testing::ValuesIn(WALLS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
