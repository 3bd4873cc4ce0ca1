// plumeview: the fluid on an upright unit square in a 3D scene.
//
// The program's state record and the parts of its cycle that need no
// window: field storage, the pseudo-random source, the two emitters (a
// steady plume rising from near the bottom middle, and charged bursts in a
// random cell), mouse look and camera movement for one cycle, one
// simulation step; the windows' sizes against what the GL can draw are
// judged by the rule of app/app.h, shared with the 2D frame. The key
// bindings are in keys.h; the window and the drawing in shell.h.
// This file's target (plumeview_lib) links fluidcore and app_core only,
// neither of which links GL, GLU, GLUT or X11.
//
// The six fields hold (N + 2)^2 floats each, allocated once at start-up;
// the emitters and clear_sources take fields of that size and never write
// outside them, whatever their random draws. Nothing is allocated per cycle.
#pragma once

#include "app/app.h"
#include "fluidcore/fluidcore.h"

// The grid size of the viewer; the other settings take app.h's defaults.
constexpr int VIEW_N = 64;

// The default pseudo-random routine: integers uniform over 0..32767 from a
// 64-bit linear congruential generator (its state in `viewer`), whose top
// 15 bits are returned.
int next_random();

// Everything the viewer keeps besides the camera and the mouse look.
struct ViewerState {
    // Fixed settings, given their values (VIEW_N and app.h's defaults) by
    // set_view_settings().
    int N = 0;
    float dt = 0.0f;
    float diff = 0.0f;
    float visc = 0.0f;
    float force = 0.0f;
    float source = 0.0f;

    // The six fields; null until allocated and again after release.
    FluidFields fields;

    bool show_velocity = false;  // velocity segments instead of density
    bool mouse_look_on = false;  // the pointer turns and pitches the camera
    bool plume_on = false;       // the plume emits every cycle
    int burst_charge = 0;        // amount of the next burst: e presses since the last

    // The emitters' pseudo-random source, integers over 0..32767 (tests may
    // put in their own routine), and the state of the default generator.
    int (*random_source)() = next_random;
    unsigned long long random_state = 0;

    // GLUT's ids of the first window, current again after game mode ends,
    // and of the full-screen window while game mode is on; 0 before either
    // exists. Only the shell uses them.
    int main_window = 0;
    int game_window = 0;

    // The largest window the GL draws (app.h; 0: no limit), and whether
    // each window is past it (note_window_size), so that no frame is drawn
    // into it.
    DrawLimit draw_limit = {0, 0};
    bool main_too_large = false;
    bool game_too_large = false;
};

// As its member initialisers give it at start: no settings, no fields,
// every flag off, the default random source.
extern ViewerState viewer;

void set_view_settings();

// Requests all six fields, then tests them; on any failure writes
// "cannot allocate data" to standard error and returns false (nothing is
// freed then: the caller ends the process).
bool allocate_view_fields();
// Every cell of all six fields to 0.
void clear_view_fields();
// Frees the fields that are not null and sets them to null.
void release_view_fields();

// The largest integer of the random source.
constexpr int RANDOM_TOP = 32767;
// The default generator's state to `seed`.
void seed_random(unsigned long long seed);

// The single-precision constant nearest to 1/32767 (32769 * 2^-30).
constexpr float RANDOM_SCALE = 32769.0f / 1073741824.0f;
// (r * x) * RANDOM_SCALE with r the next random integer, in double
// precision, where it is exact for the amounts used here: the result lies in
// [0, x) for x > 0, so truncating it never gives x itself.
double random_up_to(float x);

// Zeroes the three source fields, then puts a vertical source of
// 2 * force * amount and a density source of 0.2 * source * amount into one
// cell of row 2, column N/2 + 2 plus 0..3 at random. Nothing for N < 2.
void emit_plume(float* density_src, float* vel_x_src, float* vel_y_src, float amount);
// Zeroes the three source fields, then into a random cell (column 1..N-1,
// row draw 0..N-1; row 0 means no burst) puts velocity sources uniform in
// [-5, 5) * force * amount and a density source of source * amount.
void emit_burst(float* density_src, float* vel_x_src, float* vel_y_src, float amount);
// Every cell of the three fields to 0.
void clear_sources(float* density_src, float* vel_x_src, float* vel_y_src);

// The first part of a cycle: when mouse look is on, the pointer's movement
// turns and pitches the camera (pointer down looks down); then the camera
// steps its active axes.
void steer_camera();
// The last part of a cycle: the plume if on, one velocity step and one
// density step with the default solver, then the sources cleared.
void advance_simulation();
