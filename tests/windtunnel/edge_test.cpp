// The whole program's cycle with the obstacle's outline on the first or last
// interior column or row (the wall cells beside it fluid), against each
// wall and in each corner: over a few hundred cycles of wind the velocity
// stays finite and small, and so do the reported totals. At the right wall
// the flow used to blow up to NaN within a few dozen cycles.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/windtunnel/tunnel_fixture.h"

namespace {

constexpr int CYCLES = 300;
// The wind keeps the flow below 0.3 at the default size; a runaway one
// passes 1e7 within a few cycles of leaving 1.
constexpr float BOUND = 10.0f;

// Where the outline goes, each way: to the first interior cell, to the
// last, or where the obstacle starts.
enum Side { LOW, START, HIGH };
struct Place {
    const char* name;
    Side x, y;
};
void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

const Place PLACES[] = {
    {"left", LOW, START},      {"right", HIGH, START},      {"bottom", START, LOW},
    {"top", START, HIGH},      {"lower_left", LOW, LOW},    {"lower_right", HIGH, LOW},
    {"upper_left", LOW, HIGH}, {"upper_right", HIGH, HIGH},
};

float largest_speed() {
    float largest = 0.0f;
    for (int k = 0; k < grid_cells(); ++k)
        for (float x : {demo.fields.vel_x[k], demo.fields.vel_y[k]}) {
            if (!std::isfinite(x)) return INFINITY;
            largest = std::fmax(largest, std::fabs(x));
        }
    return largest;
}

class AtTheEdge : public Tunnel, public ::testing::WithParamInterface<Place> {};

TEST_P(AtTheEdge, FlowStaysBounded) {
    ASSERT_TRUE(start_with_settings({.N = 128}));
    const int N = demo.N, hw = tunnel.obstacle_width / 2, hh = tunnel.obstacle_height / 2;
    const auto centre = [&](Side s, int start, int h) {
        return s == LOW ? h + 1 : s == HIGH ? N + 1 - h : start;
    };
    const int cx = centre(GetParam().x, tunnel.obstacle_center_x, hw);
    const int cy = centre(GetParam().y, tunnel.obstacle_center_y, hh);
    move_obstacle(cx - tunnel.obstacle_center_x, cy - tunnel.obstacle_center_y);
    // The outline is on the grid's edge, the wall cells beside it fluid.
    ASSERT_EQ(tunnel.obstacle_center_x, cx);
    ASSERT_EQ(tunnel.obstacle_center_y, cy);
    for (int i = 0; i <= N + 1; ++i)
        for (int j : {0, N + 1}) ASSERT_EQ(kind(i, j), CELL_FLUID) << i << ", " << j;
    for (int j = 0; j <= N + 1; ++j)
        for (int i : {0, N + 1}) ASSERT_EQ(kind(i, j), CELL_FLUID) << i << ", " << j;

    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        const std::vector<std::string> lines = run_cycles(1);
        ASSERT_EQ(lines.size(), 1u);
        double s1 = NAN, s2 = NAN;
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "sum_dens1=%lf, sum_dens2=%lf", &s1, &s2), 2)
            << lines[0];
        ASSERT_TRUE(std::isfinite(s1) && std::isfinite(s2))
            << "cycle " << cycle << ": " << lines[0];
        ASSERT_LT(largest_speed(), BOUND) << "cycle " << cycle;
    }
    EXPECT_GT(largest_speed(), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Places, AtTheEdge, ::testing::ValuesIn(PLACES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
