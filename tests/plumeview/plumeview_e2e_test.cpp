// End-to-end tests of the real plumeview binary in a private X server: the
// window, the help line, the plume, the velocity view, moving the eye with a
// held key, mouse look, quitting and the game-mode key: on Xvfb, where game
// mode is not possible, and on Xorg with the dummy driver, where it is.
//
// Screen geometry at the start: an 800x600 window, 45 degree vertical field
// of view, the eye 1.4 in front of the middle of the unit square. One scene
// unit at that distance is 724 / 1.4 pixels, so the square spans about
// x 142..658 and y 41..558 in the window; the plume rises from near
// (0.56, 0.02) of the square, about window (430, 547).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "programs/plumeview/shell.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/plumeview/other_client.h"

namespace {

using namespace e2e;

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

// The help line's colour (0.6, 0.7, 1.0), exact: it is drawn first and the
// plane behind it fails the depth test.
const Rgb TEXT = {153, 178, 255};

bool is_text(Rgb c) { return colour_near(c, TEXT, 24); }
// Density glows white: all three channels together.
bool is_white(Rgb c) {
    const int lo = std::min({c.r, c.g, c.b}), hi = std::max({c.r, c.g, c.b});
    return lo > 40 && hi - lo < 30;
}
bool is_red(Rgb c) { return c.r > 40 && c.g < 20 && c.b < 20; }
bool is_black(Rgb c) { return c.r < 8 && c.g < 8 && c.b < 8; }

// Bounding box of the pixels that match; width 0 when none does.
struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1, count = 0;
};

int box_width(const Box& b) { return b.count ? b.x1 - b.x0 + 1 : 0; }
int box_height(const Box& b) { return b.count ? b.y1 - b.y0 + 1 : 0; }

template <typename Match>
Box box_of(const Image& img, Match match) {
    Box b;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (!match(pixel_at(img, x, y))) continue;
            if (b.count == 0) {
                b.x0 = b.x1 = x;
                b.y0 = b.y1 = y;
            }
            b.x0 = std::min(b.x0, x);
            b.x1 = std::max(b.x1, x);
            b.y0 = std::min(b.y0, y);
            b.y1 = std::max(b.y1, y);
            ++b.count;
        }
    return b;
}

// The full-screen window of game mode "1024x768:32", which GLUT titles
// "FREEGLUT".
constexpr int GAME_WIDTH = 1024;
constexpr int GAME_HEIGHT = 768;

// F11 from the window `from` (focused first): waits for the full-screen
// window, at (0, 0) in 1024x768, and its first picture (the help line: the
// program draws there only once the window has settled at the mode's
// size), and gives it the keyboard.
bool enter_game_mode(const XServer& x, Window from, Window* game) {
    if (!focus_window(x, from) || !tap_key(x, XK_F11)) return false;
    if (!find_window(x, "FREEGLUT", kE2eTimeout, game)) return false;
    WindowGeometry g;
    return wait_for_geometry(
               x, *game,
               [](const WindowGeometry& g) {
                   return g.viewable && g.x == 0 && g.y == 0 && g.width == GAME_WIDTH &&
                          g.height == GAME_HEIGHT;
               },
               kE2eTimeout, &g) &&
           wait_for_image(
               x, *game,
               [](const Image& img) {
                   return count_pixels(img, {0, GAME_HEIGHT - 40, 400, 40}, is_text) > 100;
               },
               kE2eTimeout) &&
           focus_window(x, *game);
}

// F11 in game mode: waits until the full-screen window is gone and the
// first window has its size back (the program's last step of leaving, as a
// person sees it), then gives the keyboard back to the first window.
bool leave_game_mode(const XServer& x, Window game, Window first) {
    if (!tap_key(x, XK_F11)) return false;
    // window_title reads "" once the window no longer exists.
    if (!wait_until([&] { return window_title(x, game).empty(); }, kE2eTimeout)) {
        std::fprintf(stderr, "the full-screen window stayed\n");
        return false;
    }
    if (!wait_for_geometry(
            x, first,
            [](const WindowGeometry& g) {
                return g.viewable && g.width == WIDTH && g.height == HEIGHT;
            },
            kE2eTimeout)) {
        std::fprintf(stderr, "the first window did not get its size back\n");
        return false;
    }
    return focus_window(x, first);
}

// The program and the title of its first window.
const WindowRun KESTROW = {.binary = PLUMEVIEW_BIN, .title = "Kestrow"};

// KESTROW in the server of `server`.
WindowRun kestrow_on(const XServerOptions& server) {
    WindowRun run = KESTROW;
    run.server = server;
    return run;
}

class PlumeviewWindow : public WindowTest {
protected:
    virtual XServerOptions server() { return {}; }

    void SetUp() override { ASSERT_TRUE(open(kestrow_on(server()))); }

    // Waits for a frame of window `w` (default: the first window) that
    // satisfies `done`; on failure saves the last one.
    testing::AssertionResult wait_for_frame(const std::function<bool(const Image&)>& done,
                                            Image* last = nullptr, Window w = 0) {
        return window_shows(x_, w ? w : w_, done, "the frame waited for", last);
    }

    // Waits until the picture of `w` has changed `count` times, so that at
    // least count - 1 whole display cycles have run since the call (the
    // plume keeps it moving).
    testing::AssertionResult wait_for_new_frames(int count = 2, Window w = 0) {
        for (int k = 0; k < count; ++k) {
            Image before;
            if (!capture_window(x_, w ? w : w_, &before))
                return testing::AssertionFailure() << "cannot capture the window";
            testing::AssertionResult changed = window_shows(
                x_, w ? w : w_, [&](const Image& i) { return i.rgb != before.rgb; },
                "a changed picture");
            if (!changed) return changed;
        }
        return testing::AssertionSuccess();
    }
    testing::AssertionResult wait_for_two_new_frames() { return wait_for_new_frames(2); }

    // The plume switched on and risen to near the top of the square.
    void start_plume() {
        ASSERT_TRUE(tap_key(x_, XK_t));
        ASSERT_TRUE(wait_for_frame([](const Image& img) {
            const Box b = box_of(img, is_white);
            return b.count > 0 && b.y0 < 120;
        }));
    }

    // Holds s until the lit part of the first window is less than
    // `fraction` of `height` high: the eye has backed away.
    void back_away_until(int height, double fraction) {
        ASSERT_TRUE(press_key(x_, XK_s));
        const testing::AssertionResult shrunk = wait_for_frame([&](const Image& i) {
            const Box b = box_of(i, is_white);
            return b.count > 0 && box_height(b) < height * fraction;
        });
        ASSERT_TRUE(release_key(x_, XK_s));
        ASSERT_TRUE(shrunk);
    }

    // The lit part of a picture, measured in window heights, which do not
    // depend on the window's size: the field of view is 45 degrees high
    // whatever the size, centred in the window.
    struct View {
        Box lit;
        int width = 0;
        int height = 0;
        double size() const { return static_cast<double>(box_height(lit)) / height; }
        double bottom() const { return (lit.y1 - height / 2.0) / height; }
        double centre_x() const { return ((lit.x0 + lit.x1) / 2.0 - width / 2.0) / height; }
    };

    // The plume rises by itself, so two views from one place differ in its
    // height by up to a tenth while a test runs: heights are compared as a
    // ratio with room for that. (The tests move the eye by factors of two
    // and more.)
    static bool about_as_tall(const View& v, const View& ref) {
        const double ratio = v.size() / ref.size();
        return ratio > 0.8 && ratio < 1.25;
    }

    // Waits for two new frames of window `w`, then measures it.
    View settled_view(Window w = 0) {
        Image img;
        if (!wait_for_new_frames(2, w) || !capture_window(x_, w ? w : w_, &img)) {
            ADD_FAILURE() << "no new frames";
            return {};
        }
        return {box_of(img, is_white), img.width, img.height};
    }
};

TEST_F(PlumeviewWindow, OpensKestrowAndPinsThePointer) {
    EXPECT_EQ(window_title(x_, w_), "Kestrow");
    WindowGeometry g;
    ASSERT_TRUE(window_geometry(x_, w_, &g));
    EXPECT_EQ(g.width, WIDTH);
    EXPECT_EQ(g.height, HEIGHT);
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 100);
    // Mouse look puts the pointer on its anchor as the program starts.
    int px = -1, py = -1;
    ASSERT_TRUE(pointer_position(x_, &px, &py));
    EXPECT_EQ(px, 4);
    EXPECT_EQ(py, 4);
}

TEST_F(PlumeviewWindow, HelpTextNearTheLowerLeftOnABlackScene) {
    Image img;
    ASSERT_TRUE(wait_for_frame(
        [](const Image& i) { return i.width == WIDTH && box_of(i, is_text).count > 200; }, &img));
    const Box text = box_of(img, is_text);
    // Starts about 45 px from the left edge, ends about 10 px above the bottom.
    EXPECT_GE(text.x0, 35);
    EXPECT_LE(text.x0, 55);
    EXPECT_GE(text.y1, HEIGHT - 16);
    EXPECT_LE(text.y1, HEIGHT - 4);
    EXPECT_LE(box_height(text), 24);
    EXPECT_GT(box_width(text), 200);
    EXPECT_LT(text.x1, WIDTH / 2);
    // Nothing emitted: everything else is black.
    const int others =
        count_pixels(img, {0, 0, WIDTH, HEIGHT}, [](Rgb c) { return !is_black(c) && !is_text(c); });
    EXPECT_EQ(others, 0);
}

TEST_F(PlumeviewWindow, PlumeRisesFromTheBottomMiddleOfTheSquare) {
    ASSERT_TRUE(tap_key(x_, XK_t));
    Image first;
    ASSERT_TRUE(
        wait_for_frame([](const Image& i) { return box_of(i, is_white).count > 0; }, &first));
    const Box start = box_of(first, is_white);
    // The jet starts near the bottom of the square, a little right of centre.
    EXPECT_GE(start.y1, 500);
    EXPECT_LE(start.y1, 565);
    EXPECT_GE(start.x0, 380);
    EXPECT_LE(start.x1, 480);

    Image risen;
    ASSERT_TRUE(wait_for_frame(
        [](const Image& i) {
            const Box b = box_of(i, is_white);
            return b.count > 0 && b.y0 < 200;
        },
        &risen));
    // Everything lit stays on the square in the middle of the window.
    const Box b = box_of(risen, is_white);
    EXPECT_GE(b.x0, 136);
    EXPECT_LE(b.x1, 664);
    EXPECT_GE(b.y0, 35);
    EXPECT_LE(b.y1, 564);
    // The help line is still there, over the scene.
    EXPECT_GT(box_of(risen, is_text).count, 200);
}

TEST_F(PlumeviewWindow, VKeyShowsRedVelocitySegments) {
    ASSERT_NO_FATAL_FAILURE(start_plume());
    ASSERT_TRUE(tap_key(x_, XK_v));
    Image img;
    ASSERT_TRUE(wait_for_frame(
        [](const Image& i) {
            return box_of(i, is_red).count > 50 && box_of(i, is_white).count == 0;
        },
        &img));
    const Box red = box_of(img, is_red);
    EXPECT_GE(red.x0, 100);
    EXPECT_LE(red.x1, 700);

    ASSERT_TRUE(tap_key(x_, XK_v));
    ASSERT_TRUE(wait_for_frame([](const Image& i) {
        return box_of(i, is_red).count == 0 && box_of(i, is_white).count > 0;
    }));
}

TEST_F(PlumeviewWindow, HeldKeysMoveTheEye) {
    ASSERT_NO_FATAL_FAILURE(start_plume());
    Image img;
    ASSERT_TRUE(capture_window(x_, w_, &img));
    const int near_height = box_height(box_of(img, is_white));
    ASSERT_GT(near_height, 350);

    // Back away until the square has shrunk to well under half its size.
    ASSERT_TRUE(press_key(x_, XK_s));
    const testing::AssertionResult shrunk = wait_for_frame([&](const Image& i) {
        const Box b = box_of(i, is_white);
        return b.count > 0 && box_height(b) < near_height * 4 / 10;
    });
    ASSERT_TRUE(release_key(x_, XK_s));
    ASSERT_TRUE(shrunk);

    // Held w: the eye comes closer and the square grows again.
    ASSERT_TRUE(press_key(x_, XK_w));
    const testing::AssertionResult grown = wait_for_frame(
        [&](const Image& i) { return box_height(box_of(i, is_white)) > near_height / 2; });
    ASSERT_TRUE(release_key(x_, XK_w));
    ASSERT_TRUE(grown);

    // Released: the square stays on screen, centred.
    ASSERT_TRUE(capture_window(x_, w_, &img));
    const Box b = box_of(img, is_white);
    EXPECT_GT(box_height(b), near_height / 3);
    EXPECT_LT(std::abs((b.x0 + b.x1) / 2 - WIDTH / 2), 120);
}

// Ctrl pressed while w is held makes GLUT report the release of w as 0x17;
// the camera must stop all the same.
TEST_F(PlumeviewWindow, ReleaseWithControlHeldStopsTheEye) {
    ASSERT_NO_FATAL_FAILURE(start_plume());
    Image img;
    ASSERT_TRUE(capture_window(x_, w_, &img));
    const int near_height = box_height(box_of(img, is_white));
    ASSERT_NO_FATAL_FAILURE(back_away_until(near_height, 0.3));

    // Coming closer again with w, then Control down, w up, Control up.
    ASSERT_TRUE(capture_window(x_, w_, &img));
    const int far_height = box_height(box_of(img, is_white));
    ASSERT_TRUE(press_key(x_, XK_w));
    const testing::AssertionResult moving = wait_for_frame(
        [&](const Image& i) { return box_height(box_of(i, is_white)) > far_height * 12 / 10; });
    ASSERT_TRUE(press_key(x_, XK_Control_L));
    ASSERT_TRUE(release_key(x_, XK_w));
    ASSERT_TRUE(release_key(x_, XK_Control_L));
    ASSERT_TRUE(moving);

    // Stopped: the square keeps its size over many cycles. Still moving, 20
    // cycles would bring the eye 2 units closer, from about 3.9 units away:
    // the plume would about double in size. While the eye stands still the
    // plume itself still grows and flickers a little from frame to frame, so
    // the picture is allowed a tenth of that change.
    ASSERT_TRUE(wait_for_two_new_frames());
    ASSERT_TRUE(capture_window(x_, w_, &img));
    const Box stopped = box_of(img, is_white);
    ASSERT_TRUE(wait_for_new_frames(20));
    Image later;
    ASSERT_TRUE(capture_window(x_, w_, &later));
    const Box after = box_of(later, is_white);
    ASSERT_GT(box_height(stopped), 0);  // still in front of the square
    EXPECT_NEAR(box_height(after), box_height(stopped), box_height(stopped) / 10 + 2);
    EXPECT_NEAR(after.y1, stopped.y1, box_height(stopped) / 20 + 2);
    if (HasFailure()) write_ppm(later, "plumeview_ctrl_release.ppm");
}

TEST_F(PlumeviewWindow, MouseLookFollowsThePointerWhenSwitchedOn) {
    ASSERT_NO_FATAL_FAILURE(start_plume());
    Image img;
    ASSERT_TRUE(capture_window(x_, w_, &img));
    const int right_edge = box_of(img, is_white).x1;
    ASSERT_GT(right_edge, 420);

    // Off: the pointer is left where it is put.
    ASSERT_TRUE(move_pointer(x_, 300, 300));
    ASSERT_TRUE(wait_for_two_new_frames());
    int px = 0, py = 0;
    ASSERT_TRUE(pointer_position(x_, &px, &py));
    EXPECT_EQ(px, 300);
    EXPECT_EQ(py, 300);

    // On (on release of space): every cycle pulls the pointer back to (4, 4).
    ASSERT_TRUE(tap_key(x_, XK_space));
    ASSERT_TRUE(wait_until([&] { return pointer_position(x_, &px, &py) && px == 4 && py == 4; },
                           kE2eTimeout));

    // Ten moves to the right, each clamped to 4 px = 0.04 rad: the view turns
    // right by 0.4 and the square, drawn left of the centre now, ends left of
    // x = 360.
    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(move_pointer(x_, 54, 4));
        ASSERT_TRUE(wait_until([&] { return pointer_position(x_, &px, &py) && px == 4 && py == 4; },
                               kE2eTimeout));
    }
    ASSERT_TRUE(wait_for_frame([](const Image& i) {
        const Box b = box_of(i, is_white);
        return b.count > 0 && b.x1 < 380;
    }));

    // Off again (once a cycle has seen the key): the pointer stays away
    // from the anchor.
    ASSERT_TRUE(tap_key(x_, XK_space));
    ASSERT_TRUE(wait_for_two_new_frames());
    ASSERT_TRUE(move_pointer(x_, 200, 200));
    ASSERT_TRUE(wait_for_two_new_frames());
    ASSERT_TRUE(pointer_position(x_, &px, &py));
    EXPECT_EQ(px, 200);
    EXPECT_EQ(py, 200);
}

TEST_F(PlumeviewWindow, EscapeQuitsWithStatusZeroAndNoOutput) {
    ASSERT_TRUE(wait_for_frame([](const Image& i) { return box_of(i, is_text).count > 0; }));
    ASSERT_TRUE(key_ends(XK_Escape, 0));
    EXPECT_EQ(program_stdout(p_), "");
    EXPECT_EQ(program_stderr(p_), "");
}

TEST_F(PlumeviewWindow, NarrowWindowHidesTheHelpText) {
    ASSERT_TRUE(wait_for_frame([](const Image& i) { return box_of(i, is_text).count > 200; }));
    // Square: the text's raster position falls outside the view.
    ASSERT_TRUE(resize_window(x_, w_, 600, 600));
    ASSERT_TRUE(wait_for_frame([](const Image& i) {
        return i.width == 600 && i.height == 600 && box_of(i, is_text).count == 0;
    }));
    // Wide again: the text is back near the lower-left corner.
    ASSERT_TRUE(resize_window(x_, w_, 1000, 600));
    Image img;
    ASSERT_TRUE(wait_for_frame(
        [](const Image& i) { return i.width == 1000 && box_of(i, is_text).count > 200; }, &img));
    const Box text = box_of(img, is_text);
    EXPECT_LT(text.x0, 200);
    EXPECT_GE(text.y1, HEIGHT - 16);
}

// Xvfb offers no video-mode switching that GLUT's game mode can use, not
// even on a 1024x768 screen with RANDR, so "1024x768:32" is never possible
// there: F11 must end the program with status 1 and no message.
TEST(PlumeviewGameMode, F11WhereGameModeIsNotPossibleExitsWithStatusOne) {
    const XServerOptions screens[] = {
        {},
        {.width = 1024, .height = 768, .extra_args = {"+extension", "RANDR"}},
    };
    for (const XServerOptions& screen : screens) {
        SCOPED_TRACE(::testing::Message() << "screen " << screen.width << "x" << screen.height);
        XServer x;
        Program p;
        Window w = 0;
        ASSERT_TRUE(open_window(x, p, kestrow_on(screen), &w));
        ASSERT_TRUE(key_ends_program(x, p, XK_F11, 1));
        EXPECT_EQ(program_stderr(p), "");
    }
}

// Xorg with the dummy driver offers the video mode 1024x768, so game mode
// starts: a second, full-screen window with a context of its own.
class PlumeviewFullScreen : public PlumeviewWindow {
protected:
    XServerOptions server() override { return {.kind = XServerKind::XORG_DUMMY}; }
};

TEST_F(PlumeviewFullScreen, F11ShowsTheBlendedPlumeFullScreen) {
    ASSERT_NO_FATAL_FAILURE(start_plume());
    Window game = 0;
    ASSERT_TRUE(enter_game_mode(x_, w_, &game));
    EXPECT_NE(game, w_);

    // The eye 1.4 in front of the square: 768 / 2 / tan 22.5 deg / 1.4 is
    // 662 pixels per unit, so the square spans about x 181..843, y 53..715.
    const Rect square = {190, 60, 640, 640};
    // The full-screen picture keeps changing: the cycle draws there.
    ASSERT_TRUE(wait_for_new_frames(3, game));
    Image img;
    ASSERT_TRUE(wait_for_frame(
        [&](const Image& i) {
            const Box b = box_of(i, is_white);
            return b.count > 500 && b.y0 < 200;
        },
        &img, game));
    // Blended: the plume glows and most of the square stays black (unblended,
    // the whole square would be white).
    const Box lit = box_of(img, is_white);
    EXPECT_GE(lit.x0, 175);
    EXPECT_LE(lit.x1, 850);
    EXPECT_GE(lit.y1, 640);
    EXPECT_LE(lit.y1, 722);
    const int black = count_pixels(img, square, is_black);
    EXPECT_GT(black, square.width * square.height / 2);
    // The help line about 58 px from the left and 13 px above the bottom.
    const Box text = box_of(img, is_text);
    EXPECT_GT(text.count, 200);
    EXPECT_GE(text.x0, 48);
    EXPECT_LE(text.x0, 68);
    EXPECT_GE(text.y1, GAME_HEIGHT - 20);
    EXPECT_LE(text.y1, GAME_HEIGHT - 6);
    if (HasFailure()) write_ppm(img, "plumeview_game_mode.ppm");
}

TEST_F(PlumeviewFullScreen, CameraKeepsItsPlaceThroughGameMode) {
    ASSERT_NO_FATAL_FAILURE(start_plume());
    const int near_height = box_height(settled_view().lit);
    ASSERT_GT(near_height, 350);
    ASSERT_NO_FATAL_FAILURE(back_away_until(near_height, 0.4));
    const View before = settled_view();
    ASSERT_GT(before.lit.count, 0);

    // Game mode sees from the same place (an eye put back where it started
    // would see the plume 2.5 times as tall).
    Window game = 0;
    ASSERT_TRUE(enter_game_mode(x_, w_, &game));
    const View full = settled_view(game);
    EXPECT_EQ(full.height, GAME_HEIGHT);
    EXPECT_TRUE(about_as_tall(full, before)) << full.size() << " against " << before.size();
    EXPECT_NEAR(full.bottom(), before.bottom(), 0.02);

    ASSERT_TRUE(leave_game_mode(x_, game, w_));
    const View after = settled_view();
    EXPECT_TRUE(about_as_tall(after, before)) << after.size() << " against " << before.size();
    EXPECT_NEAR(after.bottom(), before.bottom(), 0.02);
    EXPECT_NEAR(after.centre_x(), before.centre_x(), 0.03);
}

// The camera moves in game mode; back in the first window, the picture is
// taken from the new place at once, with no camera key held.
TEST_F(PlumeviewFullScreen, FirstWindowShowsTheMovedEyeRightAfterGameMode) {
    ASSERT_NO_FATAL_FAILURE(start_plume());
    Window game = 0;
    ASSERT_TRUE(enter_game_mode(x_, w_, &game));
    const View near = settled_view(game);
    ASSERT_GT(near.size(), 0.6);
    ASSERT_TRUE(press_key(x_, XK_s));
    const testing::AssertionResult shrunk = wait_for_frame(
        [&](const Image& i) {
            const Box b = box_of(i, is_white);
            return b.count > 0 && box_height(b) < GAME_HEIGHT * near.size() * 0.4;
        },
        nullptr, game);
    ASSERT_TRUE(release_key(x_, XK_s));
    ASSERT_TRUE(shrunk);
    const View moved = settled_view(game);

    ASSERT_TRUE(leave_game_mode(x_, game, w_));
    // From the old place the square would still fill near.size() of the
    // height.
    const View after = settled_view();
    EXPECT_LT(after.size(), near.size() / 2);
    EXPECT_TRUE(about_as_tall(after, moved)) << after.size() << " against " << moved.size();
    EXPECT_NEAR(after.bottom(), moved.bottom(), 0.02);
}

// Esc ends the program with status 0 and no message wherever it is pressed:
// in game mode (after one or three F11) or back in the first window.
TEST(PlumeviewFullScreenQuit, EscapeAfterAnyNumberOfSwitchesExitsWithZero) {
    for (int switches : {1, 2, 3}) {
        SCOPED_TRACE(::testing::Message() << switches << " times F11");
        XServer x;
        Program p;
        Window first = 0;
        ASSERT_TRUE(open_window(x, p, kestrow_on({.kind = XServerKind::XORG_DUMMY}), &first));
        Window game = 0;
        for (int k = 0; k < switches; ++k) {
            if (k % 2 == 0)
                ASSERT_TRUE(enter_game_mode(x, first, &game))
                    << "after " << k << " switches; the program "
                    << (program_exited(p) ? "has ended" : "still runs") << ", its stderr: \""
                    << program_stderr(p) << "\"";
            else
                ASSERT_TRUE(leave_game_mode(x, game, first))
                    << "after " << k << " switches; its stderr: \"" << program_stderr(p) << "\"";
        }
        EXPECT_FALSE(program_exited(p));
        ASSERT_TRUE(key_ends_program(x, p, XK_Escape, 0));
        EXPECT_EQ(program_stdout(p), "");
        EXPECT_EQ(program_stderr(p), "");
    }
}

// ---------------------------------------------------------------- on a real desktop

// The help line where it is drawn in an 800x600 window (as in
// HelpTextNearTheLowerLeftOnABlackScene).
bool help_line_in_place(const Image& i) {
    const Box text = box_of(i, is_text);
    return i.width == WIDTH && i.height == HEIGHT && text.count > 200 && text.x0 >= 35 &&
           text.x0 <= 55 && text.y1 >= HEIGHT - 16 && text.y1 <= HEIGHT - 4;
}

// Unmaps `w` and waits until the program waits for events instead of
// cycling: its CPU time stands still (a cycling one uses most of a core, and
// with software GL far more than a tenth of any stretch of time).
testing::AssertionResult unmap_and_wait_for_rest(const XServer& x, Window w, const Program& p) {
    if (!unmap_window(x, w)) return testing::AssertionFailure() << "cannot unmap";
    if (!wait_for_geometry(
            x, w, [](const WindowGeometry& g) { return !g.viewable; }, kE2eTimeout))
        return testing::AssertionFailure() << "the window stays viewable";
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    // Some stretch of a second in which it used under a tenth of it; a
    // transient right after the unmapping is allowed for by waiting.
    long long used = LLONG_MAX;
    if (!wait_until(
            [&] {
                const long long before = cpu_ticks(p.pid);
                usleep(1000000);
                used = cpu_ticks(p.pid) - before;
                return before >= 0 && used < ticks_per_second / 10;
            },
            kE2eTimeout))
        return testing::AssertionFailure() << "still uses " << used << " ticks a second";
    return testing::AssertionSuccess();
}

// Unmapped, the program stops cycling; mapped again, the picture moves on.
TEST_F(PlumeviewWindow, UnmappedItStopsCyclingAndMappedAgainItGoesOn) {
    ASSERT_NO_FATAL_FAILURE(start_plume());
    ASSERT_TRUE(unmap_and_wait_for_rest(x_, w_, p_));

    ASSERT_TRUE(map_window(x_, w_));
    ASSERT_TRUE(wait_for_geometry(
        x_, w_, [](const WindowGeometry& g) { return g.viewable; }, kE2eTimeout));
    ASSERT_TRUE(focus_window(x_, w_));
    ASSERT_TRUE(wait_for_new_frames(3));
    ASSERT_TRUE(key_ends(XK_Escape, 0));
}

// Left held, then the pointer and the keyboard go to another window, where
// Left is released: the program never sees the release, and the camera must
// not go on turning. Turning, 20 cycles (0.2 rad) would carry the picture
// about 150 px sideways; stopped, the plume's own spreading moves its middle
// by far less.
TEST_F(PlumeviewWindow, PointerLeavingWithAKeyHeldStopsTheCamera) {
    ASSERT_NO_FATAL_FAILURE(start_plume());
    ASSERT_TRUE(move_pointer_in_window(x_, w_, 400, 300));
    Image img;
    ASSERT_TRUE(capture_window(x_, w_, &img));
    const Box start = box_of(img, is_white);
    ASSERT_TRUE(press_key(x_, XK_Left));
    // Turning left moves the picture to the right.
    const testing::AssertionResult turning = wait_for_frame([&](const Image& i) {
        const Box b = box_of(i, is_white);
        return b.count > 0 && b.x0 > start.x0 + 20;
    });
    Window other = 0;
    const bool moved_away = create_plain_window(x_, 950, 100, 200, 200, &other) &&
                            move_pointer_in_window(x_, other, 100, 100) && focus_window(x_, other);
    ASSERT_TRUE(release_key(x_, XK_Left));
    ASSERT_TRUE(turning);
    ASSERT_TRUE(moved_away);

    ASSERT_TRUE(wait_for_two_new_frames());
    ASSERT_TRUE(capture_window(x_, w_, &img));
    const Box stopped = box_of(img, is_white);
    ASSERT_TRUE(wait_for_new_frames(20));
    Image later;
    ASSERT_TRUE(capture_window(x_, w_, &later));
    const Box after = box_of(later, is_white);
    ASSERT_GT(stopped.count, 0);
    EXPECT_NEAR(after.x0 + after.x1, stopped.x0 + stopped.x1, 2 * 40);
    if (HasFailure()) write_ppm(later, "plumeview_lost_release.ppm");
}

// Started with standard output, error or both closed, the program must not
// let its X connection (or any other file) take their numbers: they lead to
// /dev/null, and it runs and quits as usual.
TEST(PlumeviewDescriptors, ClosedStandardStreamsGoToDevNull) {
    const std::vector<int> closings[] = {{1}, {2}, {1, 2}};
    for (const std::vector<int>& closing : closings) {
        SCOPED_TRACE(::testing::Message() << "closed: " << ::testing::PrintToString(closing));
        XServer x;
        ASSERT_TRUE(start_xserver(x));
        Program p;
        ASSERT_TRUE(launch_program(p, x, PLUMEVIEW_BIN, {.closed_fds = closing}));
        Window w = 0;
        ASSERT_TRUE(find_window(x, "Kestrow", kE2eTimeout, &w));
        for (int fd = 0; fd <= 2; ++fd) {
            char target[256] = {};
            const std::string link = "/proc/" + std::to_string(p.pid) + "/fd/" + std::to_string(fd);
            ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << link;
            if (std::string(target).rfind("pipe:", 0) != 0) {
                EXPECT_STREQ(target, "/dev/null") << "descriptor " << fd;
            }
        }
        ASSERT_TRUE(focus_window(x, w));
        ASSERT_TRUE(key_ends_program(x, p, XK_Escape, 0));
    }
}

// SIGQUIT's default action dumps core: none is written by the programs of
// these tests, whatever the shell's limit.
void write_no_core_files() {
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// A signal in game mode: the screen's own video mode comes back before the
// program ends, and it ends by that signal as it would have without game
// mode.
TEST(PlumeviewFullScreenSignals, SignalInGameModeRestoresTheVideoMode) {
    write_no_core_files();
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(::testing::Message() << "signal " << sig);
        XServer x;
        Program p;
        Window first = 0;
        ASSERT_TRUE(open_window(x, p, kestrow_on({.kind = XServerKind::XORG_DUMMY}), &first));
        ASSERT_TRUE(screen_mode_is(x, 1280, 1024));
        Window game = 0;
        ASSERT_TRUE(enter_game_mode(x, first, &game));
        ASSERT_TRUE(screen_mode_is(x, GAME_WIDTH, GAME_HEIGHT));
        ASSERT_EQ(kill(p.pid, sig), 0);
        ExitInfo e;
        ASSERT_TRUE(wait_for_exit(p, kE2eTimeout, &e));
        EXPECT_TRUE(e.signaled && e.signal == sig) << describe_exit(e);
        EXPECT_TRUE(screen_mode_is(x, 1280, 1024));
    }
}

// Another client holds the pointer: GLUT's entering would wait for it for
// good, so F11 leaves the program in its window with one line, and the
// keys go on working there.
TEST(PlumeviewFullScreenGrabbed, F11WhileAnotherClientHoldsThePointerStaysWindowed) {
    XServer x;
    Program p;
    Window first = 0;
    ASSERT_TRUE(open_window(x, p, kestrow_on({.kind = XServerKind::XORG_DUMMY}), &first));
    ASSERT_TRUE(plumeview_test::grab_pointer(x));
    ASSERT_TRUE(tap_key(x, XK_F11));
    ASSERT_TRUE(wait_for_stderr(p, "\n", kE2eTimeout)) << "no line on F11";
    EXPECT_TRUE(wrote_one_line(p, 0, (std::string(INPUT_HELD_LINE) + "\n").c_str()));
    // The line comes once F11 is done with: no full-screen window came.
    Window game = 0;
    EXPECT_FALSE(find_window(x, "FREEGLUT", 0.0, &game));
    EXPECT_TRUE(screen_mode_is(x, 1280, 1024));
    EXPECT_FALSE(program_exited(p));
    ASSERT_TRUE(key_ends_program(x, p, XK_Escape, 0));
}

// The pointer is free when the program looks, and taken by another client
// right after (the preloaded grab_first), so GLUT's entering waits for good:
// a signal still ends the program, by that signal, with the screen's own
// video mode back.
TEST(PlumeviewFullScreenGrabbed, SignalWhileEnteringWaitsForThePointerRestoresTheVideoMode) {
    write_no_core_files();
    for (int sig : {SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(::testing::Message() << "signal " << sig);
        XServer x;
        ASSERT_TRUE(start_xserver(x, {.kind = XServerKind::XORG_DUMMY}));
        Program p;
        Window first = 0;
        setenv("LD_PRELOAD", GRAB_FIRST_LIB, 1);
        const testing::AssertionResult launched = launch_window(x, p, KESTROW, &first);
        unsetenv("LD_PRELOAD");
        ASSERT_TRUE(launched);
        ASSERT_TRUE(tap_key(x, XK_F11));
        // Switched, and the pointer held by the other client: GLUT waits.
        ASSERT_TRUE(wait_until([&] { return screen_mode_is(x, GAME_WIDTH, GAME_HEIGHT); },
                               kE2eTimeout));
        ASSERT_TRUE(wait_until([&] { return plumeview_test::pointer_held_elsewhere(x); },
                               kE2eTimeout));
        EXPECT_FALSE(program_exited(p));
        ASSERT_EQ(kill(p.pid, sig), 0);
        ExitInfo e;
        ASSERT_TRUE(wait_for_exit(p, kE2eTimeout, &e));
        EXPECT_TRUE(e.signaled && e.signal == sig) << describe_exit(e);
        EXPECT_TRUE(screen_mode_is(x, 1280, 1024));
        EXPECT_EQ(program_stderr(p), "");
    }
}

// The screen made smaller by another client in game mode (as xrandr does):
// the server refuses the old video mode back, and F11 leaves game mode as
// far as it can, says so in one line and goes on in the first window.
TEST(PlumeviewFullScreenChanged, ScreenChangedInGameModeLeavesItWithOneLine) {
    XServer x;
    Program p;
    Window first = 0;
    ASSERT_TRUE(open_window(x, p, kestrow_on({.kind = XServerKind::XORG_DUMMY}), &first));
    // The plume keeps the picture moving.
    ASSERT_TRUE(tap_key(x, XK_t));
    ASSERT_TRUE(window_shows(
        x, first, [](const Image& i) { return box_of(i, is_white).count > 0; }, "the plume"));
    Window game = 0;
    ASSERT_TRUE(enter_game_mode(x, first, &game));
    ASSERT_TRUE(plumeview_test::set_screen_mode(x, 800, 600));
    ASSERT_TRUE(leave_game_mode(x, game, first));
    ASSERT_TRUE(wait_for_stderr(p, "\n", kE2eTimeout)) << "no line on F11";
    EXPECT_TRUE(wrote_one_line(p, 0, (std::string(MODE_REFUSED_LINE) + "\n").c_str()));
    // Still cycling in the first window, of which the screen shows the
    // top-left 700 x 500 pixels now.
    const std::string before = program_stderr(p);
    Image shown;
    ASSERT_TRUE(capture_window(x, first, &shown));
    EXPECT_TRUE(window_shows(
        x, first, [&](const Image& i) { return i.rgb != shown.rgb; }, "a changed picture"));
    EXPECT_FALSE(program_exited(p));
    ASSERT_TRUE(key_ends_program(x, p, XK_Escape, 0));
    EXPECT_EQ(program_stderr(p), before);
}

// What Xlib says of a connection lost, the program's only line then.
std::string broken_line(const XServer& x) {
    return "X connection to " + x.display_name + " broken (explicit kill or server shutdown).\n";
}

// The program's client killed in game mode (xkill on either of its
// windows): no connection is left to give the video mode back on, so the
// program opens a new one for that, then ends with status 1 and one line.
TEST(PlumeviewFullScreenKilled, KilledClientRestoresTheVideoModeAndEndsWithOneLine) {
    for (bool on_game_window : {true, false}) {
        SCOPED_TRACE(on_game_window ? "xkill on the full-screen window" : "on the first window");
        XServer x;
        Program p;
        Window first = 0;
        ASSERT_TRUE(open_window(x, p, kestrow_on({.kind = XServerKind::XORG_DUMMY}), &first));
        Window game = 0;
        ASSERT_TRUE(enter_game_mode(x, first, &game));
        ASSERT_TRUE(screen_mode_is(x, GAME_WIDTH, GAME_HEIGHT));
        ASSERT_TRUE(plumeview_test::kill_client_of(x, on_game_window ? game : first));
        ASSERT_TRUE(ends_with_status(p, 1));
        EXPECT_TRUE(wrote_one_line(p, 0, broken_line(x).c_str()));
        EXPECT_TRUE(screen_mode_is(x, 1280, 1024));
    }
}

// The server ends under the program, in its window or in game mode: one
// line and status 1, none of the libraries' own lines of a teardown on the
// dead connection.
TEST(PlumeviewServerEnded, ServerEndingUnderItWritesOneLine) {
    for (bool game_mode : {false, true}) {
        SCOPED_TRACE(game_mode ? "in game mode" : "in its window");
        XServer x;
        Program p;
        Window first = 0;
        const XServerKind kind = game_mode ? XServerKind::XORG_DUMMY : XServerKind::XVFB;
        ASSERT_TRUE(open_window(x, p, kestrow_on({.kind = kind}), &first));
        ASSERT_TRUE(window_shows(
            x, first, [](const Image& i) { return box_of(i, is_text).count > 200; },
            "the help line"));
        Window game = 0;
        if (game_mode) {
            ASSERT_TRUE(enter_game_mode(x, first, &game));
        }
        const std::string line = broken_line(x);
        ASSERT_TRUE(plumeview_test::end_server(x));
        ASSERT_TRUE(ends_with_status(p, 1));
        EXPECT_TRUE(wrote_one_line(p, 0, line.c_str()));
    }
}

// Outside game mode a signal ends the program at once, as it always did.
TEST(PlumeviewSignals, SignalOutsideGameModeEndsTheProgramAtOnce) {
    XServer x;
    Program p;
    Window w = 0;
    ASSERT_TRUE(open_window(x, p, KESTROW, &w));
    ASSERT_EQ(kill(p.pid, SIGTERM), 0);
    ExitInfo e;
    ASSERT_TRUE(wait_for_exit(p, kE2eTimeout, &e));
    EXPECT_TRUE(e.signaled && e.signal == SIGTERM) << describe_exit(e);
}

constexpr const char* DESTROYED = "the window was destroyed\n";

// The full-screen window destroyed from outside: the screen's own video mode
// is back before the program ends with status 1 and one line. Round after
// round, since a failed swap into the window and the report of its
// unmapping race.
TEST(PlumeviewFullScreenDestroyed, DestroyedFullScreenWindowRestoresTheVideoMode) {
    constexpr int ROUNDS = 6;
    XServer x;
    ASSERT_TRUE(start_xserver(x, {.kind = XServerKind::XORG_DUMMY}));
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        Program p;
        Window first = 0;
        ASSERT_TRUE(launch_window(x, p, KESTROW, &first));
        ASSERT_TRUE(screen_mode_is(x, 1280, 1024));
        Window game = 0;
        ASSERT_TRUE(enter_game_mode(x, first, &game));
        ASSERT_TRUE(screen_mode_is(x, GAME_WIDTH, GAME_HEIGHT));
        ASSERT_TRUE(destroy_window(x, game));
        ASSERT_TRUE(ends_with_status(p, 1));
        EXPECT_TRUE(wrote_one_line(p, 0, DESTROYED));
        ASSERT_TRUE(screen_mode_is(x, 1280, 1024));
    }
}

// The first window destroyed from outside, shown or hidden (and at rest)
// before: status 1 and one line, every round.
TEST(PlumeviewDestroyed, DestroyedFirstWindowEndsWithStatus1AndOneLine) {
    constexpr int ROUNDS = 5;
    XServer x;
    ASSERT_TRUE(start_xserver(x));
    for (bool hidden_first : {false, true}) {
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE(::testing::Message()
                         << (hidden_first ? "hidden, " : "shown, ") << "round " << round);
            Program p;
            Window w = 0;
            ASSERT_TRUE(launch_window(x, p, KESTROW, &w));
            ASSERT_TRUE(window_shows(
                x, w, [](const Image& i) { return box_of(i, is_text).count > 200; },
                "the help line"));
            if (hidden_first) {
                ASSERT_TRUE(unmap_and_wait_for_rest(x, w, p));
            }
            ASSERT_TRUE(destroy_window(x, w));
            ASSERT_TRUE(ends_with_status(p, 1));
            EXPECT_TRUE(wrote_one_line(p, 0, DESTROYED));
        }
    }
}

// GLUT makes the first window as large as the screen in game mode; leaving
// gives it back its place and size, and the help line is where it was.
TEST_F(PlumeviewFullScreen, LeavingGameModeRestoresTheFirstWindow) {
    WindowGeometry before;
    ASSERT_TRUE(window_geometry(x_, w_, &before));
    ASSERT_EQ(before.width, WIDTH);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        Window game = 0;
        ASSERT_TRUE(enter_game_mode(x_, w_, &game));
        ASSERT_TRUE(leave_game_mode(x_, game, w_));
        WindowGeometry after;
        EXPECT_TRUE(wait_for_geometry(
            x_, w_,
            [&](const WindowGeometry& g) {
                return g.viewable && g.x == before.x && g.y == before.y &&
                       g.width == before.width && g.height == before.height;
            },
            kE2eTimeout, &after))
            << "at (" << after.x << ", " << after.y << ") " << after.width << "x" << after.height;
        EXPECT_TRUE(wait_for_frame(help_line_in_place));
    }
    ASSERT_TRUE(key_ends(XK_Escape, 0));
}

// Two servers: `home`, which DISPLAY names (unless unset), and `named`,
// which the command line names. The window and mouse look must be on the
// one GLUT opens, read as GLUT reads its options: -display's value
// normally, but DISPLAY's when -geometry takes "-display" for its own value
// (then the name after it is a plain argument, which the viewer ignores).
struct DisplayLine {
    const char* name;
    const char* script;  // run by sh: $0 the program, $1 named's display
    bool on_named;       // the window goes to `named`, else to `home`
};
void PrintTo(const DisplayLine& line, std::ostream* os) { *os << line.name; }

const DisplayLine DISPLAY_LINES[] = {
    {"plain", "exec \"$0\" -display \"$1\"", true},
    {"without_display_variable", "unset DISPLAY; exec \"$0\" -display \"$1\"", true},
    {"geometry_takes_the_option", "exec \"$0\" -geometry -display \"$1\"", false},
};

class PlumeviewDisplayOption : public ::testing::TestWithParam<DisplayLine> {};

TEST_P(PlumeviewDisplayOption, MouseLookUsesTheWindowsDisplay) {
    const DisplayLine& line = GetParam();
    // In this order, so that the program ends before the servers.
    XServer named, home;
    ASSERT_TRUE(start_xserver(named));
    ASSERT_TRUE(start_xserver(home));
    XServer& on = line.on_named ? named : home;
    XServer& off = line.on_named ? home : named;
    ASSERT_TRUE(move_pointer(off, 300, 300));
    ASSERT_TRUE(move_pointer(on, 500, 500));
    Program p;
    ASSERT_TRUE(launch_program(p, home, "/bin/sh",
                               {.args = {"-c", line.script, PLUMEVIEW_BIN, named.display_name}}));
    Window w = 0;
    ASSERT_TRUE(find_window(on, "Kestrow", kE2eTimeout, &w))
        << "no window on " << on.display_name << "; stderr:\n"
        << program_stderr(p);
    ASSERT_TRUE(focus_window(on, w));
    int px = 0, py = 0;
    // Pinned at the start on the window's screen.
    EXPECT_TRUE(wait_until([&] { return pointer_position(on, &px, &py) && px == 4 && py == 4; },
                           kE2eTimeout));
    // Mouse look on: the pointer is pulled back to the anchor there.
    ASSERT_TRUE(tap_key(on, XK_space));
    ASSERT_TRUE(move_pointer(on, 54, 4));
    EXPECT_TRUE(wait_until([&] { return pointer_position(on, &px, &py) && px == 4 && py == 4; },
                           kE2eTimeout))
        << "the pointer stays at (" << px << ", " << py << ")";
    // The other server's pointer was never touched.
    ASSERT_TRUE(pointer_position(off, &px, &py));
    EXPECT_EQ(px, 300);
    EXPECT_EQ(py, 300);
    ASSERT_TRUE(key_ends_program(on, p, XK_Escape, 0));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, PlumeviewDisplayOption, ::testing::ValuesIn(DISPLAY_LINES),
                         [](const ::testing::TestParamInfo<DisplayLine>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- the keyboard, with or without a
// window manager

// Where the keys go is the server's focus, as for a person: these tests
// never set it, and send every key through XTest. On a bare server the
// focus starts as the window under the pointer; leaving game mode and mouse
// look both take the pointer out of the first window (the full-screen
// window goes, the anchor is at (4, 4), the window at (100, 100)), so the
// program must hold the keyboard by itself. Under openbox, which focuses
// the windows it manages, the same keys must do the same.
struct Desktop {
    const char* name;
    bool window_manager;
};
void PrintTo(const Desktop& d, std::ostream* os) { *os << d.name; }

const Desktop DESKTOPS[] = {{"bare", false}, {"openbox", true}};

bool pointer_at(const XServer& x, int want_x, int want_y) {
    int px = -1, py = -1;
    return pointer_position(x, &px, &py) && px == want_x && py == want_y;
}

class PlumeviewKeyboard : public PlumeviewWindow, public ::testing::WithParamInterface<Desktop> {
protected:
    // Xorg with the dummy driver (game mode), the desktop's window manager,
    // then the program, its first picture and the pointer in its window.
    void SetUp() override {
        ASSERT_TRUE(start_xserver(x_, {.kind = XServerKind::XORG_DUMMY}));
        if (GetParam().window_manager) {
            ASSERT_TRUE(start_window_manager(x_, wm_));
        }
        ASSERT_TRUE(launch_program(p_, x_, PLUMEVIEW_BIN));
        ASSERT_TRUE(find_window(x_, "Kestrow", kE2eTimeout, &w_));
        ASSERT_TRUE(wait_for_frame([](const Image& i) { return box_of(i, is_text).count > 200; }));
        ASSERT_TRUE(move_pointer_in_window(x_, w_, 400, 300));
        Window focus = 0;
        if (GetParam().window_manager) {
            // The window manager gives a new window the keyboard.
            ASSERT_TRUE(
                wait_until([&] { return input_focus(x_, &focus) && focus == w_; }, kE2eTimeout))
                << "focus 0x" << std::hex << focus;
        } else {
            ASSERT_TRUE(input_focus(x_, &focus));
            ASSERT_EQ(focus, kFocusPointerRoot) << "the server's own focus";
        }
    }

    // Ended first, before the program and the server.
    Program wm_;
};

// F11 from the first window, F11 again in the full-screen one: afterwards
// the first window has the keyboard, so t starts the plume there and Esc
// ends the program with status 0.
TEST_P(PlumeviewKeyboard, KeysReachTheFirstWindowAfterGameMode) {
    ASSERT_TRUE(tap_key(x_, XK_F11));
    Window game = 0;
    ASSERT_TRUE(find_window(x_, "FREEGLUT", kE2eTimeout, &game));
    ASSERT_TRUE(wait_for_geometry(
        x_, game,
        [](const WindowGeometry& g) {
            return g.viewable && g.width == GAME_WIDTH && g.height == GAME_HEIGHT;
        },
        kE2eTimeout));
    ASSERT_TRUE(wait_for_frame([](const Image& i) { return box_of(i, is_text).count > 200; },
                               nullptr, game));
    ASSERT_TRUE(tap_key(x_, XK_F11));
    ASSERT_TRUE(wait_until([&] { return window_title(x_, game).empty(); }, kE2eTimeout))
        << "the full-screen window stayed";

    Window focus = 0;
    EXPECT_TRUE(wait_until([&] { return input_focus(x_, &focus) && focus == w_; }, kE2eTimeout))
        << "focus 0x" << std::hex << focus;
    ASSERT_TRUE(tap_key(x_, XK_t));
    ASSERT_TRUE(wait_for_frame([](const Image& i) { return box_of(i, is_white).count > 0; }))
        << "t did not start the plume";
    ASSERT_TRUE(key_ends(XK_Escape, 0));
    EXPECT_EQ(program_stderr(p_), "");
}

// Mouse look on pins the pointer at (4, 4), outside the window; space still
// switches it off (the pointer then stays where it is put, outside the
// window too), on again, and Esc in mouse look ends the program with 0.
TEST_P(PlumeviewKeyboard, KeysReachTheWindowWhileThePointerIsOnTheAnchor) {
    ASSERT_NO_FATAL_FAILURE(start_plume());
    ASSERT_TRUE(tap_key(x_, XK_space));
    ASSERT_TRUE(wait_until([&] { return pointer_at(x_, 4, 4); }, kE2eTimeout))
        << "mouse look did not pin the pointer";

    ASSERT_TRUE(tap_key(x_, XK_space));
    // Off once a cycle has seen the key: the pointer stays off the anchor.
    ASSERT_TRUE(wait_for_two_new_frames());
    ASSERT_TRUE(move_pointer(x_, 50, 50));
    ASSERT_TRUE(wait_for_two_new_frames());
    EXPECT_TRUE(pointer_at(x_, 50, 50)) << "space did not switch mouse look off";

    ASSERT_TRUE(tap_key(x_, XK_space));
    ASSERT_TRUE(wait_until([&] { return pointer_at(x_, 4, 4); }, kE2eTimeout))
        << "space did not switch mouse look on again";
    ASSERT_TRUE(key_ends(XK_Escape, 0));
    EXPECT_EQ(program_stderr(p_), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, PlumeviewKeyboard, ::testing::ValuesIn(DESKTOPS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
