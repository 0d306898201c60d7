#include "bench/alloc_counter.h"

#include <atomic>
#include <cstddef>

#ifdef PENLARK_COUNT_ALLOCATIONS

// The C library's own allocator, wrapped: every allocation in the process,
// Qt's included, goes through these. The names are glibc's.
extern "C" {
// NOLINTBEGIN(readability-identifier-naming)
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
// NOLINTEND(readability-identifier-naming)
}

namespace {
std::atomic<std::int64_t> allocations{0};
}

extern "C" void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

std::int64_t AllocationCount() {
    return allocations.load(std::memory_order_relaxed);
}

#else

std::int64_t AllocationCount() {
    return -1;
}

#endif
