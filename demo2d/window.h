// demo2d window: the GLUT window and the drawing of the 2D frame (target
// demo2d, which links GLUT and GL; the logic it drives is demo2d.h).
//
// run_demo is a 2D program's whole main: GLUT start-up, the frame's start-up
// from the command line, the 512 x 512 window "Vandrel" with additive
// blending, the callbacks and the main loop. It ends the process with status
// 0 on quit and 1 on a wrong argument count or a failed allocation; an X
// error or the loss of the connection to the server ends it with status 1
// after one line on standard error, without the libraries' teardown (a
// window manager that is gone does not stop GLUT's start-up:
// app/glut_start.h). Each
// frame draws the density quads with the program's overlays and, when
// toggled, the velocity lines, in the unit square stretched over the window.
// A window larger than the GL can draw (see draw_limit_from) gets no frames
// and stays black, with one line on standard error, until it fits again.
#pragma once

#include "demo2d/demo2d.h"

[[noreturn]] void run_demo(int argc, char** argv, const DemoVariant& variant);

// Between the window file and the drawing file: the view of the unit square
// over the whole window, set up again by every frame; the
// display callback (both in draw.cpp); and the showing of a frame drawn, which is
// the window system's (a buffer swap on the desktop, the page's own on the
// web: window_web.cpp).
void setup_view();
void on_display();
void show_frame();
