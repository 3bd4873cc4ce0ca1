// A 2D program's whole scripted run reduced to one number, so that a test
// can pin what the program computes and prints: a change of its solver
// record or of the library that moves one bit of a field or one character
// of a console line changes the number.
//
// The run: a start with the given N (diff and visc 0.0001, so every
// diffusion relaxes), then 40 cycles through simulate_cycle on this thread's
// path, with dye poured by the right button from cycle 2 to 9, and the
// solid grabbed by the left button at cycle 12, dragged one cell up and
// right per cycle and back, and released at cycle 30. The number is the
// 64-bit FNV-1a of the console text of all cycles, then of every byte of the
// frame's six fields. The same run at several thread counts must give the
// same number.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/program_fixture.h"

class ProgramDigest : public ProgramTest {
protected:
    explicit ProgramDigest(ProgramUnderTest program) : ProgramTest(program) {}

    // The run's number; grab_cell names the solid's cell the left button
    // grabs, read after start-up. Starts the program: call release_fields
    // before the next run.
    std::uint64_t scripted_run_digest(int N, void (*grab_cell)(int* i, int* j)) {
        StartSettings settings;
        settings.N = N;
        settings.diff = 0.0001f;
        settings.visc = 0.0001f;
        if (!start_with_settings(settings)) {
            ADD_FAILURE() << "no start at N = " << N;
            return 0;
        }
        int gi = 0, gj = 0;
        grab_cell(&gi, &gj);
        const int pour_i = N / 4 + 1, pour_j = N / 3 + 1;
        std::string console;
        for (int cycle = 0; cycle < 40; ++cycle) {
            if (cycle == 2) press_at(DEMO_RIGHT_BUTTON, pour_i, pour_j);
            if (cycle == 10) release_at(DEMO_RIGHT_BUTTON, pour_i, pour_j);
            if (cycle == 12) press_at(DEMO_LEFT_BUTTON, gi, gj);
            if (cycle > 12 && cycle < 30) {
                const int k = cycle < 21 ? cycle - 12 : 30 - cycle;
                point_at(gi + k, gj + k);
            }
            if (cycle == 30) release_at(DEMO_LEFT_BUTTON, gi, gj);
            run_cycles(1);
            console += cycle_output;
        }
        std::uint64_t hash = 14695981039346656037ull;
        const auto add = [&hash](const void* bytes, std::size_t size) {
            const unsigned char* b = static_cast<const unsigned char*>(bytes);
            for (std::size_t k = 0; k < size; ++k) hash = (hash ^ b[k]) * 1099511628211ull;
        };
        add(console.data(), console.size());
        for (const float* x : {demo.fields.vel_x, demo.fields.vel_y, demo.fields.vel_x_src,
                               demo.fields.vel_y_src, demo.fields.density, demo.fields.density_src})
            add(x, field_cells(N) * sizeof(float));
        return hash;
    }

    // The run's number at N with one thread, and the same number with 2, 7
    // and one per processor (fluid_set_threads(0)); where `want` is not 0,
    // the one-thread number is that. The thread count is put back after.
    void expect_the_same_digest_at_every_thread_count(int N, void (*grab_cell)(int* i, int* j),
                                                      std::uint64_t want = 0) {
        const int before = fluid_threads();
        fluid_set_threads(1);
        const std::uint64_t one = scripted_run_digest(N, grab_cell);
        release_fields();
        if (want != 0) {
            EXPECT_EQ(one, want) << "N = " << N << ", one thread";
        }
        for (int asked : {2, 4, 7, 0}) {
            const int threads = fluid_set_threads(asked);
            EXPECT_EQ(scripted_run_digest(N, grab_cell), one)
                << "N = " << N << ", " << threads << " threads (asked for " << asked << ")";
            release_fields();
        }
        fluid_set_threads(before);
    }
};
