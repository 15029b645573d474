#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

// A point in time: seconds since 1970-01-01T00:00:00Z as a double, the precision every
// stored time in the project has.
struct Date {
    double secondsSince1970 = 0;

    // Seconds between 1970 and the 2001 reference date used by the database's JSON columns.
    static constexpr double referenceOffset = 978307200.0;

    static Date fromSecondsSince2001(double seconds) { return Date{seconds + referenceOffset}; }
    double secondsSince2001() const { return secondsSince1970 - referenceOffset; }

    Date addingSeconds(double seconds) const { return Date{secondsSince1970 + seconds}; }
    // Seconds from `other` to this date (positive when this one is later).
    double secondsSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    auto operator<=>(const Date&) const = default;
};

// "2024-03-05T14:07:09Z": UTC, whole seconds (the fraction is dropped, rounding toward the past).
// Dates before year 0000 or after 9999 are written as the first or last second of that range,
// and not-a-number as 1970-01-01T00:00:00Z, so whatever is written reads back.
std::string formatIso8601(Date date);

// Reads an internet date-time: "YYYY-MM-DDThh:mm:ss" followed by "Z" or an offset written
// "+hh:mm" or "+hhmm". Fractional seconds are accepted only when `allowFractionalSeconds`.
// Returns nothing for any other text, including impossible dates such as February 30.
std::optional<Date> parseIso8601(std::string_view text, bool allowFractionalSeconds = false);

// Reads "YYYY-MM-DD" as midnight UTC of that day.
std::optional<Date> parseIsoDay(std::string_view text);

// The shortest decimal text that reads back as exactly `value`; whole values are written
// without a fraction ("3", not "3.0"). Not-a-number and infinities are written "nan", "inf", "-inf".
std::string shortestDecimal(double value);

}  // namespace tarvik
