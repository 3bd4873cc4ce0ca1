// Pointer and keyboard input of the 2D frame: the mouse and key callbacks,
// the pointer's grid cell, the injection into the source fields and the drag
// rule for a program's solid. The callbacks only record state (or act at
// once on a key); gather_input turns the recorded state into the source
// fields once per cycle. No GLUT or GL here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "demo2d/demo2d.h"

namespace {

// Pointer cells are kept within +-CELL_LIMIT before the integer conversion,
// so a pointer far outside a tiny window can neither overflow the
// conversion nor the cell differences drag_solid forms. The limit lies far
// beyond any grid, so within it the mapping is exact.
constexpr float CELL_LIMIT = 16777216.0f;  // 2^24

int cell_from_fraction(float fraction) {
    float cell = static_cast<float>(demo.N) * fraction + 1.0f;
    if (cell > CELL_LIMIT) cell = CELL_LIMIT;
    if (cell < -CELL_LIMIT) cell = -CELL_LIMIT;
    return static_cast<int>(cell);  // truncates towards zero
}

// Pixel difference formed as an integer (in 64 bits, so no overflow), then
// scaled by force.
float pixel_force(int64_t to, int64_t from) { return demo.force * static_cast<float>(to - from); }

}  // namespace

void on_mouse_button(int button, int state, int x, int y) {
    // Only the three buttons of the table count; wheel steps (3, 4) and any
    // other number are ignored completely, pointer included, so a wheel turn
    // during a drag does not restart the movement measurement.
    if (button < 0 || button >= DEMO_BUTTONS) return;
    demo.pointer_x = x;
    demo.pointer_y = y;
    demo.prev_pointer_x = x;
    demo.prev_pointer_y = y;
    const bool pressed = (state == DEMO_BUTTON_PRESSED);
    if (pressed) {
        demo.button_seen[button] = false;
        // Where the press lands decides a grab, even if the pointer has moved
        // on by the time a cycle looks.
        if (button == DEMO_LEFT_BUTTON)
            demo.press_has_cell = pointer_cell(&demo.press_cell_i, &demo.press_cell_j);
    } else if (demo.button_down[button] && !demo.button_seen[button]) {
        demo.button_clicked[button] = true;
    }
    demo.button_down[button] = pressed;
}

void on_mouse_motion(int x, int y) {
    demo.pointer_x = x;
    demo.pointer_y = y;
}

void on_key(unsigned char key, int /*x*/, int /*y*/) {
    switch (key) {
        case 'c':
        case 'C': clear_fields(); break;
        case 'v':
        case 'V': demo.show_velocity = !demo.show_velocity; break;
        case 'q':
        case 'Q': release_fields(); std::exit(0);
        default: break;
    }
}

bool button_held(int button) { return demo.button_down[button] || demo.button_clicked[button]; }

void forget_held_buttons() {
    for (bool& down : demo.button_down) down = false;
}

bool pointer_cell(int* i, int* j) {
    const int width = demo.window_width;
    const int height = demo.window_height;
    // No area: the quotients would be infinite or NaN.
    if (width <= 0 || height <= 0) return false;
    const float fx = static_cast<float>(demo.pointer_x) / static_cast<float>(width);
    const float fy = static_cast<float>(static_cast<int64_t>(height) - demo.pointer_y) /
                     static_cast<float>(height);
    *i = cell_from_fraction(fx);
    *j = cell_from_fraction(fy);
    return true;
}

namespace {

void inject(float* d, float* u, float* v) {
    const int N = demo.N;
    clear_field(N, d);
    clear_field(N, v);
    clear_field(N, u);

    int i = 0;
    int j = 0;
    if (!pointer_cell(&i, &j)) {
        // No cell while the window has no area: the hook still runs every
        // cycle, with the cell it saw last, so a solid being dragged stays
        // where it is (and a released button still ends the drag).
        demo.variant->on_pointer(demo.last_cell_i, demo.last_cell_j);
        return;
    }
    const bool claimed = demo.variant->on_pointer(i, j);

    const bool left = button_held(DEMO_LEFT_BUTTON);
    const bool right = button_held(DEMO_RIGHT_BUTTON);
    if (!left && !right) return;
    if (i < 1 || i > N || j < 1 || j > N) return;

    const int k = cell_index(N, i, j);
    if (left && !claimed) {
        u[k] = pixel_force(demo.pointer_x, demo.prev_pointer_x);
        v[k] = pixel_force(demo.prev_pointer_y, demo.pointer_y);
    }
    if (right) d[k] = demo.source;
    demo.prev_pointer_x = demo.pointer_x;
    demo.prev_pointer_y = demo.pointer_y;
}

}  // namespace

void gather_input(float* d, float* u, float* v) {
    inject(d, u, v);
    // This cycle has seen what is held; a click counts for it only.
    for (int b = 0; b < DEMO_BUTTONS; ++b) {
        if (demo.button_down[b]) demo.button_seen[b] = true;
        demo.button_clicked[b] = false;
    }
}

namespace {

bool solid_cell(const int* map, int i, int j) {
    const int N = demo.N;
    return i >= 1 && i <= N && j >= 1 && j <= N && map[cell_index(N, i, j)] > 0;
}

}  // namespace

bool drag_solid(int i, int j, const int* map, void (*move)(int di, int dj)) {
    const bool was_dragging = demo.dragging;
    if (was_dragging) move(i - demo.last_cell_i, j - demo.last_cell_j);
    demo.last_cell_i = i;
    demo.last_cell_j = j;
    if (!button_held(DEMO_LEFT_BUTTON)) {
        demo.dragging = false;
        return false;
    }
    // A press no cycle has seen yet grabs if it went down on the solid. The
    // solid then follows from the press cell, so the pointer's moves since
    // the press are not lost.
    const bool unseen_press = !was_dragging && !demo.button_seen[DEMO_LEFT_BUTTON];
    if (unseen_press && demo.press_has_cell &&
        solid_cell(map, demo.press_cell_i, demo.press_cell_j)) {
        demo.dragging = true;
        demo.last_cell_i = demo.press_cell_i;
        demo.last_cell_j = demo.press_cell_j;
        return true;
    }
    if (solid_cell(map, i, j)) {
        demo.dragging = true;
        return true;
    }
    return false;
}
