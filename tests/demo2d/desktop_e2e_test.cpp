// End-to-end tests of the 2D frame against what a desktop does around it:
// the window unmapped and mapped again, destroyed from outside, a release
// happening while it is hidden, quick clicks, the programs started with
// standard output or error closed, and the X server ending under them.
//
// heatflow and windtunnel print one line per cycle, so a test sees cycles
// run or stop by those lines; heatflow's first number, sumd1, is the
// density total once the cycle's source is added.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"

namespace {

using namespace e2e;

struct Cycling {
    const char* name;
    const char* bin;
    const char* line_head;  // how each cycle's console line starts
};
void PrintTo(const Cycling& c, std::ostream* os) { *os << c.name; }

const Cycling HEATFLOW = {"heatflow", HEATFLOW_BIN, "sumd1="};
const Cycling WINDTUNNEL = {"windtunnel", WINDTUNNEL_BIN, "sum_dens1="};

int lines_seen(const Program& p, const char* head) {
    return count_occurrences(program_stdout(p), head);
}

bool wait_lines(const Program& p, const char* head, int more) {
    const int target = lines_seen(p, head) + more;
    return wait_for_stdout_match(
        p, [&](const std::string& out) { return count_occurrences(out, head) >= target; },
        kE2eTimeout);
}

// Waits until no new line has come for `quiet` seconds: the cycles have
// stopped. A running program prints thousands of lines a second.
bool wait_until_quiet(const Program& p, const char* head, double quiet) {
    int last = lines_seen(p, head);
    auto since = std::chrono::steady_clock::now();
    return wait_until(
        [&] {
            const int now = lines_seen(p, head);
            const auto t = std::chrono::steady_clock::now();
            if (now != last) {
                last = now;
                since = t;
                return false;
            }
            return std::chrono::duration<double>(t - since).count() >= quiet;
        },
        kE2eTimeout);
}

void pause_for(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// sumd1 of heatflow's last complete line; -1 if there is none yet.
double last_density_total(const Program& p) {
    const std::string out = program_stdout(p);
    const size_t end = out.rfind('\n');
    if (end == std::string::npos) return -1.0;
    const size_t at = out.rfind("sumd1=", end);
    if (at == std::string::npos) return -1.0;
    return std::strtod(out.c_str() + at + 6, nullptr);
}

class DesktopWindow : public WindowTest {
protected:
    testing::AssertionResult launch(const char* bin) { return open({.binary = bin}); }

    // Puts the window back and gives it the keyboard again.
    void map_again() {
        ASSERT_TRUE(map_window(x_, w_));
        WindowGeometry g;
        ASSERT_TRUE(wait_for_geometry(
            x_, w_, [](const WindowGeometry& geo) { return geo.viewable; }, kE2eTimeout, &g));
        ASSERT_TRUE(focus_window(x_, w_));
    }
};

// ---- a hidden window runs no cycles ----

class HiddenTest : public DesktopWindow, public ::testing::WithParamInterface<Cycling> {};

TEST_P(HiddenTest, UnmappedWindowStopsTheCyclesAndMappingResumesThem) {
    const Cycling& c = GetParam();
    ASSERT_TRUE(launch(c.bin));
    ASSERT_TRUE(wait_lines(p_, c.line_head, 20));

    ASSERT_TRUE(unmap_window(x_, w_));
    ASSERT_TRUE(wait_until_quiet(p_, c.line_head, 2.0)) << "the cycles go on while hidden";
    const int stopped_at = lines_seen(p_, c.line_head);
    pause_for(2.0);
    EXPECT_EQ(lines_seen(p_, c.line_head), stopped_at);
    ASSERT_FALSE(program_exited(p_));

    ASSERT_NO_FATAL_FAILURE(map_again());
    ASSERT_TRUE(wait_lines(p_, c.line_head, 20)) << "the cycles did not resume";
    EXPECT_TRUE(key_ends(XK_q, 0));
}

INSTANTIATE_TEST_SUITE_P(Programs, HiddenTest, ::testing::Values(HEATFLOW, WINDTUNNEL),
                         [](const ::testing::TestParamInfo<Cycling>& info) {
                             return std::string(info.param.name);
                         });

// ---- a release the window never sees ----

// Window pixel of the centre of heatflow's cell (32, 38) with N = 64: calm,
// and off the initial lattice.
constexpr int POUR_X = 8 * 32 - 4;
constexpr int POUR_Y = 512 - (8 * 38 - 4);

// Waits for `cycles` more cycles and returns how much the density total grew.
double growth_over(const Program& p, int cycles) {
    const double before = last_density_total(p);
    if (!wait_lines(p, "sumd1=", cycles)) return -1e9;
    return last_density_total(p) - before;
}

// A right button held pours source * dt = 10 per cycle.
constexpr double POUR_PER_CYCLE = 10.0;

TEST_F(DesktopWindow, ReleaseWhileHiddenLeavesNoButtonHeld) {
    ASSERT_TRUE(launch(HEATFLOW_BIN));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, POUR_X, POUR_Y));
    ASSERT_TRUE(press_button(x_, 3));
    ASSERT_TRUE(wait_lines(p_, "sumd1=", 5));
    EXPECT_GT(growth_over(p_, 20), 10 * POUR_PER_CYCLE);  // pouring

    ASSERT_TRUE(unmap_window(x_, w_));
    ASSERT_TRUE(release_button(x_, 3));
    ASSERT_NO_FATAL_FAILURE(map_again());
    ASSERT_TRUE(wait_lines(p_, "sumd1=", 5));
    EXPECT_LT(growth_over(p_, 50), POUR_PER_CYCLE) << "dye still pours";
    EXPECT_TRUE(key_ends(XK_q, 0));
}

// ---- quick clicks ----

TEST_F(DesktopWindow, QuickRightClicksPourAtThePointerCell) {
    ASSERT_TRUE(launch(HEATFLOW_BIN));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, POUR_X, POUR_Y));
    ASSERT_TRUE(wait_lines(p_, "sumd1=", 5));
    Image before;
    ASSERT_TRUE(capture_window(x_, w_, &before));
    const Rect spot = {POUR_X - 6, POUR_Y - 6, 13, 13};
    ASSERT_EQ(count_pixels(before, spot, [](Rgb c) { return c.r > 60; }), 0);

    const double total = last_density_total(p_);
    for (int n = 0; n < 5; ++n) {
        ASSERT_TRUE(press_button(x_, 3));
        ASSERT_TRUE(release_button(x_, 3));
    }
    // Clicks between the same two cycles count once; at least one counts.
    ASSERT_TRUE(wait_lines(p_, "sumd1=", 5));
    EXPECT_GT(last_density_total(p_) - total, 0.5 * POUR_PER_CYCLE);
    EXPECT_TRUE(shows(
        [&](const Image& img) {
            return count_pixels(img, spot, [](Rgb c) { return c.r > 60; }) > 0;
        },
        "dye at the clicked cell"));
    EXPECT_TRUE(key_ends(XK_q, 0));
}

// ---- closed standard streams ----

struct Closed {
    const char* name;
    const char* bin;
    std::vector<int> fds;
};
void PrintTo(const Closed& c, std::ostream* os) { *os << c.name; }

class ClosedStreamTest : public DesktopWindow, public ::testing::WithParamInterface<Closed> {};

// Without arguments: the settings line goes to standard error, the help text
// to standard output, and the window must open all the same.
TEST_P(ClosedStreamTest, OpensTheWindowAndQuits) {
    const Closed& c = GetParam();
    ASSERT_TRUE(open({.binary = c.bin, .launch = {.closed_fds = c.fds}}));
    EXPECT_TRUE(key_ends(XK_q, 0));
}

INSTANTIATE_TEST_SUITE_P(Programs, ClosedStreamTest,
                         ::testing::Values(Closed{"heatflow_stdout", HEATFLOW_BIN, {1}},
                                           Closed{"heatflow_stderr", HEATFLOW_BIN, {2}},
                                           Closed{"heatflow_both", HEATFLOW_BIN, {1, 2}},
                                           Closed{"dragblock_stdout", DRAGBLOCK_BIN, {1}},
                                           Closed{"dragblock_stderr", DRAGBLOCK_BIN, {2}},
                                           Closed{"dragblock_both", DRAGBLOCK_BIN, {1, 2}},
                                           Closed{"windtunnel_stdout", WINDTUNNEL_BIN, {1}},
                                           Closed{"windtunnel_stderr", WINDTUNNEL_BIN, {2}},
                                           Closed{"windtunnel_both", WINDTUNNEL_BIN, {1, 2}}),
                         [](const ::testing::TestParamInfo<Closed>& info) {
                             return std::string(info.param.name);
                         });

// ---- a window destroyed from outside ----

bool anything_drawn(const Image& img) {
    return count_pixels(img, {0, 0, img.width, img.height},
                        [](Rgb c) { return c.r > 12 || c.g > 12 || c.b > 12; }) > 0;
}

constexpr const char* DESTROYED = "the window was destroyed\n";

// Each program, run after run in one server: the window drawn, then
// destroyed as `xdotool windowclose` does; the program must end with status
// 1 and say so in one line, whether a failed request or the window's
// unmapping reaches it first. The race this hunts was lost about one run in
// eight.
TEST(DestroyedWindow, EndsTheProgramWithStatus1EveryTime) {
    constexpr int RUNS = 20;
    XServer x;
    ASSERT_TRUE(start_xserver(x));
    for (int run = 0; run < RUNS; ++run) {
        for (const char* bin : {HEATFLOW_BIN, DRAGBLOCK_BIN, WINDTUNNEL_BIN}) {
            SCOPED_TRACE(std::string(bin) + " run " + std::to_string(run));
            Program p;
            Window w = 0;
            ASSERT_TRUE(launch_window(x, p, {.binary = bin}, &w));
            ASSERT_TRUE(window_shows(x, w, anything_drawn, "a first frame"));
            // The settings line came before: only what follows counts.
            const size_t before = program_stderr(p).size();
            ASSERT_TRUE(destroy_window(x, w));
            ASSERT_TRUE(ends_with_status(p, 1));
            EXPECT_TRUE(wrote_one_line(p, before, DESTROYED));
        }
    }
}

// Hidden first, so no cycle runs that could stumble on the missing window.
TEST_F(DesktopWindow, WindowDestroyedWhileHiddenEndsTheProgramWithStatus1) {
    ASSERT_TRUE(launch(HEATFLOW_BIN));
    ASSERT_TRUE(wait_lines(p_, "sumd1=", 5));
    ASSERT_TRUE(unmap_window(x_, w_));
    ASSERT_TRUE(wait_until_quiet(p_, "sumd1=", 1.0));
    const size_t before = program_stderr(p_).size();
    ASSERT_TRUE(destroy_window(x_, w_));
    EXPECT_TRUE(ends_with_status(p_, 1));
    EXPECT_TRUE(wrote_one_line(p_, before, DESTROYED));
}

// ---- the X server lost ----

struct LostServer {
    const char* name;
    const char* bin;
    int signal;  // SIGTERM: the server shuts down; SIGKILL: it crashes
};
void PrintTo(const LostServer& c, std::ostream* os) { *os << c.name; }

class LostServerTest : public ::testing::TestWithParam<LostServer> {};

// The server gone under a running program: it must end with status 1 and
// one line, the one Xlib's own handler writes, and nothing more from the
// libraries' teardown on the dead connection.
TEST_P(LostServerTest, EndsTheProgramWithOneLineAndStatus1) {
    const LostServer& c = GetParam();
    // In this order, so that the program ends before the server.
    XServer x;
    Program p;
    Window w = 0;
    ASSERT_TRUE(open_window(x, p, {.binary = c.bin}, &w));
    ASSERT_TRUE(window_shows(x, w, anything_drawn, "a first frame"));
    const std::string line =
        "X connection to " + x.display_name + " broken (explicit kill or server shutdown).\n";
    // The start-up lines came before: only what follows counts.
    const size_t before = program_stderr(p).size();
    ASSERT_TRUE(end_xserver(x, c.signal));
    ASSERT_TRUE(ends_with_status(p, 1));
    EXPECT_TRUE(wrote_one_line(p, before, line.c_str()));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LostServerTest,
    ::testing::Values(LostServer{"heatflow_shutdown", HEATFLOW_BIN, SIGTERM},
                      LostServer{"heatflow_crash", HEATFLOW_BIN, SIGKILL},
                      LostServer{"dragblock_shutdown", DRAGBLOCK_BIN, SIGTERM},
                      LostServer{"dragblock_crash", DRAGBLOCK_BIN, SIGKILL},
                      LostServer{"windtunnel_shutdown", WINDTUNNEL_BIN, SIGTERM},
                      LostServer{"windtunnel_crash", WINDTUNNEL_BIN, SIGKILL}),
    [](const ::testing::TestParamInfo<LostServer>& info) { return std::string(info.param.name); });

}  // namespace
