// Advection and projection that leave the obstacle's cells out of their cell
// loops, and the density step with its conservation report.
#include <cstdio>

#include "programs/windtunnel/windtunnel.h"

// The map for a grid of size N, or null (every cell fluid) when the map does
// not belong to that grid.
static const int* map_for(int N) { return N == demo.N ? obstacle_map : nullptr; }

static bool is_fluid(const int* map, int c) { return map == nullptr || map[c] == CELL_FLUID; }

void advect_masked(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                   const float* u, const float* v, float dt) {
    const int N = solver.N;
    const int* map = map_for(N);
    const float dt0 = N * dt;
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            const int c = cell_index(N, i, j);
            if (!is_fluid(map, c)) continue;
            float x = i - dt0 * u[c];
            float y = j - dt0 * v[c];
            if (!(x >= 0.5f)) x = 0.5f;
            if (x > N + 0.5f) x = N + 0.5f;
            if (!(y >= 0.5f)) y = 0.5f;
            if (y > N + 0.5f) y = N + 0.5f;
            const int i0 = (int)x, i1 = i0 + 1;
            const int j0 = (int)y, j1 = j0 + 1;
            const float s1 = x - i0, s0 = 1 - s1;
            const float t1 = y - j0, t0 = 1 - t1;
            d[c] = s0 * (t0 * d0[cell_index(N, i0, j0)] + t1 * d0[cell_index(N, i0, j1)]) +
                   s1 * (t0 * d0[cell_index(N, i1, j0)] + t1 * d0[cell_index(N, i1, j1)]);
        }
    }
    solver.boundary(N, mode, d);
}

void project_masked(const FluidSolver& solver, float* u, float* v, float* p, float* div) {
    const int N = solver.N;
    const int* map = map_for(N);
    const int row = N + 2;
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            const int c = cell_index(N, i, j);
            if (!is_fluid(map, c)) continue;
            div[c] = -0.5f * ((u[c + 1] - u[c - 1]) + v[c + row] - v[c - row]) / N;
            p[c] = 0;
        }
    }
    solver.boundary(N, BOUNDARY_SCALAR, div);
    solver.boundary(N, BOUNDARY_SCALAR, p);
    relax_linear(solver, BOUNDARY_SCALAR, p, div, 1, 4);
    // (difference * N) * 0.5 rounds like the plain 0.5 * N * difference
    // (halving is exact), except where a product overflows or is subnormal.
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            const int c = cell_index(N, i, j);
            if (!is_fluid(map, c)) continue;
            u[c] = u[c] - (p[c + 1] - p[c - 1]) * N * 0.5f;
            v[c] = v[c] - (p[c + row] - p[c - row]) * N * 0.5f;
        }
    }
    solver.boundary(N, BOUNDARY_VEL_X, u);
    solver.boundary(N, BOUNDARY_VEL_Y, v);
}

double sum_fluid_cells(const float* x) {
    const int N = demo.N;
    const int* map = obstacle_map;
    double sum = 0.0;
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            const int c = cell_index(N, i, j);
            if (is_fluid(map, c)) sum += x[c];
        }
    }
    return sum;
}

void step_density_reported(const FluidSolver& solver, float* x, float* x_src, const float* u,
                           const float* v, float diff, float dt) {
    accumulate_source(solver.N, x, x_src, dt);
    const float sum_dens1 = (float)sum_fluid_cells(x);
    diffuse_field(solver, BOUNDARY_SCALAR, x_src, x, diff, dt);
    solver.advect(solver, BOUNDARY_SCALAR, x, x_src, u, v, dt);
    const double sum_dens2 = sum_fluid_cells(x);
    std::printf("sum_dens1=%f, sum_dens2=%f\n", (double)sum_dens1, sum_dens2);
    // A reader on a pipe sees every cycle's line as it happens.
    std::fflush(stdout);
}
