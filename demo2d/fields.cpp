// Storage of the 2D frame: the six simulation fields (allocated, cleared and
// released together with the program's own arrays through its hooks, whose
// storage comes from fluidcore's field helpers too). No GLUT or GL here.
#include <cstdio>
#include <cstdlib>

#include "demo2d/demo2d.h"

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
