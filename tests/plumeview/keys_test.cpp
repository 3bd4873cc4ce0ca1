// The bindings that reach past the camera and the fields: the window actions
// (pointer shape, game mode, the keyboard's focus), mouse look's switch and
// Esc.
#include <gtest/gtest.h>

#include <GL/freeglut.h>  // codes GLUT reports that the viewer leaves unbound

#include <vector>

#include "fakes.h"

namespace {

class KeysTest : public ViewerFixture {};

// Switched on, mouse look pins the pointer outside the window, so the first
// window takes the keyboard then; switched off, it keeps it.
TEST_F(KeysTest, SpaceReleaseFlipsMouseLookWithThePointerShapeAndOnFocuses) {
    key_down(' ', 0, 0);
    EXPECT_FALSE(viewer.mouse_look_on) << "the press does nothing";
    EXPECT_TRUE(window_record.empty());

    key_up(' ', 0, 0);
    EXPECT_TRUE(viewer.mouse_look_on);
    key_up(' ', 0, 0);
    EXPECT_FALSE(viewer.mouse_look_on);
    key_up(' ', 0, 0);
    EXPECT_TRUE(viewer.mouse_look_on);
    EXPECT_EQ(window_record, (std::vector<char>{'H', 'F', 'A', 'H', 'F'}));
}

TEST_F(KeysTest, SwitchingMouseLookOnDoesNotRecentre) {
    fake_pointer.x = 400;
    fake_pointer.y = 300;
    key_up(' ', 0, 0);
    EXPECT_EQ(fake_pointer.moves, 0);
    steer_camera();  // the first poll measures from where the pointer is, clamped
    EXPECT_FLOAT_EQ(camera.yaw, 0.04f);
    EXPECT_FLOAT_EQ(camera.pitch, -0.04f);
}

// Entering asks for nothing more; leaving, whose full-screen window had the
// keyboard, gives it to the first window, every time.
TEST_F(KeysTest, F11PressTogglesGameModeAndLeavingFocusesTheFirstWindow) {
    special_down(KEY_F11, 0, 0);
    EXPECT_EQ(window_record, std::vector<char>{'G'});
    special_up(KEY_F11, 0, 0);
    special_down(KEY_F11, 0, 0);
    EXPECT_EQ(window_record, (std::vector<char>{'G', 'G', 'F'})) << "the release does nothing";
    special_down(KEY_F11, 0, 0);
    special_down(KEY_F11, 0, 0);
    EXPECT_EQ(window_record, (std::vector<char>{'G', 'G', 'F', 'G', 'G', 'F'}));
    EXPECT_EQ(camera.turn_state, 0);
    EXPECT_EQ(camera.pitch_state, 0);
    EXPECT_EQ(camera.climb_state, 0);
}

TEST_F(KeysTest, UnboundKeysDoNothing) {
    const int specials[] = {GLUT_KEY_F1, GLUT_KEY_F12, GLUT_KEY_HOME, GLUT_KEY_END,
                            GLUT_KEY_INSERT};
    for (int key : specials) {
        special_down(key, 0, 0);
        special_up(key, 0, 0);
    }
    for (unsigned char key : {'x', 'q', 'R', 'E', '1', '\t'}) {
        key_down(key, 0, 0);
        key_up(key, 0, 0);
    }
    EXPECT_TRUE(window_record.empty());
    EXPECT_FALSE(viewer.mouse_look_on);
    EXPECT_FALSE(viewer.plume_on);
    EXPECT_FALSE(viewer.show_velocity);
    EXPECT_EQ(viewer.burst_charge, 0);
    for (int Camera::*state : {&Camera::turn_state, &Camera::pitch_state, &Camera::move_state,
                               &Camera::strafe_state, &Camera::climb_state})
        EXPECT_EQ(camera.*state, 0);
}

using KeysDeathTest = KeysTest;

TEST_F(KeysDeathTest, EscPressEndsTheProcessWithStatusZero) {
    EXPECT_EXIT(key_down(KEY_ESCAPE, 0, 0), testing::ExitedWithCode(0), "");
}

TEST_F(KeysTest, EscReleaseDoesNothing) {
    key_up(KEY_ESCAPE, 0, 0);
    EXPECT_NE(viewer.fields.vel_x, nullptr) << "the fields are still there";
}

}  // namespace
