#pragma once

// The calendar of work-log spans (ten-minute windows, four-hour blocks, local days and weeks)
// and the rule that names the first span owed an account. Immutable; copy it between threads
// freely.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/date_range.hpp"
#include "model/account.hpp"

namespace tarvik {

// The person's calendar as it was when the application started: the time zone in which hours,
// days and weeks are counted and the region's first weekday.
struct AccountCalendar {
    // An Olson identifier; an unknown one counts as UTC.
    std::string timeZone = "UTC";
    // 1 = Sunday … 7 = Saturday; values outside count as Sunday.
    int firstWeekday = 1;

    // The system's time zone and the first weekday of the person's region (LC_ALL, LC_TIME, LANG).
    static AccountCalendar current();

    bool operator==(const AccountCalendar&) const = default;
};

class AccountScheduler {
public:
    static constexpr double defaultWindowDuration = 600;
    static constexpr double defaultWriteGrace = 30;
    // How long after a four-hour, day or week span's end its roll-up becomes due.
    static constexpr double rollupGrace = 300;

    struct Decision {
        // The end of the last span found empty; the caller moves the tier's cursor there.
        std::optional<Date> skippedThrough{};
        // The span whose account is due now.
        std::optional<ClosedDateRange> dueWindow{};

        bool isEmpty() const { return !skippedThrough && !dueWindow; }
        bool operator==(const Decision&) const = default;
    };

    // Counts what lies in [lowerBound, upperBound) of a span; may throw.
    using SpanCount = std::function<int64_t(const ClosedDateRange& span)>;

    // A window shorter than one second counts as one second, a negative grace as none.
    explicit AccountScheduler(AccountCalendar calendar, double windowDuration = defaultWindowDuration,
                              double writeGrace = defaultWriteGrace);

    const AccountCalendar& calendar() const { return calendar_; }
    double windowDuration() const { return windowDuration_; }
    double writeGrace() const { return writeGrace_; }

    // The start of the window holding `date`; windows start every `windowDuration` from each
    // local full hour, and a date on a boundary belongs to the window starting there.
    Date windowStart(Date date) const;
    // The start of the tier's span holding `date`: the window, the local four-hour block
    // (00:00, 04:00, … 20:00), local midnight, or local midnight of the week's first weekday.
    Date spanStart(AccountTier tier, Date date) const;
    // The end of the span starting at `start`: a window later, the next four-hour block of the
    // local clock, the next local midnight, or the same local time a week later. Days with a
    // clock change are 23 or 25 hours long, and the blocks of such a day 3 or 5.
    Date spanEnd(AccountTier tier, Date start) const;

    // The ten-minute decision: from the window of the cursor (of `now` without one), skips
    // windows with no capture that are past their grace and names the first one with captures.
    // A throw of the count is passed on and nothing is decided.
    Decision decide(Date now, std::optional<Date> cursor, const SpanCount& captureCount) const;
    // The same for a roll-up tier over its child accounts; always empty for the window tier.
    Decision decide(AccountTier tier, Date now, std::optional<Date> cursor, const SpanCount& childCount) const;

private:
    Decision walk(AccountTier tier, Date now, Date start, double grace, const SpanCount& count) const;

    AccountCalendar calendar_;
    double windowDuration_;
    double writeGrace_;
};

}  // namespace tarvik
