// The entry point and the GLUT window of the 2D frame: GLUT start-up, window
// creation, view set-up and the idle callback.
#include <GL/glut.h>

#include <cstdlib>

#include "demo2d/window.h"

void run_demo(int argc, char** argv, const DemoVariant& variant) {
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
