// The display GLUT's options name (glut_options.h).
#include "programs/plumeview/glut_options.h"

#include <cstring>

static bool is(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

GlutDisplay glut_display(int argc, const char* const* argv) {
    const char* name = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool display = is(argv[i], "-display");
        if (!display && !is(argv[i], "-geometry")) continue;
        // A name found earlier is dropped here too.
        if (i + 1 >= argc) return {nullptr, false};
        // Stepping over the value keeps it from being matched as an option: "-display -geometry x"
        // names the display "-geometry" and passes over x.
        ++i;
        if (display) name = argv[i];
    }
    return {name, true};
}
