#include "lifecycle/screen_reading_pause.hpp"

#include <gtest/gtest.h>

#include "foundation/calendar.hpp"

namespace tarvik {
namespace {

namespace Pause = ScreenReadingPause;
using Entry = Pause::MenuEntry;
using Choice = Pause::Choice;

constexpr std::string_view zone = "America/New_York";

// 2025: Tuesday 4 March.
Date local(int day, int hour, int minute) {
    return calendar::date({.year = 2025, .month = 3, .day = day, .hour = hour, .minute = minute}, zone);
}

TEST(ScreenReadingPauseTest, EndWording) {
    const struct {
        Date now;
        Date end;
        const char* wording;
    } cases[] = {
        {local(4, 14, 10), local(4, 15, 45), "until 3:45 PM"},
        {local(4, 23, 30), local(5, 0, 30), "until tomorrow at 12:30 AM"},
        {local(4, 8, 0), local(5, 9, 0), "until tomorrow at 9:00 AM"},
        {local(4, 14, 10), local(6, 9, 0), "until Thu 6 Mar at 9:00 AM"},
        {local(4, 14, 10), local(11, 10, 5), "until Tue 11 Mar at 10:05 AM"},
    };
    for (const auto& entry : cases) EXPECT_EQ(Pause::endTime(entry.end, entry.now, zone), entry.wording);
}

TEST(ScreenReadingPauseTest, RunningPauseTitlesMenuTooltipAndLine) {
    const Date now = local(4, 14, 10);
    const Date end = local(4, 15, 45);
    EXPECT_EQ(Pause::parentTitle(end, now, zone), "Screen Reading Paused until 3:45 PM");
    EXPECT_EQ(Pause::tooltip(end, true, now, zone), "Tarvik — Screen Reading paused until 3:45 PM");
    EXPECT_EQ(Pause::pausedLine(end, now, zone), "Screen Reading paused until 3:45 PM.");
    const std::vector<Entry> expected = {
        {.title = "Resume Now", .choice = Choice::resumeNow},
        {.kind = Entry::Kind::separator},
        {.kind = Entry::Kind::header, .title = "Pause Longer"},
        {.title = "1 More Hour", .choice = Choice::oneHour, .subtitle = "until 4:45 PM"},
        {.title = "Until Tomorrow at 9:00 AM", .choice = Choice::untilTomorrowMorning},
        {.title = "Until a Date and Time…", .choice = Choice::untilChosenTime},
    };
    EXPECT_EQ(Pause::menu(end, true, now, zone), expected);
    EXPECT_EQ(Pause::menu(end, false, now, zone), std::vector<Entry>(expected.begin() + 2, expected.end()));
    EXPECT_EQ(Pause::oneHourEnd(end, now), local(4, 16, 45));
    EXPECT_EQ(Pause::oneHourEnd(Pause::oneHourEnd(end, now), now), local(4, 17, 45)) << "1 More Hour twice";
}

TEST(ScreenReadingPauseTest, AnEndAtOrBeforeNowIsNoPause) {
    const Date now = local(4, 14, 10);
    const std::vector<Entry> expected = {
        {.title = "For 1 Hour", .choice = Choice::oneHour},
        {.title = "Until Tomorrow at 9:00 AM", .choice = Choice::untilTomorrowMorning},
        {.title = "Until a Date and Time…", .choice = Choice::untilChosenTime},
    };
    for (const std::optional<Date> stored : {std::optional<Date>(), std::optional(now), std::optional(local(4, 9, 0))}) {
        EXPECT_EQ(Pause::parentTitle(stored, now, zone), "Pause Screen Reading");
        EXPECT_EQ(Pause::tooltip(stored, false, now, zone), "Tarvik");
        EXPECT_EQ(Pause::tooltip(stored, true, now, zone), "Tarvik — update available");
        EXPECT_EQ(Pause::pausedLine(stored, now, zone), std::nullopt);
        EXPECT_EQ(Pause::menu(stored, true, now, zone), expected);
        EXPECT_EQ(Pause::oneHourEnd(stored, now), local(4, 15, 10));
    }
}

TEST(ScreenReadingPauseTest, TomorrowMorningIsNineOnTheNextDayAcrossDaylightSaving) {
    EXPECT_EQ(Pause::tomorrowMorning(local(4, 23, 59), zone), local(5, 9, 0));
    EXPECT_EQ(Pause::tomorrowMorning(local(4, 0, 1), zone), local(5, 9, 0));
    // Clocks go forward on Sunday 9 March 2025 in New York.
    EXPECT_EQ(Pause::tomorrowMorning(local(8, 22, 0), zone), local(9, 9, 0));
}

}  // namespace
}  // namespace tarvik
