// The entry point and the GLUT window of the 2D frame: GLUT start-up, window
// creation, view set-up, the idle callback, the watch on the window while it
// is hidden, the window kept black while the GL cannot draw it, and the
// process's handlers of X errors and of a lost connection. Here the logic's
// names for GLUT's numbers are checked.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/draw.h"
#include "app/glut_start.h"
#include "demo2d/window.h"

// The logic (demo2d.h) compares with these numbers without GLUT's header.
static_assert(DEMO_LEFT_BUTTON == GLUT_LEFT_BUTTON);
static_assert(DEMO_MIDDLE_BUTTON == GLUT_MIDDLE_BUTTON);
static_assert(DEMO_RIGHT_BUTTON == GLUT_RIGHT_BUTTON);
static_assert(DEMO_BUTTON_PRESSED == GLUT_DOWN);
static_assert(DEMO_BUTTON_RELEASED == GLUT_UP);
static_assert(DEMO_WINDOW_HIDDEN == GLUT_HIDDEN);
static_assert(DEMO_WINDOW_FULLY_RETAINED == GLUT_FULLY_RETAINED);
static_assert(DEMO_WINDOW_PARTIALLY_RETAINED == GLUT_PARTIALLY_RETAINED);
static_assert(DEMO_WINDOW_FULLY_COVERED == GLUT_FULLY_COVERED);
// The shared logic (app.h) judges X errors by these numbers of Xlib's.
static_assert(APP_X_BAD_WINDOW == BadWindow);
static_assert(APP_X_BAD_DRAWABLE == BadDrawable);
static_assert(APP_X_FIRST_EXTENSION_ERROR == 128);
static_assert(APP_X_GET_PROPERTY == X_GetProperty);

namespace {

void open_window();
void idle_cycle();
void window_reshaped(int width, int height);

// How often a hidden window is checked for still being there, in ms.
constexpr unsigned int HIDDEN_WATCH_MS = 250;

bool watching_hidden = false;

// The connection GLUT opened and the program's window on it, once created.
Display* x_display = nullptr;
Window x_window = 0;

// The end of a program whose window or connection failed: what was printed
// is flushed, and the libraries' teardown is skipped, since it would talk to
// the server about the lost window and write Xlib's complaints after the
// program's one line.
[[noreturn]] void end_with_failure(const char* line) {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(nullptr);
    _exit(1);
}

// Every X error of the process ends it, in one line (Xlib's own handler
// writes several). Once the window is gone, a swap or any other request on
// it fails; Xlib forbids requests in here, and the program cannot go on.
// One error alone passes, while GLUT starts: its read of the check window
// of a window manager that is gone (app/glut_start.h).
int end_on_x_error(Display* display, XErrorEvent* error) {
    if (x_error_passes_at_start(error->error_code, error->request_code)) return 0;
    if (x_error_names_window(error->error_code, error->resourceid, x_window))
        end_with_failure("the window was destroyed");
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    char line[256];
    format_x_error_line(line, sizeof line, text, error->request_code, error->minor_code);
    end_with_failure(line);
}

// The connection to the server lost (the server ended or was killed): the
// line Xlib's own handler writes, then the end without the teardown, which
// would go on talking to the dead connection and write more lines. Xlib
// would end the process itself once this returned.
int end_on_lost_connection(Display* display) {
    char line[256];
    format_lost_connection_line(line, sizeof line, DisplayString(display));
    end_with_failure(line);
}

// freeglut ignores the destruction of its window, and a window destroyed
// from outside is first reported as hidden: then no cycle runs, no request
// fails, and nothing would ever find it gone. The query is a round trip, so
// an earlier request that failed on the window (a swap) is reported first;
// either error ends the program through end_on_x_error.
void end_if_window_gone() {
    if (x_display == nullptr || x_window == 0) return;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x_display, x_window, &attributes) == 0)
        end_with_failure("the window was destroyed");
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
// simulation resumes where it stopped, one dt per cycle as always. Any
// change may be the destruction's unmapping, which may come before or after
// the error of a swap into the window: so each is checked.
void window_status_changed(int status) {
    on_window_status(status);
    end_if_window_gone();
    if (!demo.window_hidden) {
        glutIdleFunc(idle_cycle);
        return;
    }
    glutIdleFunc(nullptr);
    if (!watching_hidden) {
        watching_hidden = true;
        glutTimerFunc(HIDDEN_WATCH_MS, watch_hidden_window, 0);
    }
}

}  // namespace

void run_demo(int argc, char** argv, const DemoVariant& variant) {
    // Before anything can open a descriptor.
    fill_closed_standard_descriptors();
    demo.variant = &variant;
    start_threads(argc > 0 ? argv[0] : nullptr, FLUID_MAX_THREADS, fluid_set_threads);
    // For every connection of the process, GLUT's from its opening on.
    XSetIOErrorHandler(end_on_lost_connection);
    XSetErrorHandler(end_on_x_error);
    // GLUT removes the options it understands; the count left is the one
    // the settings go by. A window manager that is gone does not stop it
    // (app/glut_start.h).
    begin_glut_start(argc > 0 ? argv[0] : nullptr);
    glutInitErrorFunc(glut_start_error);
    glutInit(&argc, argv);
    glutInitErrorFunc(nullptr);
    end_glut_start();
    start_from_command_line(argc, argv);
    demo.window_width = DEMO_WINDOW_SIZE;
    demo.window_height = DEMO_WINDOW_SIZE;
    open_window();
    glutMainLoop();
    std::exit(0);
}

namespace {

void open_window() {
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(demo.window_width, demo.window_height);
    demo.window_id = glutCreateWindow("Vandrel");
    x_display = glXGetCurrentDisplay();
    x_window = glXGetCurrentDrawable();
    demo.draw_limit = query_draw_limit();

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
    glutReshapeFunc(window_reshaped);
    glutIdleFunc(idle_cycle);
    glutDisplayFunc(on_display);
    glutWindowStatusFunc(window_status_changed);
}

// While the window is too large for the GL, no frame is drawn or shown (a
// frame shown is what crashes the software GL), so the X server paints the
// window: a black background, filled in at once and wherever the window is
// exposed. Back within the limit the background goes again, as GLUT made
// it, and the frames cover the window once more.
void window_reshaped(int width, int height) {
    const bool was_too_large = demo.window_too_large;
    on_reshape(width, height);
    if (demo.window_too_large == was_too_large || x_display == nullptr || x_window == 0) return;
    if (demo.window_too_large) {
        XSetWindowBackground(x_display, x_window, BlackPixel(x_display, DefaultScreen(x_display)));
        XClearWindow(x_display, x_window);
    } else {
        XSetWindowBackgroundPixmap(x_display, x_window, None);
    }
    XFlush(x_display);
}

}  // namespace

void show_frame() { glutSwapBuffers(); }

namespace {

void idle_cycle() {
    simulate_cycle();
    glutSetWindow(demo.window_id);
    glutPostRedisplay();
}

}  // namespace
