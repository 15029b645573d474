#include "worklog/account_scheduler.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/calendar.hpp"

namespace tarvik {
namespace {

std::string regionLocale() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "en_US_POSIX";
}

// Fallback lengths, used only when the local calendar gives an end that is not later.
double fixedLength(AccountTier tier, double windowDuration) {
    switch (tier) {
        case AccountTier::window:
            return windowDuration;
        case AccountTier::fourHour:
            return 14400;
        case AccountTier::day:
            return 86400;
        case AccountTier::week:
            return 604800;
    }
    return windowDuration;
}

}  // namespace

AccountCalendar AccountCalendar::current() {
    AccountCalendar calendar{.timeZone = calendar::currentTimeZone()};
    try {
        calendar.firstWeekday = calendar::firstWeekday(regionLocale());
    } catch (const std::exception&) {
        calendar.firstWeekday = 1;
    }
    return calendar;
}

AccountScheduler::AccountScheduler(AccountCalendar calendar, double windowDuration, double writeGrace)
    : calendar_(std::move(calendar)),
      windowDuration_(std::isfinite(windowDuration) ? std::max(windowDuration, 1.0) : defaultWindowDuration),
      writeGrace_(std::isfinite(writeGrace) ? std::max(writeGrace, 0.0) : defaultWriteGrace) {
    if (calendar_.firstWeekday < 1 || calendar_.firstWeekday > 7) calendar_.firstWeekday = 1;
}

Date AccountScheduler::windowStart(Date date) const {
    calendar::LocalFields hour = calendar::fields(date, calendar_.timeZone);
    hour.minute = 0;
    hour.second = 0;
    const Date hourStart = calendar::date(hour, calendar_.timeZone);
    if (hourStart > date) return date;
    const double windows = std::floor(date.secondsSince(hourStart) / windowDuration_);
    return hourStart.addingSeconds(windows * windowDuration_);
}

Date AccountScheduler::spanStart(AccountTier tier, Date date) const {
    const std::string& zone = calendar_.timeZone;
    switch (tier) {
        case AccountTier::window:
            return windowStart(date);
        case AccountTier::fourHour: {
            calendar::LocalFields block = calendar::fields(date, zone);
            block.hour = block.hour / 4 * 4;
            block.minute = 0;
            block.second = 0;
            return calendar::date(block, zone);
        }
        case AccountTier::day:
            return calendar::startOfDay(date, zone);
        case AccountTier::week: {
            const Date day = calendar::startOfDay(date, zone);
            const int weekday = calendar::fields(day, zone).weekday;
            const int daysBack = (weekday - calendar_.firstWeekday + 7) % 7;
            if (daysBack == 0) return day;
            return calendar::startOfDay(calendar::addingDays(day, -daysBack, zone), zone);
        }
    }
    return date;
}

Date AccountScheduler::spanEnd(AccountTier tier, Date start) const {
    const std::string& zone = calendar_.timeZone;
    Date end = start;
    switch (tier) {
        case AccountTier::window:
            return start.addingSeconds(windowDuration_);
        case AccountTier::fourHour: {
            // The next block start on the local clock. Four elapsed hours would end a block at
            // 03:00 on the night the clock goes back, and the block holding 03:00 starts at
            // midnight again, so the same span would come due over and over.
            calendar::LocalFields next = calendar::fields(start, zone);
            next.hour = next.hour / 4 * 4 + 4;
            next.minute = 0;
            next.second = 0;
            end = calendar::date(next, zone);
            break;
        }
        case AccountTier::day:
            end = calendar::addingDays(start, 1, zone);
            break;
        case AccountTier::week:
            end = calendar::addingDays(start, 7, zone);
            break;
    }
    if (end <= start) return start.addingSeconds(fixedLength(tier, windowDuration_));
    return end;
}

AccountScheduler::Decision AccountScheduler::walk(AccountTier tier, Date now, Date start, double grace,
                                                  const SpanCount& count) const {
    Decision decision;
    if (!std::isfinite(now.secondsSince1970) || !std::isfinite(start.secondsSince1970)) return decision;
    while (true) {
        const Date end = spanEnd(tier, start);
        if (now < end.addingSeconds(grace)) return decision;
        const ClosedDateRange span{start, end};
        if (count(span) < 1) {
            decision.skippedThrough = end;
            start = end;
            continue;
        }
        decision.dueWindow = span;
        return decision;
    }
}

AccountScheduler::Decision AccountScheduler::decide(Date now, std::optional<Date> cursor,
                                                    const SpanCount& captureCount) const {
    return walk(AccountTier::window, now, windowStart(cursor.value_or(now)), writeGrace_, captureCount);
}

AccountScheduler::Decision AccountScheduler::decide(AccountTier tier, Date now, std::optional<Date> cursor,
                                                    const SpanCount& childCount) const {
    if (tier == AccountTier::window) return {};
    return walk(tier, now, spanStart(tier, cursor.value_or(now)), rollupGrace, childCount);
}

}  // namespace tarvik
