// Settings of the 2D frame and its console texts: the command line and the
// defaults, the usage and help texts, and the start-up from the command
// line. No GLUT or GL here.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "demo2d/demo2d.h"

namespace {

// A double from the command line as float, saturating to infinity instead of
// converting a value outside the float range.
float to_float(double value) {
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

void write_usage(const char* program) {
    std::fprintf(stderr, "usage : %s N dt diff visc force source\n", program);
    std::fprintf(stderr, "where:\n");
    std::fprintf(stderr, "\t N      : grid resolution\n");
    std::fprintf(stderr, "\t dt     : time step\n");
    std::fprintf(stderr, "\t diff   : diffusion rate of the density\n");
    std::fprintf(stderr, "\t visc   : viscosity of the fluid\n");
    std::fprintf(stderr, "\t force  : scales the mouse movement that generate a force\n");
    std::fprintf(stderr, "\t source : amount of density that will be deposited\n");
}

}  // namespace

bool grid_size_allowed(long n) {
    if (n < 1 || n > FLUID_MAX_N) return false;
    const size_t side = static_cast<size_t>(n) + 2;
    return side * side <= SIZE_MAX / sizeof(float);
}

bool take_settings(int argc, char** argv) {
    const DemoVariant& variant = *demo.variant;
    long n = 0;
    if (argc == 1) {
        n = variant.default_n;
    } else if (argc == 7) {
        // strtol reads what atoi reads, but an overlong number saturates
        // (and is refused below) instead of being undefined.
        n = std::strtol(argv[1], nullptr, 10);
    }
    if ((argc != 1 && argc != 7) || !grid_size_allowed(n)) {
        write_usage(argc > 0 ? argv[0] : "");
        return false;
    }
    demo.N = static_cast<int>(n);
    if (argc == 1) {
        demo.dt = APP_DEFAULT_DT;
        demo.diff = APP_DEFAULT_DIFF;
        demo.visc = APP_DEFAULT_VISC;
        demo.force = APP_DEFAULT_FORCE;
        demo.source = APP_DEFAULT_SOURCE;
        variant.on_defaults();
        std::fprintf(stderr, "Using defaults : N=%d dt=%g diff=%g visc=%g force = %g source=%g\n",
                     demo.N, demo.dt, demo.diff, demo.visc, demo.force, demo.source);
    } else {
        demo.dt = to_float(std::atof(argv[2]));
        demo.diff = to_float(std::atof(argv[3]));
        demo.visc = to_float(std::atof(argv[4]));
        demo.force = to_float(std::atof(argv[5]));
        demo.source = to_float(std::atof(argv[6]));
    }
    return true;
}

void write_help_text() {
    std::printf("\n\nHow to use this demo:\n\n");
    std::printf("\t Add densities with the right mouse button\n");
    std::printf("\t Add velocities with the left mouse button and dragging the mouse\n");
    std::printf("\t Toggle density/velocity display with the 'v' key\n");
    std::printf("\t Clear the simulation by pressing the 'c' key\n");
    const char* extra = demo.variant->extra_help_line;
    if (extra != nullptr && extra[0] != '\0') std::printf("%s", extra);
    std::printf("\t Quit by pressing the 'q' key\n");
    // A reader at the other end of a pipe sees the text before the window.
    std::fflush(stdout);
}

void start_from_command_line(int argc, char** argv) {
    if (!take_settings(argc, argv)) std::exit(1);
    write_help_text();
    if (!start_simulation()) std::exit(1);
}
