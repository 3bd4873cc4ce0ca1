/*
 * Advances a square fluid grid one time step in floats, with a one-cell border around the N by N
 * interior. A step adds sources, spreads the result by iterative relaxation and carries it along
 * the velocity; the velocity step also removes divergence before and after the carrying. The step
 * functions reach boundary, advect and project through the FluidSolver, so the same sequence can
 * run with other routines plugged in. Nothing is allocated: the source arrays double as scratch
 * space, and callers must refill them before each step.
 */
#include "tests/reference/reference.h"

// Cell (i, j) of a field on the grid of size N.
#define AT(x, i, j) (x)[(i) + (N + 2) * (j)]

FluidSolver reference_solver(int N) {
    return {N, ref_plain_boundary, ref_advect_field, ref_project_velocity};
}

void ref_accumulate_source(int N, float* x, const float* s, float dt) {
    int size = (N + 2) * (N + 2);
    for (int k = 0; k < size; k++) {
        x[k] = x[k] + dt * s[k];
    }
}

void ref_plain_boundary(int N, BoundaryMode mode, float* x) {
    for (int i = 1; i <= N; i++) {
        // Negating the neighbour puts zero midway between border and interior: 3 inside gives -3
        // outside. Other modes copy it, so the difference across the wall is zero.
        AT(x, 0, i) = mode == 1 ? -AT(x, 1, i) : AT(x, 1, i);
        AT(x, N + 1, i) = mode == 1 ? -AT(x, N, i) : AT(x, N, i);
        AT(x, i, 0) = mode == 2 ? -AT(x, i, 1) : AT(x, i, 1);
        AT(x, i, N + 1) = mode == 2 ? -AT(x, i, N) : AT(x, i, N);
    }
    // Corners average two edge cells, so they must follow the loop that sets the edges.
    AT(x, 0, 0) = 0.5f * (AT(x, 0, 1) + AT(x, 1, 0));
    AT(x, 0, N + 1) = 0.5f * (AT(x, 1, N + 1) + AT(x, 0, N));
    AT(x, N + 1, 0) = 0.5f * (AT(x, N + 1, 1) + AT(x, N, 0));
    AT(x, N + 1, N + 1) = 0.5f * (AT(x, N + 1, N) + AT(x, N, N + 1));
}

void ref_relax_linear(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                      float a, float c) {
    int N = solver.N;
    for (int k = 0; k < 20; k++) {
        for (int i = 1; i <= N; i++) {
            for (int j = 1; j <= N; j++) {
                // Updated in place: the i - 1 and j - 1 neighbours already hold this sweep's
                // values, the other two the previous sweep's. Swapping the loops or using a second
                // array changes the result. The incoming x is the first guess.
                AT(x, i, j) = (AT(x0, i, j) + a * (AT(x, i - 1, j) + AT(x, i, j - 1) +
                                                   AT(x, i, j + 1) + AT(x, i + 1, j))) /
                              c;
            }
        }
        // The next sweep reads the border, so it must follow the new interior values.
        solver.boundary(N, mode, x);
    }
}

void ref_diffuse_field(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                       float rate, float dt) {
    int N = solver.N;
    // For N = 64, rate 0.0001 and dt 0.1, a is 0.04096 and c is 1.16384. A zero rate gives a = 0
    // and c = 1, which copies finite x0 values into the interior.
    float a = N * N * rate * dt;
    float c = 1 + 4 * a;
    ref_relax_linear(solver, mode, x, x0, a, c);
}

void ref_advect_field(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                      const float* u, const float* v, float dt) {
    int N = solver.N;
    float dt0 = N * dt;
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            // Traces back to where the value came from: i = 10, dt0 = 6.4 and u = 0.5 give x =
            // 6.8, so columns 6 and 7 are blended with weights 0.2 and 0.8. d must not overlap d0,
            // u or v, which later cells still read.
            float x = i - dt0 * AT(u, i, j);
            float y = j - dt0 * AT(v, i, j);
            // The negated test also catches NaN, which would make the int cast undefined. The
            // limits keep i0 within 0 to N, so i1 stays inside the border.
            if (!(x >= 0.5f)) x = 0.5f;
            if (x > N + 0.5f) x = N + 0.5f;
            if (!(y >= 0.5f)) y = 0.5f;
            if (y > N + 0.5f) y = N + 0.5f;
            int i0 = (int)x;
            int i1 = i0 + 1;
            int j0 = (int)y;
            int j1 = j0 + 1;
            float s1 = x - i0;
            float s0 = 1 - s1;
            float t1 = y - j0;
            float t0 = 1 - t1;
            AT(d, i, j) = s0 * (t0 * AT(d0, i0, j0) + t1 * AT(d0, i0, j1)) +
                          s1 * (t0 * AT(d0, i1, j0) + t1 * AT(d0, i1, j1));
        }
    }
    solver.boundary(N, mode, d);
}

void ref_project_velocity(const FluidSolver& solver, float* u, float* v, float* p, float* div) {
    int N = solver.N;
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            AT(div, i, j) =
                -0.5f * (AT(u, i + 1, j) - AT(u, i - 1, j) + AT(v, i, j + 1) - AT(v, i, j - 1)) / N;
            AT(p, i, j) = 0;
        }
    }
    solver.boundary(N, BOUNDARY_SCALAR, div);
    // The first relaxation sweep reads p's border before making its own boundary call.
    solver.boundary(N, BOUNDARY_SCALAR, p);
    ref_relax_linear(solver, BOUNDARY_SCALAR, p, div, 1, 4);
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            AT(u, i, j) = AT(u, i, j) - 0.5f * N * (AT(p, i + 1, j) - AT(p, i - 1, j));
            AT(v, i, j) = AT(v, i, j) - 0.5f * N * (AT(p, i, j + 1) - AT(p, i, j - 1));
        }
    }
    solver.boundary(N, BOUNDARY_VEL_X, u);
    solver.boundary(N, BOUNDARY_VEL_Y, v);
}

void ref_step_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u,
                     const float* v, float diff, float dt) {
    ref_accumulate_source(solver.N, x, x_src, dt);
    // x_src now changes role from source to diffused field; its old contents serve as the first
    // guess.
    ref_diffuse_field(solver, BOUNDARY_SCALAR, x_src, x, diff, dt);
    solver.advect(solver, BOUNDARY_SCALAR, x, x_src, u, v, dt);
}

void ref_step_velocity(const FluidSolver& solver, float* u, float* v, float* u_src, float* v_src,
                       float visc, float dt) {
    int N = solver.N;
    ref_accumulate_source(N, u, u_src, dt);
    ref_accumulate_source(N, v, v_src, dt);
    ref_diffuse_field(solver, BOUNDARY_VEL_X, u_src, u, visc, dt);
    ref_diffuse_field(solver, BOUNDARY_VEL_Y, v_src, v, visc, dt);
    // u and v can serve as scratch here because the diffused velocity now lives in u_src and
    // v_src.
    solver.project(solver, u_src, v_src, u, v);
    solver.advect(solver, BOUNDARY_VEL_X, u, u_src, u_src, v_src, dt);
    // Both components are carried by the same projected velocity; u already holds its new values
    // and must not be used.
    solver.advect(solver, BOUNDARY_VEL_Y, v, v_src, u_src, v_src, dt);
    solver.project(solver, u, v, u_src, v_src);
}

void ref_advect_masked(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                       const float* u, const float* v, float dt, const int* fluid_map) {
    int N = solver.N;
    float dt0 = N * dt;
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            // A skipped cell keeps its old d value, yet its d0 value can still be blended into
            // neighbouring cells.
            if (AT(fluid_map, i, j) != 0) continue;
            float x = i - dt0 * AT(u, i, j);
            float y = j - dt0 * AT(v, i, j);
            if (!(x >= 0.5f)) x = 0.5f;
            if (x > N + 0.5f) x = N + 0.5f;
            if (!(y >= 0.5f)) y = 0.5f;
            if (y > N + 0.5f) y = N + 0.5f;
            int i0 = (int)x, i1 = i0 + 1;
            int j0 = (int)y, j1 = j0 + 1;
            float s1 = x - i0, s0 = 1 - s1;
            float t1 = y - j0, t0 = 1 - t1;
            AT(d, i, j) = s0 * (t0 * AT(d0, i0, j0) + t1 * AT(d0, i0, j1)) +
                          s1 * (t0 * AT(d0, i1, j0) + t1 * AT(d0, i1, j1));
        }
    }
    solver.boundary(N, mode, d);
}

void ref_project_masked(const FluidSolver& solver, float* u, float* v, float* p, float* div,
                        const int* fluid_map) {
    int N = solver.N;
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            // Skipped cells keep the caller's p and div, which the relaxation reads, so those
            // contents influence the result.
            if (AT(fluid_map, i, j) != 0) continue;
            AT(div, i, j) =
                -0.5f * ((AT(u, i + 1, j) - AT(u, i - 1, j)) + AT(v, i, j + 1) - AT(v, i, j - 1)) /
                N;
            AT(p, i, j) = 0;
        }
    }
    solver.boundary(N, BOUNDARY_SCALAR, div);
    solver.boundary(N, BOUNDARY_SCALAR, p);
    ref_relax_linear(solver, BOUNDARY_SCALAR, p, div, 1, 4);
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            if (AT(fluid_map, i, j) != 0) continue;
            AT(u, i, j) = AT(u, i, j) - (AT(p, i + 1, j) - AT(p, i - 1, j)) * N * 0.5f;
            AT(v, i, j) = AT(v, i, j) - (AT(p, i, j + 1) - AT(p, i, j - 1)) * N * 0.5f;
        }
    }
    solver.boundary(N, BOUNDARY_VEL_X, u);
    solver.boundary(N, BOUNDARY_VEL_Y, v);
}
