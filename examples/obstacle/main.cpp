// Smoke past two obstacles: in each of two closed boxes a burner on the
// floor pushes smoke up into a solid body, a disc in one and a flat plate in
// the other, round which it has to flow; after a fixed number of cycles the
// program prints, per box, how much smoke the fluid holds, how much of it has
// got above the body, and how fast the fluid moves. Each box is one solver
// record carrying its own cell map and rule. A complete program over
// fluidcore; CMakeLists.txt beside it builds it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "fluidcore/fluidcore.h"

constexpr int N = 128;

// One box: its body as a cell map (0 fluid, 1 solid), the boundary rule
// built from that map, its fields, and the record that steps them.
struct Box {
    const char* name;
    int top;  // the body's highest row
    std::vector<int> map;
    std::vector<FluidCellRule> cell_rules;
    FluidRule rule;
    std::vector<float> u, v, u_src, v_src, smoke, smoke_src;
    FluidSolver solver;
};

// The rule: the walls of a closed box (plain_boundary's, as data), then what
// each solid cell beside the fluid takes: scalars the mean of its fluid
// neighbours, the velocity the normal component mirrored. The record then
// carries the rule and the map, and no routine of its own: the steps apply
// the rule and advect and project over the map's fluid cells.
bool prepare_box(Box* box) {
    box->rule = FLUID_PLAIN_RULE;
    box->cell_rules.resize(fluid_obstacle_rule_capacity(N, box->map.data()));
    if (!fluid_build_obstacle_rule(N, box->map.data(), box->cell_rules.data(),
                                   box->cell_rules.size(), &box->rule))
        return false;
    for (std::vector<float>* f :
         {&box->u, &box->v, &box->u_src, &box->v_src, &box->smoke, &box->smoke_src})
        f->assign(field_cells(N), 0.0f);
    box->solver = {N, nullptr, advect_field, project_velocity, &box->rule, box->map.data()};
    return true;
}

void step_box(Box* box, float visc, float diff, float dt) {
    // The source fields serve as scratch during a step: rewrite them every cycle.
    std::fill(box->u_src.begin(), box->u_src.end(), 0.0f);
    std::fill(box->v_src.begin(), box->v_src.end(), 0.0f);
    std::fill(box->smoke_src.begin(), box->smoke_src.end(), 0.0f);
    for (int i = N / 2 - 4; i < N / 2 + 4; i++) {  // the burner, under the body
        box->v_src[cell_index(N, i, 4)] = 40.0f;
        box->smoke_src[cell_index(N, i, 4)] = 20.0f;
    }
    step_velocity(box->solver, box->u.data(), box->v.data(), box->u_src.data(), box->v_src.data(),
                  visc, dt);
    step_scalar(box->solver, box->smoke.data(), box->smoke_src.data(), box->u.data(), box->v.data(),
                diff, dt);
}

void report(const Box& box, int cycles) {
    double above = 0.0, speed = 0.0;
    int fluid_cells = 0;
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) {
            const int c = cell_index(N, i, j);
            if (box.map[c] != 0) continue;
            if (j > box.top) above += box.smoke[c];
            speed += std::sqrt(box.u[c] * box.u[c] + box.v[c] * box.v[c]);
            fluid_cells++;
        }
    std::printf("%s: smoke after %d cycles: %.4f in the fluid, %.4f above it; mean speed %.6f\n",
                box.name, cycles, interior_sum(N, box.smoke.data(), box.map.data()), above,
                speed / fluid_cells);
}

int main() {
    const int cycles = 120;
    const float dt = 0.1f, visc = 0.0f, diff = 0.0f;
    const int cx = N / 2, cy = N / 2, radius = N / 8;

    // The relaxation's workspace (one allocation, shared by both boxes, which
    // have the same N), as in rising_dye.
    if (!fluid_reserve(N)) {
        std::fprintf(stderr, "obstacle: cannot allocate the solver's workspace\n");
        return 1;
    }

    Box disc = {}, plate = {};
    disc.name = "disc", disc.top = cy + radius;
    plate.name = "plate", plate.top = cy + 1;
    disc.map.assign(field_cells(N), 0);
    plate.map.assign(field_cells(N), 0);
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) {
            // Every cell whose centre lies in the disc is solid.
            if ((i - cx) * (i - cx) + (j - cy) * (j - cy) <= radius * radius)
                disc.map[cell_index(N, i, j)] = 1;
            // The plate: as wide as the disc, two rows thick.
            if (std::abs(i - cx) <= radius && j >= cy && j <= cy + 1)
                plate.map[cell_index(N, i, j)] = 1;
        }
    for (Box* box : {&disc, &plate})
        if (!prepare_box(box)) {
            std::fprintf(stderr, "obstacle: cannot build the %s's rule\n", box->name);
            return 1;
        }

    for (int cycle = 0; cycle < cycles; cycle++)
        for (Box* box : {&disc, &plate}) step_box(box, visc, diff, dt);

    report(disc, cycles);
    report(plate, cycles);
    fluid_release();
    return 0;
}
