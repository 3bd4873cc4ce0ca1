// Smoke past a disc: a burner on the floor of a closed box pushes smoke up
// into a solid disc, round which it has to flow; after a fixed number of
// cycles the program prints how much smoke the fluid holds, how much of it
// has got above the disc, and how fast the fluid moves. A complete program
// over fluidcore; CMakeLists.txt beside it builds it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "fluidcore/fluidcore.h"

constexpr int N = 256;

// The disc as a cell map (0 fluid, 1 solid) and the boundary rule built from
// it. The solver's routines reach them here: a routine gets only N and its
// fields.
static std::vector<int> disc_map(field_cells(N), 0);
static FluidRule disc_rule = {};

static void disc_boundary(int n, BoundaryMode mode, float* x) { apply_rule(disc_rule, n, mode, x); }
static void disc_advect(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                        const float* u, const float* v, float dt) {
    advect_masked_field(solver, mode, d, d0, u, v, dt, disc_map.data());
}
static void disc_project(const FluidSolver& solver, float* u, float* v, float* p, float* div) {
    project_masked_velocity(solver, u, v, p, div, disc_map.data());
}

int main() {
    const int cycles = 120;
    const float dt = 0.1f, visc = 0.0f, diff = 0.0f;
    const int cx = N / 2, cy = N / 2, radius = N / 8;  // the disc, in cells
    std::vector<float> u(field_cells(N)), v(field_cells(N)), u_src(field_cells(N)),
        v_src(field_cells(N)), smoke(field_cells(N)), smoke_src(field_cells(N));

    // The relaxation's workspace (one allocation), as in rising_dye.
    if (!fluid_reserve(N)) {
        std::fprintf(stderr, "obstacle: cannot allocate the solver's workspace\n");
        return 1;
    }

    // Every cell whose centre lies in the disc is solid.
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++)
            if ((i - cx) * (i - cx) + (j - cy) * (j - cy) <= radius * radius)
                disc_map[cell_index(N, i, j)] = 1;

    // The rule: the walls of a closed box (plain_boundary's, as data), then
    // what each solid cell beside the fluid takes: scalars the mean of its
    // fluid neighbours, the velocity the normal component mirrored.
    disc_rule = FLUID_PLAIN_RULE;
    std::vector<FluidCellRule> cell_rules(fluid_obstacle_rule_capacity(N, disc_map.data()));
    if (!fluid_build_obstacle_rule(N, disc_map.data(), cell_rules.data(), cell_rules.size(),
                                   &disc_rule)) {
        std::fprintf(stderr, "obstacle: cannot build the disc's rule\n");
        return 1;
    }
    // The rule's data in the record beside disc_boundary, which is exactly
    // apply_rule on it: the relaxation then applies the data between sweeps.
    const FluidSolver solver = {N, disc_boundary, disc_advect, disc_project, &disc_rule};

    for (int cycle = 0; cycle < cycles; cycle++) {
        // The source fields serve as scratch during a step: rewrite them every cycle.
        std::fill(u_src.begin(), u_src.end(), 0.0f);
        std::fill(v_src.begin(), v_src.end(), 0.0f);
        std::fill(smoke_src.begin(), smoke_src.end(), 0.0f);
        for (int i = cx - 8; i < cx + 8; i++) {  // the burner, under the disc
            v_src[cell_index(N, i, 4)] = 40.0f;
            smoke_src[cell_index(N, i, 4)] = 20.0f;
        }
        step_velocity(solver, u.data(), v.data(), u_src.data(), v_src.data(), visc, dt);
        step_scalar(solver, smoke.data(), smoke_src.data(), u.data(), v.data(), diff, dt);
    }

    // Totals over the fluid cells.
    double above = 0.0, speed = 0.0;
    int fluid_cells = 0;
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) {
            const int c = cell_index(N, i, j);
            if (disc_map[c] != 0) continue;
            if (j > cy + radius) above += smoke[c];
            speed += std::sqrt(u[c] * u[c] + v[c] * v[c]);
            fluid_cells++;
        }
    std::printf("smoke after %d cycles: %.4f in the fluid, %.4f above the disc; mean speed %.6f\n",
                cycles, interior_sum(N, smoke.data(), disc_map.data()), above, speed / fluid_cells);
    fluid_release();
    return 0;
}
