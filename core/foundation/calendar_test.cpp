#include "foundation/calendar.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tarvik::calendar {
namespace {

Date at(const char* iso) { return *parseIso8601(iso); }

struct DayCase {
    const char* zone;
    const char* date;
    const char* startOfDay;
};

TEST(Calendar, StartOfDayIsLocalMidnightAcrossDaylightSavingChanges) {
    const DayCase cases[] = {
        {"UTC", "2024-03-31T10:00:00Z", "2024-03-31T00:00:00Z"},
        {"Europe/Berlin", "2024-03-31T10:00:00Z", "2024-03-30T23:00:00Z"},  // 23-hour day, midnight in CET
        {"Europe/Berlin", "2024-03-30T23:00:00Z", "2024-03-30T23:00:00Z"},  // at midnight exactly
        {"Europe/Berlin", "2024-10-27T12:00:00Z", "2024-10-26T22:00:00Z"},  // 25-hour day, midnight in CEST
        {"America/New_York", "2024-03-10T16:00:00Z", "2024-03-10T05:00:00Z"},
        {"America/New_York", "2024-11-03T03:00:00Z", "2024-11-02T04:00:00Z"},  // 23:00 the evening before
        {"Asia/Kolkata", "2024-03-31T20:00:00Z", "2024-03-31T18:30:00Z"},
        {"Mars/Olympus", "2024-03-31T10:00:00Z", "2024-03-31T00:00:00Z"},  // unknown zone reads as UTC
    };
    for (const DayCase& c : cases) {
        EXPECT_EQ(formatIso8601(startOfDay(at(c.date), c.zone)), c.startOfDay) << c.zone << " " << c.date;
    }
}

TEST(Calendar, AddingDaysKeepsTheLocalClockTime) {
    struct Case {
        const char* zone;
        const char* date;
        int days;
        const char* expected;
    };
    const Case cases[] = {
        {"Europe/Berlin", "2024-03-30T11:00:00Z", 1, "2024-03-31T10:00:00Z"},   // 12:00 to 12:00, 23 hours
        {"Europe/Berlin", "2024-03-31T10:00:00Z", -1, "2024-03-30T11:00:00Z"},
        {"Europe/Berlin", "2024-10-26T10:00:00Z", 1, "2024-10-27T11:00:00Z"},   // 25 hours
        {"Europe/Berlin", "2024-03-25T11:00:00Z", 7, "2024-04-01T10:00:00Z"},
        {"America/New_York", "2024-03-09T17:00:00Z", 1, "2024-03-10T16:00:00Z"},
        {"America/New_York", "2024-11-02T05:30:00Z", 1, "2024-11-03T05:30:00Z"},  // 01:30 twice: the first
        {"America/New_York", "2024-03-09T07:30:00Z", 1, "2024-03-10T07:30:00Z"},  // 02:30 skipped: 03:30
        {"UTC", "2024-02-28T12:00:00Z", 2, "2024-03-01T12:00:00Z"},
        {"UTC", "2024-02-28T12:00:00Z", 0, "2024-02-28T12:00:00Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatIso8601(addingDays(at(c.date), c.days, c.zone)), c.expected) << c.zone << " " << c.date;
    }
    EXPECT_DOUBLE_EQ(addingDays(Date{1000.25}, 1, "UTC").secondsSince1970, 87400.25);
}

TEST(Calendar, DaysBetweenCountsLocalDays) {
    struct Case {
        const char* zone;
        const char* from;
        const char* to;
        int days;
    };
    const Case cases[] = {
        {"Europe/Berlin", "2024-03-30T23:30:00Z", "2024-03-31T21:59:00Z", 0},  // both on the 23-hour day
        {"Europe/Berlin", "2024-03-30T22:59:00Z", "2024-03-30T23:00:00Z", 1},  // a minute across midnight
        {"Europe/Berlin", "2024-03-30T23:00:00Z", "2024-03-30T22:59:00Z", -1},
        {"Europe/Berlin", "2024-10-26T22:00:00Z", "2024-10-27T22:59:00Z", 0},  // both on the 25-hour day
        {"America/New_York", "2024-03-09T12:00:00Z", "2024-03-11T03:00:00Z", 1},
        {"UTC", "2024-01-01T12:00:00Z", "2024-12-31T12:00:00Z", 365},
        {"UTC", "2024-03-30T23:00:00Z", "2024-03-31T21:59:00Z", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(daysBetween(at(c.from), at(c.to), c.zone), c.days) << c.zone << " " << c.from << " " << c.to;
        EXPECT_EQ(isSameDay(at(c.from), at(c.to), c.zone), c.days == 0) << c.zone << " " << c.from << " " << c.to;
    }
}

TEST(Calendar, LocalFieldsRoundTrip) {
    const LocalFields fall = fields(at("2024-10-27T00:30:00Z"), "Europe/Berlin");
    EXPECT_EQ(fall.year, 2024);
    EXPECT_EQ(fall.month, 10);
    EXPECT_EQ(fall.day, 27);
    EXPECT_EQ(fall.hour, 2);
    EXPECT_EQ(fall.minute, 30);
    EXPECT_EQ(fall.second, 0);
    EXPECT_EQ(fall.weekday, 1);  // Sunday
    EXPECT_EQ(fields(at("2024-10-27T01:30:00Z"), "Europe/Berlin").hour, 2);
    EXPECT_EQ(fields(at("2024-03-09T23:00:00Z"), "UTC").weekday, 7);

    struct Case {
        LocalFields fields;
        const char* zone;
        const char* expected;
    };
    const Case cases[] = {
        {{2024, 1, 1, 0, 0, 0, 0}, "America/New_York", "2024-01-01T05:00:00Z"},
        {{2024, 10, 27, 2, 30, 0, 0}, "Europe/Berlin", "2024-10-27T00:30:00Z"},  // repeated: the first
        {{2024, 3, 31, 2, 30, 0, 0}, "Europe/Berlin", "2024-03-31T01:30:00Z"},   // skipped: moves forward
        {{2024, 2, 30, 12, 0, 0, 0}, "UTC", "2024-03-01T12:00:00Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatIso8601(date(c.fields, c.zone)), c.expected) << c.zone << " " << c.expected;
    }
}

TEST(Calendar, FormatsInThePosixLocale) {
    struct Case {
        const char* pattern;
        const char* zone;
        const char* expected;
    };
    const Date date = at("2024-03-05T14:07:09Z");
    const Case cases[] = {
        {"yyyy-MM-dd HHmm", "Europe/Berlin", "2024-03-05 1507"},
        {"yyyy-MM-dd HHmm", "America/New_York", "2024-03-05 0907"},
        {"yyyy-MM-dd HHmm", "Asia/Tokyo", "2024-03-05 2307"},
        {"EEEE", "Europe/Berlin", "Tuesday"},
        {"EEEE", "Pacific/Kiritimati", "Wednesday"},
        {"MMM d", "Europe/Berlin", "Mar 5"},
        {"h:mm a", "Europe/Berlin", "3:07 PM"},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "Europe/Berlin", "2024-03-05T15:07:09+01:00"},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "Nowhere/Unknown", "2024-03-05T14:07:09Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(date, c.pattern, c.zone), c.expected) << c.pattern << " " << c.zone;
    }
    EXPECT_EQ(format(at("2024-07-05T14:07:09Z"), "HH:mm zzz", "Europe/Berlin"), "16:07 GMT+2");
}

TEST(Calendar, FirstWeekdayFollowsTheLocale) {
    EXPECT_EQ(firstWeekday("en_US"), 1);
    EXPECT_EQ(firstWeekday("de_DE"), 2);
    EXPECT_EQ(firstWeekday("en_GB"), 2);
    EXPECT_EQ(firstWeekday("en-GB"), 2);
    EXPECT_EQ(firstWeekday("ar_EG"), 7);
}

TEST(Calendar, CurrentTimeZoneIsAnIdentifier) { EXPECT_FALSE(currentTimeZone().empty()); }

// The host's zone is kept between calls: a person who travels sets another zone, and the next
// call names it, as does the next after it is set back.
TEST(Calendar, CurrentTimeZoneFollowsTheTimeZoneVariable) {
    const char* was = std::getenv("TZ");
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    const std::string before = currentTimeZone();
    for (const char* zone : {"Europe/Berlin", "Asia/Tokyo", "Europe/Berlin"}) {
        ::setenv("TZ", zone, 1);
        EXPECT_EQ(currentTimeZone(), zone);
    }
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    EXPECT_EQ(currentTimeZone(), before);
}

}  // namespace
}  // namespace tarvik::calendar
