// The X11 pointer: the pointer entries of the real platform (platform.h),
// over a connection of their own to the X server the program's window is on.
// This layer's file is the only one of the program that calls Xlib.
//
// Until open_pointer_display has succeeded, or where the display cannot be
// opened, both operations do nothing and return false, and a read leaves the
// caller's pair as it was. A move is complete when it returns: the next read
// reports the new position unless the user moves the mouse.
#pragma once

// Connects the layer to the display the program's window is on: `name` as
// for XOpenDisplay, null for the one named by DISPLAY. Called once at
// start-up, before the window exists; false when it cannot be opened (the
// pointer then stays out of reach).
bool open_pointer_display(const char* name);

// The absolute pointer position, in screen pixels, into (*x, *y).
bool read_x11_pointer(int* x, int* y);
// The pointer put at (x, y) at once.
bool move_x11_pointer(int x, int y);
