#pragma once

#include <cstdint>

// Number of heap allocations (malloc, calloc, realloc) made by the whole
// process so far; -1 where they are not counted (sanitizer builds).
std::int64_t AllocationCount();
