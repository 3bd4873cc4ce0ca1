// The state record, field storage, the random source, the emitters, the
// window-free parts of the display cycle.
#include "programs/plumeview/plumeview.h"

#include <cstddef>
#include <cstdio>

#include "fluidcore/fluidcore.h"
#include "programs/plumeview/camera.h"

constinit ViewerState viewer = {};

// Must run before allocate_view_fields, which takes its size from viewer.N, still 0 until then.
void set_view_settings() {
    viewer.N = VIEW_N;
    viewer.dt = APP_DEFAULT_DT;
    viewer.diff = APP_DEFAULT_DIFF;
    viewer.visc = APP_DEFAULT_VISC;
    viewer.force = APP_DEFAULT_FORCE;
    viewer.source = APP_DEFAULT_SOURCE;
}

bool allocate_view_fields() {
    // The solver's relaxation workspace, once the six fields are there; a
    // failure counts like a field's.
    if (!allocate_fluid_fields(viewer.N, &viewer.fields) || !fluid_reserve(viewer.N)) {
        std::fputs("cannot allocate data\n", stderr);
        return false;
    }
    return true;
}

void clear_view_fields() { clear_fluid_fields(viewer.N, &viewer.fields); }

void release_view_fields() {
    free_fluid_fields(&viewer.fields);
    fluid_release();
}

// Knuth's MMIX multiplier and increment; the top bits of such a generator
// have the full period, the low ones do not, so the top 15 are used.
int next_random() {
    viewer.random_state = viewer.random_state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The product and sum wrap modulo 2^64, and the shift leaves 64 - 49 = 15 bits. From state 0
    // the first result is 2562.
    return static_cast<int>(viewer.random_state >> 49);
}

void seed_random(unsigned long long seed) { viewer.random_state = seed; }

double random_up_to(float x) {
    // The mask keeps any installed routine within 0..32767.
    const int r = viewer.random_source() & RANDOM_TOP;
    // 32767 * 32769 is 2^30 - 1, so the highest draw with x = 4 gives 4 * (1 - 2^-30), which
    // truncates to 3.
    return static_cast<double>(r) * static_cast<double>(x) * static_cast<double>(RANDOM_SCALE);
}

void clear_sources(float* density_src, float* vel_x_src, float* vel_y_src) {
    clear_field(viewer.N, density_src);
    clear_field(viewer.N, vel_x_src);
    clear_field(viewer.N, vel_y_src);
}

void emit_plume(float* density_src, float* vel_x_src, float* vel_y_src, float amount) {
    clear_sources(density_src, vel_x_src, vel_y_src);
    const int N = viewer.N;
    // With N = 64 the column is 34 to 37. On a small grid the draw can pass N, and the test below
    // then leaves the sources at zero.
    const int c = static_cast<int>(random_up_to(4.0f)) + N / 2 + 2;
    if (c < 1 || c > N || N < 2) return;
    const int k = cell_index(N, c, 2);
    vel_x_src[k] = 0.0f;
    vel_y_src[k] = 2.0f * viewer.force * amount;
    density_src[k] = 0.2f * viewer.source * amount;
}

void emit_burst(float* density_src, float* vel_x_src, float* vel_y_src, float amount) {
    clear_sources(density_src, vel_x_src, vel_y_src);
    const int N = viewer.N;
    const int i = static_cast<int>(random_up_to(static_cast<float>(N - 1))) + 1;
    const int j = static_cast<int>(random_up_to(static_cast<float>(N)));
    // With N = 64, i is 1 to 63 and j is 0 to 63. A draw of j = 0 returns before the two push
    // draws, so the number of random values used varies between calls.
    if (i < 1 || i > N || j < 1 || j > N) return;
    const int k = cell_index(N, i, j);
    // Draw 0 gives -5 and the middle of the range about 0, so the push can go either way along
    // each axis.
    const double push_x = (random_up_to(10.0f) - 5.0) * viewer.force * amount;
    vel_x_src[k] = static_cast<float>(push_x);
    const double push_y = (random_up_to(10.0f) - 5.0) * viewer.force * amount;
    vel_y_src[k] = static_cast<float>(push_y);
    density_src[k] = viewer.source * amount;
}

void steer_camera() {
    if (viewer.mouse_look_on) {
        const PixelDelta d = mouse_look.poll();
        camera.turn_by(d.dx);
        // Screen y grows downward, hence the sign: 3 pixels down becomes pitch_by(-3), which
        // lowers the pitch by 0.03.
        camera.pitch_by(-d.dy);
    }
    camera.update();
}

void advance_simulation() {
    // emit_plume clears the sources before writing, so with the plume on its cell is the only one
    // feeding this step.
    if (viewer.plume_on)
        emit_plume(viewer.fields.density_src, viewer.fields.vel_x_src, viewer.fields.vel_y_src,
                   1.0f);
    const FluidSolver solver = default_solver(viewer.N);
    step_velocity(solver, viewer.fields.vel_x, viewer.fields.vel_y, viewer.fields.vel_x_src,
                  viewer.fields.vel_y_src, viewer.visc, viewer.dt);
    // Runs after step_velocity because it takes the velocity fields that step has just worked on.
    step_scalar(solver, viewer.fields.density, viewer.fields.density_src, viewer.fields.vel_x,
                viewer.fields.vel_y, viewer.diff, viewer.dt);
    // Without this, a burst put in by a key press would feed every later step while the plume is
    // off, instead of one.
    clear_sources(viewer.fields.density_src, viewer.fields.vel_x_src, viewer.fields.vel_y_src);
}
