// Control over heap allocation in a test binary: counts every allocation and
// can make one chosen request fail. Link the target `malloc_control`: it wraps
// malloc, calloc, realloc, aligned_alloc and posix_memalign at link time, so
// the code linked statically into the test binary (the libraries under test)
// is covered, and it replaces operator new. Shared libraries are not covered.
#pragma once

#include <cstddef>

// Allocations made so far.
extern int allocation_count;

// The `nth` request from now on of exactly `bytes` bytes returns null.
void fail_allocation(std::size_t bytes, int nth);
// Requests of that size still to come before the failure; 0 once it happened.
int allocation_failure_pending();
void clear_allocation_failure();
