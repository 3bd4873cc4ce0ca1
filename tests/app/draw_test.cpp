// The shared drawing loops against the plain loops each frame drew its field
// with before they were shared: every GL call the loops make is recorded
// (this binary defines the GL entries the loops call and links no GL), and
// the two records must be equal call for call, bit for bit.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "app/draw.h"
#include "fluidcore/fluidcore.h"

namespace {

// Recording versions of the GL calls append to one global log. Each parameterised test draws the
// same Field twice through calls_of, once with the shared function and once with its plain
// counterpart, and compares the two logs in order. calls_of empties the log before drawing and
// returns a copy, so neither run sees the other's calls. The frame pair expects opaque colours,
// optional overlays and two-coordinate vertices; the viewer pair expects density as alpha and
// three-coordinate vertices. A last test pins the call counts on a 7 by 7 grid.
struct Call {
    char op;  // 'B' begin, 'E' end, 'C' colour, '2' and '3' vertex, 'W' line width
    GLenum mode;
    // Slots a call doesn't use are stored as zero, so all four can be compared whatever the op.
    float v[4];
};

std::vector<Call> g_calls;

void record(char op, GLenum mode, float a, float b, float c, float d) {
    g_calls.push_back(Call{op, mode, {a, b, c, d}});
}

}  // namespace

extern "C" {
// C linkage matches the declarations in gl.h, so calls compiled in other sources resolve to these
// definitions.
void glBegin(GLenum mode) { record('B', mode, 0, 0, 0, 0); }
void glEnd() { record('E', 0, 0, 0, 0, 0); }
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { record('C', 0, r, g, b, a); }
void glVertex2f(GLfloat x, GLfloat y) { record('2', 0, x, y, 0, 0); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { record('3', 0, x, y, z, 0); }
void glLineWidth(GLfloat width) { record('W', 0, width, 0, 0, 0); }
}

namespace {

// A field whose values differ in every cell, with negative, zero, above-one
// and boundary values, and velocities that reach outside the square.
struct Field {
    int N;
    // density must stay declared first: the constructor sizes both velocity vectors from it, and
    // members initialise in declaration order.
    std::vector<float> density, vel_x, vel_y;
    // Holds n + 2 cells per axis, the cells 1..n plus a border on each side, because the density
    // loops read indices 0 to n + 1.
    explicit Field(int n)
        : N(n), density((n + 2) * (n + 2)), vel_x(density.size()), vel_y(density.size()) {
        for (size_t k = 0; k < density.size(); ++k) {
            const float f = static_cast<float>(k);
            // Every fifth cell is zero; the others climb from -2.63 at k = 1 and first exceed one
            // at k = 11, with 1.07.
            density[k] = (k % 5 == 0) ? 0.0f : f * 0.37f - 3.0f;
            vel_x[k] = f * 0.011f - 0.4f;
            vel_y[k] = 0.3f - f * 0.007f;
        }
    }
};

// The 2D frame's hooks as a program fills them: a colour per cell and
// density, and overlays on some cells.
Rgb program_colour(int i, int j, float d) {
    // Green depends on i alone and blue on j alone, so swapped indices change the record: (1, 2)
    // gives 0.1 and 0.9, (2, 1) gives 0.2 and 0.95.
    return {d, 0.1f * static_cast<float>(i), 1.0f - 0.05f * static_cast<float>(j)};
}
bool program_overlay(int i, int j, Rgba* colour) {
    // True only where i and j leave the same remainder by 3, such as (0, 0), (1, 1) and (3, 0).
    // Elsewhere *colour is left unwritten, so a caller may read it only after true.
    if ((i + 2 * j) % 3 != 0) return false;
    *colour = {0.2f * static_cast<float>(i), 0.5f, 0.1f * static_cast<float>(j), 0.75f};
    return true;
}
bool no_overlay_here(int, int, Rgba*) { return false; }
constexpr Rgba FRAME_VELOCITY = {0.7f, 0.0f, 0.0f, 0.2f};

Rgba opaque_program_colour(int i, int j, float d) {
    const Rgb c = program_colour(i, j, d);
    return {c.r, c.g, c.b, 1.0f};
}
// The density goes through unclamped, so negative and above-one values reach the record as they
// are.
Rgba density_as_alpha(int, int, float d) { return {1.0f, 1.0f, 1.0f, d}; }

// ---- the plain loops: the 2D frame's ----

void plain_frame_density(const Field& f, bool (*overlay_colour)(int, int, Rgba*)) {
    const int N = f.N;
    const float h = 1.0f / static_cast<float>(N);
    auto corner = [&](int i, int j, float x, float y) {
        const Rgb c = program_colour(i, j, f.density[cell_index(N, i, j)]);
        glColor4f(c.r, c.g, c.b, 1.0f);
        glVertex2f(x, y);
    };
    glBegin(GL_QUADS);
    // Quads span neighbouring cell centres, so N + 1 per axis are needed, and the outermost ones
    // reach half a cell beyond the unit square.
    for (int i = 0; i <= N; ++i) {
        const float x0 = (static_cast<float>(i) - 0.5f) * h;
        // Adding h to x0 can round differently from computing the centre of i + 1, and the
        // comparison is bitwise, so the form of this sum matters.
        const float x1 = x0 + h;
        for (int j = 0; j <= N; ++j) {
            const float y0 = (static_cast<float>(j) - 0.5f) * h;
            const float y1 = y0 + h;
            corner(i, j, x0, y0);
            corner(i + 1, j, x1, y0);
            corner(i + 1, j + 1, x1, y1);
            corner(i, j + 1, x0, y1);
            Rgba overlay;
            // The overlay quad follows its cell's quad inside the same batch, and one colour call
            // serves its four vertices because GL keeps the current colour.
            if (overlay_colour(i, j, &overlay)) {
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

void plain_frame_velocity(const Field& f) {
    const int N = f.N;
    const Rgba c = FRAME_VELOCITY;
    const float h = 1.0f / static_cast<float>(N);
    glColor4f(c.r, c.g, c.b, c.a);
    // The width has to be set before glBegin, as GL doesn't accept glLineWidth inside a batch.
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    // Only cells 1..N get a segment; the border is skipped. With N = 64 the first centre lies at
    // 0.5 / 64 = 0.0078125.
    for (int i = 1; i <= N; ++i) {
        const float x = (static_cast<float>(i) - 0.5f) * h;
        for (int j = 1; j <= N; ++j) {
            const float y = (static_cast<float>(j) - 0.5f) * h;
            const int k = cell_index(N, i, j);
            glVertex2f(x, y);
            // The velocity is added unscaled and unclipped.
            glVertex2f(x + f.vel_x[k], y + f.vel_y[k]);
        }
    }
    glEnd();
}

// ---- the plain loops: the viewer's ----

void plain_viewer_velocity(const Field& f) {
    const int N = f.N;
    const float h = 1.0f / static_cast<float>(N);
    // Must equal the velocity colour given in viewer_picture, or the first recorded call differs.
    glColor4f(1.0f, 0.0f, 0.0f, 0.4f);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (int i = 1; i <= N; ++i) {
        const float x = (static_cast<float>(i) - 0.5f) * h;
        for (int j = 1; j <= N; ++j) {
            const float y = (static_cast<float>(j) - 0.5f) * h;
            const int k = cell_index(N, i, j);
            // Recorded as '3', so a two-coordinate vertex at the same position would not match.
            glVertex3f(x, y, 0.0f);
            glVertex3f(x + f.vel_x[k], y + f.vel_y[k], 0.0f);
        }
    }
    glEnd();
}

void plain_viewer_density(const Field& f) {
    const int N = f.N;
    const float* density = f.density.data();
    const float h = 1.0f / static_cast<float>(N);
    glBegin(GL_QUADS);
    for (int i = 0; i <= N; ++i) {
        const float x0 = (static_cast<float>(i) - 0.5f) * h;
        const float x1 = x0 + h;
        for (int j = 0; j <= N; ++j) {
            const float y0 = (static_cast<float>(j) - 0.5f) * h;
            const float y1 = y0 + h;
            // Each corner takes the density of its own cell as alpha, so the colour is set again
            // before every vertex.
            glColor4f(1.0f, 1.0f, 1.0f, density[cell_index(N, i, j)]);
            glVertex3f(x0, y0, 0.0f);
            glColor4f(1.0f, 1.0f, 1.0f, density[cell_index(N, i + 1, j)]);
            glVertex3f(x1, y0, 0.0f);
            glColor4f(1.0f, 1.0f, 1.0f, density[cell_index(N, i + 1, j + 1)]);
            glVertex3f(x1, y1, 0.0f);
            glColor4f(1.0f, 1.0f, 1.0f, density[cell_index(N, i, j + 1)]);
            glVertex3f(x0, y1, 0.0f);
        }
    }
    glEnd();
}

// The calls `draw` makes.
template <typename Draw>
std::vector<Call> calls_of(Draw draw) {
    g_calls.clear();
    draw();
    return g_calls;
}

void expect_same_calls(const std::vector<Call>& shared, const std::vector<Call>& plain) {
    // Stops here on unequal lengths, since the loop below indexes both records by the plain one's
    // size.
    ASSERT_EQ(shared.size(), plain.size());
    for (size_t n = 0; n < plain.size(); ++n) {
        const Call& a = shared[n];
        const Call& b = plain[n];
        // Comparing bytes tells 0.0 from -0.0, which == would not.
        ASSERT_TRUE(a.op == b.op && a.mode == b.mode && std::memcmp(a.v, b.v, sizeof a.v) == 0)
            << "call " << n << ": '" << a.op << "' against '" << b.op << "'";
    }
}

// The flag after the velocities is false here, where the plain loops use glVertex2f, and true in
// viewer_picture, where they use glVertex3f.
FieldPicture frame_picture(const Field& f, bool (*overlay)(int, int, Rgba*)) {
    return {f.N,   f.density.data(),      f.vel_x.data(), f.vel_y.data(),
            false, opaque_program_colour, overlay,        FRAME_VELOCITY};
}

FieldPicture viewer_picture(const Field& f) {
    return {f.N,  f.density.data(), f.vel_x.data(), f.vel_y.data(),
            true, density_as_alpha, nullptr,        {1.0f, 0.0f, 0.0f, 0.4f}};
}

class FieldDrawingTest : public ::testing::TestWithParam<int> {};

TEST_P(FieldDrawingTest, FrameDensityIsThePlainLoopsWithAndWithoutOverlays) {
    const Field f(GetParam());
    for (auto overlay : {program_overlay, no_overlay_here}) {
        const FieldPicture picture = frame_picture(f, overlay);
        expect_same_calls(calls_of([&] { draw_density_quads(picture); }),
                          calls_of([&] { plain_frame_density(f, overlay); }));
    }
}

TEST_P(FieldDrawingTest, FrameVelocityIsThePlainLoop) {
    const Field f(GetParam());
    // An overlay hook is supplied although the plain velocity loop draws none, so the test also
    // shows that the line drawing ignores it.
    const FieldPicture picture = frame_picture(f, program_overlay);
    expect_same_calls(calls_of([&] { draw_velocity_lines(picture); }),
                      calls_of([&] { plain_frame_velocity(f); }));
}

TEST_P(FieldDrawingTest, ViewerDensityIsThePlainLoop) {
    const Field f(GetParam());
    const FieldPicture picture = viewer_picture(f);
    expect_same_calls(calls_of([&] { draw_density_quads(picture); }),
                      calls_of([&] { plain_viewer_density(f); }));
}

TEST_P(FieldDrawingTest, ViewerVelocityIsThePlainLoop) {
    const Field f(GetParam());
    const FieldPicture picture = viewer_picture(f);
    expect_same_calls(calls_of([&] { draw_velocity_lines(picture); }),
                      calls_of([&] { plain_viewer_velocity(f); }));
}

// The smallest grid, an odd one, and the viewer's.
INSTANTIATE_TEST_SUITE_P(Grids, FieldDrawingTest, ::testing::Values(1, 7, 64));

// The record is not empty by accident: one batch each, with the counts the
// loops promise.
TEST(FieldDrawingCounts, OneBatchWithEveryQuadAndSegment) {
    const Field f(7);
    const auto quads = calls_of([&] { draw_density_quads(viewer_picture(f)); });
    // N = 7 gives 8 quads per axis, so 2 + 64 * 8 = 514 calls; the viewer's picture has no overlay
    // hook to add more.
    ASSERT_EQ(quads.size(), 2u + 8u * 8u * 8u);  // begin, end, 4 x (colour, vertex) per quad
    EXPECT_EQ(quads.front().op, 'B');
    EXPECT_EQ(quads.front().mode, static_cast<GLenum>(GL_QUADS));
    EXPECT_EQ(quads.back().op, 'E');
    const auto lines = calls_of([&] { draw_velocity_lines(frame_picture(f, program_overlay)); });
    // 49 cells with two vertices each, plus the four single calls, make 102.
    ASSERT_EQ(lines.size(), 4u + 2u * 7u * 7u);  // colour, width, begin, end
    // Index 2 is the glBegin, after the colour and the width.
    EXPECT_EQ(lines[2].mode, static_cast<GLenum>(GL_LINES));
}

}  // namespace
