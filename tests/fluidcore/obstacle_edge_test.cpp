// Solid blocks against the grid's edges, stepped as a program with an
// obstacle steps them: the closed box's walls with the cell rules of
// fluid_build_obstacle_rule, the masked advection and projection, and a
// steady push to the right in the first two columns every cycle. Wherever the
// block stands, the velocity must stay finite and small on every path. A
// solid cell whose rule took the wall cell beside it as its fluid neighbour
// read its own relaxed pressure back through that wall, and the flow blew
// up within a few dozen cycles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/plain_path.h"

namespace {

constexpr int N = 128;  // the grid of the fault as it was found
constexpr int CYCLES = 60;
constexpr float DT = 0.1f;
constexpr float PUSH = 1.1f;  // windtunnel's wind
// A bounded run stays below 1.5 here; a runaway one passes 1e7 within a few
// cycles of leaving 1.
constexpr float BOUND = 10.0f;

// A solid rectangle: inclusive cell ranges, ring cells allowed.
struct EdgeCase {
    const char* name;
    int i0, i1, j0, j1;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

const EdgeCase CASES[] = {
    // The block of the fault: 6 columns, 10 rows, its outline on the last
    // interior column or row, the wall cells beside it fluid in the map.
    {"right_edge", 123, 128, 59, 68},
    {"left_edge", 1, 6, 59, 68},
    {"bottom_edge", 59, 68, 1, 6},
    {"top_edge", 59, 68, 123, 128},
    {"lower_left_corner", 1, 6, 1, 10},
    {"lower_right_corner", 123, 128, 1, 10},
    {"upper_left_corner", 1, 6, 119, 128},
    {"upper_right_corner", 123, 128, 119, 128},
    // A dam from the floor to the ceiling, and a lining of the right wall.
    {"across_the_grid", 60, 65, 1, 128},
    {"lining_the_right_wall", 128, 128, 1, 128},
    // The block over the wall cells beside it, and every cell solid.
    {"over_the_right_wall", 123, 129, 59, 68},
    {"all_solid", 0, N + 1, 0, N + 1},
};

// The solver's routines reach the map and the rule here, as a program's do.
std::vector<int> solid_map;
std::vector<FluidCellRule> solid_cells;
FluidRule box_rule;

void box_boundary(int n, BoundaryMode mode, float* x) { apply_rule(box_rule, n, mode, x); }
void box_advect(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                const float* u, const float* v, float dt) {
    advect_masked_field(solver, mode, d, d0, u, v, dt, solid_map.data());
}
void box_project(const FluidSolver& solver, float* u, float* v, float* p, float* div) {
    project_masked_velocity(solver, u, v, p, div, solid_map.data());
}

// The largest |u| or |v| over the whole grid, infinity if any is not finite.
float largest_speed(const std::vector<float>& u, const std::vector<float>& v) {
    float largest = 0.0f;
    for (std::size_t k = 0; k < u.size(); ++k)
        for (float x : {u[k], v[k]}) {
            if (!std::isfinite(x)) return INFINITY;
            largest = std::fmax(largest, std::fabs(x));
        }
    return largest;
}

class ObstacleAtTheEdge : public testing::TestWithParam<std::tuple<EdgeCase, FluidPath>> {
protected:
    void SetUp() override {
        path = std::get<1>(GetParam());
        if (!fluid_path_available(path))
            GTEST_SKIP() << path_skip_reason(path);
        saved = fluid_path_in_use();
        ASSERT_TRUE(fluid_use_path(path));
    }
    void TearDown() override {
        if (fluid_path_available(path)) fluid_use_path(saved);
        fluid_release();
    }
    FluidPath path = FLUID_PATH_PLAIN, saved = FLUID_PATH_PLAIN;
};

TEST_P(ObstacleAtTheEdge, VelocityStaysBounded) {
    const EdgeCase& c = std::get<0>(GetParam());
    solid_map.assign(field_cells(N), 0);
    for (int i = c.i0; i <= c.i1; ++i)
        for (int j = c.j0; j <= c.j1; ++j) solid_map[cell_index(N, i, j)] = 1;
    box_rule = FLUID_PLAIN_RULE;
    solid_cells.resize(fluid_obstacle_rule_capacity(N, solid_map.data()));
    ASSERT_TRUE(fluid_build_obstacle_rule(N, solid_map.data(), solid_cells.data(),
                                          solid_cells.size(), &box_rule));
    ASSERT_EQ(fluid_check_rule(box_rule, N), nullptr) << fluid_check_rule(box_rule, N);

    FluidSolver solver = default_solver(N);
    solver.boundary = box_boundary;
    solver.rule = &box_rule;
    solver.advect = box_advect;
    solver.project = box_project;
    std::vector<float> u(field_cells(N), 0.0f), v(u), u_src(u), v_src(u);
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        std::fill(u_src.begin(), u_src.end(), 0.0f);
        std::fill(v_src.begin(), v_src.end(), 0.0f);
        for (int j = 1; j <= N; ++j)
            for (int i = 1; i <= 2; ++i) u_src[cell_index(N, i, j)] = PUSH;
        step_velocity(solver, u.data(), v.data(), u_src.data(), v_src.data(), 0.0f, DT);
        const float speed = largest_speed(u, v);
        ASSERT_LT(speed, BOUND) << "after cycle " << cycle;
    }
    // The push reached the fluid: a step that did nothing would pass too.
    EXPECT_GT(largest_speed(u, v), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, ObstacleAtTheEdge,
                         testing::Combine(testing::ValuesIn(CASES), testing::ValuesIn(FLUID_PATHS)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    fluid_path_name(std::get<1>(info.param));
                         });

}  // namespace
