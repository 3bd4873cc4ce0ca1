// Each 2D program's cycle on every solver path the processor has, against
// the plain reference. Every cycle starts both from the same fields: the
// program gathers its input and adds its forcing, then it runs its steps
// through its own solver record (the fast path, with the rule descriptions it
// registers), while the reference runs the same steps loop for loop with the
// program's own boundary rule called after every sweep. Every field must
// agree bit for bit after every cycle. The solid is dragged meanwhile, so the
// descriptions are rebuilt the way they are in use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fluidcore/fast_path.h"
#include "programs/dragblock/dragblock.h"
#include "programs/heatflow/heatflow.h"
#include "programs/windtunnel/windtunnel.h"
#include "tests/reference/reference.h"
#include "tests/support/program_fixture.h"

namespace {

enum Program { HEATFLOW, DRAGBLOCK, WINDTUNNEL };

struct Case {
    Program program;
    FluidPath path;
    int N;
};

void reset_heat() { heat = HeatState{}; }
void reset_block() { block = BlockState{nullptr, 20, 20}; }
void reset_tunnel() { tunnel = TunnelState{}; }

ProgramUnderTest under_test(Program p) {
    switch (p) {
        case HEATFLOW: return {&HEATFLOW_VARIANT, "heatflow", reset_heat};
        case DRAGBLOCK: return {&DRAGBLOCK_VARIANT, "dragblock", reset_block};
        default: return {&WINDTUNNEL_VARIANT, "windtunnel", reset_tunnel};
    }
}

// The reference's masked routines over the tunnel's map.
void ref_advect_tunnel(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                       const float* u, const float* v, float dt) {
    ref_advect_masked(solver, mode, d, d0, u, v, dt, tunnel.obstacle_map);
}
void ref_project_tunnel(const FluidSolver& solver, float* u, float* v, float* p, float* div) {
    ref_project_masked(solver, u, v, p, div, tunnel.obstacle_map);
}

using Field = std::vector<float>;

struct Fields {
    Field u, v, us, vs, d, ds, t, ts;
};

Field copy_of(const float* x) { return x == nullptr ? Field{} : Field(x, x + field_cells(demo.N)); }

Fields snapshot() {
    return {copy_of(demo.vel_x),       copy_of(demo.vel_y),          copy_of(demo.vel_x_src),
            copy_of(demo.vel_y_src),   copy_of(demo.density),        copy_of(demo.density_src),
            copy_of(heat.temperature), copy_of(heat.temperature_src)};
}

bool same_bits(const Field& a, const float* b) {
    return b == nullptr ? a.empty() : std::memcmp(a.data(), b, a.size() * sizeof(float)) == 0;
}

// The steps of one cycle, written with the plain reference.
void reference_steps(Program program, Fields* f) {
    const int N = demo.N;
    const float dt = demo.dt;
    FluidSolver ref = reference_solver(N);
    ref.boundary = demo.solver.boundary;
    if (program == WINDTUNNEL) ref.advect = ref_advect_tunnel, ref.project = ref_project_tunnel;
    ref_step_velocity(ref, f->u.data(), f->v.data(), f->us.data(), f->vs.data(), demo.visc, dt);
    if (program != HEATFLOW) {
        ref_step_scalar(ref, f->d.data(), f->ds.data(), f->u.data(), f->v.data(), demo.diff, dt);
        return;
    }
    ref_accumulate_source(N, f->d.data(), f->ds.data(), dt);
    ref_diffuse_field(ref, BOUNDARY_SCALAR, f->ds.data(), f->d.data(), demo.diff, dt);
    ref_advect_field(ref, BOUNDARY_SCALAR, f->d.data(), f->ds.data(), f->u.data(), f->v.data(), dt);
    ref_accumulate_source(N, f->t.data(), f->ts.data(), dt);
    const float temp_dt = TEMP_DT_SCALE * dt;
    ref_diffuse_field(ref, BOUNDARY_SCALAR, f->ts.data(), f->t.data(), heat.temp_diff, temp_dt);
    ref_advect_field(ref, BOUNDARY_SCALAR, f->t.data(), f->ts.data(), f->u.data(), f->v.data(), dt);
}

class ProgramPaths : public ProgramTest, public ::testing::WithParamInterface<Case> {
protected:
    ProgramPaths() : ProgramTest(under_test(GetParam().program)) {}

    void SetUp() override {
        ProgramTest::SetUp();
        path_before_ = fluid_path_in_use();
        if (!fluid_use_path(GetParam().path))
            GTEST_SKIP() << fluid_path_name(GetParam().path) << " is not available here";
    }
    void TearDown() override {
        fluid_use_path(path_before_);
        ProgramTest::TearDown();
    }

private:
    FluidPath path_before_ = FLUID_PATH_SCALAR;
};

TEST_P(ProgramPaths, EveryCycleMatchesTheReference) {
    const Case c = GetParam();
    StartSettings settings;
    settings.N = c.N;
    settings.diff = 0.0001f;  // a relaxation with a != 0 in every diffusion
    settings.visc = 0.0001f;
    ASSERT_TRUE(start_with_settings(settings));
    if (c.program == HEATFLOW) heat.temp_diff = TEMP_DIFF_DEFAULT;
    // Grab the solid and drag it one cell up and right per cycle, then back.
    const int grab_i = c.program == DRAGBLOCK ? 24 : tunnel.obstacle_center_x;
    const int grab_j = c.program == DRAGBLOCK ? 24 : tunnel.obstacle_center_y;
    constexpr int CYCLES = 24;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        if (cycle == 4) press_at(DEMO_LEFT_BUTTON, grab_i, grab_j);
        if (cycle >= 5 && cycle < 20) {
            const int k = cycle < 13 ? cycle - 4 : 20 - cycle;
            point_at(grab_i + k, grab_j + k);
        }
        if (cycle == 20) release_at(DEMO_LEFT_BUTTON, grab_i, grab_j);
        if (cycle == 13) {
            // Half way: the solid has followed the pointer up and right.
            if (c.program == DRAGBLOCK) {
                EXPECT_GT(block.block_x, 20) << "the block did not move";
            }
            if (c.program == WINDTUNNEL) {
                EXPECT_GT(tunnel.obstacle_center_x, grab_i) << "the obstacle did not move";
            }
        }

        gather_input(demo.density_src, demo.vel_x_src, demo.vel_y_src);
        demo.variant->before_step(demo.density_src, demo.vel_x_src, demo.vel_y_src);
        Fields want = snapshot();
        testing::internal::CaptureStdout();
        step_velocity(demo.solver, demo.vel_x, demo.vel_y, demo.vel_x_src, demo.vel_y_src,
                      demo.visc, demo.dt);
        demo.variant->scalar_step(demo.solver, demo.density, demo.density_src, demo.vel_x,
                                  demo.vel_y, demo.diff, demo.dt);
        testing::internal::GetCapturedStdout();
        reference_steps(c.program, &want);

        const std::string at = "cycle " + std::to_string(cycle);
        ASSERT_TRUE(same_bits(want.u, demo.vel_x)) << at << ": vel_x";
        ASSERT_TRUE(same_bits(want.v, demo.vel_y)) << at << ": vel_y";
        ASSERT_TRUE(same_bits(want.us, demo.vel_x_src)) << at << ": vel_x_src";
        ASSERT_TRUE(same_bits(want.vs, demo.vel_y_src)) << at << ": vel_y_src";
        ASSERT_TRUE(same_bits(want.d, demo.density)) << at << ": density";
        ASSERT_TRUE(same_bits(want.ds, demo.density_src)) << at << ": density_src";
        ASSERT_TRUE(same_bits(want.t, heat.temperature)) << at << ": temperature";
        ASSERT_TRUE(same_bits(want.ts, heat.temperature_src)) << at << ": temperature_src";
    }
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (FluidPath path :
         {FLUID_PATH_SCALAR, FLUID_PATH_AVX2, FLUID_PATH_AVX512, FLUID_PATH_EMULATED16}) {
        for (int N : {37, 64}) all.push_back({HEATFLOW, path, N});
        for (int N : {41, 64}) all.push_back({DRAGBLOCK, path, N});
        for (int N : {64, 128}) all.push_back({WINDTUNNEL, path, N});
    }
    return all;
}

const char* program_name(Program program) {
    const char* names[] = {"heatflow", "dragblock", "windtunnel"};
    return names[program];
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << program_name(c.program) << " on the " << fluid_path_name(c.path) << " path, N=" << c.N;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(program_name(info.param.program)) + "_" + fluid_path_name(info.param.path) +
           "_N" + std::to_string(info.param.N);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, ProgramPaths, ::testing::ValuesIn(cases()), case_name);

}  // namespace
