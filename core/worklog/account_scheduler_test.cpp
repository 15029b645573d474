#include "worklog/account_scheduler.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "foundation/calendar.hpp"

namespace tarvik {
namespace {

Date local(int year, int month, int day, int hour, int minute, std::string_view zone, int second = 0) {
    return calendar::date({.year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second},
                          zone);
}

Date utc(int hour, int minute, int second = 0) { return local(2026, 3, 2, hour, minute, "UTC", second); }

AccountScheduler scheduler(std::string zone = "UTC", int firstWeekday = 2) {
    return AccountScheduler(AccountCalendar{.timeZone = std::move(zone), .firstWeekday = firstWeekday});
}

// Counts the given times in [lower, upper) and records every span asked about.
struct Counter {
    std::set<Date> times;
    std::vector<ClosedDateRange> asked{};

    AccountScheduler::SpanCount operator()() {
        return [this](const ClosedDateRange& span) {
            asked.push_back(span);
            int64_t n = 0;
            for (const Date time : times) n += time >= span.lowerBound && time < span.upperBound;
            return n;
        };
    }
};

TEST(AccountScheduler, WindowStartsOnTheTenMinuteGridOfEachLocalHour) {
    const AccountScheduler utcScheduler = scheduler();
    EXPECT_EQ(utcScheduler.windowStart(utc(9, 10)), utc(9, 10));
    EXPECT_EQ(utcScheduler.windowStart(utc(9, 19, 59).addingSeconds(0.999)), utc(9, 10));
    EXPECT_EQ(utcScheduler.windowStart(utc(9, 0).addingSeconds(-0.001)), utc(8, 50));
    // A half-hour zone keeps its windows on its own local hours.
    const AccountScheduler kolkata = scheduler("Asia/Kolkata");
    EXPECT_EQ(kolkata.windowStart(local(2026, 3, 2, 9, 25, "Asia/Kolkata")), local(2026, 3, 2, 9, 20, "Asia/Kolkata"));
    EXPECT_EQ(kolkata.spanEnd(AccountTier::window, utc(9, 0)), utc(9, 10));
}

TEST(AccountScheduler, TenMinuteDecisions) {
    struct Case {
        const char* name;
        std::optional<Date> cursor;
        Date now;
        std::set<Date> captures;
        AccountScheduler::Decision expected;
    };
    const Case cases[] = {
        {"inside the grace", utc(9, 0), utc(9, 10, 29), {utc(9, 5)}, {}},
        {"due at the grace's end", utc(9, 0), utc(9, 10, 30), {utc(9, 5)}, {.dueWindow = {{utc(9, 0), utc(9, 10)}}}},
        {"empty windows skipped before a due one", utc(9, 0), utc(9, 40), {utc(9, 25)},
         {.skippedThrough = utc(9, 20), .dueWindow = {{utc(9, 20), utc(9, 30)}}}},
        {"skips only windows past their grace", utc(9, 0), utc(9, 29), {utc(9, 25)}, {.skippedThrough = utc(9, 20)}},
        {"a capture at a window's end counts in the next", utc(9, 0), utc(9, 20, 30), {utc(9, 10)},
         {.skippedThrough = utc(9, 10), .dueWindow = {{utc(9, 10), utc(9, 20)}}}},
        {"a cursor inside a window starts at its window", utc(9, 4), utc(9, 10, 30), {utc(9, 1)},
         {.dueWindow = {{utc(9, 0), utc(9, 10)}}}},
        {"no cursor: the current window is never past its grace", std::nullopt, utc(9, 9, 59), {utc(9, 1)}, {}},
    };
    for (const Case& c : cases) {
        Counter counter{c.captures};
        EXPECT_EQ(scheduler().decide(c.now, c.cursor, counter()), c.expected) << c.name;
    }
}

TEST(AccountScheduler, RollupDecisions) {
    struct Case {
        const char* name;
        AccountTier tier;
        Date cursor;
        Date now;
        std::set<Date> children;
        AccountScheduler::Decision expected;
    };
    const Date monday = local(2026, 3, 2, 0, 0, "UTC");
    const Date nextMonday = local(2026, 3, 9, 0, 0, "UTC");
    const Case cases[] = {
        {"four hours before the grace", AccountTier::fourHour, utc(8, 0), utc(12, 4, 59), {utc(9, 0)}, {}},
        {"four hours after the grace", AccountTier::fourHour, utc(8, 0), utc(12, 5), {utc(9, 0)},
         {.dueWindow = {{utc(8, 0), utc(12, 0)}}}},
        {"a day at five past midnight", AccountTier::day, monday, local(2026, 3, 3, 0, 5, "UTC"), {utc(9, 0)},
         {.dueWindow = {{monday, local(2026, 3, 3, 0, 0, "UTC")}}}},
        {"a week after its last day", AccountTier::week, monday, nextMonday.addingSeconds(300), {utc(9, 0)},
         {.dueWindow = {{monday, nextMonday}}}},
        {"a week not yet", AccountTier::week, monday, nextMonday.addingSeconds(299), {utc(9, 0)}, {}},
        {"empty spans skipped one by one", AccountTier::fourHour, utc(0, 0), utc(20, 4), {utc(13, 0)},
         {.skippedThrough = utc(12, 0), .dueWindow = {{utc(12, 0), utc(16, 0)}}}},
        {"all empty up to the last complete span", AccountTier::fourHour, utc(0, 0), utc(20, 4), {},
         {.skippedThrough = utc(16, 0)}},
    };
    for (const Case& c : cases) {
        Counter counter{c.children};
        EXPECT_EQ(scheduler().decide(c.tier, c.now, c.cursor, counter()), c.expected) << c.name;
    }

    Counter counter{{utc(9, 0)}};
    EXPECT_TRUE(scheduler().decide(AccountTier::window, utc(23, 0), utc(0, 0), counter()).isEmpty());
    EXPECT_TRUE(counter.asked.empty());
}

TEST(AccountScheduler, AThrowingCountDecidesNothing) {
    int calls = 0;
    const auto failingOnThird = [&](const ClosedDateRange&) -> int64_t {
        if (++calls == 3) throw std::runtime_error("database busy");
        return 0;
    };
    EXPECT_THROW(scheduler().decide(utc(12, 0), utc(9, 0), failingOnThird), std::runtime_error);
    calls = 0;
    EXPECT_THROW(scheduler().decide(AccountTier::fourHour, utc(23, 0), utc(0, 0), failingOnThird),
                 std::runtime_error);
}

// The six four-hour blocks of a local day, walked end to end from its midnight.
std::vector<Date> blocksOfDay(const AccountScheduler& s, Date midnight) {
    std::vector<Date> starts{midnight};
    for (int i = 0; i < 6; ++i) starts.push_back(s.spanEnd(AccountTier::fourHour, starts.back()));
    return starts;
}

TEST(AccountScheduler, SpansFollowTheLocalClockAcrossDaylightSavingChanges) {
    struct Case {
        const char* zone;
        int month;
        int day;
        double dayHours;
        // Local hours (real length) of the block holding the change.
        double changedBlockHours;
    };
    const Case cases[] = {
        {"Europe/Berlin", 3, 29, 23, 3},
        {"Europe/Berlin", 10, 25, 25, 5},
        {"America/New_York", 3, 8, 23, 3},
        {"America/New_York", 11, 1, 25, 5},
    };
    for (const Case& c : cases) {
        const AccountScheduler s = scheduler(c.zone);
        const Date midnight = local(2026, c.month, c.day, 0, 0, c.zone);
        const Date nextMidnight = local(2026, c.month, c.day + 1, 0, 0, c.zone);
        EXPECT_EQ(s.spanStart(AccountTier::day, local(2026, c.month, c.day, 12, 0, c.zone)), midnight) << c.zone;
        EXPECT_EQ(s.spanEnd(AccountTier::day, midnight), nextMidnight) << c.zone;
        EXPECT_EQ(nextMidnight.secondsSince(midnight), c.dayHours * 3600) << c.zone;

        const std::vector<Date> starts = blocksOfDay(s, midnight);
        EXPECT_EQ(starts.back(), nextMidnight) << c.zone;
        EXPECT_EQ(starts[1].secondsSince(starts[0]), c.changedBlockHours * 3600) << c.zone;
        for (size_t i = 0; i < starts.size(); ++i) {
            EXPECT_EQ(calendar::fields(starts[i], c.zone).hour, static_cast<int>(i % 6) * 4) << c.zone << " block " << i;
            EXPECT_EQ(s.spanStart(AccountTier::fourHour, starts[i]), starts[i]) << c.zone << " block " << i;
        }
        // A time inside the changed hours belongs to the first block.
        EXPECT_EQ(s.spanStart(AccountTier::fourHour, starts[0].addingSeconds(2.5 * 3600)), midnight) << c.zone;

        // Moving the cursor to each written block's end never brings the same block back.
        std::set<Date> children;
        for (const Date start : starts) children.insert(start.addingSeconds(60));
        Date cursor = midnight;
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            Counter counter{children};
            const auto decision = s.decide(AccountTier::fourHour, nextMidnight.addingSeconds(3600), cursor, counter());
            ASSERT_TRUE(decision.dueWindow) << c.zone;
            EXPECT_EQ(decision.dueWindow->lowerBound, starts[i]) << c.zone;
            cursor = decision.dueWindow->upperBound;
        }
    }
}

TEST(AccountScheduler, WeeksStartOnTheRegionsFirstWeekdayAcrossAYearEnd) {
    // Thursday 31 December 2026.
    const Date newYearsEve = local(2026, 12, 31, 15, 0, "Europe/Berlin");
    const struct {
        int firstWeekday;
        Date start;
        Date end;
    } cases[] = {
        {2, local(2026, 12, 28, 0, 0, "Europe/Berlin"), local(2027, 1, 4, 0, 0, "Europe/Berlin")},
        {1, local(2026, 12, 27, 0, 0, "Europe/Berlin"), local(2027, 1, 3, 0, 0, "Europe/Berlin")},
    };
    for (const auto& c : cases) {
        const AccountScheduler s = scheduler("Europe/Berlin", c.firstWeekday);
        EXPECT_EQ(s.spanStart(AccountTier::week, newYearsEve), c.start) << c.firstWeekday;
        EXPECT_EQ(s.spanEnd(AccountTier::week, c.start), c.end) << c.firstWeekday;
    }
    // A week holding the spring change is a week of local midnights, one hour short.
    const AccountScheduler s = scheduler("Europe/Berlin", 2);
    const Date start = s.spanStart(AccountTier::week, local(2026, 3, 29, 12, 0, "Europe/Berlin"));
    EXPECT_EQ(start, local(2026, 3, 23, 0, 0, "Europe/Berlin"));
    EXPECT_EQ(s.spanEnd(AccountTier::week, start).secondsSince(start), 7 * 86400 - 3600);
}

TEST(AccountScheduler, BuildsBoundedValues) {
    const AccountScheduler s(AccountCalendar{.timeZone = "UTC", .firstWeekday = 9}, 0, -5);
    EXPECT_EQ(s.windowDuration(), 1);
    EXPECT_EQ(s.writeGrace(), 0);
    EXPECT_EQ(s.calendar().firstWeekday, 1);
}

}  // namespace
}  // namespace tarvik
