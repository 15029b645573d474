#include "foundation/process_start.hpp"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvik {

namespace {

double seconds(const timespec& time) { return static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9; }

}  // namespace

std::optional<ProcessStat> parseProcessStat(std::string_view stat) {
    // The command name (field 2) may hold spaces and parentheses, so the fields are counted from
    // its last ")": field 3 (state) comes next, field 4 is the parent, field 22 the start.
    const size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    size_t position = close + 1;
    ProcessStat result;
    for (int field = 3; field <= 22; ++field) {
        while (position < stat.size() && stat[position] == ' ') ++position;
        const size_t end = std::min(stat.find(' ', position), stat.size());
        if (field == 4 || field == 22) {
            const char* first = stat.data() + position;
            const char* last = stat.data() + end;
            const auto [next, error] = field == 4 ? std::from_chars(first, last, result.parent)
                                                  : std::from_chars(first, last, result.startTicks);
            if (error != std::errc() || next != last || first == last) return std::nullopt;
            if (field == 22) return result;
        }
        if (end == stat.size()) return std::nullopt;
        position = end;
    }
    return std::nullopt;
}

std::optional<ProcessStat> processStat(int32_t processIdentifier) {
    std::ifstream file("/proc/" + std::to_string(processIdentifier) + "/stat");
    if (!file) return std::nullopt;
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return parseProcessStat(stat);
}

std::optional<Date> processStartTime() {
    const std::optional<ProcessStat> stat = processStat(::getpid());
    const std::optional<uint64_t> ticks = stat ? std::optional<uint64_t>(stat->startTicks) : std::nullopt;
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
