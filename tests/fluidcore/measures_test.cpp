// fluid_add_disc and the three measures, through fluidcore.h alone: discs
// worked out by hand (clipping at the square's edge, the ring never
// written, add rather than set, what writes nothing), the measures on a
// 2 x 2 grid by hand with and without a map, and the divergence against what
// project_velocity writes and leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "fluidcore/fluidcore.h"
#include "tests/support/random_fields.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float RING = -7.0f;  // every cell before the call
using Cells = std::vector<std::pair<int, int>>;

struct DiscCase {
    const char* what;
    int N;
    float x, y, radius;
    Cells cells;  // the cells it adds to; empty: none
};

// On N = 4 the cell centres are at 0.125, 0.375, 0.625 and 0.875.
const DiscCase DISC_CASES[] = {
    {"the four middle cells", 4, 0.5f, 0.5f, 0.25f, {{2, 2}, {2, 3}, {3, 2}, {3, 3}}},
    {"radius 0 on a centre: that cell", 4, 0.125f, 0.125f, 0.0f, {{1, 1}}},
    {"radius 0 between centres: none", 4, 0.25f, 0.25f, 0.0f, {}},
    {"a centre at exactly the radius counts", 4, 0.125f, 0.125f, 0.25f, {{1, 1}, {1, 2}, {2, 1}}},
    {"centre left of the square: clipped", 4, -0.1f, 0.5f, 0.3f, {{1, 2}, {1, 3}}},
    {"centre past the top right corner", 4, 1.05f, 1.05f, 0.3f, {{4, 4}}},
    {"far outside: none", 4, 5.0f, 5.0f, 1.0f, {}},
    {"N = 1: the one cell", 1, 0.5f, 0.5f, 0.0f, {{1, 1}}},
    {"NaN radius", 4, 0.5f, 0.5f, NaN, {}},
    {"negative radius", 4, 0.5f, 0.5f, -0.25f, {}},
    {"NaN centre", 4, NaN, 0.5f, 0.25f, {}},
    {"infinite centre", 4, 0.5f, -INF, INF, {}},
};

class Disc : public ::testing::TestWithParam<DiscCase> {};

TEST_P(Disc, AddsToExactlyItsInteriorCells) {
    const DiscCase& c = GetParam();
    std::vector<float> f(field_cells(c.N), RING);
    EXPECT_EQ(fluid_add_disc(c.N, f.data(), c.x, c.y, c.radius, 2.5f),
              static_cast<int>(c.cells.size()));
    std::vector<float> want(field_cells(c.N), RING);
    for (auto [i, j] : c.cells) want[cell_index(c.N, i, j)] = RING + 2.5f;
    for (int j = 0; j <= c.N + 1; ++j)
        for (int i = 0; i <= c.N + 1; ++i)
            EXPECT_EQ(f[cell_index(c.N, i, j)], want[cell_index(c.N, i, j)])
                << "cell (" << i << ", " << j << ")";
}

INSTANTIATE_TEST_SUITE_P(Measures, Disc, ::testing::ValuesIn(DISC_CASES),
                         [](const ::testing::TestParamInfo<DiscCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// A disc that covers the whole square, however large, writes every interior
// cell once and no ring cell; nothing is written for a bad N or no field.
TEST(Measures, DiscOverTheWholeSquareAndCallsThatWriteNothing) {
    const int N = 5;
    for (float radius : {0.72f, 1e30f, INF}) {
        std::vector<float> f(field_cells(N), RING);
        EXPECT_EQ(fluid_add_disc(N, f.data(), 0.5f, 0.5f, radius, 1.0f), N * N) << radius;
        for (int j = 0; j <= N + 1; ++j)
            for (int i = 0; i <= N + 1; ++i) {
                const bool interior = i >= 1 && i <= N && j >= 1 && j <= N;
                EXPECT_EQ(f[cell_index(N, i, j)], interior ? RING + 1.0f : RING)
                    << radius << " (" << i << ", " << j << ")";
            }
    }
    std::vector<float> f(field_cells(N), RING);
    EXPECT_EQ(fluid_add_disc(0, f.data(), 0.5f, 0.5f, 1.0f, 1.0f), 0);
    EXPECT_EQ(fluid_add_disc(-3, f.data(), 0.5f, 0.5f, 1.0f, 1.0f), 0);
    EXPECT_EQ(fluid_add_disc(FLUID_MAX_N + 1, f.data(), 0.5f, 0.5f, 1.0f, 1.0f), 0);
    EXPECT_EQ(fluid_add_disc(N, nullptr, 0.5f, 0.5f, 1.0f, 1.0f), 0);
    for (float x : f) EXPECT_EQ(x, RING);
}

// Random discs, inside, across the edge and outside, on an odd grid: the
// cells written are those the definition picks from all of them, so the
// range the routine searches never leaves one out.
TEST(Measures, DiscCellsAreThoseOfTheDefinition) {
    const int N = 37;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> place(-0.3f, 1.3f), size(0.0f, 0.4f);
    for (int n = 0; n < 200; ++n) {
        const float x = place(rng), y = place(rng), r = size(rng);
        std::vector<float> f(field_cells(N), 0.0f);
        const int added = fluid_add_disc(N, f.data(), x, y, r, 1.0f);
        int want_added = 0;
        for (int j = 0; j <= N + 1; ++j)
            for (int i = 0; i <= N + 1; ++i) {
                const double dx = (i - 0.5) / N - x, dy = (j - 0.5) / N - y;
                const bool in = i >= 1 && i <= N && j >= 1 && j <= N &&
                                dx * dx + dy * dy <= static_cast<double>(r) * r;
                want_added += in;
                ASSERT_EQ(f[cell_index(N, i, j)], in ? 1.0f : 0.0f)
                    << "disc (" << x << ", " << y << ") r " << r << ", cell (" << i << ", " << j
                    << ")";
            }
        EXPECT_EQ(added, want_added);
    }
}

// Two discs add up where they overlap.
TEST(Measures, DiscsAdd) {
    const int N = 4;
    std::vector<float> f(field_cells(N), 0.0f);
    fluid_add_disc(N, f.data(), 0.5f, 0.5f, 0.25f, 1.5f);
    fluid_add_disc(N, f.data(), 0.375f, 0.375f, 0.0f, 2.0f);
    EXPECT_EQ(f[cell_index(N, 2, 2)], 3.5f);
    EXPECT_EQ(f[cell_index(N, 3, 3)], 1.5f);
    EXPECT_EQ(f[cell_index(N, 1, 1)], 0.0f);
}

// ---- The measures on a 2 x 2 grid ----
//
//   u: (1,1) 1, (2,1) 2, (1,2) 0, (2,2) -2     v: (1,1) 0, (2,1) 1, (1,2) 3, (2,2) 0
// and 0 on the ring unless a case says otherwise. Divergence per cell,
// 0.5 * (du + dv) / 2: (1,1) 1.25, (2,1) -0.25, (1,2) -0.5, (2,2) -0.25.
struct Grid {
    std::vector<float> u = std::vector<float>(field_cells(2), 0.0f);
    std::vector<float> v = std::vector<float>(field_cells(2), 0.0f);
    Grid() {
        const float us[2][2] = {{1, 2}, {0, -2}}, vs[2][2] = {{0, 1}, {3, 0}};  // [j-1][i-1]
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 2; ++i) {
                u[cell_index(2, i, j)] = us[j - 1][i - 1];
                v[cell_index(2, i, j)] = vs[j - 1][i - 1];
            }
    }
};

struct MeasureCase {
    const char* what;
    std::vector<std::pair<int, int>> solid;  // cells whose map entry is not 0
    float ring_u_0_2;                        // u at the left wall cell (0, 2)
    double energy, speed, divergence;
};

const MeasureCase MEASURE_CASES[] = {
    {"no map", {}, 0.0f, 0.5 * 19 / 4, 3.0, 1.25},
    {"(1,2) solid", {{1, 2}}, 0.0f, 0.5 * 10 / 4, std::sqrt(5.0), 1.25},
    {"(1,1) solid", {{1, 1}}, 0.0f, 0.5 * 18 / 4, 3.0, 0.5},
    {"a wall cell is read", {}, 4.0f, 0.5 * 19 / 4, 3.0, 1.5},
    {"all solid", {{1, 1}, {2, 1}, {1, 2}, {2, 2}}, 4.0f, 0.0, 0.0, 0.0},
};

class Measure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(Measure, HandComputed) {
    const MeasureCase& c = GetParam();
    Grid g;
    g.u[cell_index(2, 0, 2)] = c.ring_u_0_2;
    std::vector<int> map(field_cells(2), 0);
    for (auto [i, j] : c.solid) map[cell_index(2, i, j)] = 3;
    // A map with every entry 0 is the null map.
    const int* m = c.solid.empty() ? nullptr : map.data();
    EXPECT_DOUBLE_EQ(fluid_kinetic_energy(2, g.u.data(), g.v.data(), m), c.energy);
    EXPECT_DOUBLE_EQ(fluid_max_speed(2, g.u.data(), g.v.data(), m), c.speed);
    EXPECT_DOUBLE_EQ(fluid_max_divergence(2, g.u.data(), g.v.data(), m), c.divergence);
    if (m == nullptr) {
        EXPECT_DOUBLE_EQ(fluid_kinetic_energy(2, g.u.data(), g.v.data(), map.data()), c.energy);
        EXPECT_DOUBLE_EQ(fluid_max_speed(2, g.u.data(), g.v.data(), map.data()), c.speed);
        EXPECT_DOUBLE_EQ(fluid_max_divergence(2, g.u.data(), g.v.data(), map.data()),
                         c.divergence);
    }
}

INSTANTIATE_TEST_SUITE_P(Measures, Measure, ::testing::ValuesIn(MEASURE_CASES),
                         [](const ::testing::TestParamInfo<MeasureCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// A NaN in a fluid cell shows in every measure, wherever it falls in the
// order; in a solid cell it is not read.
TEST(Measures, NaNShowsUnlessSolid) {
    for (int cell : {cell_index(2, 1, 1), cell_index(2, 2, 2)}) {
        Grid g;
        g.v[cell] = NaN;
        EXPECT_TRUE(std::isnan(fluid_kinetic_energy(2, g.u.data(), g.v.data(), nullptr)));
        EXPECT_TRUE(std::isnan(fluid_max_speed(2, g.u.data(), g.v.data(), nullptr)));
        g.v[cell] = 0.0f;
        g.u[cell + 1] = NaN;  // read by the divergence of the cell to its left
        EXPECT_TRUE(std::isnan(fluid_max_divergence(2, g.u.data(), g.v.data(), nullptr)));
    }
    Grid g;
    g.u[cell_index(2, 2, 2)] = NaN;
    std::vector<int> map(field_cells(2), 0);
    map[cell_index(2, 2, 2)] = 1;
    EXPECT_DOUBLE_EQ(fluid_kinetic_energy(2, g.u.data(), g.v.data(), map.data()), 0.5 * 15 / 4);
    EXPECT_DOUBLE_EQ(fluid_max_speed(2, g.u.data(), g.v.data(), map.data()), 3.0);
}

// The same flow on a finer grid has the same kinetic energy: u = 1, v = 0
// everywhere is 0.5 on any N.
TEST(Measures, KineticEnergyIsPerUnitSquare) {
    for (int N : {1, 8, 33}) {
        std::vector<float> u(field_cells(N), 1.0f), v(field_cells(N), 0.0f);
        EXPECT_DOUBLE_EQ(fluid_kinetic_energy(N, u.data(), v.data(), nullptr), 0.5) << N;
        EXPECT_DOUBLE_EQ(fluid_max_speed(N, u.data(), v.data(), nullptr), 1.0) << N;
        EXPECT_DOUBLE_EQ(fluid_max_divergence(N, u.data(), v.data(), nullptr), 0.0) << N;
    }
}

// The divergence is what project_velocity puts into div (its magnitude), and
// the projection drives it towards 0: one projection's RELAX_SWEEPS sweeps
// take off only part of a random field's, projecting again and again takes
// it near 0 (a measure of another quantity would stay where it is). The
// masked projection likewise over its fluid cells.
TEST(Measures, ProjectionDrivesTheDivergenceDown) {
    const int N = 16;
    std::mt19937 rng(5);
    std::vector<int> map(field_cells(N), 0);
    for (int j = 6; j < 10; ++j)
        for (int i = 4; i < 8; ++i) map[cell_index(N, i, j)] = 1;
    for (const int* m : {static_cast<const int*>(nullptr), static_cast<const int*>(map.data())}) {
        const char* which = m == nullptr ? "project_velocity" : "project_masked_velocity";
        std::vector<float> u = random_field(N, rng), v = random_field(N, rng);
        std::vector<float> p(field_cells(N)), div(field_cells(N), 0.0f);
        const FluidSolver solver = default_solver(N);
        plain_boundary(N, BOUNDARY_VEL_X, u.data());
        plain_boundary(N, BOUNDARY_VEL_Y, v.data());
        auto project = [&] {
            if (m == nullptr)
                project_velocity(solver, u.data(), v.data(), p.data(), div.data());
            else
                project_masked_velocity(solver, u.data(), v.data(), p.data(), div.data(), m);
        };
        const double before = fluid_max_divergence(N, u.data(), v.data(), m);
        project();
        double in_div = 0.0;
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= N; ++j)
                if (m == nullptr || m[cell_index(N, i, j)] == 0)
                    in_div = std::fmax(in_div, std::fabs(div[cell_index(N, i, j)]));
        EXPECT_NEAR(before, in_div, 1e-6 * before) << which;
        const double once = fluid_max_divergence(N, u.data(), v.data(), m);
        for (int k = 0; k < 30; ++k) project();
        const double many = fluid_max_divergence(N, u.data(), v.data(), m);
        EXPECT_GT(before, 0.05) << which;
        EXPECT_LT(once, 0.8 * before) << which;
        EXPECT_LT(many, 0.1 * before) << which << ": before " << before << ", once " << once
                                      << ", 31 times " << many;
    }
}

}  // namespace
