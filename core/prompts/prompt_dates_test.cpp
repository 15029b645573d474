#include "prompts/prompt_dates.hpp"

#include <gtest/gtest.h>

#include "foundation/calendar.hpp"

namespace tarvik {
namespace {

TEST(PromptDatesTest, WritesTheFixedForms) {
    const PromptDates dates("Europe/Berlin");
    // Friday, 5 March 2027, 14:07:09.123 in Berlin (UTC+1).
    const Date date{1804252029.1239};
    EXPECT_EQ(dates.dateFormat(date), "2027-03-05T14:07:09.123+0100");
    EXPECT_EQ(dates.windowDay(date), "Friday, 5 March 2027");
    EXPECT_EQ(dates.windowMoment(date), "14:07");
    // The zone's short name in the POSIX locale: a generic offset where the locale has no
    // common abbreviation.
    EXPECT_EQ(dates.windowClock(date), "14:07 GMT+1");
    EXPECT_EQ(PromptDates("America/Los_Angeles").windowClock(date), "05:07 PST");
}

// The hand-written forms agree with ICU's formatter over zones, offsets, daylight-saving
// changes, dates before 1970 and fractions of a millisecond.
TEST(PromptDatesTest, AgreesWithTheDateFormatter) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu", "Pacific/Kiritimati",
                             "America/Los_Angeles"}) {
        const PromptDates dates(zone);
        for (double seconds : {0.0, -1.5, -86400.0 * 400 + 0.9995, 1711846799.999, 1711846800.0, 1730595600.25,
                               1804252029.1239, 4102444799.9}) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(seconds));
            const Date date{seconds};
            EXPECT_EQ(dates.dateFormat(date), calendar::format(date, "yyyy-MM-dd'T'HH:mm:ss.SSSZ", zone));
            EXPECT_EQ(dates.windowDay(date), calendar::format(date, "EEEE, d MMMM yyyy", zone));
            EXPECT_EQ(dates.windowMoment(date), calendar::format(date, "HH:mm", zone));
        }
    }
}

TEST(PromptDatesTest, UnknownZoneReadsAsUtc) {
    const PromptDates dates("Nowhere/Special");
    EXPECT_EQ(dates.timeZone(), "UTC");
    EXPECT_EQ(dates.dateFormat(Date{0}), "1970-01-01T00:00:00.000+0000");
}

}  // namespace
}  // namespace tarvik
