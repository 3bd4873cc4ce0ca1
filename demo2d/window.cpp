// The entry point and the GLUT window of the 2D frame: GLUT start-up, window
// creation, view set-up, the idle callback, and the watch on the window
// while it is hidden.
#include <GL/glut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "demo2d/window.h"

namespace {

// How often a hidden window is checked for still being there, in ms.
constexpr unsigned int HIDDEN_WATCH_MS = 250;

bool watching_hidden = false;

int ignore_x_error(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// True while the program's window exists on the server. freeglut ignores the
// destruction of its window; a window destroyed from outside is first
// reported as hidden, and then no cycle would ever find it gone.
bool window_exists() {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (display == nullptr || window == 0) return false;
    // Errors of earlier requests (a swap into the destroyed window) go to
    // freeglut's handler, which ends the program; only this query's own
    // error is ours.
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    XWindowAttributes attributes;
    const Status found = XGetWindowAttributes(display, window, &attributes);
    XSetErrorHandler(previous);
    return found != 0;
}

void end_if_window_gone() {
    if (window_exists()) return;
    std::fprintf(stderr, "the window was destroyed\n");
    std::exit(1);
}

void watch_hidden_window(int /*value*/) {
    if (!demo.window_hidden) {
        watching_hidden = false;
        return;
    }
    end_if_window_gone();
    glutTimerFunc(HIDDEN_WATCH_MS, watch_hidden_window, 0);
}

// No cycles while the window is hidden: nothing would show them. The
// simulation resumes where it stopped, one dt per cycle as always.
void window_status_changed(int status) {
    on_window_status(status);
    if (!demo.window_hidden) {
        glutIdleFunc(idle_cycle);
        return;
    }
    end_if_window_gone();
    glutIdleFunc(nullptr);
    if (!watching_hidden) {
        watching_hidden = true;
        glutTimerFunc(HIDDEN_WATCH_MS, watch_hidden_window, 0);
    }
}

}  // namespace

void run_demo(int argc, char** argv, const DemoVariant& variant) {
    // Before anything can open a descriptor.
    open_closed_standard_streams();
    demo.variant = &variant;
    // GLUT removes the options it understands; the count left is the one
    // the settings go by.
    glutInit(&argc, argv);
    start_from_command_line(argc, argv);
    demo.window_width = DEMO_WINDOW_SIZE;
    demo.window_height = DEMO_WINDOW_SIZE;
    open_window();
    glutMainLoop();
    std::exit(0);
}

void open_window() {
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(demo.window_width, demo.window_height);
    demo.window_id = glutCreateWindow("Vandrel");

    // Both buffers start black.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();

    // Additive blending, weighted by alpha, for the whole run.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);

    setup_view();

    glutKeyboardFunc(on_key);
    glutMouseFunc(on_mouse_button);
    glutMotionFunc(on_mouse_motion);
    glutReshapeFunc(on_reshape);
    glutIdleFunc(idle_cycle);
    glutDisplayFunc(on_display);
    glutWindowStatusFunc(window_status_changed);
}

void setup_view() {
    glViewport(0, 0, demo.window_width, demo.window_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0.0, 1.0, 0.0, 1.0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void idle_cycle() {
    simulate_cycle();
    glutSetWindow(demo.window_id);
    glutPostRedisplay();
}
