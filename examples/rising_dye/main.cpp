// Rising dye: a jet near the floor of a closed box pushes dye upwards for a
// few cycles, then the program prints how much dye the box holds and the
// fluid's kinetic energy. A complete program over fluidcore; CMakeLists.txt
// beside it builds it.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "fluidcore/fluidcore.h"

int main() {
    const int N = 64, cycles = 50;
    const float dt = 0.1f, visc = 0.0f, diff = 0.0f;
    std::vector<float> u(field_cells(N)), v(field_cells(N)), u_src(field_cells(N)),
        v_src(field_cells(N)), dye(field_cells(N)), dye_src(field_cells(N));
    // {N, plain_boundary, advect_field, project_velocity}
    const FluidSolver solver = default_solver(N);

    // The relaxation's workspace (one allocation). The first step would make
    // it anyway; making it here reports a failure at start-up and keeps the
    // cycles free of allocation.
    if (!fluid_reserve(N)) {
        std::fprintf(stderr, "rising_dye: cannot allocate the solver's workspace\n");
        return 1;
    }

    for (int cycle = 0; cycle < cycles; cycle++) {
        // The source fields serve as scratch during a step: rewrite them every cycle.
        std::fill(u_src.begin(), u_src.end(), 0.0f);
        std::fill(v_src.begin(), v_src.end(), 0.0f);
        std::fill(dye_src.begin(), dye_src.end(), 0.0f);
        // The jet: a small disc near the floor, in the unit square's coordinates.
        fluid_add_disc(N, v_src.data(), 0.5f, 0.05f, 0.02f, 10.0f);
        fluid_add_disc(N, dye_src.data(), 0.5f, 0.05f, 0.02f, 20.0f);
        step_velocity(solver, u.data(), v.data(), u_src.data(), v_src.data(), visc, dt);
        step_scalar(solver, dye.data(), dye_src.data(), u.data(), v.data(), diff, dt);
    }

    // Totals over the interior (a null map: every cell is fluid).
    std::printf("dye in the box after %d cycles: %.4f; kinetic energy %.6f\n", cycles,
                interior_sum(N, dye.data(), nullptr),
                fluid_kinetic_energy(N, u.data(), v.data(), nullptr));
    fluid_release();
    return 0;
}
