// The screen pointer: read its absolute position and move it, in screen
// pixels (origin at the top-left corner of the screen, y growing downward).
//
// Mouse look goes through the record `pointer_ops`. It is defined, constant
// initialised (mouse look uses it during static initialisation, before any
// window exists), by the one pointer layer the binary links:
//   pointer_x11.cpp   the X server named by DISPLAY, over a connection of
//                     its own opened on first use; the program links this.
//   pointer_null.cpp  no pointer at all; the unit tests link this, so they
//                     can never move the pointer of the desktop they run on.
// A move is complete when it returns: the next read reports the new position
// unless the user moves the mouse. Where the pointer cannot be reached (the
// null layer, or X11 without a display) both operations do nothing and
// return false; a read then leaves the caller's pair as it was.
#pragma once

struct PointerOps {
    bool (*read)(int* x, int* y);  // absolute pointer position into (*x, *y)
    bool (*move)(int x, int y);    // put the pointer at (x, y) at once
};

extern PointerOps pointer_ops;
