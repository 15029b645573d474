#pragma once

// When the running process started, for telling what an earlier process left behind from what
// this one made.

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/date.hpp"

namespace tarvik {

// The wall-clock time this process started: its start on the clock that counts from boot
// (through suspend), moved onto the wall clock by the two clocks' difference now. Exact to one
// clock tick, and never later than the true start. Nothing when /proc cannot tell.
std::optional<Date> processStartTime();

// What /proc/PID/stat tells of a process: its parent and its start in clock ticks after boot
// (which tells a process apart from a later one given the same id).
struct ProcessStat {
    int32_t parent = 0;
    uint64_t startTicks = 0;
    bool operator==(const ProcessStat&) const = default;
};
// Reads /proc/PID/stat; absent when the process is gone or the text does not parse.
std::optional<ProcessStat> processStat(int32_t processIdentifier);
// The fields of a /proc/PID/stat text.
std::optional<ProcessStat> parseProcessStat(std::string_view statText);

}  // namespace tarvik
