// The pointer layer on X11: XQueryPointer on the root window reads the
// pointer, XWarpPointer followed by XSync moves it before returning.
#include "programs/plumeview/pointer.h"

#include <X11/Xlib.h>

// Opened on first use and kept for the life of the process; a failed open
// is not retried, so a missing display costs one attempt only.
static Display* pointer_display = nullptr;
static bool pointer_display_tried = false;

static Display* open_pointer_display() {
    if (!pointer_display_tried) {
        pointer_display_tried = true;
        pointer_display = XOpenDisplay(nullptr);
    }
    return pointer_display;
}

static bool read_x11_pointer(int* x, int* y) {
    Display* display = open_pointer_display();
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

static bool move_x11_pointer(int x, int y) {
    Display* display = open_pointer_display();
    if (display == nullptr) return false;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
    return true;
}

constinit PointerOps pointer_ops = {read_x11_pointer, move_x11_pointer};
