#pragma once

// Seconds on CLOCK_BOOTTIME, which keeps counting through suspend, for tarvik-mcp's deadlines.

#include <time.h>

#include <cerrno>

namespace tarvik::BootClock {

inline double seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline void pause(double seconds) {
    timespec wait{.tv_sec = static_cast<time_t>(seconds),
                  .tv_nsec = static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
    while (::clock_nanosleep(CLOCK_BOOTTIME, 0, &wait, &wait) == EINTR) {
    }
}

}  // namespace tarvik::BootClock
