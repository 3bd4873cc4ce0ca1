// Random source, plume, bursts and the simulation part of the cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fakes.h"
#include "programs/plumeview/shell.h"

namespace {

int cells() { return (N + 2) * (N + 2); }

// Indices of the non-zero cells of a field.
std::vector<int> lit_cells(const float* x) {
    std::vector<int> lit;
    for (int k = 0; k < cells(); k++)
        if (x[k] != 0.0f) lit.push_back(k);
    return lit;
}

void fill(float* x, float v) {
    for (int k = 0; k < cells(); k++) x[k] = v;
}

class EmitterTest : public ViewerFixture {};

TEST_F(EmitterTest, ScaleIsTheFloatNearestToOneOver32767) {
    EXPECT_EQ(RANDOM_SCALE, static_cast<float>(1.0 / 32767.0));
    EXPECT_LT(static_cast<double>(RANDOM_SCALE), 1.0 / 32767.0);
}

TEST_F(EmitterTest, RandomUpToNeverReturnsItsBound) {
    for (float x : {1.0f, 4.0f, 10.0f, 63.0f, 64.0f, 1000.0f}) {
        SCOPED_TRACE(x);
        fake_draws = {RANDOM_TOP};
        const double top = random_up_to(x);
        EXPECT_LT(top, x);
        EXPECT_EQ(static_cast<int>(top), static_cast<int>(x) - 1);
        EXPECT_EQ(top, x * (1.0 - std::ldexp(1.0, -30))) << "exact at the top draw";
        fake_draws = {0};
        fake_draw_count = 0;
        EXPECT_EQ(random_up_to(x), 0.0);
    }
}

TEST_F(EmitterTest, DefaultGeneratorCoversFifteenBits) {
    restore_real_routines();
    seed_random(12345);
    int quarter[4] = {0, 0, 0, 0};
    const int draws = 40000;
    for (int k = 0; k < draws; k++) {
        const int r = next_random();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RANDOM_TOP);
        quarter[r / 8192]++;
    }
    for (int q : quarter) {
        EXPECT_GT(q, draws / 5);
        EXPECT_LT(q, draws * 3 / 10);
    }
    // Same seed, same sequence.
    seed_random(99);
    const int a = next_random();
    seed_random(99);
    EXPECT_EQ(next_random(), a);
}

struct PlumeCase {
    int r;
    int column;
};

TEST_F(EmitterTest, PlumeLightsOneCellOfRowTwoInColumns34To37) {
    const PlumeCase cases[] = {
        {0, 34},     {8191, 34},  {8192, 35},  {16383, 35},
        {16384, 36}, {24575, 36}, {24576, 37}, {32767, 37},
    };
    for (const PlumeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "r = " << c.r);
        fill(density_src, 7.0f);  // stale values must go
        fill(vel_x_src, 7.0f);
        fill(vel_y_src, 7.0f);
        fake_draws = {c.r};
        fake_draw_count = 0;
        emit_plume(density_src, vel_x_src, vel_y_src, 1.0f);
        const int k = cell_index(N, c.column, 2);
        EXPECT_EQ(lit_cells(vel_x_src), std::vector<int>{});
        EXPECT_EQ(lit_cells(vel_y_src), std::vector<int>{k});
        EXPECT_EQ(lit_cells(density_src), std::vector<int>{k});
        EXPECT_EQ(vel_y_src[k], 10.0f);
        EXPECT_EQ(density_src[k], 20.0f);
        EXPECT_EQ(fake_draw_count, 1u);
    }
}

TEST_F(EmitterTest, PlumeOnATinyGridOnlyClears) {
    release_view_fields();
    N = 1;
    ASSERT_TRUE(allocate_view_fields());
    fill(density_src, 7.0f);
    fill(vel_x_src, 7.0f);
    fill(vel_y_src, 7.0f);
    emit_plume(density_src, vel_x_src, vel_y_src, 1.0f);
    EXPECT_TRUE(lit_cells(density_src).empty());
    EXPECT_TRUE(lit_cells(vel_x_src).empty());
    EXPECT_TRUE(lit_cells(vel_y_src).empty());
}

TEST_F(EmitterTest, BurstWithoutChargeInjectsNothing) {
    fill(density_src, 7.0f);
    fill(vel_x_src, 7.0f);
    fill(vel_y_src, 7.0f);
    fake_draws = {20000};  // a valid cell, strong pushes
    key_down('r', 0, 0);
    EXPECT_TRUE(lit_cells(density_src).empty());
    EXPECT_TRUE(lit_cells(vel_x_src).empty());
    EXPECT_TRUE(lit_cells(vel_y_src).empty());
    EXPECT_EQ(burst_charge, 0);
}

struct BurstCase {
    int column_r, row_r, push_x_r, push_y_r;
    int i, j;  // expected cell; j = 0: no burst
    float push_x, push_y;
};

TEST_F(EmitterTest, ChargedBurstFillsOneCell) {
    const BurstCase cases[] = {
        {0, 32767, 0, 16383, 1, 63, -75.0f, 0.0f},
        {32767, 512, 32767, 0, 63, 1, 75.0f, -75.0f},
        {16384, 16384, 16384, 16383, 32, 32, 0.0f, 0.0f},  // pushes of about 0
        {16384, 511, 0, 0, 0, 0, 0.0f, 0.0f},  // row draw 0: nothing
        {16384, 0, 0, 0, 0, 0, 0.0f, 0.0f},
    };
    for (const BurstCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "draws " << c.column_r << ", " << c.row_r);
        for (int k = 0; k < 3; k++) key_down('e', 0, 0);
        EXPECT_EQ(burst_charge, 3);
        fake_draws = {c.column_r, c.row_r, c.push_x_r, c.push_y_r};
        fake_draw_count = 0;
        key_down('r', 0, 0);
        EXPECT_EQ(burst_charge, 0);
        if (c.j == 0) {
            EXPECT_TRUE(lit_cells(density_src).empty());
            EXPECT_TRUE(lit_cells(vel_x_src).empty());
            EXPECT_TRUE(lit_cells(vel_y_src).empty());
            EXPECT_EQ(fake_draw_count, 2u) << "no push drawn without a cell";
            continue;
        }
        const int k = cell_index(N, c.i, c.j);
        EXPECT_EQ(lit_cells(density_src), std::vector<int>{k});
        EXPECT_EQ(density_src[k], 300.0f);
        EXPECT_NEAR(vel_x_src[k], c.push_x, 0.01);
        EXPECT_NEAR(vel_y_src[k], c.push_y, 0.01);
        EXPECT_LE(lit_cells(vel_x_src).size(), 1u);
        EXPECT_LE(lit_cells(vel_y_src).size(), 1u);
    }
}

TEST_F(EmitterTest, BurstNeverReachesTheLastColumnOrRow) {
    for (int r : {0, 1, 511, 512, 16383, 32766, 32767}) {
        fake_draws = {r, r, r, r};
        fake_draw_count = 0;
        emit_burst(density_src, vel_x_src, vel_y_src, 1.0f);
        for (int k : lit_cells(density_src)) {
            const int i = k % (N + 2), j = k / (N + 2);
            EXPECT_GE(i, 1);
            EXPECT_LE(i, N - 1);
            EXPECT_GE(j, 1);
            EXPECT_LE(j, N - 1);
        }
    }
}

// Six fields, copied for comparison.
struct Snapshot {
    std::vector<float> f[6];
};

Snapshot take_snapshot() {
    Snapshot s;
    const float* fields[6] = {vel_x, vel_y, vel_x_src, vel_y_src, density, density_src};
    for (int n = 0; n < 6; n++) s.f[n].assign(fields[n], fields[n] + cells());
    return s;
}

bool same_bits(const Snapshot& a, const Snapshot& b) {
    for (int n = 0; n < 6; n++)
        if (std::memcmp(a.f[n].data(), b.f[n].data(), a.f[n].size() * sizeof(float)) != 0)
            return false;
    return true;
}

// Two cycles from empty fields, with or without a charged burst before the
// first; every draw gives the same r.
Snapshot run_two_cycles(bool plume, bool burst) {
    clear_view_fields();
    plume_on = plume;
    fake_draws = {20000};
    fake_draw_count = 0;
    if (burst) {
        key_down('e', 0, 0);
        key_down('r', 0, 0);
    }
    advance_simulation();
    advance_simulation();
    return take_snapshot();
}

TEST_F(EmitterTest, BurstUnderThePlumeLeavesNoTrace) {
    const Snapshot plume_only = run_two_cycles(true, false);
    const Snapshot plume_and_burst = run_two_cycles(true, true);
    EXPECT_TRUE(same_bits(plume_only, plume_and_burst));
    EXPECT_FALSE(lit_cells(density).empty()) << "the plume itself does show";

    // Without the plume the same burst does leave density behind.
    const Snapshot burst_only = run_two_cycles(false, true);
    const Snapshot nothing = run_two_cycles(false, false);
    EXPECT_FALSE(same_bits(burst_only, nothing));
}

TEST_F(EmitterTest, CycleClearsTheSourcesAndKeepsEmptyFieldsEmpty) {
    advance_simulation();
    for (const float* x : {vel_x, vel_y, vel_x_src, vel_y_src, density, density_src})
        EXPECT_TRUE(lit_cells(x).empty());

    plume_on = true;
    fake_draws = {0};
    advance_simulation();
    EXPECT_TRUE(lit_cells(density_src).empty());
    EXPECT_TRUE(lit_cells(vel_y_src).empty());
    // dt times the density source entered the field and stays near (34, 2).
    double total = 0.0, near_plume = 0.0;
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) {
            const float d = density[cell_index(N, i, j)];
            total += d;
            if (i >= 32 && i <= 36 && j <= 4) near_plume += d;
        }
    EXPECT_GT(total, 1.0);
    EXPECT_NEAR(near_plume, total, 1e-3);
}

TEST_F(EmitterTest, ClearKeyEmptiesTheFieldsAndLeavesTheCameraMoving) {
    fill(density, 1.0f);
    fill(vel_x, 1.0f);
    plume_on = true;
    show_velocity = 1;
    burst_charge = 2;
    camera.move_forward();
    key_down('c', 0, 0);
    for (const float* x : {vel_x, vel_y, vel_x_src, vel_y_src, density, density_src})
        EXPECT_TRUE(lit_cells(x).empty());
    EXPECT_EQ(camera.move_state, 1);
    EXPECT_TRUE(plume_on);
    EXPECT_EQ(show_velocity, 1);
    EXPECT_EQ(burst_charge, 2);
}

TEST_F(EmitterTest, ToggleKeys) {
    key_down('v', 0, 0);
    EXPECT_EQ(show_velocity, 1);
    key_down('V', 0, 0);
    EXPECT_EQ(show_velocity, 0);
    key_down('t', 0, 0);
    EXPECT_TRUE(plume_on);
    key_down('t', 0, 0);
    EXPECT_FALSE(plume_on);
    key_down('T', 0, 0);  // only the small letter toggles the plume
    EXPECT_FALSE(plume_on);
}

TEST_F(EmitterTest, ReleaseNullsTheFields) {
    release_view_fields();
    for (const float* x : {vel_x, vel_y, vel_x_src, vel_y_src, density, density_src})
        EXPECT_EQ(x, nullptr);
    release_view_fields();  // a second release is harmless
}

}  // namespace
