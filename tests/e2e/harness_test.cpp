// Tests of the e2e harness and the window fixture against the probe window
// (a tiny GLUT program with known pixels that echoes its input on stdout).
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/e2e/window_fixture.h"
#include "tests/support/lines.h"

namespace {

using namespace e2e;

const Rgb kGreen{0, 255, 0};
const Rgb kRed{255, 0, 0};
const Rect kSquare{50, 40, 50, 50};  // the red square, window coordinates

bool contains_line(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = complete_lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Waits until the probe has printed `line` as a line of its own.
bool has_line(const Program& p, const std::string& line) {
    return wait_for_stdout_match(
        p, [&](const std::string& out) { return contains_line(out, line); }, kE2eTimeout);
}

int count_near(const Image& img, Rect r, Rgb colour) {
    return count_pixels(img, r, [&](Rgb c) { return colour_near(c, colour, 8); });
}

bool shows_probe(const Image& img) {
    return colour_near(pixel_at(img, 10, 10), kGreen, 8) &&
           colour_near(pixel_at(img, 75, 65), kRed, 8);
}

const WindowRun kProbe = {.binary = PROBE_BIN, .title = "probe"};

class ProbeTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(open(run()));
        // Input goes in only once the program has mapped and drawn its window.
        ASSERT_TRUE(wait_for_stdout(p_, "displayed", kE2eTimeout));
        ASSERT_TRUE(move_pointer_in_window(x_, w_, 150, 130));
    }
    virtual WindowRun run() { return kProbe; }
};

TEST_F(ProbeTest, WindowIsFoundByTitleWithItsPositionAndSize) {
    EXPECT_EQ(window_title(x_, w_), "probe");
    WindowGeometry g;
    ASSERT_TRUE(window_geometry(x_, w_, &g));
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.y, 20);
    EXPECT_EQ(g.width, 200);
    EXPECT_EQ(g.height, 150);
    EXPECT_TRUE(g.viewable);
    EXPECT_EQ(x_.width, 1280);
    EXPECT_EQ(x_.height, 1024);
}

TEST_F(ProbeTest, ScreenshotShowsGreenWithTheRedSquareInPlace) {
    Image img;
    ASSERT_TRUE(shows(shows_probe, "the probe's green and red", &img));
    ASSERT_EQ(img.width, 200);
    ASSERT_EQ(img.height, 150);
    EXPECT_EQ(count_near(img, {0, 0, 200, 150}, kRed), 50 * 50);
    EXPECT_EQ(count_near(img, kSquare, kRed), 50 * 50);
    EXPECT_EQ(count_near(img, {0, 0, 200, 150}, kGreen), 200 * 150 - 50 * 50);
    // Counting clips the rectangle to the image.
    EXPECT_EQ(count_near(img, {-100, -100, 400, 400}, kRed), 50 * 50);
    // The corners of the square, and the pixels just outside them.
    struct Probe {
        int x, y;
        Rgb colour;
    } probes[] = {{50, 40, kRed},   {99, 40, kRed},    {50, 89, kRed},   {99, 89, kRed},
                  {49, 40, kGreen}, {100, 40, kGreen}, {50, 39, kGreen}, {50, 90, kGreen},
                  {0, 0, kGreen},   {199, 149, kGreen}};
    for (const Probe& p : probes) {
        Rgb c = pixel_at(img, p.x, p.y);
        EXPECT_TRUE(colour_near(c, p.colour, 8))
            << "(" << p.x << "," << p.y << ") is " << c.r << "," << c.g << "," << c.b;
    }
    if (HasFailure()) write_ppm(img, "probe_pixels.ppm");
}

// A part of the window comes clipped to the window, with its own origin;
// a part wholly outside it is refused.
TEST_F(ProbeTest, PartOfTheWindowIsCapturedClippedToIt) {
    ASSERT_TRUE(shows(shows_probe, "the probe's green and red"));
    struct Case {
        Rect part;
        int width, height;
        int red;  // pixels of the red square in the part
    } cases[] = {
        {kSquare, 50, 50, 50 * 50},
        {{40, 30, 20, 20}, 20, 20, 10 * 10},   // over the square's top-left corner
        {{180, 140, 50, 50}, 20, 10, 0},       // over the window's bottom-right corner
        {{-10, 60, 70, 1}, 60, 1, 10},         // over the left edge, through the square
    };
    for (const Case& c : cases) {
        Image img;
        ASSERT_TRUE(capture_window_part(x_, w_, c.part, &img)) << c.part.x << "," << c.part.y;
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        EXPECT_EQ(count_near(img, {0, 0, img.width, img.height}, kRed), c.red)
            << c.part.x << "," << c.part.y;
        EXPECT_EQ(count_near(img, {0, 0, img.width, img.height}, kGreen),
                  c.width * c.height - c.red);
    }
    Image img;
    EXPECT_FALSE(capture_window_part(x_, w_, {200, 0, 10, 10}, &img));
    EXPECT_FALSE(capture_window_part(x_, w_, {0, 0, 0, 10}, &img));
}

TEST_F(ProbeTest, KeysArriveIncludingShiftedAndSpecialOnes) {
    struct Case {
        KeySym sym;
        const char* line;
    } cases[] = {
        {XK_a, "key 97"},
        {XK_Q, "key 81"},
        {XK_W, "key 87"},
        {XK_exclam, "key 33"},
        {XK_space, "key 32"},
        {XK_Escape, "key 27"},
        {XK_F11, "special 11"},
        {XK_Left, "special 100"},
        {XK_Up, "special 101"},
        {XK_Right, "special 102"},
        {XK_Down, "special 103"},
        {XK_Page_Up, "special 104"},
        {XK_Page_Down, "special 105"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(tap_key(x_, c.sym)) << c.line;
        EXPECT_TRUE(has_line(p_, c.line)) << program_stdout(p_);
    }
    // Shift was released again: a plain letter after 'Q' is lower case.
    ASSERT_TRUE(tap_key(x_, XK_b));
    EXPECT_TRUE(has_line(p_, "key 98"));
    // A held key is seen once pressed, before its release.
    ASSERT_TRUE(press_key(x_, XK_c));
    EXPECT_TRUE(has_line(p_, "key 99"));
    ASSERT_TRUE(release_key(x_, XK_c));
}

TEST_F(ProbeTest, ButtonsArriveAtWindowCoordinates) {
    struct Case {
        int button, wx, wy;
        const char* down;
        const char* up;  // the wheel sends no release
    } cases[] = {{1, 30, 45, "button 0 0 30 45", "button 0 1 30 45"},
                 {3, 120, 7, "button 2 0 120 7", "button 2 1 120 7"},
                 {4, 120, 7, "button 3 0 120 7", nullptr}};
    for (const Case& c : cases) {
        ASSERT_TRUE(move_pointer_in_window(x_, w_, c.wx, c.wy));
        ASSERT_TRUE(press_button(x_, c.button));
        ASSERT_TRUE(release_button(x_, c.button));
        EXPECT_TRUE(has_line(p_, c.down)) << c.button;
        if (c.up) {
            EXPECT_TRUE(has_line(p_, c.up)) << c.button;
        }
    }
    EXPECT_FALSE(press_button(x_, 6));
    EXPECT_FALSE(release_button(x_, 0));

    // A second button pressed while the first is held arrives too.
    ASSERT_TRUE(move_pointer_in_window(x_, w_, 60, 70));
    ASSERT_TRUE(press_button(x_, 1));
    ASSERT_TRUE(press_button(x_, 3));
    ASSERT_TRUE(release_button(x_, 3));
    ASSERT_TRUE(release_button(x_, 1));
    EXPECT_TRUE(has_line(p_, "button 0 1 60 70"));
    std::string out = program_stdout(p_);
    EXPECT_NE(out.find("button 0 0 60 70\nbutton 2 0 60 70\nbutton 2 1 60 70\n"
                       "button 0 1 60 70\n"),
              std::string::npos)
        << out;
}

TEST_F(ProbeTest, MovesWithAButtonHeldArriveAsMotionBetweenPressAndRelease) {
    ASSERT_TRUE(move_pointer_in_window(x_, w_, 20, 20));
    ASSERT_TRUE(press_button(x_, 1));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, 45, 40));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, 120, 100));
    ASSERT_TRUE(release_button(x_, 1));
    EXPECT_TRUE(has_line(p_, "button 0 1 120 100"));
    std::string out = program_stdout(p_);
    EXPECT_NE(out.find("button 0 0 20 20\nmotion 45 40\nmotion 120 100\nbutton 0 1 120 100\n"),
              std::string::npos)
        << out;
}

TEST_F(ProbeTest, PointerCanBeSetAndReadBack) {
    int px = -1, py = -1;
    ASSERT_TRUE(move_pointer(x_, 300, 400));
    ASSERT_TRUE(pointer_position(x_, &px, &py));
    EXPECT_EQ(px, 300);
    EXPECT_EQ(py, 400);
    ASSERT_TRUE(move_pointer_in_window(x_, w_, 5, 6));
    ASSERT_TRUE(pointer_position(x_, &px, &py));
    EXPECT_EQ(px, 15);
    EXPECT_EQ(py, 26);
    EXPECT_TRUE(has_line(p_, "passive 5 6"));
}

TEST_F(ProbeTest, QuitKeyEndsWithStatusThree) {
    ASSERT_TRUE(key_ends(XK_q, 3));
    EXPECT_NE(program_stdout(p_).find("key 113\n"), std::string::npos);
    EXPECT_TRUE(program_exited(p_));
}

TEST_F(ProbeTest, AnotherStatusThanTheOneExpectedFailsWithHowItEnded) {
    const testing::AssertionResult ended = key_ends(XK_q, 0);
    EXPECT_FALSE(ended);
    EXPECT_NE(std::string(ended.message()).find("exit 3, not exit 0"), std::string::npos)
        << ended.message();
}

TEST_F(ProbeTest, SignalEndIsReportedAsSignal) {
    ASSERT_EQ(kill(p_.pid, SIGTERM), 0);
    ExitInfo e;
    ASSERT_TRUE(wait_for_exit(p_, kE2eTimeout, &e));
    EXPECT_TRUE(e.signaled);
    EXPECT_FALSE(e.exited);
    EXPECT_EQ(e.signal, SIGTERM);
    EXPECT_EQ(describe_exit(e), "signal 15 (SIGTERM)");
    const testing::AssertionResult ended = ends_with_status(p_, 0);
    EXPECT_FALSE(ended);
    EXPECT_NE(std::string(ended.message()).find("signal 15 (SIGTERM), not exit 0"),
              std::string::npos)
        << ended.message();
}

TEST_F(ProbeTest, WaitsTimeOutWithFalse) {
    EXPECT_FALSE(wait_for_stdout(p_, "never printed", 0.2));
    EXPECT_FALSE(wait_for_stderr(p_, "never printed", 0.2));
    EXPECT_FALSE(wait_for_stdout_match(
        p_, [](const std::string&) { return false; }, 0.2));
    ExitInfo e;
    EXPECT_FALSE(wait_for_exit(p_, 0.2, &e));
    Window other = 0;
    EXPECT_FALSE(find_window(x_, "no such window", 0.2, &other));
    Image last;
    EXPECT_FALSE(wait_for_image(
        x_, w_, [](const Image&) { return false; }, 0.2, &last));
    EXPECT_EQ(last.width, 200);  // the last capture is handed back
    WindowGeometry g;
    EXPECT_FALSE(wait_for_geometry(
        x_, w_, [](const WindowGeometry& now) { return now.width == 1; }, 0.2, &g));
    EXPECT_EQ(g.width, 200);
    // A wait that timed out leaves the program running.
    EXPECT_FALSE(program_exited(p_));
}

TEST_F(ProbeTest, ResizeAndFullScreenAreSeenInTheGeometry) {
    WindowGeometry g;
    ASSERT_TRUE(resize_window(x_, w_, 250, 120));
    EXPECT_TRUE(wait_for_geometry(
        x_, w_, [](const WindowGeometry& now) { return now.width == 250 && now.height == 120; },
        kE2eTimeout, &g));
    // The program's own resize.
    ASSERT_TRUE(tap_key(x_, XK_r));
    EXPECT_TRUE(wait_for_geometry(
        x_, w_, [](const WindowGeometry& now) { return now.width == 300 && now.height == 200; },
        kE2eTimeout, &g));
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.y, 20);
    // Without a window manager GLUT's full screen is a resize to the screen
    // size, and the window may then hang over the screen's edges.
    ASSERT_TRUE(move_pointer_in_window(x_, w_, 20, 20));
    ASSERT_TRUE(tap_key(x_, XK_f));
    EXPECT_TRUE(wait_for_geometry(
        x_, w_,
        [&](const WindowGeometry& now) { return now.width == x_.width && now.height == x_.height; },
        kE2eTimeout, &g))
        << g.width << "x" << g.height << " at " << g.x << "," << g.y;
    // Only the part on the screen can be read; the rest is black.
    Image img;
    ASSERT_TRUE(shows(
        [&](const Image& i) {
            return i.width == x_.width && colour_near(pixel_at(i, 640, 100), kGreen, 8);
        },
        "a green full-screen window", &img));
    if (g.x < 0) {
        EXPECT_TRUE(colour_near(pixel_at(img, 0, 500), {0, 0, 0}, 0));
    }
    if (g.y < 0) {
        EXPECT_TRUE(colour_near(pixel_at(img, 640, 0), {0, 0, 0}, 0));
    }
}

class SpamProbeTest : public ProbeTest {
protected:
    WindowRun run() override {
        WindowRun spam = kProbe;
        spam.launch.args = {"spam"};
        return spam;
    }
};

// Far more output than a pipe holds: the program must keep running and
// still react to input.
TEST_F(SpamProbeTest, ContinuousOutputNeverBlocksTheProgram) {
    EXPECT_TRUE(wait_for_stdout_match(
        p_, [](const std::string& t) { return t.size() > (1u << 20); }, kE2eTimeout));
    EXPECT_TRUE(wait_until([&] { return program_stderr(p_).size() > (256u << 10); }, kE2eTimeout));
    ASSERT_TRUE(key_ends(XK_q, 3));
    const std::string out = program_stdout(p_);
    const std::vector<std::string> lines = complete_lines(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "ready");  // nothing lost at the start
    EXPECT_TRUE(contains_line(out, "frame 1"));
    EXPECT_TRUE(contains_line(program_stderr(p_), "tick 1"));
    EXPECT_GT(count_occurrences(out, "frame "), 1000);
    EXPECT_NE(out.find("key 113\n"), std::string::npos);
}

// Environment, stdin and start-up failures need no window.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(start_xserver(x)); }
    XServer x;
};

TEST_F(ProgramTest, EnvironmentIsSetAndSanitizerOptionsAppended) {
    // The caller's own sanitizer options come first and stay.
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    } saved[] = {{"ASAN_OPTIONS", false, ""}, {"LSAN_OPTIONS", false, ""}};
    for (Saved& v : saved)
        if (const char* old = std::getenv(v.name)) v = {v.name, true, old};
    setenv("ASAN_OPTIONS", "handle_abort=1", 1);
    setenv("LSAN_OPTIONS", "report_objects=1", 1);
    Program p;
    bool launched =
        launch_program(p, x, PROBE_BIN, {.args = {"env"}, .asan_options = "abort_on_error=0"});
    for (const Saved& v : saved)
        if (v.set)
            setenv(v.name, v.value.c_str(), 1);
        else
            unsetenv(v.name);
    ASSERT_TRUE(launched);
    ASSERT_TRUE(ends_with_status(p, 0));
    std::string out = program_stdout(p);
    EXPECT_NE(out.find("env DISPLAY=" + x.display_name + "\n"), std::string::npos) << out;
    // Leak detection is not switched off: the driver's and GLUT's memory is
    // suppressed instead.
    // (The sanitizer build preloads the GL driver ahead of ASan.)
    const std::string asan =
        built_with_asan() ? "handle_abort=1:verify_asan_link_order=0" : "handle_abort=1";
    EXPECT_NE(out.find("env ASAN_OPTIONS=" + asan + ":abort_on_error=0\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("env LSAN_OPTIONS=report_objects=1:suppressions=/"), std::string::npos)
        << out;
    EXPECT_NE(out.find("/tests/e2e/lsan.supp:print_suppressions=0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("env LIBGL_ALWAYS_SOFTWARE=1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("stdin eof\n"), std::string::npos) << out;
}

// LaunchOptions::environment sets a variable in the child, or leaves an
// inherited one out, and leaves the parent's environment as it was.
TEST_F(ProgramTest, EnvironmentEntriesSetOrLeaveOutAVariable) {
    const char* home = std::getenv("HOME");
    const std::string home_before = home ? home : "";
    setenv("HOME", "/nowhere", 1);
    Program p;
    const bool launched = launch_program(
        p, x, PROBE_BIN, {.args = {"env"}, .environment = {"VANDREL_THREADS=3", "HOME"}});
    if (home)
        setenv("HOME", home_before.c_str(), 1);
    else
        unsetenv("HOME");
    ASSERT_TRUE(launched);
    ASSERT_TRUE(ends_with_status(p, 0));
    const std::string out = program_stdout(p);
    EXPECT_NE(out.find("env VANDREL_THREADS=3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("env HOME=(unset)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("env DISPLAY=" + x.display_name + "\n"), std::string::npos) << out;
}

// CI may run the tests with standard input closed: the pipes made then must
// not take descriptor 0 and lose it to the child's redirections.
TEST_F(ProgramTest, WorksWithStandardInputClosed) {
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    Program p;
    bool launched = launch_program(p, x, PROBE_BIN, {.args = {"env"}});
    ExitInfo e;
    bool ended = launched && wait_for_exit(p, kE2eTimeout, &e);
    dup2(saved, 0);
    close(saved);
    ASSERT_TRUE(launched);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(e.exited && e.code == 0) << describe_exit(e) << program_stderr(p);
    EXPECT_TRUE(contains_line(program_stdout(p), "stdin eof")) << program_stdout(p);
}

// An address-space limit makes large allocations fail. ASan reserves its
// shadow memory up front, so the instrumented build caps allocations through
// ASan's own options instead.
TEST_F(ProgramTest, AllocationFailsUnderAMemoryLimit) {
    LaunchOptions small{.args = {"alloc", "16"}};
    LaunchOptions large{.args = {"alloc", "4096"}};
    for (LaunchOptions* o : {&small, &large}) {
        if (built_with_asan())
            o->asan_options = "allocator_may_return_null=1:max_allocation_size_mb=1024";
        else
            o->address_space_limit = std::uint64_t{1} << 30;
    }
    Program ok_run;
    ASSERT_TRUE(launch_program(ok_run, x, PROBE_BIN, small));
    EXPECT_TRUE(ends_with_status(ok_run, 0));
    EXPECT_NE(program_stdout(ok_run).find("alloc ok"), std::string::npos);

    Program failing;
    ASSERT_TRUE(launch_program(failing, x, PROBE_BIN, large));
    EXPECT_TRUE(ends_with_status(failing, 4));
    EXPECT_NE(program_stdout(failing).find("alloc failed"), std::string::npos);
}

TEST_F(ProgramTest, MissingBinaryFailsToLaunch) {
    Program p;
    EXPECT_FALSE(launch_program(p, x, "/nonexistent/program"));
    XServer not_started;
    EXPECT_FALSE(launch_program(p, not_started, PROBE_BIN));
    Window w = 0;
    EXPECT_FALSE(launch_window(x, p, {.binary = "/nonexistent/program"}, &w));
}

TEST(XServerTest, TwoServersRunSideBySide) {
    XServer a;
    ASSERT_TRUE(start_xserver(a));
    Program pa, pb;
    Window wa = 0, wb = 0;
    ASSERT_TRUE(launch_window(a, pa, kProbe, &wa));
    {
        XServer b;
        ASSERT_TRUE(start_xserver(b, {.width = 640, .height = 480}));
        EXPECT_NE(a.display_number, b.display_number);
        EXPECT_EQ(b.width, 640);
        EXPECT_EQ(b.height, 480);
        ASSERT_TRUE(launch_window(b, pb, kProbe, &wb));
        ASSERT_TRUE(wait_for_stdout(pa, "displayed", kE2eTimeout));
        ASSERT_TRUE(wait_for_stdout(pb, "displayed", kE2eTimeout));

        // A press on one server reaches only the program on that server.
        ASSERT_TRUE(move_pointer_in_window(b, wb, 11, 12));
        ASSERT_TRUE(press_button(b, 1));
        ASSERT_TRUE(release_button(b, 1));
        EXPECT_TRUE(has_line(pb, "button 0 1 11 12"));
        ASSERT_TRUE(move_pointer_in_window(a, wa, 21, 22));
        ASSERT_TRUE(press_button(a, 1));
        ASSERT_TRUE(release_button(a, 1));
        EXPECT_TRUE(has_line(pa, "button 0 1 21 22"));
        EXPECT_EQ(program_stdout(pa).find("button 0 0 11 12"), std::string::npos);
        EXPECT_EQ(program_stdout(pb).find("button 0 0 21 22"), std::string::npos);
    }
    // b's server ended with its record: the program on it loses its display
    // and ends, the other runs on.
    EXPECT_TRUE(wait_for_exit(pb, kE2eTimeout, nullptr));
    EXPECT_FALSE(program_exited(pa));
}

TEST(XServerTest, BadServerArgumentsFailAndTheServerCanStartAfterwards) {
    XServer x;
    EXPECT_FALSE(start_xserver(x, {.extra_args = {"-no-such-option"}}));
    EXPECT_EQ(x.display, nullptr);
    EXPECT_TRUE(x.display_name.empty());
    EXPECT_TRUE(program_exited(x.server));
    ASSERT_TRUE(start_xserver(x, {.width = 320, .height = 240}));
    EXPECT_GE(x.display_number, 0);
    EXPECT_EQ(x.width, 320);
    EXPECT_EQ(x.height, 240);
    EXPECT_FALSE(start_xserver(x));  // already running
}

// The Xorg dummy server: the screen of its config file, software GLX that
// really draws, XTest input without input drivers, servers side by side
// without a virtual terminal each, and its log file gone once its record
// is.
TEST(XServerTest, XorgDummyServerDrawsGlutWindowsAndCleansUp) {
    XServer b;
    ASSERT_TRUE(start_xserver(b, {.kind = XServerKind::XORG_DUMMY}));
    std::string log;
    {
        XServer a;
        ASSERT_TRUE(start_xserver(a, {.kind = XServerKind::XORG_DUMMY}));
        EXPECT_NE(a.display_number, b.display_number);
        EXPECT_EQ(a.width, 1280);
        EXPECT_EQ(a.height, 1024);
        log = a.log_path;
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(access(log.c_str(), F_OK), 0);

        Program p;
        Window w = 0;
        ASSERT_TRUE(launch_window(a, p, kProbe, &w));
        ASSERT_TRUE(wait_for_stdout(p, "displayed", kE2eTimeout));
        EXPECT_TRUE(window_shows(a, w, shows_probe, "the probe's green and red"));
        EXPECT_TRUE(key_ends_program(a, p, XK_q, 3));
    }
    for (const std::string& file : {log, log + ".old"})
        EXPECT_NE(access(file.c_str(), F_OK), 0) << file << " is left behind";
    EXPECT_FALSE(program_exited(b.server));
}

TEST(XServerTest, XorgDummyServerThatCannotStartLeavesNothingBehind) {
    XServer x;
    EXPECT_FALSE(
        start_xserver(x, {.extra_args = {"-no-such-option"}, .kind = XServerKind::XORG_DUMMY}));
    EXPECT_EQ(x.display, nullptr);
    EXPECT_TRUE(program_exited(x.server));
    EXPECT_TRUE(x.log_path.empty());
    ASSERT_TRUE(start_xserver(x, {.kind = XServerKind::XORG_DUMMY}));
    EXPECT_FALSE(x.log_path.empty());
}

TEST(ImageTest, AccessorsCountsAndPpm) {
    Image img;
    img.width = 3;
    img.height = 2;
    img.rgb = {255, 0,  0,  0,  255, 0,  0,  0,  255,  //
               10,  20, 30, 40, 50,  60, 70, 80, 90};
    Rgb p = pixel_at(img, 2, 1);
    EXPECT_EQ(p.r, 70);
    EXPECT_EQ(p.g, 80);
    EXPECT_EQ(p.b, 90);
    EXPECT_EQ(pixel_at(img, 3, 0).r, -1);
    EXPECT_EQ(pixel_at(img, 0, -1).r, -1);
    EXPECT_TRUE(colour_near({10, 20, 30}, {14, 16, 30}, 4));
    EXPECT_FALSE(colour_near({10, 20, 30}, {10, 20, 35}, 4));
    EXPECT_EQ(count_pixels(img, {-5, -5, 100, 100},
                           [](Rgb c) {
                               return colour_near(c, {0, 255, 0}, 0);
                           }),
              1);
    EXPECT_EQ(count_pixels(img, {0, 1, 3, 1}, [](Rgb c) { return c.r < 50; }), 2);
    EXPECT_EQ(count_pixels(img, {5, 5, 2, 2}, [](Rgb) { return true; }), 0);

    std::string path = "e2e_image_test.ppm";
    ASSERT_TRUE(write_ppm(img, path));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::string header = "P6\n3 2\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + 18);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 90);
    EXPECT_FALSE(write_ppm(img, "/nonexistent/dir/x.ppm"));
}

TEST(WaitTest, WaitUntilPollsUntilTrueOrTimeout) {
    int calls = 0;
    EXPECT_TRUE(wait_until([&] { return ++calls == 5; }, kE2eTimeout));
    EXPECT_EQ(calls, 5);
    calls = 0;
    EXPECT_FALSE(wait_until([&] { return ++calls < 0; }, 0.05));
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(wait_until([] { return true; }, 0));
}

TEST(TextTest, OccurrencesAndCompleteLines) {
    EXPECT_EQ(count_occurrences("a\na\na", "a"), 3);
    EXPECT_EQ(count_occurrences("aaaa", "aa"), 2);
    EXPECT_EQ(count_occurrences("abc", ""), 0);

    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {{"", {}},
                 {"partial", {}},
                 {"\n", {""}},
                 {"a\nb\n", {"a", "b"}},
                 {"a\n\nb\npart", {"a", "", "b"}}};
    for (const Case& c : cases) EXPECT_EQ(complete_lines(c.text), c.lines) << c.text;
}

}  // namespace
