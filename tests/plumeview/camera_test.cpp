// Camera axes, steps and view; mouse look with a fake pointer.
#include <gtest/gtest.h>

#include <cmath>

#include "fakes.h"
#include "programs/plumeview/keys.h"

namespace {

// One movement axis: its two fields and its three operations.
struct Axis {
    const char* name;
    int Camera::*state;
    int Camera::*pending;
    void (Camera::*positive)();
    void (Camera::*negative)();
    void (Camera::*release)();
};

const Axis AXES[] = {
    {"turn", &Camera::turn_state, &Camera::turn_pending, &Camera::turn_right, &Camera::turn_left,
     &Camera::turn_stop},
    {"pitch", &Camera::pitch_state, &Camera::pitch_pending, &Camera::pitch_up, &Camera::pitch_down,
     &Camera::pitch_stop},
    {"move", &Camera::move_state, &Camera::move_pending, &Camera::move_forward,
     &Camera::move_backward, &Camera::move_stop},
    {"strafe", &Camera::strafe_state, &Camera::strafe_pending, &Camera::strafe_left,
     &Camera::strafe_right, &Camera::strafe_stop},
    {"climb", &Camera::climb_state, &Camera::climb_pending, &Camera::climb_up, &Camera::climb_down,
     &Camera::climb_stop},
};

enum Op { POSITIVE, NEGATIVE, RELEASE };

struct Transition {
    int s, q;
    Op op;
    int to_s, to_q;
};

// Every (state, pending) pair an axis can be in, under each operation.
// (0, q != 0) arises on the pitch axis when the clamp stops it.
const Transition TRANSITIONS[] = {
    {0, 0, POSITIVE, +1, 0},    {0, 0, NEGATIVE, -1, 0},    {0, 0, RELEASE, 0, 0},
    {+1, 0, POSITIVE, +1, 0},   {+1, 0, NEGATIVE, +1, -1},  {+1, 0, RELEASE, 0, 0},
    {-1, 0, POSITIVE, -1, +1},  {-1, 0, NEGATIVE, -1, 0},   {-1, 0, RELEASE, 0, 0},
    {+1, -1, POSITIVE, +1, -1}, {+1, -1, NEGATIVE, +1, -1}, {+1, -1, RELEASE, -1, 0},
    {-1, +1, POSITIVE, -1, +1}, {-1, +1, NEGATIVE, -1, +1}, {-1, +1, RELEASE, +1, 0},
    {0, +1, POSITIVE, +1, +1},  {0, +1, NEGATIVE, -1, +1},  {0, +1, RELEASE, +1, 0},
    {0, -1, POSITIVE, +1, -1},  {0, -1, NEGATIVE, -1, -1},  {0, -1, RELEASE, -1, 0},
};

TEST(CameraAxes, PressAndReleaseFollowTheTransitionTableOnEveryAxis) {
    install_fakes();
    for (const Axis& axis : AXES) {
        for (const Transition& t : TRANSITIONS) {
            Camera c;
            c.*axis.state = t.s;
            c.*axis.pending = t.q;
            void (Camera::*op)() = t.op == POSITIVE   ? axis.positive
                                   : t.op == NEGATIVE ? axis.negative
                                                      : axis.release;
            (c.*op)();
            SCOPED_TRACE(::testing::Message()
                         << axis.name << " from (" << t.s << ", " << t.q << ") op " << t.op);
            EXPECT_EQ(c.*axis.state, t.to_s);
            EXPECT_EQ(c.*axis.pending, t.to_q);
            // The other axes are untouched, and no press moves the view.
            for (const Axis& other : AXES) {
                if (&other == &axis) continue;
                EXPECT_EQ(c.*other.state, 0) << other.name;
                EXPECT_EQ(c.*other.pending, 0) << other.name;
            }
        }
    }
    EXPECT_EQ(view_record.look_ats, 0);
    remove_fakes();
}

// A release the window never saw: every axis stops whatever it held, queued
// directions included, and the next update moves nothing.
TEST(CameraAxes, StopAllLeavesEveryAxisAtRest) {
    install_fakes();
    Camera c;
    for (const Axis& axis : AXES) {
        c.*axis.state = +1;
        c.*axis.pending = -1;
    }
    c.stop_all();
    c.update();
    for (const Axis& axis : AXES) {
        EXPECT_EQ(c.*axis.state, 0) << axis.name;
        EXPECT_EQ(c.*axis.pending, 0) << axis.name;
    }
    EXPECT_EQ(view_record.look_ats, 0);
    remove_fakes();
}

class CameraTest : public ViewerFixture {};

TEST_F(CameraTest, StepsReloadTheViewFromTheIdentity) {
    camera.update();
    EXPECT_EQ(view_record.identity_loads, 0) << "no active axis leaves the matrix alone";
    EXPECT_EQ(view_record.look_ats, 0);

    camera.turn_right();
    camera.climb_up();
    camera.update();
    EXPECT_EQ(view_record.identity_loads, 2);
    EXPECT_EQ(view_record.look_ats, 2);
    const LookAt& v = view_record.last;
    EXPECT_EQ(v.eye[0], camera.pos_x);
    EXPECT_EQ(v.eye[1], camera.pos_y);
    EXPECT_EQ(v.eye[2], camera.pos_z);
    EXPECT_FLOAT_EQ(camera.pos_y, 0.6f);
    EXPECT_FLOAT_EQ(camera.yaw, 0.01f);
    EXPECT_DOUBLE_EQ(v.centre[0], camera.pos_x + std::sin(0.01f));
    EXPECT_DOUBLE_EQ(v.centre[1], camera.pos_y);
    EXPECT_DOUBLE_EQ(v.centre[2], camera.pos_z - std::cos(0.01f));
    EXPECT_EQ(v.up[0], 0.0);
    EXPECT_EQ(v.up[1], 1.0);
    EXPECT_EQ(v.up[2], 0.0);
}

TEST_F(CameraTest, PitchClampStopsAHeldKeyAndKeepsThePendingDirection) {
    camera.pitch_up();
    int cycles = 0;
    while (camera.pitch_state != 0 && cycles < 1000) {
        camera.update();
        ++cycles;
        EXPECT_LE(camera.pitch, PITCH_LIMIT);
    }
    EXPECT_GE(cycles, 157);
    EXPECT_LE(cycles, 158);
    EXPECT_EQ(camera.pitch, PITCH_LIMIT);
    EXPECT_EQ(camera.dir_y, std::sin(PITCH_LIMIT));

    // Held key stopped: further cycles change nothing.
    const int looks = view_record.look_ats;
    camera.update();
    EXPECT_EQ(view_record.look_ats, looks);

    // Release and press again: one clamped step, stopped again.
    camera.pitch_stop();
    camera.pitch_up();
    camera.update();
    EXPECT_EQ(camera.pitch, PITCH_LIMIT);
    EXPECT_EQ(camera.pitch_state, 0);

    // Down pressed while up is held: the clamp stops the axis, the pending
    // down stays and the next release starts looking down.
    camera.pitch_stop();
    camera.pitch_up();
    camera.pitch_down();
    camera.update();
    EXPECT_EQ(camera.pitch_state, 0);
    EXPECT_EQ(camera.pitch_pending, -1);
    camera.pitch_stop();
    EXPECT_EQ(camera.pitch_state, -1);
    camera.update();
    EXPECT_FLOAT_EQ(camera.pitch, 1.56f);
}

TEST_F(CameraTest, PitchClampAlsoActsFromBelowAndAcceptsTheLimitItself) {
    camera.pitch = -PITCH_LIMIT;
    camera.pitch_down();
    camera.pitch_by(0);  // exactly at the limit: accepted, the axis keeps going
    EXPECT_EQ(camera.pitch, -PITCH_LIMIT);
    EXPECT_EQ(camera.pitch_state, -1);
    camera.update();
    EXPECT_EQ(camera.pitch, -PITCH_LIMIT);
    EXPECT_EQ(camera.pitch_state, 0);
    EXPECT_EQ(camera.dir_y, std::sin(-PITCH_LIMIT));
}

TEST_F(CameraTest, ForwardAndBackwardHeldTogetherInBothReleaseOrders) {
    for (unsigned char first_up : {'s', 'w'}) {
        SCOPED_TRACE(::testing::Message() << "first released: " << first_up);
        camera = Camera{};  // at (0, 0, 2) looking along -z
        key_down('w', 0, 0);
        camera.update();
        EXPECT_FLOAT_EQ(camera.pos_z, 1.9f);
        key_down('s', 0, 0);
        camera.update();
        EXPECT_FLOAT_EQ(camera.pos_z, 1.8f) << "forward wins while both are held";
        key_up(first_up, 0, 0);
        camera.update();
        camera.update();
        EXPECT_FLOAT_EQ(camera.pos_z, 2.0f) << "backward after the first release";
        key_up(first_up == 's' ? 'w' : 's', 0, 0);
        camera.update();
        EXPECT_FLOAT_EQ(camera.pos_z, 2.0f) << "stopped after the second release";
        EXPECT_EQ(camera.pos_x, 0.0f);
        EXPECT_EQ(camera.pos_y, 0.0f);
    }
}

TEST_F(CameraTest, StrafeAtYawZeroLeftDecreasesX) {
    camera.strafe_left();
    camera.update();
    EXPECT_FLOAT_EQ(camera.pos_x, 0.4f);
    EXPECT_EQ(camera.pos_z, CAMERA_START_Z);
    camera.strafe_stop();
    camera.strafe_right();
    camera.update();
    camera.update();
    EXPECT_FLOAT_EQ(camera.pos_x, 0.6f);
    EXPECT_EQ(camera.pos_z, CAMERA_START_Z);
    EXPECT_EQ(camera.pos_y, CAMERA_START_Y);
}

struct FullPitchCase {
    int pitch_steps;  // beyond the limit either way
    int turn_steps;   // heading in hundredths of a radian
};

TEST_F(CameraTest, MovingAtFullPitchStaysLevel) {
    const FullPitchCase cases[] = {{200, 123}, {200, 0}, {-200, 123}, {-200, -77}, {200, 1000}};
    for (const FullPitchCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "pitch steps " << c.pitch_steps << ", turn steps " << c.turn_steps);
        camera = Camera{};
        camera.pitch_by(c.pitch_steps);
        camera.turn_by(c.turn_steps);
        ASSERT_EQ(std::fabs(camera.pitch), PITCH_LIMIT);
        const float x = camera.pos_x, y = camera.pos_y, z = camera.pos_z;
        camera.move_by(1);
        EXPECT_EQ(camera.pos_y, y);
        EXPECT_NEAR(std::hypot(camera.pos_x - x, camera.pos_z - z), 0.1, 1e-6);
        const double heading = static_cast<double>(c.turn_steps) * 0.01;
        EXPECT_NEAR(camera.pos_x - x, 0.1 * std::sin(heading), 1e-6);
        // The line of sight rises or falls at most 45 degrees: its vertical
        // part never exceeds its horizontal one, which stays of length 1.
        const double level = std::hypot(camera.dir_x, camera.dir_z);
        EXPECT_LE(std::fabs(camera.dir_y), level);
        EXPECT_NEAR(level, 1.0, 1e-6);
    }
}

TEST_F(CameraTest, YawIsNeverWrapped) {
    camera.turn_by(1000);  // ten radians, more than a full turn
    EXPECT_FLOAT_EQ(camera.yaw, 10.0f);
    EXPECT_FLOAT_EQ(camera.dir_x, std::sin(10.0f));
    EXPECT_FLOAT_EQ(camera.dir_z, -std::cos(10.0f));
}

TEST_F(CameraTest, KeyBindingsPressAndReleaseTheRightAxes) {
    struct Binding {
        bool special;
        int key;
        int Camera::*state;
        int direction;
    };
    const Binding bindings[] = {
        {false, 'w', &Camera::move_state, +1},
        {false, 's', &Camera::move_state, -1},
        {false, 'a', &Camera::strafe_state, +1},
        {false, 'd', &Camera::strafe_state, -1},
        {true, KEY_RIGHT, &Camera::turn_state, +1},
        {true, KEY_LEFT, &Camera::turn_state, -1},
        {true, KEY_UP, &Camera::pitch_state, +1},
        {true, KEY_DOWN, &Camera::pitch_state, -1},
        {true, KEY_PAGE_UP, &Camera::climb_state, +1},
        {true, KEY_PAGE_DOWN, &Camera::climb_state, -1},
    };
    for (const Binding& b : bindings) {
        SCOPED_TRACE(::testing::Message() << "key " << b.key);
        camera = Camera{};
        if (b.special)
            special_down(b.key, 0, 0);
        else
            key_down(static_cast<unsigned char>(b.key), 0, 0);
        EXPECT_EQ(camera.*b.state, b.direction);
        if (b.special)
            special_up(b.key, 0, 0);
        else
            key_up(static_cast<unsigned char>(b.key), 0, 0);
        EXPECT_EQ(camera.*b.state, 0);
    }
}

TEST_F(CameraTest, CapitalsOnlyRelease) {
    for (unsigned char key : {'W', 'S', 'A', 'D'}) key_down(key, 0, 0);
    EXPECT_EQ(camera.move_state, 0);
    EXPECT_EQ(camera.strafe_state, 0);
    key_down('w', 0, 0);
    key_down('a', 0, 0);
    key_up('W', 0, 0);
    key_up('A', 0, 0);
    EXPECT_EQ(camera.move_state, 0);
    EXPECT_EQ(camera.strafe_state, 0);
}

// Shift or Ctrl may go down while a movement key is held, and GLUT then
// reports the release as the capital or the control character: every form
// must stop the key's axis (and only that one), or the camera would go on
// moving with every key up.
TEST_F(CameraTest, ReleasesInAnyFormStopTheirAxisOnly) {
    struct Release {
        unsigned char key;
        int Camera::*stopped;  // null: neither axis stops
    };
    const Release releases[] = {
        {'w', &Camera::move_state},
        {'W', &Camera::move_state},
        {0x17, &Camera::move_state},
        {'s', &Camera::move_state},
        {'S', &Camera::move_state},
        {0x13, &Camera::move_state},
        {'a', &Camera::strafe_state},
        {'A', &Camera::strafe_state},
        {0x01, &Camera::strafe_state},
        {'d', &Camera::strafe_state},
        {'D', &Camera::strafe_state},
        {0x04, &Camera::strafe_state},
        // Control characters of other letters, and other keys, stop nothing.
        {0x05, nullptr},
        {0x12, nullptr},
        {0x18, nullptr},
        {'e', nullptr},
        {KEY_ESCAPE, nullptr},
        {0x7f, nullptr},
    };
    for (const Release& r : releases) {
        SCOPED_TRACE(::testing::Message() << "release of key " << static_cast<int>(r.key));
        camera = Camera{};
        key_down('w', 0, 0);
        key_down('a', 0, 0);
        key_up(r.key, 0, 0);
        EXPECT_EQ(camera.move_state, r.stopped == &Camera::move_state ? 0 : 1);
        EXPECT_EQ(camera.strafe_state, r.stopped == &Camera::strafe_state ? 0 : 1);
    }
}

TEST_F(CameraTest, ControlCharacterPressesStartNothing) {
    for (unsigned char key : {0x17, 0x13, 0x01, 0x04}) {
        SCOPED_TRACE(::testing::Message() << "press of key " << static_cast<int>(key));
        key_down(key, 0, 0);
        EXPECT_EQ(camera.move_state, 0);
        EXPECT_EQ(camera.strafe_state, 0);
        EXPECT_EQ(camera.move_pending, 0);
        EXPECT_EQ(camera.strafe_pending, 0);
    }
}

// Mouse look ------------------------------------------------------------

TEST_F(CameraTest, BuildingTheMouseLookPutsThePointerOnTheAnchor) {
    fake_pointer.x = 300;
    fake_pointer.y = 200;
    MouseLook m;
    EXPECT_EQ(fake_pointer.x, 4);
    EXPECT_EQ(fake_pointer.y, 4);
    EXPECT_EQ(m.anchor_x, 4);
    EXPECT_EQ(m.anchor_y, 4);
    EXPECT_EQ(m.poll().dx, 0) << "an untouched pointer polls as (0, 0)";
}

struct PollCase {
    int x, y;    // pointer position before the poll
    int dx, dy;  // expected result
};

TEST_F(CameraTest, PollClampsOnlyFromAboveAndTurnsTheCamera) {
    const PollCase cases[] = {
        {4, 4, 0, 0},       // at the anchor
        {104, 104, 4, 4},   // 100 right and below
        {0, 0, -4, -4},     // top-left corner of the screen
        {-50, 10, -54, 4},  // desktop extending left of the screen
        {7, 1, 3, -3},      // inside the clamp
    };
    viewer.mouse_look_on = true;
    for (const PollCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pointer at (" << c.x << ", " << c.y << ")");
        camera = Camera{};
        mouse_look = MouseLook{};
        fake_pointer.x = c.x;
        fake_pointer.y = c.y;
        view_record = {};
        const PixelDelta d = mouse_look.poll();
        EXPECT_EQ(d.dx, c.dx);
        EXPECT_EQ(d.dy, c.dy);
        EXPECT_EQ(mouse_look.delta_x, c.dx);
        EXPECT_EQ(mouse_look.sample_x, c.dx);
        EXPECT_EQ(mouse_look.sample_y, c.dy);
        EXPECT_EQ(fake_pointer.x, 4);
        EXPECT_EQ(fake_pointer.y, 4);

        // The same movement through the display cycle's first step.
        fake_pointer.x = c.x;
        fake_pointer.y = c.y;
        steer_camera();
        EXPECT_FLOAT_EQ(camera.yaw, static_cast<float>(c.dx) * 0.01f);
        EXPECT_FLOAT_EQ(camera.pitch, static_cast<float>(-c.dy) * 0.01f);
        EXPECT_EQ(view_record.look_ats, 2) << "the view is reloaded even without movement";
    }
}

TEST_F(CameraTest, MouseLookOffLeavesThePointerAlone) {
    viewer.mouse_look_on = false;
    fake_pointer.x = 200;
    fake_pointer.y = 100;
    steer_camera();
    EXPECT_EQ(fake_pointer.x, 200);
    EXPECT_EQ(camera.yaw, 0.0f);
    EXPECT_EQ(fake_pointer.moves, 0);
}

TEST_F(CameraTest, UnreachablePointerPollsAsNoMovement) {
    fake_pointer.reachable = false;
    MouseLook m;
    m.sample_x = 0;
    m.sample_y = 0;
    for (int k = 0; k < 3; ++k) {
        const PixelDelta d = m.poll();
        EXPECT_EQ(d.dx, 0);
        EXPECT_EQ(d.dy, 0);
    }
}

// The null platform, in place in every binary until the shell installs the
// real one: the pointer is out of reach, so a read leaves the pair alone and
// mouse look sees no movement, and the view and window entries may be
// called at any time.
TEST(NullPlatform, ReachesNoPointerAndTakesEveryOtherCall) {
    remove_fakes();
    viewer = ViewerState{};  // whatever the tests before left
    int x = 123, y = -45;
    EXPECT_FALSE(platform.read_pointer(&x, &y));
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, -45);
    EXPECT_FALSE(platform.move_pointer(10, 20));
    EXPECT_FALSE(platform.read_pointer(&x, &y));
    EXPECT_EQ(x, 123) << "a move leaves nothing to read back";
    MouseLook m;
    const PixelDelta d = m.poll();
    EXPECT_EQ(d.dx, 0);
    EXPECT_EQ(d.dy, 0);

    Camera c;
    c.turn_by(1);  // through the view entries
    EXPECT_FLOAT_EQ(c.yaw, 0.01f);
    special_down(KEY_F11, 0, 0);  // through the window entries
    EXPECT_FALSE(platform.toggle_game_mode()) << "game mode stays off";
    toggle_mouse_look();
    EXPECT_TRUE(viewer.mouse_look_on);
    viewer = ViewerState{};
}

TEST_F(CameraTest, MouseLookReachingThePitchLimitStopsAHeldKey) {
    camera.pitch = 1.55f;
    camera.pitch_up();
    viewer.mouse_look_on = true;
    fake_pointer.x = 4;
    fake_pointer.y = -10;  // upward: looks up by 0.14
    steer_camera();
    EXPECT_EQ(camera.pitch, PITCH_LIMIT);
    EXPECT_EQ(camera.pitch_state, 0);
}

}  // namespace
