#pragma once

// When the running process started, for telling what an earlier process left behind from what
// this one made.

#include <optional>

#include "foundation/date.hpp"

namespace tarvik {

// The wall-clock time this process started: its start on the clock that counts from boot
// (through suspend), moved onto the wall clock by the two clocks' difference now. Exact to one
// clock tick, and never later than the true start. Nothing when /proc cannot tell.
std::optional<Date> processStartTime();

}  // namespace tarvik
