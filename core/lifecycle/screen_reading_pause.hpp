#pragma once

// The shared wording of a screen-reading pause's end.

#include <string>
#include <string_view>

#include "foundation/date.hpp"

namespace tarvik::ScreenReadingPause {

// "until 3:05 PM" on now's day, "until tomorrow at 9:00 AM" on the next, otherwise
// "until Mon 3 Feb at 9:00 AM"; in English whatever the person's language, in the time zone
// given. Does not check that the end lies after now.
std::string endTime(Date end, Date now, std::string_view timeZone);

}  // namespace tarvik::ScreenReadingPause
