// A window manager that is gone does not stop a program from starting: the
// driver the frame's and plumeview's end-to-end tests include once and
// instantiate with their Case. The root window's _NET_SUPPORTING_WM_CHECK
// is left naming a window that no longer exists, as a window manager ended
// by a signal leaves it, in two ways: a window of the test's own named there
// and destroyed, and openbox ended by SIGTERM. The program opens its window,
// draws, writes nothing but its usual lines and ends with status 0 on its
// quit key.
//
// While GLUT starts, the programs take over GLUT's complaints (to let the
// one about that read pass): every other complaint must read as GLUT's own,
// "freeglut (PROGRAM): TEXT", and end the program with status 1, stale
// property or not.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"

// One source file of a test binary includes this: the fixture, its tests and
// the helpers are that file's own.
namespace {

using namespace e2e;

struct Case {
    const char* name;
    const char* bin;
    const char* title;
    const char* usual_stderr;        // what the program writes there when it starts
    std::function<bool(Rgb)> drawn;  // a pixel the program's first pictures have
    int drawn_pixels;                // at least this many of them
    KeySym quit;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string stale_case_name(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}

class StaleWindowManager : public ::testing::TestWithParam<Case> {
protected:
    // The program started on the server with the stale property: it opens its
    // window, draws, and ends with status 0 on its key, writing only its
    // usual lines.
    void starts_and_quits() {
        const Case& c = GetParam();
        ASSERT_TRUE(launch_program(p_, x_, c.bin));
        Window w = 0;
        if (!find_window(x_, c.title, kE2eTimeout, &w)) {
            ExitInfo ended;
            const bool gone = wait_for_exit(p_, 5.0, &ended);
            FAIL() << "no window; " << (gone ? describe_exit(ended) : "still running")
                   << ", stderr:\n"
                   << program_stderr(p_);
        }
        ASSERT_TRUE(focus_window(x_, w));
        const Rect whole = {0, 0, 4096, 4096};
        EXPECT_TRUE(window_shows(
            x_, w,
            [&](const Image& img) { return count_pixels(img, whole, c.drawn) >= c.drawn_pixels; },
            std::string(c.name) + "'s first picture"));
        EXPECT_TRUE(key_ends_program(x_, p_, c.quit, 0));
        EXPECT_EQ(program_stderr(p_), c.usual_stderr);
    }

    // Declared in this order so that the programs end before the server.
    XServer x_;
    Program wm_;
    Program p_;
};

TEST_P(StaleWindowManager, StartsWhereTheCheckWindowWasDestroyed) {
    ASSERT_TRUE(start_xserver(x_));
    Window gone = 0;
    ASSERT_TRUE(leave_stale_wm_check(x_, &gone));
    starts_and_quits();
}

// As the property was seen: openbox up, then ended by SIGTERM, which leaves
// the root naming its check window, gone with its connection.
TEST_P(StaleWindowManager, StartsAfterOpenboxWasEndedBySigterm) {
    ASSERT_TRUE(start_xserver(x_));
    ASSERT_TRUE(start_window_manager(x_, wm_));
    Window check = 0;
    ASSERT_TRUE(wait_until([&] { return wm_check_window(x_, &check) && window_exists(x_, check); },
                           kE2eTimeout))
        << "openbox named no check window";
    ASSERT_EQ(kill(wm_.pid, SIGTERM), 0);
    ExitInfo ended;
    ASSERT_TRUE(wait_for_exit(wm_, kE2eTimeout, &ended));
    ASSERT_TRUE(wait_until([&] { return !window_exists(x_, check); }, kE2eTimeout))
        << "openbox's check window stayed";
    Window named = 0;
    ASSERT_TRUE(wm_check_window(x_, &named));
    ASSERT_EQ(named, check) << "openbox took its property with it: nothing stale to start past";
    starts_and_quits();
}

// GLUT's complaints at start-up, each with the status 1 it ends with.
struct Complaint {
    std::vector<std::string> args;
    const char* text;  // after "freeglut (PROGRAM): "
};

const Complaint COMPLAINTS[] = {
    {{"-display"}, "-display parameter must be followed by display name"},
    {{"-geometry"}, "-geometry parameter must be followed by window geometry settings"},
    // A display nobody serves: no socket of that number.
    {{"-display", ":65001"}, "failed to open display ':65001'"},
};

TEST_P(StaleWindowManager, GlutsOtherComplaintsStillEndItInGlutsWords) {
    const Case& c = GetParam();
    ASSERT_TRUE(start_xserver(x_));
    Window gone = 0;
    ASSERT_TRUE(leave_stale_wm_check(x_, &gone));
    for (const Complaint& complaint : COMPLAINTS) {
        SCOPED_TRACE(complaint.text);
        Program p;
        ASSERT_TRUE(launch_program(p, x_, c.bin, {.args = complaint.args}));
        EXPECT_TRUE(ends_with_status(p, 1));
        EXPECT_EQ(program_stderr(p),
                  "freeglut (" + std::string(c.bin) + "): " + complaint.text + "\n");
        EXPECT_EQ(program_stdout(p), "");
    }
}

}  // namespace
