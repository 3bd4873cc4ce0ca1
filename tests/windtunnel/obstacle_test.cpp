// The obstacle's cell map at its start position, and the tunnel's boundary
// rule: the wall identities, the obstacle faces and corners, the inside
// cells it must never touch, and its cell lists wherever a drag puts it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/windtunnel/tunnel_fixture.h"

namespace {

struct Box {
    int i0, i1, j0, j1;  // inclusive; empty when i0 > i1
    bool holds(int i, int j) const { return i >= i0 && i <= i1 && j >= j0 && j <= j1; }
};
constexpr Box NONE = {1, 0, 1, 0};

// The map must be exactly this outline and inside, everything else fluid.
void expect_map(Box outline, Box inside) {
    const int N = demo.N;
    int wrong = 0;
    for (int i = 0; i <= N + 1; i++)
        for (int j = 0; j <= N + 1; j++) {
            const int want = inside.holds(i, j)    ? CELL_INNER
                             : outline.holds(i, j) ? CELL_EDGE
                                                   : CELL_FLUID;
            if (kind(i, j) != want && wrong++ < 5)
                ADD_FAILURE() << "N=" << N << " map(" << i << ", " << j << ") = " << kind(i, j)
                              << ", want " << want;
        }
}

struct MapCase {
    int N;
    Box outline, inside;
    int cells;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << "N=" << c.N; }

class StartMap : public Tunnel, public ::testing::WithParamInterface<MapCase> {};

TEST_P(StartMap, MarksTheRectangleFromN) {
    const MapCase& c = GetParam();
    ASSERT_TRUE(start_with_settings({.N = c.N}));
    expect_map(c.outline, c.inside);
    EXPECT_EQ(obstacle_cells(), c.cells);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StartMap,
                         ::testing::Values(MapCase{128, {13, 18, 59, 68}, {14, 17, 60, 67}, 60},
                                           MapCase{64, {7, 8, 30, 33}, NONE, 8},
                                           MapCase{30, NONE, NONE, 0}));

TEST_F(Tunnel, ClearMarksTheObstacleWhereItWasMoved) {
    ASSERT_TRUE(start_with_settings({.N = 128}));
    move_obstacle(20, -7);
    on_key('c', 0, 0);
    expect_map({33, 38, 52, 61}, {34, 37, 53, 60});
}

class Boundary : public Tunnel {
protected:
    void SetUp() override {
        Tunnel::SetUp();
        ASSERT_TRUE(start_with_settings({.N = 128}));
    }
};

const BoundaryMode MODES[] = {BOUNDARY_SCALAR, BOUNDARY_VEL_X, BOUNDARY_VEL_Y};

TEST_F(Boundary, WallsAreTheSameForEveryMode) {
    const int N = demo.N;
    std::mt19937 rng(11);
    for (BoundaryMode mode : MODES) {
        std::vector<float> x = random_field(N, rng, 3.0f);
        apply_rule(tunnel.rule, N, mode, x.data());
        int wrong = 0;
        for (int k = 1; k <= N; k++) {
            const bool ok = at(x, 0, k) == LEFT_WALL_FACTOR * at(x, N, k) &&
                            at(x, N + 1, k) == at(x, N, k) && at(x, k, 0) == at(x, k, 1) &&
                            at(x, k, N + 1) == at(x, k, N);
            if (!ok && wrong++ < 3) ADD_FAILURE() << "mode " << mode << ", k = " << k;
        }
        EXPECT_EQ(at(x, 0, 0), 0.5f * (at(x, 0, 1) + at(x, 1, 0))) << "mode " << mode;
        EXPECT_EQ(at(x, 0, N + 1), 0.5f * (at(x, 1, N + 1) + at(x, 0, N))) << "mode " << mode;
        EXPECT_EQ(at(x, N + 1, 0), 0.5f * (at(x, N + 1, 1) + at(x, N, 0))) << "mode " << mode;
        EXPECT_EQ(at(x, N + 1, N + 1), 0.5f * (at(x, N + 1, N) + at(x, N, N + 1)))
            << "mode " << mode;
    }
}

TEST_F(Boundary, LeftWallIsFedFromTheFarColumn) {
    const int N = demo.N;
    for (BoundaryMode mode : MODES) {
        std::vector<float> x(field_cells(N), 0.0f);
        at(x.data(), N, 5) = 16.0f;
        apply_rule(tunnel.rule, N, mode, x.data());
        EXPECT_EQ(at(x, 0, 5), 1.0f) << "mode " << mode;
        EXPECT_EQ(at(x, N + 1, 5), 16.0f) << "mode " << mode;
        at(x.data(), N, 5) = 0.0f;
        at(x.data(), 0, 5) = at(x.data(), N + 1, 5) = 0.0f;
        EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; }))
            << "mode " << mode;
    }
}

// One outline cell, its neighbour across the face holding `across`, under one
// mode: the cell ends at `want` (KEPT: its planted value stays).
struct FaceCase {
    const char* face;
    int i, j, ni, nj;
    BoundaryMode mode;
    float want;
};
void PrintTo(const FaceCase& c, std::ostream* os) {
    *os << c.face << " face cell (" << c.i << ", " << c.j << "), mode " << c.mode;
}
constexpr float PLANTED = 7.5f;
constexpr float ACROSS = 2.0f;
constexpr float KEPT = PLANTED;

class Face : public Boundary, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(Face, TakesItsValueFromTheFluidAcrossTheFace) {
    const FaceCase& c = GetParam();
    std::vector<float> x(field_cells(demo.N), 0.0f);
    at(x.data(), c.i, c.j) = PLANTED;
    at(x.data(), c.ni, c.nj) = ACROSS;
    apply_rule(tunnel.rule, demo.N, c.mode, x.data());
    EXPECT_EQ(at(x, c.i, c.j), c.want) << c.face << " face, mode " << c.mode;
}

INSTANTIATE_TEST_SUITE_P(
    Faces, Face,
    ::testing::Values(FaceCase{"left", 13, 63, 12, 63, BOUNDARY_VEL_X, -ACROSS},
                      FaceCase{"left", 13, 63, 12, 63, BOUNDARY_VEL_Y, KEPT},
                      FaceCase{"left", 13, 63, 12, 63, BOUNDARY_SCALAR, ACROSS},
                      FaceCase{"right", 18, 63, 19, 63, BOUNDARY_VEL_X, -ACROSS},
                      FaceCase{"right", 18, 63, 19, 63, BOUNDARY_VEL_Y, KEPT},
                      FaceCase{"bottom", 15, 59, 15, 58, BOUNDARY_VEL_Y, -ACROSS},
                      FaceCase{"bottom", 15, 59, 15, 58, BOUNDARY_VEL_X, KEPT},
                      FaceCase{"top", 15, 68, 15, 69, BOUNDARY_VEL_Y, -ACROSS},
                      FaceCase{"top", 15, 68, 15, 69, BOUNDARY_SCALAR, ACROSS}));

TEST_F(Boundary, LowerLeftCornerUsesBothOutsideNeighbours) {
    struct {
        BoundaryMode mode;
        float want;
    } cases[] = {{BOUNDARY_VEL_X, -2.0f}, {BOUNDARY_VEL_Y, -6.0f}, {BOUNDARY_SCALAR, 4.0f}};
    for (const auto& c : cases) {
        std::vector<float> x(field_cells(demo.N), 0.0f);
        at(x.data(), 13, 59) = PLANTED;
        at(x.data(), 12, 59) = 2.0f;  // left
        at(x.data(), 13, 58) = 6.0f;  // below
        apply_rule(tunnel.rule, demo.N, c.mode, x.data());
        EXPECT_EQ(at(x, 13, 59), c.want) << "mode " << c.mode;
    }
}

TEST_F(Boundary, NeverWritesInsideCells) {
    std::mt19937 rng(5);
    std::vector<float> x = random_field(demo.N, rng);
    at(x.data(), 14, 60) = 42.0f;
    at(x.data(), 16, 64) = -3.25f;
    for (int n = 0; n < 60; n++) apply_rule(tunnel.rule, demo.N, MODES[n % 3], x.data());
    EXPECT_EQ(at(x, 14, 60), 42.0f);
    EXPECT_EQ(at(x, 16, 64), -3.25f);
}

// The edge step's cell lists as the program states it, built straight from
// the map: for every CELL_EDGE cell inside the grid, columns outer and rows
// inner, the scalar mean of its fluid neighbours (left, right, below,
// above), the horizontal velocity from the right neighbour or else the left
// one, the vertical one from above or else below, each only where there is
// such a fluid neighbour inside the grid (wall cells never count).
std::vector<FluidCellRule> stated_edge_rules(BoundaryMode mode) {
    const int N = demo.N;
    const int* map = tunnel.obstacle_map;
    std::vector<FluidCellRule> rules;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const int c = cell_index(N, i, j);
            if (map[c] != CELL_EDGE) continue;
            const int left = c - 1, right = c + 1, below = c - (N + 2), above = c + (N + 2);
            const auto fluid = [&](int n) {
                const int ni = n % (N + 2), nj = n / (N + 2);
                return ni >= 1 && ni <= N && nj >= 1 && nj <= N && map[n] == CELL_FLUID;
            };
            if (mode == BOUNDARY_SCALAR) {
                FluidCellRule mean = {c, FLUID_CELL_MEAN_OF, 0, {}};
                for (int n : {left, right, below, above})
                    if (fluid(n)) mean.from[mean.count++] = n;
                if (mean.count > 0) rules.push_back(mean);
            } else {
                const bool x = mode == BOUNDARY_VEL_X;
                const int first = x ? right : above, second = x ? left : below;
                const int from = fluid(first) ? first : fluid(second) ? second : -1;
                if (from >= 0) rules.push_back({c, FLUID_CELL_NEGATED_FROM, 1, {from}});
            }
        }
    return rules;
}

// Puts the obstacle's centre at (cx, cy), as far as the drag limits allow.
void place_obstacle(int cx, int cy) {
    tunnel.overshoot_x = tunnel.overshoot_y = 0;
    move_obstacle(cx - tunnel.obstacle_center_x, cy - tunnel.obstacle_center_y);
}

// The rule fluidcore builds from the map is the edge step, cell by cell, at
// the start and wherever a drag can put the obstacle: in the open, with its
// outline on the first or last interior column or row (the wall cells
// beside it fluid), and at every edge and corner of the grid, where it
// covers wall cells.
TEST_F(Tunnel, RuleIsTheEdgeStepWhereverTheObstacleIsDragged) {
    for (int N : {128, 64, 41}) {
        ASSERT_TRUE(start_with_settings({.N = N}));
        const int start_x = tunnel.obstacle_center_x, start_y = tunnel.obstacle_center_y;
        const int hw = tunnel.obstacle_width / 2, hh = tunnel.obstacle_height / 2;
        const int left = hw + 1, right = N + 1 - hw, low = hh + 1, high = N + 1 - hh;
        const struct {
            int cx, cy;
        } places[] = {{start_x, start_y}, {N / 2, N / 3}, {left, N / 2}, {right, N / 2},
                      {N / 2, low},       {N / 2, high},  {left, low},   {right, high},
                      {-9, N / 2},        {N + 9, N / 2}, {N / 2, -9},   {N / 2, N + 9},
                      {-9, -9},           {N + 9, N + 9}, {-9, N + 9},   {N + 9, -9},
                      {start_x, start_y}};
        bool covered_a_wall = false;
        for (const auto& p : places) {
            place_obstacle(p.cx, p.cy);
            covered_a_wall = covered_a_wall || kind(0, tunnel.obstacle_center_y) != CELL_FLUID;
            const std::string at = "N=" + std::to_string(N) + ", centre (" +
                                   std::to_string(tunnel.obstacle_center_x) + ", " +
                                   std::to_string(tunnel.obstacle_center_y) + ")";
            ASSERT_EQ(tunnel.rule.N, N) << at;
            for (BoundaryMode mode : MODES) {
                const std::vector<FluidCellRule> want = stated_edge_rules(mode);
                const FluidModeRule& got = tunnel.rule.modes[mode];
                ASSERT_EQ(got.cell_count, static_cast<int>(want.size())) << at << ", mode " << mode;
                for (int n = 0; n < got.cell_count; ++n) {
                    const FluidCellRule &g = got.cells[n], &w = want[n];
                    bool same = g.cell == w.cell && g.kind == w.kind && g.count == w.count;
                    for (int f = 0; same && f < w.count; ++f) same = g.from[f] == w.from[f];
                    ASSERT_TRUE(same) << at << ", mode " << mode << ", rule " << n << " (cell "
                                      << g.cell << ", want cell " << w.cell << ")";
                }
            }
        }
        EXPECT_TRUE(covered_a_wall) << "N=" << N << ": the obstacle never reached the left wall";
        release_fields();
    }
}

}  // namespace
