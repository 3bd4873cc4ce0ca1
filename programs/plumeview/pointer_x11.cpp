// The pointer layer on X11: XQueryPointer on the root window reads the
// pointer, XWarpPointer followed by XSync moves it before returning;
// XSetInputFocus followed by XSync focuses a window. The process's X error
// handler, and a window's background.
#include "programs/plumeview/pointer.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

// Kept for the life of the process; null until open_pointer_display
// succeeds, so nothing reaches a display before the program has named its
// own.
static Display* pointer_display = nullptr;

bool open_pointer_display(const char* name) {
    if (pointer_display != nullptr) XCloseDisplay(pointer_display);
    pointer_display = XOpenDisplay(name);
    return pointer_display != nullptr;
}

bool read_x11_pointer(int* x, int* y) {
    Display* display = pointer_display;
    if (display == nullptr) return false;
    Window root_return = 0, child_return = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root_return, &child_return, &root_x,
                  &root_y, &win_x, &win_y, &mask);
    *x = root_x;
    *y = root_y;
    return true;
}

bool move_x11_pointer(int x, int y) {
    Display* display = pointer_display;
    if (display == nullptr) return false;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
    return true;
}

static Window watched_window = 0;
static bool holding = false;
// A request of the layer's own whose error is an answer, not a fault: the
// query of x_window_exists, or a focus on a window that went meanwhile.
static bool querying_window = false;
static bool query_failed = false;
// The first error held: described only when asked, since it may come while
// the window it is about is still being made (GLUT's entering of game mode
// grabs the pointer into the new window), before that window is watched.
static bool held = false;
static Display* held_display = nullptr;
static XErrorEvent held_error;
static char held_line[256];

static void describe(Display* display, const XErrorEvent* error, char* line, size_t size) {
    // A core error, or one of an extension such as GLX, naming the window.
    const bool missing = error->error_code == BadWindow || error->error_code == BadDrawable ||
                         error->error_code >= 128;
    if (watched_window != 0 && error->resourceid == watched_window && missing) {
        std::snprintf(line, size, "the window was destroyed");
        return;
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::snprintf(line, size, "X error: %s (request %d.%d)", text, error->request_code,
                  error->minor_code);
}

static int on_x_error(Display* display, XErrorEvent* error) {
    // The answer x_window_exists or focus_x_window waits for.
    if (querying_window && display == pointer_display) {
        query_failed = true;
        return 0;
    }
    if (holding) {
        if (!held) {
            held_display = display;
            held_error = *error;
        }
        held = true;
        return 0;
    }
    char line[256];
    describe(display, error, line, sizeof line);
    std::fprintf(stderr, "%s\n", line);
    std::fflush(nullptr);
    _exit(1);
}

void catch_x_errors() { XSetErrorHandler(on_x_error); }

void watch_x_window(unsigned long window) { watched_window = window; }

void hold_x_errors(bool on) {
    holding = on;
    if (on) held = false;
}

const char* held_x_error() {
    if (!held) return nullptr;
    describe(held_display, &held_error, held_line, sizeof held_line);
    return held_line;
}

bool x_window_exists(unsigned long window) {
    Display* display = pointer_display;
    if (display == nullptr || window == 0) return true;
    querying_window = true;
    XWindowAttributes attributes;
    const Status found = XGetWindowAttributes(display, window, &attributes);
    querying_window = false;
    return found != 0;
}

// RevertToParent: RevertToNone, what GLUT's full-screen window leaves
// behind, would throw the keys away once this window is unmapped, and
// RevertToPointerRoot would step over the frame of a window manager.
// CurrentTime: GLUT hands the key handlers that ask for the focus no event
// time, and the request follows at once the key that asked for it.
bool focus_x_window(unsigned long window) {
    Display* display = pointer_display;
    if (display == nullptr || window == 0) return false;
    querying_window = true;
    query_failed = false;
    XWindowAttributes attributes;
    bool viewable = XGetWindowAttributes(display, window, &attributes) != 0 &&
                    attributes.map_state == IsViewable;
    if (viewable) {
        // Unmapped or destroyed since the check, the server answers with an
        // error, which the handler takes for this one.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    querying_window = false;
    return viewable && !query_failed;
}

void set_x_window_black(_XDisplay* display, unsigned long window, bool black) {
    if (display == nullptr || window == 0) return;
    if (black) {
        XSetWindowBackground(display, window, BlackPixel(display, DefaultScreen(display)));
        XClearWindow(display, window);
    } else {
        XSetWindowBackgroundPixmap(display, window, None);
    }
    XFlush(display);
}
