// Shared set-up for windtunnel's unit tests: the frame's start-up path
// (allocation, solver record, prepare, first clear) for a chosen N with the
// default settings, plus small cell accessors. Random fields and the
// bit-exact comparison are the solver tests' own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "programs/windtunnel/windtunnel.h"
#include "tests/support/random_fields.h"

inline float& at(float* x, int i, int j) { return x[cell_index(demo.N, i, j)]; }
inline float at(const std::vector<float>& x, int i, int j) { return x[cell_index(demo.N, i, j)]; }
inline int kind(int i, int j) { return tunnel.obstacle_map[cell_index(demo.N, i, j)]; }
inline int obstacle_cells() {
    return (int)std::count_if(tunnel.obstacle_map, tunnel.obstacle_map + field_cells(demo.N),
                              [](int k) { return k > 0; });
}

class Tunnel : public ::testing::Test {
  protected:
    // The program as it stands after start-up without input: defaults
    // dt 0.1, diff 0, visc 0, force 5, source 100, a 512x512 window.
    void start(int N) {
        demo = DemoState{};
        demo.variant = &WINDTUNNEL_VARIANT;
        demo.N = N;
        demo.dt = 0.1f;
        demo.diff = 0.0f;
        demo.visc = 0.0f;
        demo.force = 5.0f;
        demo.source = 100.0f;
        demo.window_width = demo.window_height = 512;
        ASSERT_TRUE(start_simulation());
    }
    void TearDown() override {
        if (demo.variant != nullptr) release_fields();
        demo.variant = nullptr;
    }

    // Pointer pixel at the centre of cell (i, j) of the 512x512 window.
    static int pixel_x(int i) { return (int)((i - 0.5) / demo.N * 512); }
    static int pixel_y(int j) { return (int)(512 - (j - 0.5) / demo.N * 512); }
    static void point_at(int i, int j) {
        demo.pointer_x = pixel_x(i);
        demo.pointer_y = pixel_y(j);
    }
    // Input gathering and the forcing, as the first half of a cycle runs them.
    static void gather_and_force() {
        gather_input(demo.density_src, demo.vel_x_src, demo.vel_y_src);
        WINDTUNNEL_VARIANT.before_step(demo.density_src, demo.vel_x_src, demo.vel_y_src);
    }
};
