// The density quads and velocity lines of a field, in GL.
#include "app/draw.h"

#include <GL/gl.h>

#include "fluidcore/fluidcore.h"

namespace {

void vertex(const FieldPicture& picture, float x, float y) {
    if (picture.on_plane)
        glVertex3f(x, y, 0.0f);
    else
        glVertex2f(x, y);
}

// One corner of a density quad at the centre of cell (i, j).
void corner(const FieldPicture& picture, int i, int j, float x, float y) {
    // i and j reach N + 1 here, so the border cells of the density array are read and must hold
    // values fit to show.
    const Rgba c = picture.corner_colour(i, j, picture.density[cell_index(picture.N, i, j)]);
    // Alpha explicit: Mesa's llvmpipe keeps an overlay's alpha over glColor3f.
    glColor4f(c.r, c.g, c.b, c.a);
    // GL attaches the current colour to a vertex when it is issued, so the colour has to be set
    // first.
    vertex(picture, x, y);
}

}  // namespace

void draw_density_quads(const FieldPicture& picture) {
    const int N = picture.N;
    const float h = 1.0f / static_cast<float>(N);

    glBegin(GL_QUADS);
    // Starting at 0 gives N + 1 quads a side, one more than the inner cells, because quads span
    // cell centres.
    for (int i = 0; i <= N; ++i) {
        // For N = 4, h is 0.25: i = 0 spans -0.125 to 0.125 and i = 4 spans 0.875 to 1.125, half a
        // cell past the unit square at each end.
        const float x0 = (static_cast<float>(i) - 0.5f) * h;
        const float x1 = x0 + h;
        for (int j = 0; j <= N; ++j) {
            const float y0 = (static_cast<float>(j) - 0.5f) * h;
            const float y1 = y0 + h;
            corner(picture, i, j, x0, y0);
            corner(picture, i + 1, j, x1, y0);
            corner(picture, i + 1, j + 1, x1, y1);
            corner(picture, i, j + 1, x0, y1);

            Rgba overlay;
            // `overlay` starts uninitialised, so the callback must fill it whenever it returns
            // true. GL draws in the order given, so this quad lands over the one just issued.
            if (picture.overlay_colour != nullptr && picture.overlay_colour(i, j, &overlay)) {
                glColor4f(overlay.r, overlay.g, overlay.b, overlay.a);
                vertex(picture, x0, y0);
                vertex(picture, x1, y0);
                vertex(picture, x1, y1);
                vertex(picture, x0, y1);
            }
        }
    }
    glEnd();
}

void draw_velocity_lines(const FieldPicture& picture) {
    const int N = picture.N;
    const Rgba c = picture.velocity_colour;
    const float h = 1.0f / static_cast<float>(N);

    glColor4f(c.r, c.g, c.b, c.a);
    // The line width must be set before glBegin, since GL rejects the call inside a batch.
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    // The border cells 0 and N + 1 get no line.
    for (int i = 1; i <= N; ++i) {
        const float x = (static_cast<float>(i) - 0.5f) * h;
        for (int j = 1; j <= N; ++j) {
            const float y = (static_cast<float>(j) - 0.5f) * h;
            const int k = cell_index(N, i, j);
            vertex(picture, x, y);
            // With N = 4, cell (1, 1) and a vel_x of 0.5, the line runs from x = 0.125 to 0.625.
            vertex(picture, x + picture.vel_x[k], y + picture.vel_y[k]);
        }
    }
    glEnd();
}
