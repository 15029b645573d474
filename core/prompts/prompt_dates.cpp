#include "prompts/prompt_dates.hpp"

#include <unicode/timezone.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "foundation/calendar.hpp"

namespace tarvik {

// Prompts write thousands of time stamps, so the fixed forms are written from the zone's offset
// by hand instead of through a date formatter; only the zone's short name needs ICU's formatter.
struct PromptDates::Zone {
    std::unique_ptr<icu::TimeZone> zone;
};

namespace {

struct LocalTime {
    int64_t year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0;  // 0 = Sunday
    int offsetMinutes = 0;
};

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Howard Hinnant's days-to-civil conversion.
void civilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;
    const int64_t era = floorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

LocalTime localTime(const icu::TimeZone& zone, Date date) {
    double milliseconds = std::floor(date.secondsSince1970 * 1000.0);
    // Keeps the arithmetic below defined for times no prompt will ever hold.
    if (!(std::fabs(milliseconds) < 1.0e17)) milliseconds = 0;
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(milliseconds, false, raw, daylight, status);
    const int64_t offset = U_SUCCESS(status) ? int64_t{raw} + daylight : 0;
    const int64_t local = static_cast<int64_t>(milliseconds) + offset;
    const int64_t days = floorDiv(local, 86'400'000);
    const int64_t inDay = local - days * 86'400'000;
    LocalTime time;
    civilFromDays(days, time.year, time.month, time.day);
    time.hour = static_cast<int>(inDay / 3'600'000);
    time.minute = static_cast<int>(inDay / 60'000 % 60);
    time.second = static_cast<int>(inDay / 1000 % 60);
    time.millisecond = static_cast<int>(inDay % 1000);
    time.weekday = static_cast<int>(floorDiv(days + 4, 7) * -7 + days + 4);  // 1970-01-01 was a Thursday
    time.offsetMinutes = static_cast<int>(offset / 60'000);
    return time;
}

constexpr std::array<const char*, 7> weekdayNames{"Sunday", "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> monthNames{"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

}  // namespace

PromptDates::PromptDates(std::string timeZone) : timeZone_(std::move(timeZone)) {
    auto made = std::make_shared<Zone>();
    made->zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone_)));
    icu::UnicodeString id;
    if (!made->zone || made->zone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
        made->zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
        timeZone_ = "UTC";
    }
    zone_ = std::move(made);
}

void PromptDates::appendDateFormat(std::string& out, Date date) const {
    const LocalTime time = localTime(*zone_->zone, date);
    const int offset = std::abs(time.offsetMinutes);
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02d.%03d%c%02d%02d",
                                     static_cast<long long>(time.year), time.month, time.day, time.hour, time.minute,
                                     time.second, time.millisecond, time.offsetMinutes < 0 ? '-' : '+', offset / 60,
                                     offset % 60);
    out.append(buffer, static_cast<size_t>(length));
}

std::string PromptDates::dateFormat(Date date) const {
    std::string out;
    appendDateFormat(out, date);
    return out;
}

std::string PromptDates::windowDay(Date date) const {
    const LocalTime time = localTime(*zone_->zone, date);
    return std::string(weekdayNames[static_cast<size_t>(time.weekday)]) + ", " + std::to_string(time.day) + " " +
           monthNames[static_cast<size_t>(time.month - 1)] + " " + std::to_string(time.year);
}

std::string PromptDates::windowMoment(Date date) const {
    const LocalTime time = localTime(*zone_->zone, date);
    char buffer[16];
    const int length = std::snprintf(buffer, sizeof buffer, "%02d:%02d", time.hour, time.minute);
    return std::string(buffer, static_cast<size_t>(length));
}

std::string PromptDates::windowClock(Date date) const { return calendar::format(date, "HH:mm zzz", timeZone_); }

}  // namespace tarvik
