// The pointer layer on X11: XQueryPointer on the root window reads the
// pointer, XWarpPointer followed by XSync moves it before returning;
// XSetInputFocus followed by XSync focuses a window. The process's X error
// and connection-loss handlers, and a window's background. Grabs on the
// root window that ask whether the input is free, and the XFree86-VidMode
// extension's mode line and switch for the screen's own video mode;
// XQueryKeymap for whether F11 is down, XMoveResizeWindow for the
// full-screen window's place.
#include "programs/plumeview/pointer.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/xf86vmode.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/glut_start.h"

// The shared logic (app.h) judges X errors by these numbers of Xlib's.
static_assert(APP_X_BAD_WINDOW == BadWindow);
static_assert(APP_X_BAD_DRAWABLE == BadDrawable);
static_assert(APP_X_FIRST_EXTENSION_ERROR == 128);
static_assert(APP_X_GET_PROPERTY == X_GetProperty);

// Kept for the life of the process; null until open_pointer_display
// succeeds, so nothing reaches a display before the program has named its
// own.
static Display* pointer_display = nullptr;
// The video-mode extension's request code on this server, whose errors
// tell a refused mode switch; -1 where the server has no such extension.
static int video_mode_request = -1;

bool open_pointer_display(const char* name) {
    if (pointer_display != nullptr) XCloseDisplay(pointer_display);
    pointer_display = XOpenDisplay(name);
    video_mode_request = -1;
    int request = 0, first_event = 0, first_error = 0;
    if (pointer_display != nullptr &&
        XQueryExtension(pointer_display, "XFree86-VidModeExtension", &request, &first_event,
                        &first_error))
        video_mode_request = request;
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
static bool held_other_than_video_mode = false;
// Errors of the layer's own restoring of the video mode, which are ignored:
// the mode is given back as far as the server allows.
static bool restoring = false;
static Display* held_display = nullptr;
static XErrorEvent held_error;
static char held_line[256];

static void describe(Display* display, const XErrorEvent* error, char* line, size_t size) {
    // A core error, or one of an extension such as GLX, naming the window.
    if (x_error_names_window(error->error_code, error->resourceid, watched_window)) {
        std::snprintf(line, size, "the window was destroyed");
        return;
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    format_x_error_line(line, size, text, error->request_code, error->minor_code);
}

static int on_x_error(Display* display, XErrorEvent* error) {
    // GLUT's start-up reading the check window of a window manager that is
    // gone, the one error that passes (app/glut_start.h).
    if (x_error_passes_at_start(error->error_code, error->request_code)) return 0;
    // The answer x_window_exists or focus_x_window waits for.
    if (querying_window && display == pointer_display) {
        query_failed = true;
        return 0;
    }
    if (restoring) return 0;
    if (holding) {
        if (!held) {
            held_display = display;
            held_error = *error;
        }
        held = true;
        if (error->request_code != video_mode_request) held_other_than_video_mode = true;
        return 0;
    }
    char line[256];
    describe(display, error, line, sizeof line);
    std::fprintf(stderr, "%s\n", line);
    std::fflush(nullptr);
    _exit(1);
}

static int on_lost_connection(Display* display);

void catch_x_errors() {
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_lost_connection);
}

void watch_x_window(unsigned long window) { watched_window = window; }

void hold_x_errors(bool on) {
    holding = on;
    held = false;
    held_other_than_video_mode = false;
}

bool held_x_errors_refused_video_mode_only() { return held && !held_other_than_video_mode; }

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

// GrabSuccess, AlreadyGrabbed, GrabNotViewable, GrabInvalidTime or
// GrabFrozen: only the second and the last mean another client has it.
static bool taken_by_another(int grab) { return grab == AlreadyGrabbed || grab == GrabFrozen; }

bool pointer_and_keyboard_free() {
    Display* display = pointer_display;
    if (display == nullptr) return true;
    const Window root = DefaultRootWindow(display);
    const int pointer =
        XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    const int keyboard =
        XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (pointer == GrabSuccess) XUngrabPointer(display, CurrentTime);
    if (keyboard == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return !taken_by_another(pointer) && !taken_by_another(keyboard);
}

// The screen's video mode as read before game mode: the mode line, with its
// dot clock, and the display's name, for a new connection.
static bool mode_remembered = false;
static int remembered_clock = 0;
static XF86VidModeModeLine remembered_line;
static char remembered_display[256];
// The server's modes as read on the layer's connection then, the
// remembered one among them, so that a signal handler finds it without
// asking (or allocating).
static XF86VidModeModeInfo** layer_modes = nullptr;
static XF86VidModeModeInfo* layer_mode = nullptr;

static bool same_mode(const XF86VidModeModeInfo& mode) {
    const XF86VidModeModeLine& line = remembered_line;
    return mode.dotclock == static_cast<unsigned>(remembered_clock) &&
           mode.hdisplay == line.hdisplay && mode.hsyncstart == line.hsyncstart &&
           mode.hsyncend == line.hsyncend && mode.htotal == line.htotal &&
           mode.vdisplay == line.vdisplay && mode.vsyncstart == line.vsyncstart &&
           mode.vsyncend == line.vsyncend && mode.vtotal == line.vtotal &&
           mode.flags == line.flags;
}

// The remembered mode among `modes` (count of them), null if none is.
static XF86VidModeModeInfo* find_mode(XF86VidModeModeInfo** modes, int count) {
    for (int k = 0; k < count; ++k)
        if (same_mode(*modes[k])) return modes[k];
    return nullptr;
}

void forget_video_mode() {
    mode_remembered = false;
    layer_mode = nullptr;
    if (layer_modes != nullptr) XFree(layer_modes);
    layer_modes = nullptr;
}

bool remember_video_mode() {
    forget_video_mode();
    Display* display = pointer_display;
    if (display == nullptr || video_mode_request < 0) return false;
    const int screen = DefaultScreen(display);
    XF86VidModeModeLine line{};
    if (!XF86VidModeGetModeLine(display, screen, &remembered_clock, &line)) return false;
    if (line.privsize > 0) XFree(line.c_private);
    line.privsize = 0;
    line.c_private = nullptr;
    remembered_line = line;
    std::snprintf(remembered_display, sizeof remembered_display, "%s", DisplayString(display));
    int count = 0;
    if (XF86VidModeGetAllModeLines(display, screen, &count, &layer_modes))
        layer_mode = find_mode(layer_modes, count);
    mode_remembered = true;
    return true;
}

// The switch and the view port at the top-left corner, as far as the
// server allows, done when the round trip returns.
static void switch_back(Display* display, XF86VidModeModeInfo* mode) {
    const int screen = DefaultScreen(display);
    restoring = true;
    XF86VidModeSwitchToMode(display, screen, mode);
    XF86VidModeSetViewPort(display, screen, 0, 0);
    XSync(display, False);
    restoring = false;
}

void restore_video_mode() {
    if (!mode_remembered || pointer_display == nullptr || layer_mode == nullptr) return;
    switch_back(pointer_display, layer_mode);
}

// The mode given back over a connection of its own: the one that was lost
// may be the layer's. Nothing when the server itself is gone.
static void restore_video_mode_anew() {
    if (!mode_remembered) return;
    mode_remembered = false;  // once: this connection may be lost as well
    Display* display = XOpenDisplay(remembered_display);
    if (display == nullptr) return;
    // Another server may have taken the display's number since; asked
    // without the extension, Xlib would print a line of its own.
    int request = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(display, "XFree86-VidModeExtension", &request, &first_event,
                         &first_error))
        return;
    XF86VidModeModeInfo** modes = nullptr;
    int count = 0;
    if (XF86VidModeGetAllModeLines(display, DefaultScreen(display), &count, &modes)) {
        if (XF86VidModeModeInfo* mode = find_mode(modes, count)) switch_back(display, mode);
        XFree(modes);
    }
    // Not closed: the process ends at once, and the server closes it.
}

// Xlib's own handler would return into exit(), whose teardown of GLUT and
// the GL driver talks to the dead connection again and prints more lines.
static int on_lost_connection(Display* display) {
    char line[320];
    format_lost_connection_line(line, sizeof line, DisplayString(display));
    restore_video_mode_anew();
    std::fprintf(stderr, "%s\n", line);
    std::fflush(nullptr);
    _exit(1);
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

bool game_mode_key_held() {
    Display* display = pointer_display;
    if (display == nullptr) return false;
    const KeyCode code = XKeysymToKeycode(display, XK_F11);
    if (code == 0) return false;
    char keys[32];
    XQueryKeymap(display, keys);
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

void place_x_window(_XDisplay* display, unsigned long window, int x, int y, int w, int h) {
    if (display == nullptr || window == 0 || w <= 0 || h <= 0) return;
    XMoveResizeWindow(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFlush(display);
}

// The focus request of the layer's own, on a window that may have gone or
// stopped being viewable meanwhile: the server's refusal is an answer.
static bool set_focus(Display* display, Window window, int revert_to) {
    querying_window = true;
    query_failed = false;
    XSetInputFocus(display, window, revert_to, CurrentTime);
    XSync(display, False);
    querying_window = false;
    return !query_failed;
}

void keep_focus_reverting(_XDisplay* display, unsigned long window) {
    if (pointer_display == nullptr || display == nullptr || window == 0) return;
    XSync(display, False);
    Window focus = 0;
    int revert_to = 0;
    XGetInputFocus(pointer_display, &focus, &revert_to);
    if (focus == window) set_focus(pointer_display, window, RevertToPointerRoot);
}

bool hand_keyboard_back(_XDisplay* display, unsigned long first) {
    if (display == nullptr) return false;
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    const bool focused = focus_x_window(first);
    XSync(display, False);
    return focused;
}

void give_focus_back(unsigned long first, unsigned long full_screen) {
    if (pointer_display == nullptr) return;
    Window focus = 0;
    int revert_to = 0;
    XGetInputFocus(pointer_display, &focus, &revert_to);
    if (focus != None && (focus == first || focus == full_screen))
        set_focus(pointer_display, PointerRoot, RevertToPointerRoot);
}
