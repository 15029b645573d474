#include "foundation/process_start.hpp"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvik {

namespace {

// Field 22 of /proc/self/stat: the start in clock ticks since boot. The command name (field 2)
// may hold spaces and parentheses, so the fields are counted from its last ")".
std::optional<uint64_t> startTicks() {
    std::ifstream file("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    size_t position = close + 1;
    // After ")" come field 3 (state) to field 22 (start time).
    for (int field = 3; field <= 22; ++field) {
        while (position < stat.size() && stat[position] == ' ') ++position;
        const size_t end = stat.find(' ', position);
        if (field == 22) {
            uint64_t ticks = 0;
            const char* last = stat.data() + (end == std::string::npos ? stat.size() : end);
            const auto [next, error] = std::from_chars(stat.data() + position, last, ticks);
            if (error != std::errc() || next != last) return std::nullopt;
            return ticks;
        }
        if (end == std::string::npos) return std::nullopt;
        position = end;
    }
    return std::nullopt;
}

double seconds(const timespec& time) { return static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9; }

}  // namespace

std::optional<Date> processStartTime() {
    const std::optional<uint64_t> ticks = startTicks();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec wall{};
    timespec boot{};
    if (!ticks || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_REALTIME, &wall) != 0 ||
        ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
        return std::nullopt;
    }
    const double sinceBoot = static_cast<double>(*ticks) / static_cast<double>(ticksPerSecond);
    return Date{seconds(wall) - seconds(boot) + sinceBoot};
}

}  // namespace tarvik
