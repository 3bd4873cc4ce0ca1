// The frame's cycle (input gathering, hooks, both steps) and its input
// callbacks allocate nothing once the fields exist.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "demo2d/demo2d.h"

namespace {
int allocations = 0;
}

// Every heap allocation is counted: malloc and friends are wrapped at link
// time (the frame is linked statically into this binary), operator new is
// replaced here.
extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __wrap_malloc(size_t n) {
    allocations++;
    return __real_malloc(n);
}
void* __wrap_calloc(size_t n, size_t m) {
    allocations++;
    return __real_calloc(n, m);
}
void* __wrap_realloc(void* p, size_t n) {
    allocations++;
    return __real_realloc(p, n);
}
}

void* operator new(size_t n) {
    allocations++;
    if (void* p = __real_malloc(n ? n : 1)) return p;
    std::abort();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

TEST(FrameAllocation, CyclesAndInputAllocateNothing) {
    static const DemoVariant variant{.default_n = 32};
    demo = {};
    demo.variant = &variant;
    demo.N = 32;
    demo.dt = 0.1f;
    demo.visc = 0.001f;
    demo.diff = 0.001f;
    demo.force = 5.0f;
    demo.source = 100.0f;
    demo.window_width = demo.window_height = 512;
    const int at_start = allocations;
    ASSERT_TRUE(start_simulation());
    ASSERT_GT(allocations, at_start);  // the counter sees the six fields

    const int before = allocations;
    on_mouse_button(0, 0, 200, 200);
    on_mouse_button(2, 0, 200, 200);
    for (int k = 0; k < 5; ++k) {
        on_mouse_motion(200 + 6 * k, 200 - 4 * k);
        simulate_cycle();
    }
    on_key('v', 0, 0);
    on_key('c', 0, 0);
    simulate_cycle();
    EXPECT_EQ(allocations - before, 0);
    release_fields();
}

}  // namespace
