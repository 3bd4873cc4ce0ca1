// The viewer's key bindings: what each press and release of an ordinary or a
// special key does. The four handlers have GLUT's callback signatures (the
// pointer position is not used); the shell registers them.
//
// Bindings act on `camera` and `viewer` directly. What needs the window, the
// pointer shape and full-screen game mode, goes through the platform's
// window entries (platform.h), which do nothing until the shell installs
// the real platform. Esc frees the fields and ends the process with status
// 0. Any key not bound does nothing. No GLUT or GL routine is called from
// here, and no GLUT header is read: the key codes are the viewer's own,
// which the shell checks against GLUT's.
#pragma once

constexpr unsigned char KEY_ESCAPE = 27;

// The special keys bound, with the codes GLUT reports for them.
constexpr int KEY_F11 = 11;
constexpr int KEY_LEFT = 100;
constexpr int KEY_UP = 101;
constexpr int KEY_RIGHT = 102;
constexpr int KEY_DOWN = 103;
constexpr int KEY_PAGE_UP = 104;
constexpr int KEY_PAGE_DOWN = 105;

void key_down(unsigned char key, int x, int y);
void key_up(unsigned char key, int x, int y);
void special_down(int key, int x, int y);
void special_up(int key, int x, int y);

// Both take the pointer out of the first window (the full-screen window
// goes; mouse look pins the pointer at its anchor near the screen's corner),
// and where no window manager runs, the server's focus would then follow
// the pointer, or be none at all once the full-screen window is gone, and
// the keys would no longer reach the program. So each gives the first
// window the keyboard's focus:
// F11 pressed: leaves or enters game mode, and after leaving focuses the
// first window.
void toggle_game_mode_key();
// Space released: flips mouse look and the window's pointer shape (hidden
// while mouse look is on), and switching it on focuses the first window.
void toggle_mouse_look();
// Esc: frees the fields and ends the process with status 0.
[[noreturn]] void quit_viewer();
