#pragma once

#include <cmath>

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4),
// whatever the floating-point rounding mode.
inline int RoundHalfEven(double v) {
    const double lower = std::floor(v);
    const double fraction = v - lower;
    const int down = static_cast<int>(lower);
    if (fraction < 0.5) {
        return down;
    }
    if (fraction > 0.5) {
        return down + 1;
    }
    return down % 2 == 0 ? down : down + 1;
}
