// A source over a disc and the measures of a velocity field (fluidcore.h,
// "Sources and measures"): plain loops, columns outer and rows inner, in
// double precision.
#include <algorithm>
#include <cmath>

#include "fluidcore/fluidcore.h"

namespace {

bool grid_ok(int N) { return N >= 1 && N <= FLUID_MAX_N; }

bool counts(const int* map, int k) { return map == nullptr || map[k] == 0; }

// The first and last interior column (or row) whose centre (i - 0.5) / N
// may lie within [from, to]; one wider on each side than the bounds, so that
// rounding here cannot drop a cell the exact test below takes. Clamped in
// double before the conversion, so no value overflows an int.
void cell_range(int N, double from, double to, int* first, int* last) {
    const double lo = std::floor(from * N + 0.5) - 1.0, hi = std::ceil(to * N + 0.5) + 1.0;
    *first = static_cast<int>(std::clamp(lo, 1.0, static_cast<double>(N) + 1.0));
    *last = static_cast<int>(std::clamp(hi, 0.0, static_cast<double>(N)));
}

// The larger of best and s, where a NaN, once met, stays.
double larger(double best, double s) { return s > best || s != s ? s : best; }

}  // namespace

int fluid_add_disc(int N, float* field, float x, float y, float radius, float amount) {
    if (field == nullptr || !grid_ok(N) || !std::isfinite(x) || !std::isfinite(y) ||
        !(radius >= 0.0f))
        return 0;
    const double cx = x, cy = y, r = radius, r2 = r * r;
    int i0, i1, j0, j1;
    cell_range(N, cx - r, cx + r, &i0, &i1);
    cell_range(N, cy - r, cy + r, &j0, &j1);
    int added = 0;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const double dx = (i - 0.5) / N - cx, dy = (j - 0.5) / N - cy;
            if (dx * dx + dy * dy > r2) continue;
            float& cell = field[cell_index(N, i, j)];
            cell = cell + amount;
            ++added;
        }
    return added;
}

double fluid_kinetic_energy(int N, const float* u, const float* v, const int* map) {
    double sum = 0.0;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const int k = cell_index(N, i, j);
            if (!counts(map, k)) continue;
            const double a = u[k], b = v[k];
            sum += a * a + b * b;
        }
    return 0.5 * sum / (static_cast<double>(N) * N);
}

double fluid_max_speed(int N, const float* u, const float* v, const int* map) {
    double best = 0.0;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const int k = cell_index(N, i, j);
            if (!counts(map, k)) continue;
            const double a = u[k], b = v[k];
            best = larger(best, std::sqrt(a * a + b * b));
        }
    return best;
}

double fluid_max_divergence(int N, const float* u, const float* v, const int* map) {
    const int row = N + 2;
    double best = 0.0;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const int k = cell_index(N, i, j);
            if (!counts(map, k)) continue;
            const double du = static_cast<double>(u[k + 1]) - u[k - 1];
            const double dv = static_cast<double>(v[k + row]) - v[k - row];
            best = larger(best, std::fabs(0.5 * (du + dv) / N));
        }
    return best;
}
