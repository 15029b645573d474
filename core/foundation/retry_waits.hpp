#pragma once

// The one table of waits after repeated failures: 30, 60, 120, 240, 480, then 900 seconds.

#include <algorithm>
#include <array>

namespace tarvik {

inline constexpr std::array<double, 6> retryWaitTable{30, 60, 120, 240, 480, 900};

// The wait after the given number of failures in a row (1 for the first); the last entry for
// every later one.
constexpr double retryWaitSeconds(int failures) {
    const int index = std::clamp(failures - 1, 0, static_cast<int>(retryWaitTable.size()) - 1);
    return retryWaitTable[static_cast<size_t>(index)];
}

}  // namespace tarvik
