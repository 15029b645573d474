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

std::optional<Date> activeEnd(std::optional<Date> storedEnd, Date now) {
    if (storedEnd && *storedEnd > now) return storedEnd;
    return std::nullopt;
}

std::string parentTitle(std::optional<Date> storedEnd, Date now, std::string_view timeZone) {
    const std::optional<Date> end = activeEnd(storedEnd, now);
    if (!end) return "Pause Screen Reading";
    return "Screen Reading Paused " + endTime(*end, now, timeZone);
}

std::string tooltip(std::optional<Date> storedEnd, bool updateAvailable, Date now, std::string_view timeZone) {
    if (const std::optional<Date> end = activeEnd(storedEnd, now))
        return "Tarvik — Screen Reading paused " + endTime(*end, now, timeZone);
    return updateAvailable ? "Tarvik — update available" : "Tarvik";
}

std::vector<MenuEntry> menu(std::optional<Date> storedEnd, bool includesResume, Date now, std::string_view timeZone) {
    const std::optional<Date> end = activeEnd(storedEnd, now);
    std::vector<MenuEntry> entries;
    if (end && includesResume) {
        entries.push_back({.title = "Resume Now", .choice = Choice::resumeNow});
        entries.push_back({.kind = MenuEntry::Kind::separator});
    }
    if (end) entries.push_back({.kind = MenuEntry::Kind::header, .title = "Pause Longer"});
    MenuEntry hour{.title = end ? "1 More Hour" : "For 1 Hour", .choice = Choice::oneHour};
    if (end) hour.subtitle = endTime(end->addingSeconds(3600), now, timeZone);
    entries.push_back(std::move(hour));
    entries.push_back({.title = "Until Tomorrow at 9:00 AM", .choice = Choice::untilTomorrowMorning});
    entries.push_back({.title = "Until a Date and Time…", .choice = Choice::untilChosenTime});
    return entries;
}

Date oneHourEnd(std::optional<Date> storedEnd, Date now) { return activeEnd(storedEnd, now).value_or(now).addingSeconds(3600); }

Date tomorrowMorning(Date now, std::string_view timeZone) {
    calendar::LocalFields fields = calendar::fields(calendar::addingDays(calendar::startOfDay(now, timeZone), 1, timeZone), timeZone);
    fields.hour = 9;
    fields.minute = 0;
    fields.second = 0;
    return calendar::date(fields, timeZone);
}

std::optional<std::string> pausedLine(std::optional<Date> storedEnd, Date now, std::string_view timeZone) {
    const std::optional<Date> end = activeEnd(storedEnd, now);
    if (!end) return std::nullopt;
    return "Screen Reading paused " + endTime(*end, now, timeZone) + ".";
}

}  // namespace tarvik::ScreenReadingPause
