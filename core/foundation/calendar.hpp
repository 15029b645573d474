#pragma once

// Dates as a person in a time zone sees them, over ICU. Every function takes the time zone as
// an Olson identifier ("Europe/Berlin") so tests can pin it; an unknown identifier reads as UTC.

#include <optional>
#include <string>
#include <string_view>

#include "foundation/date.hpp"

namespace tarvik::calendar {

// The system's current time-zone identifier; a change of the TZ variable or of /etc/localtime
// shows at the next call (the person may travel). Safe on any thread.
std::string currentTimeZone();

// Where long-running work reads "the current time zone" each time it needs one: a fixed zone
// (tests pin one) or the host's, read afresh at every call so a person who travels is followed.
class TimeZoneSource {
public:
    TimeZoneSource(std::string fixed = "UTC") : fixed_(std::move(fixed)) {}
    TimeZoneSource(const char* fixed) : fixed_(fixed) {}
    static TimeZoneSource host() {
        TimeZoneSource source;
        source.followsHost_ = true;
        return source;
    }
    std::string current() const { return followsHost_ ? currentTimeZone() : fixed_; }

private:
    std::string fixed_;
    bool followsHost_ = false;
};

// Formats with an ICU/Unicode date pattern ("yyyy-MM-dd HHmm", "EEEE", "MMM d") in the
// en_US_POSIX locale.
std::string format(Date date, std::string_view pattern, std::string_view timeZone);
// Formats for a person in a locale (the system's when empty): the medium date and short time
// styles ("Dec 6, 2025, 6:30 PM" in English), or the fields of an ICU skeleton ("MMMd") in the
// locale's own order and wording.
std::string formatMediumDateShortTime(Date date, std::string_view timeZone, std::string_view locale = {});
std::string formatSkeleton(Date date, std::u16string_view skeleton, std::string_view timeZone,
                           std::string_view locale = {});
// Reads the whole text strictly in that pattern and locale; nothing when any of it does not fit.
std::optional<Date> parse(std::string_view text, std::string_view pattern, std::string_view timeZone);

// Midnight that starts the local day holding `date`.
Date startOfDay(Date date, std::string_view timeZone);
// The same local clock time `days` days later (or earlier); correct across daylight-saving changes.
Date addingDays(Date date, int days, std::string_view timeZone);
// Whole local days from the day of `from` to the day of `to` (negative when `to` is earlier).
int daysBetween(Date from, Date to, std::string_view timeZone);
bool isSameDay(Date a, Date b, std::string_view timeZone);

struct LocalFields {
    int year = 0;
    int month = 0;   // 1-12
    int day = 0;     // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;  // 1 = Sunday … 7 = Saturday
};
LocalFields fields(Date date, std::string_view timeZone);
// The date of local fields (weekday ignored); a time skipped by a daylight-saving change moves forward.
Date date(const LocalFields& fields, std::string_view timeZone);

// The first weekday of a locale's week (1 = Sunday … 7 = Saturday).
int firstWeekday(std::string_view locale);

}  // namespace tarvik::calendar
