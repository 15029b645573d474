#include "presentation/tasks/sample_tasks.hpp"

#include <gtest/gtest.h>

#include <set>

#include "foundation/calendar.hpp"
#include "presentation/tasks/task_shelf.hpp"

namespace tarvik {
namespace {

const PendingThread& titled(const TarvikState& state, std::string_view title) {
    for (const PendingThread& row : state.pendingThreads) {
        if (row.title == title) return row;
    }
    throw std::runtime_error("no row titled " + std::string(title));
}

TEST(SampleTasksTest, TheExampleListTheWindowShows) {
    const Date now{1'790'000'000};
    const TarvikState state = SampleTasks::state(now);
    EXPECT_EQ(state.version, TarvikState{}.version);
    ASSERT_EQ(state.pendingThreads.size(), 5u);
    ASSERT_EQ(state.tracks.size(), 3u);
    EXPECT_EQ(SampleTasks::sampleID(1).text(), "5A3B1E00-0000-4000-8000-000000000001");

    const PendingThread& passport = state.pendingThreads[0];
    EXPECT_EQ(passport.id, SampleTasks::sampleID(1));
    EXPECT_EQ(passport.title, "Book a passport renewal appointment");
    EXPECT_EQ(passport.context, "The appointment page showed no free slot at the city office.");
    EXPECT_EQ(passport.workPresentation->summary, passport.context);
    EXPECT_EQ(passport.workPresentation->background, "You are renewing your passport. New slots open at midnight.");
    EXPECT_EQ(passport.kind, "sample");
    EXPECT_EQ(passport.lastObservedAt, now.addingSeconds(-93'600));
    EXPECT_EQ(passport.detectedAt, passport.lastObservedAt);
    EXPECT_EQ(passport.checkBackAt, now.addingSeconds(86'400));
    EXPECT_EQ(passport.sourceApp, std::nullopt);
    EXPECT_FALSE(passport.isTypedTask());
    EXPECT_EQ(state.pendingThreads[2].lastObservedAt, now.addingSeconds(-240));

    const Track& ship = state.tracks[0];
    EXPECT_EQ(ship.id, SampleTasks::sampleID(11));
    EXPECT_EQ(ship.title, "Ship the app");
    EXPECT_EQ(ship.color, TrackColor::teal);
    EXPECT_EQ(ship.memberThreadIDs, (std::vector<Uuid>{SampleTasks::sampleID(3), SampleTasks::sampleID(4),
                                                       SampleTasks::sampleID(5)}));
    EXPECT_EQ(ship.createdAt, now.addingSeconds(-604'800));
    EXPECT_EQ(state.tracks[2].title, "Quarterly taxes");

    EXPECT_EQ(state.todoEntries.size(), 2u);
    EXPECT_EQ(state.todoEntries[0].threadID, SampleTasks::sampleID(1));
    EXPECT_EQ(state.todoEntries[1].threadID, SampleTasks::sampleID(2));
    EXPECT_EQ(state.preferences.assistantSourceRawValue, "chatgpt");
    EXPECT_FALSE(state.preferences.assistantHasWorked);
    EXPECT_EQ(state.preferences.firstRunGuideStartedAt, std::nullopt);
    EXPECT_TRUE(state.closedTodoEntries.empty());
    EXPECT_EQ(SampleTasks::state(now), state);
}

TEST(SampleTasksTest, ReorderingTheExampleTodoList) {
    const Date now{1'790'000'000};
    const Uuid row1 = SampleTasks::sampleID(1), row2 = SampleTasks::sampleID(2), row3 = SampleTasks::sampleID(3);
    struct Case {
        const char* name;
        Uuid moved;
        int64_t position;
        std::optional<std::vector<Uuid>> from;
        std::optional<std::vector<Uuid>> order;
    };
    const Case cases[] = {
        {"row 2 to the top", row2, 0, std::nullopt, std::vector<Uuid>{row2, row1}},
        {"row 1 where it is", row1, 0, std::nullopt, std::nullopt},
        {"row 3 onto the list", row3, 2, std::nullopt, std::vector<Uuid>{row1, row2, row3}},
        {"a place past the end", row3, 3, std::nullopt, std::nullopt},
        {"an unchanged given order stays", row1, 0, std::vector<Uuid>{row1, row2}, std::vector<Uuid>{row1, row2}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(SampleTasks::todoOrder(test.moved, test.position, test.from, now), test.order) << test.name;
    }
    EXPECT_EQ(SampleTasks::state(now, std::vector<Uuid>{row3, row1}).todoEntries[0].threadID, row3);
}

TEST(TasksSampleTest, TheWelcomeSample) {
    const char* zone = "Europe/Berlin";
    const Date now = calendar::date({.year = 2026, .month = 9, .day = 10, .hour = 11}, zone).addingSeconds(86400 * 40);
    const TarvikState state = TasksSample::state(now, zone);
    ASSERT_EQ(state.pendingThreads.size(), 18u);
    ASSERT_EQ(state.tracks.size(), 5u);
    EXPECT_EQ(state.todoEntries.size(), 4u);
    EXPECT_EQ(state.closedTodoEntries.size(), 3u);
    EXPECT_EQ(state.accountBackfillCompletedAt, now);
    EXPECT_EQ(state.preferences.onboardingCompletedVersion, 4);
    EXPECT_TRUE(state.preferences.assistantHasWorked);
    EXPECT_FALSE(state.preferences.screenAwarenessConsented);

    std::set<Uuid> ids;
    for (const PendingThread& row : state.pendingThreads) {
        ids.insert(row.id);
        EXPECT_TRUE(row.sourceBundleIdentifier) << row.title;
        EXPECT_EQ(row.workPresentation->summary, row.context) << row.title;
        EXPECT_EQ(row.checkBackAt, row.lastObservedAt.addingSeconds(3600)) << row.title;
    }
    EXPECT_EQ(ids.size(), 18u);

    const PendingThread& notarization = titled(state, "Fix notarization failure on build 214");
    EXPECT_EQ(now.secondsSince(notarization.lastObservedAt), 3'720);
    EXPECT_EQ(notarization.sourceApp, "GNOME Builder");
    EXPECT_EQ(notarization.importance, ThreadImportance::high);
    EXPECT_EQ(notarization.anchors.size(), 2u);
    EXPECT_EQ(now.secondsSince(titled(state, "Solvei's question about SQLite WAL mode").lastObservedAt), 1'740);
    EXPECT_EQ(titled(state, "Solvei's question about SQLite WAL mode").checkBackAt, now.addingSeconds(1'860));
    EXPECT_EQ(now.secondsSince(titled(state, "Download the renewal form").lastObservedAt), 1'604'400);
    const PendingThread& invoices = titled(state, "Send the August invoices to Brenna");
    EXPECT_EQ(now.secondsSince(invoices.lastObservedAt), 4 * 86400 + 58 * 60);
    EXPECT_EQ(invoices.workPresentation->state, WorkState::waiting);
    const PendingThread& appointment = titled(state, "Book a passport renewal appointment");
    EXPECT_EQ(now.secondsSince(appointment.lastObservedAt), 4 * 86400 + 15 * 3600 + 20 * 60);
    EXPECT_EQ(appointment.destination->route, WorkDestinationRoute::browserHTTPS);
    // Destinations and tracks keep their own 2026 dates.
    EXPECT_EQ(appointment.destination->observedAt, calendar::date({.year = 2026, .month = 9, .day = 5, .hour = 19, .minute = 40}, zone));
    EXPECT_EQ(state.tracks[0].updatedAt, calendar::date({.year = 2026, .month = 9, .day = 10, .hour = 9, .minute = 58}, zone));

    EXPECT_EQ(state.tracks[0].title, "Ship Tarvik 0.4");
    EXPECT_EQ(state.tracks[0].memberThreadIDs.size(), 5u);
    EXPECT_EQ(state.tracks[3].color, TrackColor::indigo);
    EXPECT_EQ(state.tracks[4].status, TrackStatus::completed);
    EXPECT_TRUE(state.tracks[4].memberThreadIDs.empty());
    EXPECT_EQ(state.todoEntries[0].threadID, appointment.id);
    EXPECT_EQ(state.closedTodoEntries[2].threadID, titled(state, "Try the Inter font").id);
    EXPECT_EQ(state.closedTodoEntries[2].closedAt, now.addingSeconds(-10'800));

    // The sample is a state like any other: its shelf has four tracks, one of them waiting-heavy.
    const TaskShelf shelf = TasksPresentation::shelf(state, now, zone);
    EXPECT_EQ(shelf.tracks.size(), 4u);
    ASSERT_TRUE(shelf.loose);
    EXPECT_EQ(shelf.loose->openItems.size(), 3u);

    const TarvikState again = TasksSample::state(now, zone);
    EXPECT_NE(again.pendingThreads[0].id, state.pendingThreads[0].id);
    EXPECT_EQ(again.pendingThreads[0].title, state.pendingThreads[0].title);
}

}  // namespace
}  // namespace tarvik
