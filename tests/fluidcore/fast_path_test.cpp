// Every path against the plain loops, bit for bit: the relaxation for every
// kind of N with the plain rule, rule data in the solver record and rules
// that are not data, the record's rule on another thread, the cell loops
// plain and masked, and whole cycles of each configuration. A path this
// build or processor lacks is skipped, with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/fluidcore/test_rules.h"
#include "tests/support/random_fields.h"
#include "tests/support/threads.h"

namespace {

const int ALL_N[] = {1,  2,  3,  4,   5,   7,   8,   9,   15,  16,  17,   31,  33,
                     63, 64, 65, 127, 128, 129, 255, 256, 257, 512, 1000, 1024};
// 12 and 20 are multiples of 4 and not of 8: there the 4-lane path runs its
// sweeps as one stream of bands and the wider paths do not.
const int SOME_N[] = {1, 2, 3, 5, 8, 9, 12, 16, 17, 20, 31, 33, 64, 65, 127, 128, 129, 257};

// ---- The fixture: one path per instance ----

class FastPath : public ::testing::TestWithParam<FluidPath> {
protected:
    void SetUp() override {
        if (!fluid_path_available(GetParam())) GTEST_SKIP() << path_skip_reason(GetParam());
        saved = fluid_path_in_use();
        ASSERT_TRUE(fluid_use_path(GetParam()));
    }
    void TearDown() override {
        if (fluid_path_available(GetParam())) fluid_use_path(saved);
        fluid_release();
    }
    FluidPath saved = FLUID_PATH_PLAIN;
};

std::string path_label(const ::testing::TestParamInfo<FluidPath>& info) {
    return fluid_path_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, FastPath,
                         ::testing::ValuesIn(FLUID_VECTOR_PATHS.begin(), FLUID_VECTOR_PATHS.end()),
                         path_label);

// Relaxes the same fields with the reference and the fast path and expects
// every element, boundary ring included, to have the same bits.
void expect_relax_matches(int N, Rule rule, BoundaryMode mode, float a, float c, const Field& x,
                          const Field& x0) {
    prepare_rule(rule, N);
    const FluidSolver solver = solver_for(rule, N, ref_advect_field, ref_project_velocity);
    Field want = x, got = x;
    ref_relax_linear(solver, mode, want.data(), x0.data(), a, c);
    relax_linear(solver, mode, got.data(), x0.data(), a, c);
    EXPECT_SAME_BITS(got, want,
                     "N=" + std::to_string(N) + " rule=" + rule_name(rule) +
                         " mode=" + std::to_string(mode) + " a=" + std::to_string(a) +
                         " c=" + std::to_string(c));
}

TEST_P(FastPath, RelaxationMatchesForEveryN) {
    std::mt19937 rng(1);
    for (int N : ALL_N) {
        ASSERT_TRUE(fluid_reserve(N));
        const Field x = test_field(N, rng), x0 = test_field(N, rng, 3.0f);
        const float a = N * N * 0.0001f * 0.1f;  // a diffusion's coefficient
        expect_relax_matches(N, PLAIN, static_cast<BoundaryMode>(N % 3), a, 1 + 4 * a, x, x0);
    }
}

// Every mode with the plain rule, data in the record and the two rules that
// are not data, the projection's coefficients, and a = 0 (x becomes x0 in one
// sweep).
TEST_P(FastPath, RelaxationMatchesForEveryRuleAndMode) {
    struct Coefficients {
        float a, c;
    };
    const Coefficients cases[] = {{0.37f, 1 + 4 * 0.37f}, {1.0f, 4.0f}, {0.0f, 1.0f}};
    std::mt19937 rng(2);
    for (int N : SOME_N) {
        ASSERT_TRUE(fluid_reserve(N));
        const Field x = test_field(N, rng), x0 = test_field(N, rng);
        for (Rule rule : {PLAIN, SOLID, OPAQUE, PLAIN_AND_INFLOW, WALLS})
            for (int mode = 0; mode <= 3; mode++)
                for (const Coefficients& k : cases)
                    expect_relax_matches(N, rule, static_cast<BoundaryMode>(mode), k.a, k.c, x, x0);
    }
}

// Infinities, NaN, overflow and subnormals spread through the field; they
// must spread the same way. Where two different NaNs meet, which one comes out
// depends on the operand order the compiler picks for a commutative add, which
// the source does not fix; so the only NaN here is the one the processor makes
// itself (inf - inf), and the mode is one that negates nothing.
float default_nan() {
    const volatile float inf = std::numeric_limits<float>::infinity();
    return inf - inf;
}

TEST_P(FastPath, RelaxationMatchesWithSpecialValues) {
    std::mt19937 rng(3);
    for (int N : {5, 17, 64, 129}) {
        ASSERT_TRUE(fluid_reserve(N));
        Field x = test_field(N, rng), x0 = test_field(N, rng);
        x0[cell_index(N, N / 2 + 1, N / 3 + 1)] = std::numeric_limits<float>::infinity();
        x0[cell_index(N, 1, N)] = -std::numeric_limits<float>::infinity();
        x0[cell_index(N, N, N / 2 + 1)] = default_nan();
        x[cell_index(N, N, 0)] = std::numeric_limits<float>::max();
        x[cell_index(N, 0, 1)] = std::numeric_limits<float>::denorm_min();
        // A divisor that divides and two that multiply by their reciprocal.
        for (float c : {3.0f, 4.0f, 0.5f})
            for (Rule rule : {PLAIN, SOLID, OPAQUE, PLAIN_AND_INFLOW})
                expect_relax_matches(N, rule, BOUNDARY_SCALAR, 0.5f, c, x, x0);
        Field big = test_field(N, rng, 3e38f);  // sums overflow to infinities of both signs
        for (float c : {1.5f, 2.0f})
            for (Rule rule : {PLAIN, SOLID})
                expect_relax_matches(N, rule, BOUNDARY_SCALAR, 2.0f, c, big, x0);
    }
}

// The sweep multiplies by 1/c where exact_reciprocal says so; that must be
// the divide's bits for every float. A sample of the 2^32 inputs: a stride
// through all of them, every exponent with the extreme mantissas (subnormals
// included), zeros, infinities and NaNs quiet and signalling.
std::vector<uint32_t> sample_float_bits() {
    std::vector<uint32_t> bits;
    for (uint64_t b = 0; b < (uint64_t{1} << 32); b += 65521) bits.push_back(uint32_t(b));
    for (uint32_t sign : {0u, 0x80000000u})
        for (uint32_t e = 0; e < 256; e++)
            for (uint32_t m : {0u, 1u, 2u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu})
                bits.push_back(sign | e << 23 | m);
    return bits;
}

TEST(ExactReciprocal, MultiplyGivesTheDivideBitsForPowersOfTwo) {
    const std::vector<uint32_t> inputs = sample_float_bits();
    for (float c : {1.0f, 2.0f, 4.0f, 0.5f, -4.0f, 0x1p127f, 0x1p-126f}) {
        float inverse = 0.0f;
        ASSERT_TRUE(exact_reciprocal(c, &inverse)) << c;
        const volatile float vc = c, vi = inverse;  // computed at run time
        int differences = 0;
        for (uint32_t b : inputs) {
            const float x = std::bit_cast<float>(b);
            differences += std::bit_cast<uint32_t>(x * vi) != std::bit_cast<uint32_t>(x / vc);
        }
        EXPECT_EQ(differences, 0) << "c = " << c;
    }
}

TEST(ExactReciprocal, RefusesEveryOtherDivisor) {
    const float refused[] = {3.0f,
                             1.5f,
                             1 + 4 * 0.37f,
                             0.0f,
                             -0.0f,
                             0x1p-127f,  // subnormal: 1/c overflows past 2^127
                             std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::max()};
    for (float c : refused) {
        float inverse = 7.0f;
        EXPECT_FALSE(exact_reciprocal(c, &inverse)) << c;
    }
}

// A rule that is not data sees, at every one of its RELAX_SWEEPS calls, exactly
// the field the plain loop hands it, and is called on nothing else.
std::vector<Field> seen_by_rule;

void recording_rule(int N, BoundaryMode mode, float* x) {
    seen_by_rule.emplace_back(x, x + field_cells(N));
    opaque_rule(N, mode, x);
}

TEST_P(FastPath, UnknownRuleSeesTheSameFieldAfterEverySweep) {
    std::mt19937 rng(4);
    for (int N : {9, 12, 29, 40, 64, 70}) {
        ASSERT_TRUE(fluid_reserve(N));
        make_solid_map(N);
        const Field x = test_field(N, rng), x0 = test_field(N, rng);
        const FluidSolver solver{N, recording_rule, ref_advect_field, ref_project_velocity};
        Field want = x, got = x;
        seen_by_rule.clear();
        ref_relax_linear(solver, BOUNDARY_SCALAR, want.data(), x0.data(), 0.8f, 4.2f);
        const std::vector<Field> want_seen = seen_by_rule;
        seen_by_rule.clear();
        relax_linear(solver, BOUNDARY_SCALAR, got.data(), x0.data(), 0.8f, 4.2f);
        ASSERT_EQ(seen_by_rule.size(), static_cast<size_t>(RELAX_SWEEPS));
        for (size_t k = 0; k < RELAX_SWEEPS; k++)
            EXPECT_SAME_BITS(seen_by_rule[k], want_seen[k],
                             "N=" + std::to_string(N) + " call " + std::to_string(k));
    }
}

// The record's rule data is applied inside the layout: the boundary itself
// runs once, on the field, after the last sweep, and the result is still
// the plain loop's. (The boundary here counts its calls besides applying the
// data, which a boundary given with data must not do; counting changes no
// cell, so the bits still show what was applied.) Without the data in the
// record it runs after every sweep again; data rebuilt in the same storage
// (a solid moved, here a new N) is what the next relaxation applies; data
// for another N keeps its walls and leaves its cells out, on every path
// alike (a checked build stops there instead).
int counted_calls = 0;

void counted_solid_rule(int N, BoundaryMode mode, float* x) {
    counted_calls++;
    solid_rule(N, mode, x);
}

void expect_counted_relaxation(int N, BoundaryMode mode, const FluidRule* data, int calls,
                               const std::string& what) {
    std::mt19937 rng(12 + N);
    const FluidSolver solver{N, counted_solid_rule, ref_advect_field, ref_project_velocity, data};
    const Field x = test_field(N, rng), x0 = test_field(N, rng);
    Field want = x, got = x;
    counted_calls = 0;
    ref_relax_linear(solver, mode, want.data(), x0.data(), 0.6f, 3.4f);
    EXPECT_EQ(counted_calls, RELAX_SWEEPS) << what;
    // Once before counting: a checked build calls the boundary in its own
    // first check of the record.
    relax_linear(solver, mode, got.data(), x0.data(), 0.6f, 3.4f);
    got = x;
    counted_calls = 0;
    relax_linear(solver, mode, got.data(), x0.data(), 0.6f, 3.4f);
    EXPECT_EQ(counted_calls, calls) << what;
    EXPECT_SAME_BITS(got, want, what);
}

TEST_P(FastPath, RuleDataRunsOnTheFieldOnlyAfterTheLastSweep) {
    const int N = 64;
    ASSERT_TRUE(fluid_reserve(N));
    make_solid_rule(N);
    for (BoundaryMode mode : {BOUNDARY_SCALAR, BOUNDARY_VEL_X, BOUNDARY_VEL_Y})
        expect_counted_relaxation(N, mode, &solid_rule_data, 1,
                                  "data in the record, mode " + std::to_string(mode));

    expect_counted_relaxation(N, BOUNDARY_VEL_X, nullptr, RELAX_SWEEPS, "no data in the record");

    make_solid_rule(N - 23);  // the same storage, rebuilt
    ASSERT_TRUE(fluid_reserve(N - 23));
    expect_counted_relaxation(N - 23, BOUNDARY_VEL_Y, &solid_rule_data, 1, "rebuilt");

    if constexpr (!FLUID_CHECKS) {
        solid_rule_data.N = N - 22;
        ASSERT_TRUE(fluid_reserve(N - 22));
        expect_counted_relaxation(N - 22, BOUNDARY_VEL_X, &solid_rule_data, 1,
                                  "data for another N");
    }
}

// A boundary given no data runs after every sweep on every path, whatever
// it calls: the plain rule or rule data and then a cell of its own, or rule
// data twice. None of it is taken for data, and none of its calls is lost.
int own_calls = 0;

void plain_and_own_cell(int N, BoundaryMode mode, float* x) {
    own_calls++;
    plain_and_inflow_rule(N, mode, x);
}

void data_and_own_cell(int N, BoundaryMode mode, float* x) {
    own_calls++;
    solid_rule(N, mode, x);
    x[cell_index(N, N + 1, 1)] = -0.5f;
}

void data_twice(int N, BoundaryMode mode, float* x) {
    own_calls++;
    solid_rule(N, mode, x);
    solid_rule(N, mode, x);
}

TEST_P(FastPath, RuleDoingMoreThanOneApplicationRunsAfterEverySweep) {
    const BoundaryRule rules[] = {plain_and_own_cell, data_and_own_cell, data_twice};
    const char* names[] = {"plain and own cell", "data and own cell", "data twice"};
    std::mt19937 rng(13);
    for (int N : {5, 16, 40, 129}) {
        ASSERT_TRUE(fluid_reserve(N));
        make_solid_rule(N);
        const Field x = test_field(N, rng), x0 = test_field(N, rng);
        for (int r = 0; r < 3; r++)
            for (BoundaryMode mode : {BOUNDARY_SCALAR, BOUNDARY_VEL_X, BOUNDARY_VEL_Y}) {
                const FluidSolver solver{N, rules[r], ref_advect_field, ref_project_velocity};
                Field want = x, got = x;
                ref_relax_linear(solver, mode, want.data(), x0.data(), 0.6f, 3.4f);
                own_calls = 0;
                relax_linear(solver, mode, got.data(), x0.data(), 0.6f, 3.4f);
                const std::string at = std::string(names[r]) + " N=" + std::to_string(N) +
                                       " mode " + std::to_string(mode);
                EXPECT_EQ(own_calls, RELAX_SWEEPS) << at;
                EXPECT_SAME_BITS(got, want, at);
            }
    }
}

// A relaxation with no workspace, or one for another N, makes its own on a
// vector path and still gives the same bits.
TEST_P(FastPath, RelaxationMakesTheWorkspaceForItsN) {
    std::mt19937 rng(5);
    const int N = 33;
    const Field x = test_field(N, rng), x0 = test_field(N, rng);
    const int made = N;
    fluid_release();
    expect_relax_matches(N, PLAIN, BOUNDARY_SCALAR, 0.4f, 2.6f, x, x0);
    EXPECT_EQ(fluid_reserved_n(), made);
    ASSERT_TRUE(fluid_reserve(N + 1));
    expect_relax_matches(N, SOLID, BOUNDARY_VEL_X, 0.4f, 2.6f, x, x0);
    EXPECT_EQ(fluid_reserved_n(), made == 0 ? N + 1 : N);
    expect_relax_matches(N, PLAIN, BOUNDARY_VEL_Y, 0.4f, 2.6f, x, x0);
}

// ---- Cell loops ----

// Velocities large enough that many back-traces leave the grid (and are
// clamped), with a few that are not numbers.
void velocity_pair(int N, std::mt19937& rng, Field* u, Field* v) {
    *u = test_field(N, rng, 4.0f);
    *v = test_field(N, rng, 4.0f);
    (*u)[cell_index(N, 1, 1)] = std::numeric_limits<float>::quiet_NaN();
    (*v)[cell_index(N, N, N)] = std::numeric_limits<float>::infinity();
    (*u)[cell_index(N, N, 1)] = -std::numeric_limits<float>::infinity();
}

TEST_P(FastPath, AdvectionMatchesPlainAndMasked) {
    std::mt19937 rng(6);
    for (int N : ALL_N) {
        if (N > 512) continue;
        make_solid_map(N);
        Field u, v;
        velocity_pair(N, rng, &u, &v);
        const Field d0 = test_field(N, rng), d = test_field(N, rng);
        // Back-traces far past the grid, of a few cells, and within one cell
        // (where the loop takes its samples without gathers).
        for (float dt : {0.0f, 0.1f, 1.0f / N, 0.2f / N, -0.2f / N}) {
            const FluidSolver plain = reference_solver(N);
            Field want = d, got = d;
            ref_advect_field(plain, BOUNDARY_VEL_Y, want.data(), d0.data(), u.data(), v.data(), dt);
            advect_field(plain, BOUNDARY_VEL_Y, got.data(), d0.data(), u.data(), v.data(), dt);
            EXPECT_SAME_BITS(got, want, "plain N=" + std::to_string(N));

            make_solid_rule(N);
            const FluidSolver solid{N, solid_rule, advect_solid, project_solid, &solid_rule_data};
            want = d, got = d;
            ref_advect_masked(solid, BOUNDARY_SCALAR, want.data(), d0.data(), u.data(), v.data(),
                              dt, test_solid_map.data());
            advect_solid(solid, BOUNDARY_SCALAR, got.data(), d0.data(), u.data(), v.data(), dt);
            EXPECT_SAME_BITS(got, want, "masked N=" + std::to_string(N));
        }
    }
}

// Divergence and gradient loops in both operand orders, and the divergence
// written straight into the relaxation's layout (its blocks at the grid's
// edges for every kind of N), checked through the whole projection under
// every test rule, plain and masked (the relaxation in between is checked
// above); and the gradient alone with values whose products overflow, where
// the two orders differ.
TEST_P(FastPath, ProjectionMatchesPlainAndMasked) {
    std::mt19937 rng(7);
    for (int N : ALL_N) {
        if (N > 512) continue;
        ASSERT_TRUE(fluid_reserve(N));
        prepare_rule(PLAIN, N);
        const Field u = test_field(N, rng), v = test_field(N, rng), p = test_field(N, rng),
                    div = test_field(N, rng);
        for (Rule rule : {PLAIN, SOLID, OPAQUE, PLAIN_AND_INFLOW, WALLS})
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

TEST_P(FastPath, GradientKeepsEachOperandOrder) {
    std::mt19937 rng(8);
    for (int N : {3, 17, 64, 100}) {
        make_solid_map(N);
        Field p = test_field(N, rng, 3e38f);  // differences overflow before halving
        for (size_t k = 5; k < p.size(); k += 13) p[k] = 1e-38f;  // subnormal products
        const Field u = test_field(N, rng), v = test_field(N, rng);
        const int row = N + 2;
        for (int order = 0; order < 2; order++) {
            for (const int* map : {static_cast<const int*>(nullptr),
                                   static_cast<const int*>(test_solid_map.data())}) {
                Field wu = u, wv = v, gu = u, gv = v;
                for (int i = 1; i <= N; i++)
                    for (int j = 1; j <= N; j++) {
                        const int c = cell_index(N, i, j);
                        if (map != nullptr && map[c] != 0) continue;
                        if (order == 0) {
                            wu[c] = wu[c] - 0.5f * N * (p[c + 1] - p[c - 1]);
                            wv[c] = wv[c] - 0.5f * N * (p[c + row] - p[c - row]);
                        } else {
                            wu[c] = wu[c] - (p[c + 1] - p[c - 1]) * N * 0.5f;
                            wv[c] = wv[c] - (p[c + row] - p[c - row]) * N * 0.5f;
                        }
                    }
                fast_gradient(N, gu.data(), gv.data(), p.data(),
                              static_cast<FluidGradientOrder>(order), map);
                const std::string at = "N=" + std::to_string(N) + " order " +
                                       std::to_string(order) + (map ? " masked" : "");
                EXPECT_SAME_BITS(gu, wu, at);
                EXPECT_SAME_BITS(gv, wv, at);
            }
        }
    }
}

TEST_P(FastPath, SourceAccumulationCoversTheWholeGrid) {
    std::mt19937 rng(9);
    for (int N : ALL_N) {
        const Field x = test_field(N, rng), s = test_field(N, rng, 100.0f);
        for (float dt : {0.0f, 0.1f, -3.0f}) {
            Field want = x, got = x;
            ref_accumulate_source(N, want.data(), s.data(), dt);
            accumulate_source(N, got.data(), s.data(), dt);
            EXPECT_SAME_BITS(got, want, "N=" + std::to_string(N));
        }
    }
}

TEST_P(FastPath, CyclesOfEveryConfigurationMatch) {
    for (const Config& cfg : CONFIGS) {
        for (int N : {7, 16, 64, 127, 128}) {
            ASSERT_TRUE(fluid_reserve(N));
            prepare_rule(cfg.rule, N);
            std::mt19937 rng(10 + N);
            State start{test_field(N, rng), test_field(N, rng), test_field(N, rng),
                        test_field(N, rng), test_field(N, rng), test_field(N, rng),
                        test_field(N, rng), test_field(N, rng)};
            State want = start, got = start;
            for (int cycle = 0; cycle < 3; cycle++) {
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
}

// ---- Path choice ----

TEST(FastPathChoice, UnavailablePathIsRefusedAndChangesNothing) {
    const FluidPath before = fluid_path_in_use();
    for (FluidPath p : {FLUID_PATH_AVX2, FLUID_PATH_AVX512, FLUID_PATH_WASM128}) {
        if (fluid_path_available(p)) continue;
        EXPECT_FALSE(fluid_use_path(p));
        EXPECT_EQ(fluid_path_in_use(), before);
    }
    EXPECT_TRUE(fluid_path_available(FLUID_PATH_PLAIN));
    EXPECT_TRUE(fluid_path_available(FLUID_PATH_PORTABLE16));
    EXPECT_FALSE(fluid_use_path(static_cast<FluidPath>(7)));
    EXPECT_STREQ(fluid_path_name(static_cast<FluidPath>(7)), "unknown");
}

// Every path has its name in every build, and each vector path is built
// exactly for its targets (PATH_PLACES, which the skip messages quote): a
// path missing from a build it is made for would only show as skipped tests.
TEST(FastPathChoice, EveryPathIsNamedAndBuiltForItsTargets) {
    const char* const names[] = {"plain", "portable16", "avx2", "avx512", "wasm128"};
    for (FluidPath path : FLUID_PATHS) EXPECT_STREQ(fluid_path_name(path), names[path]);
    EXPECT_TRUE(fluid_path_built(FLUID_PATH_PLAIN));
    for (FluidPath path : FLUID_VECTOR_PATHS) {
        const PathPlace* place = path_place(path);
        ASSERT_NE(place, nullptr) << fluid_path_name(path) << " has no place in PATH_PLACES";
        const bool made_here =
            place->built_for == nullptr ||
            (THIS_TARGET != nullptr && std::strcmp(place->built_for, THIS_TARGET) == 0);
        EXPECT_EQ(fluid_path_built(path), made_here) << fluid_path_name(path);
        // A path not built never runs; a built one fails to only for want of
        // a processor feature.
        if (!fluid_path_built(path)) {
            EXPECT_FALSE(fluid_path_available(path)) << fluid_path_name(path);
        } else if (place->needs == nullptr) {
            EXPECT_TRUE(fluid_path_available(path)) << fluid_path_name(path);
        }
    }
    EXPECT_FALSE(fluid_path_built(static_cast<FluidPath>(7)));
}

// The public list is the table's available rows, most preferred first, and
// its names are those the paths are known by everywhere.
TEST(FastPathChoice, PublicListIsTheAvailablePathsBestFirst) {
    std::vector<std::string> want;
    for (FluidPath path : FLUID_PATHS)
        if (fluid_path_available(path)) want.insert(want.begin(), fluid_path_name(path));
    std::vector<std::string> got;
    for (const char* const* name = fluid_path_names(); *name != nullptr; ++name)
        got.push_back(*name);
    EXPECT_EQ(got, want);
}

// The default is the fastest path the processor has, never the plain one:
// the WebAssembly SIMD path where it exists, else the widest.
TEST(FastPathChoice, DefaultIsTheWidestAvailable) {
    const FluidPath widest = fluid_path_available(FLUID_PATH_WASM128)  ? FLUID_PATH_WASM128
                             : fluid_path_available(FLUID_PATH_AVX512) ? FLUID_PATH_AVX512
                             : fluid_path_available(FLUID_PATH_AVX2)   ? FLUID_PATH_AVX2
                                                                       : FLUID_PATH_PORTABLE16;
    EXPECT_EQ(fluid_path_in_use(), widest);
}

// The public name is the calling thread's path: the one it chose, and on a
// new thread the widest, whatever another thread chose.
TEST(FastPathChoice, PublicNameIsTheCallingThreadsPath) {
    SKIP_WITHOUT_THREADS();
    const struct {
        FluidPath path;
        const char* name;
    } cases[] = {
        {FLUID_PATH_PLAIN, "plain"},
        {FLUID_PATH_PORTABLE16, "portable16"},
        {FLUID_PATH_AVX2, "avx2"},
        {FLUID_PATH_AVX512, "avx512"},
        {FLUID_PATH_WASM128, "wasm128"},
    };
    const char* widest = fluid_path_available(FLUID_PATH_WASM128)  ? "wasm128"
                         : fluid_path_available(FLUID_PATH_AVX512) ? "avx512"
                         : fluid_path_available(FLUID_PATH_AVX2)   ? "avx2"
                                                                   : "portable16";
    const FluidPath before = fluid_path_in_use();
    for (const auto& c : cases) {
        if (!fluid_use_path(c.path)) continue;
        EXPECT_STREQ(fluid_path_name(), c.name);
        const char* on_new_thread = nullptr;
        std::thread([&] { on_new_thread = fluid_path_name(); }).join();
        EXPECT_STREQ(on_new_thread, widest) << "while the main thread runs " << c.name;
    }
    fluid_use_path(before);
}

// ---- The record's rule on another thread ----

// A record made on one thread and copied to another steps there as where it
// was made: the plain loops' bits from the same start, with its data applied
// inside the layout there too (the boundary called once per relaxation, not
// after every sweep). Nothing of the rule is kept per thread.
TEST(RuleInTheRecord, CopiedToAnotherThreadStepsTheSameThere) {
    SKIP_WITHOUT_THREADS();
    const int N = 40;
    make_solid_rule(N);
    const FluidSolver record{N, counted_solid_rule, advect_solid, project_solid, &solid_rule_data};
    std::mt19937 rng(15);
    const State start{test_field(N, rng), test_field(N, rng), test_field(N, rng),
                      test_field(N, rng), test_field(N, rng), test_field(N, rng),
                      Field{},            Field{}};
    auto cycles = [](const FluidSolver& solver, State* s) {
        for (int cycle = 0; cycle < 5; cycle++) {
            step_velocity(solver, s->u.data(), s->v.data(), s->us.data(), s->vs.data(), 0.0001f,
                          0.1f);
            step_scalar(solver, s->d.data(), s->ds.data(), s->u.data(), s->v.data(), 0.0002f, 0.1f);
        }
    };
    // Calls of the boundary in one relaxation (after one that a checked
    // build's first check of the record may add to).
    auto calls_in_relaxation = [&](const FluidSolver& solver) {
        Field x = start.d;
        relax_linear(solver, BOUNDARY_VEL_X, x.data(), start.ds.data(), 0.6f, 3.4f);
        counted_calls = 0;
        relax_linear(solver, BOUNDARY_VEL_X, x.data(), start.ds.data(), 0.6f, 3.4f);
        return counted_calls;
    };
    State want = start, here = start, there = start;
    {
        PlainPath plain;
        cycles(record, &want);
    }
    cycles(record, &here);
    const int calls_here = calls_in_relaxation(record);
    int calls_there = -1;
    std::thread other([&, copy = record] {
        cycles(copy, &there);
        calls_there = calls_in_relaxation(copy);
        fluid_release();
    });
    other.join();
    const Field* fields[][3] = {{&want.u, &here.u, &there.u},
                                {&want.v, &here.v, &there.v},
                                {&want.d, &here.d, &there.d}};
    for (const auto& f : fields) {
        EXPECT_SAME_BITS(*f[1], *f[0], "this thread");
        EXPECT_SAME_BITS(*f[2], *f[0], "the other thread");
    }
    EXPECT_EQ(calls_here, 1);
    EXPECT_EQ(calls_there, 1);
}

// ---- Threads ----

// Two threads, each with a solver of its own size, run cycles at the same
// time on their own paths (the widest, and the plain loops as reference,
// chosen per thread) and workspaces; each matches the plain loops bit for bit
// and ends with its own workspace.
TEST(FastPathThreads, TwoSolversAtDifferentNShareNothing) {
    SKIP_WITHOUT_THREADS();
    struct Result {
        bool same = false;
        int reserved = 0;
    };
    auto run = [](int N, FluidPath path, Result* r) {
        std::mt19937 rng(40 + N);
        State start{test_field(N, rng), test_field(N, rng), test_field(N, rng), test_field(N, rng),
                    test_field(N, rng), test_field(N, rng), test_field(N, rng), test_field(N, rng)};
        State want = start, got = start;
        const Config cfg = {"two scalars", PLAIN, false, true};
        if (!fluid_use_path(path)) path = FLUID_PATH_PORTABLE16, fluid_use_path(path);
        for (int cycle = 0; cycle < 20; cycle++) {
            reference_cycle(cfg, N, &want, 0.0001f, 0.0002f, 0.1f);
            run_cycle(cfg, N, &got, 0.0001f, 0.0002f, 0.1f);
        }
        r->same = same_bits(got.u, want.u) && same_bits(got.v, want.v) &&
                  same_bits(got.d, want.d) && same_bits(got.t, want.t);
        r->reserved = fluid_reserved_n();
        fluid_release();
    };
    Result a, b;
    std::thread first(run, 96, FLUID_PATH_AVX512, &a);
    std::thread second(run, 61, FLUID_PATH_PORTABLE16, &b);
    first.join();
    second.join();
    EXPECT_TRUE(a.same);
    EXPECT_TRUE(b.same);
    EXPECT_EQ(a.reserved, 96);
    EXPECT_EQ(b.reserved, 61);
}

}  // namespace
