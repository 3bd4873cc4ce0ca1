// Random source, plume, bursts and the simulation part of the cycle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "fakes.h"
#include "programs/plumeview/keys.h"

namespace {

// Scripted random draws replace the generator, so a test can say exactly which cell an emitter
// lights and how strongly. The emitters run directly or through key_down, advance_simulation runs
// whole cycles, and the results are read back from the six fields of the global viewer, border
// cells included. fake_draws is the script and fake_draw_count the number of values taken, so a
// script of several values starts with the count at 0. A script of one value repeats for every
// draw.
int cells() { return (viewer.N + 2) * (viewer.N + 2); }

// The six fields, in declaration order.
std::array<const float*, 6> all_fields() {
    return {viewer.fields.vel_x,     viewer.fields.vel_y,   viewer.fields.vel_x_src,
            viewer.fields.vel_y_src, viewer.fields.density, viewer.fields.density_src};
}

// Indices of the non-zero cells of a field.
std::vector<int> lit_cells(const float* x) {
    // The indices come out in ascending order, so comparing with a one-element vector checks both
    // that the cell is lit and that no other is. Negative zero counts as unlit, NaN as lit.
    std::vector<int> lit;
    for (int k = 0; k < cells(); ++k)
        if (x[k] != 0.0f) lit.push_back(k);
    return lit;
}

void fill(float* x, float v) {
    for (int k = 0; k < cells(); ++k) x[k] = v;
}

class EmitterTest : public ViewerFixture {};

TEST_F(EmitterTest, ScaleIsTheFloatNearestToOneOver32767) {
    // 1/32767 is 2^-15 x (1 + 2^-15 + 2^-30 + ...), and a float's 24 significant bits keep only
    // the first two terms. The scale is therefore slightly low, and 32767 times it is (1 -
    // 2^-15)(1 + 2^-15) = 1 - 2^-30, just under 1.
    EXPECT_EQ(RANDOM_SCALE, static_cast<float>(1.0 / 32767.0));
    EXPECT_LT(static_cast<double>(RANDOM_SCALE), 1.0 / 32767.0);
}

TEST_F(EmitterTest, RandomUpToNeverReturnsItsBound) {
    for (float x : {1.0f, 4.0f, 10.0f, 63.0f, 64.0f, 1000.0f}) {
        SCOPED_TRACE(x);
        fake_draws = {RANDOM_TOP};
        // The result has to stay a double: 1 - 2^-30 rounds to 1 as a float, and the top draw
        // would then return the bound itself. For x = 64 the double is just below 64 and truncates
        // to 63.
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
    // The fixture's fakes would answer next_random from the script, so they go before the real
    // generator is seeded.
    remove_fakes();
    seed_random(12345);
    int quarter[4] = {0, 0, 0, 0};
    const int draws = 40000;
    for (int k = 0; k < draws; ++k) {
        const int r = next_random();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RANDOM_TOP);
        ++quarter[r / 8192];
    }
    // An even spread puts about 10000 of the 40000 draws in each quarter of 8192 values; the
    // bounds accept 8001 to 11999.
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
    // The pairs sit on both sides of each column change: 4 x 8191 / 32767 is just under 1 and
    // stays in column 34, while 4 x 8192 / 32767 is just over 1 and moves to 35.
    const PlumeCase cases[] = {
        {0, 34},     {8191, 34},  {8192, 35},  {16383, 35},
        {16384, 36}, {24575, 36}, {24576, 37}, {32767, 37},
    };
    for (const PlumeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "r = " << c.r);
        fill(viewer.fields.density_src, 7.0f);  // stale values must go
        fill(viewer.fields.vel_x_src, 7.0f);
        fill(viewer.fields.vel_y_src, 7.0f);
        fake_draws = {c.r};
        fake_draw_count = 0;
        emit_plume(viewer.fields.density_src, viewer.fields.vel_x_src, viewer.fields.vel_y_src,
                   1.0f);
        const int k = cell_index(viewer.N, c.column, 2);
        EXPECT_EQ(lit_cells(viewer.fields.vel_x_src), std::vector<int>{});
        EXPECT_EQ(lit_cells(viewer.fields.vel_y_src), std::vector<int>{k});
        EXPECT_EQ(lit_cells(viewer.fields.density_src), std::vector<int>{k});
        EXPECT_EQ(viewer.fields.vel_y_src[k], 10.0f);
        EXPECT_EQ(viewer.fields.density_src[k], 20.0f);
        EXPECT_EQ(fake_draw_count, 1u);
    }
}

TEST_F(EmitterTest, PlumeOnATinyGridOnlyClears) {
    // The fields are sized from viewer.N when they are allocated, so they are released and
    // allocated again around the change. With N = 1 each has 3 x 3 = 9 cells, and the plume's
    // columns 34 to 37 lie outside them.
    release_view_fields();
    viewer.N = 1;
    ASSERT_TRUE(allocate_view_fields());
    fill(viewer.fields.density_src, 7.0f);
    fill(viewer.fields.vel_x_src, 7.0f);
    fill(viewer.fields.vel_y_src, 7.0f);
    emit_plume(viewer.fields.density_src, viewer.fields.vel_x_src, viewer.fields.vel_y_src, 1.0f);
    EXPECT_TRUE(lit_cells(viewer.fields.density_src).empty());
    EXPECT_TRUE(lit_cells(viewer.fields.vel_x_src).empty());
    EXPECT_TRUE(lit_cells(viewer.fields.vel_y_src).empty());
}

TEST_F(EmitterTest, BurstWithoutChargeInjectsNothing) {
    // The stale values show that the key clears the sources even when there is no charge to
    // release.
    fill(viewer.fields.density_src, 7.0f);
    fill(viewer.fields.vel_x_src, 7.0f);
    fill(viewer.fields.vel_y_src, 7.0f);
    fake_draws = {20000};  // a valid cell, strong pushes
    key_down('r', 0, 0);
    EXPECT_TRUE(lit_cells(viewer.fields.density_src).empty());
    EXPECT_TRUE(lit_cells(viewer.fields.vel_x_src).empty());
    EXPECT_TRUE(lit_cells(viewer.fields.vel_y_src).empty());
    EXPECT_EQ(viewer.burst_charge, 0);
}

struct BurstCase {
    int column_r, row_r, push_x_r, push_y_r;
    int i, j;  // expected cell; j = 0: no burst
    float push_x, push_y;
};

TEST_F(EmitterTest, ChargedBurstFillsOneCell) {
    // With three charges a push runs from -75 at draw 0 to 75 at draw 32767. No draw hits the
    // middle exactly: 16383 gives 150 x (16383 / 32767 - 0.5), about -0.002, which is why the
    // pushes are compared within 0.01.
    const BurstCase cases[] = {
        {0, 32767, 0, 16383, 1, 63, -75.0f, 0.0f},
        {32767, 512, 32767, 0, 63, 1, 75.0f, -75.0f},
        {16384, 16384, 16384, 16383, 32, 32, 0.0f, 0.0f},  // pushes of about 0
        {16384, 511, 0, 0, 0, 0, 0.0f, 0.0f},              // row draw 0: nothing
        {16384, 0, 0, 0, 0, 0, 0.0f, 0.0f},
    };
    for (const BurstCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "draws " << c.column_r << ", " << c.row_r);
        // Each press adds one charge, and each charge is worth a density of 100, hence the 300
        // below.
        for (int k = 0; k < 3; ++k) key_down('e', 0, 0);
        EXPECT_EQ(viewer.burst_charge, 3);
        fake_draws = {c.column_r, c.row_r, c.push_x_r, c.push_y_r};
        fake_draw_count = 0;
        key_down('r', 0, 0);
        EXPECT_EQ(viewer.burst_charge, 0);
        if (c.j == 0) {
            EXPECT_TRUE(lit_cells(viewer.fields.density_src).empty());
            EXPECT_TRUE(lit_cells(viewer.fields.vel_x_src).empty());
            EXPECT_TRUE(lit_cells(viewer.fields.vel_y_src).empty());
            EXPECT_EQ(fake_draw_count, 2u) << "no push drawn without a cell";
            continue;
        }
        const int k = cell_index(viewer.N, c.i, c.j);
        EXPECT_EQ(lit_cells(viewer.fields.density_src), std::vector<int>{k});
        EXPECT_EQ(viewer.fields.density_src[k], 300.0f);
        EXPECT_NEAR(viewer.fields.vel_x_src[k], c.push_x, 0.01);
        EXPECT_NEAR(viewer.fields.vel_y_src[k], c.push_y, 0.01);
        // At most one cell, not exactly one, because a push near 0 need not leave a non-zero
        // value.
        EXPECT_LE(lit_cells(viewer.fields.vel_x_src).size(), 1u);
        EXPECT_LE(lit_cells(viewer.fields.vel_y_src).size(), 1u);
    }
}

struct ReachCase {
    int r;     // every draw of the burst
    int i, j;  // the cell it must fill; j = 0: the row draw gives no burst
};

// Every draw at its largest still lands on column N-1 and row N-1, never on
// N; the smallest draw that yields a row lights row 1.
TEST_F(EmitterTest, BurstNeverReachesTheLastColumnOrRow) {
    // With N = 64 the cells follow column 1 + int(63 r / 32767) and row int(64 r / 32767). For r =
    // 16383 that is 1 + 31 = 32 and 31; for r = 511 the row is 0, so there is no burst.
    const ReachCase cases[] = {
        {0, 0, 0},       {1, 0, 0},       {511, 0, 0},     {512, 1, 1},
        {16383, 32, 31}, {32766, 63, 63}, {32767, 63, 63},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "r = " << c.r);
        fake_draws = {c.r};
        fake_draw_count = 0;
        // This call bypasses the keys and their charge; a strength of 1 gives a density of 100.
        emit_burst(viewer.fields.density_src, viewer.fields.vel_x_src, viewer.fields.vel_y_src,
                   1.0f);
        if (c.j == 0) {
            EXPECT_TRUE(lit_cells(viewer.fields.density_src).empty());
            continue;
        }
        const int k = cell_index(viewer.N, c.i, c.j);
        EXPECT_EQ(lit_cells(viewer.fields.density_src), std::vector<int>{k});
        EXPECT_EQ(viewer.fields.density_src[k], 100.0f);
    }
}

// Six fields, copied for comparison.
struct Snapshot {
    std::vector<float> f[6];
};

Snapshot take_snapshot() {
    Snapshot s;
    const std::array<const float*, 6> fields = all_fields();
    for (int n = 0; n < 6; ++n) s.f[n].assign(fields[n], fields[n] + cells());
    return s;
}

// Comparing bytes is stricter than comparing floats, since 0.0 and -0.0 differ. Both snapshots
// must come from the same N, because only the first one's size is used.
bool same_bits(const Snapshot& a, const Snapshot& b) {
    for (int n = 0; n < 6; ++n)
        if (std::memcmp(a.f[n].data(), b.f[n].data(), a.f[n].size() * sizeof(float)) != 0)
            return false;
    return true;
}

// Two cycles from empty fields, with or without a charged burst before the
// first; every draw gives the same r.
Snapshot run_two_cycles(bool plume, bool burst) {
    clear_view_fields();
    viewer.plume_on = plume;
    // With a single repeated value the burst's extra draws cannot shift the plume's, so runs with
    // and without a burst stay comparable.
    fake_draws = {20000};
    fake_draw_count = 0;
    if (burst) {
        // The burst writes the source fields now, and the first cycle below is the one that would
        // consume them.
        key_down('e', 0, 0);
        key_down('r', 0, 0);
    }
    advance_simulation();
    advance_simulation();
    return take_snapshot();
}

TEST_F(EmitterTest, BurstUnderThePlumeLeavesNoTrace) {
    const Snapshot plume_only = run_two_cycles(true, false);
    // The plume clears all three sources before it lights its cell, so the waiting burst is wiped
    // before the solver sees it.
    const Snapshot plume_and_burst = run_two_cycles(true, true);
    EXPECT_TRUE(same_bits(plume_only, plume_and_burst));
    EXPECT_FALSE(lit_cells(viewer.fields.density).empty()) << "the plume itself does show";

    // Without the plume the same burst does leave density behind.
    const Snapshot burst_only = run_two_cycles(false, true);
    const Snapshot nothing = run_two_cycles(false, false);
    EXPECT_FALSE(same_bits(burst_only, nothing));
}

TEST_F(EmitterTest, CycleClearsTheSourcesAndKeepsEmptyFieldsEmpty) {
    advance_simulation();
    for (const float* x : all_fields()) EXPECT_TRUE(lit_cells(x).empty());

    viewer.plume_on = true;
    // Draw 0 puts the plume in column 34, the centre of the window summed below.
    fake_draws = {0};
    advance_simulation();
    EXPECT_TRUE(lit_cells(viewer.fields.density_src).empty());
    EXPECT_TRUE(lit_cells(viewer.fields.vel_y_src).empty());
    // dt times the density source entered the field and stays near (34, 2).
    double total = 0.0, near_plume = 0.0;
    for (int i = 1; i <= viewer.N; ++i)
        for (int j = 1; j <= viewer.N; ++j) {
            const float d = viewer.fields.density[cell_index(viewer.N, i, j)];
            total += d;
            if (i >= 32 && i <= 36 && j <= 4) near_plume += d;
        }
    EXPECT_GT(total, 1.0);
    EXPECT_NEAR(near_plume, total, 1e-3);
}

TEST_F(EmitterTest, ClearKeyEmptiesTheFieldsAndLeavesTheCameraMoving) {
    fill(viewer.fields.density, 1.0f);
    fill(viewer.fields.vel_x, 1.0f);
    // These settings are moved away from their cleared values, so a key that reset more than the
    // fields would be noticed.
    viewer.plume_on = true;
    viewer.show_velocity = true;
    viewer.burst_charge = 2;
    camera.move_forward();
    key_down('c', 0, 0);
    for (const float* x : all_fields()) EXPECT_TRUE(lit_cells(x).empty());
    EXPECT_EQ(camera.move_state, 1);
    EXPECT_TRUE(viewer.plume_on);
    EXPECT_TRUE(viewer.show_velocity);
    EXPECT_EQ(viewer.burst_charge, 2);
}

TEST_F(EmitterTest, ToggleKeys) {
    key_down('v', 0, 0);
    EXPECT_TRUE(viewer.show_velocity);
    key_down('V', 0, 0);
    EXPECT_FALSE(viewer.show_velocity);
    key_down('t', 0, 0);
    EXPECT_TRUE(viewer.plume_on);
    key_down('t', 0, 0);
    EXPECT_FALSE(viewer.plume_on);
    // The plume is off at this point, so a toggle by the capital would show as true.
    key_down('T', 0, 0);  // only the small letter toggles the plume
    EXPECT_FALSE(viewer.plume_on);
}

TEST_F(EmitterTest, ReleaseNullsTheFields) {
    release_view_fields();
    for (const float* x : all_fields()) EXPECT_EQ(x, nullptr);
    release_view_fields();  // a second release is harmless
}

}  // namespace
