// A refused allocation at each allocation of every 2D program in turn: the
// frame's six fields, then the program's own arrays (heatflow's two
// temperature fields, dragblock's block mask, windtunnel's obstacle map).
// Every request is still made; the failure is reported once, as "cannot
// allocate data" on standard error after the help text, with nothing else
// written and no crash; start-up from the command line then ends the process
// with status 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "programs/dragblock/dragblock.h"
#include "tests/heatflow/heatflow_fixture.h"
#include "tests/support/malloc_control.h"
#include "tests/support/plain_path.h"
#include "tests/support/program_fixture.h"
#include "tests/windtunnel/tunnel_fixture.h"

namespace {

void reset_block_state() { block = BlockState{}; }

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
std::vector<const void*> heatflow_arrays() {
    std::vector<const void*> a = frame_arrays();
    a.push_back(heat.temperature);
    a.push_back(heat.temperature_src);
    return a;
}
std::vector<const void*> dragblock_arrays() {
    std::vector<const void*> a = frame_arrays();
    a.push_back(block.block_mask);
    return a;
}
std::vector<const void*> windtunnel_arrays() {
    std::vector<const void*> a = frame_arrays();
    a.push_back(tunnel.obstacle_map);
    return a;
}

#define FRAME_ARRAYS "vel_x", "vel_y", "vel_x_src", "vel_y_src", "density", "density_src"
const ProgramArrays PROGRAMS[] = {
    {{&HEATFLOW_VARIANT, "heatflow", reset_heat_state},
     {FRAME_ARRAYS, "temperature", "temperature_src"},
     heatflow_arrays},
    {{&DRAGBLOCK_VARIANT, "dragblock", reset_block_state},
     {FRAME_ARRAYS, "block_mask"},
     dragblock_arrays},
    {{&WINDTUNNEL_VARIANT, "windtunnel", reset_tunnel_state},
     {FRAME_ARRAYS, "obstacle_map"},
     windtunnel_arrays},
};
#undef FRAME_ARRAYS

// One refused allocation: the program and the position of the request.
struct Refusal {
    const ProgramArrays* program;
    int nth;  // 1 = vel_x
};
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.program->program.name << "_" << r.program->names[r.nth - 1];
}

std::vector<Refusal> every_allocation() {
    std::vector<Refusal> all;
    for (const ProgramArrays& p : PROGRAMS)
        for (int k = 1; k <= static_cast<int>(p.names.size()); ++k) all.push_back({&p, k});
    return all;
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
struct SolverStorage {
    const ProgramArrays* program;
    const char* name;
    size_t (*bytes)();
};
size_t workspace_bytes() { return fluid_workspace_bytes(50); }
size_t edge_rule_bytes() {
    return 3 * static_cast<size_t>(edge_rule_capacity(50)) * sizeof(FluidCellRule);
}
const SolverStorage SOLVER_STORAGE[] = {
    {&PROGRAMS[0], "workspace", workspace_bytes},
    {&PROGRAMS[1], "workspace", workspace_bytes},
    {&PROGRAMS[2], "workspace", workspace_bytes},
    {&PROGRAMS[2], "edge_rules", edge_rule_bytes},
};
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

INSTANTIATE_TEST_SUITE_P(EachStore, RefusedSolverStorage, ::testing::ValuesIn(SOLVER_STORAGE),
                         [](const auto& info) {
                             return std::string(info.param.program->program.name) + "_" +
                                    info.param.name;
                         });

INSTANTIATE_TEST_SUITE_P(EachArray, RefusedAllocation, ::testing::ValuesIn(every_allocation()),
                         [](const auto& info) {
                             return std::string(info.param.program->program.name) + "_" +
                                    info.param.program->names[info.param.nth - 1];
                         });

}  // namespace
