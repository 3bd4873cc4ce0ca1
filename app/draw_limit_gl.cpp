// The GL's side of the draw limit: what the current context says it can
// draw. In a file of its own, so that a program that only draws fields
// (the drawing tests' recording stand-in among them) does not need these
// GL queries.
#include <GL/gl.h>
#include <GL/glext.h>

#include "app/draw.h"

DrawLimit query_draw_limit() {
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    GLint framebuffer_width = 0;
    GLint framebuffer_height = 0;
    glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &framebuffer_width);
    glGetIntegerv(GL_MAX_FRAMEBUFFER_HEIGHT, &framebuffer_height);
    while (glGetError() != GL_NO_ERROR) {
    }
    return draw_limit_from(viewport[0], viewport[1], framebuffer_width, framebuffer_height);
}
