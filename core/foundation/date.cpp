#include "foundation/date.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace tarvik {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil-date algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

unsigned daysInMonth(int64_t year, unsigned month) {
    static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

// Reads exactly `width` decimal digits at `pos`, advancing it.
std::optional<unsigned> digits(std::string_view text, size_t& pos, size_t width) {
    if (pos + width > text.size()) return std::nullopt;
    unsigned value = 0;
    for (size_t i = 0; i < width; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos += width;
    return value;
}

bool expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

struct Day {
    int64_t daysSince1970;
};

std::optional<Day> readDay(std::string_view text, size_t& pos) {
    const auto year = digits(text, pos, 4);
    if (!year || !expect(text, pos, '-')) return std::nullopt;
    const auto month = digits(text, pos, 2);
    if (!month || *month < 1 || *month > 12 || !expect(text, pos, '-')) return std::nullopt;
    const auto day = digits(text, pos, 2);
    if (!day || *day < 1 || *day > daysInMonth(*year, *month)) return std::nullopt;
    return Day{daysFromCivil(*year, *month, *day)};
}

}  // namespace

std::string formatIso8601(Date date) {
    // The reader takes four-digit years only: a date outside them, or not a number at all, is
    // written as the nearest one it takes, so one bad date never makes a file unreadable.
    static const double earliest = static_cast<double>(daysFromCivil(0, 1, 1)) * 86400;
    static const double latest = static_cast<double>(daysFromCivil(9999, 12, 31)) * 86400 + 86399;
    const double seconds = std::isnan(date.secondsSince1970) ? 0 : date.secondsSince1970;
    const double whole = std::clamp(std::floor(seconds), earliest, latest);
    const auto total = static_cast<int64_t>(whole);
    int64_t days = total / 86400;
    int64_t rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    const Civil civil = civilFromDays(days);
    // Written digit by digit: a listing of hundreds of rows formats as many dates, and a format
    // string parsed each time was a good part of it.
    std::string text = "0000-00-00T00:00:00Z";
    const auto put = [&text](size_t at, int64_t value, size_t digits) {
        for (size_t digit = digits; digit-- > 0; value /= 10) text[at + digit] = static_cast<char>('0' + value % 10);
    };
    put(0, civil.year, 4);
    put(5, civil.month, 2);
    put(8, civil.day, 2);
    put(11, rest / 3600, 2);
    put(14, rest / 60 % 60, 2);
    put(17, rest % 60, 2);
    return text;
}

std::optional<Date> parseIso8601(std::string_view text, bool allowFractionalSeconds) {
    size_t pos = 0;
    const auto day = readDay(text, pos);
    if (!day || !expect(text, pos, 'T')) return std::nullopt;
    const auto hour = digits(text, pos, 2);
    if (!hour || *hour > 23 || !expect(text, pos, ':')) return std::nullopt;
    const auto minute = digits(text, pos, 2);
    if (!minute || *minute > 59 || !expect(text, pos, ':')) return std::nullopt;
    const auto second = digits(text, pos, 2);
    if (!second || *second > 59) return std::nullopt;

    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        if (!allowFractionalSeconds) return std::nullopt;
        const size_t start = ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        if (pos == start) return std::nullopt;
        std::string digitsText = "0.";
        digitsText.append(text.substr(start, pos - start));
        std::from_chars(digitsText.data(), digitsText.data() + digitsText.size(), fraction);
    }

    int64_t offsetSeconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        const auto offsetHours = digits(text, pos, 2);
        if (!offsetHours || *offsetHours > 23) return std::nullopt;
        expect(text, pos, ':');
        const auto offsetMinutes = digits(text, pos, 2);
        if (!offsetMinutes || *offsetMinutes > 59) return std::nullopt;
        offsetSeconds = sign * static_cast<int64_t>(*offsetHours * 3600 + *offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    const int64_t seconds = day->daysSince1970 * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    return Date{static_cast<double>(seconds) + fraction};
}

std::optional<Date> parseIsoDay(std::string_view text) {
    size_t pos = 0;
    const auto day = readDay(text, pos);
    if (!day || pos != text.size()) return std::nullopt;
    return Date{static_cast<double>(day->daysSince1970 * 86400)};
}

std::string shortestDecimal(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace tarvik
