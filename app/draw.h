// app drawing: the loops that draw a field for both frames (target app_draw,
// which links GL; the logic is app/app.h). The caller has set up the view,
// the blending and the depth test; these only emit the primitives.
//
// The field is the unit square over cells 0..N+1 of the fluid's layout, cell
// (i, j) centred at ((i - 0.5) / N, (j - 0.5) / N). Each vertex is either
// glVertex2f(x, y) or, on a plane in a 3D scene, glVertex3f(x, y, 0).
#pragma once

#include "app/app.h"

struct FieldPicture {
    int N;
    const float* density;  // (N + 2)^2 floats each, read only
    const float* vel_x;
    const float* vel_y;
    bool on_plane;  // true: glVertex3f(x, y, 0), false: glVertex2f(x, y)
    // The colour of a density quad's corner at cell (i, j) of density d.
    Rgba (*corner_colour)(int i, int j, float d);
    // Null, or: true to draw the cell's quad again in *colour over it.
    bool (*overlay_colour)(int i, int j, Rgba* colour);
    Rgba velocity_colour;
};

// One GL_QUADS batch: for i and j over 0..N, the quad from the centre of
// cell (i, j) to that of (i+1, j+1), its corners counter-clockwise from
// (i, j), each with glColor4f of corner_colour before its vertex; then,
// where the overlay says so, the same quad once more in the overlay colour
// (one glColor4f before its four vertices).
void draw_density_quads(const FieldPicture& picture);
// glColor4f of velocity_colour, line width 1, then one GL_LINES batch: for
// i and j over 1..N a segment from the centre of cell (i, j) along its
// velocity, unscaled.
void draw_velocity_lines(const FieldPicture& picture);

// What the current GL context says it can draw (GL_MAX_VIEWPORT_DIMS, and
// GL_MAX_FRAMEBUFFER_WIDTH/HEIGHT where reported and lower), asked once the
// context exists. A GL older than 4.3 does not know the framebuffer query:
// it leaves the value at 0 (no limit of its own) and records an error,
// which is cleared here.
DrawLimit query_draw_limit();
