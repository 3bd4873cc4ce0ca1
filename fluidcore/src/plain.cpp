// The plain loops: every loop of the solver written out straightforwardly,
// loop for loop in the stated order (columns i outer, rows j inner) and with
// the stated operand order. They are the definition that every vector path
// must match bit for bit, the reference of the tests and the benchmark
// (FLUID_PATH_PLAIN), and what the relaxation runs when it has no workspace.
// They share nothing with the vector loops. Nothing here is tuned.
#include "fluid_internal.h"

namespace fluid_internal {

// Cell (i, j) of a field on the grid of size N.
#define AT(x, i, j) (x)[(i) + (N + 2) * (j)]

namespace {

bool fluid(const int* map, int N, int i, int j) { return map == nullptr || AT(map, i, j) == 0; }

}  // namespace

// Explicit source term: x += dt * s over every element, boundary ring
// included.
void plain_accumulate(int N, float* x, const float* s, float dt) {
    int size = (N + 2) * (N + 2);
    for (int k = 0; k < size; k++) {
        x[k] = x[k] + dt * s[k];
    }
}

// Gauss-Seidel relaxation of c*x - a*(sum of the four neighbours) = x0: a
// fixed number of in-place sweeps (the left and lower neighbours already
// carry this sweep's values), the boundary rule after each.
void plain_relax(const FluidSolver& solver, BoundaryMode mode, float* x, const float* x0, float a,
                 float c) {
    int N = solver.N;
    for (int k = 0; k < RELAX_SWEEPS; k++) {
        for (int i = 1; i <= N; i++) {
            for (int j = 1; j <= N; j++) {
                AT(x, i, j) = (AT(x0, i, j) + a * (AT(x, i - 1, j) + AT(x, i, j - 1) +
                                                   AT(x, i, j + 1) + AT(x, i + 1, j))) /
                              c;
            }
        }
        record_boundary(solver, mode, x);
    }
}

// Semi-Lagrangian transport: trace each cell centre back along its own
// velocity over dt (in cell units), clamp into [0.5, N+0.5], and sample d0
// bilinearly there.
void plain_advect(int N, float* d, const float* d0, const float* u, const float* v, float dt,
                  const int* map) {
    float dt0 = N * dt;
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            if (!fluid(map, N, i, j)) continue;
            float x = i - dt0 * AT(u, i, j);
            float y = j - dt0 * AT(v, i, j);
            if (!(x >= 0.5f)) x = 0.5f;
            if (x > N + 0.5f) x = N + 0.5f;
            if (!(y >= 0.5f)) y = 0.5f;
            if (y > N + 0.5f) y = N + 0.5f;
            int i0 = (int)x;
            int i1 = i0 + 1;
            int j0 = (int)y;
            int j1 = j0 + 1;
            float s1 = x - i0;
            float s0 = 1 - s1;
            float t1 = y - j0;
            float t0 = 1 - t1;
            AT(d, i, j) = s0 * (t0 * AT(d0, i0, j0) + t1 * AT(d0, i0, j1)) +
                          s1 * (t0 * AT(d0, i1, j0) + t1 * AT(d0, i1, j1));
        }
    }
}

// The projection's first loop: the divergence of (u, v) by central
// differences, scaled for the unit square, and a zero start for p.
void plain_divergence(int N, const float* u, const float* v, float* p, float* div, const int* map) {
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            if (!fluid(map, N, i, j)) continue;
            AT(div, i, j) =
                -0.5f * (AT(u, i + 1, j) - AT(u, i - 1, j) + AT(v, i, j + 1) - AT(v, i, j - 1)) / N;
            AT(p, i, j) = 0;
        }
    }
}

// The projection's last loop: subtract the central-difference gradient of p
// from (u, v), with the scale applied in the given operand order.
void plain_gradient(int N, float* u, float* v, const float* p, FluidGradientOrder order,
                    const int* map) {
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= N; j++) {
            if (!fluid(map, N, i, j)) continue;
            if (order == FLUID_GRADIENT_SCALE_FIRST) {
                AT(u, i, j) = AT(u, i, j) - 0.5f * N * (AT(p, i + 1, j) - AT(p, i - 1, j));
                AT(v, i, j) = AT(v, i, j) - 0.5f * N * (AT(p, i, j + 1) - AT(p, i, j - 1));
            } else {
                AT(u, i, j) = AT(u, i, j) - (AT(p, i + 1, j) - AT(p, i - 1, j)) * N * 0.5f;
                AT(v, i, j) = AT(v, i, j) - (AT(p, i, j + 1) - AT(p, i, j - 1)) * N * 0.5f;
            }
        }
    }
}

#undef AT

}  // namespace fluid_internal
