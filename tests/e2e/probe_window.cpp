// Test-only GLUT program for the harness's own tests: a 200x150 window
// titled "probe" at (10, 20), green with a red 50x50 square whose top-left
// corner is at window pixel (50, 40). It prints one line per input event:
//   key <code> | special <code> | button <b> <state> <x> <y> |
//   motion <x> <y> | passive <x> <y>
// and "displayed <n>" after each redraw; 'q' exits with status 3, 'r'
// resizes the window to 300x200, 'f' asks for full screen.
// Modes (first argument):
//   spam        also prints "frame <n>" to stdout and "tick <n>" to stderr
//               on every idle call, to show the output never blocks
//   env         prints DISPLAY, ASAN_OPTIONS, LSAN_OPTIONS, LIBGL_ALWAYS_SOFTWARE and
//               whether stdin is at end of file, then exits 0 (no window)
//   alloc <MB>  allocates and touches MB mebibytes, prints "alloc ok" and
//               exits 0, or prints "alloc failed" and exits 4 (no window)
#include <GL/glut.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

int g_displays = 0;
long g_frames = 0;

void on_display() {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Scissor rectangles count from the bottom left: rows 40..89 from the top.
    glEnable(GL_SCISSOR_TEST);
    glScissor(50, 150 - 90, 50, 50);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glutSwapBuffers();
    std::printf("displayed %d\n", ++g_displays);
    std::fflush(stdout);
}

void on_key(unsigned char key, int, int) {
    std::printf("key %d\n", key);
    std::fflush(stdout);
    if (key == 'q') std::exit(3);
    if (key == 'r') glutReshapeWindow(300, 200);
    if (key == 'f') glutFullScreen();
}

void on_special(int key, int, int) {
    std::printf("special %d\n", key);
    std::fflush(stdout);
}

void on_mouse(int button, int state, int x, int y) {
    std::printf("button %d %d %d %d\n", button, state, x, y);
    std::fflush(stdout);
}

void on_motion(int x, int y) {
    std::printf("motion %d %d\n", x, y);
    std::fflush(stdout);
}

void on_passive(int x, int y) {
    std::printf("passive %d %d\n", x, y);
    std::fflush(stdout);
}

void on_idle_spam() {
    ++g_frames;
    std::printf("frame %ld\n", g_frames);
    std::fflush(stdout);
    std::fprintf(stderr, "tick %ld\n", g_frames);
}

int print_env() {
    for (const char* name : {"DISPLAY", "ASAN_OPTIONS", "LSAN_OPTIONS", "LIBGL_ALWAYS_SOFTWARE",
                             "VANDREL_THREADS", "HOME"}) {
        const char* value = std::getenv(name);
        std::printf("env %s=%s\n", name, value ? value : "(unset)");
    }
    char c;
    std::printf("stdin %s\n", read(0, &c, 1) == 0 ? "eof" : "data");
    return 0;
}

int try_alloc(const char* megabytes) {
    size_t bytes = std::strtoull(megabytes, nullptr, 10) << 20;
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block) {
        std::printf("alloc failed\n");
        return 4;
    }
    std::memset(block, 1, bytes);
    std::printf("alloc ok %d\n", block[bytes / 2]);
    std::free(block);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "env") == 0) return print_env();
    if (argc > 2 && std::strcmp(argv[1], "alloc") == 0) return try_alloc(argv[2]);
    bool spam = argc > 1 && std::strcmp(argv[1], "spam") == 0;

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutInitWindowPosition(10, 20);
    glutInitWindowSize(200, 150);
    glutCreateWindow("probe");
    glutDisplayFunc(on_display);
    glutKeyboardFunc(on_key);
    glutSpecialFunc(on_special);
    glutMouseFunc(on_mouse);
    glutMotionFunc(on_motion);
    glutPassiveMotionFunc(on_passive);
    if (spam) glutIdleFunc(on_idle_spam);
    std::printf("ready\n");
    std::fflush(stdout);
    glutMainLoop();
    return 0;
}
