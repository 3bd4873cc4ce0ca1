/*
 * Requests a resize, then waits until the X server has processed it.
 */
#include "resize_window.h"

#include <X11/Xlib.h>

// Sizes must be positive; true doesn't prove the resize succeeded.
bool resize_window(const XServer& x, Window w, int width, int height) {
    if (x.display == nullptr) return false;
    XResizeWindow(x.display, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x.display, False);
    return true;
}
