// The viewer's eye and mouse look.
//
// Camera: eye position, heading (yaw, 0 looks along -z, growing toward +x)
// and elevation (pitch, kept within [-1.57, 1.57]), with five movement axes
// (turn, pitch, move, strafe, climb). Each axis has an active direction and
// one queued direction, so that two opposite keys held together resolve in
// the order they are released. `update` steps every active axis once; the
// speed is per call, no clock is read. Every step reloads the view into the
// current matrix through `view_ops` (identity, then the look-at), which does
// nothing until the shell installs its GL entries at start-up.
//
// MouseLook: pins the pointer to the anchor (4, 4) on the screen and reports,
// per poll, how far it has moved from there, clamped to at most +4 in each
// direction (negative deltas pass as they are, down to -INT_MAX, so that
// neither the difference nor its negation overflows), then puts it back. The
// pointer is reached through `pointer_ops` (pointer.h), whichever pointer
// layer the binary links.
//
// One global instance of each, `camera` and then `mouse_look`, built during
// static initialisation; building the mouse look already moves the pointer
// where the pointer layer can reach it then (the X11 layer cannot until the
// shell has opened its display, and the shell re-centres once it has).
// Nothing here calls GL or a window system.
#pragma once

// The matrix operations the camera uses. Constant-initialised to entries that
// do nothing, so a camera step is harmless at any time; the shell puts in
// glLoadIdentity and gluLookAt before any step can run, tests put in
// recorders.
struct ViewOps {
    void (*load_identity)();
    void (*look_at)(double eye_x, double eye_y, double eye_z, double centre_x, double centre_y,
                    double centre_z, double up_x, double up_y, double up_z);
};
extern ViewOps view_ops;

constexpr float TURN_STEP = 0.01f;  // radians per unit of turn_by and pitch_by
constexpr float MOVE_STEP = 0.1f;   // scene units per unit of move, strafe and climb
constexpr float PITCH_LIMIT = 1.57f;

class Camera {
public:
    float pos_x = 0.0f;
    float pos_y = 0.0f;
    float pos_z = 2.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float dir_x = 0.0f;   // sin(yaw)
    float dir_y = 0.0f;   // sin(pitch)
    float dir_z = -1.0f;  // -cos(yaw)
    int turn_state = 0;
    int pitch_state = 0;
    int turn_pending = 0;
    int pitch_pending = 0;
    int move_state = 0;
    int strafe_state = 0;
    int climb_state = 0;
    int move_pending = 0;
    int strafe_pending = 0;
    int climb_pending = 0;

    // gluLookAt from the eye toward eye + direction, up +y; multiplies the
    // current matrix without loading the identity first.
    void apply_view() const;

    // Step operations: change the fields, then identity and apply_view.
    void turn_by(int a);    // yaw += a * 0.01
    void pitch_by(int a);   // pitch += a * 0.01, clamped; reaching a limit stops the axis
    void move_by(int a);    // level move of a * 0.1 along the heading
    void strafe_by(int a);  // a * 0.1 sideways, positive to the left
    void climb_by(int a);   // pos_y += a * 0.1

    // One step of each active axis: turn, pitch, move, strafe, climb.
    void update();

    void turn_right();
    void turn_left();
    void turn_stop();
    void pitch_up();
    void pitch_down();
    void pitch_stop();
    void move_forward();
    void move_backward();
    void move_stop();
    void strafe_left();
    void strafe_right();
    void strafe_stop();
    void climb_up();
    void climb_down();
    void climb_stop();
    // Every axis at rest with nothing queued, as if all keys were up: for
    // releases the window can no longer see.
    void stop_all();
};

// A pointer movement in screen pixels.
struct PixelDelta {
    int dx;
    int dy;
};

constexpr int MOUSE_ANCHOR = 4;    // the anchor is screen point (4, 4)
constexpr int MOUSE_MAX_STEP = 4;  // upper bound of a delta per poll

class MouseLook {
public:
    int sample_x = 0;
    int sample_y = 0;
    int anchor_x = MOUSE_ANCHOR;
    int anchor_y = MOUSE_ANCHOR;
    int delta_x = 0;
    int delta_y = 0;

    MouseLook() { recentre(); }

    // Anchor back at (4, 4) and the pointer moved there.
    void recentre();
    // Pointer movement since the last re-centring, each component at most
    // +4; the pointer is put back on the anchor.
    PixelDelta poll();
};

extern Camera camera;
extern MouseLook mouse_look;
