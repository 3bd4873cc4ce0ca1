// Desktop helpers: what a desktop does to a program from outside (unmapping,
// mapping and destroying its window, a window of the test's own), the
// current video mode, the CPU time a process has used, the keyboard focus
// and a window manager.
#include "tests/e2e/harness.h"
#include "tests/e2e/harness/internal.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace e2e {

namespace {

// Xlib only queues these requests, so their return value says nothing about success. A bad window
// shows up as an X error, and the QuietErrors bracket turns that into a false result.
bool window_request(const XServer& x, Window w, int (*request)(Display*, Window),
                    const char* what) {
    if (!x.display) return false;
    // The bracket syncs before it clears the error, so a failure of an earlier request is not
    // blamed on this one.
    QuietErrors quiet(x.display);
    request(x.display, w);
    XSync(x.display, False);
    if (quiet.failed()) {
        std::fprintf(stderr, "e2e: cannot %s window 0x%lx\n", what, w);
        return false;
    }
    return true;
}

}  // namespace

bool unmap_window(const XServer& x, Window w) {
    return window_request(x, w, XUnmapWindow, "unmap");
}

bool map_window(const XServer& x, Window w) { return window_request(x, w, XMapWindow, "map"); }

bool destroy_window(const XServer& x, Window w) {
    return window_request(x, w, XDestroyWindow, "destroy");
}

// True means that the request went out without an X error. XIconifyWindow only sends a message to
// the root window for the window manager to act on, so the window may still be mapped on return.
bool iconify_window(const XServer& x, Window w) {
    if (!x.display) return false;
    QuietErrors quiet(x.display);
    const Status sent = XIconifyWindow(x.display, w, DefaultScreen(x.display));
    if (sent == 0 || quiet.failed()) {
        std::fprintf(stderr, "e2e: cannot iconify window 0x%lx\n", w);
        return false;
    }
    return true;
}

// XGetWindowAttributes makes a round trip and returns 0 for an unknown window. That BadWindow
// error is an expected answer here, hence the bracket.
bool window_exists(const XServer& x, Window w) {
    if (!x.display || w == 0) return false;
    QuietErrors quiet(x.display);
    XWindowAttributes attributes;
    return XGetWindowAttributes(x.display, w, &attributes) != 0 && !quiet.failed();
}

// `*out` is set before the wait for the window to become viewable, so after a timeout the caller
// still has the id and can destroy the window.
bool create_plain_window(const XServer& x, int screen_x, int screen_y, int width, int height,
                         Window* out) {
    if (!x.display || !out) return false;
    const Window w =
        XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), screen_x, screen_y,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    // Under a window manager the map request is redirected to it. The sync then proves only that
    // the server took the request, which is why the geometry is polled below.
    XMapWindow(x.display, w);
    XSync(x.display, False);
    *out = w;
    return wait_for_geometry(
        x, w, [](const WindowGeometry& g) { return g.viewable; }, kE2eTimeout);
}

// Both output pointers must be non-null, and they are written only on success. The size is the
// visible part of the mode line, without the blanking.
bool current_video_mode(const XServer& x, int* width, int* height) {
    if (!x.display) return false;
    int event_base = 0, error_base = 0;
    if (!XF86VidModeQueryExtension(x.display, &event_base, &error_base)) {
        std::fprintf(stderr, "e2e: the server has no XFree86-VidModeExtension\n");
        return false;
    }
    int dot_clock = 0;
    XF86VidModeModeLine line{};
    if (!XF86VidModeGetModeLine(x.display, DefaultScreen(x.display), &dot_clock, &line)) {
        std::fprintf(stderr, "e2e: cannot read the video mode\n");
        return false;
    }
    // The private block is allocated for the caller only when its size is above zero.
    if (line.privsize > 0) XFree(line.c_private);
    *width = line.hdisplay;
    *height = line.vdisplay;
    return true;
}

// User plus system time of the whole process in clock ticks, or -1 when the stat file cannot be
// opened or parsed. Time of child processes is not included, as the parse stops at field 15.
long long cpu_ticks(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char buf[1024];
    // One byte is held back for the terminator, so at most 1023 bytes are read.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The name in parentheses may hold spaces: fields count from its end.
    const char* p = std::strrchr(buf, ')');
    // The search runs from the right because the name may itself hold a parenthesis: in "12 (a) b)
    // S 1" the last one ends the name.
    if (!p) return -1;
    unsigned long long utime = 0, stime = 0;
    // After ")": state, then fields 4..13, then utime (14) and stime (15).
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return -1;
    return static_cast<long long>(utime + stime);
}

// The server may answer None or PointerRoot instead of a real window, so `*out` is not always an
// id that other requests accept.
bool input_focus(const XServer& x, Window* out) {
    if (!x.display || !out) return false;
    int revert_to = 0;
    XGetInputFocus(x.display, out, &revert_to);
    return true;
}

namespace {

// `name` in a directory of PATH; "" when in none.
std::string command_path(const char* name) {
    const char* path = std::getenv("PATH");
    // /usr/bin is searched last, even when PATH is unset or does not list it.
    const std::string dirs = std::string(path ? path : "") + ":/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // Empty entries are skipped, as they would otherwise test "/name" in the root directory.
        // With PATH unset, dirs is ":/usr/bin": the first entry runs from 0 to 0 and is passed
        // over, then /usr/bin is tried.
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Someone owns the screen's WM_S0 selection and redirects the map requests
// of the root window's children: a window manager is at work.
bool window_manager_running(const XServer& x) {
    const int screen = DefaultScreen(x.display);
    const std::string selection = "WM_S" + std::to_string(screen);
    if (XGetSelectionOwner(x.display, XInternAtom(x.display, selection.c_str(), False)) == None)
        return false;
    // all_event_masks joins the masks of all clients, and the server lets only one client at a
    // time select SubstructureRedirect on a window. The bit therefore shows that some client
    // handles map requests, which owning the selection alone does not prove.
    XWindowAttributes root;
    if (!XGetWindowAttributes(x.display, RootWindow(x.display, screen), &root)) return false;
    return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

}  // namespace

// On success `wm` holds the running manager, which ends with stop_program or with the struct. On a
// failed start-up it is already stopped.
bool start_window_manager(const XServer& x, Program& wm) {
    if (!x.display) return false;
    const std::string path = command_path("openbox");
    if (path.empty()) {
        std::fprintf(stderr, "e2e: openbox not found on PATH (package openbox)\n");
        return false;
    }
    LaunchOptions options;
    options.args = {"--sm-disable"};
    constexpr const char* PACKAGED_CONFIG = "/etc/xdg/openbox/rc.xml";
    // Naming the packaged configuration keeps a user's own one from changing the tests. Without
    // that file openbox picks its configuration itself.
    if (access(PACKAGED_CONFIG, R_OK) == 0) {
        options.args.push_back("--config-file");
        options.args.push_back(PACKAGED_CONFIG);
    }
    if (!launch_program(wm, x, path, options)) return false;
    // An exit also ends the wait, so a crash at start is reported at once and not after the full
    // timeout. The second check tells the two reasons apart.
    if (!wait_until([&] { return program_exited(wm) || window_manager_running(x); }, kE2eTimeout) ||
        program_exited(wm)) {
        std::fprintf(stderr, "e2e: openbox did not come up (%s):\n%s%s\n",
                     program_exited(wm) ? describe_exit(wm.exit_info).c_str() : "still starting",
                     program_stdout(wm).c_str(), program_stderr(wm).c_str());
        stop_program(wm);
        return false;
    }
    return true;
}

namespace {

Atom wm_check_atom(const XServer& x) {
    return XInternAtom(x.display, "_NET_SUPPORTING_WM_CHECK", False);
}

}  // namespace

// True means only that the property could be read. `*out` is 0 when it is absent or malformed, and
// a nonzero id may name a window that is gone.
bool wm_check_window(const XServer& x, Window* out) {
    if (!x.display || !out) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // One 32-bit unit is requested, yet Xlib hands format 32 data over as unsigned long, also
    // where that is 64 bits wide. The cast below relies on this.
    if (XGetWindowProperty(x.display, DefaultRootWindow(x.display), wm_check_atom(x), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) != Success)
        return false;
    *out = type == XA_WINDOW && format == 32 && count == 1
               ? static_cast<Window>(*reinterpret_cast<unsigned long*>(data))
               : 0;
    if (data) XFree(data);
    return true;
}

// Leaves the root window in the state a killed window manager would: the root's property outlives
// the window it names, because only the window's own properties go with it.
bool leave_stale_wm_check(const XServer& x, Window* gone) {
    if (!x.display || !gone) return false;
    const Window root = DefaultRootWindow(x.display);
    const Window check = XCreateSimpleWindow(x.display, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom atom = wm_check_atom(x);
    const unsigned char* value = reinterpret_cast<const unsigned char*>(&check);
    // By the window manager convention the check window carries the same property, naming itself.
    XChangeProperty(x.display, check, atom, XA_WINDOW, 32, PropModeReplace, value, 1);
    XChangeProperty(x.display, root, atom, XA_WINDOW, 32, PropModeReplace, value, 1);
    XDestroyWindow(x.display, check);
    XSync(x.display, False);
    *gone = check;
    Window named = 0;
    // Succeeds only if the setup is read back as intended: the root still names the window and the
    // window no longer exists.
    return wm_check_window(x, &named) && named == check && !window_exists(x, check);
}

}  // namespace e2e
