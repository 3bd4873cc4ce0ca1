// The viewer's key bindings: what each press and release of an ordinary or a
// special key does. The four handlers have GLUT's callback signatures (the
// pointer position is not used); the shell registers them.
//
// Bindings act on `camera` and `viewer` directly. What needs the window, the
// pointer shape and full-screen game mode, goes through `window_ops`, whose
// entries do nothing until the shell installs its own at start-up. Esc frees
// the fields and ends the process with status 0. Any key not bound does
// nothing. No GLUT or GL routine is called from here: only GLUT's key codes
// are used.
#pragma once

constexpr unsigned char KEY_ESCAPE = 27;

// The window-side actions of the bindings. Constant-initialised to entries
// that do nothing; tests put in recorders.
struct WindowOps {
    void (*set_pointer_hidden)(bool hidden);  // no pointer shape, or the arrow
    void (*toggle_game_mode)();               // F11: leave game mode, or enter it
};
extern WindowOps window_ops;

void key_down(unsigned char key, int x, int y);
void key_up(unsigned char key, int x, int y);
void special_down(int key, int x, int y);
void special_up(int key, int x, int y);

// Space released: flips mouse look and the window's pointer shape (hidden
// while mouse look is on).
void toggle_mouse_look();
// Esc: frees the fields and ends the process with status 0.
[[noreturn]] void quit_viewer();
