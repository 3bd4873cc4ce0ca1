// What the end-to-end tests of several programs share: the three 2D
// programs with their console texts, counting their cycles, reading a
// process's resident memory, watching the X server for new windows and
// reading the pointer's shape.
//
// A program's entry exists where the test binary was given its path
// (<NAME>_BIN, from e2e_test's PROGRAMS).
//
// heatflow and windtunnel print one totals line per cycle, so their cycles
// are counted on standard output; dragblock prints nothing per cycle (its
// `cycle_marker` is null). The window watch sees every window any client
// creates on the server once it is set up, so a test can tell that a program
// ended without opening one.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>

#include "tests/demo2d/console_texts.h"
#include "tests/e2e/harness.h"

namespace programs2d {

struct Program2d {
    const char* name;
    const char* bin;
    const char* cycle_marker;  // start of each per-cycle line; null: none
    std::string help;          // the whole help text on standard output
};

// For test names and failure messages.
void PrintTo(const Program2d& program, std::ostream* os);

#ifdef HEATFLOW_BIN
inline const Program2d& heatflow() {
    static const Program2d p = {"heatflow", HEATFLOW_BIN, "sumd1=", HELP_HEAD + HELP_QUIT};
    return p;
}
#endif

#ifdef DRAGBLOCK_BIN
inline const Program2d& dragblock() {
    static const Program2d p = {"dragblock", DRAGBLOCK_BIN, nullptr,
                                HELP_HEAD + DRAGBLOCK_LINE + HELP_QUIT};
    return p;
}
#endif

#ifdef WINDTUNNEL_BIN
inline const Program2d& windtunnel() {
    static const Program2d p = {"windtunnel", WINDTUNNEL_BIN, "sum_dens1=", HELP_HEAD + HELP_QUIT};
    return p;
}
#endif

// Per-cycle lines written so far (0 for a program without them).
int cycles_seen(const e2e::Program& p, const Program2d& program);

// Waits until `more` cycle lines have come since `since`.
bool wait_cycles_since(const e2e::Program& p, const Program2d& program, int since, int more,
                       double timeout_seconds);

// VmRSS of a running process in KiB; -1 once it cannot be read.
long resident_kib(pid_t pid);

// Starts counting the top-level windows any client creates on the server.
// Call before launching the program.
bool watch_window_creation(const e2e::XServer& x);
// Windows created since watch_window_creation or the previous call; -1 if
// the count failed.
int windows_created(const e2e::XServer& x);

// The pointer's shape on the screen now, from the XFixes extension: 1 when
// it shows no pixel (a window that hides the pointer), 0 when it shows some,
// -1 when it cannot be read.
int pointer_shape_blank(const e2e::XServer& x);

// An integer from the environment, or `fallback` when unset or not a
// positive number.
long positive_from_environment(const char* name, long fallback);

}  // namespace programs2d
