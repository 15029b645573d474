#include "lifecycle/screen_reading_pause.hpp"

#include "foundation/calendar.hpp"

namespace tarvik::ScreenReadingPause {

std::string endTime(Date end, Date now, std::string_view timeZone) {
    const std::string time = calendar::format(end, "h:mm a", timeZone);
    if (calendar::isSameDay(end, now, timeZone)) return "until " + time;
    const Date tomorrow = calendar::addingDays(calendar::startOfDay(now, timeZone), 1, timeZone);
    if (calendar::isSameDay(end, tomorrow, timeZone)) return "until tomorrow at " + time;
    return "until " + calendar::format(end, "EEE d MMM", timeZone) + " at " + time;
}

}  // namespace tarvik::ScreenReadingPause
