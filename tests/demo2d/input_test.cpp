// Pointer mapping, input gathering and the solid drag rule of the 2D frame,
// driven through the real callbacks without a window.
#include <ostream>
#include <string>
#include <vector>

#include "tests/demo2d/frame_fixture.h"

namespace {

// ---- pointer to cell ----

struct Mapping {
    // Also becomes the suffix of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    int width, height;  // window
    int x, y;           // pointer
    // False when the window has no area. The test then checks only the return value, and i and j
    // below are mere placeholders.
    bool has_cell;
    int i, j;
};
// GoogleTest finds this by argument lookup and prints the case name in a failure message; without
// it the struct would be shown as raw bytes.
void PrintTo(const Mapping& c, std::ostream* os) { *os << c.name; }

class PointerCellTest : public FrameTest, public ::testing::WithParamInterface<Mapping> {};

// The mapping is a function of N, the window size and the pointer position in demo, so the test
// sets those directly instead of going through the callbacks.
TEST_P(PointerCellTest, MapsWindowPixelsToGridCells) {
    const Mapping& m = GetParam();
    demo.N = 64;
    demo.window_width = m.width;
    demo.window_height = m.height;
    demo.pointer_x = m.x;
    demo.pointer_y = m.y;
    // No case expects this value, so a mapping that reports a cell without writing both indexes
    // fails here.
    int i = -12345;
    int j = -12345;
    EXPECT_EQ(pointer_cell(&i, &j), m.has_cell);
    if (m.has_cell) {
        EXPECT_EQ(i, m.i);
        EXPECT_EQ(j, m.j);
    }
}

// The expected cells follow i = 1 + 64 * x / width and j = 1 + 64 * (height - y) / height, rounded
// down. Pixel (8, 504) gives 1 + 1 and 1 + 1, cell (2, 2); y = 0 gives row 65, the boundary row
// above the grid. Positions outside the window still have a cell: x = -600 gives 1 - 75 = -74. In
// the 1x1 window the product would be about 1.28e11, too large for an int, so the index is
// expected to stop at 16777216.
INSTANTIATE_TEST_SUITE_P(
    Window, PointerCellTest,
    ::testing::Values(Mapping{"top_left_pixel", 512, 512, 0, 0, true, 1, 65},
                      Mapping{"bottom_left_pixel", 512, 512, 0, 511, true, 1, 1},
                      Mapping{"bottom_right_pixel", 512, 512, 511, 511, true, 64, 1},
                      Mapping{"centre", 512, 512, 256, 256, true, 33, 33},
                      Mapping{"last_pixel_of_first_cell", 512, 512, 7, 505, true, 1, 1},
                      Mapping{"first_pixel_of_second_cell", 512, 512, 8, 504, true, 2, 2},
                      Mapping{"right_of_window", 512, 512, 512, 256, true, 65, 33},
                      Mapping{"below_window", 512, 512, 256, 520, true, 33, 0},
                      Mapping{"one_left_of_window", 512, 512, -1, 256, true, 0, 33},
                      Mapping{"far_left_of_window", 512, 512, -600, 256, true, -74, 33},
                      Mapping{"stretched_wide_window", 1024, 512, 1023, 0, true, 64, 65},
                      Mapping{"stretched_wide_window_centre", 1024, 512, 512, 256, true, 33, 33},
                      Mapping{"far_outside_tiny_window", 1, 1, 2000000000, -2000000000, true,
                              16777216, 16777216},
                      Mapping{"zero_width", 0, 512, 10, 10, false, 0, 0},
                      Mapping{"zero_height", 512, 0, 10, 10, false, 0, 0},
                      Mapping{"zero_size", 0, 0, 0, 0, false, 0, 0}),
    [](const ::testing::TestParamInfo<Mapping>& info) { return std::string(info.param.name); });

// A column is now 16 pixels wide and a row still 8: 520 / 16 = 32.5 and (512 - 252) / 8 = 32.5, so
// both indexes are 33. With the old width the column would have been 66.
TEST_F(FrameTest, ReshapeChangesThePointerMappingAtOnce) {
    demo.N = 64;
    on_reshape(1024, 512);
    EXPECT_EQ(demo.window_width, 1024);
    EXPECT_EQ(demo.window_height, 512);
    demo.pointer_x = 520;  // centre of cell 33 in the wide window
    demo.pointer_y = 252;
    int i = 0;
    int j = 0;
    ASSERT_TRUE(pointer_cell(&i, &j));
    EXPECT_EQ(i, 33);
    EXPECT_EQ(j, 33);
}

// ---- input gathering ----

// What on_pointer was called with, and what it answers.
bool g_claim = false;
// The hook logs the cell it is handed. Its answer is the claim: true means the cycle must not push
// the fluid.
bool scripted_pointer(int i, int j) {
    g_log.push_back(std::to_string(i) + "," + std::to_string(j));
    return g_claim;
}

// A started program with N 64 whose pointer hook only records. Only N is given, so the other
// settings keep their defaults; the numbers expected below rest on a force of 5 per pixel and a
// source of 100.
class GatherTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The flag is a global and outlives a test, so a claim set by one test has to be taken
        // back before the next.
        g_claim = false;
        variant.on_pointer = scripted_pointer;
        ASSERT_TRUE(start_with_settings({.N = 64}));
    }

    // Runs the input step alone, with no solver step after it, so the source fields still hold
    // exactly what was injected when a test reads them.
    void gather() {
        gather_input(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
    }

    // The single non-zero cell of a field, or -1 if all zero (-2 if several).
    int only_nonzero(const float* f) const {
        // The first hit stores its index, and a further one turns it into -2, which then stays:
        // hits at 5, 9 and 12 give 5, -2, -2. Negative values count as hits too.
        int found = -1;
        for (int k = 0; k < grid_cells(); ++k)
            if (f[k] != 0.0f) found = found == -1 ? k : -2;
        return found;
    }
    void expect_nothing_injected() const {
        EXPECT_EQ(only_nonzero(demo.fields.density_src), -1);
        EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), -1);
        EXPECT_EQ(only_nonzero(demo.fields.vel_y_src), -1);
    }
};

TEST_F(GatherTest, ZeroesTheWholeSourceFieldsIncludingTheBoundaryRing) {
    // Old values are planted in every cell with no button down. Any cell that gathering adds to or
    // skips, instead of overwriting, would still show -7.
    for (float* f : {demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src})
        for (int k = 0; k < grid_cells(); ++k) f[k] = -7.0f;
    gather();
    expect_nothing_injected();
}

// Force is the pixel movement times 5, with the vertical sign turned round because window y grows
// downwards and grid rows grow upwards: 10 pixels up is dy = -10 and gives v = 50.
TEST_F(GatherTest, TenPixelDragWithForceFiveGivesFifty) {
    struct Case {
        const char* name;
        int dx, dy;  // window pixels, y downwards
        float u, v;
    } cases[] = {{"right", 10, 0, 50.0f, 0.0f},
                 {"up", 0, -10, 0.0f, 50.0f},
                 {"left_and_down", -4, 6, -20.0f, -30.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int x0 = pixel_x(20);
        const int y0 = pixel_y(30);
        // The press sets the point the movement is measured from. The later motions replace the
        // pointer position and do not add up, so the stop at (+3, +2) leaves no trace.
        on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_PRESSED, x0, y0);
        on_mouse_motion(x0 + 3, y0 + 2);  // only the latest position counts
        on_mouse_motion(x0 + c.dx, y0 + c.dy);
        gather();
        // A cell is 8 pixels wide, so a 10 pixel drag ends in a neighbour of the pressed cell. The
        // force belongs to the cell where the pointer is now, hence the fresh lookup.
        int i = 0;
        int j = 0;
        ASSERT_TRUE(pointer_cell(&i, &j));
        const int k = cell_index(64, i, j);
        EXPECT_EQ(demo.fields.vel_x_src[k], c.u);
        EXPECT_EQ(demo.fields.vel_y_src[k], c.v);
        // A component without movement must leave its whole field at zero, so -1 is expected there
        // and not k.
        EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), c.u != 0.0f ? k : -1);
        EXPECT_EQ(only_nonzero(demo.fields.vel_y_src), c.v != 0.0f ? k : -1);
        EXPECT_EQ(only_nonzero(demo.fields.density_src), -1);
        // The movement is measured from here next time.
        EXPECT_EQ(demo.prev_pointer_x, x0 + c.dx);
        EXPECT_EQ(demo.prev_pointer_y, y0 + c.dy);
        // The first cycle moved the measuring point up to the pointer, so a second cycle with the
        // button still down finds a movement of zero.
        gather();
        EXPECT_EQ(demo.fields.vel_x_src[k], 0.0f);  // no movement since: no force
        EXPECT_EQ(demo.fields.vel_y_src[k], 0.0f);
        on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_RELEASED, x0 + c.dx, y0 + c.dy);
        EXPECT_FALSE(demo.button_down[DEMO_LEFT_BUTTON]);
    }
}

TEST_F(GatherTest, ClickWithoutMovementGivesNoForceRightClickPoursSource) {
    // Holding the left button adds nothing by itself, as the force is 5 times a movement of zero.
    // The right button needs no movement: it pours the full source while held.
    press_at(DEMO_LEFT_BUTTON, 5, 6);
    gather();
    expect_nothing_injected();
    release_at(DEMO_LEFT_BUTTON, 5, 6);
    press_at(DEMO_RIGHT_BUTTON, 5, 6);
    gather();
    EXPECT_EQ(only_nonzero(demo.fields.density_src), cell_index(64, 5, 6));
    EXPECT_EQ(at(demo.fields.density_src, 5, 6), 100.0f);
}

TEST_F(GatherTest, BothButtonsInjectForceAndDensityIntoTheSameCell) {
    press_at(DEMO_LEFT_BUTTON, 40, 12);
    press_at(DEMO_RIGHT_BUTTON, 40, 12);
    // Two pixels from the middle of an 8 pixel cell stay inside it, so force (2 * 5 = 10) and
    // density must land in the same cell.
    on_mouse_motion(pixel_x(40) + 2, pixel_y(12));
    gather();
    const int k = cell_index(64, 40, 12);
    EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), k);
    EXPECT_EQ(demo.fields.vel_x_src[k], 10.0f);
    EXPECT_EQ(only_nonzero(demo.fields.density_src), k);
    EXPECT_EQ(demo.fields.density_src[k], 100.0f);
}

TEST_F(GatherTest, MiddleButtonAloneInjectsNothing) {
    on_mouse_button(DEMO_MIDDLE_BUTTON, DEMO_BUTTON_PRESSED, 100, 100);
    EXPECT_TRUE(demo.button_down[DEMO_MIDDLE_BUTTON]);
    on_mouse_motion(140, 80);
    gather();
    expect_nothing_injected();
    // The measuring point stays where the press put it, although the pointer has gone on to (140,
    // 80).
    EXPECT_EQ(demo.prev_pointer_x, 100);
    EXPECT_EQ(demo.prev_pointer_y, 100);
}

TEST_F(GatherTest, ClaimSuppressesOnlyTheForce) {
    g_claim = true;
    press_at(DEMO_LEFT_BUTTON, 10, 10);
    press_at(DEMO_RIGHT_BUTTON, 10, 10);
    on_mouse_motion(pixel_x(10) + 3, pixel_y(10) - 3);
    gather();
    EXPECT_EQ(g_log, std::vector<std::string>{"10,10"});
    EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), -1);
    EXPECT_EQ(only_nonzero(demo.fields.vel_y_src), -1);
    EXPECT_EQ(only_nonzero(demo.fields.density_src), cell_index(64, 10, 10));
    // The measuring point advances even though the claim held back the force, so a movement used
    // by the hook is not pushed into the fluid later.
    EXPECT_EQ(demo.prev_pointer_x, pixel_x(10) + 3);
    EXPECT_EQ(demo.prev_pointer_y, pixel_y(10) - 3);
}

// The hook is called with no button down and with cells of the boundary ring or beyond, so an
// implementation must check the indexes before it uses them on a map.
TEST_F(GatherTest, OnPointerSeesEveryCycleWhateverTheButtonsAndTheCell) {
    on_mouse_motion(pixel_x(3), pixel_y(4));
    gather();
    on_mouse_motion(-1, 0);  // column 0, row N+1
    gather();
    EXPECT_EQ(g_log, (std::vector<std::string>{"3,4", "0,65"}));
}

TEST_F(GatherTest, OutsideTheGridNothingIsInjectedAndTheMovementKeepsCounting) {
    struct Case {
        const char* name;
        int x, y;
    } outside[] = {{"top_row", 200, 0},
                   {"left_of_window", -20, 200},
                   {"right_of_window", 530, 200},
                   {"below_window", 200, 600}};
    // Each press puts the measuring point back at (200, 200), which makes the cases independent of
    // the (210, 196) the one before ended on.
    for (const Case& c : outside) {
        SCOPED_TRACE(c.name);
        on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_PRESSED, 200, 200);
        on_mouse_button(DEMO_RIGHT_BUTTON, DEMO_BUTTON_PRESSED, 200, 200);
        on_mouse_motion(c.x, c.y);
        gather();
        expect_nothing_injected();
        EXPECT_EQ(demo.prev_pointer_x, 200);
        EXPECT_EQ(demo.prev_pointer_y, 200);
        // Back inside, the force measures the movement since the last
        // injection inside the grid.
        on_mouse_motion(210, 196);
        gather();
        // From (200, 200) to (210, 196) is 10 right and 4 up, so 50 and 20, in cell (1 + 26, 1 +
        // 39). Had the trip outside moved the measuring point, the case at x = -20 would give 230
        // * 5 = 1150 instead.
        EXPECT_EQ(at(demo.fields.vel_x_src, 27, 40), 50.0f);
        EXPECT_EQ(at(demo.fields.vel_y_src, 27, 40), 20.0f);
        EXPECT_EQ(at(demo.fields.density_src, 27, 40), 100.0f);
        on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_RELEASED, 210, 196);
        on_mouse_button(DEMO_RIGHT_BUTTON, DEMO_BUTTON_RELEASED, 210, 196);
    }
}

TEST_F(GatherTest, ZeroSizeWindowInjectsNothingAndHandsOnTheLastDragCell) {
    on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_PRESSED, 100, 100);
    on_mouse_button(DEMO_RIGHT_BUTTON, DEMO_BUTTON_PRESSED, 100, 100);
    on_mouse_motion(130, 90);
    // Values the pointer could not produce here, so the log shows that they come from the
    // remembered cell. The row of -3 also shows that it is handed on without being limited to the
    // grid.
    demo.last_cell_i = 7;
    demo.last_cell_j = -3;
    // Gives 0 x 512 and then 512 x 0: either side being zero is enough to leave the pointer
    // without a cell.
    for (int w : {0, 512}) {
        demo.window_width = w;
        demo.window_height = 512 - w;
        gather();
        expect_nothing_injected();
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"7,-3", "7,-3"}));
    EXPECT_EQ(demo.prev_pointer_x, 100);
}

TEST_F(GatherTest, ButtonsBeyondTheTableChangeNothing) {
    on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_PRESSED, 50, 60);
    on_mouse_motion(55, 65);
    // A copy of the whole state, taken with the left button down and a movement pending, so that
    // an ignored event which still touched the pointer or the measuring point would show.
    const DemoState before = demo;
    // The button number indexes a table of three, so values just past its end, far past it and
    // below zero must all be turned away. Freeglut reports the mouse wheel as buttons 3 and 4.
    for (int button : {3, 4, 5, 100, -1}) {
        for (int state : {DEMO_BUTTON_PRESSED, DEMO_BUTTON_RELEASED})
            on_mouse_button(button, state, 300, 400);
    }
    EXPECT_TRUE(demo.button_down[DEMO_LEFT_BUTTON]);
    EXPECT_FALSE(demo.button_down[DEMO_MIDDLE_BUTTON]);
    EXPECT_FALSE(demo.button_down[DEMO_RIGHT_BUTTON]);
    EXPECT_EQ(demo.pointer_x, before.pointer_x);
    EXPECT_EQ(demo.pointer_y, before.pointer_y);
    EXPECT_EQ(demo.prev_pointer_x, before.prev_pointer_x);
    EXPECT_EQ(demo.prev_pointer_y, before.prev_pointer_y);
    EXPECT_EQ(demo.dragging, before.dragging);
    EXPECT_EQ(demo.variant, before.variant);
}

// ---- dragging a solid ----

// A 2x2 solid marked in a cell map; move() shifts it and rebuilds the map.
std::vector<int> g_map;
// The lowest column and row of the solid, which covers this cell and the next one each way. They
// may lie outside the grid.
int g_solid_i = 0;
int g_solid_j = 0;

// The map has the layout of the fields, boundary ring included: 66 x 66 entries for N = 64. Cells
// of the solid outside that range are left out, while g_solid_i and g_solid_j keep the true
// position, so a solid dragged off the grid comes back whole.
void rebuild_map() {
    const int N = demo.N;
    g_map.assign(static_cast<size_t>((N + 2) * (N + 2)), 0);
    for (int i = g_solid_i; i < g_solid_i + 2; ++i)
        for (int j = g_solid_j; j < g_solid_j + 2; ++j)
            if (i >= 0 && i <= N + 1 && j >= 0 && j <= N + 1) g_map[cell_index(N, i, j)] = 1;
}

void move_solid(int di, int dj) {
    // Moves by zero are logged too; the tests use them to tell a cycle that drags without movement
    // from one that does not drag.
    g_log.push_back("move " + std::to_string(di) + "," + std::to_string(dj));
    g_solid_i += di;
    g_solid_j += dj;
    rebuild_map();
}

// The hook under test. What drag_solid returns is passed on as the claim, so holding the solid
// also stops the push on the fluid.
bool drag_test_solid(int i, int j) { return drag_solid(i, j, g_map.data(), move_solid); }

class DragTest : public GatherTest {
protected:
    void SetUp() override {
        // The base goes first: it sets demo.N, which rebuild_map sizes the map by, and installs
        // the recording hook, which is then replaced. The frame was given the table's address, so
        // a hook changed after the start still takes effect.
        GatherTest::SetUp();
        variant.on_pointer = drag_test_solid;
        g_solid_i = 10;
        g_solid_j = 10;
        rebuild_map();
    }
};

TEST_F(DragTest, PressOnTheSolidGrabsItWithoutForceOrMove) {
    press_at(DEMO_LEFT_BUTTON, 11, 10);
    gather();
    EXPECT_TRUE(demo.dragging);
    EXPECT_TRUE(g_log.empty());
    // The grab only remembers the cell. The next cycle moves the solid by the difference between
    // its pointer cell and this one.
    EXPECT_EQ(demo.last_cell_i, 11);
    EXPECT_EQ(demo.last_cell_j, 10);
}

TEST_F(DragTest, SweepingOntoTheSolidPushesFluidUntilTheFirstSolidCell) {
    // Column 7 is fluid and the solid begins at column 10. The press alone does not settle the
    // matter: with the button held, each later cycle may still grab when the pointer cell is
    // solid.
    press_at(DEMO_LEFT_BUTTON, 7, 10);
    point_at(8, 10);
    gather();
    EXPECT_EQ(at(demo.fields.vel_x_src, 8, 10), 40.0f);  // 8 pixels * force 5
    EXPECT_FALSE(demo.dragging);
    point_at(10, 10);
    gather();
    EXPECT_TRUE(demo.dragging);
    EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), -1);
}

TEST_F(DragTest, ThreeColumnJumpMovesTheSolidInTheNextCycleAndReleaseStopsIt) {
    press_at(DEMO_LEFT_BUTTON, 10, 11);
    gather();  // grab
    point_at(13, 11);
    gather();  // the pointer cell moved three columns: so does the solid
    EXPECT_EQ(g_log, std::vector<std::string>{"move 3,0"});
    EXPECT_EQ(g_solid_i, 13);
    // The solid now covers columns 13 and 14, so the cell it was grabbed by is fluid again.
    EXPECT_EQ(g_map[cell_index(64, 13, 11)], 1);
    EXPECT_EQ(g_map[cell_index(64, 10, 11)], 0);
    EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), -1);  // still claimed: no force
    gather();                                            // a drag moves (by zero) in every cycle
    EXPECT_EQ(g_log, (std::vector<std::string>{"move 3,0", "move 0,0"}));

    // From (13, 11) to (14, 9) is the move 1,-2. It is still carried out although the button is
    // already up, so the solid ends where the pointer let go.
    point_at(14, 9);
    release_at(DEMO_LEFT_BUTTON, 14, 9);
    gather();  // finds the button up: the last move, then the drag ends
    EXPECT_EQ(g_log.back(), "move 1,-2");
    EXPECT_EQ(g_solid_i, 14);
    EXPECT_EQ(g_solid_j, 8);
    EXPECT_FALSE(demo.dragging);
    const size_t moves = g_log.size();
    // With the drag over, a change of pointer cell reaches the hook but must not move the solid.
    point_at(20, 20);
    gather();
    EXPECT_EQ(g_log.size(), moves);
}

TEST_F(DragTest, TheSolidFollowsThePointerOutsideTheGridWithoutInjecting) {
    press_at(DEMO_RIGHT_BUTTON, 10, 10);
    press_at(DEMO_LEFT_BUTTON, 10, 10);
    gather();
    on_mouse_motion(-1, pixel_y(10));  // column 0
    gather();
    // Column 0 counts as a pointer cell like any other here: 0 - 10 = -10. Leaving the grid stops
    // the injection, not the drag.
    EXPECT_EQ(g_log, std::vector<std::string>{"move -10,0"});
    EXPECT_EQ(g_solid_i, 0);
    expect_nothing_injected();
    point_at(5, 10);
    gather();
    EXPECT_EQ(g_solid_i, 5);
    EXPECT_TRUE(demo.dragging);
    EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), -1);
    // The claim covers the force alone, so the right button goes on pouring once the pointer is
    // back inside.
    EXPECT_EQ(at(demo.fields.density_src, 5, 10), 100.0f);  // density still poured
}

TEST_F(DragTest, ClearDuringADragKeepsTheDragGoing) {
    press_at(DEMO_LEFT_BUTTON, 10, 10);
    gather();
    point_at(12, 10);
    gather();
    // Clearing must not touch the drag or its remembered cell; otherwise the next move would not
    // be the 0,4 from (12, 10) to (12, 14).
    on_key('c', 0, 0);
    EXPECT_TRUE(demo.dragging);
    EXPECT_EQ(demo.last_cell_i, 12);
    EXPECT_EQ(demo.last_cell_j, 10);
    point_at(12, 14);
    gather();
    EXPECT_EQ(g_log.back(), "move 0,4");
    EXPECT_EQ(g_solid_j, 14);
}

TEST_F(DragTest, ZeroSizeWindowHoldsTheSolidStillAndReleaseStillEndsTheDrag) {
    press_at(DEMO_LEFT_BUTTON, 10, 10);
    gather();
    // Without an area the pointer has no cell, and the hook is handed the last one. The difference
    // is then zero, wherever the pointer goes.
    demo.window_width = 0;
    point_at(30, 30);
    gather();
    EXPECT_EQ(g_log, std::vector<std::string>{"move 0,0"});
    EXPECT_TRUE(demo.dragging);
    // The release is taken in by the callback even with a zero width, so the next cycle can end
    // the drag.
    on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_RELEASED, demo.pointer_x, demo.pointer_y);
    gather();
    EXPECT_FALSE(demo.dragging);
    EXPECT_EQ(g_solid_i, 10);
}

// ---- quick clicks ----

TEST_F(GatherTest, ClickBetweenTwoCyclesCountsAsHeldForTheNextCycleOnly) {
    struct Case {
        const char* name;
        int button;
        bool density, force_cell;  // what the next cycle injects
    } cases[] = {{"right", DEMO_RIGHT_BUTTON, true, false},
                 {"left", DEMO_LEFT_BUTTON, false, true},
                 {"middle", DEMO_MIDDLE_BUTTON, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both events arrive before a cycle runs. The button is up again, yet it counts as held
        // until one cycle has seen the press; without that a quick click would be lost.
        press_at(c.button, 20, 30);
        release_at(c.button, 20, 30);
        EXPECT_FALSE(demo.button_down[c.button]);
        EXPECT_TRUE(button_held(c.button));
        g_log.clear();
        gather();
        EXPECT_EQ(g_log, std::vector<std::string>{"20,30"});
        EXPECT_EQ(only_nonzero(demo.fields.density_src), c.density ? cell_index(64, 20, 30) : -1);
        EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), -1);  // a click does not move
        // Gathering uses the click up, so the second cycle below injects nothing.
        EXPECT_FALSE(button_held(c.button));
        gather();
        expect_nothing_injected();
    }
}

// The counterpart of the quick click: this press has already been seen by a cycle, so the release
// must not earn it another one.
TEST_F(GatherTest, ReleaseOfAPressACycleHasSeenEndsItAtOnce) {
    press_at(DEMO_RIGHT_BUTTON, 5, 6);
    gather();
    release_at(DEMO_RIGHT_BUTTON, 5, 6);
    gather();
    expect_nothing_injected();
}

TEST_F(GatherTest, SeveralClicksBetweenTwoCyclesPourOnceAndAPressAfterAClickStaysHeld) {
    // Clicks are not counted: five clicks and a press before one cycle still pour 100, not 600.
    for (int n = 0; n < 5; ++n) {
        press_at(DEMO_RIGHT_BUTTON, 5, 6);
        release_at(DEMO_RIGHT_BUTTON, 5, 6);
    }
    press_at(DEMO_RIGHT_BUTTON, 5, 6);
    gather();
    EXPECT_EQ(at(demo.fields.density_src, 5, 6), 100.0f);
    // The last press has no release, so the button is really down and pours again. The value stays
    // 100 because each cycle zeroes the sources first.
    gather();
    EXPECT_EQ(at(demo.fields.density_src, 5, 6), 100.0f);  // held since
}

// ---- hidden window and pointer leaving ----

TEST_F(GatherTest, OnlyHidingTheWindowForgetsHeldButtons) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*event)();
        bool forgets;
        bool hidden;
    } cases[] = {
        {"hidden", [] { on_window_status(DEMO_WINDOW_HIDDEN); }, true, true},
        {"fully_retained", [] { on_window_status(DEMO_WINDOW_FULLY_RETAINED); }, false, false},
        {"partially_retained", [] { on_window_status(DEMO_WINDOW_PARTIALLY_RETAINED); }, false,
         false},
        {"fully_covered", [] { on_window_status(DEMO_WINDOW_FULLY_COVERED); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves the flag set, so it is cleared by hand before the next one.
        demo.window_hidden = false;
        press_at(DEMO_LEFT_BUTTON, 5, 6);
        press_at(DEMO_RIGHT_BUTTON, 5, 6);
        // This cycle sees both presses, so what follows depends on the held state alone and not on
        // a click still waiting to be counted.
        gather();
        c.event();
        EXPECT_EQ(demo.window_hidden, c.hidden);
        point_at(7, 6);
        gather();
        // Where the buttons are still held, density lands at the new cell and the two columns, 16
        // pixels, give a force there.
        EXPECT_EQ(only_nonzero(demo.fields.density_src), c.forgets ? -1 : cell_index(64, 7, 6));
        EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), c.forgets ? -1 : cell_index(64, 7, 6));
        // The real release arrives later, or never: nothing changes then.
        release_at(DEMO_LEFT_BUTTON, 7, 6);
        release_at(DEMO_RIGHT_BUTTON, 7, 6);
        gather();
        expect_nothing_injected();
    }
    on_window_status(DEMO_WINDOW_FULLY_RETAINED);
    EXPECT_FALSE(demo.window_hidden);
}

TEST_F(DragTest, HidingTheWindowEndsADragAsAReleaseWould) {
    press_at(DEMO_LEFT_BUTTON, 10, 10);
    gather();
    point_at(12, 10);
    // Hiding comes after the pointer moved but before a cycle saw it. The pending move of two
    // columns must still be made before the drag ends.
    on_window_status(DEMO_WINDOW_HIDDEN);
    gather();  // the last move, then the drag ends
    EXPECT_EQ(g_log, std::vector<std::string>{"move 2,0"});
    EXPECT_FALSE(demo.dragging);
    point_at(15, 10);
    gather();
    EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(DragTest, QuickClickOnTheSolidGrabsForOneCycleAndMovesNothing) {
    press_at(DEMO_LEFT_BUTTON, 10, 10);
    release_at(DEMO_LEFT_BUTTON, 10, 10);
    // The click counts as held for this cycle, which is enough to grab. The next cycle finds the
    // button up, makes the last move, here by zero, and lets go.
    gather();
    EXPECT_TRUE(demo.dragging);
    gather();
    EXPECT_EQ(g_log, std::vector<std::string>{"move 0,0"});
    EXPECT_FALSE(demo.dragging);
}

// ---- a press judged where it went down ----

// The left button goes down on one cell and, before any cycle, the pointer
// passes a far cell and stops on another (and may be let go there). The test
// solid covers columns and rows 10 and 11.
struct EarlyMove {
    const char* name;
    int press_i, press_j;
    int to_i, to_j;        // the pointer cell the cycle finds
    bool released;         // let go at (to_i, to_j) before the cycle: a quick click
    bool grabbed;          // what the first cycle makes of it
    int solid_i, solid_j;  // the solid after the second cycle
};
void PrintTo(const EarlyMove& c, std::ostream* os) { *os << c.name; }

class EarlyMoveTest : public DragTest, public ::testing::WithParamInterface<EarlyMove> {};

// The first cycle decides from the press cell and, failing that, from the pointer cell. The second
// moves the solid by the way from the cell it was grabbed by: pressed at (11, 10) and found at
// (15, 12), it moves 4,2, from (10, 10) to (14, 12).
TEST_P(EarlyMoveTest, PressCellDecidesTheGrabAndTheSolidCatchesUp) {
    const EarlyMove& c = GetParam();
    press_at(DEMO_LEFT_BUTTON, c.press_i, c.press_j);
    // A far cell on the way, which must leave no mark: only the press cell and the final pointer
    // cell count.
    point_at(40, 50);
    point_at(c.to_i, c.to_j);
    if (c.released) release_at(DEMO_LEFT_BUTTON, c.to_i, c.to_j);
    gather();
    EXPECT_EQ(demo.dragging, c.grabbed);
    EXPECT_TRUE(g_log.empty()) << "the first cycle moves nothing";
    if (c.grabbed) {
        EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), -1) << "a grab pushes no fluid";
        EXPECT_EQ(only_nonzero(demo.fields.vel_y_src), -1);
    } else {
        // Fluid is pushed at the pointer cell by the movement since the press
        // (none after a release, which restarts the measurement).
        const int dx = c.released ? 0 : pixel_x(c.to_i) - pixel_x(c.press_i);
        // Rows grow upwards and pixels downwards, so the terms are swapped against dx. From row 10
        // to row 13 this is 24 pixels, a force of 120.
        const int dy = c.released ? 0 : pixel_y(c.press_j) - pixel_y(c.to_j);
        EXPECT_EQ(at(demo.fields.vel_x_src, c.to_i, c.to_j), 5.0f * static_cast<float>(dx));
        EXPECT_EQ(at(demo.fields.vel_y_src, c.to_i, c.to_j), 5.0f * static_cast<float>(dy));
    }
    gather();
    EXPECT_EQ(g_solid_i, c.solid_i);
    EXPECT_EQ(g_solid_j, c.solid_j);
    // After a quick click the second cycle makes the catch-up move and ends the drag at once.
    EXPECT_EQ(demo.dragging, c.grabbed && !c.released);
    if (c.grabbed && !c.released) {
        // The pointer is on the cell of the solid it took hold of: the press
        // cell, or the cell swept onto.
        const bool pressed_on_solid =
            c.press_i >= 10 && c.press_i <= 11 && c.press_j >= 10 && c.press_j <= 11;
        const int held_i = pressed_on_solid ? c.press_i : c.to_i;
        const int held_j = pressed_on_solid ? c.press_j : c.to_j;
        // The solid started at 10, so held_i - 10 is the column within it that was gripped. In the
        // first case 15 - 14 and 11 - 10 are both 1.
        EXPECT_EQ(c.to_i - g_solid_i, held_i - 10);
        EXPECT_EQ(c.to_j - g_solid_j, held_j - 10);
        EXPECT_EQ(only_nonzero(demo.fields.vel_x_src), -1);
    }
}

// When the press was on fluid and the pointer is found on the solid, the grip is the pointer cell,
// so there is nothing to catch up and the solid stays at (10, 10). Letting go off the solid still
// carries it along: from (11, 11) to (13, 12) moves it 2,1.
INSTANTIATE_TEST_SUITE_P(
    BeforeTheCycle, EarlyMoveTest,
    ::testing::Values(
        EarlyMove{"on_solid_then_onto_fluid", 11, 10, 15, 12, false, true, 14, 12},
        EarlyMove{"on_solid_then_onto_another_solid_cell", 10, 10, 11, 11, false, true, 11, 11},
        EarlyMove{"on_solid_then_off_the_grid", 10, 11, 0, 30, false, true, 0, 29},
        EarlyMove{"on_solid_then_back_to_it", 10, 10, 10, 10, false, true, 10, 10},
        EarlyMove{"on_fluid_then_onto_solid", 7, 10, 11, 10, false, true, 10, 10},
        EarlyMove{"on_fluid_then_onto_fluid", 7, 10, 7, 13, false, false, 10, 10},
        EarlyMove{"quick_click_on_solid_let_go_on_fluid", 11, 11, 13, 12, true, true, 12, 11},
        EarlyMove{"quick_click_on_fluid_let_go_on_solid", 7, 10, 10, 10, true, true, 10, 10},
        EarlyMove{"quick_click_on_fluid", 7, 10, 8, 14, true, false, 10, 10}),
    [](const ::testing::TestParamInfo<EarlyMove>& info) { return std::string(info.param.name); });

// Only the first cycle after a press looks at the press cell: once a cycle
// has seen the press on fluid, the pointer must reach the solid itself.
TEST_F(DragTest, PressCellCountsOnlyUntilACycleHasSeenThePress) {
    press_at(DEMO_LEFT_BUTTON, 7, 10);
    // The press is judged here, on fluid. From now on the pointer cell alone can start a drag.
    gather();
    g_solid_i = 7;  // the solid comes under the press cell afterwards
    rebuild_map();
    point_at(20, 20);
    gather();
    EXPECT_FALSE(demo.dragging);
    EXPECT_NE(only_nonzero(demo.fields.vel_x_src), -1) << "the fluid is pushed";
}

// A press while the window has no area has no cell: an earlier press cell
// on the solid does not stand in for it.
TEST_F(DragTest, PressWithoutWindowAreaIsJudgedByThePointerCell) {
    // A complete quick click, one cycle to grab and one to let go, leaves a press cell on the
    // solid behind for the next press to be confused by.
    press_at(DEMO_LEFT_BUTTON, 10, 10);
    release_at(DEMO_LEFT_BUTTON, 10, 10);
    gather();
    gather();
    ASSERT_FALSE(demo.dragging);
    demo.window_width = 0;
    on_mouse_button(DEMO_LEFT_BUTTON, DEMO_BUTTON_PRESSED, pixel_x(10), pixel_y(10));
    EXPECT_FALSE(demo.press_has_cell);
    // The area is back before the cycle runs, so the pointer has a cell again and only the press
    // lacks one.
    demo.window_width = 512;
    point_at(20, 20);
    gather();
    EXPECT_FALSE(demo.dragging);
}

// A release and a new press between two cycles of a drag go on with it: the
// solid follows the pointer once, not again from the new press cell.
TEST_F(DragTest, ReleaseAndPressBetweenCyclesOfADragGoOnWithIt) {
    press_at(DEMO_LEFT_BUTTON, 11, 10);
    gather();
    release_at(DEMO_LEFT_BUTTON, 11, 10);
    press_at(DEMO_LEFT_BUTTON, 11, 10);
    point_at(12, 10);
    gather();  // the solid, now at 11, has the new press cell on it
    EXPECT_EQ(g_log, std::vector<std::string>{"move 1,0"});
    // If the new press had started a fresh grab at (11, 10), this cycle would move the solid by
    // another column; the zero move shows that the drag went on from (12, 10).
    gather();
    EXPECT_EQ(g_log, (std::vector<std::string>{"move 1,0", "move 0,0"}));
    EXPECT_EQ(g_solid_i, 11);
    EXPECT_TRUE(demo.dragging);
}

}  // namespace
