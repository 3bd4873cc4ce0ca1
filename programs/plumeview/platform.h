// The viewer's platform: every operation the logic asks of the outside
// world, in one record of plain function pointers. Three groups: the GL
// view (the camera's matrix operations), the GLUT window (the key bindings'
// window-side actions) and the X11 pointer (mouse look's reads and moves).
//
// `platform` is constant-initialised to NULL_PLATFORM, a real platform with
// nothing behind it: the view entries do nothing, the window entries do
// nothing (game mode stays off), the pointer cannot be reached (both
// pointer entries return false and a read leaves the caller's pair as it
// was). So every use is harmless at any time, mouse look's during static
// initialisation included. The
// shell installs the real record at start-up before anything else runs;
// tests keep the null one or install their own entries into the same record.
// Nothing here calls GL, GLUT or X11.
#pragma once

struct Platform {
    // The GL view: load the identity into the current matrix; multiply it by
    // the look-at from the eye toward the centre with the given up vector.
    void (*load_identity)();
    void (*look_at)(double eye_x, double eye_y, double eye_z, double centre_x, double centre_y,
                    double centre_z, double up_x, double up_y, double up_z);
    // The GLUT window: no pointer shape (hidden) or the arrow; F11's leave
    // or enter full-screen game mode, true when it is on afterwards; the
    // keyboard's focus given to the first window, so that keys reach it
    // wherever the pointer is, with a window manager or without.
    void (*set_pointer_hidden)(bool hidden);
    bool (*toggle_game_mode)();
    void (*focus_first_window)();
    // The X11 pointer, in screen pixels (origin at the top-left corner of
    // the screen, y growing downward): the absolute position into (*x, *y),
    // and a move to (x, y) that is complete when it returns. Both false
    // where the pointer cannot be reached.
    bool (*read_pointer)(int* x, int* y);
    bool (*move_pointer)(int x, int y);
};

extern const Platform NULL_PLATFORM;
extern Platform platform;
