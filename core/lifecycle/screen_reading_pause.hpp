#pragma once

// The shared wording of a screen-reading pause: its end, the pause entry's title, the tray
// item's tooltip, the pause menu and the paused line. A pause counts only while its stored end
// lies strictly after now.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"

namespace tarvik::ScreenReadingPause {

// "until 3:05 PM" on now's day, "until tomorrow at 9:00 AM" on the next, otherwise
// "until Mon 3 Feb at 9:00 AM"; in English whatever the person's language, in the time zone
// given. Does not check that the end lies after now.
std::string endTime(Date end, Date now, std::string_view timeZone);

// The stored end when it lies strictly after now.
std::optional<Date> activeEnd(std::optional<Date> storedEnd, Date now);

// "Pause Screen Reading", or "Screen Reading Paused until …" while a pause runs.
std::string parentTitle(std::optional<Date> storedEnd, Date now, std::string_view timeZone);

// "Tarvik", "Tarvik — update available", or "Tarvik — Screen Reading paused until …" (a running
// pause hides the update).
std::string tooltip(std::optional<Date> storedEnd, bool updateAvailable, Date now, std::string_view timeZone);

// The choices' tags, shared by every pause menu and whatever carries out the choice.
enum class Choice { oneHour = 1, untilTomorrowMorning = 2, untilChosenTime = 3, resumeNow = 4 };

struct MenuEntry {
    enum class Kind { choice, separator, header };
    Kind kind = Kind::choice;
    std::string title{};
    std::optional<Choice> choice{};
    // The end the one-hour choice would set, while a pause runs.
    std::optional<std::string> subtitle{};

    bool operator==(const MenuEntry&) const = default;
};

// The pause menu, in order: "Resume Now" and a separator (while a pause runs, when asked for),
// the "Pause Longer" header (while a pause runs), "For 1 Hour" or "1 More Hour", "Until Tomorrow
// at 9:00 AM" and "Until a Date and Time…".
std::vector<MenuEntry> menu(std::optional<Date> storedEnd, bool includesResume, Date now, std::string_view timeZone);

// The end the one-hour choice sets: an hour after the running pause's end, else after now.
Date oneHourEnd(std::optional<Date> storedEnd, Date now);

// 9:00 AM on the day after now.
Date tomorrowMorning(Date now, std::string_view timeZone);

// "Screen Reading paused until ….", or none without a running pause.
std::optional<std::string> pausedLine(std::optional<Date> storedEnd, Date now, std::string_view timeZone);

}  // namespace tarvik::ScreenReadingPause
