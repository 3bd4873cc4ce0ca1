// The state record, field storage, the random source, the emitters, the
// window-free parts of the display cycle and the draw limit.
#include "programs/plumeview/plumeview.h"

#include <cstddef>
#include <cstdio>

#include "fluidcore/fluidcore.h"
#include "programs/plumeview/camera.h"

constinit ViewerState viewer = {};

void set_view_settings() {
    viewer.N = 64;
    viewer.dt = 0.1f;
    viewer.diff = 0.0f;
    viewer.visc = 0.0f;
    viewer.force = 5.0f;
    viewer.source = 100.0f;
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
    return static_cast<int>(viewer.random_state >> 49);
}

void seed_random(unsigned long long seed) { viewer.random_state = seed; }

double random_up_to(float x) {
    // The mask keeps any installed routine within 0..32767.
    const int r = viewer.random_source() & RANDOM_TOP;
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
    if (i < 1 || i > N || j < 1 || j > N) return;
    const int k = cell_index(N, i, j);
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
        camera.pitch_by(-d.dy);
    }
    camera.update();
}

void advance_simulation() {
    if (viewer.plume_on)
        emit_plume(viewer.fields.density_src, viewer.fields.vel_x_src, viewer.fields.vel_y_src,
                   1.0f);
    const FluidSolver solver = default_solver(viewer.N);
    step_velocity(solver, viewer.fields.vel_x, viewer.fields.vel_y, viewer.fields.vel_x_src,
                  viewer.fields.vel_y_src, viewer.visc, viewer.dt);
    step_scalar(solver, viewer.fields.density, viewer.fields.density_src, viewer.fields.vel_x,
                viewer.fields.vel_y, viewer.diff, viewer.dt);
    clear_sources(viewer.fields.density_src, viewer.fields.vel_x_src, viewer.fields.vel_y_src);
}

namespace {

// The lower of two limits, 0 standing for none.
int lower_limit(int a, int b) {
    if (a <= 0) return b > 0 ? b : 0;
    return b > 0 && b < a ? b : a;
}

}  // namespace

void set_view_draw_limit(int viewport_width, int viewport_height, int framebuffer_width,
                         int framebuffer_height) {
    viewer.draw_limit_width = lower_limit(viewport_width, framebuffer_width);
    viewer.draw_limit_height = lower_limit(viewport_height, framebuffer_height);
}

bool view_fits(int width, int height) {
    const bool wide = viewer.draw_limit_width > 0 && width > viewer.draw_limit_width;
    const bool high = viewer.draw_limit_height > 0 && height > viewer.draw_limit_height;
    return !wide && !high;
}

bool note_view_size(int width, int height, bool* too_large) {
    const bool now = !view_fits(width, height);
    if (now == *too_large) return false;
    if (now)
        std::fprintf(stderr,
                     "the window is %d x %d, larger than the %d x %d the GL can draw: it stays "
                     "black until it is smaller\n",
                     width, height, viewer.draw_limit_width, viewer.draw_limit_height);
    *too_large = now;
    return true;
}
