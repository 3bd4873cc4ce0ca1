// A failed allocation at process level on a real 2D program, the driver each
// 2D program's end-to-end reliability test includes once and instantiates
// with its program and grid sizes (refused_start_cases): the help text, then
// "cannot allocate data" once on stderr, status 1, and no window is ever
// created.
//
// The normal build caps the address space at 1 GiB. With N = 20000 a field
// is 1.6 GB and none fits; with N = 10000 it is 400 MB, so the first fields
// are granted and the later ones refused, and the report must still come
// once, after all of them (and the program's own arrays) were asked for.
// Under AddressSanitizer an address-space cap breaks the sanitizer's own
// start-up, so its allocator is capped instead (256 MB per allocation,
// returning null): there every field is refused.
//
// plumeview does not use it: its grid is fixed at 64 (17 KB a field), so no
// address-space cap separates its six small blocks from what the loader and
// the C++ runtime need before main; its refused allocations are covered by
// its unit test under a refusing allocator.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/support/e2e_programs.h"

// One source file of a test binary includes this: the fixture, its test and
// the helpers are that file's own.
namespace {

using namespace e2e;
using programs2d::Program2d;

using RefusedStart = std::tuple<Program2d, std::string>;  // program, N

class AllocationTest : public testing::TestWithParam<RefusedStart> {};

TEST_P(AllocationTest, ReportsOnceAndEndsWithStatus1BeforeAnyWindow) {
    const Program2d& program = std::get<0>(GetParam());
    LaunchOptions options{.args = {std::get<1>(GetParam()), "0.1", "0", "0", "5", "100"}};
    if (built_with_asan())
        options.asan_options = "allocator_may_return_null=1:max_allocation_size_mb=256";
    else
        options.address_space_limit = 1ull << 30;

    XServer x;
    ASSERT_TRUE(start_xserver(x));
    ASSERT_TRUE(programs2d::watch_window_creation(x));
    Program p;
    ASSERT_TRUE(launch_program(p, x, program.bin, options));
    EXPECT_TRUE(ends_with_status(p, 1));
    EXPECT_EQ(program_stdout(p), program.help);
    const std::string err = program_stderr(p);
    EXPECT_EQ(count_occurrences(err, "cannot allocate data\n"), 1) << err;
    // The sanitizer may add warnings of its own about the refused sizes.
    if (!built_with_asan()) {
        EXPECT_EQ(err, "cannot allocate data\n");
    }
    EXPECT_EQ(programs2d::windows_created(x), 0);
}

// The program at N = 20000 (no field fits) and N = 10000 (the first fit).
auto refused_start_cases(const Program2d& program) {
    return testing::Combine(testing::Values(program),
                            testing::Values(std::string("20000"), std::string("10000")));
}

std::string refused_start_name(const testing::TestParamInfo<RefusedStart>& info) {
    return std::string(std::get<0>(info.param).name) + "_n_" + std::get<1>(info.param);
}

}  // namespace
