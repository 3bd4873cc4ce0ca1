// Camera axes, steps and view; mouse look; and the two global instances,
// defined here together so that `camera` is built before `mouse_look`.
#include "programs/plumeview/camera.h"

#include <climits>
#include <cmath>
#include <initializer_list>

#include "programs/plumeview/pointer.h"

// The stand-in view: with no window there is no matrix to load.
static void keep_matrix() {}
static void skip_look_at(double, double, double, double, double, double, double, double, double) {}

constinit ViewOps view_ops = {keep_matrix, skip_look_at};

Camera camera;
MouseLook mouse_look;

void Camera::apply_view() const {
    view_ops.look_at(pos_x, pos_y, pos_z, pos_x + dir_x, pos_y + dir_y, pos_z + dir_z, 0.0, 1.0,
                     0.0);
}

static void reload_view(const Camera& c) {
    view_ops.load_identity();
    c.apply_view();
}

void Camera::turn_by(int a) {
    yaw = yaw + static_cast<float>(a) * TURN_STEP;
    dir_x = std::sin(yaw);
    dir_z = -std::cos(yaw);
    reload_view(*this);
}

void Camera::pitch_by(int a) {
    const float p = pitch + static_cast<float>(a) * TURN_STEP;
    if (p > PITCH_LIMIT) {
        pitch = PITCH_LIMIT;
        pitch_state = 0;
    } else if (p < -PITCH_LIMIT) {
        pitch = -PITCH_LIMIT;
        pitch_state = 0;
    } else {
        pitch = p;
    }
    dir_y = std::sin(pitch);
    reload_view(*this);
}

void Camera::move_by(int a) {
    const float fa = static_cast<float>(a);
    pos_x += fa * dir_x * MOVE_STEP;
    pos_z += fa * dir_z * MOVE_STEP;
    reload_view(*this);
}

void Camera::strafe_by(int a) {
    const float fa = static_cast<float>(a);
    pos_x += fa * dir_z * MOVE_STEP;
    pos_z -= fa * dir_x * MOVE_STEP;
    reload_view(*this);
}

void Camera::climb_by(int a) {
    pos_y += static_cast<float>(a) * MOVE_STEP;
    reload_view(*this);
}

void Camera::update() {
    if (turn_state != 0) turn_by(turn_state);
    if (pitch_state != 0) pitch_by(pitch_state);
    if (move_state != 0) move_by(move_state);
    if (strafe_state != 0) strafe_by(strafe_state);
    if (climb_state != 0) climb_by(climb_state);
}

// The press and release rules shared by all five axes. A press against the
// active direction is queued; a release takes up the queued direction, if
// any, since it cannot tell which of the axis's two keys went up.
static void press_axis(int& state, int& pending, int direction) {
    if (state == -direction)
        pending = direction;
    else
        state = direction;
}

static void release_axis(int& state, int& pending) {
    if (pending != 0) {
        state = pending;
        pending = 0;
    } else {
        state = 0;
    }
}

void Camera::turn_right() { press_axis(turn_state, turn_pending, +1); }
void Camera::turn_left() { press_axis(turn_state, turn_pending, -1); }
void Camera::turn_stop() { release_axis(turn_state, turn_pending); }
void Camera::pitch_up() { press_axis(pitch_state, pitch_pending, +1); }
void Camera::pitch_down() { press_axis(pitch_state, pitch_pending, -1); }
void Camera::pitch_stop() { release_axis(pitch_state, pitch_pending); }
void Camera::move_forward() { press_axis(move_state, move_pending, +1); }
void Camera::move_backward() { press_axis(move_state, move_pending, -1); }
void Camera::move_stop() { release_axis(move_state, move_pending); }
void Camera::strafe_left() { press_axis(strafe_state, strafe_pending, +1); }
void Camera::strafe_right() { press_axis(strafe_state, strafe_pending, -1); }
void Camera::strafe_stop() { release_axis(strafe_state, strafe_pending); }
void Camera::climb_up() { press_axis(climb_state, climb_pending, +1); }
void Camera::climb_down() { press_axis(climb_state, climb_pending, -1); }
void Camera::climb_stop() { release_axis(climb_state, climb_pending); }

void Camera::stop_all() {
    for (int* axis : {&turn_state, &turn_pending, &pitch_state, &pitch_pending, &move_state,
                      &move_pending, &strafe_state, &strafe_pending, &climb_state, &climb_pending})
        *axis = 0;
}

// The pointer's distance from the anchor along one axis. Formed in 64 bits
// and kept within -INT_MAX..INT_MAX, so that a position near the end of the
// int range neither overflows the difference nor, negated for the pitch,
// the caller's negation; on any real screen it is the plain difference.
static int distance_from_anchor(int sample, int anchor) {
    const long long d = static_cast<long long>(sample) - anchor;
    if (d < -INT_MAX) return -INT_MAX;
    if (d > INT_MAX) return INT_MAX;
    return static_cast<int>(d);
}

void MouseLook::recentre() {
    anchor_x = MOUSE_ANCHOR;
    anchor_y = MOUSE_ANCHOR;
    pointer_ops.move(MOUSE_ANCHOR, MOUSE_ANCHOR);
}

PixelDelta MouseLook::poll() {
    delta_x = 0;
    delta_y = 0;
    // Start the sample on the anchor: a read that cannot reach the pointer
    // leaves it there and the poll reports no movement.
    sample_x = anchor_x;
    sample_y = anchor_y;
    pointer_ops.read(&sample_x, &sample_y);
    if (sample_x != anchor_x) delta_x = distance_from_anchor(sample_x, anchor_x);
    if (sample_y != anchor_y) delta_y = distance_from_anchor(sample_y, anchor_y);
    if (delta_x > MOUSE_MAX_STEP) delta_x = MOUSE_MAX_STEP;
    if (delta_y > MOUSE_MAX_STEP) delta_y = MOUSE_MAX_STEP;
    sample_x = delta_x;
    sample_y = delta_y;
    pointer_ops.move(anchor_x, anchor_y);
    return {delta_x, delta_y};
}
