#include "presentation/tasks/work_item_presentation.hpp"

#include <gtest/gtest.h>

#include "foundation/calendar.hpp"
#include "presentation/tasks/task_list_fixture.hpp"

namespace tarvik {
namespace {

using namespace testing;

constexpr const char* berlin = "Europe/Berlin";

Date berlinTime(int month, int day, int hour, int minute) {
    return calendar::date({.year = 2026, .month = month, .day = day, .hour = hour, .minute = minute}, berlin);
}

// "day: tracks | rows" per group, days as yyyy-MM-dd HH:mm in Berlin.
std::vector<std::string> described(const std::vector<WorkHistoryGroup>& groups) {
    std::vector<std::string> out;
    for (const WorkHistoryGroup& group : groups) {
        std::string line = calendar::format(group.day, "yyyy-MM-dd HH:mm", berlin) + ":";
        for (const Track& track : group.tracks) line += " " + track.title;
        line += " |";
        for (const RowRef& row : group.threads) line += " " + row->title;
        out.push_back(line);
    }
    return out;
}

TEST(WorkHistoryTest, GroupsByLocalDayAcrossMidnightAndAClockChange) {
    TarvikState state;
    const auto closed = [](uint8_t n, std::string title, Date seen, ThreadStatus status = ThreadStatus::resolved) {
        PendingThread row = closedRow(n, std::move(title), status);
        row.lastObservedAt = seen;
        return row;
    };
    // Clocks go forward in Berlin early on 29 March 2026: that day has 23 hours.
    state.pendingThreads = {
        closed(1, "late", berlinTime(3, 28, 23, 30)),
        closed(2, "dawn", berlinTime(3, 29, 0, 10), ThreadStatus::expired),
        closed(3, "night", berlinTime(3, 29, 23, 50)),
        closed(5, "tieB", berlinTime(3, 27, 12, 0)),
        closed(4, "tieA", berlinTime(3, 27, 12, 0)),
        foundRow(6, "open"),
    };
    state.tracks = {storedTrack(1, "Early", {}), storedTrack(2, "Named", {}), storedTrack(3, "Still open", {}),
                    storedTrack(4, "No date", {})};
    state.tracks[0].status = TrackStatus::completed;
    state.tracks[0].completedAt = berlinTime(3, 29, 0, 30);
    state.tracks[1].status = TrackStatus::completed;
    state.tracks[1].completedAt = berlinTime(3, 26, 9, 0);
    state.tracks[1].workstreamID = "e1";
    state.workstreamMap.workstreams = {{.id = "e1", .title = "Brain's title", .userName = "Person's name"}};
    state.tracks[3].status = TrackStatus::completed;

    EXPECT_EQ(described(WorkItemPresentation::historyGroups(state, berlin)),
              (std::vector<std::string>{"2026-03-29 00:00: Early | night dawn", "2026-03-28 00:00: | late",
                                        "2026-03-27 00:00: | tieA tieB", "2026-03-26 00:00: Person's name |"}));
    // The stored track keeps its own title.
    EXPECT_EQ(state.tracks[1].title, "Named");
    // In UTC the row seen just after midnight in Berlin belongs to the day before.
    const std::vector<WorkHistoryGroup> utc = WorkItemPresentation::historyGroups(state, "UTC");
    ASSERT_EQ(utc.size(), 4u);
    EXPECT_EQ(utc[1].threads.size(), 2u);
    EXPECT_EQ(utc[1].tracks.size(), 1u);
    EXPECT_TRUE(WorkItemPresentation::historyGroups(TarvikState{}, berlin).empty());
}

TEST(EvidenceFactsTest, FactsOfFoundAndTypedRows) {
    const Date now = berlinTime(6, 10, 12, 0);
    PendingThread found = foundRow(1, "found");
    found.sourceApp = "Firefox";
    found.detectedAt = now.addingSeconds(-3 * 3600);
    found.lastObservedAt = now.addingSeconds(-86400);
    PendingThread noApp = found;
    noApp.sourceApp = "";
    PendingThread added = typedRow(2, "typed");
    added.personEntry->addedAt = now.addingSeconds(-120);
    PendingThread seen = added;
    seen.sourceApp = "Firefox";
    seen.personEntry->lastSeenAt = now.addingSeconds(-3600 * 5);

    const auto labels = [](const std::vector<EvidenceFact>& facts) {
        std::vector<std::string> out;
        for (const EvidenceFact& fact : facts) out.push_back(fact.label + "=" + fact.value);
        return out;
    };
    const std::pair<PendingThread, std::vector<std::string>> cases[] = {
        {found,
         {"Seen in=Firefox", "Noticed=3 hours ago \u00B7 Jun 10, 2026, 9:00\u202FAM",
          "Checked=yesterday \u00B7 Jun 9, 2026, 12:00\u202FPM"}},
        {noApp,
         {"Noticed=3 hours ago \u00B7 Jun 10, 2026, 9:00\u202FAM", "Checked=yesterday \u00B7 Jun 9, 2026, 12:00\u202FPM"}},
        {added, {"Added=2 minutes ago \u00B7 Jun 10, 2026, 11:58\u202FAM"}},
        {seen, {"Seen in=Firefox", "Checked=5 hours ago \u00B7 Jun 10, 2026, 7:00\u202FAM"}},
    };
    for (const auto& [row, facts] : cases) {
        EXPECT_EQ(labels(WorkItemPresentation::evidenceFacts(row, now, berlin, "en_US")), facts) << row.title;
    }
    // A date ahead still has both halves.
    EXPECT_EQ(WorkItemPresentation::stamped(now.addingSeconds(2 * 86400), now, berlin, "en_US"),
              "in 2 days \u00B7 Jun 12, 2026, 12:00\u202FPM");
    EXPECT_EQ(WorkItemPresentation::relativePhrase(now, now, "en_US"), "now");
    EXPECT_EQ(WorkItemPresentation::relativePhrase(now.addingSeconds(-86400 * 21), now, "de"), "vor 3 Wochen");
}

}  // namespace
}  // namespace tarvik
