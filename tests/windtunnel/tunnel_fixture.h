// Fixture of windtunnel's unit tests: the shared program fixture on
// windtunnel's own table, with the tunnel record (map, geometry, box, drag
// overshoot) back at its start value after every test and at every start,
// plus the obstacle map's accessors and the first half of a cycle.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "programs/windtunnel/windtunnel.h"
#include "tests/support/program_fixture.h"
#include "tests/support/random_fields.h"

inline void reset_tunnel_state() { tunnel = TunnelState{}; }

inline int kind(int i, int j) { return tunnel.obstacle_map[cell(i, j)]; }
inline int obstacle_cells() {
    return static_cast<int>(std::count_if(tunnel.obstacle_map,
                                          tunnel.obstacle_map + field_cells(demo.N),
                                          [](int k) { return k > 0; }));
}

class Tunnel : public ProgramTest {
protected:
    Tunnel() : ProgramTest({&WINDTUNNEL_VARIANT, "windtunnel", reset_tunnel_state}) {}

    // Input gathering and the forcing, as the first half of a cycle runs them.
    static void gather_and_force() {
        gather_input(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
        WINDTUNNEL_VARIANT.before_step(demo.fields.density_src, demo.fields.vel_x_src,
                                       demo.fields.vel_y_src);
    }
};
