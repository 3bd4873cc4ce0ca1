// Tests of the e2e harness itself against the probe window (a tiny GLUT
// program with known pixels that echoes its input on stdout).
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

const Rgb kGreen{0, 255, 0};
const Rgb kRed{255, 0, 0};
const Rect kSquare{50, 40, 50, 50};  // the red square, window coordinates

bool has_line(const Program& p, const std::string& line)
{
    return wait_for_stdout_line(p, line, kE2eTimeout);
}

// Saves the screenshot next to the test when an image check failed.
void save_for_debugging(const Image& img, const std::string& name)
{
    std::string path = name + ".ppm";
    if (write_ppm(img, path)) std::fprintf(stderr, "screenshot saved to %s\n", path.c_str());
}

bool shows_probe(const Image& img)
{
    return colour_near(pixel_at(img, 10, 10), kGreen, 8) &&
           colour_near(pixel_at(img, 75, 65), kRed, 8);
}

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_xserver(x));
        ASSERT_TRUE(launch_program(probe, x, PROBE_BIN, options()));
        ASSERT_TRUE(find_window(x, "probe", kE2eTimeout, &window))
            << program_stderr(probe);
        // Input goes in only once the program has mapped and drawn its window.
        ASSERT_TRUE(wait_for_stdout(probe, "displayed", kE2eTimeout));
        ASSERT_TRUE(move_pointer_in_window(x, window, 150, 130));
        ASSERT_TRUE(focus_window(x, window));
    }
    virtual LaunchOptions options() { return {}; }

    void expect_exit_code(int code)
    {
        ExitInfo e;
        ASSERT_TRUE(wait_for_exit(probe, kE2eTimeout, &e));
        EXPECT_TRUE(e.exited && e.code == code) << describe_exit(e) << "\n"
                                                << program_stderr(probe);
    }

    XServer x;
    Program probe;
    Window window = 0;
};

TEST_F(ProbeTest, WindowIsFoundByTitleWithItsPositionAndSize)
{
    EXPECT_EQ(window_title(x, window), "probe");
    WindowGeometry g;
    ASSERT_TRUE(window_geometry(x, window, &g));
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.y, 20);
    EXPECT_EQ(g.width, 200);
    EXPECT_EQ(g.height, 150);
    EXPECT_TRUE(g.viewable);
    EXPECT_EQ(x.width, 1280);
    EXPECT_EQ(x.height, 1024);
}

TEST_F(ProbeTest, ScreenshotShowsGreenWithTheRedSquareInPlace)
{
    Image img;
    ASSERT_TRUE(wait_for_image(x, window, shows_probe, kE2eTimeout, &img));
    ASSERT_EQ(img.width, 200);
    ASSERT_EQ(img.height, 150);
    bool ok = true;
    ok &= count_colour(img, {0, 0, 200, 150}, kRed, 8) == 50 * 50;
    ok &= count_colour(img, kSquare, kRed, 8) == 50 * 50;
    ok &= count_colour(img, {0, 0, 200, 150}, kGreen, 8) == 200 * 150 - 50 * 50;
    // The corners of the square, and the pixels just outside them.
    struct Probe {
        int x, y;
        Rgb colour;
    } probes[] = {{50, 40, kRed},   {99, 40, kRed},   {50, 89, kRed},
                  {99, 89, kRed},   {49, 40, kGreen}, {100, 40, kGreen},
                  {50, 39, kGreen}, {50, 90, kGreen}, {0, 0, kGreen},
                  {199, 149, kGreen}};
    for (const Probe& p : probes) {
        Rgb c = pixel_at(img, p.x, p.y);
        EXPECT_TRUE(colour_near(c, p.colour, 8))
            << "(" << p.x << "," << p.y << ") is " << c.r << "," << c.g << "," << c.b;
        ok &= colour_near(c, p.colour, 8);
    }
    Rgb mean = average_colour(img, {0, 0, 200, 40});
    EXPECT_TRUE(colour_near(mean, kGreen, 2));
    EXPECT_TRUE(ok);
    if (!ok) save_for_debugging(img, "probe_pixels");

    // The same pixels through a grab of the screen at the window's place.
    Image screen;
    ASSERT_TRUE(capture_screen(x, {10 + 50, 20 + 40, 50, 50}, &screen));
    EXPECT_EQ(count_colour(screen, {0, 0, 50, 50}, kRed, 8), 50 * 50);
}

TEST_F(ProbeTest, KeysArriveIncludingShiftedAndSpecialOnes)
{
    struct Case {
        KeySym sym;
        const char* line;
    } cases[] = {
        {XK_a, "key 97"},           {XK_Q, "key 81"},          {XK_W, "key 87"},
        {XK_exclam, "key 33"},      {XK_space, "key 32"},      {XK_Escape, "key 27"},
        {XK_F11, "special 11"},     {XK_Left, "special 100"},  {XK_Up, "special 101"},
        {XK_Right, "special 102"},  {XK_Down, "special 103"},  {XK_Page_Up, "special 104"},
        {XK_Page_Down, "special 105"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(tap_key(x, c.sym)) << c.line;
        EXPECT_TRUE(has_line(probe, c.line)) << program_stdout(probe);
    }
    // Shift was released again: a plain letter after 'Q' is lower case.
    ASSERT_TRUE(tap_key(x, XK_b));
    EXPECT_TRUE(has_line(probe, "key 98"));
    ASSERT_TRUE(type_text(x, "Hi"));
    EXPECT_TRUE(has_line(probe, "key 72"));
    EXPECT_TRUE(has_line(probe, "key 105"));
}

TEST_F(ProbeTest, ClicksArriveAtWindowCoordinates)
{
    ASSERT_TRUE(click_in_window(x, window, 1, 30, 45));
    EXPECT_TRUE(has_line(probe, "button 0 0 30 45"));
    EXPECT_TRUE(has_line(probe, "button 0 1 30 45"));
    ASSERT_TRUE(click_in_window(x, window, 3, 120, 7));
    EXPECT_TRUE(has_line(probe, "button 2 0 120 7"));
    EXPECT_TRUE(has_line(probe, "button 2 1 120 7"));
    ASSERT_TRUE(click_button(x, 4));  // wheel up: GLUT button 3
    EXPECT_TRUE(has_line(probe, "button 3 0 120 7"));
    EXPECT_FALSE(press_button(x, 6));
    EXPECT_FALSE(click_button(x, 0));

    // A second button pressed while the first is held arrives too.
    ASSERT_TRUE(move_pointer_in_window(x, window, 60, 70));
    ASSERT_TRUE(press_button(x, 1));
    ASSERT_TRUE(press_button(x, 3));
    ASSERT_TRUE(release_button(x, 3));
    ASSERT_TRUE(release_button(x, 1));
    EXPECT_TRUE(has_line(probe, "button 0 1 60 70"));
    std::string out = program_stdout(probe);
    EXPECT_NE(out.find("button 0 0 60 70\nbutton 2 0 60 70\nbutton 2 1 60 70\n"
                       "button 0 1 60 70\n"),
              std::string::npos)
        << out;
}

TEST_F(ProbeTest, DragSendsPressMotionAndRelease)
{
    ASSERT_TRUE(drag_in_window(x, window, 1, 20, 20, 120, 100, 4));
    EXPECT_TRUE(has_line(probe, "button 0 0 20 20"));
    EXPECT_TRUE(has_line(probe, "motion 45 40"));
    EXPECT_TRUE(has_line(probe, "motion 120 100"));
    EXPECT_TRUE(has_line(probe, "button 0 1 120 100"));
    std::string out = program_stdout(probe);
    EXPECT_LT(out.find("button 0 0 20 20"), out.find("motion 120 100"));
    EXPECT_LT(out.find("motion 120 100"), out.find("button 0 1 120 100"));
}

TEST_F(ProbeTest, PointerCanBeSetAndReadBack)
{
    int px = -1, py = -1;
    ASSERT_TRUE(move_pointer(x, 300, 400));
    ASSERT_TRUE(pointer_position(x, &px, &py));
    EXPECT_EQ(px, 300);
    EXPECT_EQ(py, 400);
    ASSERT_TRUE(move_pointer_in_window(x, window, 5, 6));
    ASSERT_TRUE(pointer_position(x, &px, &py));
    EXPECT_EQ(px, 15);
    EXPECT_EQ(py, 26);
    EXPECT_TRUE(has_line(probe, "passive 5 6"));
}

TEST_F(ProbeTest, QuitKeyEndsWithStatusThree)
{
    ASSERT_TRUE(tap_key(x, XK_q));
    expect_exit_code(3);
    EXPECT_NE(program_stdout(probe).find("key 113\n"), std::string::npos);
    EXPECT_TRUE(program_exited(probe));
}

TEST_F(ProbeTest, SignalEndIsReportedAsSignal)
{
    ASSERT_TRUE(signal_program(probe, SIGTERM));
    ExitInfo e;
    ASSERT_TRUE(wait_for_exit(probe, kE2eTimeout, &e));
    EXPECT_TRUE(e.signaled);
    EXPECT_EQ(e.signal, SIGTERM);
    EXPECT_EQ(describe_exit(e), "signal 15 (SIGTERM)");
    EXPECT_FALSE(signal_program(probe, SIGTERM));  // nothing left to signal
}

TEST_F(ProbeTest, WaitsTimeOutWithFalse)
{
    EXPECT_FALSE(wait_for_stdout(probe, "never printed", 0.2));
    EXPECT_FALSE(wait_for_stderr(probe, "never printed", 0.2));
    ExitInfo e;
    EXPECT_FALSE(wait_for_exit(probe, 0.2, &e));
    Window other = 0;
    EXPECT_FALSE(find_window(x, "no such window", 0.2, &other));
    EXPECT_FALSE(wait_for_pixel(x, window, 10, 10, {0, 0, 255}, 8, 0.2));
    WindowGeometry g;
    EXPECT_FALSE(wait_for_geometry(
        x, window, [](const WindowGeometry& now) { return now.width == 1; }, 0.2, &g));
    EXPECT_EQ(g.width, 200);
    // Only now is the program killed.
    EXPECT_TRUE(program_exited(probe) == false);
    EXPECT_FALSE(wait_for_exit_or_kill(probe, 0.2, &e));
    EXPECT_TRUE(e.signaled && e.signal == SIGKILL) << describe_exit(e);
    EXPECT_TRUE(program_exited(probe));
}

TEST_F(ProbeTest, ResizeAndFullScreenAreSeenInTheGeometry)
{
    ASSERT_TRUE(tap_key(x, XK_r));
    WindowGeometry g;
    EXPECT_TRUE(wait_for_geometry(
        x, window, [](const WindowGeometry& now) { return now.width == 300 && now.height == 200; },
        kE2eTimeout, &g));
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.y, 20);
    // Without a window manager GLUT's full screen is a resize to the screen
    // size, and the window may then hang over the screen's edges.
    ASSERT_TRUE(move_pointer_in_window(x, window, 20, 20));
    ASSERT_TRUE(tap_key(x, XK_f));
    EXPECT_TRUE(wait_for_geometry(
        x, window,
        [&](const WindowGeometry& now) {
            return now.width == x.width && now.height == x.height;
        },
        kE2eTimeout, &g))
        << g.width << "x" << g.height << " at " << g.x << "," << g.y;
    // Only the part on the screen can be read; the rest is black.
    Image img;
    ASSERT_TRUE(wait_for_image(
        x, window,
        [&](const Image& i) {
            return i.width == x.width && colour_near(pixel_at(i, 640, 100), kGreen, 8);
        },
        kE2eTimeout, &img));
    if (g.x < 0) {
        EXPECT_TRUE(colour_near(pixel_at(img, 0, 500), {0, 0, 0}, 0));
    }
    if (g.y < 0) {
        EXPECT_TRUE(colour_near(pixel_at(img, 640, 0), {0, 0, 0}, 0));
    }
}

TEST_F(ProbeTest, HeldKeyRepeatsOnlyWithAutoRepeatOn)
{
    ASSERT_TRUE(set_key_repeat(x, true));
    ASSERT_TRUE(press_key(x, XK_a));
    EXPECT_TRUE(wait_for_stdout_match(
        probe, [](const std::string& t) { return count_occurrences(t, "key 97\n") >= 3; },
        kE2eTimeout));
    ASSERT_TRUE(release_key(x, XK_a));
    ASSERT_TRUE(set_key_repeat(x, false));
    ASSERT_TRUE(tap_key(x, XK_b));  // marks where the held-key part starts
    ASSERT_TRUE(has_line(probe, "key 98"));
    ASSERT_TRUE(press_key(x, XK_c));
    ASSERT_TRUE(has_line(probe, "key 99"));
    // Absence needs time to pass; well beyond the server's repeat delay.
    wait_until([] { return false; }, 1.5);
    ASSERT_TRUE(release_key(x, XK_c));
    EXPECT_EQ(count_occurrences(program_stdout(probe), "key 99\n"), 1);
}

class SpamProbeTest : public ProbeTest {
protected:
    LaunchOptions options() override { return {.args = {"spam"}}; }
};

// Far more output than a pipe holds: the program must keep running and
// still react to input.
TEST_F(SpamProbeTest, ContinuousOutputNeverBlocksTheProgram)
{
    EXPECT_TRUE(wait_for_stdout_match(
        probe, [](const std::string& t) { return t.size() > (1u << 20); }, kE2eTimeout));
    EXPECT_TRUE(wait_for_stderr_match(
        probe, [](const std::string& t) { return t.size() > (256u << 10); }, kE2eTimeout));
    ASSERT_TRUE(tap_key(x, XK_q));
    expect_exit_code(3);
    std::string out = program_stdout(probe);
    EXPECT_TRUE(wait_for_stdout_line(probe, "ready", 0));  // the very first line
    EXPECT_TRUE(wait_for_stdout_line(probe, "frame 1", 0));
    EXPECT_TRUE(wait_for_stderr_line(probe, "tick 1", 0));
    EXPECT_FALSE(wait_for_stdout_line(probe, "frame", 0));   // only part of lines
    EXPECT_FALSE(wait_for_stdout_line(probe, "rame 1", 0));
    EXPECT_GT(count_occurrences(out, "frame "), 1000);
    EXPECT_NE(out.find("key 113\n"), std::string::npos);
}

// Environment, stdin and start-up failures need no window.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(start_xserver(x)); }
    XServer x;
};

TEST_F(ProgramTest, EnvironmentIsSetAndAsanOptionsAppended)
{
    const char* old = std::getenv("ASAN_OPTIONS");
    std::string saved = old ? old : "";
    setenv("ASAN_OPTIONS", "handle_abort=1", 1);
    Program p;
    bool launched = launch_program(p, x, PROBE_BIN,
                                   {.args = {"env"}, .asan_options = "abort_on_error=0"});
    if (old)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_TRUE(launched);
    ExitInfo e;
    ASSERT_TRUE(wait_for_exit(p, kE2eTimeout, &e));
    EXPECT_TRUE(e.exited && e.code == 0) << describe_exit(e);
    std::string out = program_stdout(p);
    EXPECT_NE(out.find("env DISPLAY=" + x.display_name + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("env ASAN_OPTIONS=handle_abort=1:detect_leaks=0:abort_on_error=0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("env LIBGL_ALWAYS_SOFTWARE=1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("stdin eof\n"), std::string::npos) << out;
}

// CI may run the tests with standard input closed: the pipes made then must
// not take descriptor 0 and lose it to the child's redirections.
TEST_F(ProgramTest, WorksWithStandardInputClosed)
{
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
    EXPECT_TRUE(wait_for_stdout_line(p, "stdin eof", 0)) << program_stdout(p);
}

TEST_F(ProgramTest, ExtraEnvironmentOverridesInherited)
{
    Program p;
    ASSERT_TRUE(launch_program(p, x, PROBE_BIN,
                               {.args = {"env"}, .extra_env = {"LIBGL_ALWAYS_SOFTWARE=0"}}));
    ASSERT_TRUE(wait_for_exit(p, kE2eTimeout, nullptr));
    std::string out = program_stdout(p);
    EXPECT_NE(out.find("env LIBGL_ALWAYS_SOFTWARE=0\n"), std::string::npos) << out;
    EXPECT_EQ(count_occurrences(out, "LIBGL_ALWAYS_SOFTWARE"), 1);
}

// An address-space limit makes large allocations fail. ASan reserves its
// shadow memory up front, so the instrumented build caps allocations through
// ASan's own options instead.
TEST_F(ProgramTest, AllocationFailsUnderAMemoryLimit)
{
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
    ExitInfo e;
    ASSERT_TRUE(wait_for_exit(ok_run, kE2eTimeout, &e));
    EXPECT_TRUE(e.exited && e.code == 0) << describe_exit(e) << program_stderr(ok_run);
    EXPECT_NE(program_stdout(ok_run).find("alloc ok"), std::string::npos);

    Program failing;
    ASSERT_TRUE(launch_program(failing, x, PROBE_BIN, large));
    ASSERT_TRUE(wait_for_exit(failing, kE2eTimeout, &e));
    EXPECT_TRUE(e.exited && e.code == 4) << describe_exit(e) << program_stderr(failing);
    EXPECT_NE(program_stdout(failing).find("alloc failed"), std::string::npos);
}

TEST_F(ProgramTest, MissingBinaryFailsToLaunch)
{
    Program p;
    EXPECT_FALSE(launch_program(p, x, "/nonexistent/program"));
    XServer not_started;
    EXPECT_FALSE(launch_program(p, not_started, PROBE_BIN));
}

TEST(XServerTest, TwoServersRunSideBySide)
{
    XServer a, b;
    ASSERT_TRUE(start_xserver(a));
    ASSERT_TRUE(start_xserver(b, {.width = 640, .height = 480,
                                  .extra_args = {"+extension", "RANDR"}}));
    EXPECT_NE(a.display_number, b.display_number);
    EXPECT_EQ(b.width, 640);
    EXPECT_EQ(b.height, 480);
    EXPECT_TRUE(has_extension(b, "RANDR"));

    Program pa, pb;
    ASSERT_TRUE(launch_program(pa, a, PROBE_BIN));
    ASSERT_TRUE(launch_program(pb, b, PROBE_BIN));
    Window wa = 0, wb = 0;
    ASSERT_TRUE(find_window(a, "probe", kE2eTimeout, &wa));
    ASSERT_TRUE(find_window(b, "probe", kE2eTimeout, &wb));
    ASSERT_TRUE(wait_for_stdout(pa, "displayed", kE2eTimeout));
    ASSERT_TRUE(wait_for_stdout(pb, "displayed", kE2eTimeout));

    // A click on one server reaches only the program on that server.
    ASSERT_TRUE(click_in_window(b, wb, 1, 11, 12));
    EXPECT_TRUE(has_line(pb, "button 0 1 11 12"));
    ASSERT_TRUE(click_in_window(a, wa, 1, 21, 22));
    EXPECT_TRUE(has_line(pa, "button 0 1 21 22"));
    EXPECT_EQ(program_stdout(pa).find("button 0 0 11 12"), std::string::npos);
    EXPECT_EQ(program_stdout(pb).find("button 0 0 21 22"), std::string::npos);

    stop_xserver(b);
    EXPECT_EQ(b.display, nullptr);
    // The program on the ended server loses its display and ends.
    ExitInfo e;
    EXPECT_TRUE(wait_for_exit(pb, kE2eTimeout, &e));
    EXPECT_FALSE(program_exited(pa));
}

TEST(XServerTest, BadServerArgumentsFailAndTheServerCanStartAgain)
{
    XServer x;
    EXPECT_FALSE(start_xserver(x, {.extra_args = {"-no-such-option"}}));
    EXPECT_EQ(x.display, nullptr);
    EXPECT_TRUE(program_exited(x.server));
    ASSERT_TRUE(start_xserver(x));
    EXPECT_FALSE(start_xserver(x));  // already running
    const int first = x.display_number;
    stop_xserver(x);
    EXPECT_TRUE(x.display_name.empty());
    ASSERT_TRUE(start_xserver(x, {.width = 320, .height = 240}));
    EXPECT_GE(first, 0);
    EXPECT_EQ(x.width, 320);
}

// The Xorg dummy server: the screen of its config file, the video-mode
// extension that GLUT's game mode uses, software GLX that really draws, XTest
// input without input drivers, servers side by side without a virtual
// terminal each, and its log file gone once it is stopped.
TEST(XServerTest, XorgDummyServerDrawsGlutWindowsAndCleansUp)
{
    XServer a, b;
    ASSERT_TRUE(start_xserver(a, {.kind = XServerKind::XORG_DUMMY}));
    ASSERT_TRUE(start_xserver(b, {.kind = XServerKind::XORG_DUMMY}));
    EXPECT_NE(a.display_number, b.display_number);
    EXPECT_EQ(a.width, 1280);
    EXPECT_EQ(a.height, 1024);
    EXPECT_TRUE(has_extension(a, "XFree86-VidModeExtension"));
    EXPECT_TRUE(has_extension(a, "GLX"));
    const std::string log = a.log_path;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(access(log.c_str(), F_OK), 0);

    Program p;
    ASSERT_TRUE(launch_program(p, a, PROBE_BIN));
    Window w = 0;
    ASSERT_TRUE(find_window(a, "probe", kE2eTimeout, &w)) << program_stderr(p);
    ASSERT_TRUE(wait_for_stdout(p, "displayed", kE2eTimeout));
    Image img;
    const bool drawn = wait_for_image(a, w, shows_probe, kE2eTimeout, &img);
    if (!drawn) save_for_debugging(img, "xorg_dummy_probe");
    EXPECT_TRUE(drawn);
    ASSERT_TRUE(focus_window(a, w));
    ASSERT_TRUE(tap_key(a, XK_q));
    ExitInfo e;
    ASSERT_TRUE(wait_for_exit(p, kE2eTimeout, &e));
    EXPECT_TRUE(e.exited && e.code == 3) << describe_exit(e);

    stop_xserver(a);
    EXPECT_EQ(a.display, nullptr);
    EXPECT_TRUE(a.log_path.empty());
    for (const std::string& file : {log, log + ".old"})
        EXPECT_NE(access(file.c_str(), F_OK), 0) << file << " is left behind";
    EXPECT_FALSE(program_exited(b.server));
}

TEST(XServerTest, XorgDummyServerThatCannotStartLeavesNothingBehind)
{
    XServer x;
    EXPECT_FALSE(start_xserver(
        x, {.extra_args = {"-no-such-option"}, .kind = XServerKind::XORG_DUMMY}));
    EXPECT_EQ(x.display, nullptr);
    EXPECT_TRUE(program_exited(x.server));
    EXPECT_TRUE(x.log_path.empty());
    ASSERT_TRUE(start_xserver(x, {.kind = XServerKind::XORG_DUMMY}));
    EXPECT_FALSE(x.log_path.empty());
}

TEST(ImageTest, AccessorsCountsAndPpm)
{
    Image img;
    img.width = 3;
    img.height = 2;
    img.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255,  //
               10, 20, 30, 40, 50, 60, 70, 80, 90};
    Rgb p = pixel_at(img, 2, 1);
    EXPECT_EQ(p.r, 70);
    EXPECT_EQ(p.g, 80);
    EXPECT_EQ(p.b, 90);
    EXPECT_EQ(pixel_at(img, 3, 0).r, -1);
    EXPECT_EQ(pixel_at(img, 0, -1).r, -1);
    EXPECT_EQ(count_colour(img, {-5, -5, 100, 100}, {0, 255, 0}, 0), 1);
    EXPECT_EQ(count_pixels(img, {0, 1, 3, 1}, [](Rgb c) { return c.r < 50; }), 2);
    Rgb mean = average_colour(img, {0, 1, 3, 1});
    EXPECT_EQ(mean.r, 40);
    EXPECT_EQ(mean.g, 50);
    EXPECT_EQ(mean.b, 60);
    EXPECT_EQ(average_colour(img, {5, 5, 2, 2}).r, -1);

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

TEST(WaitTest, WaitUntilPollsUntilTrueOrTimeout)
{
    int calls = 0;
    EXPECT_TRUE(wait_until([&] { return ++calls == 5; }, kE2eTimeout));
    EXPECT_EQ(calls, 5);
    calls = 0;
    EXPECT_FALSE(wait_until([&] { return ++calls < 0; }, 0.05));
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(wait_until([] { return true; }, 0));
    EXPECT_EQ(count_occurrences("a\na\na", "a"), 3);
    EXPECT_EQ(count_occurrences("aaaa", "aa"), 2);
    EXPECT_EQ(count_occurrences("abc", ""), 0);

    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {{"", {}},
                 {"partial", {}},
                 {"a\nb\n", {"a", "b"}},
                 {"a\n\nb\npart", {"a", "", "b"}}};
    for (const Case& c : cases) EXPECT_EQ(complete_lines(c.text), c.lines) << c.text;
}

}  // namespace
