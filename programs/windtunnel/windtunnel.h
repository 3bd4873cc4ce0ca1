// windtunnel: a steady stream from the left past a rectangular obstacle that
// the user drags with the left mouse button, on the 2D frame.
//
// The obstacle lives only as a cell map (`tunnel.obstacle_map`, one CellKind
// per cell, laid out like a field), rebuilt from four geometry integers on
// every clear and every drag step, with the boundary rule built from it
// (`tunnel.rule`: open tunnel walls, a left wall fed from the right-hand
// column, obstacle edge cells taken from their fluid neighbours). The
// program's solver record carries both and no routine of its own:
// {N, no boundary function, advect_field, project_velocity, &tunnel.rule,
// tunnel.obstacle_map}, so fluidcore applies the rule and advects and
// projects over the map's fluid cells. Every cycle the scalar step prints the
// density totals over the fluid cells before and after the step.
//
// Contract: the map and the rule are tied to the frame's grid size `demo.N`,
// the record's N. The obstacle's rectangle never leaves columns and rows
// 0..N+1: dragging limits its centre, and the map marks only cells that exist.
// All arithmetic is single precision except the double-precision sums.
#pragma once

#include <cstdint>

#include "demo2d/demo2d.h"
#include "fluidcore/fluidcore.h"

// Kind of a grid cell, stored as a 32-bit signed integer in obstacle_map.
enum CellKind : int32_t {
    CELL_FLUID = 0,  // ordinary fluid, also every uncovered boundary-ring cell
    CELL_INNER = 1,  // obstacle cell strictly inside the outline
    CELL_EDGE = 2,   // obstacle cell on the rectangle's outline
};

// Fraction of the right-hand column that the left wall feeds back in.
constexpr float LEFT_WALL_FACTOR = 0.0625f;
// Push added to vel_x_src in columns 1 and 2 every cycle: the wind.
constexpr float TUNNEL_ACCEL = 1.1f;
// Share of `source` that each of the three dye emitters writes.
constexpr float EMITTER_SHARE = 0.2f;

// The program's own state beside the frame's DemoState.
struct TunnelState {
    // (N+2)^2 CellKind values, cell (i, j) at cell_index(N, i, j); always the
    // result of the last rebuild_obstacle_map. Null until allocated.
    int* obstacle_map = nullptr;
    // Obstacle geometry in cells. The rectangle covers columns cx-hw .. cx+hw-1
    // and rows cy-hh .. cy+hh-1, with hw = width/2 and hh = height/2.
    int obstacle_center_x = 0;
    int obstacle_center_y = 0;
    int obstacle_width = 0;
    int obstacle_height = 0;
    // How far the current drag has pushed the centre past its limits, so that
    // a pointer that overshoots an edge and comes back finds the obstacle
    // where it left it. Forgotten between drags.
    long long overshoot_x = 0, overshoot_y = 0;
    // The boundary rule's cell lists, rebuilt with the map
    // (rebuild_obstacle_map) by fluid_build_obstacle_rule: per mode, the
    // edge cells it rewrites and from which fluid neighbours, in the order
    // columns outer, rows inner. Room for 3 * edge_rule_capacity(N) cell
    // rules, allocated with the map.
    FluidCellRule* edge_rules = nullptr;
    FluidRule rule = {};
};

// No map until allocated, geometry 0 until prepare.
extern TunnelState tunnel;

extern const DemoVariant WINDTUNNEL_VARIANT;

// ---- Obstacle map and boundary rule (obstacle.cpp) ----

// Start geometry from demo.N: centre (N/8, N/2), height N/12, width N/20.
void set_obstacle_geometry();
// Recomputes every entry of tunnel.obstacle_map from the geometry: outline
// cells CELL_EDGE, cells strictly inside CELL_INNER, the rest CELL_FLUID.
// Covered cells outside the grid are not marked. Then rebuilds tunnel.rule
// for the new map, in place: tunnel.rule, applied to a field, makes the
// right, top and bottom walls copy their interior neighbour, the left wall
// take LEFT_WALL_FACTOR times column N of its row (no mode negates anything
// there), corners the mean of their two wall cells; then the obstacle's edge
// cells inside the grid: the normal velocity component mirrored from the
// fluid neighbour across the face (the right or upper one where both are
// fluid), scalars the mean of the fluid neighbours in the order left, right,
// below, above, counting only fluid cells inside the grid (an edge cell
// beside a wall takes nothing from it). CELL_INNER cells are never written.
void rebuild_obstacle_map();
// Shifts the obstacle by (di, dj) cells and rebuilds the map. The centre is
// limited so that the rectangle stays within columns and rows 0..N+1; what a
// drag pushes past that limit is remembered until the drag ends, so the
// obstacle comes back with the pointer. Interior cells that become CELL_INNER
// get velocity 0: no solver routine sets an inside cell's velocity, and a
// fluid value kept there would grow from move to move.
void move_obstacle(int di, int dj);
// on_pointer: the frame's drag_solid over tunnel.obstacle_map with move_obstacle.
bool drag_obstacle(int i, int j);

// ---- The report (windtunnel.cpp) ----

// Sum of x over the interior fluid cells of demo.N's grid, in double.
double sum_fluid_cells(const float* x);
// step_scalar with the totals before and after diffusion and advection,
// printed as one line "sum_dens1=%f, sum_dens2=%f" on standard output.
void step_density_reported(const FluidSolver& solver, float* x, float* x_src, const float* u,
                           const float* v, float diff, float dt);

// ---- Forcing and drawing (windtunnel.cpp) ----

// before_step: TUNNEL_ACCEL into vel_x_src of columns 1 and 2, the three dye
// emitters into density_src (those that fall outside the grid are skipped),
// and the previous pointer position refreshed.
void apply_tunnel_forcing(float* density_src, float* vel_x_src, float* vel_y_src);

// Room per mode for the edge-cell rules (the storage holds three times as
// many, one list per mode): the outline of the obstacle's rectangle as
// set_obstacle_geometry makes it for N (dragging moves it but never changes
// its size).
int edge_rule_capacity(int N);

// The remaining hooks the program puts in its table. allocate_obstacle_map
// asks for the map and then for the edge-rule storage.
bool allocate_obstacle_map();
void release_obstacle_map();
// prepare: the solver record over tunnel.rule and tunnel.obstacle_map (no
// boundary function; advect_field and project_velocity, which the map
// masks), then set_obstacle_geometry.
void install_obstacle_solver();
// Faint yellow over CELL_INNER cells, faint cyan over CELL_EDGE cells.
bool obstacle_overlay(int i, int j, Rgba* colour);
