// Mouse look through the first window's unmapping: with mouse look on, the
// window is unmapped and mapped again (or, under openbox, minimised and
// shown again). Unmapped, it loses the keyboard's focus; on a bare server
// the focus goes to the root, which hands the keys to the window under the
// pointer, and mouse look pins the pointer at (4, 4), outside the window.
// Shown again, the program must take the focus back itself: space must
// still switch mouse look off and on, and Esc end the program with 0. The
// tests never set the focus themselves, and send every key through XTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"

namespace {

using namespace e2e;

// The help line's colour (0.6, 0.7, 1.0) over the black scene.
bool is_text(Rgb c) { return colour_near(c, {153, 178, 255}, 24); }

// Density glows white: all three channels together.
bool is_white(Rgb c) {
    const int lo = std::min({c.r, c.g, c.b}), hi = std::max({c.r, c.g, c.b});
    return lo > 40 && hi - lo < 30;
}

int pixels(const Image& img, bool (*match)(Rgb)) {
    return count_pixels(img, {0, 0, img.width, img.height}, match);
}

bool pointer_at(const XServer& x, int want_x, int want_y) {
    int px = -1, py = -1;
    return pointer_position(x, &px, &py) && px == want_x && py == want_y;
}

struct Desktop {
    const char* name;
    bool window_manager;
    bool minimise;  // the window manager minimises the window and shows it
                    // again; else the window is unmapped and mapped from outside
};
void PrintTo(const Desktop& d, std::ostream* os) { *os << d.name; }

const Desktop DESKTOPS[] = {
    {"bare", false, false},
    {"openbox", true, false},
    {"openbox_minimised", true, true},
};

class PlumeviewMouseLookMap : public ::testing::TestWithParam<Desktop> {
protected:
    // The server, the desktop's window manager, then the program, its first
    // picture, the pointer in its window and the keys reaching it.
    void SetUp() override {
        ASSERT_TRUE(start_xserver(x_));
        if (GetParam().window_manager) {
            ASSERT_TRUE(start_window_manager(x_, wm_));
        }
        ASSERT_TRUE(launch_program(p_, x_, PLUMEVIEW_BIN));
        ASSERT_TRUE(find_window(x_, "Kestrow", kE2eTimeout, &w_));
        ASSERT_TRUE(window_shows(
            x_, w_, [](const Image& i) { return pixels(i, is_text) > 200; }, "the help line"));
        ASSERT_TRUE(move_pointer_in_window(x_, w_, 400, 300));
        if (GetParam().window_manager) {
            Window focus = 0;
            ASSERT_TRUE(
                wait_until([&] { return input_focus(x_, &focus) && focus == w_; }, kE2eTimeout))
                << "openbox did not focus the window: 0x" << std::hex << focus;
        }
    }

    // Waits until the picture has changed twice: a whole cycle has run since.
    // The plume keeps it changing until it has filled the square, which
    // takes thousands of cycles.
    testing::AssertionResult wait_for_a_cycle() {
        for (int k = 0; k < 2; ++k) {
            Image before;
            if (!capture_window(x_, w_, &before))
                return testing::AssertionFailure() << "cannot capture the window";
            testing::AssertionResult changed = window_shows(
                x_, w_, [&](const Image& i) { return i.rgb != before.rgb; }, "a changed picture");
            if (!changed) return changed;
        }
        return testing::AssertionSuccess();
    }

    // Declared in this order so that the program and the window manager
    // end before the server.
    XServer x_;
    Program wm_;
    Program p_;
    Window w_ = 0;
};

TEST_P(PlumeviewMouseLookMap, KeysReachTheWindowShownAgainInMouseLook) {
    ASSERT_TRUE(tap_key(x_, XK_space));
    ASSERT_TRUE(wait_until([&] { return pointer_at(x_, 4, 4); }, kE2eTimeout))
        << "mouse look did not pin the pointer";

    if (GetParam().minimise) {
        ASSERT_TRUE(iconify_window(x_, w_));
    } else {
        ASSERT_TRUE(unmap_window(x_, w_));
    }
    ASSERT_TRUE(wait_for_geometry(
        x_, w_, [](const WindowGeometry& g) { return !g.viewable; }, kE2eTimeout));
    Window focus = 0;
    ASSERT_TRUE(wait_until([&] { return input_focus(x_, &focus) && focus != w_; }, kE2eTimeout))
        << "the hidden window kept the focus";

    ASSERT_TRUE(map_window(x_, w_));
    ASSERT_TRUE(wait_for_geometry(
        x_, w_, [](const WindowGeometry& g) { return g.viewable; }, kE2eTimeout));
    EXPECT_TRUE(wait_until([&] { return input_focus(x_, &focus) && focus == w_; }, kE2eTimeout))
        << "the window shown again has no focus: 0x" << std::hex << focus;
    // Cycling again, mouse look still pins the pointer.
    ASSERT_TRUE(move_pointer(x_, 60, 60));
    ASSERT_TRUE(wait_until([&] { return pointer_at(x_, 4, 4); }, kE2eTimeout))
        << "mouse look is off after the window came back";

    // Space off, then t: once the plume shows, a frame has come after both
    // keys, and from then on the pointer stays where it is put.
    ASSERT_TRUE(tap_key(x_, XK_space));
    ASSERT_TRUE(tap_key(x_, XK_t));
    ASSERT_TRUE(window_shows(
        x_, w_, [](const Image& i) { return pixels(i, is_white) > 0; }, "the plume"))
        << "the keys did not reach the window";
    ASSERT_TRUE(move_pointer(x_, 50, 50));
    ASSERT_TRUE(wait_for_a_cycle());
    EXPECT_TRUE(pointer_at(x_, 50, 50)) << "space did not switch mouse look off";

    // On again, and Esc in mouse look.
    ASSERT_TRUE(tap_key(x_, XK_space));
    ASSERT_TRUE(wait_until([&] { return pointer_at(x_, 4, 4); }, kE2eTimeout))
        << "space did not switch mouse look on again";
    EXPECT_TRUE(key_ends_program(x_, p_, XK_Escape, 0));
    EXPECT_EQ(program_stderr(p_), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, PlumeviewMouseLookMap, ::testing::ValuesIn(DESKTOPS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
