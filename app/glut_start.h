// GLUT's start-up (glutInit) past a window manager that is gone. A window
// manager that ends without tidying up (openbox on SIGTERM) leaves the root
// window's _NET_SUPPORTING_WM_CHECK naming its check window, which went with
// it. glutInit reads that window's own property to see whether a window
// manager runs: the server answers BadWindow, and GLUT, told that the read
// failed, would end the program. Neither is a reason not to start: no window
// manager runs, and GLUT, once past the read, goes on as it does without one.
//
// So, between begin_glut_start and end_glut_start (around glutInit), the
// program's X error handler lets a BadWindow of a GetProperty request pass
// (x_error_passes_at_start): during glutInit GLUT reads properties of the
// root window, which cannot be missing, and of the window the root names
// there, which can. GLUT's complaint that follows each error let pass is let
// pass too (glut_start_error, which the program gives to glutInitErrorFunc
// for that while). Any other X error stays the handler's to end the program
// with its one line; any other complaint of GLUT ends it as GLUT itself does:
// "freeglut (PROGRAM): TEXT" on standard error ("freeglut TEXT" without a
// program name), status 1. Outside that while, nothing passes.
//
// Nothing here calls GLUT or Xlib (target app_core); Xlib's number of the
// request is checked against Xlib's by the X files.
#pragma once

#include <cstdarg>

constexpr int APP_X_GET_PROPERTY = 20;  // X_GetProperty

// `program_name` is argv[0] as glutInit gets it (may be null or empty); it is
// kept, not copied.
void begin_glut_start(const char* program_name);
void end_glut_start();

// True for the error that passes (see above), which is then noted.
bool x_error_passes_at_start(int error_code, int request_code);

// GLUT's error callback while it starts (freeglut's glutInitErrorFunc): the
// complaint about a read whose error was let pass returns; any other is
// written as GLUT writes it and ends the process with status 1.
void glut_start_error(const char* format, va_list arguments);
