#include "model/elapsed_phrase.hpp"

#include <cmath>
#include <cstdint>

namespace tarvik::ElapsedPhrase {

std::string describing(Date from, Date to) {
    const double elapsed = to.secondsSince(from);
    // Not-a-number compares false with everything, so it lands here too.
    if (!(elapsed >= 90)) return "just now";
    // Far beyond any real span; keeps the conversion below defined.
    const double minutesValue = std::floor(elapsed / 60);
    const int64_t minutes = minutesValue < 9.0e15 ? static_cast<int64_t>(minutesValue) : int64_t{9'000'000'000'000'000};
    if (minutes < 2) return "1 minute ago";
    if (minutes < 60) return std::to_string(minutes) + " minutes ago";
    if (minutes < 120) return "1 hour ago";
    if (minutes < 1440) return std::to_string(minutes / 60) + " hours ago";
    if (minutes < 2880) return "1 day ago";
    return std::to_string(minutes / 1440) + " days ago";
}

}  // namespace tarvik::ElapsedPhrase
