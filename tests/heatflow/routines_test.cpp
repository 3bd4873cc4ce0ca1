// The heatflow routines on their own, on fields of exactly (N+2)^2 floats so
// that the sanitizer build catches any access outside a field.
#include <gtest/gtest.h>

#include <vector>

#include "tests/heatflow/heatflow_fixture.h"

namespace {

// The routines run on fields of the grid demo.N that the tests set, without
// starting the program; the fixture puts demo and heat back afterwards.
using AddBuoyancy = HeatflowTest;
using SeedLattice = HeatflowTest;
using FieldSum = HeatflowTest;
using TemperatureTint = HeatflowTest;

// ---- set_heat_rows

struct HeatRowsCase {
    int N;
    int heated;  // cells that end at +1
    int cooled;  // cells that end at -1
};
void PrintTo(const HeatRowsCase& c, std::ostream* os) { *os << "N=" << c.N; }

class SetHeatRows : public HeatflowTest, public ::testing::WithParamInterface<HeatRowsCase> {};

TEST_P(SetHeatRows, RewritesTheWholeSourceWithTheTwoRows) {
    const HeatRowsCase c = GetParam();
    demo.N = c.N;
    std::vector<float> s = field_of(7.0f);  // stale scratch from the previous step
    set_heat_rows(s.data());

    int heated = 0, cooled = 0;
    for (int i = 0; i <= c.N + 1; ++i)
        for (int j = 0; j <= c.N + 1; ++j) {
            const float v = at(s, i, j);
            const bool inner_column = i >= 2 && i <= c.N - 1;
            if (inner_column && j == c.N - 1) {
                EXPECT_EQ(v, -1.0f) << "cooled cell " << i << "," << j;
            } else if (inner_column && j == 2) {
                EXPECT_EQ(v, 1.0f) << "heated cell " << i << "," << j;
            } else {
                EXPECT_EQ(v, 0.0f) << "cell " << i << "," << j;
            }
            heated += v == 1.0f;
            cooled += v == -1.0f;
        }
    EXPECT_EQ(heated, c.heated);
    EXPECT_EQ(cooled, c.cooled);
}

// N = 3: both rows are row 2 and its one cell (2, 2) is cooled last.
// N < 3: no heat rows at all.
INSTANTIATE_TEST_SUITE_P(GridSizes, SetHeatRows,
                         ::testing::Values(HeatRowsCase{64, 62, 62}, HeatRowsCase{4, 2, 2},
                                           HeatRowsCase{3, 0, 1}, HeatRowsCase{2, 0, 0},
                                           HeatRowsCase{1, 0, 0}),
                         [](const auto& info) {
                             std::string name = "N";
                             name += std::to_string(info.param.N);
                             return name;
                         });

// ---- add_buoyancy

TEST_F(AddBuoyancy, UniformTemperatureAddsNoForce) {
    demo.N = 16;
    const std::vector<float> t = field_of(3.5f);
    std::vector<float> w = field_of(0.25f);
    add_buoyancy(t.data(), w.data());
    for (float v : w) EXPECT_EQ(v, 0.25f);
}

// Expected vel_y_src after one hot cell of excess h at (hi, hj) over a zero
// field, given which cells receive force at all.
struct HotCell {
    const char* name;
    int hi, hj;
    // cell, and the force it must get (as multiples of h)
    struct Force {
        int i, j;
        float per_h;
    };
    std::vector<Force> forces;
};
void PrintTo(const HotCell& c, std::ostream* os) {
    *os << c.name << " hot cell (" << c.hi << ", " << c.hj << ")";
}

class AddBuoyancyHotCell : public HeatflowTest, public ::testing::WithParamInterface<HotCell> {};

TEST_P(AddBuoyancyHotCell, PushesTheCellUpAndItsNeighboursDown) {
    const HotCell c = GetParam();
    demo.N = 8;
    const float h = 2.0f;
    const float base = 0.5f;  // what gather_input left there: the force adds to it
    std::vector<float> t = field_of(0.0f);
    at(t, c.hi, c.hj) = h;
    std::vector<float> w = field_of(base);
    add_buoyancy(t.data(), w.data());

    std::vector<float> expected = field_of(base);
    for (const auto& f : c.forces) at(expected, f.i, f.j) = base + BUOYANCY * (f.per_h * h);
    for (int i = 0; i <= demo.N + 1; ++i)
        for (int j = 0; j <= demo.N + 1; ++j)
            EXPECT_FLOAT_EQ(at(w, i, j), at(expected, i, j)) << "cell " << i << "," << j;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, AddBuoyancyHotCell,
    ::testing::Values(
        // Interior: the cell gains 0.21 h, each neighbour loses a quarter of that.
        HotCell{"interior",
                5,
                5,
                {{5, 5, 1.0f}, {4, 5, -0.25f}, {6, 5, -0.25f}, {5, 4, -0.25f}, {5, 6, -0.25f}}},
        // Row N gets no force; only the cell below it feels the hot cell.
        HotCell{"top_row", 3, 8, {{3, 7, -0.25f}}},
        // Row 0 gets no force; row 1 above it does.
        HotCell{"bottom_wall", 3, 0, {{3, 1, -0.25f}}},
        // The left wall column gets force like an interior cell.
        HotCell{"left_wall", 0, 4, {{0, 4, 1.0f}, {1, 4, -0.25f}, {0, 3, -0.25f}, {0, 5, -0.25f}}},
        // The right wall column gets none; its cell is also the left neighbour
        // of the column-0 cell stored just after it, one row up.
        HotCell{"right_wall", 9, 4, {{8, 4, -0.25f}, {0, 5, -0.25f}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddBuoyancy, SmallGridsStayInsideTheField) {
    for (int N = 1; N <= 3; ++N) {
        demo.N = N;
        std::vector<float> t = field_of(0.0f);
        for (size_t k = 0; k < t.size(); ++k) t[k] = static_cast<float>(k % 5);
        std::vector<float> w = field_of(0.0f);
        add_buoyancy(t.data(), w.data());
        // Only rows 1..N-1 of columns 0..N are pushed (none at all for N = 1).
        for (int i = 0; i <= N + 1; ++i)
            for (int j = 0; j <= N + 1; ++j) {
                if (i <= N && j >= 1 && j <= N - 1) continue;
                EXPECT_EQ(at(w, i, j), 0.0f) << "N=" << N << " cell " << i << "," << j;
            }
    }
}

// ---- seed_lattice and field_sum

TEST_F(SeedLattice, DrawsTwoFamiliesOfDiagonalsOnTheInterior) {
    demo.N = 64;
    std::vector<float> d = field_of(0.0f);
    at(d, 2, 1) = 0.5f;  // not a lattice cell: keeps its value
    seed_lattice(d.data());

    int ones = 0;
    for (int i = 0; i <= demo.N + 1; ++i)
        for (int j = 0; j <= demo.N + 1; ++j) {
            const float v = at(d, i, j);
            if (i == 0 || j == 0 || i == demo.N + 1 || j == demo.N + 1) {
                EXPECT_EQ(v, 0.0f) << "boundary cell " << i << "," << j;
            }
            ones += v == 1.0f;
        }
    EXPECT_EQ(ones, 616);
    EXPECT_EQ(field_sum(d.data()), 616.0 + 0.5);
    EXPECT_EQ(at(d, 1, 1), 1.0f);  // main diagonal
    EXPECT_EQ(at(d, 64, 64), 1.0f);
    EXPECT_EQ(at(d, 1, 12), 1.0f);  // i + j = 13
    EXPECT_EQ(at(d, 14, 1), 1.0f);  // i - j = 13
    EXPECT_EQ(at(d, 1, 14), 1.0f);  // i - j = -13
    EXPECT_EQ(at(d, 2, 1), 0.5f);
    EXPECT_EQ(at(d, 3, 1), 0.0f);
}

TEST_F(FieldSum, SumsTheInteriorInDoublePrecision) {
    demo.N = 4;
    std::vector<float> x = field_of(100.0f);  // boundary ring: not counted
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) at(x, i, j) = 1.0f;
    at(x, 1, 1) = 1.0e8f;  // a float running sum would lose every 1 after it
    EXPECT_EQ(field_sum(x.data()), 1.0e8 + 15.0);
}

TEST_F(FieldSum, IsZeroWithoutInterior) {
    demo.N = 0;
    const std::vector<float> x = field_of(3.0f);
    EXPECT_EQ(field_sum(x.data()), 0.0);
}

// ---- colours

TEST_F(TemperatureTint, WarmRedCoolBlueNoDensityBlack) {
    ASSERT_TRUE(start_with_settings({.N = 4}));  // the temperature starts at 0
    at(heat.temperature, 3, 4) = 0.5f;
    at(heat.temperature, 5, 5) = -0.25f;  // the corner cell takes part in the outer quads
    at(heat.temperature, 1, 1) = 9.0f;

    const struct {
        int i, j;
        float d;
        Rgb want;
    } cases[] = {
        {2, 2, 0.6f, {0.6f, 0.6f, 0.6f}},  // neutral: grey
        {3, 4, 0.8f, {0.8f * 1.5f, 0.8f, 0.8f * 0.5f}},
        {5, 5, 0.8f, {0.8f * 0.75f, 0.8f, 0.8f * 1.25f}},
        {1, 1, 0.0f, {0.0f, 0.0f, 0.0f}},    // no density: black whatever t
        {1, 1, 1.0f, {10.0f, 1.0f, -8.0f}},  // not clamped here
    };
    for (const auto& c : cases) {
        const Rgb got = temperature_tint(c.i, c.j, c.d);
        EXPECT_FLOAT_EQ(got.r, c.want.r) << c.i << "," << c.j;
        EXPECT_FLOAT_EQ(got.g, c.want.g) << c.i << "," << c.j;
        EXPECT_FLOAT_EQ(got.b, c.want.b) << c.i << "," << c.j;
    }
}

}  // namespace
