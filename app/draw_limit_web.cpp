// The draw limit in a web page: WebGL knows only the largest viewport (it
// has no framebuffer-size query, and asking for one would record an error).
#include <GL/gl.h>

#include "app/draw.h"

DrawLimit query_draw_limit() {
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return draw_limit_from(viewport[0], viewport[1], 0, 0);
}
