// The viewer in a web page: start-up with the web platform, one cycle per
// animation frame of the browser on the page's canvas, and the page's keys
// handed to the key bindings (keys.h). The drawing is scene.cpp's, as on
// the desktop.
//
// The web platform: the GL view is web/gl's; the pointer hidden is the
// Pointer Lock API's lock on the canvas (the browser cannot move or read
// the pointer itself, so while the lock holds, the page adds each
// movement to a position of the platform's own, which mouse look reads and
// moves back to its anchor as it does the real pointer: its clamp and the
// camera's arithmetic stay the same); game mode is the Fullscreen API's.
// The page's shell (web/shell.js) calls the web_* functions below.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <ctime>

#include "app/draw.h"
#include "programs/plumeview/camera.h"
#include "programs/plumeview/keys.h"
#include "programs/plumeview/platform.h"
#include "programs/plumeview/plumeview.h"
#include "programs/plumeview/shell.h"
#include "web/gl/immediate.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

bool hidden = false;
bool game_mode = false;
// The pointer as mouse look sees it, while the lock holds.
bool locked = false;
int pointer_x = 0;
int pointer_y = 0;

void gl_load_identity() { glLoadIdentity(); }

void lock_pointer(bool hidden_pointer) {
    EM_ASM({ if (Module.lockPointer) Module.lockPointer($0); }, hidden_pointer ? 1 : 0);
}

bool toggle_full_screen() {
    game_mode = !game_mode;
    EM_ASM({ if (Module.fullScreen) Module.fullScreen($0); }, game_mode ? 1 : 0);
    return game_mode;
}

void leave_focus_alone() {}

bool read_locked_pointer(int* x, int* y) {
    if (!locked) return false;
    *x = pointer_x;
    *y = pointer_y;
    return true;
}

bool move_locked_pointer(int x, int y) {
    pointer_x = x;
    pointer_y = y;
    return locked;
}

constexpr Platform WEB_PLATFORM = {gl_load_identity,   gluLookAt,         lock_pointer,
                                   toggle_full_screen, leave_focus_alone, read_locked_pointer,
                                   move_locked_pointer};

bool main_too_large = false;

void frame() {
    if (!hidden) display_cycle();
}

}  // namespace

bool* current_too_large() { return &main_too_large; }

void show_view_frame() {
    EM_ASM({ if (Module.frameShown) Module.frameShown(GLctx); });
}

void draw_bitmap_text(const char* text) { web_gl_text(text); }

void run_viewer(int /*argc*/, char** /*argv*/) {
    platform = WEB_PLATFORM;
    mouse_look.recentre();
    set_view_settings();
    if (!allocate_view_fields()) std::exit(1);
    clear_view_fields();
    seed_random(static_cast<unsigned long long>(std::time(nullptr)));

    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = true;
    attributes.antialias = false;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS)
        std::exit(1);
    viewer.draw_limit = query_draw_limit();
    note_window_size(viewer.draw_limit, WIDTH, HEIGHT, &main_too_large);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    place_camera_at_start();
    set_projection(WIDTH, HEIGHT);

    emscripten_set_main_loop(frame, 0, 1);
    std::exit(0);
}

// What the page's shell calls: keys with GLUT's codes (repeats left out, as
// the desktop's glutIgnoreKeyRepeat does), the pointer's movement while
// locked, the lock and the full screen as the browser grants or ends them,
// the tab hidden or shown.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key_down(int key) { key_down(static_cast<unsigned char>(key), 0, 0); }
EMSCRIPTEN_KEEPALIVE void web_key_up(int key) { key_up(static_cast<unsigned char>(key), 0, 0); }
EMSCRIPTEN_KEEPALIVE void web_special_down(int key) { special_down(key, 0, 0); }
EMSCRIPTEN_KEEPALIVE void web_special_up(int key) { special_up(key, 0, 0); }

EMSCRIPTEN_KEEPALIVE void web_pointer_moved(int dx, int dy) {
    if (!locked) return;
    pointer_x += dx;
    pointer_y += dy;
}

EMSCRIPTEN_KEEPALIVE void web_pointer_locked(int on) { locked = on != 0; }

// The browser left full screen by itself (Esc): game mode is off.
EMSCRIPTEN_KEEPALIVE void web_full_screen_left() { game_mode = false; }

EMSCRIPTEN_KEEPALIVE void web_visibility(int visible) {
    if (hidden == !visible) return;
    hidden = !visible;
    // As a hidden window does: held keys stop their movement.
    if (hidden) camera.stop_all();
}

}  // extern "C"
