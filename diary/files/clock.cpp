/*
 * Adds one shared atomic offset to each system clock reading, so a test moves both clocks
 * together.
 */
#include "diary/files/clock.h"

#include <time.h>
#include <atomic>

namespace {

// Read by the start-up scan's threads too.
std::atomic<std::int64_t> offsetNs{0};

std::int64_t Read(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    // Seconds are widened to 64 bits before the multiplication, which a 32-bit type would overflow
    // from 3 s on.
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec +
           offsetNs.load(std::memory_order_relaxed);
}

}  // namespace

namespace DiaryClock {

std::int64_t MonotonicNs() {
    return Read(CLOCK_MONOTONIC);
}

std::int64_t WallNs() {
    return Read(CLOCK_REALTIME);
}

void AdvanceForTesting(std::int64_t ns) {
    offsetNs.fetch_add(ns, std::memory_order_relaxed);
}

void ResetForTesting() {
    offsetNs.store(0, std::memory_order_relaxed);
}

}  // namespace DiaryClock
