// Drawing of the 2D frame: density quads with the program's overlays, and
// the velocity lines, in the unit square (the loops are app/draw.h's).
#include <GL/gl.h>
#include <GL/glu.h>

#include "app/draw.h"
#include "demo2d/window.h"

namespace {

// The program's colour for a cell's density, opaque.
Rgba opaque_vertex_colour(int i, int j, float d) {
    const Rgb c = demo.variant->vertex_colour(i, j, d);
    return {c.r, c.g, c.b, 1.0f};
}

FieldPicture frame_picture() {
    return {demo.N,
            demo.fields.density,
            demo.fields.vel_x,
            demo.fields.vel_y,
            false,
            opaque_vertex_colour,
            demo.variant->overlay_colour,
            demo.variant->velocity_colour};
}

}  // namespace

void setup_view() {
    glViewport(0, 0, demo.window_width, demo.window_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0.0, 1.0, 0.0, 1.0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Nothing is drawn or shown while the window is too large for the GL: the
// X server keeps it black meanwhile (window.cpp).
void on_display() {
    if (demo.window_too_large) return;
    setup_view();
    const FieldPicture picture = frame_picture();
    draw_density_quads(picture);
    if (demo.show_velocity) draw_velocity_lines(picture);
    show_frame();
}
