// End-to-end test harness: runs the real programs in a private X server.
//
// Each test starts its own X server on a free display (chosen by the server
// via -displayfd, so tests run in parallel), launches a binary on it with its
// stdout and stderr captured continuously, drives it with XTest input and
// reads back pixels of real screenshots. The server is Xvfb, or, where a test
// needs video modes (GLUT's game mode), Xorg with the dummy video driver.
// Every function reports failure by its return value and writes the reason
// to stderr; nothing throws. Everything is in namespace e2e, so these
// records do not clash with a program's own (demo2d has an Rgb too).
// Child processes get SIGKILL if the test process dies, and the destructors
// of XServer and Program kill and reap what is still running, so a failed
// ASSERT never leaves a server or a program behind.
//
// Keyboard: there is no window manager, so focus starts as PointerRoot and
// keys go to whatever window is under the pointer. Key tests call
// focus_window(x, win) once the window is found; keys then reach it wherever
// the pointer is.
//
// Rendering is asynchronous (software GL, double buffering): use
// wait_for_image / wait_until rather than one screenshot right away.
// Every wait takes a timeout in seconds; kE2eTimeout is a generous default.
// tests/e2e/window_fixture.h builds the usual test steps on top of this.
#pragma once

#include <X11/keysym.h>  // XK_* key names (macros only)

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The Xlib types the harness passes around, declared as Xlib declares them,
// so that including this header does not pull in Xlib's macros (None, True,
// Bool, Status, ...), which break GoogleTest's headers.
typedef unsigned long XID;
typedef XID Window;
typedef XID KeySym;
typedef struct _XDisplay Display;

namespace e2e {

// Generous default for every wait: CI may have two cores running many tests.
inline constexpr double kE2eTimeout = 60.0;

// ---------------------------------------------------------------- waiting

// Polls `done` every few milliseconds until it returns true (-> true) or
// `timeout_seconds` pass (-> false). The predicate is evaluated at least once.
bool wait_until(const std::function<bool()>& done, double timeout_seconds);

// ---------------------------------------------------------------- processes

struct ExitInfo {
    bool exited = false;  // ended through exit(): `code` is valid
    int code = -1;
    bool signaled = false;  // ended by a signal: `signal` is valid
    int signal = 0;
};

// A child process with its stdout and stderr read continuously by one
// thread each. Not copyable or movable: declare it where it is used and
// pass it by reference.
struct Program {
    pid_t pid = -1;
    bool reaped = false;
    ExitInfo exit_info;
    int out_fd = -1;
    int err_fd = -1;
    std::thread out_reader;
    std::thread err_reader;
    std::atomic<bool> stop_readers{false};
    mutable std::mutex mutex;  // guards out_text and err_text
    std::string out_text;
    std::string err_text;

    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();  // kills (SIGKILL) and reaps a program still running
};

struct LaunchOptions {
    std::vector<std::string> args = {};     // argv[1..]
    std::string asan_options = {};          // appended to ASAN_OPTIONS (':'-joined)
    std::uint64_t address_space_limit = 0;  // bytes, RLIMIT_AS; 0 = none
    std::vector<int> closed_fds = {};       // of 0, 1, 2: closed in the child before exec
    // Each "NAME=VALUE" sets NAME in the child's environment, each "NAME"
    // (no '=') leaves NAME out of it.
    std::vector<std::string> environment = {};
};

// True when this harness was compiled with AddressSanitizer, i.e. in the
// sanitizer build. ASan reserves terabytes of address space at start-up, so
// an address_space_limit makes an instrumented program fail before main;
// allocation-failure tests there use asan_options
// "allocator_may_return_null=1:max_allocation_size_mb=N" instead.
bool built_with_asan();

struct XServer;

// Starts `path` with `options` on the display of `x`: DISPLAY set, the rest
// of the environment kept (but for options.environment), options.asan_options appended to ASAN_OPTIONS,
// LSAN_OPTIONS gets the suppressions of tests/e2e/lsan.supp (memory the GL
// driver, GLUT and Xlib keep to the end) appended with leak detection left
// on, LIBGL_ALWAYS_SOFTWARE=1, stdin from /dev/null. Call it from the test's
// own thread: the child's death signal is tied to the thread that forked.
bool launch_program(Program& p, const XServer& x, const std::string& path,
                    const LaunchOptions& options = {});

// Copies of what the program has written so far.
std::string program_stdout(const Program& p);
std::string program_stderr(const Program& p);

// Waits until the captured stream contains `needle`.
bool wait_for_stdout(const Program& p, const std::string& needle, double timeout_seconds);
bool wait_for_stderr(const Program& p, const std::string& needle, double timeout_seconds);
// Waits until `done(text)` holds for a copy of the captured stdout.
bool wait_for_stdout_match(const Program& p, const std::function<bool(const std::string&)>& done,
                           double timeout_seconds);

// Number of non-overlapping occurrences of `needle` in `text`.
int count_occurrences(const std::string& text, const std::string& needle);

// True once the process has ended (reaps it without blocking).
bool program_exited(Program& p);

// Waits for the process to end and for its output to be drained; fills *info
// (may be null). On timeout returns false and leaves the process running
// (the destructor kills it).
bool wait_for_exit(Program& p, double timeout_seconds, ExitInfo* info);

// Describes an exit for failure messages: "exit 3", "signal 11 (SIGSEGV)".
std::string describe_exit(const ExitInfo& e);

// ---------------------------------------------------------------- X server

enum class XServerKind {
    // Xvfb: a screen of the size and depth asked for, no video modes.
    XVFB,
    // Xorg with the dummy video driver and the config file kept beside the
    // harness: a 1280x1024 screen of depth 24 (32 bits per pixel) whose
    // video modes include 1280x1024, 1024x768 and 800x600, switchable
    // through the XFree86-VidModeExtension, so GLUT's game mode works; GLX
    // draws with Mesa's software renderer. It takes no virtual terminal. Its
    // log goes to a temporary file, removed when the server is stopped.
    // Width, height and depth below are ignored. Needs the packages
    // xserver-xorg-core and xserver-xorg-video-dummy, and root (for a
    // config file of our own).
    XORG_DUMMY,
};

struct XServerOptions {
    int width = 1280;
    int height = 1024;
    int depth = 24;
    std::vector<std::string> extra_args = {};  // e.g. {"+extension", "RANDR"}
    XServerKind kind = XServerKind::XVFB;
};

struct XServer {
    Program server;  // the server process and its console output
    XServerKind kind = XServerKind::XVFB;
    std::string log_path;  // Xorg's log file; empty for Xvfb
    int display_number = -1;
    std::string display_name;    // ":N"
    Display* display = nullptr;  // the test's own connection
    int width = 0;               // the screen at start-up
    int height = 0;

    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // Closes the connection, ends the server and removes its log file.
    ~XServer();
};

// Starts the server of options.kind on a free display and opens x.display.
// On failure prints the server's output (and for Xorg the errors of its log)
// to stderr and leaves nothing running and no temporary file behind; the
// record can then be started again.
bool start_xserver(XServer& x, const XServerOptions& options = {});

// ---------------------------------------------------------------- windows

// Finds a mapped, viewable window anywhere under the root whose WM_NAME or
// _NET_WM_NAME equals `title`, waiting up to `timeout_seconds`.
bool find_window(const XServer& x, const std::string& title, double timeout_seconds, Window* out);

// The window's title (_NET_WM_NAME preferred, else WM_NAME); "" if none,
// also once the window no longer exists.
std::string window_title(const XServer& x, Window w);

struct WindowGeometry {
    int x = 0;  // top-left of the inside of the window, screen coordinates
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

bool window_geometry(const XServer& x, Window w, WindowGeometry* out);

// Waits until the window's geometry satisfies `done` (after a resize or a
// full-screen switch); the last geometry read is left in *last (may be null).
bool wait_for_geometry(const XServer& x, Window w,
                       const std::function<bool(const WindowGeometry&)>& done,
                       double timeout_seconds, WindowGeometry* last = nullptr);

// Gives keyboard focus to `w` (XSetInputFocus) and syncs.
bool focus_window(const XServer& x, Window w);

// Resizes a top-level window (there is no window manager to refuse) and
// syncs; the program sees the new size through its reshape callback.
bool resize_window(const XServer& x, Window w, int width, int height);

// ---------------------------------------------------------------- input
// Every call flushes and syncs with the server before it returns.

bool move_pointer(const XServer& x, int screen_x, int screen_y);
bool move_pointer_in_window(const XServer& x, Window w, int wx, int wy);
bool pointer_position(const XServer& x, int* screen_x, int* screen_y);

// Buttons 1..5 (4 and 5 are the wheel).
bool press_button(const XServer& x, int button);
bool release_button(const XServer& x, int button);

// Keys by keysym (XK_q, XK_Q, XK_Escape, XK_F11, XK_Left, XK_Page_Up,
// XK_space, ...). A keysym that needs Shift on the server's keymap (XK_Q,
// XK_W, XK_exclam) gets Shift_L pressed around it. The server's key
// auto-repeat is on, so a key held between press_key and release_key
// repeats like a real one.
bool press_key(const XServer& x, KeySym sym);
bool release_key(const XServer& x, KeySym sym);
bool tap_key(const XServer& x, KeySym sym);
// A press and a release of `sym` sent in one go, synced once after both:
// the server never has the key down while it serves another client, so a
// client that asks it whether the key is held (as GLUT does to tell a
// repeat) never sees it held.
bool tap_key_at_once(const XServer& x, KeySym sym);
// A press and a release of `sym` sent to window `w` as synthetic events
// (XSendEvent, to the clients that select key presses on `w`, as `xdotool
// key --window W` does): no XTest, the server's own key state and focus
// play no part. False when `sym` is not on the keymap or `w` is gone.
bool send_key_to_window(const XServer& x, Window w, KeySym sym);
// A press and, 12 ms on, a release of `sym` for window `w` as `xdotool key
// --window W` sends them: each through XTest when `w` has the keyboard's
// focus at that moment, else as a synthetic event to `w` (as
// send_key_to_window). A program that moves the focus on the press gets
// the release the other way, and the server then keeps the key down.
bool send_key_like_xdotool(const XServer& x, Window w, KeySym sym);

// ---------------------------------------------------------------- pixels

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Screenshot: RGB bytes, row by row, origin top left.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3
};

// Pixel at (px, py); {-1,-1,-1} outside the image.
Rgb pixel_at(const Image& img, int px, int py);

// Max abs channel difference is at most `tolerance`.
bool colour_near(Rgb a, Rgb b, int tolerance);

// Grabs the inside of `w` (window coordinates). The window must be
// viewable; parts of it off the screen read as black.
bool capture_window(const XServer& x, Window w, Image* out);

// Grabs only the part `r` of the inside of `w` (window coordinates, clipped
// to the window): an image of the clipped size, whose pixel (0, 0) is the
// window's (r.x, r.y) where r lies inside. Cheaper than the whole window
// when only a strip is looked at; parts off the screen read as black. False
// when nothing of `r` lies in the window.
bool capture_window_part(const XServer& x, Window w, Rect r, Image* out);

// Counts pixels in `r` (clipped to the image) for which `match` holds.
int count_pixels(const Image& img, Rect r, const std::function<bool(Rgb)>& match);

// Repeatedly captures `w` until `done(image)` holds; the last capture is left
// in *last (may be null) so a failing test can save it.
bool wait_for_image(const XServer& x, Window w, const std::function<bool(const Image&)>& done,
                    double timeout_seconds, Image* last = nullptr);

// Writes a binary PPM (P6). Relative paths go to the current directory.
bool write_ppm(const Image& img, const std::string& path);

// ---------------------------------------------------------------- desktop helpers
// What a desktop does to a program's window from outside, on the test's own
// connection (there is no window manager): each call syncs and reports an X
// error as failure.

bool unmap_window(const XServer& x, Window w);
bool map_window(const XServer& x, Window w);
// XDestroyWindow, as `xdotool windowclose` does.
bool destroy_window(const XServer& x, Window w);
// Asks the window manager to minimise `w` (XIconifyWindow); nothing
// happens where none runs.
bool iconify_window(const XServer& x, Window w);
// Whether the window `w` is there on the server (false for 0).
bool window_exists(const XServer& x, Window w);

// A plain mapped top-level window of the test's own at (x, y) on the
// screen, e.g. for taking the pointer and the keyboard away from a
// program; it goes with the test's connection.
bool create_plain_window(const XServer& x, int screen_x, int screen_y, int width, int height,
                         Window* out);

// The server ended under its clients with `signal`: SIGTERM as a shutdown,
// SIGKILL as a crash. The test's own connection is closed first (Xlib
// would end the test process once it found it broken) and x.display is
// null afterwards; true once the server has ended. A killed server leaves
// its lock file and socket, which the next server on that display clears.
bool end_xserver(XServer& x, int signal);

// The size of the video mode the server shows now, through the
// XFree86-VidModeExtension (Xorg with the dummy driver; false on Xvfb).
bool current_video_mode(const XServer& x, int* width, int* height);

// CPU time the process has used so far, user and system, in clock ticks
// (/proc/PID/stat); -1 when it cannot be read.
long long cpu_ticks(pid_t pid);

// ---------------------------------------------------------------- keyboard focus
// Who gets the keys: the server's input focus, as XGetInputFocus reports it.
// Besides a window it may be one of these two.
inline constexpr Window kFocusNone = 0;         // keys are thrown away
inline constexpr Window kFocusPointerRoot = 1;  // the window under the pointer

// The window (or kFocusNone, kFocusPointerRoot) that has the keyboard now.
bool input_focus(const XServer& x, Window* out);

// ---------------------------------------------------------------- window manager
// The harness runs no window manager unless a test starts one: then the
// programs' top-level windows are reparented into frames, placed and
// focused by it, as on a person's desktop.

// Starts openbox (Debian package openbox) on the display of `x`, with the
// configuration file the package installs (so that a developer's own,
// focus following the mouse for instance, cannot change what a test sees)
// and no session manager, and waits until it manages windows: it holds the
// screen's WM_S0 selection and redirects the root window's children. False,
// with the reason on stderr, when it is not installed or does not come up;
// `wm` then holds nothing running. The Program's destructor ends it, so
// declared after the XServer it ends before the server.
bool start_window_manager(const XServer& x, Program& wm);

// The window the root window's _NET_SUPPORTING_WM_CHECK names, through which
// a window manager says it runs, into *out; 0 where the root has no such
// property. It may name a window that is gone: a window manager ended by a
// signal leaves it behind.
bool wm_check_window(const XServer& x, Window* out);
// Leaves the root's _NET_SUPPORTING_WM_CHECK as a window manager that is
// gone does: naming a window, made and named in its own property as a window
// manager does, then destroyed; that window goes to *gone.
bool leave_stale_wm_check(const XServer& x, Window* gone);

}  // namespace e2e
