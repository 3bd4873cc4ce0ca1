// Command line, console texts, field storage and the simulation cycle of the
// 2D frame, driven without a window.
#include <cstdio>
#include <cstdlib>

#include <ostream>
#include <string>
#include <vector>

#include "tests/demo2d/console_texts.h"
#include "tests/demo2d/frame_fixture.h"

namespace {

// Settings seen by on_defaults when it ran.
float g_dt_at_defaults = -1.0f;
// Both start at -1, which no default takes, so a hook that never ran cannot pass for one that saw
// 0.1 and 100.
float g_source_at_defaults = -1.0f;

// Copies the settings at the moment of the call, which lets a test tell whether the common
// defaults were set before the hook ran.
void record_defaults() {
    g_log.push_back("on_defaults");
    g_dt_at_defaults = demo.dt;
    g_source_at_defaults = demo.source;
}
bool record_allocate() {
    g_log.push_back("allocate_extra");
    return true;
}
// Logs before refusing, so a test can see that the program was asked and that nothing was logged
// after it.
bool fail_allocate() {
    g_log.push_back("allocate_extra");
    return false;
}
// Puts N and the solver's boundary function into the entry: "prepare N=64 plain" proves that the
// solver was already filled in when the hook ran.
void record_prepare() {
    g_log.push_back("prepare N=" + std::to_string(demo.solver.N) +
                    (demo.solver.boundary == plain_boundary ? " plain" : " other"));
}
// Reads grid_cells() values through each of the six pointers, so the fields must be allocated. It
// stops at the first value that is not zero.
bool fields_all_zero() {
    const float* fields[] = {demo.fields.vel_x,     demo.fields.vel_y,   demo.fields.vel_x_src,
                             demo.fields.vel_y_src, demo.fields.density, demo.fields.density_src};
    for (const float* f : fields)
        for (int k = 0; k < grid_cells(); ++k)
            if (f[k] != 0.0f) return false;
    return true;
}
// The fields are checked inside the hook, not after it, so "zero" means that the clearing was
// finished before the hook was called.
void record_clear() {
    g_log.push_back(fields_all_zero() ? "after_clear zero" : "after_clear dirty");
}
void record_start() { g_log.push_back("after_start"); }
// Judges by two of the pointers, vel_x and density_src: both must already be null for the entry to
// say "freed".
void record_release() {
    g_log.push_back(demo.fields.vel_x == nullptr && demo.fields.density_src == nullptr
                        ? "release_extra freed"
                        : "release_extra early");
}
// Writes to stderr instead of g_log because the exit tests run in a child process, whose log the
// parent never sees; its stderr is what EXPECT_EXIT matches.
void say_released() { std::fprintf(stderr, "released\n"); }

// Records the cell it is given and returns false; in the cycle test the source is still poured
// into that cell after this answer.
bool record_pointer(int i, int j) {
    g_log.push_back("on_pointer " + std::to_string(i) + "," + std::to_string(j));
    return false;
}
// Compares addresses, not contents, to show that the hook gets the frame's own source fields, in
// the order density, x, y.
void record_before_step(float* d, float* u, float* v) {
    const bool same =
        d == demo.fields.density_src && u == demo.fields.vel_x_src && v == demo.fields.vel_y_src;
    // The cell is fixed at 33,33, so the grid must be large enough to hold it and the test must
    // press there. The cast to int makes the entry read "d=100" without decimals.
    const int k = cell_index(demo.N, 33, 33);
    g_log.push_back(std::string("before_step ") + (same ? "sources" : "other") +
                    " d=" + std::to_string(static_cast<int>(d[k])));
}
// Says "frame fields" only if the solver, all four field pointers, diff and dt are those of the
// frame; a single mismatch gives "other".
void record_scalar_step(const FluidSolver& solver, float* x, float* x_src, const float* u,
                        const float* v, float diff, float dt) {
    const bool same = &solver == &demo.solver && x == demo.fields.density &&
                      x_src == demo.fields.density_src && u == demo.fields.vel_x &&
                      v == demo.fields.vel_y && diff == demo.diff && dt == demo.dt;
    g_log.push_back(std::string("scalar_step ") + (same ? "frame fields" : "other"));
}

using StartupTest = FrameTest;

// Two grid sizes are tried to show that N comes from the variant, while the other five settings
// stay the same for both.
TEST_F(StartupTest, NoArgumentsTakeTheDefaultsAndAnnounceThemOnStderr) {
    for (int default_n : {64, 128}) {
        SCOPED_TRACE(default_n);
        // Resetting the whole frame also drops its variant pointer, so that is set again before
        // take_settings needs it.
        demo = {};
        demo.variant = &variant;
        variant.default_n = default_n;
        variant.on_defaults = record_defaults;
        g_log.clear();
        Args args({"prog"});
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(take_settings(args.argc(), args.data()));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(err, "Using defaults : N=" + std::to_string(default_n) +
                           " dt=0.1 diff=0 visc=0 force = 5 source=100\n");
        EXPECT_EQ(demo.N, default_n);
        EXPECT_EQ(demo.dt, 0.1f);
        EXPECT_EQ(demo.diff, 0.0f);
        EXPECT_EQ(demo.visc, 0.0f);
        EXPECT_EQ(demo.force, 5.0f);
        EXPECT_EQ(demo.source, 100.0f);
        // on_defaults runs once, after the common defaults are in place.
        EXPECT_EQ(g_log, std::vector<std::string>{"on_defaults"});
        EXPECT_EQ(g_dt_at_defaults, 0.1f);
        EXPECT_EQ(g_source_at_defaults, 100.0f);
    }
}

// Each value differs from its default, so a setting that was not taken from the command line shows
// up. The source, for instance, must end at 0 and not at 100.
TEST_F(StartupTest, SixArgumentsAreReadSilentlyAsSinglePrecision) {
    variant.on_defaults = record_defaults;
    Args args({"prog", "32", "0.05", "0.001", "2.5e-4", "7.5", "junk"});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(take_settings(args.argc(), args.data()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(demo.N, 32);
    // 0.05 has no exact binary form, so this equality with a float literal holds only for a value
    // rounded to single precision.
    EXPECT_EQ(demo.dt, 0.05f);
    EXPECT_EQ(demo.diff, 0.001f);
    EXPECT_EQ(demo.visc, 2.5e-4f);
    EXPECT_EQ(demo.force, 7.5f);
    EXPECT_EQ(demo.source, 0.0f);  // not a number reads as 0
    EXPECT_TRUE(g_log.empty());    // no on_defaults with arguments
}

// Argument lists refused with the usage text: wrong counts, and an N the
// grid cannot take (a non-number reads as 0).
struct Refused {
    // Becomes the end of the test's name, so it must be unique in the list and use only letters,
    // digits and underscores.
    const char* name;
    // The whole argument list with the program's name first, because the usage text repeats that
    // name.
    std::vector<std::string> args;
};
// GoogleTest calls this to print the parameter, which gives the case's name in messages.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class RefusedArgumentsTest : public FrameTest, public ::testing::WithParamInterface<Refused> {};

// Besides the text, checks that a refusal leaves no trace: N is still 0 and on_defaults was not
// called.
TEST_P(RefusedArgumentsTest, WriteOnlyTheUsageTextAndTakeNothing) {
    variant.on_defaults = record_defaults;
    Args args(GetParam().args);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(take_settings(args.argc(), args.data()));
    // The expected text is built from the case's own first argument, so "./five" and "prog7" show
    // that the name is not a constant.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), usage_for(args.text[0]));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(demo.N, 0);
    EXPECT_TRUE(g_log.empty());
}

// The start-up exits in a child process, so the test itself goes on. The pattern is tied to the
// start of stderr but left open at the end, as more text follows "where:".
TEST_P(RefusedArgumentsTest, EndTheStartUpWithStatusOne) {
    Args args(GetParam().args);
    EXPECT_EXIT(start_from_command_line(args.argc(), args.data()), ::testing::ExitedWithCode(1),
                "^usage : " + args.text[0] + " N dt diff visc force source\nwhere:\n");
}

// The first three cases have 5, 7 and 1 arguments after the name. The others have the right six
// and differ only in N, so N alone can be the reason for refusal. FLUID_MAX_N + 1 is the first
// size above the limit, and the 23-digit number does not fit a 64-bit long.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedArgumentsTest,
    ::testing::Values(
        Refused{"five", {"./five", "64", "0.1", "0", "0", "5"}},
        Refused{"seven", {"prog7", "64", "0.1", "0", "0", "5", "100", "1"}},
        Refused{"one", {"prog", "64"}},
        Refused{"zero_n", {"prog", "0", "0.1", "0", "0", "5", "100"}},
        Refused{"negative_n", {"prog", "-3", "0.1", "0", "0", "5", "100"}},
        Refused{"non_numeric_n", {"prog", "abc", "0.1", "0", "0", "5", "100"}},
        Refused{"n_above_limit",
                {"prog", std::to_string(FLUID_MAX_N + 1), "0.1", "0", "0", "5", "100"}},
        Refused{"n_beyond_long", {"prog", "99999999999999999999999", "0.1", "0", "0", "5", "100"}}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// The range check covers the variant's own default as well as a typed N. Only the usage text is
// expected, so the defaults must not be announced before the check.
TEST_F(StartupTest, DefaultNOutsideTheGridIsRefusedToo) {
    variant.default_n = 0;
    Args args({"prog"});
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(take_settings(args.argc(), args.data()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), usage_for("prog"));
}

// Tries both ends of the allowed range. Only take_settings is called, not allocate_fields, so the
// largest grid needs no memory for its fields here.
TEST_F(StartupTest, GridSizesFromOneToTheLimitAreTaken) {
    for (int n : {1, 2, FLUID_MAX_N}) {
        SCOPED_TRACE(n);
        Args args({"prog", std::to_string(n), "0.1", "0", "0", "5", "100"});
        ASSERT_TRUE(take_settings(args.argc(), args.data()));
        EXPECT_EQ(demo.N, n);
    }
    // The same limits asked of the check directly: the largest size passes, and its two nearest
    // refusals are one above it and 0.
    EXPECT_TRUE(grid_size_allowed(FLUID_MAX_N));
    EXPECT_FALSE(grid_size_allowed(FLUID_MAX_N + 1));
    EXPECT_FALSE(grid_size_allowed(0));
}

// An empty extra line must add nothing, not even a blank line, between the head and the quit line.
TEST_F(StartupTest, HelpTextGoesToStdoutWithTheExtraLineBeforeQuit) {
    struct Case {
        const char* extra;
        std::string expected;
    } cases[] = {
        {"", HELP_HEAD + HELP_QUIT},
        {DRAGBLOCK_LINE.c_str(), HELP_HEAD + DRAGBLOCK_LINE + HELP_QUIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        variant.extra_help_line = c.extra;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        write_help_text();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected);
    }
}

// A successful start returns to its caller, so it can run inside the test process and its effects
// on g_log and demo can be read afterwards.
TEST_F(StartupTest, StartUpRunsTheHooksInOrderOnClearedFields) {
    variant.on_defaults = record_defaults;
    variant.allocate_extra = record_allocate;
    variant.prepare = record_prepare;
    variant.after_clear = record_clear;
    variant.after_start = record_start;
    variant.velocity_shown_at_start = true;
    Args args({"prog"});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    start_from_command_line(args.argc(), args.data());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Using defaults : N=64 dt=0.1 diff=0 visc=0 force = 5 source=100\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), HELP_HEAD + HELP_QUIT);
    // The entries carry state as well as order: the solver is set before prepare, and the fields
    // are zero before after_clear.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"on_defaults", "allocate_extra", "prepare N=64 plain",
                                        "after_clear zero", "after_start"}));
    EXPECT_TRUE(demo.show_velocity);
    EXPECT_EQ(demo.solver.N, 64);
    // The prepare hook used here changes nothing, so these are the functions the frame itself puts
    // into the solver.
    EXPECT_EQ(demo.solver.advect, advect_field);
    EXPECT_EQ(demo.solver.project, project_velocity);
}

// N is set by hand because take_settings is not run. The refusal comes from the hook, so the path
// is tested without running out of memory, and prepare must be missing from the log.
TEST_F(StartupTest, FailedAllocationIsReportedOnceAfterAskingTheProgram) {
    variant.allocate_extra = fail_allocate;
    variant.prepare = record_prepare;
    demo.N = 16;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(allocate_fields());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "cannot allocate data\n");
    EXPECT_EQ(g_log, std::vector<std::string>{"allocate_extra"});
}

TEST_F(StartupTest, FailedAllocationEndsTheStartUpWithStatusOne) {
    variant.allocate_extra = fail_allocate;
    variant.prepare = record_prepare;
    // Six arguments keep the start-up silent; with none, the line about the defaults would come
    // first on stderr and the pattern below would not match.
    Args args({"prog", "16", "0.1", "0", "0", "5", "100"});
    EXPECT_EXIT(
        {
            start_from_command_line(args.argc(), args.data());
            // Not reached: prepare and the clear must not run.
            std::exit(2);
        },
        ::testing::ExitedWithCode(1), "^cannot allocate data\n$");
}

// The hook is set only after the start, so the clear done during start-up is not logged and the
// single entry belongs to the call under test.
TEST_F(StartupTest, ClearZeroesEveryCellOfTheSixFieldsThenCallsAfterClear) {
    ASSERT_TRUE(start_with_settings({.N = 8}));
    variant.after_clear = record_clear;
    float* fields[] = {demo.fields.vel_x,     demo.fields.vel_y,   demo.fields.vel_x_src,
                       demo.fields.vel_y_src, demo.fields.density, demo.fields.density_src};
    // Every cell gets a value of at least 3, from 3 in cell 0 upwards, so a cell that was skipped
    // cannot look cleared.
    for (float* f : fields)
        for (int k = 0; k < grid_cells(); ++k) f[k] = 3.0f + static_cast<float>(k);
    // These are set away from their resting values, so a clear that reset too much would be
    // noticed below.
    demo.show_velocity = true;
    demo.pointer_x = 17;
    demo.button_down[DEMO_LEFT_BUTTON] = true;
    demo.dragging = true;
    demo.last_cell_i = 4;

    clear_fields();
    EXPECT_EQ(g_log, std::vector<std::string>{"after_clear zero"});
    EXPECT_TRUE(fields_all_zero());
    // Settings, pointer, buttons, drag state and display toggle stay.
    EXPECT_EQ(demo.N, 8);
    EXPECT_EQ(demo.dt, 0.1f);
    EXPECT_TRUE(demo.show_velocity);
    EXPECT_EQ(demo.pointer_x, 17);
    EXPECT_TRUE(demo.button_down[DEMO_LEFT_BUTTON]);
    EXPECT_TRUE(demo.dragging);
    EXPECT_EQ(demo.last_cell_i, 4);
}

// The hook finds the field pointers null, which shows that the frame's fields go first and the
// program's extra data after them.
TEST_F(StartupTest, ReleaseFreesTheFieldsThenCallsReleaseExtra) {
    ASSERT_TRUE(start_with_settings({.N = 8}));
    variant.release_extra = record_release;
    release_fields();
    EXPECT_EQ(g_log, std::vector<std::string>{"release_extra freed"});
}

TEST_F(StartupTest, CycleGathersInputThenStepsWithTheFrameFields) {
    ASSERT_TRUE(start_with_settings({.N = 64}));
    variant.on_pointer = record_pointer;
    variant.before_step = record_before_step;
    variant.scalar_step = record_scalar_step;
    // Makes diff differ from visc, which is still 0, so passing the wrong one to the scalar step
    // would be logged as "other".
    demo.diff = 0.25f;
    press_at(DEMO_RIGHT_BUTTON, 33, 33);
    simulate_cycle();
    // The press reaches density_src as the full source of 100; the time step is not yet applied
    // when before_step runs.
    EXPECT_EQ(g_log, (std::vector<std::string>{"on_pointer 33,33", "before_step sources d=100",
                                               "scalar_step frame fields"}));
}

// With the defaults, the source of 100 times dt 0.1 gives 10 in the pressed cell, while the cell
// beside it must stay exactly 0.
TEST_F(StartupTest, DefaultCycleCarriesPouredDensity) {
    ASSERT_TRUE(start_with_settings({.N = 16}));
    press_at(DEMO_RIGHT_BUTTON, 8, 8);
    simulate_cycle();
    // dt * source arrives in the pointer cell, then spreads only by advection
    // of a velocity that is still zero.
    EXPECT_FLOAT_EQ(demo.fields.density[cell_index(16, 8, 8)], 10.0f);
    EXPECT_EQ(demo.fields.density[cell_index(16, 9, 8)], 0.0f);
}

// One cycle is the two solver steps in order, on the injected sources, with
// the viscosity for the velocity and the diffusion rate for the density.
TEST_F(StartupTest, CycleIsTheVelocityStepThenTheScalarStep) {
    ASSERT_TRUE(start_with_settings({.N = 16}));
    // The two rates differ, so exchanging them between the steps would change the result.
    demo.visc = 0.001f;
    demo.diff = 0.004f;
    const int n = grid_cells();
    // Fills the fields with repeating patterns of different lengths, 7, 5 and 11, so they are not
    // alike. Velocities run from -0.03 to 0.03 and from -0.04 to 0.04, density from 0 to 10.
    for (int k = 0; k < n; ++k) {
        demo.fields.vel_x[k] = 0.01f * static_cast<float>(k % 7) - 0.03f;
        demo.fields.vel_y[k] = 0.02f * static_cast<float>(k % 5) - 0.04f;
        demo.fields.density[k] = static_cast<float>(k % 11);
    }
    // The copies are taken before the cycle runs, so both calculations start from the same values.
    std::vector<float> u(demo.fields.vel_x, demo.fields.vel_x + n),
        v(demo.fields.vel_y, demo.fields.vel_y + n);
    std::vector<float> d(demo.fields.density, demo.fields.density + n);
    std::vector<float> u_src(n, 0.0f), v_src(n, 0.0f), d_src(n, 0.0f);
    const int k = cell_index(16, 6, 9);
    // The velocity sources are force times pixels moved: 5 * 3 = 15 and 5 * 2 = 10. Like the
    // density source of 100, they are not multiplied by dt here, since the steps receive dt
    // themselves.
    u_src[k] = 5.0f * 3.0f;  // 3 px right
    v_src[k] = 5.0f * 2.0f;  // 2 px up
    d_src[k] = 100.0f;
    step_velocity(demo.solver, u.data(), v.data(), u_src.data(), v_src.data(), demo.visc, demo.dt);
    // Must come after the velocity step, because the density is carried by the u and v which that
    // step has just changed.
    step_scalar(demo.solver, d.data(), d_src.data(), u.data(), v.data(), demo.diff, demo.dt);

    // Both buttons are held in the same cell: the left one makes the drag a force, the right one
    // pours density.
    press_at(DEMO_LEFT_BUTTON, 6, 9);
    press_at(DEMO_RIGHT_BUTTON, 6, 9);
    // Window y grows downwards, so 2 pixels less is a move up and gives the positive 10 expected
    // in v_src.
    on_mouse_motion(pixel_x(6) + 3, pixel_y(9) - 2);
    simulate_cycle();
    // Compared without a tolerance: the same functions on the same inputs must give the same
    // floats.
    EXPECT_EQ(std::vector<float>(demo.fields.vel_x, demo.fields.vel_x + n), u);
    EXPECT_EQ(std::vector<float>(demo.fields.vel_y, demo.fields.vel_y + n), v);
    EXPECT_EQ(std::vector<float>(demo.fields.density, demo.fields.density + n), d);
}

// ---- keys ----

using KeyTest = FrameTest;

TEST_F(KeyTest, CAndVActInEitherCaseOtherKeysDoNothing) {
    ASSERT_TRUE(start_with_settings({.N = 8}));
    variant.after_clear = record_clear;
    for (unsigned char key : {'c', 'C'}) {
        // Filled again for each key, so the second one also has something to clear.
        demo.fields.density[cell_index(8, 3, 3)] = 1.0f;
        on_key(static_cast<unsigned char>(key), 0, 0);
        EXPECT_EQ(demo.fields.density[cell_index(8, 3, 3)], 0.0f);
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"after_clear zero", "after_clear zero"}));

    EXPECT_FALSE(demo.show_velocity);
    on_key('v', 0, 0);
    EXPECT_TRUE(demo.show_velocity);
    on_key('V', 0, 0);
    EXPECT_FALSE(demo.show_velocity);  // twice restores

    demo.fields.density[cell_index(8, 3, 3)] = 1.0f;
    // None of these may clear or toggle. 0xe7 is above 127, so it would be negative in a signed
    // char.
    for (int key : {int{'x'}, int{' '}, 27, 0xe7}) on_key(static_cast<unsigned char>(key), 0, 0);
    EXPECT_EQ(demo.fields.density[cell_index(8, 3, 3)], 1.0f);
    EXPECT_FALSE(demo.show_velocity);
    // Still the two entries from c and C, so none of the other keys called the clear.
    EXPECT_EQ(g_log.size(), 2u);
}

// Each key ends its own child process, so the fields are still held here when the second one is
// tried. The pattern spans all of stderr, so the release hook must run exactly once and nothing
// else may be written.
TEST_F(KeyTest, QInEitherCaseReleasesAndExitsWithZero) {
    ASSERT_TRUE(start_with_settings({.N = 8}));
    variant.release_extra = say_released;
    for (unsigned char key : {'q', 'Q'}) {
        SCOPED_TRACE(key);
        EXPECT_EXIT(on_key(key, 0, 0), ::testing::ExitedWithCode(0), "^released\n$");
    }
}

}  // namespace
