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
    rebuild_obstacle_rule();
}

// tunnel.rule for the current map: the tunnel's walls, and fluidcore's
// solid-cell rules for the map's edge cells (the inside cells have no fluid
// neighbour and get none), in storage that holds every outline cell's rules,
// so the build cannot fail; if it did, the rule would keep its walls only.
static void rebuild_obstacle_rule() {
    const int N = demo.N;
    const FluidWall copy = {FLUID_WALL_COPY, false, 0.0f};
    const FluidWall fed = {FLUID_WALL_SCALE, true, LEFT_WALL_FACTOR};
    tunnel.rule.N = N;
    for (FluidModeRule& m : tunnel.rule.modes) m = {fed, copy, copy, copy, nullptr, 0};
    const std::size_t capacity =
        tunnel.edge_rules != nullptr ? 3 * static_cast<std::size_t>(edge_rule_capacity(N)) : 0;
    fluid_build_obstacle_rule(N, tunnel.obstacle_map, tunnel.edge_rules, capacity, &tunnel.rule);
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
