// Behaviour at the edges of the solver's domain: the smallest grid, the wall
// rule on constant fields, zero time steps, runaway velocities, and the
// projection of a uniform stream.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/random_fields.h"

namespace {

// Returns a reference, so the tests both write and read cells through it. i runs along a row and j
// picks the row of N + 2 cells; indices 0 and N + 1 are the boundary ring. Nothing checks the
// range, so f must hold field_cells(N) elements.
float& at(std::vector<float>& f, int N, int i, int j) { return f[cell_index(N, i, j)]; }

TEST(PlainBoundary, SingleCellGridCopiesTheCellToWallsAndAveragesCorners) {
    const int N = 1;
    for (int mode = 0; mode < 3; mode++) {
        // No expected value is 99, so a ring cell the boundary fails to write shows up.
        std::vector<float> x(field_cells(N), 99.0f);
        at(x, N, 1, 1) = 2.0f;
        plain_boundary(N, BoundaryMode(mode), x.data());
        // Mode 1 flips the sign on the left and right walls and mode 2 on the bottom and top ones;
        // mode 0 copies the cell everywhere.
        const float side = mode == 1 ? -2.0f : 2.0f;
        const float floor = mode == 2 ? -2.0f : 2.0f;
        EXPECT_EQ(at(x, N, 0, 1), side) << "mode " << mode;
        EXPECT_EQ(at(x, N, 2, 1), side) << "mode " << mode;
        EXPECT_EQ(at(x, N, 1, 0), floor) << "mode " << mode;
        EXPECT_EQ(at(x, N, 1, 2), floor) << "mode " << mode;
        // A corner is the mean of its two ring neighbours: 0.5 * (2 + 2) = 2 in mode 0, and 0.5 *
        // (-2 + 2) = 0 in modes 1 and 2.
        const float corner = 0.5f * (side + floor);
        for (auto [i, j] : {std::pair{0, 0}, {0, 2}, {2, 0}, {2, 2}})
            EXPECT_EQ(at(x, N, i, j), corner) << "mode " << mode << " corner " << i << "," << j;
        EXPECT_EQ(at(x, N, 1, 1), 2.0f);
    }
}

// A constant interior c under each mode: what every wall and corner becomes.
struct ConstantCase {
    // An int rather than a BoundaryMode, so that the table can also hold the unknown mode 3; the
    // test casts it at the call.
    int mode;
    // Factors on the interior constant, not cell values: -1 with c = 3 expects -3.
    float left_right, bottom_top, corners;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConstantCase; without it a failing case would print as raw bytes.
void PrintTo(const ConstantCase& c, std::ostream* os) { *os << "boundary mode " << c.mode; }

class ConstantInterior : public testing::TestWithParam<ConstantCase> {};

TEST_P(ConstantInterior, WallsAndCorners) {
    const ConstantCase k = GetParam();
    const int N = 5;
    const float c = 3.0f;
    std::vector<float> x(field_cells(N), -77.0f);
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) at(x, N, i, j) = c;
    plain_boundary(N, BoundaryMode(k.mode), x.data());
    // One index serves both wall pairs, as the row for the sides and the column for bottom and
    // top. It stops short of 0 and N + 1, which leaves the corners to the loop below.
    for (int i = 1; i <= N; i++) {
        EXPECT_EQ(at(x, N, 0, i), k.left_right * c);
        EXPECT_EQ(at(x, N, N + 1, i), k.left_right * c);
        EXPECT_EQ(at(x, N, i, 0), k.bottom_top * c);
        EXPECT_EQ(at(x, N, i, N + 1), k.bottom_top * c);
        for (int j = 1; j <= N; j++) EXPECT_EQ(at(x, N, i, j), c);
    }
    for (auto [i, j] : {std::pair{0, 0}, {0, N + 1}, {N + 1, 0}, {N + 1, N + 1}})
        EXPECT_EQ(at(x, N, i, j), k.corners * c);
}

// The corner factor follows from the two wall factors as their mean: (-1 + 1) / 2 = 0 for modes 1
// and 2.
INSTANTIATE_TEST_SUITE_P(EveryMode, ConstantInterior,
                         testing::Values(ConstantCase{0, 1, 1, 1}, ConstantCase{1, -1, 1, 0},
                                         ConstantCase{2, 1, -1, 0},
                                         ConstantCase{3, 1, 1, 1}));  // unknown: like scalar

TEST(AccumulateSource, CoversTheBoundaryRingAndDtZeroAddsNothing) {
    const int N = 4;
    std::vector<float> x(field_cells(N), 1.0f);
    std::vector<float> s(field_cells(N), 0.0f);
    at(s, N, 0, 3) = 10.0f;      // a wall cell
    at(s, N, N + 1, N + 1) = 4;  // a corner
    std::vector<float> before = x;
    accumulate_source(N, x.data(), s.data(), 0.0f);
    EXPECT_TRUE(same_bits(x, before));
    // The three results are 1 + 0.5 * 10 = 6 on the wall, 1 + 0.5 * 4 = 3 in the corner, and an
    // unchanged 1 where the source is zero.
    accumulate_source(N, x.data(), s.data(), 0.5f);
    EXPECT_EQ(at(x, N, 0, 3), 6.0f);
    EXPECT_EQ(at(x, N, N + 1, N + 1), 3.0f);
    EXPECT_EQ(at(x, N, 2, 2), 1.0f);
}

TEST(StepScalar, ZeroTimeStepKeepsTheInteriorAndResetsTheRing) {
    const int N = 6;
    std::mt19937 rng(3);
    std::vector<float> x = random_field(N, rng), src = random_field(N, rng);
    std::vector<float> u = random_field(N, rng, 50.0f), v = random_field(N, rng, 50.0f);
    std::vector<float> before = x;
    // The diffusion of 5 and the fast velocities are deliberate: each enters multiplied by the
    // time step, so with dt = 0 neither they nor the source may move an interior value.
    step_scalar(default_solver(N), x.data(), src.data(), u.data(), v.data(), 5.0f, 0.0f);
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) EXPECT_EQ(at(x, N, i, j), at(before, N, i, j));
    // The step still applies the wall rule, so the expected ring is rebuilt from the old interior
    // instead of keeping its random start values.
    std::vector<float> ring = before;
    plain_boundary(N, BOUNDARY_SCALAR, ring.data());
    EXPECT_TRUE(same_bits(x, ring));
}

TEST(StepScalar, StillFluidOnlyGainsTheSource) {
    const int N = 5;
    std::mt19937 rng(4);
    std::vector<float> x = random_field(N, rng), src = random_field(N, rng);
    std::vector<float> zero(field_cells(N), 0.0f);
    std::vector<float> want = x;
    // The comparison below is exact, so this sum has to round as the step's own does.
    for (size_t k = 0; k < want.size(); k++) want[k] = want[k] + 0.25f * src[k];
    step_scalar(default_solver(N), x.data(), src.data(), zero.data(), zero.data(), 0.0f, 0.25f);
    // Interior only: the ring of want holds random values plus source, while the step rewrites its
    // ring from the interior.
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) EXPECT_EQ(at(x, N, i, j), at(want, N, i, j));
}

// Velocities that throw the back-trace far outside the grid, or are not
// numbers at all, sample at the clamped point half a cell inside the ring.
// Runs on exactly sized heap fields so the sanitizer build sees any stray read.
struct RunawayCase {
    const char* name;
    // Each velocity fills the whole grid, ring included.
    float u, v;
    float x, y;  // the clamped sampling point for cell (2, 3)
};
void PrintTo(const RunawayCase& c, std::ostream* os) { *os << c.name; }

class RunawayVelocity : public testing::TestWithParam<RunawayCase> {};

TEST_P(RunawayVelocity, SamplesAtTheClampedPoint) {
    const RunawayCase k = GetParam();
    const int N = 4;
    std::vector<float> d0(field_cells(N));
    // Using the index as the value makes a sample from a wrong cell give a different result.
    for (size_t c = 0; c < field_cells(N); ++c) d0[c] = static_cast<float>(c);  // distinct per cell
    std::vector<float> u(field_cells(N), k.u), v(field_cells(N), k.v), d(field_cells(N), 0.0f);
    advect_field(default_solver(N), BOUNDARY_SCALAR, d.data(), d0.data(), u.data(), v.data(), 0.1f);
    // The clamp keeps both sampled columns and rows on the grid: 0.5 reads 0 and 1, and 4.5 reads
    // 4 and 5, the last being the ring at N + 1.
    const int i0 = int(k.x), j0 = int(k.y);
    const float s1 = k.x - i0, t1 = k.y - j0;
    // Bilinear weights of the four cells around the point. At (0.5, 0.5) these are cells 0, 6, 1
    // and 7, each weighted a quarter, which gives 3.5.
    const float want = (1 - s1) * ((1 - t1) * at(d0, N, i0, j0) + t1 * at(d0, N, i0, j0 + 1)) +
                       s1 * ((1 - t1) * at(d0, N, i0 + 1, j0) + t1 * at(d0, N, i0 + 1, j0 + 1));
    EXPECT_EQ(at(d, N, 2, 3), want);
    for (float value : d) EXPECT_TRUE(std::isfinite(value));
}

const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The trace runs against the velocity, so a huge positive u ends at the low bound 0.5. For the
// last case x is 2 - 0.1 * 4 * (-7) = 4.8, clamped to N + 0.5 = 4.5, while y stays 3. The names
// become test names, which is why they use only letters and underscores.
INSTANTIATE_TEST_SUITE_P(Clamp, RunawayVelocity,
                         testing::Values(RunawayCase{"huge_right_up", 1e30f, 1e30f, 0.5f, 0.5f},
                                         RunawayCase{"huge_left_down", -1e30f, -1e30f, 4.5f, 4.5f},
                                         RunawayCase{"infinite", INF, -INF, 0.5f, 4.5f},
                                         RunawayCase{"not_a_number", NaN, NaN, 0.5f, 0.5f},
                                         RunawayCase{"just_past_far_edge", -7.0f, 0.0f, 4.5f,
                                                     3.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectVelocity, UniformStreamHasDivergenceOnlyAtTheSideWalls) {
    const int N = 6;
    const float c = 0.8f;
    std::vector<float> u(field_cells(N), 0.0f), v(field_cells(N), 0.0f);
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) at(u, N, i, j) = c;
    plain_boundary(N, BOUNDARY_VEL_X, u.data());
    // The first projection of a velocity step works on the diffused copies;
    // with zero viscosity those equal the velocity itself.
    std::vector<float> us(field_cells(N), 0.0f), vs(field_cells(N), 0.0f);
    const FluidSolver s = default_solver(N);
    diffuse_field(s, BOUNDARY_VEL_X, us.data(), u.data(), 0.0f, 0.1f);
    diffuse_field(s, BOUNDARY_VEL_Y, vs.data(), v.data(), 0.0f, 0.1f);
    std::vector<float> p(field_cells(N)), div(field_cells(N));
    project_velocity(s, us.data(), vs.data(), p.data(), div.data());
    for (int j = 1; j <= N; j++) {
        // The side wall holds -c, so the difference across column 1 is c - (-c) = 2c, and -0.5 *
        // 2c / N = -c / N. At column N the difference is -2c and the sign turns.
        EXPECT_FLOAT_EQ(at(div, N, 1, j), -c / N) << "row " << j;
        EXPECT_FLOAT_EQ(at(div, N, N, j), c / N) << "row " << j;
        // Both neighbours hold the same c here, so the difference cancels exactly and needs no
        // tolerance.
        for (int i = 2; i < N; i++) EXPECT_EQ(at(div, N, i, j), 0.0f) << i << "," << j;
    }
}

TEST(StepVelocity, LeavesPressureAndDivergenceInTheSourceFields) {
    const int N = 8;
    std::mt19937 rng(5);
    std::vector<float> u = random_field(N, rng), v = random_field(N, rng);
    std::vector<float> us(field_cells(N), 0.0f), vs(field_cells(N), 0.0f);
    step_velocity(default_solver(N), u.data(), v.data(), us.data(), vs.data(), 0.0f, 0.1f);
    // Both source fields start at zero, so any nonzero value found in them was written by the
    // step.
    bool any_u = false, any_v = false;
    for (size_t k = 0; k < field_cells(N); ++k) {
        any_u = any_u || us[k] != 0.0f;
        any_v = any_v || vs[k] != 0.0f;
    }
    EXPECT_TRUE(any_u && any_v) << "scratch left in the source fields is what the next step adds";
}

TEST(RelaxLinear, NoCouplingCopiesTheInteriorInTheFirstSweep) {
    const int N = 5;
    std::mt19937 rng(6);
    std::vector<float> x = random_field(N, rng), x0 = random_field(N, rng);
    // Count sweeps through a boundary rule that checks the interior each time.
    static std::vector<float>* expected;
    // The boundary lambda captures nothing, so what it shares with the test lives in statics. Both
    // are set again before use, so a repeated run does not see the last run's count or a dangling
    // pointer.
    static int sweeps_with_copy;
    expected = &x0;
    sweeps_with_copy = 0;
    FluidSolver s = default_solver(N);
    s.boundary = [](int n, BoundaryMode mode, float* f) {
        bool copy = true;
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++)
                copy = copy && f[cell_index(n, i, j)] == (*expected)[cell_index(n, i, j)];
        sweeps_with_copy += copy;
        plain_boundary(n, mode, f);
    };
    relax_linear(s, BOUNDARY_SCALAR, x.data(), x0.data(), 0.0f, 1.0f);
    // With a = 0 and c = 1 a sweep reduces to x = x0. The full count needs the boundary to run
    // after every sweep and the copy to be complete by the first; a copy finished one sweep late
    // would give RELAX_SWEEPS - 1.
    EXPECT_EQ(sweeps_with_copy, RELAX_SWEEPS);
}

}  // namespace
