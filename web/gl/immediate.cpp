// The fixed-function calls over WebGL 1: matrix stacks, a vertex batch and
// one shader (see immediate.h).
#include "web/gl/immediate.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <emscripten.h>

#include <cmath>
#include <cstring>

namespace {

// ---- Matrices (column-major, as the GL keeps them) ----

struct Matrix {
    float m[16];
};

constexpr int STACK_DEPTH = 32;

// Both stacks are static, so a push or pop only copies a matrix or moves an index. The top indices
// stay between 0 and STACK_DEPTH - 1, and entry 0 is always in use.
Matrix projection_stack[STACK_DEPTH];
Matrix modelview_stack[STACK_DEPTH];
int projection_top = 0;
int modelview_top = 0;
GLenum matrix_mode = GL_MODELVIEW;
bool stacks_ready = false;

void set_identity(Matrix* a) {
    std::memset(a->m, 0, sizeof a->m);
    a->m[0] = a->m[5] = a->m[10] = a->m[15] = 1.0f;
}

// Static storage starts as all-zero matrices, which would collapse every vertex, so the bottom
// entry of each stack becomes the identity on first use. draw_batch reads the stacks without
// calling this; it relies on glBegin having done so.
void ready_stacks() {
    if (stacks_ready) return;
    set_identity(&projection_stack[0]);
    set_identity(&modelview_stack[0]);
    stacks_ready = true;
}

// Any mode other than GL_PROJECTION selects the modelview stack. The pointer refers to the top
// entry at the time of the call, so fetch it again after a push or pop.
Matrix* current() {
    ready_stacks();
    return matrix_mode == GL_PROJECTION ? &projection_stack[projection_top]
                                        : &modelview_stack[modelview_top];
}

// c = a * b
Matrix product(const Matrix& a, const Matrix& b) {
    // The result is built in a local, so a caller may assign it over one of the operands, as
    // multiply_current does.
    Matrix c;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            // Summed in double and rounded to float once per element, which keeps error from
            // building up over long chains of transforms.
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a.m[k * 4 + row]) * static_cast<double>(b.m[col * 4 + k]);
            c.m[col * 4 + row] = static_cast<float>(sum);
        }
    return c;
}

// The new matrix goes on the right, so the transform given last is applied to a vertex first, as
// in the GL.
void multiply_current(const Matrix& b) {
    Matrix* a = current();
    *a = product(*a, b);
}

// ---- The batch ----

// x, y, z, r, g, b, a
constexpr int FLOATS_PER_VERTEX = 7;

// Interleaved vertices, 7 floats each. The capacity of 98304 vertices divides by 6, 3 and 2, so it
// is filled exactly by 16384 quads, 32768 triangles or 49152 lines.
float batch[WEB_GL_BATCH_VERTICES * FLOATS_PER_VERTEX];
int batch_vertices = 0;
GLenum batch_mode = 0;  // 0: outside glBegin/glEnd
// Corners of the quad being collected. They reach the batch only when the fourth arrives, so an
// unfinished quad is never drawn.
float quad[4][FLOATS_PER_VERTEX];
int quad_corners = 0;
float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

GLuint program = 0;
GLuint buffer = 0;
GLint mvp_location = -1;
// Fixed attribute slots, shared by the binding in ready_program and the pointers in draw_batch.
constexpr GLuint POSITION = 0;
constexpr GLuint COLOUR = 1;

const char* const VERTEX_SHADER =
    "uniform mat4 mvp;\n"
    "attribute vec3 position;\n"
    "attribute vec4 colour;\n"
    "varying vec4 v_colour;\n"
    "void main() {\n"
    "  v_colour = colour;\n"
    "  gl_Position = mvp * vec4(position, 1.0);\n"
    "  gl_PointSize = 1.0;\n"
    "}\n";
// GLSL ES gives fragment shaders no default float precision, so the precision line is required for
// this to compile.
const char* const FRAGMENT_SHADER =
    "precision mediump float;\n"
    "varying vec4 v_colour;\n"
    "void main() { gl_FragColor = v_colour; }\n";

GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// A non-zero program marks the setup as done, so the shader and the buffer are made once and kept.
void ready_program() {
    if (program != 0) return;
    program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, VERTEX_SHADER));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER));
    // Attribute bindings take effect at link time, so both must come before glLinkProgram; the
    // uniform's location can only be asked for after it.
    glBindAttribLocation(program, POSITION, "position");
    glBindAttribLocation(program, COLOUR, "colour");
    glLinkProgram(program);
    mvp_location = glGetUniformLocation(program, "mvp");
    glGenBuffers(1, &buffer);
}

// WebGL has no quads; by this point add_vertex has already turned them into triangles.
GLenum drawn_mode(GLenum mode) { return mode == GL_QUADS ? GL_TRIANGLES : mode; }

// Draws what is gathered and empties the batch but leaves batch_mode alone, so the same glBegin
// can go on filling from the start. The matrices are read here, once per part, not per vertex.
void draw_batch() {
    if (batch_vertices == 0) return;
    ready_program();
    glUseProgram(program);
    const Matrix mvp = product(projection_stack[projection_top], modelview_stack[modelview_top]);
    glUniformMatrix4fv(mvp_location, 1, GL_FALSE, mvp.m);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Only the vertices in use are uploaded, and the store is replaced each time, so earlier draws
    // need not finish first.
    glBufferData(GL_ARRAY_BUFFER, batch_vertices * FLOATS_PER_VERTEX * sizeof(float), batch,
                 GL_STREAM_DRAW);
    // 28 bytes per vertex: the position takes the first 12, so the colour starts at byte 12.
    const GLsizei stride = FLOATS_PER_VERTEX * sizeof(float);
    glEnableVertexAttribArray(POSITION);
    glEnableVertexAttribArray(COLOUR);
    glVertexAttribPointer(POSITION, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(COLOUR, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glDrawArrays(drawn_mode(batch_mode), 0, batch_vertices);
    batch_vertices = 0;
}

// Room for `count` more vertices, drawing what is there first if needed.
// Each call adds a whole primitive, so a part always ends on a boundary.
void make_room(int count) {
    // A batch that fits exactly is not drawn yet: with 98302 vertices, two more give 98304 and
    // stay; the next pair draws first.
    if (batch_vertices + count > WEB_GL_BATCH_VERTICES) draw_batch();
}

void append(const float* vertex) {
    std::memcpy(&batch[batch_vertices * FLOATS_PER_VERTEX], vertex,
                FLOATS_PER_VERTEX * sizeof(float));
    ++batch_vertices;
}

void add_vertex(float x, float y, float z) {
    if (batch_mode == 0) return;
    // The colour is copied into each vertex, so a glColor between two vertices gives a blend
    // across the primitive.
    const float vertex[FLOATS_PER_VERTEX] = {x, y, z, colour[0], colour[1], colour[2], colour[3]};
    switch (batch_mode) {
        case GL_QUADS:
            std::memcpy(quad[quad_corners], vertex, sizeof vertex);
            if (++quad_corners < 4) return;
            quad_corners = 0;
            make_room(6);
            // Split along the diagonal from corner 1 to corner 3, as Mesa
            // splits a quad: the colours between the corners are then
            // interpolated as on the desktop.
            append(quad[0]);
            append(quad[1]);
            append(quad[3]);
            append(quad[1]);
            append(quad[2]);
            append(quad[3]);
            return;
        case GL_LINES:
            // Pairs stay together: the room for both is made at the first.
            if (batch_vertices % 2 == 0) make_room(2);
            append(vertex);
            return;
        case GL_TRIANGLES:
            // A count divisible by three means this is a triangle's first corner. Room for all
            // three is made now, so the other two cannot split it.
            if (batch_vertices % 3 == 0) make_room(3);
            append(vertex);
            return;
        default:
            make_room(1);
            append(vertex);
            return;
    }
}

// Where the next bitmap text goes: the raster position in window pixels.
float raster_x = 0.0f;
float raster_y = 0.0f;

}  // namespace

extern "C" {

void glBegin(GLenum mode) {
    ready_stacks();
    batch_mode = mode;
    batch_vertices = 0;
    quad_corners = 0;
}

void glEnd() {
    // Drawn before the mode is cleared, since draw_batch passes batch_mode to glDrawArrays.
    draw_batch();
    batch_mode = 0;
}

void glVertex2f(GLfloat x, GLfloat y) { add_vertex(x, y, 0.0f); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { add_vertex(x, y, z); }

void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    // Three components mean opaque: an alpha left by an earlier glColor4f does not carry over.
    colour[3] = 1.0f;
}

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

void glMatrixMode(GLenum mode) { matrix_mode = mode; }
void glLoadIdentity() { set_identity(current()); }

void glPushMatrix() {
    ready_stacks();
    if (matrix_mode == GL_PROJECTION) {
        // On a full stack the push does nothing, which keeps the index inside the array.
        if (projection_top + 1 < STACK_DEPTH) {
            projection_stack[projection_top + 1] = projection_stack[projection_top];
            ++projection_top;
        }
    } else if (modelview_top + 1 < STACK_DEPTH) {
        modelview_stack[modelview_top + 1] = modelview_stack[modelview_top];
        ++modelview_top;
    }
}

void glPopMatrix() {
    if (matrix_mode == GL_PROJECTION) {
        // The bottom matrix is never popped; an extra pop is ignored.
        if (projection_top > 0) --projection_top;
    } else if (modelview_top > 0) {
        --modelview_top;
    }
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    Matrix t;
    set_identity(&t);
    // Elements 12 to 14 are the fourth column, which holds the translation in column-major order.
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    multiply_current(t);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    Matrix s;
    set_identity(&s);
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    multiply_current(s);
}

void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_plane,
             GLdouble far_plane) {
    Matrix o;
    set_identity(&o);
    // Maps left..right to -1..1. With left 0 and right 200 the scale is 0.01 and the offset in
    // m[12] is -1, so x = 0 gives -1 and x = 200 gives 1. The other axes work alike, with z
    // negated because the eye looks down -z.
    o.m[0] = static_cast<float>(2.0 / (right - left));
    o.m[5] = static_cast<float>(2.0 / (top - bottom));
    o.m[10] = static_cast<float>(-2.0 / (far_plane - near_plane));
    o.m[12] = static_cast<float>(-(right + left) / (right - left));
    o.m[13] = static_cast<float>(-(top + bottom) / (top - bottom));
    o.m[14] = static_cast<float>(-(far_plane + near_plane) / (far_plane - near_plane));
    multiply_current(o);
}

void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
    glOrtho(left, right, bottom, top, -1.0, 1.0);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble near_plane, GLdouble far_plane) {
    // fovy is the full vertical angle in degrees; dividing by 360 rather than 180 gives half of it
    // in radians. For 90 degrees the tangent is 1, so f is 1.
    const double f = 1.0 / std::tan(fovy * M_PI / 360.0);
    Matrix p;
    std::memset(p.m, 0, sizeof p.m);
    p.m[0] = static_cast<float>(f / aspect);
    p.m[5] = static_cast<float>(f);
    p.m[10] = static_cast<float>((far_plane + near_plane) / (near_plane - far_plane));
    // Puts -z into w, so the later divide shrinks distant points. With near 1 and far 3, m[10] is
    // -2 and m[14] is -3: z = -1 gives -1/1 = -1, and z = -3 gives 3/3 = 1.
    p.m[11] = -1.0f;
    p.m[14] = static_cast<float>(2.0 * far_plane * near_plane / (near_plane - far_plane));
    multiply_current(p);
}

void gluLookAt(GLdouble eye_x, GLdouble eye_y, GLdouble eye_z, GLdouble centre_x,
               GLdouble centre_y, GLdouble centre_z, GLdouble up_x, GLdouble up_y,
               GLdouble up_z) {
    double f[3] = {centre_x - eye_x, centre_y - eye_y, centre_z - eye_z};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    // With the eye at the centre there is no viewing direction, so the matrix is left unchanged.
    // The same happens below when up is parallel to the view and the cross product is zero.
    if (fl == 0.0) return;
    for (double& c : f) c /= fl;
    // s = f x up, normalised; u = s x f
    double s[3] = {f[1] * up_z - f[2] * up_y, f[2] * up_x - f[0] * up_z,
                   f[0] * up_y - f[1] * up_x};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (sl == 0.0) return;
    for (double& c : s) c /= sl;
    // Needs no normalising, since s and f are perpendicular unit vectors.
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                         s[0] * f[1] - s[1] * f[0]};
    Matrix r;
    set_identity(&r);
    // The axes become the rows of the rotation, which turns world directions into eye directions;
    // f is negated because the eye looks down -z.
    for (int k = 0; k < 3; ++k) {
        r.m[k * 4 + 0] = static_cast<float>(s[k]);
        r.m[k * 4 + 1] = static_cast<float>(u[k]);
        r.m[k * 4 + 2] = static_cast<float>(-f[k]);
    }
    multiply_current(r);
    // Multiplied in after the rotation, so it acts on vertices before it: the eye moves to the
    // origin, then the scene turns.
    glTranslatef(static_cast<float>(-eye_x), static_cast<float>(-eye_y),
                 static_cast<float>(-eye_z));
}

// Smooth shading is the only kind the shader does.
void glShadeModel(GLenum) {}

void glRasterPos3f(GLfloat x, GLfloat y, GLfloat z) {
    ready_stacks();
    const Matrix mvp = product(projection_stack[projection_top], modelview_stack[modelview_top]);
    float clip[4];
    for (int row = 0; row < 4; ++row)
        clip[row] = mvp.m[row] * x + mvp.m[4 + row] * y + mvp.m[8 + row] * z + mvp.m[12 + row];
    // No divide is possible with w = 0, so the previous raster position stays.
    if (clip[3] == 0.0f) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Clip coordinates are divided by w and mapped from -1..1 to pixels. In an 800 by 600 viewport
    // at the origin, (0, 0.5) gives x = 400 and y = 600 - 450 = 150.
    raster_x = static_cast<float>(viewport[0]) +
               (clip[0] / clip[3] + 1.0f) * 0.5f * static_cast<float>(viewport[2]);
    // From the top, as the page's text is placed.
    raster_y = static_cast<float>(viewport[3]) -
               (static_cast<float>(viewport[1]) +
                (clip[1] / clip[3] + 1.0f) * 0.5f * static_cast<float>(viewport[3]));
}

}  // extern "C"

// Uses the colour in force at this call, not at glRasterPos3f, and does not move the raster
// position, so a second string without a new one lands on the first. Without a textAt in the
// page's Module the call does nothing.
void web_gl_text(const char* text) {
    // The page's shell keeps a list of the texts of the frame being drawn
    // and paints them over the canvas when the frame is shown.
    EM_ASM({
        if (Module.textAt) Module.textAt($0, $1, UTF8ToString($2), $3, $4, $5, $6);
    }, raster_x, raster_y, text, colour[0], colour[1], colour[2], colour[3]);
}
