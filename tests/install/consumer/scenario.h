// The consumer's run: one velocity step and one scalar step on fixed fields
// of N = 32, and a digest (64-bit FNV-1a) of the bytes of all six fields
// afterwards. The consumer, built with -ffast-math against an installed or
// added fluidcore, must reach EXPECTED_DIGEST; fluidcore's own tests check
// that the plain loops reach it too, on every path.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "fluidcore/fluidcore.h"

constexpr std::uint64_t EXPECTED_DIGEST = 2409324390757611565ull;

inline std::uint64_t scenario_digest() {
    const int N = 32;
    const float dt = 0.1f, visc = 0.001f, diff = 0.001f;
    // A fixed pattern in [-0.4, 0.4], different for every field.
    std::vector<float> f[6];
    for (int k = 0; k < 6; ++k) {
        f[k].assign(field_cells(N), 0.0f);
        for (std::size_t c = 0; c < f[k].size(); ++c)
            f[k][c] = static_cast<float>((c * static_cast<std::size_t>(k + 3)) % 17) * 0.05f - 0.4f;
    }
    const FluidSolver solver = default_solver(N);
    step_velocity(solver, f[0].data(), f[1].data(), f[2].data(), f[3].data(), visc, dt);
    step_scalar(solver, f[4].data(), f[5].data(), f[0].data(), f[1].data(), diff, dt);
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::vector<float>& field : f) {
        for (float x : field) {
            unsigned char bytes[sizeof(float)];
            std::memcpy(bytes, &x, sizeof(float));
            for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
        }
    }
    return hash;
}
