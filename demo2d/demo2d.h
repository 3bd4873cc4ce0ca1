// demo2d: the frame shared by the three 2D programs (heatflow, dragblock,
// windtunnel).
//
// One process-wide DemoState (`demo`) holds the settings, the solver record,
// the six simulation fields, window and pointer state and the drag state.
// Each program describes itself with one constant DemoVariant table and its
// main is a single call of run_demo. The frame calls the table's hooks at
// fixed points: when defaults are taken, during allocation and release, once
// before the first clear (prepare), after every clear, once after start-up,
// once per cycle with the pointer cell (on_pointer), before the velocity step
// (before_step), as the scalar step, and for colours while drawing.
//
// This header is the frame's logic (target demo2d_core), in one section per
// file: the state record and default hooks (state.cpp), settings and console
// texts (settings.cpp), field storage (fields.cpp), the simulation's start
// and cycle (cycle.cpp), input and the drag rule (input.cpp), and what the
// logic knows of the window, its size against what the GL can draw among it
// (window_state.cpp). What it shares with the viewer (the settings'
// defaults, the colours, the standard descriptors, the draw limit) is
// app/app.h. It makes no GLUT or GL call
// and links neither, so tests drive it without a window; GLUT's numbers it
// compares with are named here and checked against GLUT in window.cpp. The
// window and the drawing (target demo2d, with run_demo) are in
// demo2d/window.h. Everything is single-threaded: GLUT runs all callbacks on
// one thread.
#pragma once

#include "app/app.h"
#include "fluidcore/fluidcore.h"

// Default hooks: what a program that does not fill a slot gets.
void hook_nothing();
bool hook_allocate_nothing();
bool hook_pointer_unclaimed(int i, int j);
void hook_before_step_nothing(float* density_src, float* vel_x_src, float* vel_y_src);
Rgb grey_vertex_colour(int i, int j, float d);
bool no_overlay(int i, int j, Rgba* colour);

typedef void (*ScalarStep)(const FluidSolver& solver, float* x, float* x_src, const float* u,
                           const float* v, float diff, float dt);

// A program's hook table. Fill it with designated initialisers in this order;
// slots left out keep the defaults shown.
struct DemoVariant {
    int default_n;                                              // N without arguments
    void (*on_defaults)() = hook_nothing;                       // after the common defaults
    const char* extra_help_line = "";                           // between the 'c' and 'q' lines
    bool velocity_shown_at_start = false;                       // initial show_velocity
    bool (*allocate_extra)() = hook_allocate_nothing;           // false if any failed
    void (*release_extra)() = hook_nothing;                     // after the six fields are freed
    void (*prepare)() = hook_nothing;                           // before the first clear
    void (*after_clear)() = hook_nothing;                       // after the six fields are zeroed
    void (*after_start)() = hook_nothing;                       // once, after the first clear
    bool (*on_pointer)(int i, int j) = hook_pointer_unclaimed;  // true: press claimed
    void (*before_step)(float* density_src, float* vel_x_src,
                        float* vel_y_src) = hook_before_step_nothing;
    ScalarStep scalar_step = step_scalar;
    Rgb (*vertex_colour)(int i, int j, float d) = grey_vertex_colour;
    bool (*overlay_colour)(int i, int j, Rgba* colour) = no_overlay;  // true: draw *colour
    Rgba velocity_colour = {0.7f, 0.0f, 0.0f, 0.2f};
};

// Width and height of the window when it opens.
constexpr int DEMO_WINDOW_SIZE = 512;

// GLUT's numbers for what the callbacks below are told, named here so the
// logic needs no GLUT header (window.cpp checks each against GLUT's).
// Mouse buttons: the frame keeps state for the first DEMO_BUTTONS of them.
constexpr int DEMO_LEFT_BUTTON = 0;    // GLUT_LEFT_BUTTON
constexpr int DEMO_MIDDLE_BUTTON = 1;  // GLUT_MIDDLE_BUTTON
constexpr int DEMO_RIGHT_BUTTON = 2;   // GLUT_RIGHT_BUTTON
constexpr int DEMO_BUTTONS = 3;
// Button states.
constexpr int DEMO_BUTTON_PRESSED = 0;   // GLUT_DOWN
constexpr int DEMO_BUTTON_RELEASED = 1;  // GLUT_UP
// Window statuses.
constexpr int DEMO_WINDOW_HIDDEN = 0;              // GLUT_HIDDEN
constexpr int DEMO_WINDOW_FULLY_RETAINED = 1;      // GLUT_FULLY_RETAINED
constexpr int DEMO_WINDOW_PARTIALLY_RETAINED = 2;  // GLUT_PARTIALLY_RETAINED
constexpr int DEMO_WINDOW_FULLY_COVERED = 3;       // GLUT_FULLY_COVERED

struct DemoState {
    int N;
    float dt;
    float diff;
    float visc;
    float force;
    float source;
    FluidSolver solver;
    FluidFields fields;  // the six simulation fields
    bool show_velocity;
    int window_width, window_height;
    int window_id;
    bool button_down[DEMO_BUTTONS];      // by button number: left, middle, right
    bool button_seen[DEMO_BUTTONS];      // a cycle has seen the button held since its press
    bool button_clicked[DEMO_BUTTONS];   // pressed and released before any cycle saw it
    int pointer_x, pointer_y;            // window pixels, origin top left, y down
    int prev_pointer_x, prev_pointer_y;  // pointer at the previous injection
    int press_cell_i, press_cell_j;      // pointer cell where the left button last went down
    bool press_has_cell;                 // false: the window had no area at that press
    bool dragging;                       // a solid is being dragged
    int last_cell_i, last_cell_j;        // the cell a drag measures the pointer from: the
                                         // previous cycle's, or the press cell of its grab
    bool window_hidden;                  // unmapped or iconified: no cycles run
    // The largest window the GL draws (app.h; 0: no limit), and whether the
    // window is past it: then no frame is drawn.
    DrawLimit draw_limit;
    bool window_too_large;
    const DemoVariant* variant;
};

// The frame's one state record, zero at start (state.cpp, with the default
// hooks).
extern DemoState demo;

// ---- Settings and console texts (settings.cpp) ----

// True for a grid size the frame accepts: 1 <= n <= FLUID_MAX_N, so every
// index fits an int and (n+2)^2 floats fit an allocation size.
bool grid_size_allowed(long n);
// Settings from the argument count left after glutInit: 1 takes the defaults
// (and writes the settings line), 7 reads the six numbers. Any other count, or
// an N outside 1..FLUID_MAX_N, writes the usage text and returns false.
bool take_settings(int argc, char** argv);
// The help text on standard output, with the variant's extra line.
void write_help_text();
// take_settings, write_help_text and start_simulation in turn; ends the
// process with status 1 when settings or allocation fail. run_demo's start-up
// between glutInit and the window.
void start_from_command_line(int argc, char** argv);

// ---- Field storage (fields.cpp) ----

// The six fields and the program's arrays (allocate_extra); false, with the
// message written, if any allocation failed.
bool allocate_fields();
// Zeroes the six fields, then after_clear.
void clear_fields();
// Frees the six fields (never allocated ones too), then release_extra.
void release_fields();

// Storage for a program's own arrays, the size of the frame's fields, is
// fluidcore's allocate_field, allocate_cell_map, free_field and
// free_cell_map.

// ---- The simulation's start and cycle (cycle.cpp) ----

// show_velocity, allocation, solver record and prepare, first clear,
// after_start. False if allocation failed (the message is written).
bool start_simulation();
// One simulation cycle: gather input, before_step, velocity step, scalar step.
void simulate_cycle();

// ---- Input and the drag rule (input.cpp) ----

// A press and release that both fall between two cycles count as held for
// the next cycle, and only for that one; a press a cycle has seen ends with
// its release. A left press also records the pointer's cell at that moment
// (press_cell_i, press_cell_j), which drag_solid judges the press by. Mouse
// buttons other than 0..DEMO_BUTTONS-1 (wheel steps) are ignored entirely.
void on_mouse_button(int button, int state, int x, int y);
void on_mouse_motion(int x, int y);
void on_key(unsigned char key, int x, int y);
// Whether a cycle counts the button (0..DEMO_BUTTONS-1) as held: down, or
// clicked since the last cycle. gather_input and drag_solid go by this.
bool button_held(int button);
// Forgets the buttons held, as if each had been released (on_window_status).
void forget_held_buttons();
// Zeroes d, u, v and writes this cycle's injection at the pointer cell.
void gather_input(float* d, float* u, float* v);
// The pointer's grid cell, not limited to the grid (it may lie outside 1..N;
// it is only kept within +-2^24 so the integer conversion stays defined);
// false (and no cell) while the window has no area. With no area gather_input
// hands on_pointer the last drag cell (last_cell_i, last_cell_j) and injects
// nothing.
bool pointer_cell(int* i, int* j);
// Ready-made on_pointer body for a solid marked (> 0) in map, moved by move:
// true (the press is claimed, no force) while the solid is grabbed. A drag
// moves the solid in every cycle by the change of the pointer cell since the
// previous cycle, and ends in the first cycle that finds the left button up
// (after that cycle's move). A grab happens in a cycle with the left button
// held and either the pointer cell on the solid, or, in the first cycle that
// sees a press, the press cell on the solid, wherever the pointer has gone
// since: the grab is then taken at the press cell, so the next cycle moves
// the solid by the pointer's cells since the press, as if a cycle had come
// between the press and the moves. A release and a new press between two
// cycles of a drag go on with the drag.
bool drag_solid(int i, int j, const int* map, void (*move)(int di, int dj));

// ---- What the logic knows of the window (window_state.cpp) ----

// The reshape callback: records the window's new size, which the pointer
// mapping uses at once and the view set-up at the next frame, and whether
// the window is too large to draw: past demo.draw_limit (0, none, until the
// window exists) the frame draws none, the window stays black and the
// cycles go on. The first size past the limit writes one line on standard
// error saying so (note_window_size); the next one comes only after the
// window has fitted again.
void on_reshape(int width, int height);
// A release that happens while the window is hidden never reaches the
// program, so hiding forgets the buttons held (a drag then ends as on a
// release). The pointer leaving the window forgets nothing: X keeps sending
// a held button's motion and release to the window, and a drag follows the
// pointer outside. The status also records whether the window is hidden;
// the window file stops and resumes the cycles by it.
void on_window_status(int status);
