// Preloaded into the viewer by a test: the first time a client of the
// process asks for the pointer confined to a window (GLUT's grab on
// entering game mode; the viewer's own look at whether the pointer is free
// confines it nowhere), another client of the same display takes the
// pointer first and keeps it, as a program of the desktop could right
// after the viewer has looked. GLUT's grab then waits for good.
#include <X11/Xlib.h>
#include <dlfcn.h>

extern "C" int XGrabPointer(Display* display, Window window, Bool owner_events,
                            unsigned int event_mask, int pointer_mode, int keyboard_mode,
                            Window confine_to, Cursor cursor, Time time) {
    using Grab = int (*)(Display*, Window, Bool, unsigned int, int, int, Window, Cursor, Time);
    static const Grab real = reinterpret_cast<Grab>(dlsym(RTLD_NEXT, "XGrabPointer"));
    static Display* other = nullptr;
    if (confine_to != None && other == nullptr) {
        other = XOpenDisplay(DisplayString(display));
        if (other != nullptr) {
            real(other, DefaultRootWindow(other), False, 0, GrabModeAsync, GrabModeAsync, None,
                 None, CurrentTime);
            XSync(other, False);
        }
    }
    return real(display, window, owner_events, event_mask, pointer_mode, keyboard_mode,
                confine_to, cursor, time);
}
