// heatflow's hooks driven through the frame without a window: settings,
// start-up (allocation, clear, lattice), whole simulation cycles with their
// console line, and the clear key's effect on the fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/heatflow/heatflow_fixture.h"

namespace {

class HeatflowCycle : public HeatflowTest {
protected:
    // The lines of `cycles` cycles; whole cycles leave no line half written.
    std::vector<std::string> run(int cycles) {
        std::vector<std::string> lines = run_cycles(cycles);
        EXPECT_TRUE(cycle_output.empty() || cycle_output.back() == '\n')
            << "output ends in the middle of a line";
        return lines;
    }
};

// A line of four totals, each printed with six decimals: parsing it and
// printing the values again in that format gives the line back.
bool is_sums_line(const std::string& line) {
    double d1, d2, t1, t2;
    if (std::sscanf(line.c_str(), "sumd1=%lf, sumd2=%lf, sumt1=%lf, sumt2=%lf", &d1, &d2, &t1,
                    &t2) != 4)
        return false;
    char again[256];
    std::snprintf(again, sizeof again, "sumd1=%f, sumd2=%f, sumt1=%f, sumt2=%f", d1, d2, t1, t2);
    return line == again;
}

TEST_F(HeatflowCycle, DefaultsFirstCycleReportsTheLatticeAndNoHeat) {
    ASSERT_TRUE(start_with_arguments({}));
    EXPECT_EQ(heat.temp_diff, TEMP_DIFF_DEFAULT);
    EXPECT_EQ(field_sum(demo.fields.density), 616.0);

    const std::vector<std::string> lines = run(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("sumd1=616.000000, sumd2=616.000000, sumt1=0.000000, sumt2=", 0), 0u)
        << lines[0];
    for (const auto& line : lines) EXPECT_TRUE(is_sums_line(line)) << line;
}

TEST_F(HeatflowCycle, DefaultsDiffuseTheTemperature) {
    ASSERT_TRUE(start_with_arguments({}));
    run(1);
    // The heated row spreads into its neighbour rows within the first step.
    EXPECT_GT(at(heat.temperature, 10, 3), 0.0f);
    EXPECT_GT(at(heat.temperature, 10, 1), 0.0f);
    EXPECT_LT(at(heat.temperature, 10, 62), 0.0f);
}

TEST_F(HeatflowCycle, SixNumbersLeaveTheTemperatureUndiffused) {
    ASSERT_TRUE(start_with_arguments({"64", "0.1", "0", "0", "5", "100"}));
    EXPECT_EQ(heat.temp_diff, 0.0f);
    const std::vector<std::string> lines = run(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "sumd1=616.000000, sumd2=616.000000, sumt1=0.000000, sumt2=0.000000");
    // The fluid is still at rest in the first cycle, so exactly dt of the
    // source sits on the two rows and nothing anywhere else.
    for (int i = 0; i <= 65; ++i)
        for (int j = 1; j <= 64; ++j) {
            const bool inner = i >= 2 && i <= 63;
            const float want = inner && j == 2 ? 0.1f : inner && j == 63 ? -0.1f : 0.0f;
            ASSERT_EQ(at(heat.temperature, i, j), want) << "cell " << i << "," << j;
        }
}

TEST_F(HeatflowCycle, BuoyancyActsFromTheSecondCycle) {
    ASSERT_TRUE(start_with_arguments({}));
    const auto moving = [] {
        for (int k = 0; k < 66 * 66; ++k)
            if (demo.fields.vel_y[k] != 0.0f || demo.fields.vel_x[k] != 0.0f) return true;
        return false;
    };
    // The first cycle's buoyancy sees the cleared temperature: the fluid
    // stays at rest. The next one sees the heated rows and sets it moving.
    run(1);
    EXPECT_FALSE(moving());
    run(1);
    EXPECT_TRUE(moving());
}

TEST_F(HeatflowCycle, ClearRemovesLatticeAndHeatForGood) {
    ASSERT_TRUE(start_with_arguments({}));
    run(10);
    clear_fields();
    for (int k = 0; k < 66 * 66; ++k) {
        ASSERT_EQ(heat.temperature[k], 0.0f);
        ASSERT_EQ(heat.temperature_src[k], 0.0f);
        ASSERT_EQ(demo.fields.density[k], 0.0f);
    }
    const std::vector<std::string> lines = run(5);
    ASSERT_EQ(lines.size(), 5u);
    // The temperature starts again from zero: sumt1 of the first cycle is 0.
    EXPECT_EQ(lines[0].rfind("sumd1=0.000000, sumd2=0.000000, sumt1=0.000000, sumt2=", 0), 0u)
        << lines[0];
    for (const auto& line : lines) EXPECT_EQ(line.rfind("sumd1=0.000000, sumd2=0.000000, ", 0), 0u);
    // The rows heat and cool again from zero.
    EXPECT_GT(at(heat.temperature, 10, 2), 0.0f);
    EXPECT_LT(at(heat.temperature, 10, 63), 0.0f);
}

class HeatflowSmallGrid : public HeatflowCycle, public ::testing::WithParamInterface<int> {};

TEST_P(HeatflowSmallGrid, RunsAndColoursInsideTheFields) {
    const int N = GetParam();
    ASSERT_TRUE(start_with_arguments({std::to_string(N), "0.1", "0", "0", "5", "100"}));
    run(1);
    if (N >= 3) {
        EXPECT_EQ(at(heat.temperature, 2, 2), -0.1f);  // the one cell of both rows is cooled
    }
    const std::vector<std::string> lines = run(4);
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& line : lines) EXPECT_TRUE(is_sums_line(line)) << line;
    if (N < 3) {
        for (int k = 0; k < (N + 2) * (N + 2); ++k) EXPECT_EQ(heat.temperature[k], 0.0f);
    }
    // Every cell that is a corner of a density quad is tinted by its own
    // temperature (and, in the sanitizer build, read inside the field).
    for (int i = 0; i <= N + 1; ++i)
        for (int j = 0; j <= N + 1; ++j) {
            const float d = at(demo.fields.density, i, j) + 0.5f;
            const float t = at(heat.temperature, i, j);
            const Rgb c = demo.variant->vertex_colour(i, j, d);
            EXPECT_TRUE(c.r == d * (1.0f + t) && c.g == d && c.b == d * (1.0f - t))
                << "corner (" << i << ", " << j << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(N, HeatflowSmallGrid, ::testing::Values(1, 2, 3));

}  // namespace
