// The plain reference solver: every operation of fluidcore written out
// straightforwardly, loop for loop in the stated order (columns i outer, rows
// j inner) and with the stated operand order. It is the oracle that the
// library's routines, and any faster version of them, must match bit for bit.
// Nothing here is tuned; clarity is the point.
#pragma once

#include "fluidcore/fluidcore.h"

// {N, ref_plain_boundary, ref_advect_field, ref_project_velocity}
FluidSolver reference_solver(int N);

void ref_accumulate_source(int N, float* x, const float* s, float dt);
void ref_plain_boundary(int N, BoundaryMode mode, float* x);
void ref_relax_linear(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                      float a, float c);
void ref_diffuse_field(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                       float rate, float dt);
void ref_advect_field(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                      const float* u, const float* v, float dt);
void ref_project_velocity(const FluidSolver& solver, float* u, float* v, float* p, float* div);
void ref_step_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u,
                     const float* v, float diff, float dt);
void ref_step_velocity(const FluidSolver& solver, float* u, float* v, float* u_src, float* v_src,
                       float visc, float dt);

// The masked forms: the same loops, leaving out every interior cell whose
// fluid_map entry is not 0 (the relaxation in between covers every cell; the
// gradient is formed as (difference * N) * 0.5).
void ref_advect_masked(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                       const float* u, const float* v, float dt, const int* fluid_map);
void ref_project_masked(const FluidSolver& solver, float* u, float* v, float* p, float* div,
                        const int* fluid_map);
