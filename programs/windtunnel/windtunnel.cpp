// The wind, the dye emitters, the density report, the overlay colours and the hook table that puts windtunnel on the
// 2D frame.
#include <cstdio>
#include <cstdlib>

#include "programs/windtunnel/windtunnel.h"

void apply_tunnel_forcing(float* density_src, float* vel_x_src, float* /*vel_y_src*/) {
    const int N = demo.N;
    for (int j = 1; j <= N; ++j) {
        for (int i = 1; i <= 2; ++i) {
            const int c = cell_index(N, i, j);
            vel_x_src[c] = vel_x_src[c] + TUNNEL_ACCEL;
        }
    }
    // Three emitters three rows apart around mid-height; for a grid smaller
    // than 8 the lowest rows do not exist and their emitters are skipped.
    for (int k = N / 2 - 4; k < N / 2 + 4; k += 3) {
        if (k < 0 || k > N + 1) continue;
        density_src[cell_index(N, 1, k)] = demo.source * EMITTER_SHARE;
    }
    // The mouse force measures the pointer's movement during one cycle.
    demo.prev_pointer_x = demo.pointer_x;
    demo.prev_pointer_y = demo.pointer_y;
}

double sum_fluid_cells(const float* x) { return interior_sum(demo.N, x, tunnel.obstacle_map); }

void step_density_reported(const FluidSolver& solver, float* x, float* x_src, const float* u,
                           const float* v, float diff, float dt) {
    accumulate_source(solver.N, x, x_src, dt);
    const float sum_dens1 = static_cast<float>(sum_fluid_cells(x));
    carry_scalar(solver, x, x_src, u, v, diff, dt, dt);
    const double sum_dens2 = sum_fluid_cells(x);
    std::printf("sum_dens1=%f, sum_dens2=%f\n", static_cast<double>(sum_dens1), sum_dens2);
    // A reader on a pipe sees every cycle's line as it happens.
    std::fflush(stdout);
}

bool allocate_obstacle_map() {
    const int N = demo.N;
    tunnel.obstacle_map = allocate_cell_map(N);
    tunnel.edge_rules = static_cast<FluidCellRule*>(
        std::malloc(3 * static_cast<std::size_t>(edge_rule_capacity(N)) * sizeof(FluidCellRule)));
    return tunnel.obstacle_map != nullptr && tunnel.edge_rules != nullptr;
}

void release_obstacle_map() {
    // The map leaves the record before it goes.
    if (demo.solver.fluid_map == tunnel.obstacle_map) demo.solver.fluid_map = nullptr;
    free_cell_map(tunnel.obstacle_map);
    std::free(tunnel.edge_rules);
    tunnel.edge_rules = nullptr;
    tunnel.rule = FluidRule{};
}

void install_obstacle_solver() {
    demo.solver = {demo.N, nullptr, advect_field, project_velocity, &tunnel.rule,
                   tunnel.obstacle_map};
    set_obstacle_geometry();
}

// Faint yellow over the inside, faint cyan over the outline.
bool obstacle_overlay(int i, int j, Rgba* colour) {
    if (tunnel.obstacle_map == nullptr) return false;
    switch (tunnel.obstacle_map[cell_index(demo.N, i, j)]) {
        case CELL_INNER: *colour = {1.0f, 1.0f, 0.0f, 0.3f}; return true;
        case CELL_EDGE: *colour = {0.0f, 1.0f, 1.0f, 0.3f}; return true;
        default: return false;
    }
}

const DemoVariant WINDTUNNEL_VARIANT = {
    .default_n = 128,
    .allocate_extra = allocate_obstacle_map,
    .release_extra = release_obstacle_map,
    .prepare = install_obstacle_solver,
    .after_clear = rebuild_obstacle_map,
    .on_pointer = drag_obstacle,
    .before_step = apply_tunnel_forcing,
    .scalar_step = step_density_reported,
    .overlay_colour = obstacle_overlay,
};
