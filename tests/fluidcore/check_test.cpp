// The checks of a checked fluidcore (built with FLUIDCORE_CHECKS, linked
// only here): fluid_check_rule's verdict on each kind of fault, and each
// step stopping with its one line on stderr, naming the routine and the
// fault, for bad N, null routines and fields, a faulty rule in the record or
// given to apply_rule, a boundary that does not give the record's rule, and
// a map and a rule built from different maps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fluidcore/fluidcore.h"

namespace {

using Field = std::vector<float>;

// `text` as a regular expression that matches exactly it.
std::string literally(const std::string& text) {
    std::string re;
    for (char c : text) {
        if (std::string("\\.^$|()[]{}*+?").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re;
}

// A sound rule for N = 8 with one cell rule of each kind: a mean for
// scalars, a negated cell for the horizontal velocity, a cell negated from
// its upper neighbour for the vertical one.
struct TestRule {
    FluidCellRule cells[3][1];
    FluidRule rule;
};

void make_sound_rule(TestRule& t) {
    const int N = 8;
    t = TestRule{};
    t.cells[0][0] = {cell_index(N, 3, 3),
                     FLUID_CELL_MEAN_OF,
                     2,
                     {cell_index(N, 2, 3), cell_index(N, 4, 3), 999999, -7}};
    t.cells[1][0] = {cell_index(N, 3, 3), FLUID_CELL_NEGATE, 0, {}};
    t.cells[2][0] = {cell_index(N, 3, 3), FLUID_CELL_NEGATED_FROM, 1, {cell_index(N, 3, 4)}};
    t.rule = FLUID_PLAIN_RULE;
    t.rule.N = N;
    for (int m = 0; m < 3; m++) t.rule.modes[m].cells = t.cells[m], t.rule.modes[m].cell_count = 1;
}

struct RuleCase {
    const char* name;
    int N;
    std::function<void(TestRule&)> change;
    const char* fault;  // null: sound
};

const RuleCase RULE_CASES[] = {
    {"sound", 8, [](TestRule&) {}, nullptr},
    {"N 0", 0, [](TestRule&) {}, "N is 0, outside 1..46338"},
    {"N past the largest", FLUID_MAX_N + 1, [](TestRule&) {}, "N is 46339, outside 1..46338"},
    {"made for another N", 16, [](TestRule&) {},
     "mode 0: the cell rules were made for N = 8, not 16"},
    {"cell far off the grid", 8, [](TestRule& t) { t.cells[1][0].cell = 100000; },
     "mode 1, cell rule 0: cell 100000 is outside the grid of 100 cells"},
    {"negative cell", 8, [](TestRule& t) { t.cells[1][0].cell = -1; },
     "mode 1, cell rule 0: cell -1 is outside the grid of 100 cells"},
    {"cell on the ring", 8, [](TestRule& t) { t.cells[1][0].cell = cell_index(8, 0, 3); },
     "mode 1, cell rule 0: cell 30 is (0, 3), not an interior cell"},
    {"mean of nothing", 8, [](TestRule& t) { t.cells[0][0].count = 0; },
     "mode 0, cell rule 0: count 0 is outside 1..4"},
    {"mean of five", 8, [](TestRule& t) { t.cells[0][0].count = 5; },
     "mode 0, cell rule 0: count 5 is outside 1..4"},
    {"mean's source off the grid", 8, [](TestRule& t) { t.cells[0][0].from[1] = 100; },
     "mode 0, cell rule 0: from[1] = 100 is outside the grid of 100 cells"},
    {"negated source off the grid", 8, [](TestRule& t) { t.cells[2][0].from[0] = -1; },
     "mode 2, cell rule 0: from[0] = -1 is outside the grid of 100 cells"},
    {"unknown wall kind", 8,
     [](TestRule& t) { t.rule.modes[1].top.kind = static_cast<FluidWallKind>(4); },
     "mode 1, top wall: unknown kind 4"},
    {"unknown cell kind", 8,
     [](TestRule& t) { t.cells[2][0].kind = static_cast<FluidCellKind>(3); },
     "mode 2, cell rule 0: unknown kind 3"},
    {"negative cell count", 8, [](TestRule& t) { t.rule.modes[2].cell_count = -1; },
     "mode 2: cell_count is -1"},
    {"null cells", 8, [](TestRule& t) { t.rule.modes[0].cells = nullptr; },
     "mode 0: cells is null for 1 cell rules"},
    {"the first of two faults", 8,
     [](TestRule& t) {
         t.cells[2][0].count = 9;  // unused by a negated cell: no fault
         t.cells[2][0].cell = 5;
         t.cells[1][0].cell = 95;
     },
     "mode 1, cell rule 0: cell 95 is (5, 9), not an interior cell"},
    {"walls only, for any N", 1000,
     [](TestRule& t) {
         t.rule.N = 0;
         for (FluidModeRule& m : t.rule.modes) m.cell_count = 0, m.cells = nullptr;
     },
     nullptr},
};

TEST(FluidCheckRule, NamesTheFirstFault) {
    for (const RuleCase& c : RULE_CASES) {
        TestRule t;
        make_sound_rule(t);
        c.change(t);
        const char* fault = fluid_check_rule(t.rule, c.N);
        if (c.fault == nullptr)
            EXPECT_EQ(fault, nullptr) << c.name << ": " << fault;
        else
            EXPECT_STREQ(fault, c.fault) << c.name;
    }
}

TEST(FluidCheckRule, PlainRuleIsSoundForEveryN) {
    for (int N : {1, 2, 64, 1000, FLUID_MAX_N})
        EXPECT_EQ(fluid_check_rule(FLUID_PLAIN_RULE, N), nullptr) << N;
}

// ---- A step stops on bad input ----

// A boundary that applies only the plain walls, whatever the record's rule.
void plain_walls(int N, BoundaryMode mode, float* x) { plain_boundary(N, mode, x); }

TestRule test_rule = {};
void test_rule_boundary(int N, BoundaryMode mode, float* x) {
    apply_rule(test_rule.rule, N, mode, x);
}

class CheckedStep : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    static constexpr int N = 8;
    Field u = Field(field_cells(N), 0.25f), v = u, us = u, vs = u, d = u, ds = u;

    void velocity_step(const FluidSolver& s) {
        step_velocity(s, u.data(), v.data(), us.data(), vs.data(), 0.001f, 0.1f);
    }
};

TEST_F(CheckedStep, StopsOnNOutsideItsRange) {
    EXPECT_DEATH(velocity_step(default_solver(-3)),
                 literally("fluidcore: step_velocity: N is -3, outside 1..46338"));
    EXPECT_DEATH(relax_linear(default_solver(0), BOUNDARY_SCALAR, d.data(), ds.data(), 1, 4),
                 literally("fluidcore: relax_linear: N is 0, outside 1..46338"));
    EXPECT_DEATH(plain_boundary(0, BOUNDARY_SCALAR, d.data()),
                 literally("fluidcore: plain_boundary: N is 0, outside 1..46338"));
}

TEST_F(CheckedStep, StopsOnNullRoutinesAndFields) {
    FluidSolver s = default_solver(N);
    EXPECT_DEATH(step_velocity(s, u.data(), v.data(), us.data(), nullptr, 0.001f, 0.1f),
                 literally("fluidcore: step_velocity: field v_src is null"));
    EXPECT_DEATH(step_scalar(s, d.data(), ds.data(), nullptr, v.data(), 0.001f, 0.1f),
                 literally("fluidcore: step_scalar: field u is null"));
    EXPECT_DEATH(project_masked_velocity(s, u.data(), v.data(), us.data(), nullptr, nullptr),
                 literally("fluidcore: project_masked_velocity: field div is null"));
    s.project = nullptr;
    EXPECT_DEATH(velocity_step(s), literally("fluidcore: step_velocity: solver.project is null"));
    s = default_solver(N);
    s.advect = nullptr;
    EXPECT_DEATH(step_scalar(s, d.data(), ds.data(), u.data(), v.data(), 0.001f, 0.1f),
                 literally("fluidcore: step_scalar: solver.advect is null"));
    s = default_solver(N);
    s.boundary = nullptr;
    EXPECT_DEATH(
        advect_field(s, BOUNDARY_SCALAR, d.data(), ds.data(), u.data(), v.data(), 0.1f),
        literally("fluidcore: advect_field: solver.boundary and solver.rule are both null"));
}

TEST_F(CheckedStep, StopsOnAFaultyRule) {
    make_sound_rule(test_rule);
    test_rule.cells[0][0].count = 0;
    const FluidSolver s{N, test_rule_boundary, advect_field, project_velocity, &test_rule.rule};
    EXPECT_DEATH(velocity_step(s), literally("fluidcore: step_velocity: solver.rule: mode 0, "
                                             "cell rule 0: count 0 is outside 1..4"));
    // Given to apply_rule alone: a cell far off the grid, and a rule for
    // another N.
    make_sound_rule(test_rule);
    test_rule.cells[1][0].cell = 100000;
    EXPECT_DEATH(apply_rule(test_rule.rule, N, BOUNDARY_VEL_X, d.data()),
                 literally("fluidcore: apply_rule: mode 1, cell rule 0: cell 100000 is outside "
                           "the grid of 100 cells"));
    make_sound_rule(test_rule);
    Field big(field_cells(16));
    EXPECT_DEATH(apply_rule(test_rule.rule, 16, BOUNDARY_SCALAR, big.data()),
                 literally("fluidcore: apply_rule: mode 0: the cell rules were made for N = 8, "
                           "not 16"));
}

// The first relaxation under a record's rule compares the boundary with the
// rule on a scratch field and names the first cell where they differ: here
// the boundary leaves out the rule's one cell rule, the negated cell (3, 2)
// of the horizontal velocity, which holds -3 on the scratch field.
TEST_F(CheckedStep, StopsWhenTheBoundaryIsNotTheRule) {
    make_sound_rule(test_rule);
    test_rule.cells[1][0].cell = cell_index(N, 3, 2);
    test_rule.rule.modes[0].cell_count = test_rule.rule.modes[2].cell_count = 0;
    const FluidSolver wrong{N, plain_walls, advect_field, project_velocity, &test_rule.rule};
    EXPECT_DEATH(velocity_step(wrong),
                 literally("fluidcore: relax_linear: solver.boundary does not give "
                           "solver.rule's bits: mode 1, cell (3, 2) is -3 where the rule gives 3"));
    // The boundary that is the rule passes, steps after steps.
    const FluidSolver right{N, test_rule_boundary, advect_field, project_velocity, &test_rule.rule};
    for (int k = 0; k < 3; k++) velocity_step(right);
    SUCCEED();
}

// A record with a null boundary and a rule: the rule is the boundary, so
// there is nothing to compare, and it steps; null with no rule is a fault.
TEST_F(CheckedStep, NullBoundaryNeedsARule) {
    make_sound_rule(test_rule);
    const FluidSolver rule_alone{N, nullptr, advect_field, project_velocity, &test_rule.rule};
    for (int k = 0; k < 3; k++) velocity_step(rule_alone);
    const FluidSolver neither{N, nullptr, advect_field, project_velocity};
    EXPECT_DEATH(velocity_step(neither),
                 literally("fluidcore: step_velocity: solver.boundary and solver.rule are both "
                           "null"));
}

// The map and the rule of an obstacle for N = 8: a 2 x 2 block at columns
// c..c+1, rows 3..4 (with its cells on the bottom wall under it marked too,
// which the rule ignores), and the recipe's rule built from it.
struct Obstacle {
    std::vector<int> map = std::vector<int>(field_cells(8), 0);
    std::vector<FluidCellRule> cells;
    FluidRule rule = FLUID_PLAIN_RULE;
};

void make_obstacle(Obstacle& o, int column) {
    const int N = 8;
    o = Obstacle{};
    for (int i = column; i <= column + 1; i++) {
        o.map[cell_index(N, i, 0)] = 1;
        for (int j = 3; j <= 4; j++) o.map[cell_index(N, i, j)] = 2;
    }
    o.cells.resize(fluid_obstacle_rule_capacity(N, o.map.data()));
    ASSERT_TRUE(
        fluid_build_obstacle_rule(N, o.map.data(), o.cells.data(), o.cells.size(), &o.rule));
}

// A map and a rule from different maps stop the step at the first cell that
// tells them apart, in the rule's order: a cell the rule writes that the
// map calls fluid, or an interior cell it reads that the map calls solid.
// The explicit masked routines check their own argument the same way.
TEST_F(CheckedStep, StopsWhenTheMapAndTheRuleDisagree) {
    Obstacle at3, at4;
    make_obstacle(at3, 3);
    make_obstacle(at4, 4);
    // Built together: steps, with every routine, the ring marks aside.
    const FluidSolver sound{N, nullptr, advect_field, project_velocity, &at3.rule, at3.map.data()};
    for (int k = 0; k < 2; k++) velocity_step(sound);
    step_scalar(sound, d.data(), ds.data(), u.data(), v.data(), 0.001f, 0.1f);

    // The rule of the block at column 3 over the map of the one at 4: its
    // first cell rule writes (3, 3), fluid there.
    const FluidSolver moved{N, nullptr, advect_field, project_velocity, &at3.rule, at4.map.data()};
    EXPECT_DEATH(velocity_step(moved),
                 literally("fluidcore: step_velocity: solver.fluid_map and solver.rule were "
                           "built from different maps: cell (3, 3): mode 0, cell rule 0 writes "
                           "it, and the map calls it fluid"));
    // The map grown by one cell, (2, 3), which the scalar mean of (3, 3)
    // reads as its left fluid neighbour.
    Obstacle grown = at3;
    grown.map[cell_index(N, 2, 3)] = 1;
    const FluidSolver reads{N,         nullptr,         advect_field, project_velocity,
                            &at3.rule, grown.map.data()};
    EXPECT_DEATH(step_scalar(reads, d.data(), ds.data(), u.data(), v.data(), 0.001f, 0.1f),
                 literally("fluidcore: step_scalar: solver.fluid_map and solver.rule were "
                           "built from different maps: cell (2, 3): mode 0, cell rule 0 reads "
                           "it as fluid, and the map calls it solid"));
    // The masked routines' own map against the record's rule.
    const FluidSolver rule_only{N, nullptr, advect_field, project_velocity, &at3.rule};
    advect_masked_field(rule_only, BOUNDARY_SCALAR, d.data(), ds.data(), u.data(), v.data(), 0.1f,
                        at3.map.data());
    EXPECT_DEATH(advect_masked_field(rule_only, BOUNDARY_SCALAR, d.data(), ds.data(), u.data(),
                                     v.data(), 0.1f, at4.map.data()),
                 literally("fluidcore: advect_masked_field: fluid_map and solver.rule were built "
                           "from different maps: cell (3, 3): mode 0, cell rule 0 writes it, and "
                           "the map calls it fluid"));
    EXPECT_DEATH(project_masked_velocity(rule_only, u.data(), v.data(), us.data(), vs.data(),
                                         grown.map.data()),
                 literally("fluidcore: project_masked_velocity: fluid_map and solver.rule were "
                           "built from different maps: cell (2, 3): mode 0, cell rule 0 reads it "
                           "as fluid, and the map calls it solid"));
}

}  // namespace
