#pragma once

#include "foundation/date.hpp"

namespace tarvik {

// A span of time given by both ends; readers say whether they count what lies at the upper
// bound.
struct ClosedDateRange {
    Date lowerBound{};
    Date upperBound{};

    bool operator==(const ClosedDateRange&) const = default;
};

}  // namespace tarvik
