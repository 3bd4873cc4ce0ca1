// The viewer's frame as drawn, the same in a desktop window and in a web
// page: the projection, the cycle's drawing of the help line and of the
// field on its plane. What differs, the showing of a frame and the bitmap
// text's glyphs, is each shell's (shell.h).
#include <GL/gl.h>
#include <GL/glu.h>

#include "app/draw.h"
#include "programs/plumeview/camera.h"
#include "programs/plumeview/plumeview.h"
#include "programs/plumeview/shell.h"

void set_projection(int w, int h) {
    if (h == 0) h = 1;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, w, h);
    gluPerspective(45.0, static_cast<double>(w) / static_cast<double>(h), 0.1, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera.apply_view();
}

void display_cycle() {
    steer_camera();
    // Too large to draw: the simulation goes on, nothing is drawn or shown.
    if (*current_too_large()) {
        advance_simulation();
        return;
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The help line sits one unit in front of the eye, whatever the camera.
    glPushMatrix();
    glLoadIdentity();
    glColor4f(0.6f, 0.7f, 1.0f, 1.0f);
    draw_text(-0.49f, -0.4f, OVERLAY_TEXT);
    glPopMatrix();

    if (viewer.show_velocity)
        draw_velocity_plane();
    else
        draw_density_plane();

    advance_simulation();
    show_view_frame();
}

void draw_text(float x, float y, const char* text) {
    glRasterPos3f(x, y, -1.0f);
    draw_bitmap_text(text);
}

namespace {

// White, as opaque as the cell is dense.
Rgba density_as_alpha(int /*i*/, int /*j*/, float d) { return {1.0f, 1.0f, 1.0f, d}; }

FieldPicture view_picture() {
    return {viewer.N,
            viewer.fields.density,
            viewer.fields.vel_x,
            viewer.fields.vel_y,
            true,
            density_as_alpha,
            nullptr,
            {1.0f, 0.0f, 0.0f, 0.4f}};
}

}  // namespace

void draw_velocity_plane() { draw_velocity_lines(view_picture()); }

void draw_density_plane() { draw_density_quads(view_picture()); }
