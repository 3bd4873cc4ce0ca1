// A failed allocation at process level on each real 2D program: the help
// text, then "cannot allocate data" once on stderr, status 1, and no window
// is ever created.
//
// The normal build caps the address space at 1 GiB. With N = 20000 a field
// is 1.6 GB and none fits; with N = 10000 it is 400 MB, so the first fields
// are granted and the later ones refused, and the report must still come
// once, after all of them (and the program's own arrays) were asked for.
// Under AddressSanitizer an address-space cap breaks the sanitizer's own
// start-up, so its allocator is capped instead (256 MB per allocation,
// returning null): there every field is refused.
//
// plumeview is not here: its grid is fixed at 64 (17 KB a field), so no
// address-space cap separates its six small blocks from what the loader and
// the C++ runtime need before main; its refused allocations are covered by
// its unit test under a refusing allocator.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/reliability_e2e/support.h"

namespace {

using namespace e2e;
using reliability::Program2d;

using Case = std::tuple<Program2d, std::string>;  // program, N

class AllocationTest : public testing::TestWithParam<Case> {};

TEST_P(AllocationTest, ReportsOnceAndEndsWithStatus1BeforeAnyWindow) {
    const Program2d& program = std::get<0>(GetParam());
    LaunchOptions options{.args = {std::get<1>(GetParam()), "0.1", "0", "0", "5", "100"}};
    if (built_with_asan())
        options.asan_options = "allocator_may_return_null=1:max_allocation_size_mb=256";
    else
        options.address_space_limit = 1ull << 30;

    XServer x;
    ASSERT_TRUE(start_xserver(x));
    ASSERT_TRUE(reliability::watch_window_creation(x));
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
    EXPECT_EQ(reliability::windows_created(x), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, AllocationTest,
                         testing::Combine(testing::Values(reliability::heatflow(),
                                                          reliability::dragblock(),
                                                          reliability::windtunnel()),
                                          testing::Values(std::string("20000"), std::string("10000"))),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param).name) + "_n_" +
                                    std::get<1>(info.param);
                         });

}  // namespace
