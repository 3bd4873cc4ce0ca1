// Settings, field storage, the random source, the emitters and the
// window-free parts of the display cycle.
#include "programs/plumeview/plumeview.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "programs/plumeview/camera.h"

// Zero until start-up sets them.
int N = 0;
float dt = 0.0f;
float diff = 0.0f;
float visc = 0.0f;
float force = 0.0f;
float source = 0.0f;

void set_view_settings() {
    N = 64;
    dt = 0.1f;
    diff = 0.0f;
    visc = 0.0f;
    force = 5.0f;
    source = 100.0f;
}

float* vel_x = nullptr;
float* vel_y = nullptr;
float* vel_x_src = nullptr;
float* vel_y_src = nullptr;
float* density = nullptr;
float* density_src = nullptr;

int show_velocity = 0;
int mouse_look_on = 0;
bool plume_on = false;
int burst_charge = 0;

static std::size_t field_cells() {
    const std::size_t side = static_cast<std::size_t>(N) + 2;
    return side * side;
}

static void zero_field(float* x) {
    const std::size_t cells = field_cells();
    for (std::size_t k = 0; k < cells; k++) x[k] = 0.0f;
}

bool allocate_view_fields() {
    const std::size_t bytes = field_cells() * sizeof(float);
    vel_x = static_cast<float*>(std::malloc(bytes));
    vel_y = static_cast<float*>(std::malloc(bytes));
    vel_x_src = static_cast<float*>(std::malloc(bytes));
    vel_y_src = static_cast<float*>(std::malloc(bytes));
    density = static_cast<float*>(std::malloc(bytes));
    density_src = static_cast<float*>(std::malloc(bytes));
    if (!vel_x || !vel_y || !vel_x_src || !vel_y_src || !density || !density_src) {
        std::fputs("cannot allocate data\n", stderr);
        return false;
    }
    return true;
}

void clear_view_fields() {
    for (float* x : {vel_x, vel_y, vel_x_src, vel_y_src, density, density_src})
        if (x != nullptr) zero_field(x);
}

static void release_field(float*& x) {
    if (x != nullptr) std::free(x);
    x = nullptr;
}

void release_view_fields() {
    release_field(vel_x);
    release_field(vel_y);
    release_field(vel_x_src);
    release_field(vel_y_src);
    release_field(density);
    release_field(density_src);
}

// Knuth's MMIX multiplier and increment; the top bits of such a generator
// have the full period, the low ones do not, so the top 15 are used.
static unsigned long long random_state = 0;

int next_random() {
    random_state = random_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>(random_state >> 49);
}

void seed_random(unsigned long long seed) { random_state = seed; }

int (*random_source)() = next_random;

double random_up_to(float x) {
    // The mask keeps any installed routine within 0..32767.
    const int r = random_source() & RANDOM_TOP;
    return static_cast<double>(r) * static_cast<double>(x) * static_cast<double>(RANDOM_SCALE);
}

void clear_sources(float* density_src, float* vel_x_src, float* vel_y_src) {
    zero_field(density_src);
    zero_field(vel_x_src);
    zero_field(vel_y_src);
}

void emit_plume(float* density_src, float* vel_x_src, float* vel_y_src, float amount) {
    clear_sources(density_src, vel_x_src, vel_y_src);
    const int c = static_cast<int>(random_up_to(4.0f)) + N / 2 + 2;
    if (c < 1 || c > N || N < 2) return;
    const int k = cell_index(N, c, 2);
    vel_x_src[k] = 0.0f;
    vel_y_src[k] = 2.0f * force * amount;
    density_src[k] = 0.2f * source * amount;
}

void emit_burst(float* density_src, float* vel_x_src, float* vel_y_src, float amount) {
    clear_sources(density_src, vel_x_src, vel_y_src);
    const int i = static_cast<int>(random_up_to(static_cast<float>(N - 1))) + 1;
    const int j = static_cast<int>(random_up_to(static_cast<float>(N)));
    if (i < 1 || i > N || j < 1 || j > N) return;
    const int k = cell_index(N, i, j);
    const double push_x = (random_up_to(10.0f) - 5.0) * force * amount;
    vel_x_src[k] = static_cast<float>(push_x);
    const double push_y = (random_up_to(10.0f) - 5.0) * force * amount;
    vel_y_src[k] = static_cast<float>(push_y);
    density_src[k] = source * amount;
}

void steer_camera() {
    if (mouse_look_on == 1) {
        const PixelDelta d = mouse_look.poll();
        camera.turn_by(d.dx);
        camera.pitch_by(-d.dy);
    }
    camera.update();
}

void advance_simulation() {
    if (plume_on) emit_plume(density_src, vel_x_src, vel_y_src, 1.0f);
    const FluidSolver solver = default_solver(N);
    step_velocity(solver, vel_x, vel_y, vel_x_src, vel_y_src, visc, dt);
    step_scalar(solver, density, density_src, vel_x, vel_y, diff, dt);
    clear_sources(density_src, vel_x_src, vel_y_src);
}
