// The entry point and the canvas of the 2D frame in a web page: the WebGL
// context on the page's canvas, the frame's start-up, one cycle and one
// frame per animation frame of the browser, and the page's input handed to
// the frame's callbacks. The page's shell (web/shell.js) listens to the
// mouse, the keys and the tab's visibility and calls the web_* functions
// below; there is no X server, so no X errors or lost connection.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <GL/gl.h>

#include <cstdlib>

#include "app/draw.h"
#include "demo2d/window.h"

namespace {

bool hidden = false;

// No cycles while the tab is hidden, as in a hidden window: the browser
// stops the animation frames there anyway, and a frame already asked for
// does nothing.
void frame() {
    if (hidden) return;
    simulate_cycle();
    on_display();
}

void open_canvas() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = false;
    attributes.antialias = false;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS)
        std::exit(1);
    demo.draw_limit = query_draw_limit();

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Additive blending, weighted by alpha, for the whole run.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    on_reshape(demo.window_width, demo.window_height);
    setup_view();
}

}  // namespace

void show_frame() {
    // The browser shows what was drawn when the animation frame returns; the
    // page counts the frame and reads its pixels when asked.
    EM_ASM({
        if (Module.frameShown) Module.frameShown(GLctx);
    });
}

void run_demo(int argc, char** argv, const DemoVariant& variant) {
    demo.variant = &variant;
    start_from_command_line(argc, argv);
    demo.window_width = DEMO_WINDOW_SIZE;
    demo.window_height = DEMO_WINDOW_SIZE;
    open_canvas();
    // The browser's animation frames drive the cycles.
    emscripten_set_main_loop(frame, 0, 1);
    std::exit(0);
}

// What the page's shell calls: the mouse in canvas pixels (origin top left,
// y down) and GLUT's button numbers, a key as GLUT's character, the tab
// hidden or shown.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_mouse_button(int button, int pressed, int x, int y) {
    on_mouse_button(button, pressed ? DEMO_BUTTON_PRESSED : DEMO_BUTTON_RELEASED, x, y);
}

EMSCRIPTEN_KEEPALIVE void web_mouse_motion(int x, int y) { on_mouse_motion(x, y); }

EMSCRIPTEN_KEEPALIVE void web_key(int key) { on_key(static_cast<unsigned char>(key), 0, 0); }

EMSCRIPTEN_KEEPALIVE void web_visibility(int visible) {
    if (hidden == !visible) return;
    hidden = !visible;
    on_window_status(hidden ? DEMO_WINDOW_HIDDEN : DEMO_WINDOW_FULLY_RETAINED);
}

}  // extern "C"
