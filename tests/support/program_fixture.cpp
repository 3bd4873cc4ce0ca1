// The headless program fixture: start-up, cycles with captured output and
// the state reset between tests.
#include "tests/support/program_fixture.h"

#include <utility>

#include "tests/support/lines.h"

Args::Args(std::vector<std::string> words) : text(std::move(words)) {
    // The pointers lead into the strings of text, so text must not grow or be reassigned
    // afterwards.
    for (std::string& w : text) argv.push_back(w.data());
    // Ends the list with null as main's argv does; argc() counts text and so leaves it out.
    argv.push_back(nullptr);
}

void ProgramTest::fresh_state() {
    // Overwrites the field pointers without freeing anything, so allocated fields have to be
    // released before this runs.
    demo = DemoState{};
    demo.variant = program_.variant;
    program_.reset_state();
}

void ProgramTest::SetUp() { fresh_state(); }

void ProgramTest::TearDown() {
    release_fields();
    fresh_state();
}

::testing::AssertionResult ProgramTest::start_with_arguments(
    const std::vector<std::string>& settings) {
    // A field pointer that is not null means an earlier start still holds storage, which
    // fresh_state would lose.
    if (demo.fields.vel_x != nullptr) return ::testing::AssertionFailure() << "started twice";
    fresh_state();
    std::vector<std::string> words{program_.name};
    words.insert(words.end(), settings.begin(), settings.end());
    Args args(std::move(words));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A failure is only noted at first, because both captures have to be ended before the function
    // returns.
    bool started = take_settings(args.argc(), args.data());
    if (started) {
        write_help_text();
        started = start_simulation();
    }
    start_errors = ::testing::internal::GetCapturedStderr();
    start_output = ::testing::internal::GetCapturedStdout();
    demo.window_width = DEMO_WINDOW_SIZE;
    demo.window_height = DEMO_WINDOW_SIZE;
    if (!started) return ::testing::AssertionFailure() << "start-up failed: " << start_errors;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ProgramTest::start_with_settings(const StartSettings& settings) {
    if (demo.fields.vel_x != nullptr) return ::testing::AssertionFailure() << "started twice";
    fresh_state();
    // Written after fresh_state, which would otherwise wipe the settings again.
    demo.N = settings.N;
    demo.dt = settings.dt;
    demo.diff = settings.diff;
    demo.visc = settings.visc;
    demo.force = settings.force;
    demo.source = settings.source;
    demo.window_width = DEMO_WINDOW_SIZE;
    demo.window_height = DEMO_WINDOW_SIZE;
    if (!start_simulation()) return ::testing::AssertionFailure() << "allocation failed";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> ProgramTest::run_cycles(int n) {
    ::testing::internal::CaptureStdout();
    for (int k = 0; k < n; ++k) simulate_cycle();
    // Replaces the text of an earlier call; a last line without its newline stays here but is not
    // among the returned lines.
    cycle_output = ::testing::internal::GetCapturedStdout();
    return complete_lines(cycle_output);
}
