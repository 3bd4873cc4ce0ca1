// Windows: finding a program's window by its title, reading its title and
// geometry, focusing and resizing it.
#include "tests/e2e/harness.h"
#include "tests/e2e/harness/internal.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace e2e {

namespace {

std::string net_wm_name(Display* d, Window w) {
    Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    // The length counts 32-bit units, so at most 4096 bytes of title are read.
    if (XGetWindowProperty(d, w, name, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        // The call also returns Success when the property is absent or has another type, so the
        // type and format decide whether the bytes are used.
        if (type == utf8 && format == 8) out.assign(data, data + count);
        XFree(data);
    }
    return out;
}

std::string wm_name(Display* d, Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

bool is_viewable(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    // IsViewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped parent does not qualify.
    return a.map_state == IsViewable;
}

// Depth-first search of the window tree under `w`. Errors (a window that
// vanished meanwhile) are counted by the caller's QuietErrors.
Window search_tree(Display* d, Window w, const std::string& title) {
    // Either title property may match. A window with the right title that is not viewable doesn't
    // end the search; its children are still visited.
    if ((wm_name(d, w) == title || net_wm_name(d, w) == title) && is_viewable(d, w)) return w;
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    // Fails if the window has vanished since its parent was listed, which then counts as nothing
    // found.
    if (!XQueryTree(d, w, &root_return, &parent_return, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) found = search_tree(d, children[i], title);
    if (children) XFree(children);
    return found;
}

}  // namespace

bool find_window(const XServer& x, const std::string& title, double timeout_seconds, Window* out) {
    if (!x.display) return false;
    Window found = 0;
    wait_until(
        [&] {
            // One bracket for each poll. Its failed() is not asked, because windows may come and
            // go during the search and the next poll starts again from the root.
            QuietErrors quiet(x.display);
            found = search_tree(x.display, DefaultRootWindow(x.display), title);
            return found != 0;
        },
        timeout_seconds);
    if (!found) {
        std::fprintf(stderr, "e2e: no viewable window titled \"%s\" within %.1f s\n", title.c_str(),
                     timeout_seconds);
        return false;
    }
    if (out) *out = found;
    return true;
}

std::string window_title(const XServer& x, Window w) {
    if (!x.display) return "";
    QuietErrors quiet(x.display);
    std::string name = net_wm_name(x.display, w);
    // Falls back to the older WM_NAME when there is no UTF-8 title.
    if (name.empty()) name = wm_name(x.display, w);
    return name;
}

bool window_geometry(const XServer& x, Window w, WindowGeometry* out) {
    if (!x.display || !out) return false;
    QuietErrors quiet(x.display);
    XWindowAttributes a;
    Window child;
    int sx = 0, sy = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the window's (0,0) gives root coordinates instead, as
    // move_pointer_in_window and the captures need.
    if (!XGetWindowAttributes(x.display, w, &a) ||
        !XTranslateCoordinates(x.display, w, DefaultRootWindow(x.display), 0, 0, &sx, &sy,
                               &child) ||
        quiet.failed()) {
        std::fprintf(stderr, "e2e: cannot read geometry of window 0x%lx\n", w);
        return false;
    }
    // Written only after every query succeeded, so a failed call leaves the caller's earlier
    // values intact.
    out->x = sx;
    out->y = sy;
    out->width = a.width;
    out->height = a.height;
    out->viewable = a.map_state == IsViewable;
    return true;
}

bool wait_for_geometry(const XServer& x, Window w,
                       const std::function<bool(const WindowGeometry&)>& done,
                       double timeout_seconds, WindowGeometry* last) {
    WindowGeometry g;
    // `g` keeps the last geometry that could be read, and that is what `*last` and the message
    // show after a timeout.
    bool ok = wait_until([&] { return window_geometry(x, w, &g) && done(g); }, timeout_seconds);
    if (last) *last = g;
    if (!ok)
        std::fprintf(stderr, "e2e: window 0x%lx geometry stayed %dx%d at (%d,%d)\n", w, g.width,
                     g.height, g.x, g.y);
    return ok;
}

bool focus_window(const XServer& x, Window w) {
    if (!x.display) return false;
    QuietErrors quiet(x.display);
    // The request has no reply, and a window that is not viewable causes an X error. failed()
    // syncs first so that the error has arrived before it is tested. If the window later stops
    // being viewable, the focus reverts to PointerRoot.
    XSetInputFocus(x.display, w, RevertToPointerRoot, CurrentTime);
    if (quiet.failed()) {
        std::fprintf(stderr, "e2e: cannot focus window 0x%lx\n", w);
        return false;
    }
    return true;
}

bool resize_window(const XServer& x, Window w, int width, int height) {
    // X does not allow a zero size, and a negative one would turn into a huge unsigned number in
    // the casts below.
    if (!x.display || width <= 0 || height <= 0) return false;
    QuietErrors quiet(x.display);
    XResizeWindow(x.display, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x.display, False);
    if (quiet.failed()) {
        std::fprintf(stderr, "e2e: cannot resize window 0x%lx\n", w);
        return false;
    }
    // True means the server raised no error. A window manager may still delay or change the size,
    // so use wait_for_geometry to see the result.
    return true;
}

}  // namespace e2e
