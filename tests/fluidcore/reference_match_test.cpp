// The library's routines against the plain reference, bit for bit, on random
// fields: every operation, called through the solver record, for grid sizes
// from the smallest to one that is not a power of two.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/plain_path.h"
#include "tests/support/random_fields.h"

namespace {

const int GRID_SIZES[] = {1, 2, 3, 17, 64, 127};

// Six random fields; an operation uses as many as it needs.
struct Fields {
    std::vector<float> f[6];
};

Fields random_fields(int N, unsigned seed) {
    std::mt19937 rng(seed);
    Fields fs;
    for (auto& f : fs.f) f = random_field(N, rng);
    return fs;
}

// One operation, run either by the library (with its default record) or by
// the reference (with the reference record).
struct Operation {
    const char* name;
    void (*run)(bool reference, int N, Fields& fs);
};
void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

FluidSolver record(bool reference, int N) {
    return reference ? reference_solver(N) : default_solver(N);
}

float* F(Fields& fs, int k) { return fs.f[k].data(); }

const Operation OPERATIONS[] = {
    {"accumulate_source",
     [](bool ref, int N, Fields& fs) {
         (ref ? ref_accumulate_source : accumulate_source)(N, F(fs, 0), F(fs, 1), 0.37f);
     }},
    {"plain_boundary",
     [](bool ref, int N, Fields& fs) {
         for (int mode = 0; mode < 4; mode++)
             (ref ? ref_plain_boundary : plain_boundary)(N, BoundaryMode(mode), F(fs, mode));
     }},
    {"relax_linear",
     [](bool ref, int N, Fields& fs) {
         const FluidSolver s = record(ref, N);
         (ref ? ref_relax_linear : relax_linear)(s, BOUNDARY_VEL_X, F(fs, 0), F(fs, 1), 0.9f, 4.6f);
         (ref ? ref_relax_linear : relax_linear)(s, BOUNDARY_SCALAR, F(fs, 2), F(fs, 3), 1.0f,
                                                 4.0f);
     }},
    {"diffuse_field",
     [](bool ref, int N, Fields& fs) {
         const FluidSolver s = record(ref, N);
         (ref ? ref_diffuse_field : diffuse_field)(s, BOUNDARY_VEL_Y, F(fs, 0), F(fs, 1), 0.003f,
                                                   0.1f);
     }},
    {"advect_field",
     [](bool ref, int N, Fields& fs) {
         const FluidSolver s = record(ref, N);
         for (int mode = 0; mode < 3; mode++)
             s.advect(s, BoundaryMode(mode), F(fs, mode), F(fs, 3), F(fs, 4), F(fs, 5), 0.1f);
     }},
    {"project_velocity",
     [](bool ref, int N, Fields& fs) {
         const FluidSolver s = record(ref, N);
         s.project(s, F(fs, 0), F(fs, 1), F(fs, 2), F(fs, 3));
     }},
    {"step_scalar",
     [](bool ref, int N, Fields& fs) {
         (ref ? ref_step_scalar : step_scalar)(record(ref, N), F(fs, 0), F(fs, 1), F(fs, 2),
                                               F(fs, 3), 0.001f, 0.1f);
     }},
    {"step_velocity",
     [](bool ref, int N, Fields& fs) {
         (ref ? ref_step_velocity : step_velocity)(record(ref, N), F(fs, 0), F(fs, 1), F(fs, 2),
                                                   F(fs, 3), 0.0005f, 0.1f);
     }},
    // The library's steps must reach every replaceable routine through the
    // record: given the reference routines they must give the reference's bits.
    {"step_velocity_through_reference_record",
     [](bool ref, int N, Fields& fs) {
         (ref ? ref_step_velocity : step_velocity)(reference_solver(N), F(fs, 0), F(fs, 1),
                                                   F(fs, 2), F(fs, 3), 0.0005f, 0.1f);
     }},
    {"step_scalar_through_reference_record",
     [](bool ref, int N, Fields& fs) {
         (ref ? ref_step_scalar : step_scalar)(reference_solver(N), F(fs, 0), F(fs, 1), F(fs, 2),
                                               F(fs, 3), 0.001f, 0.1f);
     }},
};

void expect_same(const Fields& want, const Fields& got, int N) {
    for (int k = 0; k < 6; k++) {
        const int at = first_difference(want.f[k], got.f[k]);
        if (at >= 0) {
            ADD_FAILURE() << "field " << k << " differs at cell (" << at % (N + 2) << ", "
                          << at / (N + 2) << "): reference " << want.f[k][at] << ", library "
                          << got.f[k][at];
        }
    }
}

class MatchesReference : public testing::TestWithParam<std::tuple<Operation, int>> {};

TEST_P(MatchesReference, BitForBit) {
    const auto [op, N] = GetParam();
    Fields want = random_fields(N, 1000u + N);
    Fields got = want;
    op.run(true, N, want);
    op.run(false, N, got);
    expect_same(want, got, N);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, MatchesReference,
                         testing::Combine(testing::ValuesIn(OPERATIONS),
                                          testing::ValuesIn(GRID_SIZES)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_N" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Fifty cycles of a whole simulation, so that differences in any step would
// grow and show: one velocity step and one scalar step per cycle, with fresh
// sources each cycle and non-zero viscosity and diffusion.
class FiftyCycles : public testing::TestWithParam<int> {};

TEST_P(FiftyCycles, MatchReference) {
    const int N = GetParam();
    std::mt19937 rng(7u + N);
    Fields want;
    for (int k = 0; k < 3; k++) want.f[k] = random_field(N, rng);
    for (int k = 3; k < 6; k++) want.f[k].assign(field_cells(N), 0.0f);
    Fields got = want;
    const FluidSolver lib = default_solver(N);
    const FluidSolver ref = reference_solver(N);
    for (int cycle = 0; cycle < 50; cycle++) {
        // Sources: a push and some dye in one cell that moves each cycle.
        const int cell = cell_index(N, 1 + cycle % N, 1 + (3 * cycle) % N);
        for (Fields* fs : {&want, &got}) {
            for (int k = 3; k < 6; k++) std::fill(fs->f[k].begin(), fs->f[k].end(), 0.0f);
            fs->f[3][cell] = 5.0f;
            fs->f[4][cell] = -3.0f;
            fs->f[5][cell] = 100.0f;
        }
        ref_step_velocity(ref, F(want, 0), F(want, 1), F(want, 3), F(want, 4), 0.0001f, 0.1f);
        ref_step_scalar(ref, F(want, 2), F(want, 5), F(want, 0), F(want, 1), 0.0002f, 0.1f);
        step_velocity(lib, F(got, 0), F(got, 1), F(got, 3), F(got, 4), 0.0001f, 0.1f);
        step_scalar(lib, F(got, 2), F(got, 5), F(got, 0), F(got, 1), 0.0002f, 0.1f);
        expect_same(want, got, N);
        if (HasFailure()) {
            ADD_FAILURE() << "first difference in cycle " << cycle;
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GridSizes, FiftyCycles, testing::ValuesIn(GRID_SIZES));

}  // namespace

// The outside consumer's run (tests/install) reaches the digest it checks
// against on the plain loops and on every path this processor has.
#include "tests/install/consumer/scenario.h"

namespace {

TEST(ConsumerScenario, EveryPathReachesTheExpectedDigest) {
    for (const char* const* name = fluid_path_names(); *name != nullptr; ++name) {
        PlainPath restore;
        ASSERT_TRUE(fluid_use_path(*name));
        EXPECT_EQ(scenario_digest(), EXPECTED_DIGEST) << *name;
    }
}

}  // namespace
