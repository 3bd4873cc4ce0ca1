// Start-up, callbacks, game mode and drawing: everything of the viewer that
// talks to GLUT and GL.
#include "programs/plumeview/shell.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdlib>
#include <ctime>

#include "programs/plumeview/camera.h"
#include "programs/plumeview/keys.h"
#include "programs/plumeview/plumeview.h"

static void gl_load_identity() { glLoadIdentity(); }

static constexpr ViewOps GL_VIEW_OPS = {gl_load_identity, gluLookAt};
static constexpr WindowOps GLUT_WINDOW_OPS = {set_pointer_hidden, toggle_game_mode};

// The first window, current again after game mode ends, and the
// full-screen window while game mode is on.
static int main_window = 0;
static int game_window = 0;

// Additive blending: what is drawn adds light to the black background.
static void set_blending() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
}

[[noreturn]] void run_viewer(int argc, char** argv) {
    // Before any handler or camera step can run: until now the logic's
    // stand-ins were in place, which do nothing.
    view_ops = GL_VIEW_OPS;
    window_ops = GLUT_WINDOW_OPS;
    set_view_settings();
    if (!allocate_view_fields()) std::exit(1);
    clear_view_fields();
    seed_random(static_cast<unsigned long long>(std::time(nullptr)));

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(100, 100);
    glutInitWindowSize(800, 600);
    main_window = glutCreateWindow("Kestrow");
    set_blending();

    camera.pos_x = 0.5f;
    camera.pos_y = 0.5f;
    camera.pos_z = 1.4f;

    register_callbacks();
    glutMainLoop();
    std::exit(0);
}

// GLUT runs the idle callback in whichever window an event made current
// last. Entering game mode from a key handler can make GLUT resize the first
// window to the screen as well, and that window's reshape then leaves it
// current: the cycle would draw into the hidden first window and the
// full-screen picture would freeze. So each idle cycle first makes the
// window on show current.
static void idle_cycle() {
    const int shown = glutGameModeGet(GLUT_GAME_MODE_ACTIVE) != 0 ? game_window : main_window;
    if (shown != 0 && glutGetWindow() != shown) glutSetWindow(shown);
    display_cycle();
}

void register_callbacks() {
    glutDisplayFunc(display_cycle);
    glutIdleFunc(idle_cycle);
    glutReshapeFunc(reshape);
    glutIgnoreKeyRepeat(1);
    glutKeyboardFunc(key_down);
    glutKeyboardUpFunc(key_up);
    glutSpecialFunc(special_down);
    glutSpecialUpFunc(special_up);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
}

void reshape(int w, int h) {
    if (h == 0) h = 1;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, w, h);
    gluPerspective(45.0, static_cast<double>(w) / static_cast<double>(h), 0.1, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera.apply_view();
}

void set_pointer_hidden(bool hidden) {
    glutSetCursor(hidden ? GLUT_CURSOR_NONE : GLUT_CURSOR_LEFT_ARROW);
}

// The full-screen window has a context of its own: besides the callbacks it
// gets the blending, without which the density would show as a solid white
// square. Leaving makes the first window current again, so that the idle
// cycle draws there, and loads the camera's view into its model-view: the
// camera steps taken in game mode went to the other context, and the first
// window would otherwise draw from the old place until the next step.
void toggle_game_mode() {
    if (glutGameModeGet(GLUT_GAME_MODE_ACTIVE) != 0) {
        glutLeaveGameMode();
        if (main_window != 0) glutSetWindow(main_window);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        camera.apply_view();
        return;
    }
    glutGameModeString(GAME_MODE);
    if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE) == 0) std::exit(1);
    game_window = glutEnterGameMode();
    set_pointer_hidden(viewer.mouse_look_on);
    mouse_look.recentre();
    register_callbacks();
    set_blending();
}

void display_cycle() {
    steer_camera();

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
    glutSwapBuffers();
}

void draw_text(float x, float y, const char* text) {
    glRasterPos3f(x, y, -1.0f);
    for (const char* c = text; *c != '\0'; ++c)
        glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, static_cast<unsigned char>(*c));
}

void draw_velocity_plane() {
    const int N = viewer.N;
    const float* vel_x = viewer.vel_x;
    const float* vel_y = viewer.vel_y;
    const float h = 1.0f / static_cast<float>(N);
    glColor4f(1.0f, 0.0f, 0.0f, 0.4f);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (int i = 1; i <= N; ++i) {
        const float x = (static_cast<float>(i) - 0.5f) * h;
        for (int j = 1; j <= N; ++j) {
            const float y = (static_cast<float>(j) - 0.5f) * h;
            const int k = cell_index(N, i, j);
            glVertex3f(x, y, 0.0f);
            glVertex3f(x + vel_x[k], y + vel_y[k], 0.0f);
        }
    }
    glEnd();
}

void draw_density_plane() {
    const int N = viewer.N;
    const float* density = viewer.density;
    const float h = 1.0f / static_cast<float>(N);
    glBegin(GL_QUADS);
    for (int i = 0; i <= N; ++i) {
        const float x0 = (static_cast<float>(i) - 0.5f) * h;
        const float x1 = x0 + h;
        for (int j = 0; j <= N; ++j) {
            const float y0 = (static_cast<float>(j) - 0.5f) * h;
            const float y1 = y0 + h;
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
