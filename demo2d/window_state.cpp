// What the 2D frame's logic knows of its window: the size the pointer is
// mapped by and the view is set up with, whether the GL can draw a window of
// that size, and whether the window is hidden. No GLUT or GL here.
#include "demo2d/demo2d.h"

void on_reshape(int width, int height) {
    demo.window_width = width;
    demo.window_height = height;
    note_window_size(demo.draw_limit, width, height, &demo.window_too_large);
}

void on_window_status(int status) {
    demo.window_hidden = (status == DEMO_WINDOW_HIDDEN);
    if (demo.window_hidden) forget_held_buttons();
}
