// The usual end-to-end test steps: open a program's window, wait for a
// picture, end the program.
#include "tests/e2e/window_fixture.h"

#include <algorithm>

namespace e2e {

namespace {

// What the program said, for failure messages.
std::string program_output(const Program& p) {
    return "\nstdout:\n" + program_stdout(p) + "\nstderr:\n" + program_stderr(p);
}

// <suite>_<test>.ppm for the running test.
std::string screenshot_name() {
    // Outside a running test there is no test info, and the name falls back to "e2e.ppm".
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "_" + test->name() : "e2e";
    // A slash would be taken as a directory separator: suite "Modes/Win" with test "Opens/0" gives
    // "Modes_Win_Opens_0.ppm". Two failures within one test get the same name.
    std::replace(name.begin(), name.end(), '/', '_');
    return name + ".ppm";
}

}  // namespace

// The steps depend on their order: find_window fills *w, which focus_window then reads. A failure
// at a later step does not end the program here; it stays with the caller's `p`.
testing::AssertionResult launch_window(const XServer& x, Program& p, const WindowRun& run,
                                       Window* w) {
    if (!launch_program(p, x, run.binary, run.launch))
        return testing::AssertionFailure() << "cannot launch " << run.binary;
    if (!find_window(x, run.title, kE2eTimeout, w))
        return testing::AssertionFailure() << "no window titled \"" << run.title << "\" from "
                                           << run.binary << program_output(p);
    if (!focus_window(x, *w)) return testing::AssertionFailure() << "cannot focus the window";
    return testing::AssertionSuccess();
}

testing::AssertionResult open_window(XServer& x, Program& p, const WindowRun& run, Window* w) {
    // When the server does not start, nothing is launched and *w keeps its value.
    if (!start_xserver(x, run.server)) return testing::AssertionFailure() << "no X server";
    return launch_window(x, p, run, w);
}

testing::AssertionResult window_shows(const XServer& x, Window w,
                                      const std::function<bool(const Image&)>& done,
                                      const std::string& what, Image* last) {
    Image img;
    const bool ok = wait_for_image(x, w, done, kE2eTimeout, &img);
    testing::AssertionResult result = testing::AssertionSuccess();
    if (!ok) {
        const std::string name = screenshot_name();
        result = testing::AssertionFailure() << "no picture with " << what << "; last in "
                                             << (write_ppm(img, name) ? name : "no file");
    }
    // This has to come after the failure branch, since the move empties the image that write_ppm
    // saves there.
    if (last) *last = std::move(img);
    return result;
}

testing::AssertionResult ends_with_status(Program& p, int status) {
    ExitInfo e;
    if (!wait_for_exit(p, kE2eTimeout, &e))
        return testing::AssertionFailure() << "the program did not end" << program_output(p);
    // The code counts only after a normal exit, so a program ended by a signal fails whatever
    // `status` is.
    if (!e.exited || e.code != status)
        return testing::AssertionFailure() << describe_exit(e) << ", not exit " << status << "\n"
                                           << program_stderr(p);
    return testing::AssertionSuccess();
}

testing::AssertionResult wrote_one_line(const Program& p, size_t from, const char* line) {
    const std::string all = program_stderr(p);
    // substr throws when `from` is past the end, so that case becomes empty text, which fails
    // below.
    const std::string added = from <= all.size() ? all.substr(from) : std::string();
    // The first newline must also be the last character: "bad\n" has it at 3 of 4 and passes,
    // "a\nb\n" has it at 1 of 4 and fails, as does text with no newline. The empty check is needed
    // because size() - 1 would wrap round to npos, which is what find returns there.
    const bool one = !added.empty() && added.find('\n') == added.size() - 1;
    if (one && (line == nullptr || added == line)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "stderr gained, not " << (line ? line : "one line") << ":\n"
           << added;
}

testing::AssertionResult key_ends_program(const XServer& x, Program& p, KeySym key, int status) {
    // A key that cannot be sent fails at once, without waiting out the exit timeout.
    if (!tap_key(x, key)) return testing::AssertionFailure() << "cannot send the key";
    return ends_with_status(p, status);
}

testing::AssertionResult screen_mode_is(const XServer& x, int width, int height) {
    int w = 0, h = 0;
    if (!current_video_mode(x, &w, &h)) return testing::AssertionFailure() << "no video mode";
    if (w != width || h != height)
        return testing::AssertionFailure() << "video mode " << w << "x" << h;
    return testing::AssertionSuccess();
}

}  // namespace e2e
