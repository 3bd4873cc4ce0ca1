// One velocity step and one scalar step with fluidcore and with the plain
// reference, on the same fields; exits 0 only if every field of both agrees
// bit for bit. This file is compiled with -ffast-math, so the comparison is
// of raw bytes (memcmp), never of floats.
#ifndef __FAST_MATH__
#error "built without -ffast-math: the consumer's flag was cancelled (or never given)"
#endif

#include <cstdio>
#include <cstring>
#include <vector>

#include "fluidcore/fast_path.h"
#include "fluidcore/fluidcore.h"
#include "tests/reference/reference.h"

namespace {

// The six fields of one run: u, v, u_src, v_src, density, density_src.
constexpr int FIELDS = 6;
const char* const FIELD_NAMES[FIELDS] = {"u", "v", "u_src", "v_src", "density", "density_src"};

// A fixed pattern in [-0.4, 0.4], different for every field.
void fill_fields(int N, std::vector<float> (&f)[FIELDS]) {
    for (int k = 0; k < FIELDS; ++k) {
        f[k].assign(field_cells(N), 0.0f);
        for (std::size_t c = 0; c < f[k].size(); ++c)
            f[k][c] = static_cast<float>((c * static_cast<std::size_t>(k + 3)) % 17) * 0.05f - 0.4f;
    }
}

}  // namespace

int main() {
    const int N = 32;
    const float dt = 0.1f, visc = 0.001f, diff = 0.001f;
    std::vector<float> lib[FIELDS], ref[FIELDS];
    fill_fields(N, lib);
    fill_fields(N, ref);

    // The relaxation's workspace, as a program reserves it at start-up.
    if (!fluid_reserve(N)) {
        std::printf("cannot allocate data\n");
        return 1;
    }
    const FluidSolver lib_solver = default_solver(N);
    step_velocity(lib_solver, lib[0].data(), lib[1].data(), lib[2].data(), lib[3].data(), visc, dt);
    step_scalar(lib_solver, lib[4].data(), lib[5].data(), lib[0].data(), lib[1].data(), diff, dt);

    const FluidSolver ref_solver = reference_solver(N);
    ref_step_velocity(ref_solver, ref[0].data(), ref[1].data(), ref[2].data(), ref[3].data(), visc,
                      dt);
    ref_step_scalar(ref_solver, ref[4].data(), ref[5].data(), ref[0].data(), ref[1].data(), diff,
                    dt);

    int differing = 0;
    for (int k = 0; k < FIELDS; ++k) {
        if (std::memcmp(lib[k].data(), ref[k].data(), lib[k].size() * sizeof(float)) != 0) {
            std::printf("%s differs from the reference\n", FIELD_NAMES[k]);
            ++differing;
        }
    }
    if (differing > 0) return 1;
    std::printf("fluidcore matches the reference\n");
    return 0;
}
