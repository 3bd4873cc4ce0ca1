// The record as the one form of an obstacle: a cell map in the record masks
// advect_field and project_velocity (and every step through them) exactly
// as the explicit masked routines do, and a null boundary beside a rule
// gives apply_rule's bits everywhere a boundary runs. Each record is checked
// on every path this machine has, the plain loops included, against the
// form with wrapper routines on the plain loops. Also: the explicit masked
// routines keep their argument's map, and records of four or five members
// keep their meaning.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/fluidcore/test_rules.h"
#include "tests/support/random_fields.h"

namespace {

// The record's members, first the four it always had, in order.
static_assert(offsetof(FluidSolver, N) == 0);
static_assert(offsetof(FluidSolver, boundary) < offsetof(FluidSolver, advect));
static_assert(offsetof(FluidSolver, advect) < offsetof(FluidSolver, project));
static_assert(offsetof(FluidSolver, project) < offsetof(FluidSolver, rule));
static_assert(offsetof(FluidSolver, rule) < offsetof(FluidSolver, fluid_map));

// The cell rules fluid_build_obstacle_rule makes from the test map, behind
// the closed box's walls: the recipe the example and windtunnel use.
std::vector<FluidCellRule> recipe_cells;
FluidRule recipe_rule;

void make_recipe_rule(int N) {
    recipe_rule = FLUID_PLAIN_RULE;
    recipe_cells.assign(
        std::max<std::size_t>(1, fluid_obstacle_rule_capacity(N, test_solid_map.data())),
        FluidCellRule{});
    ASSERT_TRUE(fluid_build_obstacle_rule(N, test_solid_map.data(), recipe_cells.data(),
                                          recipe_cells.size(), &recipe_rule));
}
void recipe_boundary(int N, BoundaryMode mode, float* x) { apply_rule(recipe_rule, N, mode, x); }

// A record of the one-record form, and the same configuration written with
// wrapper routines and a boundary function, which runs as the reference on
// the plain loops.
struct RecordCase {
    const char* name;
    FluidSolver (*record)(int N);
    FluidSolver (*wrapped)(int N);
};

const int* map() { return test_solid_map.data(); }

const RecordCase RECORD_CASES[] = {
    {"map and rule, no boundary",
     [](int N) {
         return FluidSolver{N, nullptr, advect_field, project_velocity, &solid_rule_data, map()};
     },
     [](int N) {
         return FluidSolver{N, solid_rule, advect_solid, project_solid, &solid_rule_data};
     }},
    {"map and rule with its boundary",
     [](int N) {
         return FluidSolver{N, solid_rule, advect_field, project_velocity, &solid_rule_data, map()};
     },
     [](int N) {
         return FluidSolver{N, solid_rule, advect_solid, project_solid, &solid_rule_data};
     }},
    {"map and the obstacle recipe, no boundary",
     [](int N) {
         return FluidSolver{N, nullptr, advect_field, project_velocity, &recipe_rule, map()};
     },
     [](int N) {
         return FluidSolver{N, recipe_boundary, advect_solid, project_solid, &recipe_rule};
     }},
    {"map beside a boundary that is not data",
     [](int N) {
         return FluidSolver{N, opaque_rule, advect_field, project_velocity, nullptr, map()};
     },
     [](int N) {
         return FluidSolver{N, opaque_rule, advect_solid, project_solid};
     }},
    {"walls-only rule, no boundary",
     [](int N) {
         return FluidSolver{N, nullptr, advect_field, project_velocity, &walls_rule_data};
     },
     [](int N) {
         return FluidSolver{N, walls_rule, advect_field, project_velocity, &walls_rule_data};
     }},
    {"closed box as data, no boundary",
     [](int N) {
         return FluidSolver{N, nullptr, advect_field, project_velocity, &FLUID_PLAIN_RULE};
     },
     [](int N) { return default_solver(N); }},
};

// Every path this build has and this processor runs, the plain loops first.
std::vector<FluidPath> paths_here() {
    std::vector<FluidPath> here;
    for (FluidPath path : FLUID_PATHS)
        if (fluid_path_available(path)) here.push_back(path);
    return here;
}

class RecordForm : public ::testing::TestWithParam<FluidPath> {
protected:
    void SetUp() override {
        saved = fluid_path_in_use();
        ASSERT_TRUE(fluid_use_path(GetParam()));
    }
    void TearDown() override {
        fluid_use_path(saved);
        fluid_release();
    }
    FluidPath saved = FLUID_PATH_PLAIN;
};

INSTANTIATE_TEST_SUITE_P(PathsHere, RecordForm, ::testing::ValuesIn(paths_here()),
                         [](const ::testing::TestParamInfo<FluidPath>& info) {
                             return std::string(fluid_path_name(info.param));
                         });

// Grid sizes of every kind of band and stream for the vector paths; even and
// odd N put the test map inside the grid or on its bottom wall.
const int RECORD_N[] = {1, 3, 4, 8, 12, 17, 31, 64, 65, 128};

void prepare(int N) {
    make_solid_rule(N);
    make_walls_rule(N);
    make_recipe_rule(N);
}

#define EXPECT_SAME(got, want, what) EXPECT_TRUE(same_bits(got, want)) << (what)

// Each routine the record reaches on its own: the relaxation and the
// diffusion in every mode, the advection in every mode and the projection.
TEST_P(RecordForm, EachRoutineGivesTheWrappedBits) {
    std::mt19937 rng(31);
    for (int N : RECORD_N) {
        prepare(N);
        const Field x = test_field(N, rng), x0 = test_field(N, rng);
        Field u = test_field(N, rng, 2.0f), v = test_field(N, rng, 2.0f);
        const Field p = test_field(N, rng), div = test_field(N, rng);
        for (const RecordCase& c : RECORD_CASES) {
            const FluidSolver record = c.record(N), wrapped = c.wrapped(N);
            const std::string at = std::string(c.name) + ", N=" + std::to_string(N);
            for (BoundaryMode mode : {BOUNDARY_SCALAR, BOUNDARY_VEL_X, BOUNDARY_VEL_Y}) {
                const std::string in = at + ", mode " + std::to_string(mode);
                Field want = x, got = x;
                ref_relax_linear(wrapped, mode, want.data(), x0.data(), 0.37f, 1 + 4 * 0.37f);
                relax_linear(record, mode, got.data(), x0.data(), 0.37f, 1 + 4 * 0.37f);
                EXPECT_SAME(got, want, in + ": relax_linear");
                want = x, got = x;
                ref_diffuse_field(wrapped, mode, want.data(), x0.data(), 0.001f, 0.1f);
                diffuse_field(record, mode, got.data(), x0.data(), 0.001f, 0.1f);
                EXPECT_SAME(got, want, in + ": diffuse_field");
                want = x, got = x;
                {
                    PlainPath plain;
                    wrapped.advect(wrapped, mode, want.data(), x0.data(), u.data(), v.data(), 0.1f);
                }
                advect_field(record, mode, got.data(), x0.data(), u.data(), v.data(), 0.1f);
                EXPECT_SAME(got, want, in + ": advect_field");
            }
            Field wu = u, wv = v, wp = p, wd = div, gu = u, gv = v, gp = p, gd = div;
            {
                PlainPath plain;
                wrapped.project(wrapped, wu.data(), wv.data(), wp.data(), wd.data());
            }
            project_velocity(record, gu.data(), gv.data(), gp.data(), gd.data());
            EXPECT_SAME(gu, wu, at + ": project_velocity u");
            EXPECT_SAME(gv, wv, at + ": project_velocity v");
            EXPECT_SAME(gp, wp, at + ": project_velocity p");
            EXPECT_SAME(gd, wd, at + ": project_velocity div");
        }
    }
}

// The steps that call them: cycles of step_velocity, step_scalar and
// carry_scalar (diffusing over another time than it advects).
TEST_P(RecordForm, CyclesGiveTheWrappedBits) {
    for (int N : {7, 16, 64, 127}) {
        prepare(N);
        std::mt19937 rng(40 + N);
        const State start{test_field(N, rng), test_field(N, rng), test_field(N, rng),
                          test_field(N, rng), test_field(N, rng), test_field(N, rng),
                          test_field(N, rng), test_field(N, rng)};
        auto cycles = [N](const FluidSolver& s, State* f) {
            for (int cycle = 0; cycle < 3; cycle++) {
                step_velocity(s, f->u.data(), f->v.data(), f->us.data(), f->vs.data(), 0.0001f,
                              0.1f);
                step_scalar(s, f->d.data(), f->ds.data(), f->u.data(), f->v.data(), 0.0002f, 0.1f);
                accumulate_source(N, f->t.data(), f->ts.data(), 0.1f);
                carry_scalar(s, f->t.data(), f->ts.data(), f->u.data(), f->v.data(), 0.0002f, 1.0f,
                             0.1f);
            }
        };
        for (const RecordCase& c : RECORD_CASES) {
            State want = start, got = start;
            {
                PlainPath plain;
                cycles(c.wrapped(N), &want);
            }
            cycles(c.record(N), &got);
            const std::string at = std::string(c.name) + ", N=" + std::to_string(N);
            EXPECT_SAME(got.u, want.u, at + ": u");
            EXPECT_SAME(got.v, want.v, at + ": v");
            EXPECT_SAME(got.us, want.us, at + ": u_src");
            EXPECT_SAME(got.vs, want.vs, at + ": v_src");
            EXPECT_SAME(got.d, want.d, at + ": density");
            EXPECT_SAME(got.t, want.t, at + ": carried scalar");
        }
    }
}

// The explicit masked routines take their argument's map, whatever the
// record's: another map, or none (every cell fluid).
TEST_P(RecordForm, MaskedRoutinesKeepTheirArgumentsMap) {
    const int N = 33;
    make_solid_map(N);
    std::vector<int> other(field_cells(N), 0);
    for (int i = 20; i <= 24; i++)
        for (int j = 5; j <= 9; j++) other[cell_index(N, i, j)] = 1;
    std::mt19937 rng(50);
    const Field d0 = test_field(N, rng), u = test_field(N, rng), v = test_field(N, rng),
                p = test_field(N, rng), div = test_field(N, rng);
    const FluidSolver with_map{N, plain_boundary, advect_field, project_velocity, nullptr, map()};
    const FluidSolver without = default_solver(N);
    for (const int* argument :
         {static_cast<const int*>(other.data()), static_cast<const int*>(nullptr)}) {
        const std::string at = argument ? "another map" : "no map";
        Field want = d0, got = d0;
        advect_masked_field(without, BOUNDARY_VEL_X, want.data(), d0.data(), u.data(), v.data(),
                            0.1f, argument);
        advect_masked_field(with_map, BOUNDARY_VEL_X, got.data(), d0.data(), u.data(), v.data(),
                            0.1f, argument);
        EXPECT_SAME(got, want, at + ": advect_masked_field");
        Field wu = u, wv = v, wp = p, wd = div, gu = u, gv = v, gp = p, gd = div;
        project_masked_velocity(without, wu.data(), wv.data(), wp.data(), wd.data(), argument);
        project_masked_velocity(with_map, gu.data(), gv.data(), gp.data(), gd.data(), argument);
        EXPECT_SAME(gu, wu, at + ": project_masked_velocity u");
        EXPECT_SAME(gp, wp, at + ": project_masked_velocity p");
    }
}

// A record with a map projects in the masked operand order, (difference * N)
// * 0.5, which rounds apart from the plain 0.5 * N * difference where the
// product overflows: with an all-fluid map the record gives the masked
// projection's bits, not the plain one's. A boundary that holds the
// pressure's left and right walls at -1.5e38 and 1.5e38 makes its
// differences about 2e38, which overflow when multiplied by N = 2 first.
void huge_pressure_walls(int N, BoundaryMode mode, float* x) {
    plain_boundary(N, mode, x);
    if (mode == BOUNDARY_SCALAR)
        for (int j = 1; j <= N; j++)
            x[cell_index(N, 0, j)] = -1.5e38f, x[cell_index(N, N + 1, j)] = 1.5e38f;
}

TEST(RecordMap, ProjectsInTheMaskedOrder) {
    const int N = 2;
    const std::vector<int> all_fluid(field_cells(N), 0);
    const FluidSolver plain{N, huge_pressure_walls, advect_field, project_velocity};
    const FluidSolver record{N,       huge_pressure_walls, advect_field, project_velocity,
                             nullptr, all_fluid.data()};
    std::mt19937 rng(51);
    const Field u = test_field(N, rng), v = test_field(N, rng), p = test_field(N, rng),
                div = test_field(N, rng);
    Field mu = u, mv = v, mp = p, md = div, ru = u, rv = v, rp = p, rd = div;
    Field pu = u, pv = v, pp = p, pd = div;
    project_masked_velocity(plain, mu.data(), mv.data(), mp.data(), md.data(), all_fluid.data());
    project_velocity(record, ru.data(), rv.data(), rp.data(), rd.data());
    project_velocity(plain, pu.data(), pv.data(), pp.data(), pd.data());
    EXPECT_SAME(ru, mu, "u as the masked projection");
    EXPECT_SAME(rv, mv, "v as the masked projection");
    EXPECT_FALSE(same_bits(pu, mu)) << "the two orders should round apart here";
}

// Records of four and five members: the members left out are null, and
// default_solver is the five-member closed box.
TEST(RecordMembers, FourAndFiveMemberRecordsKeepTheirMeaning) {
    const FluidSolver four = {8, plain_boundary, advect_field, project_velocity};
    EXPECT_EQ(four.rule, nullptr);
    EXPECT_EQ(four.fluid_map, nullptr);
    const FluidSolver five = {8, solid_rule, advect_field, project_velocity, &solid_rule_data};
    EXPECT_EQ(five.rule, &solid_rule_data);
    EXPECT_EQ(five.fluid_map, nullptr);
    const FluidSolver d = default_solver(8);
    EXPECT_EQ(d.N, 8);
    EXPECT_EQ(d.boundary, &plain_boundary);
    EXPECT_EQ(d.advect, &advect_field);
    EXPECT_EQ(d.project, &project_velocity);
    EXPECT_EQ(d.rule, nullptr);
    EXPECT_EQ(d.fluid_map, nullptr);
}

}  // namespace
