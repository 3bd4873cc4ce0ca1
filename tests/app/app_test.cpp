// The logic both frames share: the draw limit and its one line per episode,
// which X errors name the window, the error and lost-connection lines, and
// the mending of closed standard descriptors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app.h"

namespace {

// ---- the draw limit ----

struct LimitCase {
    const char* name;
    // A pair of zeros is also used here for a viewport limit that is not reported, as in the rows
    // only_the_framebuffer_reported and nothing_reported.
    int viewport_w, viewport_h;        // GL_MAX_VIEWPORT_DIMS
    int framebuffer_w, framebuffer_h;  // GL_MAX_FRAMEBUFFER_WIDTH / _HEIGHT, 0: not reported
    // Expected result of draw_limit_from, side by side; 0 on a side means that nothing limits it.
    int limit_w, limit_h;
    int width, height;  // a window
    // Expected answer of window_within: a side equal to its limit still fits, and one side over is
    // enough to fail.
    bool fits;
};
// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// struct; without it a failing row would be shown as raw bytes instead of its name.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class DrawLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DrawLimitTest, TakesTheLowerLimitAndChecksBothSides) {
    const LimitCase& c = GetParam();
    const DrawLimit limit =
        draw_limit_from(c.viewport_w, c.viewport_h, c.framebuffer_w, c.framebuffer_h);
    EXPECT_EQ(limit.width, c.limit_w);
    EXPECT_EQ(limit.height, c.limit_h);
    // This uses the limit computed above rather than the row's expected one, so a wrong limit can
    // fail here as well.
    EXPECT_EQ(window_within(limit, c.width, c.height), c.fits);
}

// Each side takes its own minimum: framebuffer_lower_on_one_side gives min(16384, 32768) = 16384
// wide and min(16384, 8192) = 8192 high, so 10000 x 8192 just fits. Row names become test names,
// so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Window, DrawLimitTest,
    ::testing::Values(
        LimitCase{"the_2d_opening_size", 16384, 16384, 0, 0, 16384, 16384, 512, 512, true},
        LimitCase{"the_viewer_opening_size", 16384, 16384, 0, 0, 16384, 16384, 800, 600, true},
        LimitCase{"exactly_the_limit", 16384, 16384, 0, 0, 16384, 16384, 16384, 16384, true},
        LimitCase{"one_pixel_too_wide", 16384, 16384, 0, 0, 16384, 16384, 16385, 1, false},
        LimitCase{"one_pixel_too_high", 16384, 16384, 0, 0, 16384, 16384, 1, 16385, false},
        LimitCase{"largest_x_window", 16384, 16384, 0, 0, 16384, 16384, 32767, 32767, false},
        LimitCase{"no_area", 16384, 16384, 0, 0, 16384, 16384, 0, 0, true},
        LimitCase{"lower_framebuffer", 16384, 16384, 8192, 4096, 8192, 4096, 8192, 4097, false},
        LimitCase{"higher_framebuffer", 16384, 16384, 32768, 32768, 16384, 16384, 16385, 600,
                  false},
        LimitCase{"framebuffer_lower_on_one_side", 16384, 16384, 32768, 8192, 16384, 8192, 10000,
                  8192, true},
        LimitCase{"only_the_framebuffer_reported", 0, 0, 4096, 2048, 4096, 2048, 4096, 2049, false},
        LimitCase{"nothing_reported", 0, 0, 0, 0, 0, 0, 32767, 32767, true}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// The newline belongs to the expected text, because the whole captured stderr is compared with it.
const std::string LINE_32767 =
    "the window is 32767 x 32767, larger than the 16384 x 16384 the GL can draw: it stays black "
    "until it is smaller\n";

// Two windows' flags (the viewer's first and full-screen windows) through
// a run of sizes: the line, the answer and the flag after each.
TEST(WindowSizeTest, GrowingPastTheLimitSaysSoOnceEachTimePerWindow) {
    const DrawLimit limit = draw_limit_from(16384, 16384, 0, 0);
    // The flags live outside the table because its rows point at them and each size starts from
    // the state the previous ones left.
    bool first = false;
    bool second = false;
    struct Resize {
        bool* window;
        int width, height;
        std::string line;  // written by this size
        bool changed;      // note_window_size's answer
        bool too_large;    // the window's flag after it
    };
    // The order of the rows matters. The answer is true whenever the flag flips, in either
    // direction, but the line appears only when it goes from false to true: 800 to 32767 gives
    // line and true, 20000 x 600 then gives neither because 20000 is still above 16384, and the
    // return to 800 x 600 gives true without a line.
    const Resize steps[] = {
        {&first, 800, 600, "", false, false},
        {&first, 32767, 32767, LINE_32767, true, true},
        {&first, 20000, 600, "", false, true},   // still too large: the same episode
        {&second, 1024, 768, "", false, false},  // the other window has its own
        {&first, 800, 600, "", true, false},     // back: drawn again, said nothing
        {&first, 16384, 16384, "", false, false},
        {&first, 600, 16385,
         "the window is 600 x 16385, larger than the 16384 x 16384 the GL can draw: it stays "
         "black until it is smaller\n",
         true, true},
        {&second, 32767, 32767, LINE_32767, true, true},
        {&first, 800, 600, "", true, false},
    };
    for (const Resize& s : steps) {
        // Capturing anew for each step ties a line to the size that wrote it; the capture has to
        // be ended by GetCapturedStderr before the next one may start.
        testing::internal::CaptureStderr();
        const bool changed = note_window_size(limit, s.width, s.height, s.window);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), s.line) << s.width << "x" << s.height;
        EXPECT_EQ(changed, s.changed) << s.width << "x" << s.height;
        EXPECT_EQ(*s.window, s.too_large) << s.width << "x" << s.height;
    }
    // The first window's return to 800 x 600 must not clear the second's flag, whose last size was
    // 32767 x 32767.
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
}

TEST(WindowSizeTest, WithoutALimitEverySizeFitsSilently) {
    bool too_large = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(note_window_size(DrawLimit{0, 0}, 32767, 32767, &too_large));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(too_large);
}

// ---- X errors ----

struct ErrorCase {
    const char* name;
    int code;
    // The id the error reports, compared with the program's own window below.
    unsigned long resource;
    unsigned long window;  // the program's, 0: none yet
    bool names_window;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class WindowErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WindowErrorTest, OnlyAMissingWindowOrDrawableOfTheProgramCounts) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(x_error_names_window(c.code, c.resource, c.window), c.names_window);
}

// The extension boundary is tested from both sides: APP_X_FIRST_EXTENSION_ERROR counts and the
// code one below it does not. In no_window_yet both ids are 0 and therefore equal, yet the answer
// must be false, so comparing the ids is not enough.
INSTANTIATE_TEST_SUITE_P(
    XErrors, WindowErrorTest,
    ::testing::Values(ErrorCase{"bad_window", APP_X_BAD_WINDOW, 0x400001, 0x400001, true},
                      ErrorCase{"bad_drawable", APP_X_BAD_DRAWABLE, 0x400001, 0x400001, true},
                      ErrorCase{"glx_error", APP_X_FIRST_EXTENSION_ERROR, 0x400001, 0x400001, true},
                      ErrorCase{"later_extension_error", 170, 0x400001, 0x400001, true},
                      ErrorCase{"bad_match", 8, 0x400001, 0x400001, false},
                      ErrorCase{"bad_value", 2, 0x400001, 0x400001, false},
                      ErrorCase{"last_core_code", APP_X_FIRST_EXTENSION_ERROR - 1, 0x400001,
                                0x400001, false},
                      ErrorCase{"another_window", APP_X_BAD_WINDOW, 0x400002, 0x400001, false},
                      ErrorCase{"no_window_yet", APP_X_BAD_WINDOW, 0, 0, false}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(XErrorLineTest, NamesTheTextAndTheRequest) {
    char line[256];
    format_x_error_line(line, sizeof line, "BadMatch (invalid parameter attributes)", 152, 26);
    EXPECT_STREQ(line, "X error: BadMatch (invalid parameter attributes) (request 152.26)");
    // An empty text leaves its two surrounding spaces in place; nothing is collapsed or left out.
    format_x_error_line(line, sizeof line, "", 0, 0);
    EXPECT_STREQ(line, "X error:  (request 0.0)");
}

TEST(XErrorLineTest, LostConnectionNamesTheDisplay) {
    char line[256];
    format_lost_connection_line(line, sizeof line, ":93");
    EXPECT_STREQ(line, "X connection to :93 broken (explicit kill or server shutdown).");
}

// A text longer than the buffer is cut, terminated, and nothing past the
// buffer is written.
TEST(XErrorLineTest, ALongTextStaysWithinTheBuffer) {
    const std::string text(300, 'x');
    // The formatters are told 40 bytes; the 8 behind them are guard bytes whose '#' shows any
    // write past the end.
    char buffer[40 + 8];
    std::memset(buffer, '#', sizeof buffer);
    format_x_error_line(buffer, 40, text.c_str(), 1, 2);
    // 39 characters and the terminator fill the 40 bytes: the 9 of the prefix and 30 of the 300
    // x's.
    EXPECT_EQ(std::strlen(buffer), 39u);
    EXPECT_EQ(std::string(buffer, 9), "X error: ");
    for (size_t k = 40; k < sizeof buffer; ++k) EXPECT_EQ(buffer[k], '#') << k;
    // Refilled so that the second formatter is judged on its own writes, not on what the first one
    // left.
    std::memset(buffer, '#', sizeof buffer);
    format_lost_connection_line(buffer, 40, text.c_str());
    EXPECT_EQ(std::strlen(buffer), 39u);
    for (size_t k = 40; k < sizeof buffer; ++k) EXPECT_EQ(buffer[k], '#') << k;
}

// ---- the thread count from VANDREL_THREADS ----

// Unset takes one per processor (0); only the digits of a number from 0 to
// the largest count are a count; anything else leaves the count as it was.
TEST(ThreadCountTest, OnlyAWholeNumberInRangeIsACount) {
    struct Case {
        const char* text;
        bool taken;
        int count;
    };
    // Null and the empty text differ: the first is taken as 0, the second is refused. Signs and
    // leading blanks, which strtol would accept, are refused too, and so is a number too long for
    // an integer, instead of being saturated to the maximum. Leading zeros stay decimal, so 007 is
    // 7.
    const Case cases[] = {
        {nullptr, true, 0}, {"0", true, 0},    {"1", true, 1},     {"7", true, 7},
        {"256", true, 256}, {"007", true, 7},  {"", false, -5},    {"257", false, -5},
        {"-1", false, -5},  {"+4", false, -5}, {" 4", false, -5},  {"4 ", false, -5},
        {"4x", false, -5},  {"four", false, -5}, {"2.5", false, -5}, {"0x10", false, -5},
        {"99999999999999999999999", false, -5},
    };
    for (const Case& c : cases) {
        // A start value outside 0..256 cannot be mistaken for a count that was taken, so a refused
        // text must leave exactly -5 behind.
        int count = -5;
        EXPECT_EQ(thread_count_from(c.text, 256, &count), c.taken) << (c.text ? c.text : "unset");
        EXPECT_EQ(count, c.count) << (c.text ? c.text : "unset");
    }
}

TEST(ThreadCountTest, TheLineNamesTheProgramTheVariableAndWhatItTakes) {
    char line[256];
    format_thread_count_line(line, sizeof line, "./heatflow", "lots", 256);
    EXPECT_STREQ(line,
                 "./heatflow: VANDREL_THREADS='lots' is not a thread count: it takes a whole "
                 "number from 0 (one thread per processor) to 256");
    // Without a program name the prefix goes together with its colon, and the upper bound in the
    // text follows the argument, here 4.
    format_thread_count_line(line, sizeof line, nullptr, "", 4);
    EXPECT_STREQ(line,
                 "VANDREL_THREADS='' is not a thread count: it takes a whole number from 0 (one "
                 "thread per processor) to 4");
    // A long value is cut within the buffer.
    const std::string text(300, '9');
    char buffer[40 + 8];
    std::memset(buffer, '#', sizeof buffer);
    // The cut falls inside the value: 20 characters come before it, so 19 of the 300 nines remain.
    format_thread_count_line(buffer, 40, "p", text.c_str(), 256);
    EXPECT_EQ(std::strlen(buffer), 39u);
    for (size_t k = 40; k < sizeof buffer; ++k) EXPECT_EQ(buffer[k], '#') << k;
}

// ---- closed standard descriptors ----

struct ClosedDescriptors {
    const char* name;
    std::vector<int> fds;
};
void PrintTo(const ClosedDescriptors& c, std::ostream* os) { *os << c.name; }

// The device number identifies /dev/null however it was opened; it has meaning only for device
// files, hence the character-device check. A closed descriptor makes fstat fail and the answer
// false.
bool is_dev_null(int fd) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && a.st_rdev == b.st_rdev &&
           S_ISCHR(a.st_mode);
}

// In a child: closes the descriptors, mends, then ends with 0 only if each
// closed one is /dev/null again, the others are what they were, and the next
// descriptor opened lies above 2.
[[noreturn]] void close_and_mend(const std::vector<int>& fds) {
    // Recorded before anything is closed, because the descriptors left open are later recognised
    // by their inode.
    struct stat before[3];
    for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
    // All are closed before the single call, so it meets several gaps at once, as with {0, 1, 2}.
    for (int fd : fds) close(fd);
    fill_closed_standard_descriptors();
    // 3 reports a wrong descriptor and 4 a gap left below 3; 4 replaces 3 when both happen.
    int status = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        bool closed = false;
        for (int c : fds) closed = closed || c == fd;
        struct stat now;
        // For {1}, descriptor 1 must now be /dev/null, while 0 and 2 must still be open on the
        // inode they had before.
        if (closed ? !is_dev_null(fd) : fstat(fd, &now) != 0 || now.st_ino != before[fd].st_ino)
            status = 3;
    }
    // open returns the lowest free descriptor, so a result of 0 to 2 means a gap was left; a
    // failed open, -1, is caught by the same test.
    const int next = open("/dev/null", O_RDONLY);
    if (next <= 2) status = 4;
    // _Exit skips exit handlers and stdio flushing, so output buffered before the child was made
    // is not written a second time.
    std::_Exit(status);
}

class ClosedDescriptorsTest : public ::testing::TestWithParam<ClosedDescriptors> {};

TEST_P(ClosedDescriptorsTest, EachClosedOneIsOpenedOnDevNull) {
    // The closing happens in the child process, so the test runner keeps its own descriptors. The
    // statement has to end the process itself, since returning from it would count as a failure.
    EXPECT_EXIT(close_and_mend(GetParam().fds), ::testing::ExitedWithCode(0), "");
}

// The row none checks that mending leaves three open descriptors as they are.
INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptorsTest,
                         ::testing::Values(ClosedDescriptors{"none", {}},
                                           ClosedDescriptors{"stdout", {1}},
                                           ClosedDescriptors{"stderr", {2}},
                                           ClosedDescriptors{"stdout_and_stderr", {1, 2}},
                                           ClosedDescriptors{"all_three", {0, 1, 2}},
                                           ClosedDescriptors{"stdin", {0}}),
                         [](const ::testing::TestParamInfo<ClosedDescriptors>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
