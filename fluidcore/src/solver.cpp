// The solver steps, composed from the cell loops of this thread's path
// (fluid_internal.h), which give the bits of the plain loops on every path. Every
// coefficient is a float formed once per call, in the plain operand order.
#include "fluid_internal.h"

using namespace fluid_internal;

void relax_linear(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0, float a,
                  float c) {
    fast_relax(solver, mode, x, x0, a, c);
}

void diffuse_field(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                   float rate, float dt) {
    const int N = solver.N;
    const float a = N * N * rate * dt;
    const float c = 1.0f + 4.0f * a;
    fast_relax(solver, mode, x, x0, a, c);
}

void advect_field(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                  const float* u, const float* v, float dt) {
    advect_masked_field(solver, mode, d, d0, u, v, dt, nullptr);
}

void advect_masked_field(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                         const float* u, const float* v, float dt, const int* fluid_map) {
    fast_advect(solver.N, d, d0, u, v, dt, fluid_map);
    solver.boundary(solver.N, mode, d);
}

namespace {

// The projection's steps in order: divergence, its boundary and p's, the
// relaxation over every interior cell, the gradient subtraction, then the
// velocity's boundaries. The plain projection scales the gradient as
// 0.5 * N * difference, the masked one as (difference * N) * 0.5; each keeps
// the bits it always had.
void project_cells(const FluidSolver& solver, float* u, float* v, float* p, float* div,
                   FluidGradientOrder order, const int* fluid_map) {
    const int N = solver.N;
    fast_pressure(solver, u, v, p, div, fluid_map);
    fast_gradient(N, u, v, p, order, fluid_map);
    solver.boundary(N, BOUNDARY_VEL_X, u);
    solver.boundary(N, BOUNDARY_VEL_Y, v);
}

}  // namespace

void project_velocity(const FluidSolver& solver, float* u, float* v, float* p, float* div) {
    project_cells(solver, u, v, p, div, FLUID_GRADIENT_SCALE_FIRST, nullptr);
}

void project_masked_velocity(const FluidSolver& solver, float* u, float* v, float* p, float* div,
                             const int* fluid_map) {
    project_cells(solver, u, v, p, div, FLUID_GRADIENT_DIFFERENCE_FIRST, fluid_map);
}

void carry_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u, const float* v,
                  float diff, float diff_dt, float dt) {
    diffuse_field(solver, BOUNDARY_SCALAR, x_src, x, diff, diff_dt);
    solver.advect(solver, BOUNDARY_SCALAR, x, x_src, u, v, dt);
}

void step_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u, const float* v,
                 float diff, float dt) {
    accumulate_source(solver.N, x, x_src, dt);
    carry_scalar(solver, x, x_src, u, v, diff, dt, dt);
}

// The arrays change roles by being passed in exchanged positions, never by
// swapping pointers, so the result always ends in the caller's u and v.
void step_velocity(const FluidSolver& solver, float* u, float* v, float* u_src, float* v_src,
                   float visc, float dt) {
    const int N = solver.N;
    accumulate_source(N, u, u_src, dt);
    accumulate_source(N, v, v_src, dt);
    diffuse_field(solver, BOUNDARY_VEL_X, u_src, u, visc, dt);
    diffuse_field(solver, BOUNDARY_VEL_Y, v_src, v, visc, dt);
    solver.project(solver, u_src, v_src, u, v);
    solver.advect(solver, BOUNDARY_VEL_X, u, u_src, u_src, v_src, dt);
    solver.advect(solver, BOUNDARY_VEL_Y, v, v_src, u_src, v_src, dt);
    solver.project(solver, u, v, u_src, v_src);
}
