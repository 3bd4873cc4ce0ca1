// End-to-end tests of the real dragblock binary in a private X server: the
// help text, the yellow block on screen, dragging it with the left button
// (also when the pointer moves on at once after the press) and clearing
// during a drag.
//
// Screen geometry with the defaults: the 512x512 window shows the unit square,
// N = 64, so a cell is 8 px. The overlay quad of cell (i, j) spans from the
// centre of (i, j) to the centre of (i+1, j+1), so a block at (bx, by) covers
// window x from 8*bx - 4 to 8*(bx+10) - 4, and (y upwards in GL, downwards in
// the window) window y from 512 - (8*(by+10) - 4) to 512 - (8*by - 4).
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"

namespace {

using namespace e2e;

constexpr int WINDOW = 512;
constexpr int CELL = 8;
constexpr int SIDE = 10;
constexpr int MARGIN = 2;  // pixels kept clear of every expected edge

// Yellow (1, 1, 0) at alpha 0.3 added onto black.
const Rgb YELLOW = {77, 77, 0};
constexpr int TOLERANCE = 12;

// Window pixel at the centre of cell (i, j).
int cell_px(int i) { return CELL * i - CELL / 2; }
int cell_py(int j) { return WINDOW - (CELL * j - CELL / 2); }

Rect block_rect(int bx, int by) {
    const int x0 = CELL * bx - CELL / 2;
    const int y0 = WINDOW - (CELL * (by + SIDE) - CELL / 2);
    return {x0, y0, SIDE * CELL, SIDE * CELL};
}

bool is_black(Rgb c) { return c.r <= TOLERANCE && c.g <= TOLERANCE && c.b <= TOLERANCE; }

// The picture is the block at (bx, by) in plain yellow on black: every pixel
// a margin inside the block is yellow, every pixel a margin outside is black.
bool shows_block_at(const Image& img, int bx, int by) {
    if (img.width != WINDOW || img.height != WINDOW) return false;
    const Rect r = block_rect(bx, by);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const bool inside = x >= r.x + MARGIN && x < r.x + r.width - MARGIN &&
                                y >= r.y + MARGIN && y < r.y + r.height - MARGIN;
            const bool outside = x < r.x - MARGIN || x >= r.x + r.width + MARGIN ||
                                 y < r.y - MARGIN || y >= r.y + r.height + MARGIN;
            const Rgb c = pixel_at(img, x, y);
            if (inside && !colour_near(c, YELLOW, TOLERANCE)) return false;
            if (outside && !is_black(c)) return false;
        }
    return true;
}

class DragblockWindow : public WindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(open({.binary = DRAGBLOCK_BIN})); }

    testing::AssertionResult block_at(int bx, int by) {
        return shows([&](const Image& img) { return shows_block_at(img, bx, by); },
                     "the block at (" + std::to_string(bx) + ", " + std::to_string(by) + ")");
    }

    // Proves that an idle cycle has seen the buttons as they are now: holds
    // the right button until density shows (grey, unlike the yellow block),
    // releases it and clears the density away again with 'c'.
    testing::AssertionResult let_a_cycle_pass() {
        if (!press_button(x_, 3)) return testing::AssertionFailure() << "cannot press button 3";
        testing::AssertionResult seen = shows(
            [](const Image& img) {
                return count_pixels(img, {0, 0, img.width, img.height},
                                    [](Rgb c) { return c.b > 60; }) > 0;
            },
            "density poured by the right button");
        if (!release_button(x_, 3) || !tap_key(x_, XK_c))
            return testing::AssertionFailure() << "cannot release button 3 or tap c";
        return seen;
    }

    // Grabs the block at cell (i, j) with the left button and leaves it held.
    // Once a cycle has seen the press the grab cell is known, whatever the
    // speed of the program.
    testing::AssertionResult grab_at(int i, int j) {
        if (!move_pointer_in_window(x_, w_, cell_px(i), cell_py(j)) || !press_button(x_, 1))
            return testing::AssertionFailure() << "cannot press button 1 on the block";
        return let_a_cycle_pass();
    }
};

TEST(DragblockConsole, HelpTextHasTheExtraLineBetweenClearAndQuit) {
    XServer x;
    ASSERT_TRUE(start_xserver(x));
    Program p;
    ASSERT_TRUE(launch_program(p, x, DRAGBLOCK_BIN));
    const std::string quit_line = "\t Quit by pressing the 'q' key\n";
    ASSERT_TRUE(wait_for_stdout(p, quit_line, kE2eTimeout)) << program_stdout(p);
    const std::string out = program_stdout(p);
    EXPECT_NE(out.find("\t Clear the simulation by pressing the 'c' key\n"
                       "\t Move the Object by grabbing it with the mouse\n" +
                       quit_line),
              std::string::npos)
        << out;
    EXPECT_EQ(count_occurrences(out, "Move the Object"), 1);
    EXPECT_TRUE(wait_for_stderr(p,
                                "Using defaults : N=64 dt=0.1 diff=0 visc=0 force = 5 "
                                "source=100\n",
                                kE2eTimeout))
        << program_stderr(p);
}

TEST_F(DragblockWindow, YellowSquareCoversColumnsAndRows20To29AtStart) {
    EXPECT_TRUE(block_at(20, 20));
    ASSERT_TRUE(key_ends(XK_q, 0));
}

TEST_F(DragblockWindow, DraggingMovesTheBlockByTheDraggedCells) {
    EXPECT_TRUE(block_at(20, 20));
    ASSERT_TRUE(grab_at(25, 25));
    EXPECT_TRUE(block_at(20, 20));
    // Three columns right and two rows down, in one motion.
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(28), cell_py(23)));
    EXPECT_TRUE(block_at(23, 18));
    // Once a cycle has seen the release (with the pointer where it was let
    // go), a drag over the fluid leaves the block where it is.
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(let_a_cycle_pass());
    EXPECT_TRUE(block_at(23, 18));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(45), cell_py(40)));
    ASSERT_TRUE(press_button(x_, 1));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(50), cell_py(45)));
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(let_a_cycle_pass());
    EXPECT_TRUE(block_at(23, 18));
    ASSERT_TRUE(key_ends(XK_q, 0));
}

// A press on the block followed at once by moves, with no wait for a cycle
// in between: whether or not a cycle comes between the press and the moves,
// the press grabs the block and it follows the pointer.
TEST_F(DragblockWindow, PressAndMoveAtOnceDragsTheBlock) {
    EXPECT_TRUE(block_at(20, 20));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(25), cell_py(25)));
    ASSERT_TRUE(press_button(x_, 1));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(28), cell_py(23)));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(31), cell_py(21)));
    EXPECT_TRUE(block_at(26, 16));
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(let_a_cycle_pass());
    EXPECT_TRUE(block_at(26, 16));
    ASSERT_TRUE(key_ends(XK_q, 0));
}

TEST_F(DragblockWindow, ClearDuringADragKeepsTheBlockWhereItIs) {
    ASSERT_TRUE(grab_at(25, 25));
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(28), cell_py(25)));
    EXPECT_TRUE(block_at(23, 20));
    // Pour density with the right button, then 'c' while the left is held:
    // the density goes, the block stays.
    ASSERT_TRUE(let_a_cycle_pass());
    EXPECT_TRUE(block_at(23, 20));
    // With the button still held the block keeps following the pointer.
    ASSERT_TRUE(move_pointer_in_window(x_, w_, cell_px(28), cell_py(27)));
    EXPECT_TRUE(block_at(23, 22));
    ASSERT_TRUE(release_button(x_, 1));
    ASSERT_TRUE(key_ends(XK_q, 0));
}

// The overlay quads share one batch with the density quads, and the block's
// first overlay quad comes early in it (column 20): a density quad drawn after
// it must still come out at full strength. Dye poured until it saturates reads
// white on either side of the block's columns, in a row below the block.
TEST_F(DragblockWindow, PouredDyeIsWhiteOnBothSidesOfTheBlock) {
    EXPECT_TRUE(block_at(20, 20));
    const Rgb white = {255, 255, 255};
    struct {
        const char* side;
        int i, j;
    } spots[] = {{"left", 10, 10}, {"right", 40, 10}};
    for (const auto& spot : spots) {
        const int px = cell_px(spot.i), py = cell_py(spot.j);
        ASSERT_TRUE(move_pointer_in_window(x_, w_, px, py)) << spot.side;
        ASSERT_TRUE(press_button(x_, 3)) << spot.side;
        Image last;
        const testing::AssertionResult white_dye =
            shows([&](const Image& img) { return colour_near(pixel_at(img, px, py), white, 4); },
                  std::string("white dye ") + spot.side + " of the block", &last);
        ASSERT_TRUE(release_button(x_, 3)) << spot.side;
        const Rgb c = pixel_at(last, px, py);
        EXPECT_TRUE(white_dye) << "; it reads (" << c.r << ", " << c.g << ", " << c.b << ")";
    }
    ASSERT_TRUE(key_ends(XK_q, 0));
}

}  // namespace
