// The X11 layer: the pointer entries of the real platform (platform.h) and
// the keyboard's focus, over a connection of their own to the X server the
// program's window is on, the process's X errors, and a window's
// background. Also what game mode needs of the server besides GLUT:
// whether the pointer and the keyboard can be had, and the screen's own
// video mode, remembered before the switch and given back where GLUT no
// longer can, whether F11 is still down, and the full-screen window's place. This layer's file is the only
// one of the program that calls Xlib.
//
// Until open_pointer_display has succeeded, or where the display cannot be
// opened, the pointer's operations and the focus do nothing and return
// false, and a read leaves the caller's pair as it was. A move is complete when it returns: the next read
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

// The keyboard's focus given to the X window `window`, complete when it
// returns. Should the window stop being viewable later (unmapped), the focus
// goes back to its parent: the root window where no window manager runs,
// which hands the keys to the window under the pointer as the server's own
// focus does, or the frame a window manager put around it, which it looks
// after. False, and the focus left as it was, when the window is not
// viewable now (the server refuses the focus then), is gone, or the
// display is not open; that refusal is no X error of the process.
bool focus_x_window(unsigned long window);

// The process's X errors, on every connection (GLUT's among them), from
// catch_x_errors on. An error ends the process at once: one line on
// standard error ("the window was destroyed" when it concerns the window
// named by watch_x_window, else what the error was), status 1, and no
// teardown of the libraries, which would talk to the server again; only
// GLUT's start-up reading the check window of a window manager that is gone
// passes (app/glut_start.h). While
// held, the first error is only kept and the process goes on: Xlib forbids
// requests in its error handler, and game mode must still be left before
// the end. A connection lost (the server ended, or the client killed as
// xkill does) ends the process in the same way, with the line "X connection
// to NAME broken (explicit kill or server shutdown)."; a video mode
// remembered (remember_video_mode) is given back first, over a new
// connection to the same display, where the server is still there.
void catch_x_errors();
void watch_x_window(unsigned long window);
// On: from now the first error is kept; off: errors end the process again.
// Either way any error kept before is forgotten.
void hold_x_errors(bool on);
// The line the first error held since hold_x_errors(true) ends with (as
// described when asked, with the window watched then); null if none came.
const char* held_x_error();
// False once the X window `window` is gone from the server (asked on the
// layer's own connection); true where that cannot be asked.
bool x_window_exists(unsigned long window);
// True when at least one error was held since hold_x_errors(true) and
// every one was the server refusing a request of the video-mode extension
// (a switch to a mode the screen can no longer show, say).
bool held_x_errors_refused_video_mode_only();

// False when another client holds the pointer or the keyboard now, so that
// GLUT's game mode, which waits until it has grabbed the pointer, would
// wait for good; asked by grabbing both on the root window and letting go
// at once. True where that cannot be asked.
bool pointer_and_keyboard_free();

// The screen's video mode now, kept until forget_video_mode; false when it
// cannot be read (no display, no video-mode extension).
bool remember_video_mode();
void forget_video_mode();
// The video mode remembered put back on the screen over the layer's own
// connection (view port at the top-left corner), complete when it
// returns; nothing when none is remembered. Safe from a signal handler
// that interrupts anything but the layer's own calls: it allocates
// nothing, and errors of the server are ignored.
void restore_video_mode();

// GLUT's connection, as glXGetCurrentDisplay gives it (Xlib's Display).
struct _XDisplay;

// Game mode's keyboard. GLUT's full-screen window takes the focus with
// nowhere to revert to (the keys would go nowhere once it is gone) and
// grabs the keyboard, so that every key goes to it while game mode is on.
//
// The focus, where the full-screen window `window` has it, kept there but
// reverting to PointerRoot when the window goes, however that happens (F11,
// Esc, a signal, its client killed): the keys then reach the window under
// the pointer. GLUT's requests on its connection `display` are carried out
// first, its own focus among them.
void keep_focus_reverting(_XDisplay* display, unsigned long window);
// The keyboard handed back to the first window `first` before the
// full-screen window goes: GLUT's grab on `display` let go, the focus given
// to `first` as focus_x_window gives it, then every event the server sent
// on `display` until then read into its queue, so that GLUT hands the keys
// pressed meanwhile to a window that is still there. False when `first`
// could not have the focus (it is not viewable).
bool hand_keyboard_back(_XDisplay* display, unsigned long first);
// The focus given to PointerRoot where it is on the window `first` or
// `full_screen` now (0: no such window), complete when it returns; as
// restore_video_mode, safe from a signal handler that interrupts anything
// but the layer's own calls.
void give_focus_back(unsigned long first, unsigned long full_screen);

// Whether the server has F11, game mode's key, down now (asked on the
// layer's own connection); false where that cannot be asked.
bool game_mode_key_held();

// The X window `window` put at (x, y) with the size w x h, on GLUT's
// connection `display` after GLUT's own requests; GLUT learns of it as of
// any other change (its reshape callback). Nothing for a null display or
// window.
void place_x_window(_XDisplay* display, unsigned long window, int x, int y, int w, int h);

// The X window `window` painted black by the server, at once and wherever
// it is exposed later (`black`), or given back the background GLUT made,
// none: while the GL cannot draw a window, nothing else covers it. Sent on
// GLUT's connection `display`, so that it comes after the frames swapped
// into the window before; nothing is done for a null display or window.
void set_x_window_black(_XDisplay* display, unsigned long window, bool black);
