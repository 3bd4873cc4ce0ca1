// The record's map against no map (the plain solver routines), the cells
// the masked steps must leave alone, the fluid-cell sum and the report line.
#include <cstdio>
#include <sstream>
#include <string>

#include "tests/windtunnel/tunnel_fixture.h"

namespace {

// N has to be small enough that the obstacle gets no cells at all, as at 30 and 7; at 64 it would
// already have 8 outline cells and the two solvers would rightly differ.
struct RuleCase {
    const char* name;
    int N;
    bool tunnel_rule;  // the tunnel's rule as data, else plain_boundary
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// Without obstacle cells a record with the map steps as one without, bit for
// bit, under the same boundary rule.
class AllFluid : public Tunnel, public ::testing::WithParamInterface<RuleCase> {
protected:
    void SetUp() override {
        Tunnel::SetUp();
        ASSERT_TRUE(start_with_settings({.N = GetParam().N}));
    }
    // The tunnel's rule as data alone, as the program's record carries it,
    // or the closed box.
    FluidSolver masked() const {
        // Starting from plain() keeps size, routines and boundary rule the same, so the map is the
        // one thing that differs between the two solvers.
        FluidSolver s = plain();
        s.fluid_map = tunnel.obstacle_map;
        return s;
    }
    FluidSolver plain() const {
        if (GetParam().tunnel_rule)
            return {demo.N, nullptr, advect_field, project_velocity, &tunnel.rule};
        return default_solver(demo.N);
    }
};

TEST_P(AllFluid, AdvectionMatchesThePlainOne) {
    const int N = demo.N;
    // Checked over the wall cells too: a single marked cell would make the comparison below
    // meaningless.
    ASSERT_TRUE(std::all_of(tunnel.obstacle_map, tunnel.obstacle_map + field_cells(N),
                            [](int k) { return k == 0; }));
    std::mt19937 rng(3);
    for (BoundaryMode mode : {BOUNDARY_SCALAR, BOUNDARY_VEL_X, BOUNDARY_VEL_Y}) {
        const std::vector<float> d0 = random_field(N, rng);
        // Large enough that many back-traces are clamped at the walls.
        const std::vector<float> u = random_field(N, rng, 2.0f), v = random_field(N, rng, 2.0f);
        // Both outputs start from the same random values, so a cell that only one of the solvers
        // writes shows up as a difference, and one that neither writes still compares equal.
        std::vector<float> a = random_field(N, rng), b = a;
        advect_field(masked(), mode, a.data(), d0.data(), u.data(), v.data(), 0.1f);
        advect_field(plain(), mode, b.data(), d0.data(), u.data(), v.data(), 0.1f);
        EXPECT_TRUE(same_bits(a, b)) << GetParam().name << ", mode " << mode;
    }
}

TEST_P(AllFluid, ProjectionMatchesThePlainOne) {
    const int N = demo.N;
    std::mt19937 rng(4);
    std::vector<float> u1 = random_field(N, rng), v1 = random_field(N, rng);
    std::vector<float> p1 = random_field(N, rng), d1 = random_field(N, rng);
    // Projection works in place on all four arrays, so each solver needs its own set with
    // identical starting contents, pressure and divergence included.
    std::vector<float> u2 = u1, v2 = v1, p2 = p1, d2 = d1;
    project_velocity(masked(), u1.data(), v1.data(), p1.data(), d1.data());
    project_velocity(plain(), u2.data(), v2.data(), p2.data(), d2.data());
    EXPECT_TRUE(same_bits(u1, u2)) << GetParam().name;
    EXPECT_TRUE(same_bits(v1, v2)) << GetParam().name;
    EXPECT_TRUE(same_bits(p1, p2)) << GetParam().name;
    EXPECT_TRUE(same_bits(d1, d2)) << GetParam().name;
}

// Tests are named by index (Case0, Case1, ...) because the case names hold spaces, commas and
// equals signs, which GoogleTest does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(Rules, AllFluid,
                         ::testing::Values(RuleCase{"tunnel walls, N=30", 30, true},
                                           RuleCase{"closed box, N=30", 30, false},
                                           RuleCase{"tunnel walls, N=7", 7, true}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

class Masked : public Tunnel {
protected:
    void SetUp() override {
        Tunnel::SetUp();
        // The cell coordinates written out in these tests hold for N = 128 only, where the outline
        // spans columns 13..18 and rows 59..68.
        ASSERT_TRUE(start_with_settings({.N = 128}));
    }
    // Runs one full cycle and returns what it printed.
    std::string cycle_line() {
        run_cycles(1);
        return cycle_output;
    }
};

// Inside cells of the obstacle: (14..17, 60..67).
bool inner(int i, int j) { return i >= 14 && i <= 17 && j >= 60 && j <= 67; }

TEST_F(Masked, AdvectionLeavesObstacleCellsToTheBoundaryRule) {
    const int N = demo.N;
    std::mt19937 rng(8);
    const std::vector<float> d0 = random_field(N, rng), u = random_field(N, rng, 0.5f),
                             v = random_field(N, rng, 0.5f);
    // 9 marks a cell as not yet written: inside cells must still hold it afterwards and fluid
    // cells must have lost it. Outline cells fall under neither check in the loop, since the
    // boundary rule fills them.
    std::vector<float> d(field_cells(N), 9.0f);
    advect_field(demo.solver, BOUNDARY_SCALAR, d.data(), d0.data(), u.data(), v.data(), 0.1f);
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) {
            if (inner(i, j)) {
                ASSERT_EQ(at(d, i, j), 9.0f) << i << ", " << j;
            }
            if (kind(i, j) == CELL_FLUID) {
                ASSERT_NE(at(d, i, j), 9.0f) << i << ", " << j;
            }
        }
    // An edge cell is the mean of its fluid neighbours: left face, row 63.
    EXPECT_EQ(at(d, 13, 63), at(d, 12, 63));
}

TEST_F(Masked, ProjectionLeavesObstacleVelocityAndDivergence) {
    const int N = demo.N;
    std::mt19937 rng(9);
    std::vector<float> u = random_field(N, rng), v = random_field(N, rng);
    std::vector<float> p = random_field(N, rng), div = random_field(N, rng);
    // Taken before the call, which overwrites the arrays in place. Pressure gets no copy because
    // its inside cells are not checked.
    const std::vector<float> u0 = u, v0 = v, div0 = div;
    project_velocity(demo.solver, u.data(), v.data(), p.data(), div.data());
    for (int i = 14; i <= 17; i++)
        for (int j = 60; j <= 67; j++) {
            EXPECT_EQ(at(u, i, j), at(u0, i, j)) << i << ", " << j;
            EXPECT_EQ(at(v, i, j), at(v0, i, j)) << i << ", " << j;
            EXPECT_EQ(at(div, i, j), at(div0, i, j)) << i << ", " << j;
        }
    // A cell in the open flow must change, or a projection that did nothing would pass the checks
    // above.
    EXPECT_NE(at(u, 30, 30), at(u0, 30, 30));
}

TEST_F(Masked, SumCountsInteriorFluidCellsOnly) {
    const int N = demo.N;
    std::vector<float> x(field_cells(N), 1.0f);
    at(x.data(), 15, 63) = 1000.0f;  // inside
    at(x.data(), 13, 63) = 1000.0f;  // outline
    at(x.data(), 0, 40) = 1000.0f;   // wall
    // Of the 16384 interior cells the obstacle takes 6 x 10 = 60, leaving 16324 cells of 1.
    // Counting any of the three planted cells would push the sum up by about 1000.
    EXPECT_EQ(sum_fluid_cells(x.data()), 128.0 * 128.0 - 60.0);
}

bool parse(const std::string& line, double* s1, double* s2) {
    // The trailing newline in the format matches any white space or none, so this does not prove
    // that the line was ended; the report test checks that separately.
    return std::sscanf(line.c_str(), "sum_dens1=%lf, sum_dens2=%lf\n", s1, s2) == 2;
}

TEST_F(Masked, ReportsTotalsEveryCycleAndKeepsDensityInsideTheObstacle) {
    // Planted inside the obstacle, where it must neither enter the totals (the first would read 56
    // instead of 6) nor be changed by five cycles.
    at(demo.fields.density, 15, 63) = 50.0f;
    const std::string first = cycle_line();
    EXPECT_EQ(first.rfind("sum_dens1=6.000000, sum_dens2=", 0), 0u) << first;
    EXPECT_EQ(first.back(), '\n');
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);
    double s1 = 0, s2 = 0;
    ASSERT_TRUE(parse(first, &s1, &s2)) << first;
    for (int n = 0; n < 4; n++) {
        double t1 = 0, t2 = 0;
        const std::string line = cycle_line();
        ASSERT_TRUE(parse(line, &t1, &t2)) << line;
        // The first total is taken once the cycle's 6 units of dye are in, the second after the
        // step, so each first total is the previous second one plus 6. The tolerance grows with
        // the total: near 12 it is about 0.013.
        EXPECT_NEAR(t1, s2 + 6.0, 1e-3 * (1.0 + t1)) << line;
        s2 = t2;
    }
    EXPECT_EQ(at(demo.fields.density, 15, 63), 50.0f);
}

}  // namespace
