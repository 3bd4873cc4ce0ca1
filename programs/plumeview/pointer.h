// The screen pointer: read its absolute position and move it, in screen
// pixels (origin at the top-left corner of the screen, y growing downward).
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
