// End-to-end tests of plumeview's game mode on Xorg with the dummy driver,
// where the keyboard's focus is the server's own: the focus given back
// however the program ends in game mode, F11 pressed in quick succession
// or spaced, and F11 sent to the first window as a synthetic event (as
// `xdotool key --window W F11` sends it), with and without a window
// manager.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/plumeview/other_client.h"

namespace {

using namespace e2e;

// The first window's place and size, the screen's own video mode and game
// mode's ("1024x768:32"), whose full-screen window GLUT titles "FREEGLUT".
constexpr int FIRST_X = 100, FIRST_Y = 100, FIRST_WIDTH = 800, FIRST_HEIGHT = 600;
constexpr int SCREEN_WIDTH = 1280, SCREEN_HEIGHT = 1024;
constexpr int GAME_WIDTH = 1024, GAME_HEIGHT = 768;

const WindowRun KESTROW = {.binary = PLUMEVIEW_BIN,
                           .title = "Kestrow",
                           .server = {.kind = XServerKind::XORG_DUMMY}};

// The help line's colour, and the plume's white glow.
bool is_text(Rgb c) { return colour_near(c, {153, 178, 255}, 24); }
bool is_white(Rgb c) {
    const int lo = std::min({c.r, c.g, c.b}), hi = std::max({c.r, c.g, c.b});
    return lo > 40 && hi - lo < 30;
}
int count_all(const Image& i, bool (*match)(Rgb)) {
    return count_pixels(i, {0, 0, i.width, i.height}, match);
}
bool help_line_shown(const Image& i) { return count_all(i, is_text) > 200; }
bool plume_shown(const Image& i) { return count_all(i, is_white) > 0; }

std::string focus_name(Window focus) {
    if (focus == kFocusNone) return "None";
    if (focus == kFocusPointerRoot) return "PointerRoot";
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", focus);
    return text;
}

testing::AssertionResult focus_is(const XServer& x, Window want) {
    Window focus = 0;
    if (!input_focus(x, &focus)) return testing::AssertionFailure() << "no focus read";
    if (focus != want)
        return testing::AssertionFailure()
               << "the focus is " << focus_name(focus) << ", not " << focus_name(want);
    return testing::AssertionSuccess();
}

std::string describe(const WindowGeometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + " at (" +
           std::to_string(g.x) + ", " + std::to_string(g.y) + ")" +
           (g.viewable ? "" : ", not viewable");
}

// Game mode as a person sees it: the video mode 1024x768 and one
// full-screen window of that size at (0, 0), into *game.
testing::AssertionResult in_game_mode(const XServer& x, Window* game) {
    if (!find_window(x, "FREEGLUT", kE2eTimeout, game))
        return testing::AssertionFailure() << "no full-screen window";
    WindowGeometry g;
    if (!wait_for_geometry(
            x, *game,
            [](const WindowGeometry& g) {
                return g.viewable && g.x == 0 && g.y == 0 && g.width == GAME_WIDTH &&
                       g.height == GAME_HEIGHT;
            },
            kE2eTimeout, &g))
        return testing::AssertionFailure() << "the full-screen window is " << describe(g);
    return screen_mode_is(x, GAME_WIDTH, GAME_HEIGHT);
}

// The first window at its place and size, no full-screen window, the
// screen in its own video mode.
testing::AssertionResult in_first_window(const XServer& x, Window first) {
    WindowGeometry g;
    if (!wait_for_geometry(
            x, first,
            [](const WindowGeometry& g) {
                return g.viewable && g.x == FIRST_X && g.y == FIRST_Y && g.width == FIRST_WIDTH &&
                       g.height == FIRST_HEIGHT;
            },
            kE2eTimeout, &g))
        return testing::AssertionFailure() << "the first window is " << describe(g);
    Window game = 0;
    if (find_window(x, "FREEGLUT", 0.0, &game))
        return testing::AssertionFailure() << "a full-screen window is still there";
    return screen_mode_is(x, SCREEN_WIDTH, SCREEN_HEIGHT);
}

// F11 through XTest (the window on show has the keyboard), then game mode
// and its first picture.
testing::AssertionResult enter_by_key(const XServer& x, Window* game) {
    if (!tap_key(x, XK_F11)) return testing::AssertionFailure() << "cannot send F11";
    testing::AssertionResult entered = in_game_mode(x, game);
    if (!entered) return entered;
    return window_shows(x, *game, help_line_shown, "the help line in game mode");
}

// F11 through XTest in game mode, then the first window back.
testing::AssertionResult leave_by_key(const XServer& x, Window game, Window first) {
    if (!tap_key(x, XK_F11)) return testing::AssertionFailure() << "cannot send F11";
    if (!wait_until([&] { return window_title(x, game).empty(); }, kE2eTimeout))
        return testing::AssertionFailure() << "the full-screen window stayed";
    return in_first_window(x, first);
}

// SIGQUIT's default action dumps core: none is written by the programs here.
void write_no_core_files() {
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// ---------------------------------------------------------------- the focus at the end

// How the program is ended in game mode, and how it must have ended.
struct Ending {
    const char* name;
    KeySym key;   // tapped, if not 0
    int signal;   // sent, if not 0
    bool xkill;   // its client killed through the full-screen window
    int status;   // exit status, when it ends through exit()
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

const Ending ENDINGS[] = {
    {"escape", XK_Escape, 0, false, 0},  {"sigint", 0, SIGINT, false, 0},
    {"sigterm", 0, SIGTERM, false, 0},   {"sighup", 0, SIGHUP, false, 0},
    {"sigquit", 0, SIGQUIT, false, 0},   {"xkill", 0, 0, true, 1},
};

class GameModeEnding : public ::testing::TestWithParam<Ending> {
protected:
    // Ends the program as the case says and checks how it ended.
    void end_program(Window game) {
        const Ending& e = GetParam();
        if (e.key != 0) {
            ASSERT_TRUE(tap_key(x_, e.key));
        }
        if (e.signal != 0) {
            ASSERT_EQ(kill(p_.pid, e.signal), 0);
        }
        if (e.xkill) {
            ASSERT_TRUE(plumeview_test::kill_client_of(x_, game));
        }
        ExitInfo info;
        ASSERT_TRUE(wait_for_exit(p_, kE2eTimeout, &info));
        if (e.signal != 0) {
            EXPECT_TRUE(info.signaled && info.signal == e.signal) << describe_exit(info);
        } else {
            EXPECT_TRUE(info.exited && info.code == e.status) << describe_exit(info);
        }
    }

    XServer x_;
    Program p_;
    Window first_ = 0;
};

// Without a window manager, the focus the full-screen window took goes
// back to PointerRoot with the screen's video mode, so keys go on reaching
// the window under the pointer, whichever way the program ends.
TEST_P(GameModeEnding, FocusGoesBackToPointerRoot) {
    write_no_core_files();
    ASSERT_TRUE(open_window(x_, p_, KESTROW, &first_));
    Window game = 0;
    ASSERT_TRUE(enter_by_key(x_, &game));
    ASSERT_NO_FATAL_FAILURE(end_program(game));
    EXPECT_TRUE(screen_mode_is(x_, SCREEN_WIDTH, SCREEN_HEIGHT));
    EXPECT_TRUE(focus_is(x_, kFocusPointerRoot));
}

// Another client took the focus during game mode: the program leaves it
// where it is.
TEST_P(GameModeEnding, FocusElsewhereStaysThere) {
    write_no_core_files();
    ASSERT_TRUE(open_window(x_, p_, KESTROW, &first_));
    Window game = 0;
    ASSERT_TRUE(enter_by_key(x_, &game));
    Window other = 0;
    ASSERT_TRUE(create_plain_window(x_, 1100, 900, 100, 100, &other));
    ASSERT_TRUE(focus_window(x_, other));
    ASSERT_NO_FATAL_FAILURE(end_program(game));
    EXPECT_TRUE(screen_mode_is(x_, SCREEN_WIDTH, SCREEN_HEIGHT));
    EXPECT_TRUE(focus_is(x_, other));
}

INSTANTIATE_TEST_SUITE_P(Endings, GameModeEnding, ::testing::ValuesIn(ENDINGS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- F11 in succession

// F11 `count` times through XTest, then t: once the plume shows, every F11
// before it has been taken, and the program must be in the state the count
// gives, with the full-screen window of the mode's size, and leave or enter
// game mode normally with one more F11. A press is either a tap at once (a
// press and a release sent in one go) or held `hold_ms` as a person holds a
// key, `gap_ms` between one release and the next press. GLUT tells a
// repeat by asking the server whether the key is down when it reads a
// release: a press still held when GLUT reads the release before it counts
// as a repeat, which the program cannot see. So the gaps are longer than a
// cycle of the program takes on a loaded machine; a person's fastest
// presses (eight or ten a second) leave that much.
struct Presses {
    const char* name;
    int count;
    int hold_ms;  // 0: a tap at once
    int gap_ms;
};
void PrintTo(const Presses& p, std::ostream* os) { *os << p.name; }

const Presses PRESSES[] = {
    {"fifteen_in_a_second", 15, 0, 66},
    {"sixteen_in_a_second", 16, 0, 62},
    {"eleven_held_eight_a_second", 11, 40, 85},
    {"twelve_held_eight_a_second", 12, 40, 85},
};

bool press_f11(const XServer& x, const Presses& presses) {
    if (presses.hold_ms == 0) return tap_key_at_once(x, XK_F11);
    if (!press_key(x, XK_F11)) return false;
    usleep(static_cast<useconds_t>(presses.hold_ms) * 1000);
    return release_key(x, XK_F11);
}

class GameModePresses : public ::testing::TestWithParam<Presses> {};

TEST_P(GameModePresses, EveryPressCounts) {
    const Presses& presses = GetParam();
    XServer x;
    Program p;
    Window first = 0;
    ASSERT_TRUE(open_window(x, p, KESTROW, &first));
    ASSERT_TRUE(window_shows(x, first, help_line_shown, "the help line"));
    ASSERT_TRUE(move_pointer_in_window(x, first, 400, 300));
    for (int k = 0; k < presses.count; ++k) {
        ASSERT_TRUE(press_f11(x, presses));
        usleep(static_cast<useconds_t>(presses.gap_ms) * 1000);
    }
    ASSERT_TRUE(tap_key_at_once(x, XK_t));
    Window game = 0;
    if (presses.count % 2 == 1) {
        ASSERT_TRUE(in_game_mode(x, &game));
        ASSERT_TRUE(window_shows(x, game, plume_shown, "the plume in game mode"));
        EXPECT_TRUE(in_game_mode(x, &game));
        ASSERT_TRUE(leave_by_key(x, game, first));
    } else {
        ASSERT_TRUE(window_shows(x, first, plume_shown, "the plume in the first window"));
        EXPECT_TRUE(in_first_window(x, first));
        ASSERT_TRUE(enter_by_key(x, &game));
        ASSERT_TRUE(leave_by_key(x, game, first));
    }
    EXPECT_EQ(program_stderr(p), "");
    ASSERT_TRUE(key_ends_program(x, p, XK_Escape, 0));
}

INSTANTIATE_TEST_SUITE_P(Counts, GameModePresses, ::testing::ValuesIn(PRESSES),
                         [](const auto& info) { return std::string(info.param.name); });

// In game mode, F11 to leave and at once F11 again (each tap at once, as
// in GameModePresses), which comes while the leave is under way or before
// it begins (then the two cancel): game mode again, its full-screen window
// of the mode's size at (0, 0); then, 0.3 to 0.5 s on, the same again, and
// at the end one F11 leaves to the first window at its place and size.
TEST(GameModeSwitchBack, PressDuringALeaveEntersAgainAtTheModesSize) {
    constexpr int GAPS_MS[] = {300, 400, 500, 300, 400, 500};
    XServer x;
    Program p;
    Window first = 0;
    ASSERT_TRUE(open_window(x, p, KESTROW, &first));
    ASSERT_TRUE(window_shows(x, first, help_line_shown, "the help line"));
    Window game = 0;
    ASSERT_TRUE(enter_by_key(x, &game));
    for (int gap_ms : GAPS_MS) {
        SCOPED_TRACE(::testing::Message() << "before a gap of " << gap_ms << " ms");
        ASSERT_TRUE(tap_key_at_once(x, XK_F11));
        ASSERT_TRUE(tap_key_at_once(x, XK_F11));
        usleep(static_cast<useconds_t>(gap_ms) * 1000);
        ASSERT_TRUE(in_game_mode(x, &game));
    }
    ASSERT_TRUE(window_shows(x, game, help_line_shown, "the help line in game mode"));
    ASSERT_TRUE(leave_by_key(x, game, first));
    EXPECT_EQ(program_stderr(p), "");
    ASSERT_TRUE(key_ends_program(x, p, XK_Escape, 0));
}

// ---------------------------------------------------------------- a synthetic F11

struct Desktop {
    const char* name;
    bool window_manager;
};
void PrintTo(const Desktop& d, std::ostream* os) { *os << d.name; }

const Desktop DESKTOPS[] = {{"bare", false}, {"openbox", true}};

class GameModeSentKey : public ::testing::TestWithParam<Desktop> {};

// The first window where it was, at its size (under openbox its place is
// the window manager's), no full-screen window, the screen's own mode.
testing::AssertionResult back_in_first_window(const XServer& x, Window first,
                                              const WindowGeometry& before) {
    WindowGeometry g;
    if (!wait_for_geometry(
            x, first,
            [&](const WindowGeometry& g) {
                return g.viewable && g.x == before.x && g.y == before.y &&
                       g.width == before.width && g.height == before.height;
            },
            kE2eTimeout, &g))
        return testing::AssertionFailure()
               << "the first window is " << describe(g) << ", not " << describe(before);
    if (!wait_until([&] { return screen_mode_is(x, SCREEN_WIDTH, SCREEN_HEIGHT); }, kE2eTimeout))
        return testing::AssertionFailure() << "the screen stays in game mode's video mode";
    Window game = 0;
    if (find_window(x, "FREEGLUT", 0.0, &game))
        return testing::AssertionFailure() << "a full-screen window is still there";
    return testing::AssertionSuccess();
}

// F11 and F11 again through XTest, then F11 sent as `xdotool key --window W
// F11` sends it, twice in and out: the first window has the focus after
// game mode, so the press goes through XTest, and the release would go as
// a synthetic event had game mode begun before it (the server would keep
// F11 down, and GLUT would drop every later F11 as a repeat); leaving, both
// go as synthetic events to the first window. Each leave puts the first
// window back where it was, at its size.
TEST_P(GameModeSentKey, SentF11AfterGameModeSwitchesAsARealOne) {
    XServer x;
    ASSERT_TRUE(start_xserver(x, {.kind = XServerKind::XORG_DUMMY}));
    Program wm;
    if (GetParam().window_manager) {
        ASSERT_TRUE(start_window_manager(x, wm));
    }
    Program p;
    Window first = 0;
    ASSERT_TRUE(launch_window(x, p, KESTROW, &first));
    ASSERT_TRUE(window_shows(x, first, help_line_shown, "the help line"));
    ASSERT_TRUE(move_pointer_in_window(x, first, 400, 300));
    WindowGeometry before;
    ASSERT_TRUE(window_geometry(x, first, &before));
    Window game = 0;
    ASSERT_TRUE(enter_by_key(x, &game));
    ASSERT_TRUE(tap_key(x, XK_F11));
    ASSERT_TRUE(wait_until([&] { return window_title(x, game).empty(); }, kE2eTimeout))
        << "the full-screen window stayed";
    ASSERT_TRUE(back_in_first_window(x, first, before));
    ASSERT_TRUE(window_shows(x, first, help_line_shown, "the help line after game mode"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        ASSERT_TRUE(send_key_like_xdotool(x, first, XK_F11));
        ASSERT_TRUE(in_game_mode(x, &game));
        ASSERT_TRUE(window_shows(x, game, help_line_shown, "the help line in game mode"));
        ASSERT_TRUE(send_key_like_xdotool(x, first, XK_F11));
        ASSERT_TRUE(wait_until([&] { return window_title(x, game).empty(); }, kE2eTimeout))
            << "the full-screen window stayed";
        ASSERT_TRUE(back_in_first_window(x, first, before));
    }
    // The synthetic events as send_key_to_window sends them, whatever the
    // focus.
    ASSERT_TRUE(send_key_to_window(x, first, XK_F11));
    ASSERT_TRUE(in_game_mode(x, &game));
    ASSERT_TRUE(send_key_to_window(x, first, XK_F11));
    ASSERT_TRUE(wait_until([&] { return window_title(x, game).empty(); }, kE2eTimeout))
        << "the full-screen window stayed";
    ASSERT_TRUE(back_in_first_window(x, first, before));
    EXPECT_EQ(program_stderr(p), "");
    ASSERT_TRUE(send_key_to_window(x, first, XK_Escape));
    ASSERT_TRUE(ends_with_status(p, 0));
}

INSTANTIATE_TEST_SUITE_P(Desktops, GameModeSentKey, ::testing::ValuesIn(DESKTOPS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
