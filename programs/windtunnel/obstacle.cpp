// The obstacle: its geometry, its cell map and the tunnel's boundary rule.
#include <algorithm>

#include "programs/windtunnel/windtunnel.h"

TunnelState tunnel = {};

// The obstacle's size for N; it never changes while the program runs.
static int start_width(int N) { return N / 20; }
static int start_height(int N) { return N / 12; }

void set_obstacle_geometry() {
    const int N = demo.N;
    tunnel.obstacle_center_x = N / 8;
    tunnel.obstacle_center_y = N / 2;
    tunnel.obstacle_height = start_height(N);
    tunnel.obstacle_width = start_width(N);
    tunnel.overshoot_x = tunnel.overshoot_y = 0;
}

// The rectangle covers 2*(width/2) columns and 2*(height/2) rows; its edge
// cells, all of them when a side is at most 2, are at most twice the sum.
// At least 1, so that the storage is never an empty allocation.
int edge_rule_capacity(int N) {
    return std::max(1, 2 * (start_width(N) / 2 * 2 + start_height(N) / 2 * 2));
}

static void rebuild_obstacle_rule();

void rebuild_obstacle_map() {
    const int N = demo.N;
    tunnel.box_i_lo = 1, tunnel.box_i_hi = 0, tunnel.box_j_lo = 1, tunnel.box_j_hi = 0;
    if (tunnel.obstacle_map == nullptr) return;
    std::fill(tunnel.obstacle_map, tunnel.obstacle_map + field_cells(N),
              static_cast<int>(CELL_FLUID));

    // Wide arithmetic: the geometry globals may hold anything.
    const long long hw = tunnel.obstacle_width / 2, hh = tunnel.obstacle_height / 2;
    const long long x0 = tunnel.obstacle_center_x - hw, x1 = tunnel.obstacle_center_x + hw;
    const long long y0 = tunnel.obstacle_center_y - hh, y1 = tunnel.obstacle_center_y + hh;
    // Only the covered cells that exist are marked.
    const long long last = static_cast<long long>(N) + 1;
    const int ilo = static_cast<int>(std::clamp(x0, 0LL, last + 1));
    const int ihi = static_cast<int>(std::clamp(x1 - 1, -1LL, last));
    const int jlo = static_cast<int>(std::clamp(y0, 0LL, last + 1));
    const int jhi = static_cast<int>(std::clamp(y1 - 1, -1LL, last));
    for (int x = ilo; x <= ihi; ++x) {
        for (int y = jlo; y <= jhi; ++y) {
            const bool inside = x > x0 && x < x1 - 1 && y > y0 && y < y1 - 1;
            tunnel.obstacle_map[cell_index(N, x, y)] = inside ? CELL_INNER : CELL_EDGE;
        }
    }
    tunnel.box_i_lo = std::max(ilo, 1), tunnel.box_i_hi = std::min(ihi, N);
    tunnel.box_j_lo = std::max(jlo, 1), tunnel.box_j_hi = std::min(jhi, N);
    rebuild_obstacle_rule();
}

// tunnel.rule for the current map, in place: a velocity
// component is mirrored from the last fluid neighbour the edge step tests
// (right over left, above over below), a scalar is the mean of the fluid
// neighbours in the order left, right, below, above.
static void rebuild_obstacle_rule() {
    const int N = demo.N;
    const int* map = tunnel.obstacle_map;
    const int row = N + 2;
    int count[3] = {0, 0, 0};
    const int capacity = tunnel.edge_rules[0] != nullptr ? edge_rule_capacity(N) : 0;
    for (int i = tunnel.box_i_lo; i <= tunnel.box_i_hi; ++i)
        for (int j = tunnel.box_j_lo; j <= tunnel.box_j_hi; ++j) {
            const int c = cell_index(N, i, j);
            if (map[c] != CELL_EDGE || count[0] >= capacity) continue;
            const int left = c - 1, right = c + 1, below = c - row, above = c + row;
            FluidCellRule mean = {c, FLUID_CELL_MEAN_OF, 0, {}};
            for (int n : {left, right, below, above})
                if (map[n] == CELL_FLUID) mean.from[mean.count++] = n;
            if (mean.count > 0) tunnel.edge_rules[0][count[0]++] = mean;
            const int x_from = map[right] == CELL_FLUID  ? right
                               : map[left] == CELL_FLUID ? left
                                                         : -1;
            const int y_from = map[above] == CELL_FLUID   ? above
                               : map[below] == CELL_FLUID ? below
                                                          : -1;
            if (x_from >= 0)
                tunnel.edge_rules[1][count[1]++] = {c, FLUID_CELL_NEGATED_FROM, 1, {x_from}};
            if (y_from >= 0)
                tunnel.edge_rules[2][count[2]++] = {c, FLUID_CELL_NEGATED_FROM, 1, {y_from}};
        }
    const FluidWall copy = {FLUID_WALL_COPY, false, 0.0f};
    const FluidWall fed = {FLUID_WALL_SCALE, true, LEFT_WALL_FACTOR};
    tunnel.rule.N = N;
    for (int m = 0; m < 3; ++m)
        tunnel.rule.modes[m] = {fed, copy, copy, copy, tunnel.edge_rules[m], count[m]};
}

// Moves one centre coordinate by delta plus the overshoot so far, keeping
// the half-extent h within 0..N+1; the part that does not fit is kept.
static int limited_centre(int centre, int delta, int h, int N, long long* overshoot) {
    const long long target = static_cast<long long>(centre) + *overshoot + delta;
    const long long lo = h, hi = std::max(lo, static_cast<long long>(N) + 2 - h);
    const long long limited = std::clamp(target, lo, hi);
    *overshoot = target - limited;
    return static_cast<int>(limited);
}

// Zeroes the velocity in the interior cells that the obstacle at its current
// centre has inside its outline but that the map, not yet rebuilt, does not
// mark CELL_INNER. Nothing computes an inside cell's velocity, and the first
// projection of a velocity step uses vel_y as its divergence scratch, so a
// fluid value left there acts as a source that feeds back from move to move.
static void stop_newly_covered_inside() {
    const int N = demo.N;
    if (tunnel.obstacle_map == nullptr || demo.fields.vel_x == nullptr ||
        demo.fields.vel_y == nullptr)
        return;
    const long long hw = tunnel.obstacle_width / 2, hh = tunnel.obstacle_height / 2;
    // The inside as rebuild_obstacle_map marks it, limited to the interior.
    const int ilo = static_cast<int>(std::max(tunnel.obstacle_center_x - hw + 1, 1LL));
    const int ihi =
        static_cast<int>(std::min(tunnel.obstacle_center_x + hw - 2, static_cast<long long>(N)));
    const int jlo = static_cast<int>(std::max(tunnel.obstacle_center_y - hh + 1, 1LL));
    const int jhi =
        static_cast<int>(std::min(tunnel.obstacle_center_y + hh - 2, static_cast<long long>(N)));
    for (int i = ilo; i <= ihi; ++i) {
        for (int j = jlo; j <= jhi; ++j) {
            const int c = cell_index(N, i, j);
            if (tunnel.obstacle_map[c] == CELL_INNER) continue;
            demo.fields.vel_x[c] = 0.0f;
            demo.fields.vel_y[c] = 0.0f;
        }
    }
}

void move_obstacle(int di, int dj) {
    const int N = demo.N;
    tunnel.obstacle_center_x = limited_centre(tunnel.obstacle_center_x, di,
                                              tunnel.obstacle_width / 2, N, &tunnel.overshoot_x);
    tunnel.obstacle_center_y = limited_centre(tunnel.obstacle_center_y, dj,
                                              tunnel.obstacle_height / 2, N, &tunnel.overshoot_y);
    stop_newly_covered_inside();
    rebuild_obstacle_map();
}

bool drag_obstacle(int i, int j) {
    // Between drags nothing is owed: the next drag starts where the obstacle is.
    if (!demo.dragging) tunnel.overshoot_x = tunnel.overshoot_y = 0;
    return drag_solid(i, j, tunnel.obstacle_map, move_obstacle);
}

void obstacle_boundary(int N, BoundaryMode mode, float* x) { apply_rule(tunnel.rule, N, mode, x); }
