// The obstacle: its geometry, its cell map and the tunnel's boundary rule.
#include <algorithm>

#include "programs/windtunnel/windtunnel.h"

TunnelState tunnel = {};

void set_obstacle_geometry() {
    const int N = demo.N;
    tunnel.obstacle_center_x = N / 8;
    tunnel.obstacle_center_y = N / 2;
    tunnel.obstacle_height = N / 12;
    tunnel.obstacle_width = N / 20;
    tunnel.overshoot_x = tunnel.overshoot_y = 0;
}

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
    describe_obstacle_rule();
}

// The same choices obstacle_edge_cells makes, written down once per rebuild:
// a velocity component is mirrored from the last fluid neighbour the rule
// tests (right over left, above over below), a scalar is the mean of the
// fluid neighbours in the order left, right, below, above.
void describe_obstacle_rule() {
    const int N = demo.N;
    const int* map = tunnel.obstacle_map;
    const int row = N + 2;
    int count[3] = {0, 0, 0};
    bool fits = map != nullptr && tunnel.edge_rules[0] != nullptr;
    for (int i = tunnel.box_i_lo; fits && i <= tunnel.box_i_hi; ++i)
        for (int j = tunnel.box_j_lo; fits && j <= tunnel.box_j_hi; ++j) {
            const int c = cell_index(N, i, j);
            if (map[c] != CELL_EDGE) continue;
            if (count[0] >= tunnel.edge_rule_capacity) {
                fits = false;
                break;
            }
            const int left = c - 1, right = c + 1, below = c - row, above = c + row;
            FluidCellRule mean = {c, FLUID_CELL_MEAN_OF, 0, {0, 0, 0, 0}};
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
                tunnel.edge_rules[1][count[1]++] = {
                    c, FLUID_CELL_NEGATED_FROM, 1, {x_from, 0, 0, 0}};
            if (y_from >= 0)
                tunnel.edge_rules[2][count[2]++] = {
                    c, FLUID_CELL_NEGATED_FROM, 1, {y_from, 0, 0, 0}};
        }
    if (!fits) {
        fluid_describe_rule(obstacle_boundary, nullptr);
        return;
    }
    const FluidWall copy = {FLUID_WALL_COPY, false, 0.0f};
    const FluidWall fed = {FLUID_WALL_SCALE, true, LEFT_WALL_FACTOR};
    FluidRuleDescription& d = tunnel.rule_description;
    d.N = N;
    for (int m = 0; m < 3; ++m)
        d.modes[m] = {fed, copy, copy, copy, tunnel.edge_rules[m], count[m]};
    fluid_describe_rule(obstacle_boundary, &d);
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
    if (tunnel.obstacle_map == nullptr || demo.vel_x == nullptr || demo.vel_y == nullptr) return;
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
            demo.vel_x[c] = 0.0f;
            demo.vel_y[c] = 0.0f;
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

void obstacle_boundary(int N, BoundaryMode mode, float* x) {
    for (int k = 1; k <= N; ++k) {
        x[cell_index(N, N + 1, k)] = x[cell_index(N, N, k)];
        x[cell_index(N, 0, k)] = LEFT_WALL_FACTOR * x[cell_index(N, N, k)];
        x[cell_index(N, k, N + 1)] = x[cell_index(N, k, N)];
        x[cell_index(N, k, 0)] = x[cell_index(N, k, 1)];
    }
    average_corners(N, x);
    obstacle_edge_cells(N, mode, x);
}

void obstacle_edge_cells(int N, BoundaryMode mode, float* x) {
    if (tunnel.obstacle_map == nullptr || N != demo.N) return;
    const int* map = tunnel.obstacle_map;
    const int row = N + 2;
    for (int i = tunnel.box_i_lo; i <= tunnel.box_i_hi; ++i) {
        for (int j = tunnel.box_j_lo; j <= tunnel.box_j_hi; ++j) {
            const int c = cell_index(N, i, j);
            if (map[c] != CELL_EDGE) continue;
            const int left = c - 1, right = c + 1, below = c - row, above = c + row;
            if (mode == BOUNDARY_VEL_X) {
                if (map[left] == CELL_FLUID) x[c] = -x[left];
                if (map[right] == CELL_FLUID) x[c] = -x[right];
            } else if (mode == BOUNDARY_VEL_Y) {
                if (map[below] == CELL_FLUID) x[c] = -x[below];
                if (map[above] == CELL_FLUID) x[c] = -x[above];
            } else {
                float sum = 0.0f;
                int count = 0;
                for (int n : {left, right, below, above}) {
                    if (map[n] == CELL_FLUID) {
                        sum = sum + x[n];
                        ++count;
                    }
                }
                // An edge cell inside the grid always has the fluid cell across
                // its outline; the test only guards the division.
                if (count > 0) x[c] = sum / static_cast<float>(count);
            }
        }
    }
}
