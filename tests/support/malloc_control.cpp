/*
 * Counts heap requests and can make a chosen one fail. The wrapped C functions pass their byte
 * size to one helper, which counts the request and checks it against the armed size and countdown;
 * a refused call never reaches the real allocator. operator new shares the counter but ignores the
 * countdown.
 */
#include "tests/support/malloc_control.h"

#include <cerrno>
#include <cstdlib>
#include <new>

int allocation_count = 0;

namespace {
std::size_t fail_bytes = 0;
int fail_countdown = 0;

// Counts the request; true when it is the one to fail.
bool refuse(std::size_t bytes) {
    allocation_count++;
    // Only a request of the armed size moves the countdown: after fail_allocation(64, 2) the first
    // 64-byte request takes it to 1 and passes, the second reaches 0 and fails, later ones pass.
    return fail_countdown > 0 && bytes == fail_bytes && --fail_countdown == 0;
}
}  // namespace

void fail_allocation(std::size_t bytes, int nth) {
    fail_bytes = bytes;
    fail_countdown = nth;
}

int allocation_failure_pending() { return fail_countdown; }

void clear_allocation_failure() { fail_countdown = 0; }

extern "C" {
void* __real_malloc(std::size_t);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);
void* __real_aligned_alloc(std::size_t, std::size_t);
int __real_posix_memalign(void**, std::size_t, std::size_t);

void* __wrap_malloc(std::size_t n) { return refuse(n) ? nullptr : __real_malloc(n); }
void* __wrap_calloc(std::size_t n, std::size_t m) {
    return refuse(n * m) ? nullptr : __real_calloc(n, m);
}
void* __wrap_realloc(void* p, std::size_t n) { return refuse(n) ? nullptr : __real_realloc(p, n); }
void* __wrap_aligned_alloc(std::size_t a, std::size_t n) {
    return refuse(n) ? nullptr : __real_aligned_alloc(a, n);
}
int __wrap_posix_memalign(void** p, std::size_t a, std::size_t n) {
    return refuse(n) ? ENOMEM : __real_posix_memalign(p, a, n);
}
}

// operator new lives in the shared C++ runtime, out of reach of the wrap.
void* operator new(std::size_t n) {
    allocation_count++;
    // Goes straight to the real malloc, so one new counts once; size 0 becomes 1 because new must
    // not return null.
    void* p = __real_malloc(n ? n : 1);
    if (p == nullptr) std::abort();
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
