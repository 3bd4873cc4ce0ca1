// What the harness's sections share and the tests do not see: spawning a
// child (processes, used by the X server section to start its server) and
// counting expected X errors (the X server's error handler, used by the
// windows, pixels and desktop sections).
#pragma once

#include "tests/e2e/harness.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// ---------------------------------------------------------------- processes

struct SpawnRequest {
    std::string path;
    std::vector<std::string> argv;  // argv[0] included
    std::vector<std::string> env;
    int keep_fd = -1;  // inherited across exec
    std::vector<int> closed_fds;
    std::uint64_t address_space_limit = 0;
};

// A close-on-exec pipe whose ends are both above the standard streams.
bool make_pipe(int fds[2]);

// Kills (SIGKILL) the process if it still runs, reaps it and joins the
// readers. Safe to call twice.
void stop_program(Program& p);

// Starts `req` in `p` with its stdout and stderr captured; false (with the
// reason on stderr) if it cannot be started.
bool spawn(Program& p, SpawnRequest req);

// Everything from `environ` except the names in `drop` (each "NAME="); the
// values of ASAN_OPTIONS and LSAN_OPTIONS go to *asan_options and
// *lsan_options (may be null: then they are kept as they are).
std::vector<std::string> inherited_env(const std::vector<std::string>& drop,
                                       std::string* asan_options,
                                       std::string* lsan_options = nullptr);

// ---------------------------------------------------------------- X errors

// The last X error code and the depth of QuietErrors brackets (the X server
// section's error handler sets the one and reads the other).
extern std::atomic<int> g_x_error;
extern std::atomic<int> g_x_quiet;

// Brackets calls whose X errors are expected and should only be counted.
struct QuietErrors {
    Display* display;
    explicit QuietErrors(Display* d) : display(d) {
        XSync(display, False);
        g_x_error = 0;
        ++g_x_quiet;
    }
    ~QuietErrors() {
        XSync(display, False);
        --g_x_quiet;
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
    bool failed() {
        XSync(display, False);
        return g_x_error.load() != 0;
    }
};

}  // namespace e2e
