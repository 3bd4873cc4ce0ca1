// Start-up of the 2D frame: settings from the command line, the console
// texts, field storage and the simulation cycle. No GLUT or GL here.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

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

void open_closed_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // open takes the lowest free descriptor, which is this one.
        const int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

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
        demo.dt = 0.1f;
        demo.diff = 0.0f;
        demo.visc = 0.0f;
        demo.force = 5.0f;
        demo.source = 100.0f;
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

bool start_simulation() {
    const DemoVariant& variant = *demo.variant;
    demo.show_velocity = variant.velocity_shown_at_start;
    if (!allocate_fields()) return false;
    demo.solver = default_solver(demo.N);
    variant.prepare();
    clear_fields();
    variant.after_start();
    return true;
}

void start_from_command_line(int argc, char** argv) {
    if (!take_settings(argc, argv)) std::exit(1);
    write_help_text();
    if (!start_simulation()) std::exit(1);
}

bool allocate_fields() {
    const int N = demo.N;
    demo.vel_x = allocate_field(N);
    demo.vel_y = allocate_field(N);
    demo.vel_x_src = allocate_field(N);
    demo.vel_y_src = allocate_field(N);
    demo.density = allocate_field(N);
    demo.density_src = allocate_field(N);
    // The program's arrays are asked for whatever happened above.
    const bool extra = demo.variant->allocate_extra();
    const bool common = demo.vel_x != nullptr && demo.vel_y != nullptr &&
                        demo.vel_x_src != nullptr && demo.vel_y_src != nullptr &&
                        demo.density != nullptr && demo.density_src != nullptr;
    // The solver's relaxation workspace for this N, once everything else is
    // there; a failure counts like a field's.
    if (!common || !extra || !fluid_reserve(N)) {
        std::fprintf(stderr, "cannot allocate data\n");
        return false;
    }
    return true;
}

void clear_fields() {
    const int N = demo.N;
    clear_field(N, demo.vel_x);
    clear_field(N, demo.vel_y);
    clear_field(N, demo.vel_x_src);
    clear_field(N, demo.vel_y_src);
    clear_field(N, demo.density);
    clear_field(N, demo.density_src);
    demo.variant->after_clear();
}

void release_fields() {
    free_field(demo.vel_x);
    free_field(demo.vel_y);
    free_field(demo.vel_x_src);
    free_field(demo.vel_y_src);
    free_field(demo.density);
    free_field(demo.density_src);
    demo.variant->release_extra();
    fluid_release();
}

void simulate_cycle() {
    const DemoVariant& variant = *demo.variant;
    gather_input(demo.density_src, demo.vel_x_src, demo.vel_y_src);
    variant.before_step(demo.density_src, demo.vel_x_src, demo.vel_y_src);
    step_velocity(demo.solver, demo.vel_x, demo.vel_y, demo.vel_x_src, demo.vel_y_src, demo.visc,
                  demo.dt);
    variant.scalar_step(demo.solver, demo.density, demo.density_src, demo.vel_x, demo.vel_y,
                        demo.diff, demo.dt);
}
