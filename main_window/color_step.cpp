#include "main_window/color_step.h"

#include <QTime>
#include <chrono>

#include "shell/round_half_even.h"

int ColorStepFromUniform(float r) {
    return RoundHalfEven(double(r) * 8.0) + 2;
}

ColorStepPicker::ColorStepPicker(std::uint64_t seed) {
    std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
    generator_.seed(seq);
}

ColorStepPicker ColorStepPicker::FromClock() {
    // The time of day, mixed with a fine clock so that two windows loaded in
    // the same millisecond still differ.
    const auto msOfDay = static_cast<std::uint64_t>(QTime::currentTime().msecsSinceStartOfDay());
    const auto fine =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return ColorStepPicker((msOfDay << 32) ^ fine);
}

float ColorStepPicker::NextUniform() {
    // The top 24 bits give every float of the form k / 2^24: never 1.0.
    return static_cast<float>(generator_() >> 8) * 0x1p-24f;
}

int ColorStepPicker::PickColorStep() {
    return ColorStepFromUniform(NextUniform());
}
