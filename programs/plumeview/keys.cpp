// Key and special-key bindings.
#include "programs/plumeview/keys.h"

#include <cstdlib>

#include "programs/plumeview/camera.h"
#include "programs/plumeview/platform.h"
#include "programs/plumeview/plumeview.h"

void key_down(unsigned char key, int, int) {
    switch (key) {
        case KEY_ESCAPE: quit_viewer();
        case 'c':
        case 'C': clear_view_fields(); break;
        case 'v':
        case 'V': viewer.show_velocity = !viewer.show_velocity; break;
        case 'w': camera.move_forward(); break;
        case 's': camera.move_backward(); break;
        case 'a': camera.strafe_left(); break;
        case 'd': camera.strafe_right(); break;
        case 'e': ++viewer.burst_charge; break;
        case 'r':
            emit_burst(viewer.fields.density_src, viewer.fields.vel_x_src, viewer.fields.vel_y_src,
                       static_cast<float>(viewer.burst_charge));
            viewer.burst_charge = 0;
            break;
        case 't': viewer.plume_on = !viewer.plume_on; break;
        default: break;
    }
}

// The character GLUT reports for a letter while Ctrl is down.
static constexpr unsigned char control_char(char letter) {
    return static_cast<unsigned char>(letter & 0x1f);
}

// Releases stop an axis however the key is reported: Shift going down while
// it is held makes it a capital, Ctrl its control character. Otherwise the
// release would match nothing and the camera would keep moving with every
// key up. Presses of capitals or control characters start nothing.
void key_up(unsigned char key, int, int) {
    switch (key) {
        case 'w':
        case 'W':
        case control_char('w'):
        case 's':
        case 'S':
        case control_char('s'): camera.move_stop(); break;
        case 'a':
        case 'A':
        case control_char('a'):
        case 'd':
        case 'D':
        case control_char('d'): camera.strafe_stop(); break;
        case ' ': toggle_mouse_look(); break;
        default: break;
    }
}

void special_down(int key, int, int) {
    switch (key) {
        case KEY_F11: toggle_game_mode_key(); break;
        case KEY_LEFT: camera.turn_left(); break;
        case KEY_RIGHT: camera.turn_right(); break;
        case KEY_UP: camera.pitch_up(); break;
        case KEY_DOWN: camera.pitch_down(); break;
        case KEY_PAGE_UP: camera.climb_up(); break;
        case KEY_PAGE_DOWN: camera.climb_down(); break;
        default: break;
    }
}

void special_up(int key, int, int) {
    switch (key) {
        case KEY_LEFT:
        case KEY_RIGHT: camera.turn_stop(); break;
        case KEY_UP:
        case KEY_DOWN: camera.pitch_stop(); break;
        case KEY_PAGE_UP:
        case KEY_PAGE_DOWN: camera.climb_stop(); break;
        default: break;
    }
}

void toggle_game_mode_key() {
    if (!platform.toggle_game_mode()) platform.focus_first_window();
}

void toggle_mouse_look() {
    platform.set_pointer_hidden(!viewer.mouse_look_on);
    viewer.mouse_look_on = !viewer.mouse_look_on;
    if (viewer.mouse_look_on) platform.focus_first_window();
}

[[noreturn]] void quit_viewer() {
    release_view_fields();
    std::exit(0);
}
