// Storage of the 2D frame: the six simulation fields (allocated, cleared and
// released together with the program's own arrays through its hooks, whose
// storage comes from fluidcore's field helpers too). No GLUT or GL here.
#include <cstdio>

#include "demo2d/demo2d.h"

bool allocate_fields() {
    const int N = demo.N;
    const bool common = allocate_fluid_fields(N, &demo.fields);
    // The program's arrays are asked for whatever happened above.
    const bool extra = demo.variant->allocate_extra();
    // The solver's relaxation workspace for this N, once everything else is
    // there; a failure counts like a field's.
    if (!common || !extra || !fluid_reserve(N)) {
        std::fprintf(stderr, "cannot allocate data\n");
        return false;
    }
    return true;
}

void clear_fields() {
    clear_fluid_fields(demo.N, &demo.fields);
    demo.variant->after_clear();
}

void release_fields() {
    free_fluid_fields(&demo.fields);
    demo.variant->release_extra();
    fluid_release();
}
