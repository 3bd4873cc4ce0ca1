// One velocity step and one scalar step allocate nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "fluidcore/fluidcore.h"

namespace {
int allocations = 0;
}

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __real_aligned_alloc(size_t, size_t);
int __real_posix_memalign(void**, size_t, size_t);
void* __wrap_malloc(size_t n) { allocations++; return __real_malloc(n); }
void* __wrap_calloc(size_t n, size_t m) { allocations++; return __real_calloc(n, m); }
void* __wrap_realloc(void* p, size_t n) { allocations++; return __real_realloc(p, n); }
void* __wrap_aligned_alloc(size_t a, size_t n) { allocations++; return __real_aligned_alloc(a, n); }
int __wrap_posix_memalign(void** p, size_t a, size_t n) {
    allocations++;
    return __real_posix_memalign(p, a, n);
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

TEST(Allocation, OneCycleAllocatesNothing) {
    const int N = 32;
    const size_t cells = (N + 2) * (N + 2);
    std::vector<float> u(cells, 0.1f), v(cells, -0.2f), us(cells, 1.0f), vs(cells, 2.0f),
        d(cells, 0.5f), ds(cells, 3.0f);
    const FluidSolver s = default_solver(N);
    const int before = allocations;
    step_velocity(s, u.data(), v.data(), us.data(), vs.data(), 0.001f, 0.1f);
    step_scalar(s, d.data(), ds.data(), u.data(), v.data(), 0.001f, 0.1f);
    EXPECT_EQ(allocations - before, 0);
    // The counter itself works: a vector allocates.
    std::vector<float> probe(10);
    EXPECT_GT(allocations - before, 0);
}
