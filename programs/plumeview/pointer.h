// The screen pointer: read its absolute position and move it, in screen
// pixels (origin at the top-left corner of the screen, y growing downward);
// and the process's X errors.
//
// Mouse look goes through the record `pointer_ops`. It is defined, constant
// initialised (mouse look uses it during static initialisation, before any
// window exists), by the one pointer layer the binary links:
//   pointer_x11.cpp   the X server chosen by open_pointer_display, over a
//                     connection of its own; the program links this.
//   pointer_null.cpp  no pointer at all; the unit tests link this, so they
//                     can never move the pointer of the desktop they run on.
// A move is complete when it returns: the next read reports the new position
// unless the user moves the mouse. Where the pointer cannot be reached (the
// null layer, X11 before open_pointer_display or without a display) both
// operations do nothing and return false; a read then leaves the caller's
// pair as it was.
#pragma once

struct PointerOps {
    bool (*read)(int* x, int* y);  // absolute pointer position into (*x, *y)
    bool (*move)(int x, int y);    // put the pointer at (x, y) at once
};

extern PointerOps pointer_ops;

// Connects the layer to the display the program's window is on: `name` as
// for XOpenDisplay, null for the one named by DISPLAY. Called once at
// start-up, before the window exists; false when it cannot be opened (the
// pointer then stays out of reach). The null layer opens nothing.
bool open_pointer_display(const char* name);

// The process's X errors, on every connection (GLUT's among them), from
// catch_x_errors on. An error ends the process at once: one line on
// standard error ("the window was destroyed" when it concerns the window
// named by watch_x_window, else what the error was), status 1, and no
// teardown of the libraries, which would talk to the server again. While
// held, the first error is only kept and the process goes on: Xlib forbids
// requests in its error handler, and game mode must still be left before
// the end. The null layer catches nothing.
void catch_x_errors();
void watch_x_window(unsigned long window);
// On: from now the first error is kept (any kept before is forgotten).
void hold_x_errors(bool on);
// The line the first error held since hold_x_errors(true) ends with (as
// described when asked, with the window watched then); null if none came.
const char* held_x_error();
// False once the X window `window` is gone from the server (asked on the
// layer's own connection); true where that cannot be asked.
bool x_window_exists(unsigned long window);
