// The forcing each cycle (wind, dye emitters, pointer refresh), dragging the
// obstacle with the frame's drag rule, the overlay colours and the hooks the
// program puts into the frame.
#include <cmath>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/support/threads.h"
#include "tests/windtunnel/tunnel_fixture.h"

namespace {

// The record carries the obstacle rule's data beside its boundary, so a copy
// of it steps on another thread to the same bits as on the thread that
// started the program: nothing of the rule belongs to a thread.
TEST_F(Tunnel, RecordCopiedToAnotherThreadStepsTheSameBits) {
    SKIP_WITHOUT_THREADS();
    ASSERT_TRUE(start_with_settings({.N = 64}));
    // One record, no routine of the program's own: the library applies the
    // rule and masks advection and projection with the map.
    EXPECT_EQ(demo.solver.boundary, nullptr);
    EXPECT_EQ(demo.solver.advect, &advect_field);
    EXPECT_EQ(demo.solver.project, &project_velocity);
    EXPECT_EQ(demo.solver.rule, &tunnel.rule);
    EXPECT_EQ(demo.solver.fluid_map, tunnel.obstacle_map);
    gather_and_force();
    const int N = demo.N;
    using Fields = std::vector<std::vector<float>>;
    auto copy = [N](const float* x) { return std::vector<float>(x, x + field_cells(N)); };
    const Fields start = {copy(demo.fields.vel_x),     copy(demo.fields.vel_y),
                          copy(demo.fields.vel_x_src), copy(demo.fields.vel_y_src),
                          copy(demo.fields.density),   copy(demo.fields.density_src)};
    auto cycles = [](const FluidSolver& s, Fields* f) {
        for (int cycle = 0; cycle < 3; ++cycle) {
            Fields& x = *f;
            step_velocity(s, x[0].data(), x[1].data(), x[2].data(), x[3].data(), 0.0001f, 0.1f);
            step_scalar(s, x[4].data(), x[5].data(), x[0].data(), x[1].data(), 0.0001f, 0.1f);
        }
    };
    Fields here = start, there = start;
    cycles(demo.solver, &here);
    std::thread other([&, record = demo.solver] {
        cycles(record, &there);
        fluid_release();
    });
    other.join();
    for (std::size_t k = 0; k < start.size(); ++k) EXPECT_TRUE(same_bits(here[k], there[k])) << k;
}

// The record that start-up leaves behind carries the obstacle: with a still
// velocity, advection copies every fluid cell, leaves the inside cells alone,
// gives the edge cells the mean of their fluid neighbours and feeds the left
// wall from column N.
TEST_F(Tunnel, StartUpPutsTheObstacleIntoTheSolverRecord) {
    ASSERT_TRUE(start_with_settings({.N = 128}));
    const int N = demo.N;
    std::mt19937 rng(5);
    const std::vector<float> d0 = random_field(N, rng);
    const std::vector<float> still(field_cells(N), 0.0f);
    std::vector<float> d(field_cells(N), 9.0f);
    demo.solver.advect(demo.solver, BOUNDARY_SCALAR, d.data(), d0.data(), still.data(),
                       still.data(), demo.dt);
    int inner = 0, edge = 0, wrong = 0;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const int c = cell_index(N, i, j);
            float want = d0[c];
            if (kind(i, j) == CELL_INNER) {
                want = 9.0f;
                ++inner;
            } else if (kind(i, j) == CELL_EDGE) {
                float sum = 0.0f;
                int count = 0;
                for (int n : {c - 1, c + 1, c - (N + 2), c + (N + 2)})
                    if (tunnel.obstacle_map[n] == CELL_FLUID) sum = sum + d[n], ++count;
                want = sum / static_cast<float>(count);
                ++edge;
            }
            if (d[c] != want && wrong++ < 5)
                ADD_FAILURE() << "cell (" << i << ", " << j << ") kind " << kind(i, j) << ": "
                              << d[c] << ", want " << want;
        }
    EXPECT_GT(inner, 0);
    EXPECT_GT(edge, 0);
    for (int j = 1; j <= N; ++j)
        ASSERT_EQ(at(d, 0, j), LEFT_WALL_FACTOR * at(d, N, j)) << "left wall, row " << j;
}

TEST_F(Tunnel, FirstCycleSourcesAreTheWindAndThreeEmitters) {
    ASSERT_TRUE(start_with_settings({.N = 128}));
    gather_and_force();
    const int N = demo.N;
    const std::set<int> emitters = {60, 63, 66};
    int wrong = 0;
    for (int i = 0; i <= N + 1; i++)
        for (int j = 0; j <= N + 1; j++) {
            const bool wind = (i == 1 || i == 2) && j >= 1 && j <= N;
            const bool dye = i == 1 && emitters.count(j) > 0;
            if ((at(demo.fields.vel_x_src, i, j) != (wind ? 1.1f : 0.0f) ||
                 at(demo.fields.vel_y_src, i, j) != 0.0f ||
                 at(demo.fields.density_src, i, j) != (dye ? 20.0f : 0.0f)) &&
                wrong++ < 5)
                ADD_FAILURE() << "sources at (" << i << ", " << j << ")";
        }
}

TEST_F(Tunnel, EmitterOverwritesARightPress) {
    ASSERT_TRUE(start_with_settings({.N = 128}));
    for (int j : {60, 61}) {
        press_at(DEMO_RIGHT_BUTTON, 1, j);
        gather_input(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
        ASSERT_EQ(at(demo.fields.density_src, 1, j), 100.0f);
        WINDTUNNEL_VARIANT.before_step(demo.fields.density_src, demo.fields.vel_x_src,
                                       demo.fields.vel_y_src);
        EXPECT_EQ(at(demo.fields.density_src, 1, j), j == 60 ? 20.0f : 100.0f) << "row " << j;
    }
}

struct EmitterCase {
    int N;
    std::set<int> rows;  // of column 1
};

void PrintTo(const EmitterCase& c, std::ostream* os) { *os << "N=" << c.N; }

class Emitters : public Tunnel, public ::testing::WithParamInterface<EmitterCase> {};

// Small grids lose the emitters whose rows do not exist; nothing else moves.
TEST_P(Emitters, WriteOnlyRowsThatExist) {
    const EmitterCase& c = GetParam();
    ASSERT_TRUE(start_with_settings({.N = c.N}));
    gather_and_force();
    for (int i = 0; i <= c.N + 1; i++)
        for (int j = 0; j <= c.N + 1; j++)
            EXPECT_EQ(at(demo.fields.density_src, i, j), i == 1 && c.rows.count(j) ? 20.0f : 0.0f)
                << "N=" << c.N << " (" << i << ", " << j << ")";
}

INSTANTIATE_TEST_SUITE_P(Sizes, Emitters,
                         ::testing::Values(EmitterCase{64, {28, 31, 34}}, EmitterCase{8, {0, 3, 6}},
                                           EmitterCase{7, {2, 5}}, EmitterCase{2, {0, 3}},
                                           EmitterCase{1, {2}}));

TEST_F(Tunnel, DragForceInTheWindColumnsAddsToTheWind) {
    ASSERT_TRUE(start_with_settings({.N = 128}));
    on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_PRESSED, pixel_x(2) - 3, pixel_y(100));
    point_at(2, 100);
    gather_and_force();
    EXPECT_EQ(at(demo.fields.vel_x_src, 2, 100), 5.0f * 3.0f + TUNNEL_ACCEL);
}

// The force after the pointer comes back into the grid is that of its last
// cycle's movement, not of its movement since it left.
TEST_F(Tunnel, ForceMeasuresOneCycleOfMovement) {
    ASSERT_TRUE(start_with_settings({.N = 128}));
    on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_PRESSED, 200, 100);
    gather_and_force();
    for (int x : {-50, -40}) {
        on_mouse_motion(x, 100);
        gather_and_force();
        EXPECT_EQ(demo.prev_pointer_x, x);
    }
    on_mouse_motion(100, 100);
    gather_and_force();
    int i = 0, j = 0;
    ASSERT_TRUE(pointer_cell(&i, &j));
    EXPECT_EQ(at(demo.fields.vel_x_src, i, j), 5.0f * 140.0f);
}

// Every outline cell inside the grid has a fluid cell beside it, and the
// rectangle's cells all exist.
void expect_map_sound() {
    const int N = demo.N;
    const int hw = tunnel.obstacle_width / 2, hh = tunnel.obstacle_height / 2;
    EXPECT_GE(tunnel.obstacle_center_x - hw, 0);
    EXPECT_LE(tunnel.obstacle_center_x + hw - 1, N + 1);
    EXPECT_GE(tunnel.obstacle_center_y - hh, 0);
    EXPECT_LE(tunnel.obstacle_center_y + hh - 1, N + 1);
    EXPECT_EQ(obstacle_cells(), 4 * hw * hh);
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) {
            if (kind(i, j) != CELL_EDGE) continue;
            const bool fluid_beside = kind(i - 1, j) == CELL_FLUID ||
                                      kind(i + 1, j) == CELL_FLUID ||
                                      kind(i, j - 1) == CELL_FLUID || kind(i, j + 1) == CELL_FLUID;
            EXPECT_TRUE(fluid_beside) << i << ", " << j;
        }
}

class Drag : public Tunnel {
protected:
    void SetUp() override {
        Tunnel::SetUp();
        ASSERT_TRUE(start_with_settings({.N = 128}));
        press_at(DEMO_LEFT_BUTTON, 15, 63);  // an inside cell
        run_cycles(1);
        ASSERT_EQ(demo.dragging, 1);
    }
};

TEST_F(Drag, ObstacleFollowsThePointerCellWithoutPushingFluid) {
    point_at(15, 66);
    gather_input(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
    EXPECT_EQ(tunnel.obstacle_center_x, 16);
    EXPECT_EQ(tunnel.obstacle_center_y, 67);
    EXPECT_EQ(kind(13, 62), CELL_EDGE);
    EXPECT_EQ(kind(13, 61), CELL_FLUID);
    EXPECT_EQ(at(demo.fields.vel_x_src, 15, 66), 0.0f);
    EXPECT_EQ(at(demo.fields.vel_y_src, 15, 66), 0.0f);
}

// Far past each edge the obstacle stops at the edge of the grid, the solver
// runs with it there, and back at the start the pointer finds it where it
// was grabbed.
TEST_F(Drag, StaysInsideTheGridFarPastEveryEdge) {
    struct {
        int x, y;    // pointer pixels
        int cx, cy;  // centre where the obstacle stops
    } legs[] = {{-100000, 262, 3, 64}, {100000, 262, 127, 64},     {58, -100000, 16, 125},
                {58, 100000, 16, 5},   {-100000, -100000, 3, 125}, {100000, 100000, 127, 5},
                {58, 262, 16, 64}};
    for (const auto& leg : legs) {
        on_mouse_motion(leg.x, leg.y);
        run_cycles(2);
        EXPECT_EQ(tunnel.obstacle_center_x, leg.cx) << leg.x << ", " << leg.y;
        EXPECT_EQ(tunnel.obstacle_center_y, leg.cy) << leg.x << ", " << leg.y;
        expect_map_sound();
    }
    for (int i = 1; i <= demo.N; i++)
        for (int j = 1; j <= demo.N; j++) ASSERT_TRUE(std::isfinite(at(demo.fields.density, i, j)));
}

TEST_F(Drag, NextDragStartsWhereTheObstacleStands) {
    on_mouse_motion(-100000, demo.pointer_y);
    run_cycles(1);
    EXPECT_EQ(tunnel.obstacle_center_x, 3);
    on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_RELEASED, demo.pointer_x, demo.pointer_y);
    run_cycles(1);
    ASSERT_EQ(demo.dragging, 0);
    press_at(DEMO_LEFT_BUTTON, 4, 63);  // the moved obstacle's inside
    run_cycles(1);
    ASSERT_EQ(demo.dragging, 1);
    point_at(6, 63);
    run_cycles(1);
    EXPECT_EQ(tunnel.obstacle_center_x, 5);
}

// A move sets the velocity to 0 in the cells that have just become inside
// cells, and touches nothing else: cells that stay inside, become outline or
// are left behind keep their velocity, and the density stays as it is.
TEST_F(Tunnel, MoveStopsOnlyTheCellsThatBecomeInside) {
    struct {
        int di, dj;
    } moves[] = {{0, 0}, {1, 0}, {0, -2}, {-1, 3}, {10, 0}};
    for (const auto& m : moves) {
        ASSERT_TRUE(start_with_settings({.N = 128}));
        std::mt19937 rng(3);
        const std::vector<float> u = random_field(demo.N, rng), v = random_field(demo.N, rng),
                                 d = random_field(demo.N, rng);
        std::copy(u.begin(), u.end(), demo.fields.vel_x);
        std::copy(v.begin(), v.end(), demo.fields.vel_y);
        std::copy(d.begin(), d.end(), demo.fields.density);
        std::vector<int> before(tunnel.obstacle_map, tunnel.obstacle_map + field_cells(demo.N));
        move_obstacle(m.di, m.dj);
        int wrong = 0;
        for (int i = 0; i <= demo.N + 1; i++)
            for (int j = 0; j <= demo.N + 1; j++) {
                const int c = cell_index(demo.N, i, j);
                const bool stopped =
                    tunnel.obstacle_map[c] == CELL_INNER && before[c] != CELL_INNER;
                const bool ok = demo.fields.vel_x[c] == (stopped ? 0.0f : u[c]) &&
                                demo.fields.vel_y[c] == (stopped ? 0.0f : v[c]) &&
                                demo.fields.density[c] == d[c];
                if (!ok && wrong++ < 3)
                    ADD_FAILURE() << "move (" << m.di << ", " << m.dj << "), cell (" << i << ", "
                                  << j << ")" << (stopped ? " became inside" : "");
            }
        release_fields();
    }
}

// A drag that moves the obstacle every cycle, to and fro: `di`, `dj` cells
// per cycle, turning back every LEG cycles.
struct SweepCase {
    const char* name;
    int di, dj;
};
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class DragSweep : public Drag, public ::testing::WithParamInterface<SweepCase> {
protected:
    static float top_speed() {
        float top = 0.0f;
        for (int k = 0; k < grid_cells(); ++k) {
            const float s =
                std::fmax(std::fabs(demo.fields.vel_x[k]), std::fabs(demo.fields.vel_y[k]));
            if (!(s <= top)) top = s;  // a NaN sticks
        }
        return top;
    }
};

// Cells that become the obstacle's inside must not carry the fluid's velocity
// into the projections: that fed back from move to move and grew without
// bound.
TEST_P(DragSweep, KeepsTheVelocityBounded) {
    const SweepCase& c = GetParam();
    constexpr int CYCLES = 200, LEG = 20;
    int pi = 15, pj = 63, dir = 1;
    for (int n = 1; n <= CYCLES; n++) {
        pi += dir * c.di, pj += dir * c.dj;
        point_at(pi, pj);
        run_cycles(1);
        const float top = top_speed();
        ASSERT_LT(top, 1.0f) << c.name << ", cycle " << n;
        if (n % LEG == 0) {
            // The drag really moves the obstacle, LEG steps each way.
            ASSERT_EQ(tunnel.obstacle_center_x, dir == 1 ? 16 + LEG * c.di : 16) << c.name;
            ASSERT_EQ(tunnel.obstacle_center_y, dir == 1 ? 64 + LEG * c.dj : 64) << c.name;
            dir = -dir;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, DragSweep,
                         ::testing::Values(SweepCase{"up1", 0, 1}, SweepCase{"down1", 0, -1},
                                           SweepCase{"right1", 1, 0}, SweepCase{"up2", 0, 2},
                                           SweepCase{"down2", 0, -2}, SweepCase{"right2", 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tunnel, OverlayIsYellowInsideAndCyanOnTheOutline) {
    ASSERT_TRUE(start_with_settings({.N = 128}));
    Rgba c{};
    ASSERT_TRUE(WINDTUNNEL_VARIANT.overlay_colour(15, 63, &c));
    EXPECT_TRUE(c.r == 1.0f && c.g == 1.0f && c.b == 0.0f && c.a == 0.3f);
    ASSERT_TRUE(WINDTUNNEL_VARIANT.overlay_colour(13, 59, &c));
    EXPECT_TRUE(c.r == 0.0f && c.g == 1.0f && c.b == 1.0f && c.a == 0.3f);
    EXPECT_FALSE(WINDTUNNEL_VARIANT.overlay_colour(12, 63, &c));
    EXPECT_FALSE(WINDTUNNEL_VARIANT.overlay_colour(0, 0, &c));
}

// The left button goes down and the pointer moves on before the program's
// next cycle: the obstacle (columns 13 to 18, rows 59 to 68) is grabbed if
// the press was on it, pushes no fluid, and the cycle after moves it by the
// pointer's cells since the press, its map rebuilt before that cycle's steps.
struct EarlyMove {
    const char* name;
    int press_i, press_j;
    int to_i, to_j;  // the pointer cell the cycle finds
    bool released;   // let go there before the cycle: a quick click
    int cx, cy;      // the centre after the second cycle
};
void PrintTo(const EarlyMove& c, std::ostream* os) { *os << c.name; }

class ObstacleEarlyMove : public Tunnel, public ::testing::WithParamInterface<EarlyMove> {};

TEST_P(ObstacleEarlyMove, GrabsByThePressCellAndCatchesUp) {
    const EarlyMove& c = GetParam();
    ASSERT_TRUE(start_with_settings({.N = 128}));
    press_at(DEMO_LEFT_BUTTON, c.press_i, c.press_j);
    point_at(c.to_i, c.to_j);
    if (c.released) release_at(DEMO_LEFT_BUTTON, c.to_i, c.to_j);
    gather_and_force();
    EXPECT_TRUE(demo.dragging);
    EXPECT_EQ(at(demo.fields.vel_x_src, c.to_i, c.to_j), 0.0f) << "no push while grabbed";
    EXPECT_EQ(at(demo.fields.vel_y_src, c.to_i, c.to_j), 0.0f);
    EXPECT_EQ(tunnel.obstacle_center_x, 16);
    EXPECT_EQ(tunnel.obstacle_center_y, 64);
    run_cycles(2);
    EXPECT_EQ(tunnel.obstacle_center_x, c.cx);
    EXPECT_EQ(tunnel.obstacle_center_y, c.cy);
    EXPECT_EQ(kind(c.cx - 3, c.cy - 5), CELL_EDGE);
    EXPECT_EQ(kind(c.cx - 2, c.cy - 4), CELL_INNER);
    EXPECT_EQ(obstacle_cells(), 60);
    EXPECT_EQ(demo.dragging, !c.released);
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheCycle, ObstacleEarlyMove,
    ::testing::Values(EarlyMove{"on_obstacle_then_onto_fluid", 15, 63, 25, 55, false, 26, 56},
                      EarlyMove{"on_fluid_then_onto_obstacle", 10, 63, 14, 63, false, 16, 64},
                      EarlyMove{"quick_click_on_obstacle_let_go_on_fluid", 15, 63, 18, 70, true, 19,
                                71}),
    [](const ::testing::TestParamInfo<EarlyMove>& info) { return std::string(info.param.name); });

}  // namespace
