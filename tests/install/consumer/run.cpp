// One velocity step and one scalar step with fluidcore (scenario.h); 0 only
// if the fields' digest is the plain loops' one, that is, every field agrees
// bit for bit. This file is compiled with -ffast-math, so the comparison is
// of raw bytes, never of floats.
#ifndef __FAST_MATH__
#error "built without -ffast-math: the consumer's flag was cancelled (or never given)"
#endif

// fluidcore's include path offers its header and nothing else of the tree.
#if __has_include("fluid_internal.h") ||                            \
                  __has_include("layout.h") ||                      \
                                __has_include("demo2d/demo2d.h") || \
                                              __has_include("tests/support/plain_path.h")
#error "fluidcore's include path reaches beyond fluidcore.h"
#endif

#include <cstdio>

#include "fluidcore/fluidcore.h"
#include "run.h"
#include "scenario.h"

int consumer_run() {
    // The relaxation's workspace, as a program reserves it at start-up.
    if (!fluid_reserve(32)) {
        std::printf("cannot allocate data\n");
        return 1;
    }
    if (scenario_digest() != EXPECTED_DIGEST) {
        std::printf("fluidcore differs from the plain loops\n");
        return 1;
    }
    std::printf("fluidcore matches the reference\n");
    return 0;
}
