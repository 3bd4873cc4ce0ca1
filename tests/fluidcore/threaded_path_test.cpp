// Every vector path on several threads against the plain loops, bit for bit:
// the relaxation (its sweeps pipelined over the threads, its conversions cut
// into bands) for thread counts from 1 to more than the sweeps, grids smaller
// than the pipeline's lag and not a multiple of the lanes, and every kind of
// rule: the plain rule, walls only, cell rules from an obstacle, far walls
// (one thread where they are bottom or top, pipelined where they are left and
// right), and rules that are only functions; then the projection and whole
// cycles; two program threads at once with their own counts; and the pool's
// workers, which end with fluid_release and with their thread.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/fluidcore/test_rules.h"
#include "tests/support/random_fields.h"
#include "tests/support/threads.h"

namespace {

const int COUNTS[] = {1, 2, 3, 5, 23};  // 23: more than RELAX_SWEEPS
// Below, at and above one band of 16 and 8 lanes, and up to several groups.
const int GRIDS[] = {1, 2, 17, 33, 64, 100, 129, 257};

// The rules of these tests: those of test_rules.h and two more that are
// data, built here.
enum Kind { K_PLAIN, K_WALLS, K_SOLID, K_OPAQUE, K_INFLOW, K_OBSTACLE, K_SIDE_FAR };
const Kind KINDS[] = {K_PLAIN, K_WALLS, K_SOLID, K_OPAQUE, K_INFLOW, K_OBSTACLE, K_SIDE_FAR};
const char* kind_name(Kind k) {
    const char* names[] = {"plain",           "walls",    "solid (far bottom/top walls, cells)",
                           "opaque function", "function", "obstacle",
                           "far left/right walls with cells"};
    return names[k];
}

// An obstacle's rules from fluid_build_obstacle_rule on a block across the
// middle rows, with the plain walls (K_OBSTACLE) or with far left and right
// walls of every kind (K_SIDE_FAR).
std::vector<int> obstacle_map;
std::vector<FluidCellRule> obstacle_storage;
FluidRule obstacle_rule, side_far_rule;

void make_obstacle(int N) {
    obstacle_map.assign(field_cells(N), 0);
    for (int i = N / 3 + 1; i <= N / 3 + 1 + N / 4; i++)
        for (int j = N / 2; j <= N / 2 + N / 5; j++)
            if (i >= 1 && i <= N && j >= 1 && j <= N) obstacle_map[cell_index(N, i, j)] = 1;
    obstacle_storage.resize(fluid_obstacle_rule_capacity(N, obstacle_map.data()) + 1);
    obstacle_rule = FLUID_PLAIN_RULE;
    ASSERT_TRUE(fluid_build_obstacle_rule(N, obstacle_map.data(), obstacle_storage.data(),
                                          obstacle_storage.size(), &obstacle_rule));
    side_far_rule = obstacle_rule;
    const FluidWall far_scale{FLUID_WALL_SCALE, true, -0.5f}, far_copy{FLUID_WALL_COPY, true, 0.0f};
    const FluidWall far_negate{FLUID_WALL_NEGATE, true, 0.0f};
    const FluidWall held{FLUID_WALL_CONSTANT, false, 0.25f};
    side_far_rule.modes[0].left = far_scale, side_far_rule.modes[0].right = far_copy;
    side_far_rule.modes[1].left = far_negate, side_far_rule.modes[1].right = held;
    side_far_rule.modes[2].left = far_copy, side_far_rule.modes[2].right = far_negate;
}

void side_far_boundary(int N, BoundaryMode mode, float* x) {
    apply_rule(side_far_rule, N, mode, x);
}

void prepare(int N) {
    prepare_rule(PLAIN, N);
    make_obstacle(N);
}

FluidSolver solver_of(Kind k, int N) {
    switch (k) {
        case K_WALLS:
            return solver_for(WALLS, N, advect_field, project_velocity);
        case K_SOLID:
            return solver_for(SOLID, N, advect_field, project_velocity);
        case K_OPAQUE:
            return solver_for(OPAQUE, N, advect_field, project_velocity);
        case K_INFLOW:
            return solver_for(PLAIN_AND_INFLOW, N, advect_field, project_velocity);
        case K_OBSTACLE:
            return {N, nullptr, advect_field, project_velocity, &obstacle_rule};
        case K_SIDE_FAR:
            return {N, side_far_boundary, advect_field, project_velocity, &side_far_rule};
        default:
            return default_solver(N);
    }
}

// Runs the test's body for each vector path this processor has, then puts
// everything back: path, count, the every-thread switch, the workspace.
class Threaded : public ::testing::TestWithParam<FluidPath> {
protected:
    void SetUp() override {
        if (!fluid_path_available(GetParam())) GTEST_SKIP() << path_skip_reason(GetParam());
        SKIP_WITHOUT_THREADS();
        saved = fluid_path_in_use();
        ASSERT_TRUE(fluid_use_path(GetParam()));
    }
    void TearDown() override {
        fluid_use_every_thread(false);
        fluid_set_threads(1);
        if (fluid_path_available(GetParam())) fluid_use_path(saved);
        fluid_release();
    }
    FluidPath saved = FLUID_PATH_PLAIN;
};

std::string path_label(const ::testing::TestParamInfo<FluidPath>& info) {
    return fluid_path_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, Threaded,
                         ::testing::ValuesIn(FLUID_VECTOR_PATHS.begin(), FLUID_VECTOR_PATHS.end()),
                         path_label);

// Every count, grid, rule and mode, with every thread forced (so that the
// smallest grids meet the pipeline too); a divisor that divides and one that
// multiplies by its reciprocal.
TEST_P(Threaded, RelaxationMatchesForEveryCountGridAndRule) {
    std::mt19937 rng(11);
    fluid_use_every_thread(true);
    for (int N : GRIDS) {
        prepare(N);
        const Field x = test_field(N, rng), x0 = test_field(N, rng, 3.0f);
        for (Kind kind : KINDS) {
            const FluidSolver solver = solver_of(kind, N);
            for (int mode = 0; mode <= 2; mode++) {
                const float a = mode == 1 ? 1.0f : 0.37f, c = mode == 1 ? 4.0f : 1 + 4 * a;
                Field want = x;
                ref_relax_linear(solver, static_cast<BoundaryMode>(mode), want.data(), x0.data(),
                                 a, c);
                for (int threads : COUNTS) {
                    fluid_set_threads(threads);
                    Field got = x;
                    relax_linear(solver, static_cast<BoundaryMode>(mode), got.data(), x0.data(), a,
                                 c);
                    EXPECT_SAME_BITS(got, want,
                                     "N=" + std::to_string(N) + " rule=" + kind_name(kind) +
                                         " mode=" + std::to_string(mode) +
                                         " threads=" + std::to_string(threads));
                }
            }
        }
    }
}

// The projection (its divergence into the layout and the pressure's
// relaxation), masked and not, for every rule.
TEST_P(Threaded, ProjectionMatchesForEveryCountAndRule) {
    std::mt19937 rng(12);
    fluid_use_every_thread(true);
    for (int N : {2, 17, 64, 129, 257}) {
        prepare(N);
        const Field u0 = test_field(N, rng), v0 = test_field(N, rng);
        for (Kind kind : KINDS)
            for (bool masked : {false, true}) {
                const FluidSolver solver = solver_of(kind, N);
                const int* map = kind == K_OBSTACLE || kind == K_SIDE_FAR ? obstacle_map.data()
                                                                          : test_solid_map.data();
                Field wu = u0, wv = v0, wp(field_cells(N), 0.0f), wd(field_cells(N), 0.0f);
                if (masked)
                    ref_project_masked(solver, wu.data(), wv.data(), wp.data(), wd.data(), map);
                else
                    ref_project_velocity(solver, wu.data(), wv.data(), wp.data(), wd.data());
                for (int threads : {2, 5, 23}) {
                    fluid_set_threads(threads);
                    Field u = u0, v = v0, p(field_cells(N), 0.0f), d(field_cells(N), 0.0f);
                    if (masked)
                        project_masked_velocity(solver, u.data(), v.data(), p.data(), d.data(),
                                                map);
                    else
                        project_velocity(solver, u.data(), v.data(), p.data(), d.data());
                    const std::string what = "N=" + std::to_string(N) + " rule=" +
                                             kind_name(kind) + (masked ? " masked" : "") +
                                             " threads=" + std::to_string(threads);
                    EXPECT_SAME_BITS(u, wu, what + " u");
                    EXPECT_SAME_BITS(v, wv, what + " v");
                    EXPECT_SAME_BITS(p, wp, what + " p");
                    EXPECT_SAME_BITS(d, wd, what + " div");
                }
            }
    }
}

State random_state(int N, std::mt19937& rng) {
    State s;
    for (Field* f : {&s.u, &s.v, &s.us, &s.vs, &s.d, &s.ds, &s.t, &s.ts})
        *f = test_field(N, rng, 0.5f);
    return s;
}

void expect_same_state(const State& got, const State& want, const std::string& what) {
    EXPECT_SAME_BITS(got.u, want.u, what + " u");
    EXPECT_SAME_BITS(got.v, want.v, what + " v");
    EXPECT_SAME_BITS(got.d, want.d, what + " density");
    EXPECT_SAME_BITS(got.t, want.t, what + " second scalar");
}

// Whole cycles of every configuration, with every thread forced and with
// the small-grid rules in force (as a program has them), fluid_set_threads(0)
// among the counts.
TEST_P(Threaded, CyclesMatchForEveryConfiguration) {
    std::mt19937 rng(13);
    for (int N : {17, 64, 129}) {
        for (const Config& cfg : CONFIGS) {
            prepare_rule(cfg.rule, N);
            const State start = random_state(N, rng);
            State want = start;
            for (int cycle = 0; cycle < 2; cycle++)
                reference_cycle(cfg, N, &want, 0.0005f, 0.0002f, 0.1f);
            for (bool forced : {true, false})
                for (int threads : {2, 5, 0}) {
                    fluid_use_every_thread(forced);
                    fluid_set_threads(threads);
                    State got = start;
                    for (int cycle = 0; cycle < 2; cycle++)
                        run_cycle(cfg, N, &got, 0.0005f, 0.0002f, 0.1f);
                    expect_same_state(got, want,
                                      "N=" + std::to_string(N) + " " + cfg.name +
                                          (forced ? " every thread" : " by the rules") +
                                          " threads=" + std::to_string(threads));
                }
        }
    }
}

// Two program threads step their own fields at once, each with its own count
// and its own pool, and each gets the plain loops' bits.
TEST_P(Threaded, TwoProgramThreadsWithTheirOwnCounts) {
    const FluidPath path = GetParam();
    const int N = 129;
    const Config& cfg = CONFIGS[1];  // rule data with cell rules
    std::mt19937 rng(14);
    prepare_rule(cfg.rule, N);
    const State start = random_state(N, rng);
    State want = start;
    for (int cycle = 0; cycle < 3; cycle++) reference_cycle(cfg, N, &want, 0.0005f, 0.0002f, 0.1f);
    State got[2] = {start, start};
    int counts_seen[2] = {0, 0};
    auto program = [&](int which, int threads) {
        fluid_use_path(path);
        fluid_use_every_thread(true);
        fluid_set_threads(threads);
        for (int cycle = 0; cycle < 3; cycle++)
            run_cycle(cfg, N, &got[which], 0.0005f, 0.0002f, 0.1f);
        counts_seen[which] = fluid_threads();
    };
    std::thread a(program, 0, 3), b(program, 1, 7);
    a.join();
    b.join();
    EXPECT_EQ(counts_seen[0], 3);
    EXPECT_EQ(counts_seen[1], 7);
    expect_same_state(got[0], want, "thread with 3");
    expect_same_state(got[1], want, "thread with 7");
}

// Threads of this process, from /proc.
int process_threads() {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') count++;
    closedir(dir);
    return count;
}

// Waits, generously, for the process to have `count` threads: a joined
// worker may leave /proc a moment after its join returns.
bool threads_become(int count) {
    for (int k = 0; k < 2000; k++) {
        if (process_threads() == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A count of 1 starts no worker; a larger one starts count - 1 with
// fluid_reserve (or the first step), grown with the count, ended by
// fluid_release and by the owning thread's exit (LeakSanitizer sees the
// pool's memory in the sanitizer tree).
TEST_P(Threaded, WorkersStartWithTheCountAndEndWithReleaseAndThreadExit) {
    // A sanitizer may start a thread of its own with the first thread the
    // process makes: one is made and ended before counting.
    std::thread([] {}).join();
    const int base = process_threads();
    ASSERT_GT(base, 0);
    const int N = 64;
    std::mt19937 rng(15);
    const Field x0 = test_field(N, rng);
    Field x = x0;
    relax_linear(default_solver(N), BOUNDARY_SCALAR, x.data(), x0.data(), 1.0f, 4.0f);
    EXPECT_EQ(process_threads(), base) << "a count of 1 starts no thread";
    fluid_set_threads(4);
    ASSERT_TRUE(fluid_reserve(N));
    EXPECT_EQ(process_threads(), base + 3);
    fluid_set_threads(6);
    fluid_use_every_thread(true);
    relax_linear(default_solver(N), BOUNDARY_SCALAR, x.data(), x0.data(), 1.0f, 4.0f);
    EXPECT_EQ(process_threads(), base + 5) << "grown with the count";
    fluid_release();
    EXPECT_TRUE(threads_become(base)) << process_threads() << " threads after fluid_release";
    std::thread owner([&] {
        fluid_use_path(GetParam());
        fluid_set_threads(5);
        fluid_use_every_thread(true);
        Field y = x0;
        relax_linear(default_solver(N), BOUNDARY_SCALAR, y.data(), x0.data(), 1.0f, 4.0f);
    });
    owner.join();
    EXPECT_TRUE(threads_become(base)) << process_threads() << " threads after the owner ended";
}

}  // namespace
