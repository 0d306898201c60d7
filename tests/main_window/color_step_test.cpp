#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "main_window/color_step.h"

TEST(ColorStep, RoundsEightTimesTheDrawHalfToEvenAndAddsTwo) {
    struct Case {
        float r;
        int step;
    };
    const Case cases[] = {
        {0.0f, 2},
        {0.0624f, 2},   // 0.4992
        {0.0625f, 2},   // 0.5 goes to the even 0
        {0.0626f, 3},   // 0.5008
        {0.1875f, 4},   // 1.5 goes to 2
        {0.3125f, 4},   // 2.5 goes to 2
        {0.4375f, 6},   // 3.5 goes to 4
        {0.5f, 6},      // 4
        {0.9375f, 10},  // 7.5 goes to 8
        {std::nextafter(1.0f, 0.0f), 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorStepFromUniform(c.r), c.step) << "r = " << c.r;
    }
}

TEST(ColorStep, DrawsCoverTwoToTenWithTheEndsHalfAsOften) {
    ColorStepPicker picker(12345);
    std::array<int, 11> seen{};
    constexpr int kDraws = 90000;
    for (int i = 0; i < kDraws; ++i) {
        const float r = picker.NextUniform();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        const int step = ColorStepFromUniform(r);
        ASSERT_GE(step, 2);
        ASSERT_LE(step, 10);
        ++seen[step];
    }
    // 3 to 9 each take 1/8 of the draws, 2 and 10 each 1/16.
    for (int step = 3; step <= 9; ++step) {
        EXPECT_NEAR(seen[step], kDraws / 8.0, kDraws / 80.0) << "step " << step;
    }
    EXPECT_NEAR(seen[2], kDraws / 16.0, kDraws / 160.0);
    EXPECT_NEAR(seen[10], kDraws / 16.0, kDraws / 160.0);
}

TEST(ColorStep, ThreeDrawsOfOneLoadAreSuccessiveValuesNotRepeats) {
    // With the clock standing still, reseeding before each draw would give
    // three equal steps every time. Successive values of one generator are
    // all equal only by chance (about 1.4 % of loads).
    int allEqual = 0;
    constexpr int kLoads = 500;
    for (int seed = 0; seed < kLoads; ++seed) {
        ColorStepPicker picker(static_cast<std::uint64_t>(seed) * 7919u);
        const int a = picker.PickColorStep();
        const int b = picker.PickColorStep();
        const int c = picker.PickColorStep();
        if (a == b && b == c) {
            ++allEqual;
        }
    }
    EXPECT_LT(allEqual, kLoads / 10);
}

TEST(ColorStep, LoadsInQuickSuccessionGetDifferentTints) {
    // Windows loaded within the same millisecond still draw different steps.
    std::vector<std::array<int, 6>> sequences;
    for (int load = 0; load < 10; ++load) {
        ColorStepPicker picker = ColorStepPicker::FromClock();
        std::array<int, 6> seq{};
        for (int& step : seq) {
            step = picker.PickColorStep();
        }
        sequences.push_back(seq);
    }
    int sameAsFirst = 0;
    for (const auto& seq : sequences) {
        sameAsFirst += seq == sequences.front() ? 1 : 0;
    }
    EXPECT_LT(sameAsFirst, 3);
}
