// One velocity step and one scalar step with fluidcore (scenario.h); 0 only
// if the fields' digest is the plain loops' one, that is, every field agrees
// bit for bit; it then prints the header's version and the path the step
// ran on. This file is compiled with -ffast-math, so the comparison is of
// raw bytes, never of floats.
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

// The version the build expects (the CMake package's, the added tree's
// project version, or the pkg-config module's) is the header's.
#if !defined(CONSUMER_WANT_MAJOR) || !defined(CONSUMER_WANT_MINOR) || !defined(CONSUMER_WANT_PATCH)
#error "built without CONSUMER_WANT_MAJOR, _MINOR and _PATCH"
#endif
static_assert(FLUIDCORE_VERSION_MAJOR == CONSUMER_WANT_MAJOR &&
                  FLUIDCORE_VERSION_MINOR == CONSUMER_WANT_MINOR &&
                  FLUIDCORE_VERSION_PATCH == CONSUMER_WANT_PATCH,
              "fluidcore.h's version is not the package's");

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
    // The test checks the version and that the path's name is one of the four.
    std::printf("fluidcore %d.%d.%d on the %s path matches the reference\n",
                FLUIDCORE_VERSION_MAJOR, FLUIDCORE_VERSION_MINOR, FLUIDCORE_VERSION_PATCH,
                fluid_path_name());
    return 0;
}
