// Cycle counting, resident memory, the window watch and the
// pointer's shape.
#include "tests/support/e2e_programs.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace programs2d {

void PrintTo(const Program2d& program, std::ostream* os) { *os << program.name; }

// Each call counts the marker over the whole standard output so far, so the result is a running
// total; a caller measures progress by passing an earlier total to wait_cycles_since as `since`.
int cycles_seen(const e2e::Program& p, const Program2d& program) {
    if (program.cycle_marker == nullptr) return 0;
    return e2e::count_occurrences(e2e::program_stdout(p), program.cycle_marker);
}

bool wait_cycles_since(const e2e::Program& p, const Program2d& program, int since, int more,
                       double timeout_seconds) {
    // The target is an absolute total: with since = 40 and more = 3 the wait ends once 43 markers
    // have been printed. The program must have a cycle marker, as the soak makes sure before
    // calling.
    const int target = since + more;
    return e2e::wait_for_stdout_match(
        p,
        [&](const std::string& out) {
            return e2e::count_occurrences(out, program.cycle_marker) >= target;
        },
        timeout_seconds);
}

long resident_kib(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    // Stays -1 if the file has no VmRSS line, as for a process that has exited but not been
    // reaped.
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            // Skips the six characters of "VmRSS:"; strtol then passes over the padding and stops
            // before the unit.
            kib = std::strtol(line + 6, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kib;
}

bool watch_window_creation(const e2e::XServer& x) {
    if (x.display == nullptr) return false;
    // The harness never reads events from its connection, so the
    // CreateNotify events stay queued until windows_created takes them.
    XSelectInput(x.display, DefaultRootWindow(x.display), SubstructureNotifyMask);
    // Waits until the server has handled the selection, so a program launched right after this
    // returns cannot create a window unseen.
    XSync(x.display, False);
    return true;
}

int windows_created(const e2e::XServer& x) {
    if (x.display == nullptr) return -1;
    // Brings every event the server has already sent into the local queue, since the loop below
    // does not wait. The loop removes what it counts, so the next call starts from zero.
    XSync(x.display, False);
    int count = 0;
    XEvent event;
    while (XCheckTypedEvent(x.display, CreateNotify, &event)) ++count;
    return count;
}

int pointer_shape_blank(const e2e::XServer& x) {
    if (x.display == nullptr) return -1;
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(x.display, &event_base, &error_base)) {
        std::fprintf(stderr, "pointer_shape_blank: the server has no XFixes\n");
        return -1;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(x.display);
    if (image == nullptr) return -1;
    // Pixels are ARGB, alpha in the top byte.
    int blank = 1;
    const long count = static_cast<long>(image->width) * image->height;
    // Ends at the first pixel that is not fully transparent.
    for (long i = 0; i < count && blank == 1; ++i)
        if ((image->pixels[i] >> 24 & 0xff) != 0) blank = 0;
    XFree(image);
    return blank;
}

long positive_from_environment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    // Text without a leading number gives 0 and so the fallback, as does "-5"; "50x" is read as
    // 50.
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 ? value : fallback;
}

}  // namespace programs2d
