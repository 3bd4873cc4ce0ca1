// Drawing of the 2D frame: density quads with the program's overlays, and
// the velocity lines, in the unit square.
#include <GL/glut.h>

#include "demo2d/window.h"

namespace {

// One corner of a density quad at the centre of cell (i, j), in the
// program's colour for that cell's density.
void density_corner(int i, int j, float x, float y) {
    const Rgb c = demo.variant->vertex_colour(i, j, demo.fields.density[cell_index(demo.N, i, j)]);
    // Alpha explicit: Mesa's llvmpipe keeps an overlay's alpha over glColor3f.
    glColor4f(c.r, c.g, c.b, 1.0f);
    glVertex2f(x, y);
}

void draw_density() {
    const int N = demo.N;
    const DemoVariant& variant = *demo.variant;
    const float h = 1.0f / static_cast<float>(N);

    glBegin(GL_QUADS);
    for (int i = 0; i <= N; ++i) {
        const float x0 = (static_cast<float>(i) - 0.5f) * h;
        const float x1 = x0 + h;
        for (int j = 0; j <= N; ++j) {
            const float y0 = (static_cast<float>(j) - 0.5f) * h;
            const float y1 = y0 + h;
            // From the centre of cell (i, j) to that of (i+1, j+1).
            density_corner(i, j, x0, y0);
            density_corner(i + 1, j, x1, y0);
            density_corner(i + 1, j + 1, x1, y1);
            density_corner(i, j + 1, x0, y1);

            Rgba overlay;
            if (variant.overlay_colour(i, j, &overlay)) {
                glColor4f(overlay.r, overlay.g, overlay.b, overlay.a);
                glVertex2f(x0, y0);
                glVertex2f(x1, y0);
                glVertex2f(x1, y1);
                glVertex2f(x0, y1);
            }
        }
    }
    glEnd();
}

void draw_velocity() {
    const int N = demo.N;
    const Rgba c = demo.variant->velocity_colour;
    const float h = 1.0f / static_cast<float>(N);

    glColor4f(c.r, c.g, c.b, c.a);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (int i = 1; i <= N; ++i) {
        const float x = (static_cast<float>(i) - 0.5f) * h;
        for (int j = 1; j <= N; ++j) {
            const float y = (static_cast<float>(j) - 0.5f) * h;
            const int k = cell_index(N, i, j);
            glVertex2f(x, y);
            glVertex2f(x + demo.fields.vel_x[k], y + demo.fields.vel_y[k]);
        }
    }
    glEnd();
}

}  // namespace

// Nothing is drawn or shown while the window is too large for the GL: the
// X server keeps it black meanwhile (window.cpp).
void on_display() {
    if (demo.window_too_large) return;
    setup_view();
    draw_density();
    if (demo.show_velocity) draw_velocity();
    glutSwapBuffers();
}
