// A 2D program run without a window, for the unit tests of the frame and of
// every program on it.
//
// ProgramTest is the GoogleTest fixture base. A derived fixture names what it
// runs in a ProgramUnderTest: a hook table (a program's real one, or one the
// test owns and fills in), the name start-up sees as argv[0], and the routine
// that puts the program's own state record back to its start value. Set-up,
// tear-down and every start leave `demo` zero but for the table, and the
// program's record at its start value. Tear-down releases the fields through
// the frame first (release_fields accepts fields that were never allocated),
// so a test that plants storage of its own in the program's record takes it
// out again before it ends. A test starts once, or calls release_fields
// before it starts again.
//
// The free helpers work on the grid demo.N and the window size in `demo`:
// cell accessors, pixels at cell centres, and pointer and button input
// through the frame's real callbacks, with the frame's names for buttons and
// states (demo2d.h). Single-threaded, like the frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo2d/demo2d.h"

// What a fixture runs.
struct ProgramUnderTest {
    const DemoVariant* variant;
    const char* name;       // argv[0] of a start from arguments
    void (*reset_state)();  // the program's own record back to its start value
};

// reset_state for a table with no state of its own.
inline void reset_nothing() {}

// Settings of a start without a command line: a program's defaults, N aside.
struct StartSettings {
    int N = 64;
    float dt = 0.1f;
    float diff = 0.0f;
    float visc = 0.0f;
    float force = 5.0f;
    float source = 100.0f;
};

// argv built from strings, alive as long as the record; not copyable, since
// argv points into text.
struct Args {
    std::vector<std::string> text;
    std::vector<char*> argv;

    explicit Args(std::vector<std::string> words);
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    int argc() const { return static_cast<int>(text.size()); }
    char** data() { return argv.data(); }
};

class ProgramTest : public ::testing::Test {
protected:
    explicit ProgramTest(ProgramUnderTest program) : program_(program) {}

    void SetUp() override;
    void TearDown() override;

    // Start-up as run_demo does it after glutInit: the settings from the
    // arguments after the program name (none: the defaults), the help text,
    // start_simulation; then the 512x512 window. What start-up writes is
    // kept in start_output and start_errors.
    ::testing::AssertionResult start_with_arguments(const std::vector<std::string>& settings);
    // The given settings, the 512x512 window and start_simulation; no text.
    ::testing::AssertionResult start_with_settings(const StartSettings& settings);

    // Runs n cycles through simulate_cycle with standard output captured
    // into cycle_output; returns its complete lines.
    std::vector<std::string> run_cycles(int n);

    std::string start_output;
    std::string start_errors;
    std::string cycle_output;

private:
    void fresh_state();

    ProgramUnderTest program_;
};

// ---- Cells of the grid demo.N ----

inline int cell(int i, int j) { return cell_index(demo.N, i, j); }
inline int grid_cells() { return static_cast<int>(field_cells(demo.N)); }
inline float& at(float* x, int i, int j) { return x[cell(i, j)]; }
inline float at(const float* x, int i, int j) { return x[cell(i, j)]; }
inline float& at(std::vector<float>& x, int i, int j) { return x[cell(i, j)]; }
inline float at(const std::vector<float>& x, int i, int j) { return x[cell(i, j)]; }
// A field of the grid with every cell at value.
inline std::vector<float> field_of(float value) {
    return std::vector<float>(field_cells(demo.N), value);
}

// ---- Pointer and buttons ----

// Window pixel at the centre of cell (i, j) in the current window (y down).
inline int pixel_x(int i) { return (2 * (i - 1) + 1) * demo.window_width / (2 * demo.N); }
inline int pixel_y(int j) {
    return demo.window_height - (2 * (j - 1) + 1) * demo.window_height / (2 * demo.N);
}
// The pointer moves to the centre of cell (i, j).
inline void point_at(int i, int j) { on_mouse_motion(pixel_x(i), pixel_y(j)); }
inline void press_at(int button, int i, int j) {
    on_mouse_button(button, DEMO_BUTTON_PRESSED, pixel_x(i), pixel_y(j));
}
inline void release_at(int button, int i, int j) {
    on_mouse_button(button, DEMO_BUTTON_RELEASED, pixel_x(i), pixel_y(j));
}
