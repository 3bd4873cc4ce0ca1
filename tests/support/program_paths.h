// A 2D program's cycle on every solver path the processor has, against the
// plain loops: the driver each 2D program's path test includes once and
// instantiates with its own PathProgram. Every cycle starts both from the
// same fields: the program gathers its input and adds its forcing, then it
// runs its own steps through its own solver record twice, once on the plain
// path (every loop plain, its boundary rule called on the field after every
// sweep) and once on the path under test (its rule data applied inside the
// vector layout). Every field
// must agree bit for bit after every cycle. The solid is dragged meanwhile,
// so the rule data is rebuilt the way it is in use.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/plain_path.h"
#include "tests/support/program_fixture.h"

// One source file of a test binary includes this: the fixture, its test and
// the helpers are that file's own.
namespace {

// What differs between the programs.
struct PathProgram {
    ProgramUnderTest program;
    // Fields of the program's own beside the frame's (heatflow's
    // temperatures), compared like them; null where there are fewer.
    const char* extra_names[2];
    float* const* extra[2];
    void (*after_start)();  // settings of the program's own; or null
    // The cell the left button grabs at cycle 4 and drags one cell up and
    // right per cycle, then back; read after start-up.
    void (*grab_cell)(int* i, int* j);
    // At the half way point: the solid has followed the pointer (or null).
    void (*check_moved)(int grab_i);
};

struct Case {
    const PathProgram* program;
    FluidPath path;
    int N;
};

using Field = std::vector<float>;

// The frame's six fields, then the program's own.
struct Fields {
    Field f[8];
};

Field copy_of(const float* x) { return x == nullptr ? Field{} : Field(x, x + field_cells(demo.N)); }

const char* const FIELD_NAMES[6] = {"vel_x",     "vel_y",   "vel_x_src",
                                    "vel_y_src", "density", "density_src"};

// The live fields in Fields' order; null where a program has none.
void live_fields(const PathProgram& p, float* live[8]) {
    float* frame[] = {demo.fields.vel_x,     demo.fields.vel_y,   demo.fields.vel_x_src,
                      demo.fields.vel_y_src, demo.fields.density, demo.fields.density_src};
    for (int k = 0; k < 6; ++k) live[k] = frame[k];
    for (int k = 0; k < 2; ++k) live[6 + k] = p.extra[k] == nullptr ? nullptr : *p.extra[k];
}

Fields snapshot(const PathProgram& p) {
    float* live[8];
    live_fields(p, live);
    Fields f;
    for (int k = 0; k < 8; ++k) f.f[k] = copy_of(live[k]);
    return f;
}

bool same_bits(const Field& a, const float* b) {
    return b == nullptr ? a.empty() : std::memcmp(a.data(), b, a.size() * sizeof(float)) == 0;
}

void put_back(const PathProgram& p, const Fields& f) {
    float* live[8];
    live_fields(p, live);
    for (int k = 0; k < 8; ++k)
        if (live[k] != nullptr) std::memcpy(live[k], f.f[k].data(), f.f[k].size() * sizeof(float));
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
    ProgramPaths() : ProgramTest(GetParam().program->program) {}

    void SetUp() override {
        ProgramTest::SetUp();
        path_before_ = fluid_path_in_use();
        if (!fluid_use_path(GetParam().path)) GTEST_SKIP() << path_skip_reason(GetParam().path);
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
    const PathProgram& p = *c.program;
    StartSettings settings;
    settings.N = c.N;
    settings.diff = 0.0001f;  // a relaxation with a != 0 in every diffusion
    settings.visc = 0.0001f;
    ASSERT_TRUE(start_with_settings(settings));
    if (p.after_start != nullptr) p.after_start();
    int grab_i = 0, grab_j = 0;
    p.grab_cell(&grab_i, &grab_j);
    constexpr int CYCLES = 24;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        if (cycle == 4) press_at(DEMO_LEFT_BUTTON, grab_i, grab_j);
        if (cycle >= 5 && cycle < 20) {
            const int k = cycle < 13 ? cycle - 4 : 20 - cycle;
            point_at(grab_i + k, grab_j + k);
        }
        if (cycle == 20) release_at(DEMO_LEFT_BUTTON, grab_i, grab_j);
        if (cycle == 13 && p.check_moved != nullptr) p.check_moved(grab_i);

        gather_input(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
        demo.variant->before_step(demo.fields.density_src, demo.fields.vel_x_src,
                                  demo.fields.vel_y_src);
        const Fields start = snapshot(p);
        {
            PlainPath plain;
            program_steps();
        }
        const Fields want = snapshot(p);
        put_back(p, start);
        program_steps();

        float* live[8];
        live_fields(p, live);
        const std::string at = "cycle " + std::to_string(cycle);
        for (int k = 0; k < 8; ++k) {
            const char* name = k < 6 ? FIELD_NAMES[k] : p.extra_names[k - 6];
            ASSERT_TRUE(same_bits(want.f[k], live[k])) << at << ": " << (name ? name : "?");
        }
    }
}

// The program on every vector path, at each of its grid sizes.
std::vector<Case> path_cases(const PathProgram& p, std::initializer_list<int> sizes) {
    std::vector<Case> all;
    for (FluidPath path : FLUID_VECTOR_PATHS)
        for (int N : sizes) all.push_back({&p, path, N});
    return all;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.program->program.name << " on the " << fluid_path_name(c.path) << " path, N=" << c.N;
}

std::string path_case_name(const ::testing::TestParamInfo<Case>& info) {
    return fluid_path_name(info.param.path) + ("_N" + std::to_string(info.param.N));
}

}  // namespace
