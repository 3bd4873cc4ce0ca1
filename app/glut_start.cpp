// GLUT's start-up past a window manager that is gone (glut_start.h).
#include "app/glut_start.h"

#include <cstdio>
#include <cstdlib>

#include "app/app.h"

namespace {

bool starting = false;
const char* starting_program = nullptr;
// X errors let pass whose complaint of GLUT has not come yet.
int errors_passed = 0;

}  // namespace

void begin_glut_start(const char* program_name) {
    starting = true;
    starting_program = program_name;
    errors_passed = 0;
}

void end_glut_start() {
    starting = false;
    starting_program = nullptr;
    errors_passed = 0;
}

bool x_error_passes_at_start(int error_code, int request_code) {
    if (!starting || error_code != APP_X_BAD_WINDOW || request_code != APP_X_GET_PROPERTY)
        return false;
    ++errors_passed;
    return true;
}

void glut_start_error(const char* format, va_list arguments) {
    // The read failed with the error let pass: GLUT takes it for no window
    // manager and goes on.
    if (errors_passed > 0) {
        --errors_passed;
        return;
    }
    std::fprintf(stderr, "freeglut ");
    if (starting_program != nullptr && starting_program[0] != '\0')
        std::fprintf(stderr, "(%s): ", starting_program);
    std::vfprintf(stderr, format, arguments);
    std::fprintf(stderr, "\n");
    std::exit(1);
}
