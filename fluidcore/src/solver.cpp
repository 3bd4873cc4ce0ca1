// The solver steps, composed from the cell loops of this thread's path
// (fluid_internal.h), which give the bits of the plain loops on every path. Every
// coefficient is a float formed once per call, in the plain operand order.
// In a checked build each routine checks what it was given first (CHECK).
#include "fluid_internal.h"

using namespace fluid_internal;

// The checks of a step, compiled only into a checked build.
#define CHECK(routine, routines, ...) \
    if constexpr (FLUID_CHECKS) check_step(routine, solver, routines, {__VA_ARGS__})

void relax_linear(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0, float a,
                  float c) {
    CHECK("relax_linear", 0, {"x", x}, {"x0", x0});
    fast_relax(solver, mode, x, x0, a, c);
}

void diffuse_field(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                   float rate, float dt) {
    CHECK("diffuse_field", 0, {"x", x}, {"x0", x0});
    const int N = solver.N;
    const float a = N * N * rate * dt;
    const float c = 1.0f + 4.0f * a;
    fast_relax(solver, mode, x, x0, a, c);
}

// A masked routine's map, checked against the record's rule.
#define CHECK_MAP(routine, map) \
    if constexpr (FLUID_CHECKS) check_map_matches_rule(routine, solver, map, "fluid_map")

namespace {

// Advection over the fluid cells of map (null: every cell), then the boundary.
void advect_cells(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                  const float* u, const float* v, float dt, const int* map) {
    fast_advect(solver.N, d, d0, u, v, dt, map);
    record_boundary(solver, mode, d);
}

}  // namespace

void advect_field(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                  const float* u, const float* v, float dt) {
    CHECK("advect_field", 0, {"d", d}, {"d0", d0}, {"u", u}, {"v", v});
    advect_cells(solver, mode, d, d0, u, v, dt, solver.fluid_map);
}

void advect_masked_field(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                         const float* u, const float* v, float dt, const int* fluid_map) {
    CHECK("advect_masked_field", 0, {"d", d}, {"d0", d0}, {"u", u}, {"v", v});
    CHECK_MAP("advect_masked_field", fluid_map);
    advect_cells(solver, mode, d, d0, u, v, dt, fluid_map);
}

namespace {

// The projection's steps in order: divergence, its boundary and p's, the
// relaxation over every interior cell, the gradient subtraction, then the
// velocity's boundaries. The plain projection scales the gradient as
// 0.5 * N * difference, the masked one as (difference * N) * 0.5; each keeps
// the bits it always had. A record with a map projects as the masked one.
void project_cells(const FluidSolver& solver, float* u, float* v, float* p, float* div,
                   FluidGradientOrder order, const int* fluid_map) {
    const int N = solver.N;
    fast_pressure(solver, u, v, p, div, fluid_map);
    fast_gradient(N, u, v, p, order, fluid_map);
    record_boundary(solver, BOUNDARY_VEL_X, u);
    record_boundary(solver, BOUNDARY_VEL_Y, v);
}

}  // namespace

void project_velocity(const FluidSolver& solver, float* u, float* v, float* p, float* div) {
    CHECK("project_velocity", 0, {"u", u}, {"v", v}, {"p", p}, {"div", div});
    if (solver.fluid_map != nullptr)
        project_cells(solver, u, v, p, div, FLUID_GRADIENT_DIFFERENCE_FIRST, solver.fluid_map);
    else
        project_cells(solver, u, v, p, div, FLUID_GRADIENT_SCALE_FIRST, nullptr);
}

void project_masked_velocity(const FluidSolver& solver, float* u, float* v, float* p, float* div,
                             const int* fluid_map) {
    CHECK("project_masked_velocity", 0, {"u", u}, {"v", v}, {"p", p}, {"div", div});
    CHECK_MAP("project_masked_velocity", fluid_map);
    project_cells(solver, u, v, p, div, FLUID_GRADIENT_DIFFERENCE_FIRST, fluid_map);
}

void carry_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u, const float* v,
                  float diff, float diff_dt, float dt) {
    CHECK("carry_scalar", CHECK_ADVECT, {"x", x}, {"x_src", x_src}, {"u", u}, {"v", v});
    diffuse_field(solver, BOUNDARY_SCALAR, x_src, x, diff, diff_dt);
    solver.advect(solver, BOUNDARY_SCALAR, x, x_src, u, v, dt);
}

void step_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u, const float* v,
                 float diff, float dt) {
    CHECK("step_scalar", CHECK_ADVECT, {"x", x}, {"x_src", x_src}, {"u", u}, {"v", v});
    fast_accumulate(solver.N, x, x_src, dt);
    carry_scalar(solver, x, x_src, u, v, diff, dt, dt);
}

// The arrays change roles by being passed in exchanged positions, never by
// swapping pointers, so the result always ends in the caller's u and v.
void step_velocity(const FluidSolver& solver, float* u, float* v, float* u_src, float* v_src,
                   float visc, float dt) {
    CHECK("step_velocity", CHECK_ADVECT | CHECK_PROJECT, {"u", u}, {"v", v}, {"u_src", u_src},
          {"v_src", v_src});
    const int N = solver.N;
    fast_accumulate(N, u, u_src, dt);
    fast_accumulate(N, v, v_src, dt);
    diffuse_field(solver, BOUNDARY_VEL_X, u_src, u, visc, dt);
    diffuse_field(solver, BOUNDARY_VEL_Y, v_src, v, visc, dt);
    solver.project(solver, u_src, v_src, u, v);
    solver.advect(solver, BOUNDARY_VEL_X, u, u_src, u_src, v_src, dt);
    solver.advect(solver, BOUNDARY_VEL_Y, v, v_src, u_src, v_src, dt);
    solver.project(solver, u, v, u_src, v_src);
}
