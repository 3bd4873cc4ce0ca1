// heatflow: convection on the 2D frame.
//
// Beside the density the program carries a temperature field. Every cycle
// the second row from the bottom is heated (+1 source) and the second row
// from the top cooled (-1), both without their outermost interior columns;
// each cell warmer than the mean of its four neighbours pushes the fluid up,
// a cooler one pushes it down. The density starts as a diagonal lattice, is
// drawn tinted by temperature (warm red, cool blue), and every cycle prints
// one line with the density and temperature totals.
//
// Every routine works on fields of the frame's grid, (demo.N + 2)^2 floats
// (the step takes N from its solver record) and touches no cell outside
// them for any N >= 1; for N < 3 there are no heat rows. Nothing is
// allocated per cycle: the two temperature fields are allocated with the
// frame's fields and freed with them.
#pragma once

#include "demo2d/demo2d.h"

constexpr float TEMP_DIFF_DEFAULT = 0.000001f;  // temp_diff when run without arguments
constexpr float TEMP_DT_SCALE = 100.0f;         // factor on dt for the temperature diffusion only
constexpr float BUOYANCY = 0.21f;   // source per unit of temperature above the neighbours
constexpr int LATTICE_PERIOD = 13;  // spacing of the initial density lines

// The program's own state beside the frame's DemoState.
struct HeatState {
    float* temperature;      // 0 neutral, > 0 warm, < 0 cool
    float* temperature_src;  // heat source before a step, scratch during it
    float temp_diff;         // diffusion rate of the temperature; 0 unless defaults taken
};

// Zero at start: no fields, temp_diff 0.
extern HeatState heat;

// Sum of x over the interior, columns outer, in double precision; 0 for N < 1.
double field_sum(const float* x);
// Rewrites the whole source: 0 everywhere, +1 on row 2 and then -1 on row
// N-1 for the columns 2..N-1 (for N = 3 the one cell (2, 2) ends at -1).
void set_heat_rows(float* temperature_src);
// vel_y_src(i, j) += BUOYANCY * (t(i, j) - mean of its four neighbours) for
// columns 0..N and rows 1..N-1. A column-0 cell's left neighbour is the
// element stored just before it, (N+1, j-1).
void add_buoyancy(const float* temperature, float* vel_y_src);
// density(i, j) = 1 on interior cells where i+j or i-j is a multiple of
// LATTICE_PERIOD; other cells keep their value.
void seed_lattice(float* density);
// The scalar step of each cycle: the density and then the temperature each
// get source, diffusion and advection along (vel_x, vel_y), with one console
// line "sumd1=..., sumd2=..., sumt1=..., sumt2=..." on standard output.
// The temperature diffuses at heat.temp_diff over TEMP_DT_SCALE * dt.
void step_density_and_temperature(const FluidSolver& solver, float* density, float* density_src,
                                  float* temperature, float* temperature_src, const float* vel_x,
                                  const float* vel_y, float diff, float dt);

// The hooks the program puts in its table.
void take_temp_diff_default();
bool allocate_temperature();
void release_temperature();
void clear_temperature();
void seed_start_lattice();
void heat_and_lift(float* density_src, float* vel_x_src, float* vel_y_src);
void heatflow_scalar_step(const FluidSolver& solver, float* x, float* x_src, const float* u,
                          const float* v, float diff, float dt);
// (d * (1 + t), d, d * (1 - t)) with t the temperature of cell (i, j).
Rgb temperature_tint(int i, int j, float d);

extern const DemoVariant HEATFLOW_VARIANT;
