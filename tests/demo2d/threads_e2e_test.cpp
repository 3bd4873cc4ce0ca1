// VANDREL_THREADS on the real programs. heatflow and windtunnel, run with
// no input, write the same first 300 console lines byte for byte (the help
// text and the per-cycle totals on stdout, the start-up lines on stderr)
// with one thread, two, seven and one per processor (the variable unset).
// The grid is 512, large enough that the solver's loops are cut among the
// threads (from four of them). A value that is no thread count ends each of
// the four programs before any window opens, with one line naming the
// variable and what it takes, and status 2.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fluidcore/fluidcore.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/support/e2e_programs.h"

namespace {

using namespace e2e;
using programs2d::Program2d;

constexpr int LINES = 300;
const std::vector<std::string> ARGS = {"512", "0.1", "0", "0", "5", "100"};

// The first `count` lines of `text` (each with its newline), or all of it
// where it has fewer.
std::string first_lines(const std::string& text, int count) {
    size_t end = 0;
    for (int k = 0; k < count && end != std::string::npos; ++k) {
        end = text.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    return end == std::string::npos ? text : text.substr(0, end);
}

int line_count(const std::string& text) { return count_occurrences(text, "\n"); }

// The console of one run: stdout's first LINES lines and the whole of stderr.
struct Console {
    std::string out, err;
};

class ThreadCountConsole : public testing::TestWithParam<Program2d> {
protected:
    // Runs the program with `environment` until it has written LINES lines
    // on stdout, then ends it with q.
    testing::AssertionResult run(const std::vector<std::string>& environment, Console* console) {
        Program p;
        Window w = 0;
        const Program2d& program = GetParam();
        testing::AssertionResult opened = launch_window(
            x_, p, {.binary = program.bin, .launch = {.args = ARGS, .environment = environment}},
            &w);
        if (!opened) return opened;
        // A cycle of 512 x 512 under software GL takes a tenth of a second
        // or so; under the sanitizers, on two cores beside other tests, it
        // may take a few times as long, hence the wide deadline.
        if (!wait_for_stdout_match(
                p, [](const std::string& out) { return line_count(out) >= LINES; }, 540.0))
            return testing::AssertionFailure()
                   << "only " << line_count(program_stdout(p)) << " lines on stdout";
        testing::AssertionResult ended = key_ends_program(x_, p, XK_q, 0);
        if (!ended) return ended;
        console->out = first_lines(program_stdout(p), LINES);
        console->err = program_stderr(p);
        return testing::AssertionSuccess();
    }
    XServer x_;
};

TEST_P(ThreadCountConsole, EveryCountWritesTheSameLines) {
    ASSERT_TRUE(start_xserver(x_));
    Console one;
    ASSERT_TRUE(run({"VANDREL_THREADS=1"}, &one));
    ASSERT_EQ(line_count(one.out), LINES);
    EXPECT_EQ(one.out.rfind(GetParam().help, 0), 0u) << one.out;
    const struct {
        const char* what;
        std::vector<std::string> environment;
    } others[] = {{"2", {"VANDREL_THREADS=2"}},
                  {"7", {"VANDREL_THREADS=7"}},
                  {"unset", {"VANDREL_THREADS"}}};
    for (const auto& other : others) {
        SCOPED_TRACE(std::string("VANDREL_THREADS ") + other.what);
        Console got;
        ASSERT_TRUE(run(other.environment, &got));
        EXPECT_EQ(got.out, one.out);
        EXPECT_EQ(got.err, one.err);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ThreadCountConsole,
                         testing::Values(programs2d::heatflow(), programs2d::windtunnel()),
                         [](const testing::TestParamInfo<Program2d>& info) {
                             return std::string(info.param.name);
                         });

// ---- Values that are no thread count ----

struct Refused {
    const char* name;
    const char* value;
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

const Refused REFUSED[] = {
    {"empty", ""},           {"word", "many"},          {"negative", "-1"},
    {"plus", "+2"},          {"space_before", " 2"},    {"space_after", "2 "},
    {"fraction", "1.5"},     {"hex", "0x4"},            {"above_the_largest", "257"},
    {"overlong", "99999999999999999999999"},
};

struct ProgramBin {
    const char* name;
    const char* bin;
};

void PrintTo(const ProgramBin& p, std::ostream* os) { *os << p.name; }

const ProgramBin PROGRAMS[] = {{"heatflow", HEATFLOW_BIN},
                               {"dragblock", DRAGBLOCK_BIN},
                               {"windtunnel", WINDTUNNEL_BIN},
                               {"plumeview", PLUMEVIEW_BIN}};

using RefusedCase = std::tuple<ProgramBin, Refused>;

class ThreadCountRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(ThreadCountRefused, OneLineAndStatusTwoBeforeAnyWindow) {
    const ProgramBin& program = std::get<0>(GetParam());
    const Refused& refused = std::get<1>(GetParam());
    static_assert(FLUID_MAX_THREADS == 256, "the table's largest count");
    XServer x;
    ASSERT_TRUE(start_xserver(x));
    ASSERT_TRUE(programs2d::watch_window_creation(x));
    Program p;
    ASSERT_TRUE(launch_program(
        p, x, program.bin, {.environment = {std::string("VANDREL_THREADS=") + refused.value}}));
    EXPECT_TRUE(ends_with_status(p, 2));
    EXPECT_EQ(program_stderr(p), std::string(program.bin) + ": VANDREL_THREADS='" + refused.value +
                                     "' is not a thread count: it takes a whole number from 0 "
                                     "(one thread per processor) to 256\n");
    EXPECT_EQ(program_stdout(p), "");
    EXPECT_EQ(programs2d::windows_created(x), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, ThreadCountRefused,
                         testing::Combine(testing::ValuesIn(PROGRAMS), testing::ValuesIn(REFUSED)),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
