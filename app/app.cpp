// The window-free parts both frames share: the thread count, descriptors,
// X error texts and the draw limit.
#include "app/app.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

// Turns raw inputs (an environment string, X error numbers, GL limits, a window's size) into a yes
// or no, a number or one line of text. Only start_threads, fill_closed_standard_descriptors and
// note_window_size act on the process itself, by ending it, opening descriptors or writing to
// standard error. No state is kept between calls: whether a window was already too large lives in
// the caller's flag. A DrawLimit from draw_limit_from is what window_within, and through it
// note_window_size, compares against.
bool thread_count_from(const char* text, int most, int* count) {
    if (text == nullptr) {
        *count = 0;
        return true;
    }
    // Without this the loop would not run at all and an empty value would pass as 0.
    if (*text == '\0') return false;
    long n = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        n = n * 10 + (*c - '0');
        // Checked after each digit, so a long string cannot overflow n: with most = 64, "6500"
        // stops at 65.
        if (n > most) return false;
    }
    *count = static_cast<int>(n);
    return true;
}

void format_thread_count_line(char* line, size_t size, const char* program, const char* text,
                              int most) {
    const bool named = program != nullptr && program[0] != '\0';
    std::snprintf(line, size,
                  "%s%s%s='%s' is not a thread count: it takes a whole number from 0 (one thread "
                  "per processor) to %d",
                  named ? program : "", named ? ": " : "", APP_THREADS_VARIABLE, text, most);
}

void start_threads(const char* program, int most, int (*set_threads)(int)) {
    const char* text = std::getenv(APP_THREADS_VARIABLE);
    int count = 0;
    if (!thread_count_from(text, most, &count)) {
        char line[1024];
        format_thread_count_line(line, sizeof(line), program, text, most);
        std::fprintf(stderr, "%s\n", line);
        std::exit(2);
    }
    set_threads(count);
}

void fill_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // The lower ones are open, so open() gives `fd` itself.
        const int opened = open("/dev/null", O_RDWR);
        // If open() gave fd itself, it has to stay open; a failed open() gives -1, which skips
        // this too and leaves fd closed.
        if (opened > fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

bool x_error_names_window(int error_code, unsigned long resource, unsigned long window) {
    const bool missing = error_code == APP_X_BAD_WINDOW || error_code == APP_X_BAD_DRAWABLE ||
                         error_code >= APP_X_FIRST_EXTENSION_ERROR;
    // An error naming resource 0 would otherwise match a window not yet created.
    return window != 0 && resource == window && missing;
}

void format_x_error_line(char* line, size_t size, const char* text, int request_code,
                         int minor_code) {
    std::snprintf(line, size, "X error: %s (request %d.%d)", text, request_code, minor_code);
}

void format_lost_connection_line(char* line, size_t size, const char* display_name) {
    std::snprintf(line, size, "X connection to %s broken (explicit kill or server shutdown).",
                  display_name);
}

namespace {

// The lower of two limits, 0 standing for none.
int lower_limit(int a, int b) {
    // (0, 8192) gives 8192, (16384, 8192) gives 8192, and two values of 0 or below give 0.
    if (a <= 0) return b > 0 ? b : 0;
    return b > 0 && b < a ? b : a;
}

}  // namespace

DrawLimit draw_limit_from(int viewport_width, int viewport_height, int framebuffer_width,
                          int framebuffer_height) {
    return {lower_limit(viewport_width, framebuffer_width),
            lower_limit(viewport_height, framebuffer_height)};
}

bool window_within(DrawLimit limit, int width, int height) {
    // A side exactly at its limit still fits.
    const bool wide = limit.width > 0 && width > limit.width;
    const bool high = limit.height > 0 && height > limit.height;
    return !wide && !high;
}

bool note_window_size(DrawLimit limit, int width, int height, bool* too_large) {
    const bool now = !window_within(limit, width, height);
    // Resizing while still too large stops here, so the line is not repeated.
    if (now == *too_large) return false;
    if (now)
        std::fprintf(stderr,
                     "the window is %d x %d, larger than the %d x %d the GL can draw: it stays "
                     "black until it is smaller\n",
                     width, height, limit.width, limit.height);
    *too_large = now;
    return true;
}
