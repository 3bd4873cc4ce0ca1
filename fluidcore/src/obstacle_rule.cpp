// The cell rules of solid cells, built from a cell map into the caller's
// storage: what fluid_build_obstacle_rule and its size query say in
// fluidcore.h. Two passes over the interior, the first counting, so that
// storage too small is found before anything is written.
#include <initializer_list>
#include <utility>

#include "fluid_internal.h"

namespace {

// The rules of one solid cell, per mode; a count of 0 means no rule there.
struct SolidCell {
    FluidCellRule mode[3];
};

// What solid interior cell c = (i, j) takes from its fluid neighbours:
// scalars the mean in the order left, right, below, above; the horizontal
// velocity minus the right neighbour, else minus the left one; the vertical
// velocity minus the one above, else minus the one below. Only interior
// cells count as fluid neighbours: a wall cell beside a solid cell takes
// that cell (the walls read the nearest interior cell), so a rule reading
// the wall back would read the solid cell's own value, a loop through the
// relaxation with no damping, in which the flow blows up.
SolidCell solid_cell_rules(int N, const int* map, int i, int j) {
    const int c = cell_index(N, i, j);
    const int left = c - 1, right = c + 1, below = c - (N + 2), above = c + (N + 2);
    const auto fluid = [&](int n, bool interior) { return interior && map[n] == 0; };
    const bool l = fluid(left, i > 1), r = fluid(right, i < N);
    const bool b = fluid(below, j > 1), a = fluid(above, j < N);
    SolidCell s = {{{c, FLUID_CELL_MEAN_OF, 0, {}},
                    {c, FLUID_CELL_NEGATED_FROM, 0, {}},
                    {c, FLUID_CELL_NEGATED_FROM, 0, {}}}};
    FluidCellRule& mean = s.mode[BOUNDARY_SCALAR];
    for (const auto& [n, is_fluid] : {std::pair{left, l}, {right, r}, {below, b}, {above, a}})
        if (is_fluid) mean.from[mean.count++] = n;
    const int x_from = r ? right : l ? left : -1;
    const int y_from = a ? above : b ? below : -1;
    if (x_from >= 0) s.mode[BOUNDARY_VEL_X].count = 1, s.mode[BOUNDARY_VEL_X].from[0] = x_from;
    if (y_from >= 0) s.mode[BOUNDARY_VEL_Y].count = 1, s.mode[BOUNDARY_VEL_Y].from[0] = y_from;
    return s;
}

// Calls visit(solid cell rules) for every solid interior cell, columns outer,
// rows inner.
template <class Visit>
void each_solid_cell(int N, const int* map, Visit visit) {
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            if (map[cell_index(N, i, j)] != 0) visit(solid_cell_rules(N, map, i, j));
        }
}

// Rules per mode for the map.
void count_rules(int N, const int* map, std::size_t count[3]) {
    count[0] = count[1] = count[2] = 0;
    if (map == nullptr || N < 1 || N > FLUID_MAX_N) return;
    each_solid_cell(N, map, [&](const SolidCell& s) {
        for (int m = 0; m < 3; ++m) count[m] += s.mode[m].count > 0 ? 1 : 0;
    });
}

}  // namespace

std::size_t fluid_obstacle_rule_capacity(int N, const int* cell_map) {
    std::size_t count[3];
    count_rules(N, cell_map, count);
    return count[0] + count[1] + count[2];
}

bool fluid_build_obstacle_rule(int N, const int* cell_map, FluidCellRule* storage,
                               std::size_t capacity, FluidRule* rule) {
    if (rule == nullptr || N < 1 || N > FLUID_MAX_N) return false;
    std::size_t count[3];
    count_rules(N, cell_map, count);
    const std::size_t total = count[0] + count[1] + count[2];
    if (total > capacity || (total > 0 && storage == nullptr)) return false;

    // Each mode's list after the one before it: scalars, VEL_X, VEL_Y.
    FluidCellRule* list[3] = {storage, storage + count[0], storage + count[0] + count[1]};
    int written[3] = {0, 0, 0};
    if (total > 0)
        each_solid_cell(N, cell_map, [&](const SolidCell& s) {
            for (int m = 0; m < 3; ++m)
                if (s.mode[m].count > 0) list[m][written[m]++] = s.mode[m];
        });
    rule->N = N;
    for (int m = 0; m < 3; ++m) {
        rule->modes[m].cells = count[m] > 0 ? list[m] : nullptr;
        rule->modes[m].cell_count = written[m];
    }
    return true;
}
