// The input storm every 2D program is run through, without a window; each
// program's storm test includes this once, names its StormCase and
// instantiates the suite. Thousands of events from a fixed seed go through
// the frame's real callbacks (every button number GLUT may report and
// others, negative too, presses and releases in any order; motion far
// outside the window in every direction, up to the ends of the int range;
// reshapes to 0x0, 1x1 and very large; every key but q and Q), interleaved
// with whole cycles, and every so often a drag that carries the program's
// solid far past an edge of the grid and back.
//
// After every cycle the case's own check holds (frame_sound: all the
// frame's fields are finite; a program adds its own fields and its solid's
// cell map). A drag that brings the pointer back brings the solid back.
// The callbacks and cycles allocate nothing, every cycle writes its console
// line, and after the storm q and Q still end the process with status 0.
//
// A storm is 3000 events per program by default. A longer run, or another
// seed, from the environment (storm.h):
//   VANDREL_STORM_EVENTS=100000 VANDREL_STORM_SEED=7 heatflow_reliability_test
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/lines.h"
#include "tests/support/malloc_control.h"
#include "tests/support/program_fixture.h"
#include "tests/support/storm.h"

// One source file of a test binary includes this: the fixture, its test and
// the helpers are that file's own.
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// ---- What must hold after every cycle ----

AssertionResult finite(const char* name, const float* x) {
    for (int k = 0; k < grid_cells(); ++k)
        if (!std::isfinite(x[k]))
            return AssertionFailure() << name << " cell " << k << " holds " << x[k];
    return AssertionSuccess();
}

AssertionResult frame_sound() {
    const float* fields[] = {demo.fields.vel_x,     demo.fields.vel_y,   demo.fields.vel_x_src,
                             demo.fields.vel_y_src, demo.fields.density, demo.fields.density_src};
    const char* names[] = {"vel_x", "vel_y", "vel_x_src", "vel_y_src", "density", "density_src"};
    for (int f = 0; f < 6; ++f)
        if (AssertionResult r = finite(names[f], fields[f]); !r) return r;
    return AssertionSuccess();
}

// ---- A program's case ----

struct StormCase {
    const char* name;
    ProgramUnderTest program;
    std::vector<std::string> arguments;  // after the program name
    const char* line_prefix;             // of the line every cycle writes, or null
    AssertionResult (*sound)();
    int* const* solid_map;                         // where a drag grabs, or null
    void (*solid_at)(long long* x, long long* y);  // the solid's position
    void (*bring_back)();                          // before a scripted drag, or null
};
void PrintTo(const StormCase& c, std::ostream* os) { *os << c.name; }

// ---- The storm ----

constexpr const char* BUTTON = "on_mouse_button";
constexpr const char* MOTION = "on_mouse_motion";
constexpr const char* KEY = "on_key";
constexpr const char* RESHAPE = "on_reshape";
constexpr const char* CYCLE = "simulate_cycle";

class InputStorm : public ProgramTest, public ::testing::WithParamInterface<StormCase> {
protected:
    InputStorm() : ProgramTest(GetParam().program) {}

    // Applies one event, counting what the program allocates; after a cycle,
    // checks the program.
    AssertionResult apply(const StormEvent& e) {
        log_.record(e);
        const int before = allocation_count;
        if (e.kind == BUTTON) {
            on_mouse_button(e.a, e.b, e.c, e.d);
        } else if (e.kind == MOTION) {
            on_mouse_motion(e.a, e.b);
        } else if (e.kind == KEY) {
            on_key(static_cast<unsigned char>(e.a), e.b, e.c);
        } else if (e.kind == RESHAPE) {
            on_reshape(e.a, e.b);
        } else {
            simulate_cycle();
            ++cycles_;
        }
        allocations_ += allocation_count - before;
        if (e.kind != CYCLE) return AssertionSuccess();
        AssertionResult r = GetParam().sound();
        if (!r) r << "\n" << log_.where();
        return r;
    }

    int button() {
        static constexpr int BUTTONS[] = {0, 1, 2, 0,  1,  2,  3,  4,    3,       4,      5,
                                          6, 7, 8, -1, -2, 31, 32, 1000, INT_MIN, INT_MAX};
        return uniform(rng_, 0, 9) == 0 ? uniform(rng_, INT_MIN, INT_MAX) : one_of(rng_, BUTTONS);
    }
    int button_state() {
        static constexpr int STATES[] = {0, 1, 0, 1, 0, 1, 2, -1, INT_MIN, INT_MAX};
        return one_of(rng_, STATES);
    }
    // Any byte but the two that end the process.
    int key() {
        int k = 'q';
        while (k == 'q' || k == 'Q') k = uniform(rng_, 0, 255);
        return k;
    }
    int window_size() {
        switch (uniform(rng_, 0, 9)) {
            case 0: return 0;
            case 1: return 1;
            case 2: return uniform(rng_, 2, demo.N);
            case 3: return uniform(rng_, 1 << 20, INT_MAX);
            case 4: return one_of(rng_, {-1, INT_MIN});
            default: return uniform(rng_, 2 * demo.N, 2048);
        }
    }
    int x() { return storm_coordinate(rng_, demo.window_width); }
    int y() { return storm_coordinate(rng_, demo.window_height); }

    AssertionResult random_event() {
        switch (uniform(rng_, 0, 19)) {
            case 0: return apply({CYCLE});
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6: return apply({MOTION, x(), y()});
            case 7:
            case 8:
            case 9:
            case 10:
            case 11: return apply({BUTTON, button(), button_state(), x(), y()});
            case 12:
            case 13:
            case 14:
            case 15:
            case 16: return apply({KEY, key(), x(), y()});
            default: return apply({RESHAPE, window_size(), window_size()});
        }
    }

    // Events that may come during a drag without ending it or moving the
    // pointer: keys (c clears), wheel steps and other button numbers.
    AssertionResult drag_noise() {
        switch (uniform(rng_, 0, 5)) {
            case 0: return apply({KEY, key(), x(), y()});
            case 1: return apply({KEY, one_of(rng_, {'c', 'C', 'v'}), 0, 0});
            case 2: return apply({BUTTON, one_of(rng_, {3, 4, 7, -1}), button_state(), x(), y()});
            default: return AssertionSuccess();
        }
    }

    // Grabs the solid (or, without one, any cell), goes outward in growing
    // steps in one of eight directions to the end of the int range, wanders,
    // maybe through a window without area, and comes back to the pixel it
    // started from: the solid must be back where it was.
    AssertionResult drag_far() {
        const StormCase& c = GetParam();
        AssertionResult r = apply({BUTTON, 0, 1, demo.pointer_x, demo.pointer_y});
        if (r) r = apply({CYCLE});  // ends a drag of the random part
        if (!r) return r;
        if (c.bring_back != nullptr) c.bring_back();
        const int width = uniform(rng_, 2 * demo.N, 2048);
        const int height = uniform(rng_, 2 * demo.N, 2048);
        if (!(r = apply({RESHAPE, width, height}))) return r;

        int gi = uniform(rng_, 1, demo.N);
        int gj = uniform(rng_, 1, demo.N);
        const bool solid = c.solid_map != nullptr && solid_cell(*c.solid_map, &gi, &gj);
        long long start_x = 0, start_y = 0;
        if (solid) c.solid_at(&start_x, &start_y);
        const int px = pixel_x(gi), py = pixel_y(gj);
        if (!(r = apply({BUTTON, 0, 0, px, py})) || !(r = apply({CYCLE}))) return r;
        if (solid && !demo.dragging)
            return AssertionFailure()
                   << "a press on solid cell (" << gi << ", " << gj << ") did not grab it\n"
                   << log_.where();

        // The eight directions in turn: past every edge and every corner.
        static constexpr int DIRECTIONS[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                                 {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
        const int dx = DIRECTIONS[drags_ % 8][0], dy = DIRECTIONS[drags_ % 8][1];
        ++drags_;
        for (long long step = 1; step < (1LL << 33); step *= 16) {
            if (!(r = apply({MOTION, saturated(px + dx * step), saturated(py + dy * step)})) ||
                !(r = drag_noise()) || !(r = apply({CYCLE})))
                return r;
        }
        for (int k = 0; k < 2; ++k)
            if (!(r = apply({MOTION, x(), y()})) || !(r = apply({CYCLE}))) return r;
        if (uniform(rng_, 0, 1) == 0) {
            if (!(r = apply({RESHAPE, window_size(), window_size()})) || !(r = apply({CYCLE})) ||
                !(r = apply({RESHAPE, width, height})))
                return r;
        }
        if (!(r = apply({MOTION, px, py})) || !(r = apply({CYCLE}))) return r;
        if (!(r = apply({BUTTON, 0, 1, px, py})) || !(r = apply({CYCLE}))) return r;
        if (demo.dragging) return AssertionFailure() << "still dragging\n" << log_.where();
        if (!solid) return AssertionSuccess();
        ++carried_;
        long long end_x = 0, end_y = 0;
        c.solid_at(&end_x, &end_y);
        if (end_x != start_x || end_y != start_y)
            return AssertionFailure() << "the solid left at (" << start_x << ", " << start_y
                                      << ") and came back to (" << end_x << ", " << end_y << ")\n"
                                      << log_.where();
        return AssertionSuccess();
    }

    // A random interior cell that the map marks solid.
    bool solid_cell(const int* map, int* i, int* j) {
        int count = 0;
        for (int a = 1; a <= demo.N; ++a)
            for (int b = 1; b <= demo.N; ++b) count += map[cell(a, b)] > 0;
        if (count == 0) return false;
        int pick = uniform(rng_, 0, count - 1);
        for (int a = 1; a <= demo.N; ++a)
            for (int b = 1; b <= demo.N; ++b)
                if (map[cell(a, b)] > 0 && pick-- == 0) {
                    *i = a;
                    *j = b;
                    return true;
                }
        return false;
    }

    std::mt19937 rng_;
    StormLog log_;
    int allocations_ = 0;
    long cycles_ = 0;
    int drags_ = 0;    // scripted drags so far
    int carried_ = 0;  // of them, drags that carried the solid
};

TEST_P(InputStorm, KeepsTheProgramSoundAndStillQuits) {
    const StormCase& c = GetParam();
    ASSERT_TRUE(start_with_arguments(c.arguments));
    begin_storm(&log_, c.name);
    rng_.seed(log_.seed);
    const long events = storm_setting("VANDREL_STORM_EVENTS", STORM_DEFAULT_EVENTS);

    testing::internal::CaptureStdout();
    simulate_cycle();  // the first line may set up the output stream: not counted
    // Every key byte once, whatever the draws bring, then the random part.
    AssertionResult result = AssertionSuccess();
    for (int k = 0; k <= 255 && result; ++k)
        if (k != 'q' && k != 'Q') result = apply({KEY, k, x(), y()});
    if (result) result = apply({CYCLE});
    long next_drag = uniform(rng_, 100, 300);
    while (result && log_.events < events) {
        if (log_.events >= next_drag) {
            result = drag_far();
            next_drag = log_.events + uniform(rng_, 100, 300);
        } else {
            result = random_event();
        }
    }
    const std::string output = testing::internal::GetCapturedStdout();
    end_storm();
    ASSERT_TRUE(result);

    EXPECT_EQ(allocations_, 0) << "allocations by the callbacks and cycles of the storm";
    EXPECT_GT(cycles_, events / 30);
    EXPECT_GE(drags_, 8) << "a drag past every edge and corner";
    if (c.solid_map != nullptr) {
        EXPECT_EQ(carried_, drags_) << "every drag grabbed the solid";
    }
    if (c.line_prefix != nullptr) {
        const std::vector<std::string> lines = complete_lines(output);
        EXPECT_EQ(static_cast<long>(lines.size()), cycles_ + 1) << "one line per cycle";
        for (const std::string& line : lines) {
            ASSERT_EQ(line.rfind(c.line_prefix, 0), 0u) << line;
            ASSERT_EQ(line.find("nan"), std::string::npos) << line;
            ASSERT_EQ(line.find("inf"), std::string::npos) << line;
        }
    }

    EXPECT_EXIT(on_key('q', 0, 0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(on_key('Q', 0, 0), testing::ExitedWithCode(0), "");
}

}  // namespace
