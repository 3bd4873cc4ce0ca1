/*
 * Asks the X server for a new window size and syncs before returning, refusing sizes below one.
 */
#include "tests/demo2d/resize_window.h"

#include <X11/Xlib.h>

bool resize_window(const XServer& x, Window w, int width, int height) {
    if (x.display == nullptr || width <= 0 || height <= 0) return false;
    XResizeWindow(x.display, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x.display, False);
    return true;
}
