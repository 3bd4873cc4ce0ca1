// The steps every end-to-end test of a windowed program takes, on top of the
// harness: start a private X server, launch the binary, find its window by
// title and give it the keyboard; wait for a picture and keep the last
// screenshot when it does not come; end the program with a key and check its
// exit status.
//
// Each step returns a testing::AssertionResult whose failure message says
// what was missing (with the program's output where that explains it), so
// the caller decides how hard it fails: ASSERT_TRUE to stop the test,
// EXPECT_TRUE to go on. A picture that does not come is saved as
// <suite>_<test>.ppm in the current directory ('/' in parameterised names
// becomes '_'); the message names the file.
//
// WindowTest is the fixture for tests of one program in one server: it
// holds the server, the program and its window, and the destructors end
// both whatever way the test leaves.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/e2e/harness.h"

namespace e2e {

// What to start: the binary and its options, the title of the window it
// opens and the X server it runs in.
struct WindowRun {
    std::string binary;
    LaunchOptions launch = {};
    std::string title = "Vandrel";
    XServerOptions server = {};
};

// Launches run.binary on the running server `x` (run.server is not used),
// waits for its viewable window titled run.title and focuses it; the window
// goes to *w.
testing::AssertionResult launch_window(const XServer& x, Program& p, const WindowRun& run,
                                       Window* w);

// Starts the server of run.server in `x`, then launch_window.
testing::AssertionResult open_window(XServer& x, Program& p, const WindowRun& run, Window* w);

// Waits up to kE2eTimeout for a screenshot of `w` for which `done` holds.
// On failure the last screenshot is saved (see above) and the message says
// "no picture with <what>". The last screenshot goes to *last (may be null).
testing::AssertionResult window_shows(const XServer& x, Window w,
                                      const std::function<bool(const Image&)>& done,
                                      const std::string& what, Image* last = nullptr);

// Waits for the program to end and checks that it ended through
// exit(status); the message shows how it ended and its stderr.
testing::AssertionResult ends_with_status(Program& p, int status);

// What the program wrote on stderr from byte `from` on (the length of its
// stderr at some earlier point) is exactly one line, and `line` (with its
// newline) when that is not null.
testing::AssertionResult wrote_one_line(const Program& p, size_t from, const char* line = nullptr);

// Taps `key` (the program's window must have the focus), then
// ends_with_status.
testing::AssertionResult key_ends_program(const XServer& x, Program& p, KeySym key, int status);

// The screen's video mode is width x height (Xorg with the dummy driver).
testing::AssertionResult screen_mode_is(const XServer& x, int width, int height);

class WindowTest : public ::testing::Test {
protected:
    testing::AssertionResult open(const WindowRun& run) { return open_window(x_, p_, run, &w_); }
    // window_shows on the program's window.
    testing::AssertionResult shows(const std::function<bool(const Image&)>& done,
                                   const std::string& what, Image* last = nullptr) {
        return window_shows(x_, w_, done, what, last);
    }
    testing::AssertionResult key_ends(KeySym key, int status) {
        return key_ends_program(x_, p_, key, status);
    }

    // Declared in this order so that the program ends before its server.
    XServer x_;
    Program p_;
    Window w_ = 0;
};

}  // namespace e2e
