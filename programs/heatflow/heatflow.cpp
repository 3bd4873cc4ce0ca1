/*
 * Couples a temperature field to the flow through the frame's hooks. Before a step, heat_and_lift
 * writes the heat source and turns the present temperature into vertical velocity source. The
 * scalar step then carries the density and the temperature along the velocity it is given and
 * prints their totals. The temperature arrays live in heat, because the frame passes only its own
 * fields to the hooks.
 */
#include "programs/heatflow/heatflow.h"

#include <cstddef>
#include <cstdio>

HeatState heat = {};

double field_sum(const float* x) { return interior_sum(demo.N, x, nullptr); }

void set_heat_rows(float* temperature_src) {
    const int N = demo.N;
    // The scalar step uses this array as scratch, so what it left there must go before the new
    // source is set.
    clear_field(N, temperature_src);
    for (int i = 2; i <= N - 1; ++i) {
        temperature_src[cell_index(N, i, 2)] = 1.0f;
        temperature_src[cell_index(N, i, N - 1)] = -1.0f;
    }
}

void add_buoyancy(const float* temperature, float* vel_y_src) {
    const int N = demo.N;
    // Rows 1..N-1 keep every vertical neighbour inside the grid, and the
    // left neighbour of column 0, one element back, is (N+1, j-1) with j >= 1.
    for (int i = 0; i <= N; ++i)
        for (int j = 1; j <= N - 1; ++j) {
            // Neighbours in a row are 1 apart and rows N + 2 apart: for N = 64, cell (0, 1) is 66
            // and its left neighbour 65 is (65, 0).
            const int k = cell_index(N, i, j);
            const float mean = 0.25f * (temperature[k - 1] + temperature[k + 1] +
                                        temperature[k - (N + 2)] + temperature[k + (N + 2)]);
            // A lone cell at 1 among zeros gains 0.21, and each of its four neighbours loses
            // 0.0525. A uniform field adds nothing.
            vel_y_src[k] += BUOYANCY * (temperature[k] - mean);
        }
}

// Negative i - j works too, since -13 % 13 is 0 in C++; cells (1, 12) and (1, 14) are both set.
void seed_lattice(float* density) {
    const int N = demo.N;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
            if ((i + j) % LATTICE_PERIOD == 0 || (i - j) % LATTICE_PERIOD == 0)
                density[cell_index(N, i, j)] = 1.0f;
}

void step_density_and_temperature(const FluidSolver& solver, float* density, float* density_src,
                                  float* temperature, float* temperature_src, const float* vel_x,
                                  const float* vel_y, float diff, float dt) {
    const int N = solver.N;

    accumulate_source(N, density, density_src, dt);
    // Taken after the source and before the carry, so the gap between the two printed sums is what
    // diffusion, advection and their boundaries changed.
    const float sumd1 = static_cast<float>(field_sum(density));
    carry_scalar(solver, density, density_src, vel_x, vel_y, diff, dt, dt);
    std::printf("sumd1=%f, sumd2=%f, ", sumd1, field_sum(density));

    accumulate_source(N, temperature, temperature_src, dt);
    const float sumt1 = static_cast<float>(field_sum(temperature));
    // Only the diffusion gets the longer step: with dt = 0.1 it runs over 10 while the advection
    // keeps 0.1.
    const float temp_dt = TEMP_DT_SCALE * dt;
    carry_scalar(solver, temperature, temperature_src, vel_x, vel_y, heat.temp_diff, temp_dt, dt);
    std::printf("sumt1=%f, sumt2=%f\n", sumt1, field_sum(temperature));
    // One line per cycle; a reader at the other end of a pipe sees it at once.
    std::fflush(stdout);
}

void take_temp_diff_default() { heat.temp_diff = TEMP_DIFF_DEFAULT; }

bool allocate_temperature() {
    heat.temperature = allocate_field(demo.N);
    heat.temperature_src = allocate_field(demo.N);
    // If just one allocation succeeds, its pointer stays in heat for release_temperature.
    return heat.temperature != nullptr && heat.temperature_src != nullptr;
}

void release_temperature() {
    free_field(heat.temperature);
    free_field(heat.temperature_src);
}

void clear_temperature() {
    clear_field(demo.N, heat.temperature);
    clear_field(demo.N, heat.temperature_src);
}

void seed_start_lattice() { seed_lattice(demo.fields.density); }

void heat_and_lift(float* /*density_src*/, float* /*vel_x_src*/, float* vel_y_src) {
    set_heat_rows(heat.temperature_src);
    add_buoyancy(heat.temperature, vel_y_src);
}

void heatflow_scalar_step(const FluidSolver& solver, float* x, float* x_src, const float* u,
                          const float* v, float diff, float dt) {
    // The frame's x and x_src are the density pair here.
    step_density_and_temperature(solver, x, x_src, heat.temperature, heat.temperature_src, u, v,
                                 diff, dt);
}

Rgb temperature_tint(int i, int j, float d) {
    const float t = heat.temperature[cell_index(demo.N, i, j)];
    // With d = 0.8 and t = 0.5 this gives (1.2, 0.8, 0.4); nothing is clamped here.
    return {d * (1.0f + t), d, d * (1.0f - t)};
}

const DemoVariant HEATFLOW_VARIANT = {
    .default_n = 64,
    .on_defaults = take_temp_diff_default,
    .velocity_shown_at_start = true,
    .allocate_extra = allocate_temperature,
    .release_extra = release_temperature,
    .after_clear = clear_temperature,
    .after_start = seed_start_lattice,
    .before_step = heat_and_lift,
    .scalar_step = heatflow_scalar_step,
    .vertex_colour = temperature_tint,
    .velocity_colour = {0.0f, 0.7f, 0.0f, 0.2f},
};
