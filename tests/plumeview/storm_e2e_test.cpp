// An input storm on the real plumeview binary under Xvfb: for a few seconds,
// random keys pressed and released (letters in both cases, digits,
// punctuation, Tab, Return, BackSpace, Delete, several held at once and
// repeating), special keys (arrows, Page Up/Down, Home, End, Insert, the
// function keys), modifiers held across other keys, space toggling mouse
// look, mouse buttons and pointer moves all over the screen. Then every key
// and button goes up, spaces must still flip mouse look off and on, and Esc
// must end the program with status 0, with nothing on stderr.
//
// Left out on purpose: F11 (game mode is not possible on Xvfb, so it ends
// the program with status 1) and anything that reads as Esc before the end
// ('[', '{' and '3' with Ctrl held become character 27).
//
// The seed is fixed and printed with every failure; VANDREL_STORM_SEED
// picks another one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/support/e2e_programs.h"

namespace {

using namespace e2e;

// Mouse look's anchor on the screen (programs/plumeview/camera.h).
constexpr int MOUSE_ANCHOR = 4;

constexpr long DEFAULT_SEED = 20240611;
constexpr double STORM_SECONDS = 4.0;
constexpr std::size_t MOST_HELD = 6;

// Keys whose press and release may come at any time.
std::vector<KeySym> storm_keys() {
    std::vector<KeySym> keys;
    for (KeySym k = XK_a; k <= XK_z; ++k) keys.push_back(k);
    for (KeySym k = XK_A; k <= XK_Z; ++k) keys.push_back(k);
    for (KeySym k = XK_0; k <= XK_9; ++k)
        if (k != XK_3) keys.push_back(k);
    for (KeySym k : {XK_comma, XK_period, XK_slash, XK_semicolon, XK_apostrophe, XK_minus, XK_equal,
                     XK_grave, XK_backslash, XK_bracketright, XK_exclam, XK_at, XK_Tab, XK_Return,
                     XK_BackSpace, XK_Delete})
        keys.push_back(k);
    for (KeySym k :
         {XK_Left, XK_Right, XK_Up, XK_Down, XK_Prior, XK_Next, XK_Home, XK_End, XK_Insert, XK_F1,
          XK_F2,   XK_F3,    XK_F4, XK_F5,   XK_F6,    XK_F7,   XK_F8,   XK_F9,  XK_F10,    XK_F12})
        keys.push_back(k);
    return keys;
}

const KeySym MODIFIERS[] = {XK_Shift_L, XK_Control_L, XK_Alt_L};

class StormTest : public WindowTest {};

TEST_F(StormTest, PlumeviewSurvivesRandomKeysAndPointerAndQuitsOnEsc) {
    const long seed = programs2d::positive_from_environment("VANDREL_STORM_SEED", DEFAULT_SEED);
    SCOPED_TRACE("storm seed " + std::to_string(seed) + " (VANDREL_STORM_SEED)");
    ASSERT_TRUE(open({.binary = PLUMEVIEW_BIN, .title = "Kestrow"}));

    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const std::vector<KeySym> keys = storm_keys();
    std::vector<KeySym> held;  // keys and modifiers down
    std::vector<int> buttons;  // mouse buttons down
    int actions = 0;

    auto still_running = [&]() -> testing::AssertionResult {
        if (!program_exited(p_)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the program ended after " << actions
                                           << " actions: " << describe_exit(p_.exit_info) << "\n"
                                           << program_stderr(p_);
    };

    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::duration<double>(STORM_SECONDS);
    while (clock::now() < end) {
        const int roll = below(100);
        bool ok = true;
        if (roll < 35) {
            const KeySym k = keys[below(static_cast<int>(keys.size()))];
            if (held.size() < MOST_HELD && std::find(held.begin(), held.end(), k) == held.end()) {
                ok = press_key(x_, k);
                held.push_back(k);
            }
        } else if (roll < 65) {
            if (!held.empty()) {
                const auto at = held.begin() + below(static_cast<int>(held.size()));
                ok = release_key(x_, *at);
                held.erase(at);
            }
        } else if (roll < 73) {
            ok = tap_key(x_, XK_space);
        } else if (roll < 90) {
            ok = move_pointer(x_, below(x_.width), below(x_.height));
        } else if (roll < 95) {
            const KeySym m = MODIFIERS[below(3)];
            const auto at = std::find(held.begin(), held.end(), m);
            if (at != held.end()) {
                ok = release_key(x_, m);
                held.erase(at);
            } else {
                ok = press_key(x_, m);
                held.push_back(m);
            }
        } else {
            const int b = 1 + below(5);
            const auto at = std::find(buttons.begin(), buttons.end(), b);
            if (at != buttons.end()) {
                ok = release_button(x_, b);
                buttons.erase(at);
            } else {
                ok = press_button(x_, b);
                buttons.push_back(b);
            }
        }
        ASSERT_TRUE(ok) << "cannot send input, action " << actions;
        ++actions;
        if (actions % 50 == 0) {
            ASSERT_TRUE(still_running());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + below(3)));
    }

    for (KeySym k : held) ASSERT_TRUE(release_key(x_, k));
    for (int b : buttons) ASSERT_TRUE(release_button(x_, b));
    ASSERT_TRUE(still_running());
    std::printf("storm: %d actions\n", actions);

    // Input still works: mouse look flips both ways with one more space
    // each. Its state after the storm is not known (the storm's space count
    // cannot predict it: when the program reads a release only after the key
    // went down again, GLUT takes the pair for auto-repeat and drops it), nor
    // how much of the storm the program has still to read.
    //
    // The program reads every waiting event before each cycle, and a cycle
    // with mouse look on pulls the pointer back to its anchor at (4, 4). Two
    // pulls in a row, each after the pointer was moved away, come from two
    // cycles: the second one began after the first pull, so the program had
    // read everything sent before the first move and mouse look was still on.
    WindowGeometry g;
    ASSERT_TRUE(window_geometry(x_, w_, &g));
    const int away_x = g.x + g.width / 2, away_y = g.y + g.height / 2;  // inside the window
    auto at = [&](int want_x, int want_y) {
        int px = -1, py = -1;
        return pointer_position(x_, &px, &py) && px == want_x && py == want_y;
    };
    auto pulled_back = [&](double timeout_seconds) {
        return move_pointer(x_, away_x, away_y) &&
               wait_until([&] { return at(MOUSE_ANCHOR, MOUSE_ANCHOR); }, timeout_seconds);
    };
    // When no pull comes, mouse look is off (or the program is slow): a space
    // flips it, and the next round waits longer. A space too many only costs
    // a round.
    bool look_on = false;
    double wait = 2.0;
    for (int round = 0; round < 8 && !look_on; ++round, wait = std::min(2 * wait, kE2eTimeout)) {
        look_on = pulled_back(wait) && pulled_back(kE2eTimeout);
        if (!look_on) {
            ASSERT_TRUE(tap_key(x_, XK_space));
        }
    }
    ASSERT_TRUE(look_on) << "mouse look never pulled the pointer back twice in a row";
    ASSERT_TRUE(still_running());

    // Off: the window shows the arrow again (it hides the pointer while
    // mouse look is on), read while the pointer is still where it was put,
    // inside the window, so it is the window's shape that is read. A cycle
    // that began before the program read the space may still pull the
    // pointer back to the anchor once: then it is put inside again.
    ASSERT_TRUE(tap_key(x_, XK_space));
    ASSERT_TRUE(move_pointer(x_, away_x, away_y));
    int blank = -1, px = -1, py = -1;
    auto arrow_in_window = [&] {
        blank = programs2d::pointer_shape_blank(x_);
        if (!pointer_position(x_, &px, &py)) return false;
        if (px != away_x || py != away_y) {
            move_pointer(x_, away_x, away_y);
            return false;
        }
        return blank == 0;
    };
    EXPECT_TRUE(wait_until(arrow_in_window, kE2eTimeout))
        << "mouse look stayed on after space: pointer at (" << px << ", " << py << "), shape "
        << (blank == 1   ? "hidden"
            : blank == 0 ? "shown"
                         : "unread");
    // On again with the next space.
    ASSERT_TRUE(tap_key(x_, XK_space));
    EXPECT_TRUE(pulled_back(kE2eTimeout)) << "mouse look stayed off after a second space";
    ASSERT_TRUE(key_ends(XK_Escape, 0));
    EXPECT_EQ(program_stderr(p_), "");
}

}  // namespace
