// The cell loops cut into ranges of rows: with more than one thread in
// force, advection, divergence, gradient and accumulation (alone and in
// whole cycles of every configuration) give the plain loops' bits on every
// path, at grid sizes whose rows do not divide evenly among the parts; and
// the rule that gives a small grid fewer parts.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <tuple>

#include "path_table.h"
#include "tests/fluidcore/test_rules.h"
#include "tests/support/random_fields.h"

namespace {

// 259 and 517 rows split unevenly among every count below (and 517 is a
// multiple of no path's width); 1000 rows are enough for every count's
// parts under each loop's rule (checked below).
const int SPLIT_N[] = {259, 517, 1000};
const int THREAD_COUNTS[] = {2, 3, 7, 15};

using Param = std::tuple<FluidPath, int>;

// One path at one thread count per instance; the count is put back after.
class RowSplit : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        const FluidPath path = std::get<0>(GetParam());
        if (!fluid_path_available(path)) GTEST_SKIP() << path_skip_reason(path);
        saved_path = fluid_path_in_use();
        saved_threads = fluid_threads();
        ASSERT_TRUE(fluid_use_path(path));
        threads = fluid_set_threads(std::get<1>(GetParam()));
        // Split every loop however small, as a larger machine's rule may.
        fluid_use_every_thread(true);
    }
    void TearDown() override {
        if (!fluid_path_available(std::get<0>(GetParam()))) return;
        fluid_use_every_thread(false);
        fluid_use_path(saved_path);
        fluid_set_threads(saved_threads);
        fluid_release();
    }
    FluidPath saved_path = FLUID_PATH_PLAIN;
    int saved_threads = 1;
    int threads = 1;  // in force: 1 in the WebAssembly build
};

std::string param_label(const ::testing::TestParamInfo<Param>& info) {
    return std::string(fluid_path_name(std::get<0>(info.param))) + "_threads" +
           std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(AllPaths, RowSplit,
                         ::testing::Combine(::testing::ValuesIn(FLUID_VECTOR_PATHS.begin(),
                                                                FLUID_VECTOR_PATHS.end()),
                                            ::testing::ValuesIn(THREAD_COUNTS)),
                         param_label);

// The largest size splits into as many parts as there are threads in every
// loop, so that the cases below cut every loop where threads exist.
TEST_P(RowSplit, LargestSizeTakesEveryThreadInEveryLoop) {
    const int N = SPLIT_N[std::size(SPLIT_N) - 1];
    EXPECT_EQ(row_parts(N, N, ADVECT_PART_CELLS, threads), threads);
    EXPECT_EQ(row_parts(N, N, DIVERGENCE_PART_CELLS, threads), threads);
    EXPECT_EQ(row_parts(N, N, GRADIENT_PART_CELLS, threads), threads);
    EXPECT_EQ(row_parts(N + 2, N + 2, ACCUMULATE_PART_CELLS, threads), threads);
}

// Back-traces within one cell (the loop's samples without gathers), of a
// few cells and far past the grid (clamped), some of them not numbers;
// plain and over the test map.
TEST_P(RowSplit, AdvectionMatchesPlainAndMasked) {
    std::mt19937 rng(21);
    for (int N : SPLIT_N) {
        make_solid_rule(N);
        Field u = test_field(N, rng, 4.0f), v = test_field(N, rng, 4.0f);
        u[cell_index(N, 1, N / 2)] = std::numeric_limits<float>::quiet_NaN();
        v[cell_index(N, N, N)] = std::numeric_limits<float>::infinity();
        const Field d0 = test_field(N, rng), d = test_field(N, rng);
        for (float dt : {0.2f / N, 3.0f / N, 0.1f}) {
            const FluidSolver plain = reference_solver(N);
            Field want = d, got = d;
            ref_advect_field(plain, BOUNDARY_VEL_Y, want.data(), d0.data(), u.data(), v.data(), dt);
            advect_field(plain, BOUNDARY_VEL_Y, got.data(), d0.data(), u.data(), v.data(), dt);
            EXPECT_SAME_BITS(got, want, "plain N=" + std::to_string(N) + " dt=" + std::to_string(dt));
            const FluidSolver solid{N, solid_rule, advect_solid, project_solid, &solid_rule_data};
            want = d, got = d;
            ref_advect_masked(solid, BOUNDARY_SCALAR, want.data(), d0.data(), u.data(), v.data(),
                              dt, test_solid_map.data());
            advect_solid(solid, BOUNDARY_SCALAR, got.data(), d0.data(), u.data(), v.data(), dt);
            EXPECT_SAME_BITS(got, want,
                             "masked N=" + std::to_string(N) + " dt=" + std::to_string(dt));
        }
    }
}

// The projection, plain and masked, under the plain rule (the divergence
// into the layout) and one that is not data (the divergence on its own), so
// both divergence loops and both gradient orders run split.
TEST_P(RowSplit, ProjectionMatchesPlainAndMasked) {
    std::mt19937 rng(22);
    for (int N : SPLIT_N) {
        ASSERT_TRUE(fluid_reserve(N));
        prepare_rule(PLAIN, N);
        const Field u = test_field(N, rng), v = test_field(N, rng), p = test_field(N, rng),
                    div = test_field(N, rng);
        for (Rule rule : {PLAIN, OPAQUE})
            for (const int* map : {static_cast<const int*>(nullptr),
                                   static_cast<const int*>(test_solid_map.data())}) {
                const FluidSolver solver =
                    solver_for(rule, N, ref_advect_field, ref_project_velocity);
                Field wu = u, wv = v, wp = p, wd = div, gu = u, gv = v, gp = p, gd = div;
                if (map == nullptr) {
                    ref_project_velocity(solver, wu.data(), wv.data(), wp.data(), wd.data());
                    project_velocity(solver, gu.data(), gv.data(), gp.data(), gd.data());
                } else {
                    ref_project_masked(solver, wu.data(), wv.data(), wp.data(), wd.data(), map);
                    project_masked_velocity(solver, gu.data(), gv.data(), gp.data(), gd.data(),
                                            map);
                }
                const std::string at = std::string(map ? "masked" : "plain") +
                                       " N=" + std::to_string(N) + " rule=" + rule_name(rule);
                EXPECT_SAME_BITS(gu, wu, at + " u");
                EXPECT_SAME_BITS(gv, wv, at + " v");
                EXPECT_SAME_BITS(gp, wp, at + " p");
                EXPECT_SAME_BITS(gd, wd, at + " div");
            }
    }
}

// Every element, the ring included, in rows that split unevenly.
TEST_P(RowSplit, SourceAccumulationCoversTheWholeGrid) {
    std::mt19937 rng(23);
    for (int N : SPLIT_N) {
        const Field x = test_field(N, rng), s = test_field(N, rng, 100.0f);
        Field want = x, got = x;
        ref_accumulate_source(N, want.data(), s.data(), 0.1f);
        accumulate_source(N, got.data(), s.data(), 0.1f);
        EXPECT_SAME_BITS(got, want, "N=" + std::to_string(N));
    }
}

TEST_P(RowSplit, CyclesOfEveryConfigurationMatch) {
    const int N = SPLIT_N[0];
    ASSERT_TRUE(fluid_reserve(N));
    for (const Config& cfg : CONFIGS) {
        prepare_rule(cfg.rule, N);
        std::mt19937 rng(24);
        State start{test_field(N, rng), test_field(N, rng), test_field(N, rng),
                    test_field(N, rng), test_field(N, rng), test_field(N, rng),
                    test_field(N, rng), test_field(N, rng)};
        State want = start, got = start;
        for (int cycle = 0; cycle < 2; cycle++) {
            reference_cycle(cfg, N, &want, 0.0001f, 0.0002f, 0.1f);
            run_cycle(cfg, N, &got, 0.0001f, 0.0002f, 0.1f);
        }
        const std::string at = std::string(cfg.name) + " N=" + std::to_string(N);
        EXPECT_SAME_BITS(got.u, want.u, at + " u");
        EXPECT_SAME_BITS(got.v, want.v, at + " v");
        EXPECT_SAME_BITS(got.us, want.us, at + " u_src");
        EXPECT_SAME_BITS(got.vs, want.vs, at + " v_src");
        EXPECT_SAME_BITS(got.d, want.d, at + " density");
        if (cfg.two_scalars) {
            EXPECT_SAME_BITS(got.t, want.t, at + " temperature");
        }
    }
}

// One part with one thread whatever the size; never more parts than
// threads; a grid whose cells make fewer than two smallest parts takes one,
// and no part is smaller than the smallest.
TEST(RowParts, SmallGridsTakeFewerPartsDownToOne) {
    struct Case {
        int rows, columns;
        long long smallest;
        int threads, parts;
    };
    const Case cases[] = {
        {4000, 4000, 1000, 1, 1},   {16, 16, 16 * 16, 15, 1},   {16, 16, 16 * 16 / 2, 15, 2},
        {100, 100, 1000, 15, 10},   {100, 100, 1000, 7, 7},     {1, 1, 1, 15, 1},
        {300, 300, 30000, 15, 3},   {301, 300, 30000, 15, 3},   {46000, 46000, 1LL << 20, 256, 256},
    };
    for (const Case& c : cases) {
        const int parts = row_parts(c.rows, c.columns, c.smallest, c.threads);
        EXPECT_EQ(parts, c.parts) << c.rows << "x" << c.columns << " smallest " << c.smallest
                                  << " threads " << c.threads;
        if (parts > 1) {
            EXPECT_GE(static_cast<long long>(c.rows) * c.columns / parts, c.smallest);
        }
    }
}

}  // namespace
