// web immediate mode: the fixed-function GL calls the programs make
// (glBegin/glEnd with glVertex and glColor, the matrix stacks, gluOrtho2D,
// gluPerspective, gluLookAt), for a WebGL 1 context that has none of them.
// The definitions carry the GL's own names and prototypes (GL/gl.h,
// GL/glu.h), so the programs' drawing files compile unchanged; the other
// calls they make (glClear, glBlendFunc, glViewport, ...) are WebGL's.
//
// Vertices are gathered into one static buffer and drawn with one shader
// that multiplies each by projection x modelview, as glVertex would, with
// the colour last set by glColor. GL_QUADS become two triangles each,
// (0, 1, 3) and (1, 2, 3), split as Mesa splits them; GL_LINES, GL_TRIANGLES and GL_POINTS are drawn as
// they are. A batch larger than the buffer is drawn in several parts at
// primitive boundaries. Nothing is allocated after the first glBegin; the
// shader is made on that first use, in the context current then (one
// context per page). Everything is single-threaded.
#pragma once

// The number of vertices one part of a batch holds (a multiple of 6 and 2).
constexpr int WEB_GL_BATCH_VERTICES = 6 * 16384;

// Bitmap text at the raster position (glRasterPos3f) in the current
// colour: the browser's side draws it over the canvas (web_text_at in the
// page's shell), since WebGL has no bitmap fonts. Strings are copied.
void web_gl_text(const char* text);
