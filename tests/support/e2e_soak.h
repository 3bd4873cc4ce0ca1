// A soak of a real 2D program under Xvfb, the driver each 2D program's
// end-to-end reliability test includes once and instantiates with its Soak
// (the program, and the tint of its solid's overlay): thousands of cycles
// with the pointer at work (left drags through the fluid and over the solid, some
// leaving the window and coming back, the right button pouring along some of
// them and pressed on its own at random spots), then q with status 0.
//
// Checked: the resident memory (VmRSS) stays flat once the first cycles are
// done, the program keeps cycling (heatflow and windtunnel still print
// their totals lines after the soak; dragblock still draws a new frame
// after a clear and again after a pour), and it ends with status 0.
//
// Length: VANDREL_SOAK_CYCLES cycles (default 2000; for a long run set it to
// 50000 or so and start the test binary itself, as CTest stops a test after
// 600 s). On two cores, two soaks at a time, the default takes
// about 20 s (windtunnel) to 30 s (heatflow), and up to 45 s in the
// sanitizer build. heatflow and windtunnel count their cycles by their
// totals lines; dragblock prints nothing per cycle, so its soak lasts
// cycles / 100 seconds, which is anything from 1 900 to 5 400 cycles
// depending on the load. Nothing checked depends on that count: dragblock
// keeps all its dye (no diffusion, closed walls), so its picture saturates
// to white sooner or later and hides the block, whose overlay is white
// then too. A stroke that cannot find the solid therefore clears (c) and
// goes on, and the final frame checks start from a clear. The grid is
// 48, which keeps a cycle and its frame short under software GL while
// dragblock's block (cells 20..29) and windtunnel's obstacle (2 by 4 cells)
// stay whole.
//
// Memory: the baseline is the largest VmRSS sampled during the first tenth
// of the soak, which takes in what the X connection and the GL driver grow
// by over the first frames and the first input; after that no sample may
// exceed it by more than RSS_TOLERANCE_KIB (8 MiB: the samples of an
// unchanged program wander by about 1 MiB; a field allocated and lost every
// cycle would add 20 MB over the default length). The sanitizer build runs
// with a zero quarantine, so that memory freed by the GL driver is reused
// at once rather than held, and the same bound holds there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"
#include "tests/support/e2e_programs.h"

// One source file of a test binary includes this: the fixture, its test and
// the helpers are that file's own.
namespace {

using namespace e2e;
using programs2d::Program2d;

constexpr long DEFAULT_CYCLES = 2000;
constexpr long RSS_TOLERANCE_KIB = 8 * 1024;
constexpr int GRID = 48;
constexpr int WINDOW = 512;
constexpr double CELL = static_cast<double>(WINDOW) / GRID;  // pixels per cell
constexpr unsigned SEED = 4711;
// However loaded the machine, a soak slower than this many seconds a cycle
// has stalled (400 s for the default length).
constexpr double SOAK_LIMIT_SECONDS_PER_CYCLE = 0.2;

struct Point {
    int x = 0;
    int y = 0;
};

// The window point over the middle of the solid, from its overlay in a
// screenshot. The overlay quad of cell (i, j) runs from the centre of (i, j)
// to that of (i+1, j+1), half a cell right of and above the cell itself.
bool solid_centre(const Image& img, bool (*tint)(Rgb), Point* at) {
    int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
    for (int y = 0; y < img.height; ++y)
        for (int px = 0; px < img.width; ++px)
            if (tint(pixel_at(img, px, y))) {
                x0 = std::min(x0, px);
                x1 = std::max(x1, px);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return false;
    at->x = static_cast<int>((x0 + x1) / 2 - CELL / 2);
    at->y = static_cast<int>((y0 + y1) / 2 + CELL / 2);
    return at->x >= 0 && at->x < WINDOW && at->y >= 0 && at->y < WINDOW;
}

bool find_solid(const XServer& x, Window w, bool (*tint)(Rgb), Point* at) {
    Image img;
    return capture_window(x, w, &img) && solid_centre(img, tint, at);
}

bool black(Rgb c) { return c.r == 0 && c.g == 0 && c.b == 0; }

struct Soak {
    Program2d program;
    // The solid's overlay, which dye (grey) keeps apart; null: no solid.
    bool (*solid_tint)(Rgb);
};
void PrintTo(const Soak& s, std::ostream* os) { *os << s.program.name; }

class SoakTest : public WindowTest, public testing::WithParamInterface<Soak> {};

TEST_P(SoakTest, MemoryStaysFlatAndTheProgramKeepsCyclingUnderThePointer) {
    const Soak& soak = GetParam();
    const Program2d& program = soak.program;
    const long cycles =
        programs2d::positive_from_environment("VANDREL_SOAK_CYCLES", DEFAULT_CYCLES);
    WindowRun run{.binary = program.bin,
                  .launch = {.args = {std::to_string(GRID), "0.1", "0", "0", "5", "100"}}};
    if (built_with_asan()) run.launch.asan_options = "quarantine_size_mb=0";
    ASSERT_TRUE(open(run));
    const pid_t pid = p_.pid;

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(clock::now() - start).count(); };
    const bool counted = program.cycle_marker != nullptr;
    // dragblock: by time (see the top of the file).
    const double timed_seconds = static_cast<double>(cycles) / 100.0;
    int seen = 0;
    auto progress = [&] {  // 0..1 of the soak
        return counted ? static_cast<double>(seen) / static_cast<double>(cycles)
                       : seconds() / timed_seconds;
    };

    std::mt19937 random(SEED);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); };

    long baseline = 0;
    long highest = 0;
    double highest_at = 0;
    int samples = 0;
    auto last_sample = clock::now();
    auto sample = [&]() -> testing::AssertionResult {
        if (program_exited(p_))
            return testing::AssertionFailure()
                   << "ended during the soak: " << describe_exit(p_.exit_info) << "\n"
                   << program_stderr(p_);
        const long rss = programs2d::resident_kib(pid);
        if (rss <= 0) return testing::AssertionFailure() << "cannot read VmRSS";
        seen = programs2d::cycles_seen(p_, program);
        ++samples;
        if (progress() < 0.1) {
            baseline = std::max(baseline, rss);
        } else if (rss > highest) {
            highest = rss;
            highest_at = progress();
        }
        last_sample = clock::now();
        return testing::AssertionSuccess();
    };

    // Moves the pointer in `steps` steps to `to`, sampling now and then.
    Point at;
    auto glide = [&](Point to, int steps) -> testing::AssertionResult {
        const Point from = at;
        for (int s = 1; s <= steps; ++s) {
            at = {from.x + (to.x - from.x) * s / steps, from.y + (to.y - from.y) * s / steps};
            if (!move_pointer_in_window(x_, w_, at.x, at.y))
                return testing::AssertionFailure() << "cannot move the pointer";
            pause();
        }
        if (clock::now() - last_sample > std::chrono::milliseconds(250)) return sample();
        return testing::AssertionSuccess();
    };
    // Mostly inside the window; now and then beyond its right or lower edge.
    auto anywhere = [&]() -> Point {
        if (below(10) == 0) return {WINDOW + below(120), below(WINDOW + 120)};
        return {below(WINDOW), below(WINDOW)};
    };
    auto inside = [&]() -> Point { return {8 + below(WINDOW - 16), 8 + below(WINDOW - 16)}; };

    int strokes = 0, solid_strokes = 0, solids_found = 0, clears = 0;
    ASSERT_TRUE(sample());
    while (progress() < 1.0) {
        ASSERT_LT(seconds(), SOAK_LIMIT_SECONDS_PER_CYCLE * static_cast<double>(cycles))
            << seen << " cycles so far";
        ++strokes;
        Point solid;
        const bool solid_turn = soak.solid_tint != nullptr && strokes % 3 == 0;
        const bool over_solid = solid_turn && find_solid(x_, w_, soak.solid_tint, &solid);
        if (solid_turn && !over_solid) {
            // Dye hides the solid (or it has been carried off the grid):
            // clear, so that the next turn finds it again.
            ++clears;
            ASSERT_TRUE(tap_key(x_, XK_c));
        }
        if (over_solid) {
            // Grab the solid, carry it around (perhaps out of the window
            // and back) and bring it home.
            ++solid_strokes;
            ++solids_found;
            at = solid;
            ASSERT_TRUE(move_pointer_in_window(x_, w_, at.x, at.y));
            ASSERT_TRUE(press_button(x_, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (int leg = 0; leg < 3; ++leg) ASSERT_TRUE(glide(anywhere(), 8));
            ASSERT_TRUE(glide(solid, 8));
            ASSERT_TRUE(release_button(x_, 1));
        } else {
            // A drag through the fluid (it may sweep over the solid and
            // take it along), pouring on every third one.
            at = inside();
            const bool pour = below(3) == 0;
            ASSERT_TRUE(move_pointer_in_window(x_, w_, at.x, at.y));
            ASSERT_TRUE(press_button(x_, 1));
            if (pour) {
                ASSERT_TRUE(press_button(x_, 3));
            }
            ASSERT_TRUE(glide(below(4) == 0 ? anywhere() : inside(), 12));
            ASSERT_TRUE(glide(inside(), 12));
            if (pour) {
                ASSERT_TRUE(release_button(x_, 3));
            }
            ASSERT_TRUE(release_button(x_, 1));
        }
        if (below(4) == 0) {
            at = inside();
            ASSERT_TRUE(move_pointer_in_window(x_, w_, at.x, at.y));
            ASSERT_TRUE(press_button(x_, 3));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(release_button(x_, 3));
        }
    }
    ASSERT_TRUE(sample());
    std::printf(
        "soak %s: %d cycles counted, %.1f s, %d strokes (%d over the solid, %d clears), "
        "%d samples, VmRSS baseline %ld KiB, highest after %ld KiB at %.0f%%\n",
        program.name, seen, seconds(), strokes, solid_strokes, clears, samples, baseline, highest,
        100 * highest_at);
    EXPECT_LE(highest, baseline + RSS_TOLERANCE_KIB)
        << "VmRSS grew from " << baseline << " KiB to " << highest << " KiB at " << 100 * highest_at
        << "% of the soak";
    if (soak.solid_tint != nullptr) {
        EXPECT_GT(solids_found, 0) << "the solid never showed";
    }

    // Still cycling after the soak.
    if (counted) {
        EXPECT_TRUE(programs2d::wait_cycles_since(p_, program, seen, 3, kE2eTimeout));
    } else {
        // The soak's dye may have saturated the picture, which then never
        // changes; a clear brings back black fluid and the solid, which
        // only a program that still cycles and draws shows.
        Image before;
        ASSERT_TRUE(capture_window(x_, w_, &before));
        ASSERT_TRUE(tap_key(x_, XK_c));
        Image cleared;
        Point solid;
        // A point in the quarter of the window farthest from the solid.
        auto far_from = [](Point s, int margin) {
            return Point{s.x < WINDOW / 2 ? WINDOW - margin : margin,
                         s.y < WINDOW / 2 ? WINDOW - margin : margin};
        };
        ASSERT_TRUE(shows(
            [&](const Image& img) {
                if (img.rgb == before.rgb || !solid_centre(img, soak.solid_tint, &solid))
                    return false;
                const Point corner = far_from(solid, 3);
                return black(pixel_at(img, corner.x, corner.y));
            },
            "a new frame with the solid on black fluid after c", &cleared));
        // Then a pour on black fluid away from the solid draws a new frame.
        const Point spot = far_from(solid, WINDOW / 8);
        ASSERT_TRUE(move_pointer_in_window(x_, w_, spot.x, spot.y));
        ASSERT_TRUE(press_button(x_, 3));
        EXPECT_TRUE(shows([&](const Image& img) { return img.rgb != cleared.rgb; },
                          "a new frame after the right button"));
        ASSERT_TRUE(release_button(x_, 3));
    }
    ASSERT_TRUE(key_ends(XK_q, 0));
    EXPECT_EQ(program_stderr(p_), "");
}

std::string soak_name(const testing::TestParamInfo<Soak>& info) {
    return std::string(info.param.program.name);
}

}  // namespace
