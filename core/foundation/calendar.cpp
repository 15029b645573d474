#include "foundation/calendar.hpp"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include "foundation/error.hpp"

namespace tarvik::calendar {
namespace {

// Per-thread caches stay small in practice (a few zones and patterns); past this size they are
// simply emptied rather than tracked by use.
constexpr size_t cacheLimit = 32;

void throwIfFailed(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) throw Error(std::string("ICU ") + what + " failed: " + u_errorName(status));
}

icu::UnicodeString unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

const icu::Locale& posixLocale() {
    static const icu::Locale locale("en_US_POSIX");
    return locale;
}

std::unique_ptr<icu::TimeZone> makeTimeZone(std::string_view identifier) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(identifier)));
    icu::UnicodeString id;
    if (!zone || zone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    }
    return zone;
}

// A Gregorian calendar in the zone, reused by the calling thread (making one loads zone data).
icu::Calendar& threadCalendar(std::string_view timeZone) {
    thread_local std::map<std::string, std::unique_ptr<icu::Calendar>, std::less<>> calendars;
    if (auto found = calendars.find(timeZone); found != calendars.end()) return *found->second;
    if (calendars.size() >= cacheLimit) calendars.clear();
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::GregorianCalendar>(makeTimeZone(timeZone).release(), posixLocale(), status);
    throwIfFailed(status, "calendar");
    // A wall time that occurs twice (the hour a clock is set back) reads as its first occurrence, so
    // the start of such a day is its real beginning; a skipped one keeps ICU's default and moves forward.
    made->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return *calendars.emplace(std::string(timeZone), std::move(made)).first->second;
}

icu::DateFormat& threadFormatter(std::string_view pattern, std::string_view timeZone) {
    using Key = std::pair<std::string, std::string>;
    thread_local std::map<Key, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    Key key{std::string(pattern), std::string(timeZone)};
    if (auto found = formatters.find(key); found != formatters.end()) return *found->second;
    if (formatters.size() >= cacheLimit) formatters.clear();
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::SimpleDateFormat>(unicode(pattern), posixLocale(), status);
    throwIfFailed(status, "date format");
    made->adoptTimeZone(makeTimeZone(timeZone).release());
    return *formatters.emplace(std::move(key), std::move(made)).first->second;
}

UDate milliseconds(Date date) { return std::floor(date.secondsSince1970 * 1000.0); }

Date dateOf(UDate milliseconds) { return Date{milliseconds / 1000.0}; }

// The calendar set to `date`; fractions of a millisecond are left out.
icu::Calendar& calendarAt(Date date, std::string_view timeZone) {
    icu::Calendar& calendar = threadCalendar(timeZone);
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(milliseconds(date), status);
    throwIfFailed(status, "calendar time");
    return calendar;
}

int field(icu::Calendar& calendar, UCalendarDateFields which) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = calendar.get(which, status);
    throwIfFailed(status, "calendar field");
    return value;
}

UDate timeOf(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate time = calendar.getTime(status);
    throwIfFailed(status, "calendar time");
    return time;
}

int julianDay(Date date, std::string_view timeZone) {
    return field(calendarAt(date, timeZone), UCAL_JULIAN_DAY);
}

// How /etc/localtime stands, as a link or as the file it leads to: the status change time is
// kept too, as a file rewritten in place to another zone of the same size with its modification
// time copied (cp -p, install -p) keeps every other field.
struct FileMark {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec statusChanged{};

    static FileMark of(int (*statOf)(const char*, struct stat*), const char* path) {
        struct stat status {};
        if (statOf(path, &status) != 0) return {};
        return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    }
    bool operator==(const FileMark& other) const {
        const auto same = [](timespec a, timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(statusChanged, other.statusChanged);
    }
};

// What the host's zone is found from: the TZ variable and the file /etc/localtime, as a link
// (where it leads) and as the file it leads to. The same sources give the same zone.
struct HostZoneSources {
    std::optional<std::string> tz;
    std::string localtimeTarget;
    FileMark link;
    FileMark file;

    bool operator==(const HostZoneSources&) const = default;
};

HostZoneSources hostZoneSources() {
    constexpr const char* localtime = "/etc/localtime";
    HostZoneSources sources;
    if (const char* tz = std::getenv("TZ")) sources.tz = tz;
    sources.link = FileMark::of(::lstat, localtime);
    if (char* resolved = ::realpath(localtime, nullptr)) {
        sources.localtimeTarget = resolved;
        std::free(resolved);
    }
    sources.file = FileMark::of(::stat, localtime);
    return sources;
}

std::string detectHostTimeZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (!zone || zone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return "UTC";
    std::string out;
    return id.toUTF8String(out);
}

}  // namespace

std::string currentTimeZone() {
    // ICU's host detection loads zone data each time, dear on every change of the state: the
    // answer is kept with the sources it was found from and found again once any of them differs.
    // ICU's detection is not documented as safe on two threads at once: one caller at a time.
    static std::mutex detecting;
    static std::optional<HostZoneSources> detectedFrom;
    static std::string detected;
    HostZoneSources sources = hostZoneSources();
    std::lock_guard lock(detecting);
    if (detectedFrom != sources) {
        detected = detectHostTimeZone();
        detectedFrom = std::move(sources);
    }
    return detected;
}

std::string format(Date date, std::string_view pattern, std::string_view timeZone) {
    icu::UnicodeString formatted;
    threadFormatter(pattern, timeZone).format(milliseconds(date), formatted);
    std::string out;
    return formatted.toUTF8String(out);
}

namespace {

icu::Locale localeNamed(std::string_view locale) {
    return locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
}

// A locale's formatter for a style or skeleton in a zone, reused by the calling thread: making
// one loads the locale's patterns and number formats, far dearer than formatting a date; none
// when the locale has no data for it.
using LocaleFormatterKey = std::tuple<std::u16string, std::string, std::string>;
icu::DateFormat* threadLocaleFormatter(const LocaleFormatterKey& key, const std::function<icu::DateFormat*()>& make) {
    thread_local std::map<LocaleFormatterKey, std::unique_ptr<icu::DateFormat>> formatters;
    if (auto found = formatters.find(key); found != formatters.end()) return found->second.get();
    if (formatters.size() >= cacheLimit) formatters.clear();
    std::unique_ptr<icu::DateFormat> made(make());
    if (made) made->adoptTimeZone(makeTimeZone(std::get<2>(key)).release());
    return formatters.emplace(key, std::move(made)).first->second.get();
}

std::string formatWith(const icu::DateFormat* formatter, Date date, std::string_view timeZone,
                       std::string_view fallbackPattern) {
    if (!formatter) return format(date, fallbackPattern, timeZone);
    icu::UnicodeString formatted;
    formatter->format(milliseconds(date), formatted);
    std::string out;
    return formatted.toUTF8String(out);
}

}  // namespace

std::string formatMediumDateShortTime(Date date, std::string_view timeZone, std::string_view locale) {
    const icu::Locale named = localeNamed(locale);
    const icu::DateFormat* formatter = threadLocaleFormatter({u"medium,short", named.getName(), std::string(timeZone)}, [&named] {
        return icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, named);
    });
    return formatWith(formatter, date, timeZone, "MMM d, y, h:mm a");
}

std::string formatSkeleton(Date date, std::u16string_view skeleton, std::string_view timeZone,
                           std::string_view locale) {
    const icu::Locale named = localeNamed(locale);
    const icu::UnicodeString fields(skeleton.data(), static_cast<int32_t>(skeleton.size()));
    const icu::DateFormat* formatter = threadLocaleFormatter({std::u16string(skeleton), named.getName(), std::string(timeZone)}, [&] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> made(icu::DateFormat::createInstanceForSkeleton(fields, named, status));
        return U_FAILURE(status) ? nullptr : made.release();
    });
    // Without the locale's data the skeleton's fields are written as a plain pattern.
    std::string pattern;
    return formatWith(formatter, date, timeZone, fields.toUTF8String(pattern));
}

std::optional<Date> parse(std::string_view text, std::string_view pattern, std::string_view timeZone) {
    icu::DateFormat& formatter = threadFormatter(pattern, timeZone);
    formatter.setLenient(false);
    const icu::UnicodeString source = unicode(text);
    icu::ParsePosition position(0);
    const UDate parsed = formatter.parse(source, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) return std::nullopt;
    return dateOf(parsed);
}

Date startOfDay(Date date, std::string_view timeZone) {
    icu::Calendar& calendar = calendarAt(date, timeZone);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    return dateOf(timeOf(calendar));
}

Date addingDays(Date date, int days, std::string_view timeZone) {
    const UDate start = milliseconds(date);
    const double fraction = date.secondsSince1970 * 1000.0 - start;
    icu::Calendar& calendar = calendarAt(date, timeZone);
    UErrorCode status = U_ZERO_ERROR;
    calendar.add(UCAL_DATE, days, status);
    throwIfFailed(status, "calendar add");
    return dateOf(timeOf(calendar) + fraction);
}

int daysBetween(Date from, Date to, std::string_view timeZone) {
    return julianDay(to, timeZone) - julianDay(from, timeZone);
}

bool isSameDay(Date a, Date b, std::string_view timeZone) { return julianDay(a, timeZone) == julianDay(b, timeZone); }

LocalFields fields(Date date, std::string_view timeZone) {
    icu::Calendar& calendar = calendarAt(date, timeZone);
    LocalFields out;
    out.year = field(calendar, UCAL_EXTENDED_YEAR);
    out.month = field(calendar, UCAL_MONTH) + 1;
    out.day = field(calendar, UCAL_DATE);
    out.hour = field(calendar, UCAL_HOUR_OF_DAY);
    out.minute = field(calendar, UCAL_MINUTE);
    out.second = field(calendar, UCAL_SECOND);
    out.weekday = field(calendar, UCAL_DAY_OF_WEEK);
    return out;
}

Date date(const LocalFields& fields, std::string_view timeZone) {
    icu::Calendar& calendar = threadCalendar(timeZone);
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, fields.year);
    calendar.set(UCAL_MONTH, fields.month - 1);
    calendar.set(UCAL_DATE, fields.day);
    calendar.set(UCAL_HOUR_OF_DAY, fields.hour);
    calendar.set(UCAL_MINUTE, fields.minute);
    calendar.set(UCAL_SECOND, fields.second);
    return dateOf(timeOf(calendar));
}

int firstWeekday(std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale parsed = icu::Locale::createCanonical(std::string(locale).c_str());
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(parsed, status));
    throwIfFailed(status, "calendar for locale");
    const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
    throwIfFailed(status, "first weekday");
    return static_cast<int>(first);
}

}  // namespace tarvik::calendar
