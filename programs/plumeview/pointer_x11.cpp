// The pointer layer on X11: XQueryPointer on the root window reads the
// pointer, XWarpPointer followed by XSync moves it before returning.
#include "programs/plumeview/pointer.h"

#include <X11/Xlib.h>

// Kept for the life of the process; null until open_pointer_display
// succeeds, so nothing reaches a display before the program has named its
// own.
static Display* pointer_display = nullptr;

bool open_pointer_display(const char* name) {
    if (pointer_display != nullptr) XCloseDisplay(pointer_display);
    pointer_display = XOpenDisplay(name);
    return pointer_display != nullptr;
}

static bool read_x11_pointer(int* x, int* y) {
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

static bool move_x11_pointer(int x, int y) {
    Display* display = pointer_display;
    if (display == nullptr) return false;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
    return true;
}

constinit PointerOps pointer_ops = {read_x11_pointer, move_x11_pointer};
