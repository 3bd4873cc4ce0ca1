// The obstacle: its geometry, its cell map and the tunnel's boundary rule.
#include <algorithm>

#include "programs/windtunnel/windtunnel.h"

int* obstacle_map = nullptr;
int obstacle_center_x = 0;
int obstacle_center_y = 0;
int obstacle_width = 0;
int obstacle_height = 0;

// Interior part of the marked rectangle, kept by the rebuild so that the edge
// step looks only where edge cells can be. Empty (lo > hi) when nothing is.
static int box_i_lo = 1, box_i_hi = 0, box_j_lo = 1, box_j_hi = 0;

// How far the current drag has pushed the centre past its limits. The
// obstacle follows the pointer's accumulated movement, limited to the grid, so
// a pointer that overshoots an edge and comes back finds the obstacle where it
// left it instead of pushed against the opposite side.
static long long overshoot_x = 0, overshoot_y = 0;

void set_obstacle_geometry() {
    const int N = demo.N;
    obstacle_center_x = N / 8;
    obstacle_center_y = N / 2;
    obstacle_height = N / 12;
    obstacle_width = N / 20;
    overshoot_x = overshoot_y = 0;
}

void rebuild_obstacle_map() {
    const int N = demo.N;
    box_i_lo = 1, box_i_hi = 0, box_j_lo = 1, box_j_hi = 0;
    if (obstacle_map == nullptr) return;
    std::fill(obstacle_map, obstacle_map + (long long)(N + 2) * (N + 2), (int)CELL_FLUID);

    // Wide arithmetic: the geometry globals may hold anything.
    const long long hw = obstacle_width / 2, hh = obstacle_height / 2;
    const long long x0 = obstacle_center_x - hw, x1 = obstacle_center_x + hw;
    const long long y0 = obstacle_center_y - hh, y1 = obstacle_center_y + hh;
    // Only the covered cells that exist are marked.
    const long long last = (long long)N + 1;
    const int ilo = (int)std::clamp(x0, 0LL, last + 1), ihi = (int)std::clamp(x1 - 1, -1LL, last);
    const int jlo = (int)std::clamp(y0, 0LL, last + 1), jhi = (int)std::clamp(y1 - 1, -1LL, last);
    for (int x = ilo; x <= ihi; x++) {
        for (int y = jlo; y <= jhi; y++) {
            const bool inside = x > x0 && x < x1 - 1 && y > y0 && y < y1 - 1;
            obstacle_map[cell_index(N, x, y)] = inside ? CELL_INNER : CELL_EDGE;
        }
    }
    box_i_lo = std::max(ilo, 1), box_i_hi = std::min(ihi, N);
    box_j_lo = std::max(jlo, 1), box_j_hi = std::min(jhi, N);
}

// Moves one centre coordinate by delta plus the overshoot so far, keeping
// the half-extent h within 0..N+1; the part that does not fit is kept.
static int limited_centre(int centre, int delta, int h, int N, long long* overshoot) {
    const long long target = (long long)centre + *overshoot + delta;
    const long long lo = h, hi = std::max(lo, (long long)N + 2 - h);
    const long long limited = std::clamp(target, lo, hi);
    *overshoot = target - limited;
    return (int)limited;
}

// Zeroes the velocity in the interior cells that the obstacle at its current
// centre has inside its outline but that the map, not yet rebuilt, does not
// mark CELL_INNER. Nothing computes an inside cell's velocity, and the first
// projection of a velocity step uses vel_y as its divergence scratch, so a
// fluid value left there acts as a source that feeds back from move to move.
static void stop_newly_covered_inside() {
    const int N = demo.N;
    if (obstacle_map == nullptr || demo.vel_x == nullptr || demo.vel_y == nullptr) return;
    const long long hw = obstacle_width / 2, hh = obstacle_height / 2;
    // The inside as rebuild_obstacle_map marks it, limited to the interior.
    const int ilo = (int)std::max(obstacle_center_x - hw + 1, 1LL);
    const int ihi = (int)std::min(obstacle_center_x + hw - 2, (long long)N);
    const int jlo = (int)std::max(obstacle_center_y - hh + 1, 1LL);
    const int jhi = (int)std::min(obstacle_center_y + hh - 2, (long long)N);
    for (int i = ilo; i <= ihi; i++) {
        for (int j = jlo; j <= jhi; j++) {
            const int c = cell_index(N, i, j);
            if (obstacle_map[c] == CELL_INNER) continue;
            demo.vel_x[c] = 0.0f;
            demo.vel_y[c] = 0.0f;
        }
    }
}

void move_obstacle(int di, int dj) {
    const int N = demo.N;
    obstacle_center_x = limited_centre(obstacle_center_x, di, obstacle_width / 2, N, &overshoot_x);
    obstacle_center_y = limited_centre(obstacle_center_y, dj, obstacle_height / 2, N, &overshoot_y);
    stop_newly_covered_inside();
    rebuild_obstacle_map();
}

bool drag_obstacle(int i, int j) {
    // Between drags nothing is owed: the next drag starts where the obstacle is.
    if (demo.dragging == 0) overshoot_x = overshoot_y = 0;
    return drag_solid(i, j, obstacle_map, move_obstacle);
}

void obstacle_boundary(int N, BoundaryMode mode, float* x) {
    for (int k = 1; k <= N; k++) {
        x[cell_index(N, N + 1, k)] = x[cell_index(N, N, k)];
        x[cell_index(N, 0, k)] = LEFT_WALL_FACTOR * x[cell_index(N, N, k)];
        x[cell_index(N, k, N + 1)] = x[cell_index(N, k, N)];
        x[cell_index(N, k, 0)] = x[cell_index(N, k, 1)];
    }
    x[cell_index(N, 0, 0)] = 0.5f * (x[cell_index(N, 0, 1)] + x[cell_index(N, 1, 0)]);
    x[cell_index(N, 0, N + 1)] = 0.5f * (x[cell_index(N, 1, N + 1)] + x[cell_index(N, 0, N)]);
    x[cell_index(N, N + 1, 0)] = 0.5f * (x[cell_index(N, N + 1, 1)] + x[cell_index(N, N, 0)]);
    x[cell_index(N, N + 1, N + 1)] =
        0.5f * (x[cell_index(N, N + 1, N)] + x[cell_index(N, N, N + 1)]);
    obstacle_edge_cells(N, mode, x);
}

void obstacle_edge_cells(int N, BoundaryMode mode, float* x) {
    if (obstacle_map == nullptr || N != demo.N) return;
    const int* map = obstacle_map;
    const int row = N + 2;
    for (int i = box_i_lo; i <= box_i_hi; i++) {
        for (int j = box_j_lo; j <= box_j_hi; j++) {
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
                        count++;
                    }
                }
                // An edge cell inside the grid always has the fluid cell across
                // its outline; the test only guards the division.
                if (count > 0) x[c] = sum / (float)count;
            }
        }
    }
}
