// Each 2D program's cycle on every solver path the processor has, against
// the plain loops. Every cycle starts both from the same fields: the program
// gathers its input and adds its forcing, then it runs its own steps through
// its own solver record twice, once on the plain path (every loop plain, its
// boundary rule called on the field after every sweep) and once on the path
// under test (its rule data applied inside the vector layout). Every field
// must agree bit for bit after every cycle. The solid is dragged meanwhile,
// so the rule data is rebuilt the way it is in use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "programs/dragblock/dragblock.h"
#include "programs/heatflow/heatflow.h"
#include "programs/windtunnel/windtunnel.h"
#include "tests/support/plain_path.h"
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

using Field = std::vector<float>;

struct Fields {
    Field u, v, us, vs, d, ds, t, ts;
};

Field copy_of(const float* x) { return x == nullptr ? Field{} : Field(x, x + field_cells(demo.N)); }

Fields snapshot() {
    return {copy_of(demo.fields.vel_x),     copy_of(demo.fields.vel_y),
            copy_of(demo.fields.vel_x_src), copy_of(demo.fields.vel_y_src),
            copy_of(demo.fields.density),   copy_of(demo.fields.density_src),
            copy_of(heat.temperature),      copy_of(heat.temperature_src)};
}

bool same_bits(const Field& a, const float* b) {
    return b == nullptr ? a.empty() : std::memcmp(a.data(), b, a.size() * sizeof(float)) == 0;
}

void put_back(const Fields& f) {
    float* live[] = {demo.fields.vel_x,     demo.fields.vel_y,   demo.fields.vel_x_src,
                     demo.fields.vel_y_src, demo.fields.density, demo.fields.density_src,
                     heat.temperature,      heat.temperature_src};
    const Field* kept[] = {&f.u, &f.v, &f.us, &f.vs, &f.d, &f.ds, &f.t, &f.ts};
    for (int k = 0; k < 8; ++k)
        if (live[k] != nullptr)
            std::memcpy(live[k], kept[k]->data(), kept[k]->size() * sizeof(float));
}

// The program's steps of one cycle, as its idle cycle runs them.
void program_steps() {
    testing::internal::CaptureStdout();
    step_velocity(demo.solver, demo.fields.vel_x, demo.fields.vel_y, demo.fields.vel_x_src,
                  demo.fields.vel_y_src, demo.visc, demo.dt);
    demo.variant->scalar_step(demo.solver, demo.fields.density, demo.fields.density_src,
                              demo.fields.vel_x, demo.fields.vel_y, demo.diff, demo.dt);
    testing::internal::GetCapturedStdout();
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
    FluidPath path_before_ = FLUID_PATH_PLAIN;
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

        gather_input(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
        demo.variant->before_step(demo.fields.density_src, demo.fields.vel_x_src,
                                  demo.fields.vel_y_src);
        const Fields start = snapshot();
        {
            PlainPath plain;
            program_steps();
        }
        const Fields want = snapshot();
        put_back(start);
        program_steps();

        const std::string at = "cycle " + std::to_string(cycle);
        ASSERT_TRUE(same_bits(want.u, demo.fields.vel_x)) << at << ": vel_x";
        ASSERT_TRUE(same_bits(want.v, demo.fields.vel_y)) << at << ": vel_y";
        ASSERT_TRUE(same_bits(want.us, demo.fields.vel_x_src)) << at << ": vel_x_src";
        ASSERT_TRUE(same_bits(want.vs, demo.fields.vel_y_src)) << at << ": vel_y_src";
        ASSERT_TRUE(same_bits(want.d, demo.fields.density)) << at << ": density";
        ASSERT_TRUE(same_bits(want.ds, demo.fields.density_src)) << at << ": density_src";
        ASSERT_TRUE(same_bits(want.t, heat.temperature)) << at << ": temperature";
        ASSERT_TRUE(same_bits(want.ts, heat.temperature_src)) << at << ": temperature_src";
    }
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (FluidPath path : {FLUID_PATH_PORTABLE16, FLUID_PATH_AVX2, FLUID_PATH_AVX512}) {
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
