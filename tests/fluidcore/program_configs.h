// The program configurations the fast path must reproduce, for tests and
// the benchmark: copies of the block and obstacle boundary rules with maps of
// their own and their descriptions as data, the masked advection and
// projection as plain reference loops, buoyancy, and one simulation cycle
// built either from the reference steps or from the fast routines.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "fluidcore/fast_path.h"
#include "fluidcore/fluidcore.h"
#include "tests/reference/reference.h"
#include "tests/support/random_fields.h"

using Field = std::vector<float>;

// ---- Copies of the programs' boundary rules, with maps of their own ----

// The block rule: inflow left wall, open right wall for the horizontal
// component, velocity negated in block cells (entry > 0).
inline std::vector<int> test_block_map;
constexpr float INFLOW = 0.1f;

inline void block_rule(int N, BoundaryMode mode, float* x) {
    for (int k = 1; k <= N; ++k) {
        x[cell_index(N, 0, k)] = mode == BOUNDARY_VEL_X ? INFLOW : x[cell_index(N, 1, k)];
        x[cell_index(N, N + 1, k)] = x[cell_index(N, N, k)];
        const float bottom = x[cell_index(N, k, 1)];
        const float top = x[cell_index(N, k, N)];
        x[cell_index(N, k, 0)] = mode == BOUNDARY_VEL_Y ? -bottom : bottom;
        x[cell_index(N, k, N + 1)] = mode == BOUNDARY_VEL_Y ? -top : top;
    }
    x[cell_index(N, 0, 0)] = 0.5f * (x[cell_index(N, 1, 0)] + x[cell_index(N, 0, 1)]);
    x[cell_index(N, 0, N + 1)] = 0.5f * (x[cell_index(N, 1, N + 1)] + x[cell_index(N, 0, N)]);
    x[cell_index(N, N + 1, 0)] = 0.5f * (x[cell_index(N, N, 0)] + x[cell_index(N, N + 1, 1)]);
    x[cell_index(N, N + 1, N + 1)] =
        0.5f * (x[cell_index(N, N, N + 1)] + x[cell_index(N, N + 1, N)]);
    if (mode != BOUNDARY_VEL_X && mode != BOUNDARY_VEL_Y) return;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
            if (test_block_map[cell_index(N, i, j)] > 0)
                x[cell_index(N, i, j)] = -x[cell_index(N, i, j)];
}

// The obstacle rule: open walls, a left wall fed from column N, edge cells
// (2) from their fluid (0) neighbours; inner cells (1) never written.
inline std::vector<int> test_obstacle_map;
// Interior columns and rows the obstacle covers (i_lo, i_hi, j_lo, j_hi), so
// that the rule, like the program's, looks for edge cells only there.
inline int obstacle_box[4] = {1, 0, 1, 0};
constexpr int EDGE = 2, INNER = 1;

inline void obstacle_rule(int N, BoundaryMode mode, float* x) {
    for (int k = 1; k <= N; k++) {
        x[cell_index(N, N + 1, k)] = x[cell_index(N, N, k)];
        x[cell_index(N, 0, k)] = 0.0625f * x[cell_index(N, N, k)];
        x[cell_index(N, k, N + 1)] = x[cell_index(N, k, N)];
        x[cell_index(N, k, 0)] = x[cell_index(N, k, 1)];
    }
    x[cell_index(N, 0, 0)] = 0.5f * (x[cell_index(N, 0, 1)] + x[cell_index(N, 1, 0)]);
    x[cell_index(N, 0, N + 1)] = 0.5f * (x[cell_index(N, 1, N + 1)] + x[cell_index(N, 0, N)]);
    x[cell_index(N, N + 1, 0)] = 0.5f * (x[cell_index(N, N + 1, 1)] + x[cell_index(N, N, 0)]);
    x[cell_index(N, N + 1, N + 1)] =
        0.5f * (x[cell_index(N, N + 1, N)] + x[cell_index(N, N, N + 1)]);
    const int* map = test_obstacle_map.data();
    const int row = N + 2;
    for (int i = obstacle_box[0]; i <= obstacle_box[1]; i++) {
        for (int j = obstacle_box[2]; j <= obstacle_box[3]; j++) {
            const int c = cell_index(N, i, j);
            if (map[c] != EDGE) continue;
            const int left = c - 1, right = c + 1, below = c - row, above = c + row;
            if (mode == BOUNDARY_VEL_X) {
                if (map[left] == 0) x[c] = -x[left];
                if (map[right] == 0) x[c] = -x[right];
            } else if (mode == BOUNDARY_VEL_Y) {
                if (map[below] == 0) x[c] = -x[below];
                if (map[above] == 0) x[c] = -x[above];
            } else {
                float sum = 0.0f;
                int count = 0;
                for (int n : {left, right, below, above}) {
                    if (map[n] == 0) {
                        sum = sum + x[n];
                        count++;
                    }
                }
                if (count > 0) x[c] = sum / (float)count;
            }
        }
    }
}

// A block of up to 10x10 cells a third of the way in.
inline void make_block_map(int N) {
    test_block_map.assign(field_cells(N), 0);
    const int lo = N / 3, side = std::min(10, N);
    for (int i = lo; i < lo + side && i <= N + 1; i++)
        for (int j = lo; j < lo + side && j <= N + 1; j++) test_block_map[cell_index(N, i, j)] = 1;
}

// A rectangle with its outline marked EDGE and its inside INNER; for odd N it
// stands on the bottom wall, so ring cells are covered too.
inline void make_obstacle_map(int N) {
    test_obstacle_map.assign(field_cells(N), 0);
    obstacle_box[0] = 1, obstacle_box[1] = 0, obstacle_box[2] = 1, obstacle_box[3] = 0;
    if (N < 4) return;
    const int w = std::max(2, N / 6), h = std::max(2, N / 5);
    const int x0 = N / 4, y0 = N % 2 ? 0 : N / 2 - h / 2;
    obstacle_box[0] = std::max(x0, 1), obstacle_box[1] = std::min(x0 + w - 1, N);
    obstacle_box[2] = std::max(y0, 1), obstacle_box[3] = std::min(y0 + h - 1, N);
    for (int i = x0; i < x0 + w && i <= N + 1; i++)
        for (int j = y0; j < y0 + h && j <= N + 1; j++) {
            const bool inside = i > x0 && i < x0 + w - 1 && j > y0 && j < y0 + h - 1;
            test_obstacle_map[cell_index(N, i, j)] = inside ? INNER : EDGE;
        }
}

// ---- Masked reference routines (the plain loops that skip obstacle cells) ----

// The plain masked reference over the test obstacle's map.
inline void ref_advect_obstacle(const FluidSolver& solver, BoundaryMode mode, float* d,
                                const float* d0, const float* u, const float* v, float dt) {
    ref_advect_masked(solver, mode, d, d0, u, v, dt, test_obstacle_map.data());
}

inline void ref_project_obstacle(const FluidSolver& solver, float* u, float* v, float* p,
                                 float* div) {
    ref_project_masked(solver, u, v, p, div, test_obstacle_map.data());
}

inline void fast_advect_obstacle(const FluidSolver& solver, BoundaryMode mode, float* d,
                                 const float* d0, const float* u, const float* v, float dt) {
    advect_masked_field(solver, mode, d, d0, u, v, dt, test_obstacle_map.data());
}

inline void fast_project_obstacle(const FluidSolver& solver, float* u, float* v, float* p,
                                  float* div) {
    project_masked_velocity(solver, u, v, p, div, test_obstacle_map.data());
}

// ---- Fields ----

// Uniform values with exact zeros and sign changes sprinkled in.
inline Field test_field(int N, std::mt19937& rng, float scale = 1.0f) {
    Field f = random_field(N, rng, scale);
    for (size_t k = 0; k < f.size(); k += 7) f[k] = 0.0f;
    for (size_t k = 3; k < f.size(); k += 11) f[k] = -f[k];
    return f;
}

// The rules' descriptions as data, for the relaxation's in-layout path,
// built from the same maps.
inline std::vector<FluidCellRule> block_cells;
inline std::vector<FluidCellRule> obstacle_cells[3];
inline FluidRuleDescription block_description, obstacle_description;

inline void describe_block_rule(int N) {
    block_cells.clear();
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
            if (test_block_map[cell_index(N, i, j)] > 0)
                block_cells.push_back({cell_index(N, i, j), FLUID_CELL_NEGATE, 0, {0, 0, 0, 0}});
    const FluidWall copy{FLUID_WALL_COPY, false, 0.0f}, negate{FLUID_WALL_NEGATE, false, 0.0f};
    const FluidWall inflow{FLUID_WALL_CONSTANT, false, INFLOW};
    const int n = static_cast<int>(block_cells.size());
    block_description = {N,
                         {{copy, copy, copy, copy, nullptr, 0},
                          {inflow, copy, copy, copy, block_cells.data(), n},
                          {copy, copy, negate, negate, block_cells.data(), n}}};
    fluid_describe_rule(block_rule, &block_description);
}

inline void describe_obstacle_rule(int N) {
    const int* map = test_obstacle_map.data();
    const int row = N + 2;
    for (auto& list : obstacle_cells) list.clear();
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) {
            const int c = cell_index(N, i, j);
            if (map[c] != EDGE) continue;
            const int left = c - 1, right = c + 1, below = c - row, above = c + row;
            FluidCellRule mean{c, FLUID_CELL_MEAN_OF, 0, {0, 0, 0, 0}};
            for (int n : {left, right, below, above})
                if (map[n] == 0) mean.from[mean.count++] = n;
            if (mean.count > 0) obstacle_cells[0].push_back(mean);
            const int x_from = map[right] == 0 ? right : map[left] == 0 ? left : -1;
            const int y_from = map[above] == 0 ? above : map[below] == 0 ? below : -1;
            if (x_from >= 0) obstacle_cells[1].push_back({c, FLUID_CELL_NEGATED_FROM, 1, {x_from}});
            if (y_from >= 0) obstacle_cells[2].push_back({c, FLUID_CELL_NEGATED_FROM, 1, {y_from}});
        }
    const FluidWall copy{FLUID_WALL_COPY, false, 0.0f}, fed{FLUID_WALL_SCALE, true, 0.0625f};
    obstacle_description.N = N;
    for (int m = 0; m < 3; m++)
        obstacle_description.modes[m] = {fed,
                                         copy,
                                         copy,
                                         copy,
                                         obstacle_cells[m].data(),
                                         static_cast<int>(obstacle_cells[m].size())};
    fluid_describe_rule(obstacle_rule, &obstacle_description);
}

// The rules under test: the programs' rules called on the field, or the same
// rules with their descriptions registered.
enum Rule { PLAIN, BLOCK, OBSTACLE, BLOCK_DESCRIBED, OBSTACLE_DESCRIBED };

inline BoundaryRule rule_for(Rule r) {
    if (r == BLOCK || r == BLOCK_DESCRIBED) return block_rule;
    if (r == OBSTACLE || r == OBSTACLE_DESCRIBED) return obstacle_rule;
    return plain_boundary;
}

inline const char* rule_name(Rule r) {
    const char* names[] = {"plain", "block", "obstacle", "block described", "obstacle described"};
    return names[r];
}

// Maps for grid size N, and the description registered or withdrawn.
inline void prepare_rule(Rule r, int N) {
    make_block_map(N);
    make_obstacle_map(N);
    fluid_describe_rule(nullptr, nullptr);
    if (r == BLOCK_DESCRIBED) describe_block_rule(N);
    if (r == OBSTACLE_DESCRIBED) describe_obstacle_rule(N);
}

struct Config {
    const char* name;
    Rule rule;
    bool masked;       // the tunnel's masked advection and projection
    bool two_scalars;  // density and temperature, with buoyancy
};

inline const Config CONFIGS[] = {
    {"default", PLAIN, false, false},
    {"block", BLOCK, false, false},
    {"tunnel", OBSTACLE, true, false},
    {"heat", PLAIN, false, true},
    {"block described", BLOCK_DESCRIBED, false, false},
    {"tunnel described", OBSTACLE_DESCRIBED, true, false},
};

struct State {
    Field u, v, us, vs, d, ds, t, ts;
};

// Buoyancy as the convection program adds it to the vertical source.
inline void add_buoyancy(int N, const Field& t, Field* vs) {
    for (int i = 0; i <= N; ++i)
        for (int j = 1; j <= N - 1; ++j) {
            const int k = cell_index(N, i, j);
            const float mean = 0.25f * (t[k - 1] + t[k + 1] + t[k - (N + 2)] + t[k + (N + 2)]);
            (*vs)[k] += 0.5f * (t[k] - mean);
        }
}

// One cycle with the plain reference steps.
inline void reference_cycle(const Config& cfg, int N, State* s, float visc, float diff, float dt) {
    FluidSolver solver = reference_solver(N);
    solver.boundary = rule_for(cfg.rule);
    if (cfg.masked) solver.advect = ref_advect_obstacle, solver.project = ref_project_obstacle;
    if (cfg.two_scalars) add_buoyancy(N, s->t, &s->vs);
    ref_step_velocity(solver, s->u.data(), s->v.data(), s->us.data(), s->vs.data(), visc, dt);
    ref_step_scalar(solver, s->d.data(), s->ds.data(), s->u.data(), s->v.data(), diff, dt);
    if (cfg.two_scalars)
        ref_step_scalar(solver, s->t.data(), s->ts.data(), s->u.data(), s->v.data(), diff, dt);
}

// The same steps built from the fast routines.
inline void fast_diffuse(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0,
                         float rate, float dt) {
    const int N = solver.N;
    const float a = N * N * rate * dt;
    fast_relax_linear(solver, mode, x, x0, a, 1.0f + 4.0f * a);
}

inline void fast_cycle(const Config& cfg, int N, State* s, float visc, float diff, float dt) {
    FluidSolver solver{N, rule_for(cfg.rule), advect_field, project_velocity};
    if (cfg.masked) solver.advect = fast_advect_obstacle, solver.project = fast_project_obstacle;
    if (cfg.two_scalars) add_buoyancy(N, s->t, &s->vs);
    fast_accumulate_source(N, s->u.data(), s->us.data(), dt);
    fast_accumulate_source(N, s->v.data(), s->vs.data(), dt);
    fast_diffuse(solver, BOUNDARY_VEL_X, s->us.data(), s->u.data(), visc, dt);
    fast_diffuse(solver, BOUNDARY_VEL_Y, s->vs.data(), s->v.data(), visc, dt);
    solver.project(solver, s->us.data(), s->vs.data(), s->u.data(), s->v.data());
    solver.advect(solver, BOUNDARY_VEL_X, s->u.data(), s->us.data(), s->us.data(), s->vs.data(),
                  dt);
    solver.advect(solver, BOUNDARY_VEL_Y, s->v.data(), s->vs.data(), s->us.data(), s->vs.data(),
                  dt);
    solver.project(solver, s->u.data(), s->v.data(), s->us.data(), s->vs.data());
    for (int k = 0; k < (cfg.two_scalars ? 2 : 1); k++) {
        float* x = k == 0 ? s->d.data() : s->t.data();
        float* xs = k == 0 ? s->ds.data() : s->ts.data();
        fast_accumulate_source(N, x, xs, dt);
        fast_diffuse(solver, BOUNDARY_SCALAR, xs, x, diff, dt);
        solver.advect(solver, BOUNDARY_SCALAR, x, xs, s->u.data(), s->v.data(), dt);
    }
}
