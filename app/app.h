// app: what the 2D frame (demo2d) and the 3D viewer (plumeview) both need and
// that needs no window (target app_core, which links no GL, GLUT or X11):
// the settings' defaults, the thread count from the environment, the
// mending of closed standard descriptors, the
// texts of an X error and of a lost connection, and the rule for a window
// larger than the GL can draw. The GL side they share is app/draw.h.
//
// Everything here is single-threaded and allocates nothing; the texts are
// written into the caller's buffer, always terminated and never past its
// size.
#pragma once

#include <cstddef>

// ---- Settings ----

// The defaults of the settings a program takes without arguments (the grid
// size is each program's own).
constexpr float APP_DEFAULT_DT = 0.1f;
constexpr float APP_DEFAULT_DIFF = 0.0f;
constexpr float APP_DEFAULT_VISC = 0.0f;
constexpr float APP_DEFAULT_FORCE = 5.0f;
constexpr float APP_DEFAULT_SOURCE = 100.0f;

// Colours of the drawing, red, green, blue (and alpha) from 0 to 1.
struct Rgb {
    float r, g, b;
};

struct Rgba {
    float r, g, b, a;
};

// ---- The solver's threads ----

// The environment variable that sets how many threads the solver's steps
// may use: a whole number from 0 (one per processor, what a program takes
// when it is not set) to the library's largest count; 1 steps on one thread.
constexpr const char* APP_THREADS_VARIABLE = "VANDREL_THREADS";

// The count `text` (the variable's value; null: not set) asks for, into
// *count: 0 where it is not set, else its number where it is nothing but
// the digits of a number from 0 to `most`. False for anything else (empty,
// a sign, spaces, other characters, a larger number): then *count is left.
bool thread_count_from(const char* text, int most, int* count);
// The one line a program that was given such a value ends with: "PROGRAM:
// VANDREL_THREADS='TEXT' is not a thread count: it takes a whole number from
// 0 (one thread per processor) to MOST" (without "PROGRAM: " where program
// is null or empty).
void format_thread_count_line(char* line, size_t size, const char* program, const char* text,
                              int most);
// A program's start-up, before any window: gives set_threads (the
// library's fluid_set_threads) the count VANDREL_THREADS asks for, or ends
// the program with that line on standard error and status 2.
void start_threads(const char* program, int most, int (*set_threads)(int));

// ---- Standard descriptors ----

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that nothing opened later (the X connection) takes one of them and gets
// the console text written into it. The first thing a program does.
void fill_closed_standard_descriptors();

// ---- X errors ----

// Xlib's numbers the rule below compares with, named here so the logic needs
// no Xlib header (the X files check each against Xlib's).
constexpr int APP_X_BAD_WINDOW = 3;               // BadWindow
constexpr int APP_X_BAD_DRAWABLE = 9;             // BadDrawable
constexpr int APP_X_FIRST_EXTENSION_ERROR = 128;  // the first code an extension (GLX) has

// Whether an X error says that `window` (0: none yet) is not there (any
// more): a core error about a missing window or drawable, or one of an
// extension, naming that window.
bool x_error_names_window(int error_code, unsigned long resource, unsigned long window);
// The one line an X error ends a program with, from Xlib's text for its code
// and the request's major and minor codes: "X error: TEXT (request M.m)".
void format_x_error_line(char* line, size_t size, const char* text, int request_code,
                         int minor_code);
// The one line a lost connection to the display `display_name` ends a
// program with, as Xlib's own handler words it.
void format_lost_connection_line(char* line, size_t size, const char* display_name);

// ---- Windows larger than the GL can draw ----

// The largest window the GL draws; 0 on a side: no limit there.
struct DrawLimit {
    int width, height;
};

// The limit from the GL's numbers: its largest viewport, or its largest
// framebuffer where it reports one (above 0) that is lower. Past it the
// software GL may crash on the next frame shown (it does at 32767 x 32767),
// so a program then draws none into that window: it stays black while the
// cycles go on. Nothing reported (0) holds nothing.
DrawLimit draw_limit_from(int viewport_width, int viewport_height, int framebuffer_width,
                          int framebuffer_height);
// Whether a window of width x height is within the limit.
bool window_within(DrawLimit limit, int width, int height);
// A window's new size against the limit: *too_large follows it, and the
// first size past the limit writes one line on standard error saying so
// (the next one only after the window has fitted again). True when
// *too_large changed.
bool note_window_size(DrawLimit limit, int width, int height, bool* too_large);
