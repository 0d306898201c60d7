#pragma once

#include <cstdint>
#include <random>

// r * 8 rounded to the nearest whole number, a half going to the even
// neighbour, plus 2: a colour step from 2 to 10 for one uniform draw r in
// [0, 1).
int ColorStepFromUniform(float r);

// The panel frames' colour steps. One generator is seeded once from the time
// of day, so successive draws stay successive values of one sequence and do
// not repeat just because the clock has not moved on between them.
class ColorStepPicker {
  public:
    explicit ColorStepPicker(std::uint64_t seed);
    static ColorStepPicker FromClock();

    // Next uniform value in [0, 1), single precision.
    float NextUniform();
    // Next step, 2 to 10.
    int PickColorStep();

  private:
    std::mt19937 generator_;
};
