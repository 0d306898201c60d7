#pragma once

#include <chrono>
#include <cstdint>

// The one clock of the diary layer: every timed rule and every wait there
// reads it (the three seconds a folder must be quiet before its listing
// index is written, how often that is checked, the pause before the late
// change watch starts). It is the system's clocks moved on by an offset that
// only a test sets, so that a test can make a folder "quiet for three
// seconds" without waiting for them; file times stay the system's.
namespace DiaryClock {

// CLOCK_MONOTONIC, in nanoseconds.
std::int64_t MonotonicNs();
// MonotonicNs as a duration, for deadlines and the pauses between tries.
inline std::chrono::nanoseconds Monotonic() {
    return std::chrono::nanoseconds(MonotonicNs());
}
// CLOCK_REALTIME, in nanoseconds since the epoch: the clock file times come
// from.
std::int64_t WallNs();

// For tests: both clocks run ahead of the system's by ns more from now on.
// A wait under way sees the change when it next wakes.
void AdvanceForTesting(std::int64_t ns);
// For tests: both clocks are the system's again. The monotonic clock goes
// back by what was advanced, so a test resets only once the stores that
// read the advanced clock are gone.
void ResetForTesting();

}  // namespace DiaryClock
