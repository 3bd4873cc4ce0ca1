// The viewer's window and GL side: start-up, the GLUT callbacks, full-screen
// game mode and the drawing of the scene. Every GLUT, GL and GLU call of the
// program is made here (target plumeview_shell: shell.cpp, and scene.cpp,
// the drawing it shares with the web page's shell, shell_web.cpp); the
// logic it drives is in plumeview.h, camera.h and keys.h.
//
// Start-up installs the real platform (platform.h: the GL view, the window
// actions below and the X11 pointer of pointer.h) before anything can use
// it, allocates and clears the fields, seeds the random source from the
// clock, opens the window "Kestrow" (800 x 600 at (100, 100), double
// buffered with a depth buffer) and runs the GLUT main loop; it never
// returns. A window larger than the GL can draw stays black, with one line
// on standard error, until it fits again. The process ends with status 0 on
// Esc, 1 on a failed allocation, 1 on F11 when the game mode "1024x768:32"
// is not possible and 1 with one line when its X connection is lost
// (pointer.h). In game mode a SIGINT, SIGTERM, SIGHUP or SIGQUIT, or a lost
// connection, gives the screen its own video mode back before the end.
#pragma once

// The line of key help drawn in every frame.
constexpr const char* OVERLAY_TEXT = "keys: T,V, w,a,s,d,pfeiltasten";
constexpr const char* GAME_MODE = "1024x768:32";
// F11's lines on standard error: game mode not entered, since GLUT's
// entering would wait for good; left, but the screen keeps the video mode
// the server would not switch away from.
constexpr const char* INPUT_HELD_LINE =
    "game mode not entered: another client holds the pointer or the keyboard";
constexpr const char* MODE_REFUSED_LINE =
    "game mode left, but the server refused the screen's video mode back";

[[noreturn]] void run_viewer(int argc, char** argv);

// Callbacks and per-window state, for the first window and the full-screen
// one; the key handlers registered are those of keys.h.
void register_callbacks();
void reshape(int w, int h);

// The window entries of the real platform.
// GLUT_CURSOR_NONE when hidden, else GLUT_CURSOR_LEFT_ARROW.
void set_pointer_hidden(bool hidden);
// F11: leaves game mode, or enters it (ending the process if not possible;
// staying in the window with INPUT_HELD_LINE when another client holds the
// pointer or the keyboard); true when it is on afterwards.
bool toggle_game_mode();
// The keyboard's focus to the first window (pointer.h), outside game mode.
void focus_first_window();

// The projection of a w x h window (45 degrees high, from 0.1 to 1000),
// the model-view back to the camera's view (scene.cpp).
void set_projection(int w, int h);
// The current window's flag of being too large to draw.
bool* current_too_large();
// The shell's side of a frame: showing it, and the glyphs of a text at the
// raster position (GLUT's Helvetica 18 on the desktop).
void show_view_frame();
void draw_bitmap_text(const char* text);

// The display callback, and the idle one once the window on show (first or
// full-screen) is current: steer, draw, step, swap; in a window too large
// for the GL (plumeview.h) only steer and step.
void display_cycle();
// Bitmap text at raster position (x, y, -1). These three are scene.cpp's.
void draw_text(float x, float y, const char* text);
// Red segments from each interior cell along its velocity, unscaled.
void draw_velocity_plane();
// White quads between neighbouring cell points, alpha from the density.
void draw_density_plane();
