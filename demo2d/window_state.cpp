// What the 2D frame's logic knows of its window: the size the pointer is
// mapped by and the view is set up with, whether the GL can draw a window of
// that size, and whether the window is hidden. No GLUT or GL here.
#include <cstdio>

#include "demo2d/demo2d.h"

namespace {

// The lower of two limits, 0 standing for none.
int lower_limit(int a, int b) {
    if (a <= 0) return b > 0 ? b : 0;
    return b > 0 && b < a ? b : a;
}

}  // namespace

void set_draw_limit(int viewport_width, int viewport_height, int framebuffer_width,
                    int framebuffer_height) {
    demo.draw_limit_width = lower_limit(viewport_width, framebuffer_width);
    demo.draw_limit_height = lower_limit(viewport_height, framebuffer_height);
}

bool window_fits(int width, int height) {
    const bool wide = demo.draw_limit_width > 0 && width > demo.draw_limit_width;
    const bool high = demo.draw_limit_height > 0 && height > demo.draw_limit_height;
    return !wide && !high;
}

void on_reshape(int width, int height) {
    demo.window_width = width;
    demo.window_height = height;
    const bool too_large = !window_fits(width, height);
    if (too_large && !demo.window_too_large)
        std::fprintf(stderr,
                     "the window is %d x %d, larger than the %d x %d the GL can draw: it stays "
                     "black until it is smaller\n",
                     width, height, demo.draw_limit_width, demo.draw_limit_height);
    demo.window_too_large = too_large;
}

void on_window_status(int status) {
    demo.window_hidden = (status == DEMO_WINDOW_HIDDEN);
    if (demo.window_hidden) forget_held_buttons();
}
