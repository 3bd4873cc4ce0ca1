// windtunnel under the input storm (tests/support/input_storm.h): after
// every cycle the frame's fields are finite and the obstacle map is exactly
// the rectangle, which stays on the grid with a fluid cell beside every edge
// cell; every drag grabs the obstacle and brings it back, and every cycle
// writes its totals line.
#include "tests/support/input_storm.h"

#include "tests/windtunnel/tunnel_fixture.h"

namespace {

// The rectangle stays on the grid and the map is exactly its outline and
// inside; every interior edge cell has a fluid neighbour, and the boundary
// rule's scalar list holds exactly the interior edge cells with a fluid
// neighbour inside the grid (a wall cell never counts as one).
AssertionResult windtunnel_sound() {
    if (AssertionResult r = frame_sound(); !r) return r;
    const int N = demo.N;
    const long long hw = tunnel.obstacle_width / 2, hh = tunnel.obstacle_height / 2;
    const long long x0 = tunnel.obstacle_center_x - hw, x1 = tunnel.obstacle_center_x + hw;
    const long long y0 = tunnel.obstacle_center_y - hh, y1 = tunnel.obstacle_center_y + hh;
    if (hw > 0 && hh > 0 && (x0 < 0 || x1 - 1 > N + 1 || y0 < 0 || y1 - 1 > N + 1))
        return AssertionFailure() << "the rectangle, columns " << x0 << ".." << x1 - 1
                                  << " and rows " << y0 << ".." << y1 - 1 << ", leaves the grid";
    int ruled_edge_cells = 0;
    for (int i = 0; i <= N + 1; ++i)
        for (int j = 0; j <= N + 1; ++j) {
            const bool covered = i >= x0 && i < x1 && j >= y0 && j < y1;
            const bool inside = i > x0 && i < x1 - 1 && j > y0 && j < y1 - 1;
            const int want = !covered ? CELL_FLUID : inside ? CELL_INNER : CELL_EDGE;
            if (kind(i, j) != want)
                return AssertionFailure()
                       << "obstacle_map(" << i << ", " << j << ") = " << kind(i, j) << ", not "
                       << want << ", with the centre at (" << tunnel.obstacle_center_x << ", "
                       << tunnel.obstacle_center_y << ")";
            if (want != CELL_EDGE || i < 1 || i > N || j < 1 || j > N) continue;
            if (kind(i - 1, j) != CELL_FLUID && kind(i + 1, j) != CELL_FLUID &&
                kind(i, j - 1) != CELL_FLUID && kind(i, j + 1) != CELL_FLUID)
                return AssertionFailure() << "edge cell (" << i << ", " << j << ") has no fluid";
            if ((i > 1 && kind(i - 1, j) == CELL_FLUID) ||
                (i < N && kind(i + 1, j) == CELL_FLUID) ||
                (j > 1 && kind(i, j - 1) == CELL_FLUID) || (j < N && kind(i, j + 1) == CELL_FLUID))
                ++ruled_edge_cells;
        }
    const FluidModeRule& scalar = tunnel.rule.modes[BOUNDARY_SCALAR];
    if (scalar.cell_count != ruled_edge_cells)
        return AssertionFailure() << "the rule lists " << scalar.cell_count
                                  << " cells for scalars, the map has " << ruled_edge_cells
                                  << " interior edge cells with interior fluid beside them";
    for (int n = 0; n < scalar.cell_count; ++n)
        if (tunnel.obstacle_map[scalar.cells[n].cell] != CELL_EDGE)
            return AssertionFailure()
                   << "the rule writes cell " << scalar.cells[n].cell << ", not an edge cell";
    return AssertionSuccess();
}

void obstacle_at(long long* x, long long* y) {
    *x = tunnel.obstacle_center_x;
    *y = tunnel.obstacle_center_y;
}

// A grid of 48 keeps the storm short and gives a 2 by 4 obstacle.
const StormCase WINDTUNNEL_STORM = {"windtunnel",
                                    {&WINDTUNNEL_VARIANT, "windtunnel", reset_tunnel_state},
                                    {"48", "0.1", "0", "0", "5", "100"},
                                    "sum_dens1=",
                                    windtunnel_sound,
                                    &tunnel.obstacle_map,
                                    obstacle_at,
                                    nullptr};

INSTANTIATE_TEST_SUITE_P(Program, InputStorm, ::testing::Values(WINDTUNNEL_STORM),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
