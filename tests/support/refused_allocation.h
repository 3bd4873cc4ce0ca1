// A refused allocation at each allocation of a 2D program, the driver each
// 2D program's refusal test includes once and instantiates with its own
// ProgramArrays: the frame's six fields, then the program's own arrays
// (heatflow's two temperature fields, dragblock's block mask, windtunnel's
// obstacle map), and the solver's own storage it asks for at start-up.
// Every request is still made; the failure is reported once, as "cannot
// allocate data" on standard error after the help text, with nothing else
// written and no crash; start-up from the command line then ends the process
// with status 1.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/malloc_control.h"
#include "tests/support/plain_path.h"
#include "tests/support/program_fixture.h"

// One source file of a test binary includes this: the fixtures, their tests
// and the helpers are that file's own.
namespace {

// Every array is (N+2)^2 four-byte values; N = 50 gives a size nothing else
// in the binary asks for.
const std::vector<std::string> SETTINGS = {"50", "0.1", "0", "0", "5", "100"};
constexpr size_t ARRAY_BYTES = 52 * 52 * 4;

struct ProgramArrays {
    ProgramUnderTest program;
    std::vector<const char*> names;  // in allocation order
    std::vector<const void*> (*arrays)();
};

std::vector<const void*> frame_arrays() {
    return {demo.fields.vel_x,     demo.fields.vel_y,   demo.fields.vel_x_src,
            demo.fields.vel_y_src, demo.fields.density, demo.fields.density_src};
}
// The frame's arrays' names, in allocation order, to start a program's list.
#define FRAME_ARRAY_NAMES "vel_x", "vel_y", "vel_x_src", "vel_y_src", "density", "density_src"

// One refused allocation: the program and the position of the request.
struct Refusal {
    const ProgramArrays* program;
    int nth;  // 1 = vel_x
};
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.program->program.name << "_" << r.program->names[r.nth - 1];
}

std::vector<Refusal> every_allocation(const ProgramArrays& p) {
    std::vector<Refusal> all;
    for (int k = 1; k <= static_cast<int>(p.names.size()); ++k) all.push_back({&p, k});
    return all;
}

std::string refusal_name(const ::testing::TestParamInfo<Refusal>& info) {
    return std::string(info.param.program->program.name) + "_" +
           info.param.program->names[info.param.nth - 1];
}

class RefusedAllocation : public ProgramTest, public ::testing::WithParamInterface<Refusal> {
protected:
    RefusedAllocation() : ProgramTest(GetParam().program->program) {}
    void TearDown() override {
        clear_allocation_failure();
        ProgramTest::TearDown();
    }
};

TEST_P(RefusedAllocation, IsReportedOnceAfterTheHelpTextAndStartUpFails) {
    const Refusal& r = GetParam();
    testing::internal::CaptureStdout();
    write_help_text();
    const std::string help = testing::internal::GetCapturedStdout();

    fail_allocation(ARRAY_BYTES, r.nth);
    EXPECT_FALSE(start_with_arguments(SETTINGS));
    EXPECT_EQ(allocation_failure_pending(), 0) << "the refused request was never made";
    EXPECT_EQ(start_errors, "cannot allocate data\n");
    EXPECT_EQ(start_output, help);
    // Every other request was made and granted; tear-down frees them.
    const std::vector<const void*> arrays = r.program->arrays();
    ASSERT_EQ(arrays.size(), r.program->names.size());
    for (size_t k = 0; k < arrays.size(); ++k)
        EXPECT_EQ(arrays[k] == nullptr, static_cast<int>(k) + 1 == r.nth) << r.program->names[k];
}

TEST_P(RefusedAllocation, EndsStartUpFromTheCommandLineWithStatusOne) {
    std::vector<std::string> words{GetParam().program->program.name};
    words.insert(words.end(), SETTINGS.begin(), SETTINGS.end());
    Args args(words);
    EXPECT_EXIT(
        {
            fail_allocation(ARRAY_BYTES, GetParam().nth);
            // The help text is not what this checks.
            if (std::freopen("/dev/null", "w", stdout) == nullptr) std::exit(2);
            start_from_command_line(args.argc(), args.data());
        },
        testing::ExitedWithCode(1), "^cannot allocate data\n$");
}

// The solver's own storage the programs ask for at start-up: the
// relaxation's workspace (every program, after its arrays) and windtunnel's
// edge-rule lists (with its map). Refused, each fails start-up like a field.
// A program lists its own.
struct SolverStorage {
    const ProgramArrays* program;
    const char* name;
    size_t (*bytes)();
};
size_t workspace_bytes() { return fluid_workspace_bytes(50); }
void PrintTo(const SolverStorage& s, std::ostream* os) {
    *os << s.program->program.name << "_" << s.name;
}

class RefusedSolverStorage : public ProgramTest,
                             public ::testing::WithParamInterface<SolverStorage> {
protected:
    RefusedSolverStorage() : ProgramTest(GetParam().program->program) {}
    void TearDown() override {
        clear_allocation_failure();
        ProgramTest::TearDown();
    }
};

TEST_P(RefusedSolverStorage, IsReportedOnceAndStartUpFails) {
    fail_allocation(GetParam().bytes(), 1);
    EXPECT_FALSE(start_with_arguments(SETTINGS));
    EXPECT_EQ(allocation_failure_pending(), 0) << "the refused request was never made";
    EXPECT_EQ(start_errors, "cannot allocate data\n");
}

std::string storage_name(const ::testing::TestParamInfo<SolverStorage>& info) {
    return std::string(info.param.program->program.name) + "_" + info.param.name;
}

}  // namespace
