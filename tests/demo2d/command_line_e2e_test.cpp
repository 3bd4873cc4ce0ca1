// Extreme command lines on the real 2D programs (heatflow, dragblock,
// windtunnel), one table for all three. Each row changes one of the six
// numbers `N dt diff visc force source` of an ordinary command line and says
// what must happen:
//
// - RUNS: the window opens, a left drag and a right press at its middle
//   push and pour, a few cycles pass (totals lines on stdout for heatflow
//   and windtunnel, a drawn frame for dragblock), q ends the program with
//   status 0, and nothing is written to stderr.
// - REFUSED: the usage text alone on stderr, nothing on stdout, status 1,
//   and no window is ever created.
//
// The outcome follows from how the frame reads its numbers: N with strtol
// (an overlong number saturates, trailing text is ignored, text that is no
// number reads 0), refused outside 1..FLUID_MAX_N; the five floats with
// atof, saturated to +-inf where they leave the float range, and never
// refused. No crash, hang or read outside the grid is allowed in either
// case; the sanitizer build runs the same table on its instrumented
// binaries. N = 1000 is slow under software GL (a cycle and its frame of a
// million quads take about a second, several under the sanitizers), so its
// rows wait for two cycles only.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "demo2d/demo2d.h"
#include "tests/demo2d/console_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/support/e2e_programs.h"

namespace {

using namespace e2e;
using programs2d::Program2d;
// The frame's colour record and the screen's: here Rgb is the screen's.
using e2e::Rgb;

enum class Outcome { RUNS, REFUSED };

// The ordinary command line each row changes one number of.
const std::vector<std::string> BASE = {"64", "0.1", "0", "0", "5", "100"};
enum Slot { N_SLOT, DT, DIFF, VISC, FORCE, SOURCE };

struct Line {
    const char* name;
    Slot slot;
    const char* value;
    Outcome outcome;
};

void PrintTo(const Line& line, std::ostream* os) { *os << line.name; }

const Line LINES[] = {
    // N: small grids where the programs' own geometry thins out (windtunnel's
    // emitters below 8 rows, dragblock's block at cells 20..29 partly off the
    // grid below 29, windtunnel's obstacle gone below 40), and a large one.
    {"n_1", N_SLOT, "1", Outcome::RUNS},
    {"n_2", N_SLOT, "2", Outcome::RUNS},
    {"n_7", N_SLOT, "7", Outcome::RUNS},
    {"n_8", N_SLOT, "8", Outcome::RUNS},
    {"n_27", N_SLOT, "27", Outcome::RUNS},
    {"n_28", N_SLOT, "28", Outcome::RUNS},
    {"n_39", N_SLOT, "39", Outcome::RUNS},
    {"n_40", N_SLOT, "40", Outcome::RUNS},
    {"n_1000", N_SLOT, "1000", Outcome::RUNS},
    // strtol stops at the first non-digit: "64x" is 64.
    {"n_64x", N_SLOT, "64x", Outcome::RUNS},
    {"n_0", N_SLOT, "0", Outcome::REFUSED},
    {"n_minus_5", N_SLOT, "-5", Outcome::REFUSED},
    {"n_int_max", N_SLOT, "2147483647", Outcome::REFUSED},
    // Beyond long: strtol saturates to LONG_MAX.
    {"n_twenty_digits", N_SLOT, "99999999999999999999", Outcome::REFUSED},
    {"n_abc", N_SLOT, "abc", Outcome::REFUSED},
    // dt: none stops the program; zero freezes it, the rest make the fields
    // huge, infinite or NaN, which every cell index must survive.
    {"dt_0", DT, "0", Outcome::RUNS},
    {"dt_minus_1", DT, "-1", Outcome::RUNS},
    {"dt_1e30", DT, "1e30", Outcome::RUNS},
    {"dt_nan", DT, "nan", Outcome::RUNS},
    {"dt_inf", DT, "inf", Outcome::RUNS},
    {"dt_minus_inf", DT, "-inf", Outcome::RUNS},
    // Beyond the float range: saturates to -inf rather than converting.
    {"dt_minus_1e39", DT, "-1e39", Outcome::RUNS},
    {"diff_negative", DIFF, "-1", Outcome::RUNS},
    {"visc_negative", VISC, "-1", Outcome::RUNS},
    // force and source reach the fields through the drag and the press.
    {"force_1e38", FORCE, "1e38", Outcome::RUNS},
    {"force_minus_1e38", FORCE, "-1e38", Outcome::RUNS},
    {"force_1e39", FORCE, "1e39", Outcome::RUNS},
    {"source_1e38", SOURCE, "1e38", Outcome::RUNS},
    {"source_minus_1e38", SOURCE, "-1e38", Outcome::RUNS},
};

using Case = std::tuple<Program2d, Line>;

std::string case_name(const testing::TestParamInfo<Case>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

bool lit(Rgb c) { return c.r > 12 || c.g > 12 || c.b > 12; }

constexpr int MIDDLE = DEMO_WINDOW_SIZE / 2;

// A left drag from the middle to the right, then the right button held at
// the middle (released by the caller).
testing::AssertionResult push_and_pour(const XServer& x, Window w) {
    if (!move_pointer_in_window(x, w, MIDDLE, MIDDLE) || !press_button(x, 1))
        return testing::AssertionFailure() << "cannot press the left button";
    for (int step = 1; step <= 4; ++step)
        if (!move_pointer_in_window(x, w, MIDDLE + 10 * step, MIDDLE - 5 * step))
            return testing::AssertionFailure() << "cannot move the pointer";
    if (!release_button(x, 1) || !move_pointer_in_window(x, w, MIDDLE, MIDDLE) ||
        !press_button(x, 3))
        return testing::AssertionFailure() << "cannot press the right button";
    return testing::AssertionSuccess();
}

class CommandLineTest : public testing::TestWithParam<Case> {
protected:
    XServer x_;
    Program p_;
};

TEST_P(CommandLineTest, RunsOrIsRefusedWithTheUsageText) {
    const Program2d& program = std::get<0>(GetParam());
    const Line& line = std::get<1>(GetParam());
    std::vector<std::string> args = BASE;
    args[line.slot] = line.value;

    ASSERT_TRUE(start_xserver(x_));
    ASSERT_TRUE(programs2d::watch_window_creation(x_));
    if (line.outcome == Outcome::REFUSED) {
        ASSERT_TRUE(launch_program(p_, x_, program.bin, {.args = args}));
        EXPECT_TRUE(ends_with_status(p_, 1));
        EXPECT_EQ(program_stderr(p_), usage_for(program.bin));
        EXPECT_EQ(program_stdout(p_), "");
        EXPECT_EQ(programs2d::windows_created(x_), 0);
        return;
    }

    Window w = 0;
    ASSERT_TRUE(launch_window(x_, p_, {.binary = program.bin, .launch = {.args = args}}, &w));
    EXPECT_GE(programs2d::windows_created(x_), 1);  // the watch sees windows
    const int before = programs2d::cycles_seen(p_, program);
    ASSERT_TRUE(push_and_pour(x_, w));
    if (program.cycle_marker != nullptr) {
        const int cycles = line.slot == N_SLOT && std::string(line.value) == "1000" ? 2 : 5;
        EXPECT_TRUE(programs2d::wait_cycles_since(p_, program, before, cycles, kE2eTimeout))
            << "cycles seen: " << programs2d::cycles_seen(p_, program) - before;
    } else {
        // The buffers start black: anything lit was drawn by the program
        // (the block's overlay, or the dye poured at the middle).
        EXPECT_TRUE(window_shows(
            x_, w,
            [](const Image& img) {
                return count_pixels(img, {0, 0, img.width, img.height}, lit) > 0;
            },
            "a drawn frame"));
    }
    ASSERT_TRUE(release_button(x_, 3));
    ASSERT_TRUE(key_ends_program(x_, p_, XK_q, 0));
    EXPECT_EQ(program_stdout(p_).rfind(program.help, 0), 0u) << program_stdout(p_);
    EXPECT_EQ(program_stderr(p_), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLineTest,
                         testing::Combine(testing::Values(programs2d::heatflow(),
                                                          programs2d::dragblock(),
                                                          programs2d::windtunnel()),
                                          testing::ValuesIn(LINES)),
                         case_name);

}  // namespace
