// The screen pointer: read its absolute position and move it, in screen
// pixels (origin at the top-left corner of the screen, y growing downward).
//
// Mouse look goes through the replaceable record `pointer_ops`; the default
// entries talk to the X server named by DISPLAY over a connection of their
// own, opened on first use (mouse look uses the pointer during static
// initialisation, before any window exists). A move is complete when it
// returns: the next read reports the new position unless the user moves the
// mouse. Without a display both operations do nothing; a read then leaves
// the caller's pair as it was. Both return whether they reached the server.
#pragma once

struct PointerOps {
    bool (*read)(int* x, int* y);  // absolute pointer position into (*x, *y)
    bool (*move)(int x, int y);    // put the pointer at (x, y) at once
};

// Constant-initialised to the X11 entries, so usable during static start-up.
extern PointerOps pointer_ops;

bool read_screen_pointer(int* x, int* y);
bool move_screen_pointer(int x, int y);
