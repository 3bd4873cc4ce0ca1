// The per-thread thread count and run_parts.
#include "threads.h"

#include "fluid_internal.h"

#if !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

namespace fluid_internal {
namespace {

thread_local int thread_count = 1;

// One per processor the affinity mask allows, at least 1.
int processors_allowed() {
#if defined(__EMSCRIPTEN__)
    return 1;
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count < 1 ? 1 : count;
#endif
}

}  // namespace

int threads_in_force() { return thread_count; }

void run_parts(int parts, PartRoutine work, void* context) {
    for (int part = 0; part < parts; part++) work(context, part, parts);
}

}  // namespace fluid_internal

using namespace fluid_internal;

int fluid_set_threads(int n) {
#if defined(__EMSCRIPTEN__)
    (void)n;
    return 1;
#else
    if (n < 0) return thread_count;
    int count = n == 0 ? processors_allowed() : n;
    if (count > FLUID_MAX_THREADS) count = FLUID_MAX_THREADS;
    thread_count = count;
    return thread_count;
#endif
}

int fluid_threads() { return thread_count; }
