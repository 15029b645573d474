#pragma once

#include <string>

#include "foundation/date.hpp"

namespace tarvik::ElapsedPhrase {

// A short phrase for the time from `from` to `to`: "just now" below 90 seconds (or when `to`
// is earlier), then whole minutes, hours or days with " ago" ("1 minute ago", "5 minutes ago",
// "1 hour ago", "3 hours ago", "1 day ago", "4 days ago"). Never fails.
std::string describing(Date from, Date to);

}  // namespace tarvik::ElapsedPhrase
