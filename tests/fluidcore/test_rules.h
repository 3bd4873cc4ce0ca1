// Small synthetic boundary rules and configurations for fluidcore's own
// tests (the programs' real rules are checked by each program's paths_test). A
// rectangle with an outline (2) and an inside (1) stands in the grid; the
// rule data uses every wall and cell kind on it, and the solver record
// carries it beside its rule. Two rules are not data and run after every
// sweep: an opaque one written by hand, and one that is the plain rule and
// more. One rule that is data has walls only.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "fluidcore/fluidcore.h"
#include "tests/support/plain_path.h"
#include "tests/support/random_fields.h"

using Field = std::vector<float>;

constexpr int EDGE = 2, INNER = 1;
inline std::vector<int> test_solid_map;
inline std::vector<FluidCellRule> solid_cells[3];
inline FluidRule solid_rule_data;

inline void solid_rule(int N, BoundaryMode mode, float* x) {
    apply_rule(solid_rule_data, N, mode, x);
}

// A rectangle with its outline marked EDGE and its inside INNER; for odd N it
// stands on the bottom wall, so ring cells are covered too.
inline void make_solid_map(int N) {
    test_solid_map.assign(field_cells(N), 0);
    if (N < 4) return;
    const int w = std::max(2, N / 6), h = std::max(2, N / 5);
    const int x0 = N / 4, y0 = N % 2 ? 0 : N / 2 - h / 2;
    for (int i = x0; i < x0 + w && i <= N + 1; i++)
        for (int j = y0; j < y0 + h && j <= N + 1; j++) {
            const bool inside = i > x0 && i < x0 + w - 1 && j > y0 && j < y0 + h - 1;
            test_solid_map[cell_index(N, i, j)] = inside ? INNER : EDGE;
        }
}

// Rule data on the map, applied by solid_rule: scalars take the mean of their fluid neighbours in
// outline cells; the horizontal velocity is mirrored from a fluid neighbour
// and negated inside; the vertical one is negated in every solid cell. The
// walls use every kind, far sides included.
inline void make_solid_rule(int N) {
    make_solid_map(N);
    const int* map = test_solid_map.data();
    const int row = N + 2;
    for (auto& list : solid_cells) list.clear();
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) {
            const int c = cell_index(N, i, j);
            if (map[c] == 0) continue;
            solid_cells[2].push_back({c, FLUID_CELL_NEGATE, 0, {}});
            if (map[c] == INNER) {
                solid_cells[1].push_back({c, FLUID_CELL_NEGATE, 0, {}});
                continue;
            }
            FluidCellRule mean{c, FLUID_CELL_MEAN_OF, 0, {}};
            for (int n : {c - 1, c + 1, c - row, c + row})
                if (map[n] == 0) mean.from[mean.count++] = n;
            if (mean.count > 0) solid_cells[0].push_back(mean);
            if (map[c - 1] == 0) solid_cells[1].push_back({c, FLUID_CELL_NEGATED_FROM, 1, {c - 1}});
        }
    const FluidWall copy{FLUID_WALL_COPY, false, 0.0f}, negate{FLUID_WALL_NEGATE, false, 0.0f};
    const FluidWall fed{FLUID_WALL_SCALE, true, 0.25f}, held{FLUID_WALL_CONSTANT, false, 0.3f};
    const FluidWall far_copy{FLUID_WALL_COPY, true, 0.0f};
    const FluidWall walls[3][4] = {
        {fed, copy, far_copy, copy}, {held, copy, negate, copy}, {copy, negate, negate, far_copy}};
    solid_rule_data.N = N;
    for (int m = 0; m < 3; m++)
        solid_rule_data.modes[m] = {walls[m][0],           walls[m][1],
                                    walls[m][2],           walls[m][3],
                                    solid_cells[m].data(), static_cast<int>(solid_cells[m].size())};
}

// A rule that is not data: the plain walls, then every solid cell takes the
// mean of its left and lower neighbours, whatever they are.
inline void opaque_rule(int N, BoundaryMode mode, float* x) {
    plain_boundary(N, mode, x);
    const int row = N + 2;
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) {
            const int c = cell_index(N, i, j);
            if (test_solid_map[c] != 0) x[c] = 0.5f * (x[c - 1] + x[c - row]);
        }
}

// The plain rule and then a cell of its own: an inflow held on one left
// wall cell, which the next sweep reads.
inline void plain_and_inflow_rule(int N, BoundaryMode mode, float* x) {
    plain_boundary(N, mode, x);
    x[cell_index(N, 0, (N + 1) / 2)] = 0.75f;
}

// Uniform values with exact zeros and sign changes sprinkled in.
inline Field test_field(int N, std::mt19937& rng, float scale = 1.0f) {
    Field f = random_field(N, rng, scale);
    for (size_t k = 0; k < f.size(); k += 7) f[k] = 0.0f;
    for (size_t k = 3; k < f.size(); k += 11) f[k] = -f[k];
    return f;
}

// Walls only, every kind on every wall across the modes, each from the cell
// next to it: the relaxation may run its sweeps as one stream under it.
inline FluidRule walls_rule_data;

inline void walls_rule(int N, BoundaryMode mode, float* x) {
    apply_rule(walls_rule_data, N, mode, x);
}

inline void make_walls_rule(int N) {
    const FluidWall copy{FLUID_WALL_COPY, false, 0.0f}, negate{FLUID_WALL_NEGATE, false, 0.0f};
    const FluidWall scale{FLUID_WALL_SCALE, false, -0.75f}, held{FLUID_WALL_CONSTANT, false, 0.3f};
    walls_rule_data.N = N;
    walls_rule_data.modes[0] = {scale, held, negate, copy, nullptr, 0};
    walls_rule_data.modes[1] = {held, negate, copy, scale, nullptr, 0};
    walls_rule_data.modes[2] = {negate, copy, scale, held, nullptr, 0};
}

enum Rule { PLAIN, SOLID, OPAQUE, PLAIN_AND_INFLOW, WALLS };

inline BoundaryRule rule_for(Rule r) {
    if (r == SOLID) return solid_rule;
    if (r == OPAQUE) return opaque_rule;
    if (r == PLAIN_AND_INFLOW) return plain_and_inflow_rule;
    if (r == WALLS) return walls_rule;
    return plain_boundary;
}

// The data the record carries beside rule r, where r is data.
inline const FluidRule* rule_data_for(Rule r) {
    if (r == SOLID) return &solid_rule_data;
    if (r == WALLS) return &walls_rule_data;
    return nullptr;
}

// The record for rule r (its boundary, and its data where it is data) with
// the given routines.
inline FluidSolver solver_for(Rule r, int N, AdvectRoutine advect, ProjectRoutine project) {
    return {N, rule_for(r), advect, project, rule_data_for(r)};
}

inline const char* rule_name(Rule r) {
    const char* names[] = {"plain", "solid", "opaque", "plain and inflow", "walls"};
    return names[r];
}

// The map and the rule data for grid size N.
inline void prepare_rule(Rule, int N) {
    make_solid_rule(N);
    make_walls_rule(N);
}

// The masked routines over the test map.
inline void advect_solid(const FluidSolver& solver, BoundaryMode mode, float* d, const float* d0,
                         const float* u, const float* v, float dt) {
    advect_masked_field(solver, mode, d, d0, u, v, dt, test_solid_map.data());
}
inline void project_solid(const FluidSolver& solver, float* u, float* v, float* p, float* div) {
    project_masked_velocity(solver, u, v, p, div, test_solid_map.data());
}

struct Config {
    const char* name;
    Rule rule;
    bool masked;       // masked advection and projection over the map
    bool two_scalars;  // density and a second carried scalar
};

inline const Config CONFIGS[] = {
    {"default", PLAIN, false, false},     {"solid", SOLID, false, false},
    {"solid masked", SOLID, true, false}, {"opaque masked", OPAQUE, true, false},
    {"two scalars", PLAIN, false, true},  {"plain and inflow", PLAIN_AND_INFLOW, false, false},
    {"walls", WALLS, false, false},
};

struct State {
    Field u, v, us, vs, d, ds, t, ts;
};

// One cycle on this thread's path; under PlainPath it is the reference.
inline void run_cycle(const Config& cfg, int N, State* s, float visc, float diff, float dt) {
    FluidSolver solver = solver_for(cfg.rule, N, advect_field, project_velocity);
    if (cfg.masked) solver.advect = advect_solid, solver.project = project_solid;
    step_velocity(solver, s->u.data(), s->v.data(), s->us.data(), s->vs.data(), visc, dt);
    step_scalar(solver, s->d.data(), s->ds.data(), s->u.data(), s->v.data(), diff, dt);
    if (cfg.two_scalars)
        step_scalar(solver, s->t.data(), s->ts.data(), s->u.data(), s->v.data(), diff, dt);
}

inline void reference_cycle(const Config& cfg, int N, State* s, float visc, float diff, float dt) {
    PlainPath plain;
    run_cycle(cfg, N, s, visc, diff, dt);
}
