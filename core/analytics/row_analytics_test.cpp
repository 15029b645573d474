#include "analytics/row_analytics.hpp"

#include <gtest/gtest.h>

#include "support/fake_settings.hpp"
#include "support/recording_analytics_sink.hpp"

namespace tarvik {
namespace {

using Event = AnalyticsEvent;
using Events = std::vector<AnalyticsEvent>;

constexpr double hour = 3600;
const Date now{1'709'647'200};  // 2024-03-05T14:00:00Z

Uuid id(uint8_t n) {
    Uuid uuid;
    uuid.bytes[15] = n;
    return uuid;
}

struct RowShape {
    uint8_t n;
    ThreadStatus status = ThreadStatus::pending;
    std::optional<RowCloseSource> closedBy = std::nullopt;
    double ageHours = 2;
    bool typed = false;
    std::optional<double> postponedHours = std::nullopt;  // relative to now
    int64_t dismissals = 0;
};

PendingThread row(const RowShape& shape) {
    PendingThread thread;
    thread.id = id(shape.n);
    thread.title = "Row " + std::to_string(shape.n);
    thread.status = shape.status;
    thread.closedBy = shape.closedBy;
    thread.detectedAt = now.addingSeconds(-shape.ageHours * hour);
    thread.lastObservedAt = thread.detectedAt;
    if (shape.typed) thread.personEntry = PersonTaskEntry({.addedAt = thread.detectedAt, .evidenceFloor = thread.detectedAt});
    if (shape.postponedHours) thread.postponedUntil = now.addingSeconds(*shape.postponedHours * hour);
    thread.dismissalCount = shape.dismissals;
    return thread;
}

TodoEntry todo(uint8_t n, double hoursAgo = 1) { return {id(n), now.addingSeconds(-hoursAgo * hour)}; }

struct State {
    RowList rows = {};
    std::vector<TodoEntry> todo = {};
    std::vector<Track> tracks = {};

    RowAnalyticsState view() const { return {rows, todo, tracks}; }
};

const AnalyticsRow listed{2, true};
const AnalyticsRow unlisted{2, false};

struct RowCase {
    const char* name;
    State before;
    State after;
    std::optional<AnalyticsTodoChange> change;
    Events expected;
};

std::vector<RowCase> rowCases() {
    using C = AnalyticsTodoChange;
    using O = AnalyticsRowOutcome;
    using B = AnalyticsClosedBy;
    using S = ThreadStatus;
    using R = RowCloseSource;
    const PendingThread open1 = row({.n = 1});
    return {
        {"equal states", {{open1, row({.n = 2, .status = S::resolved})}, {todo(1)}}, {{open1, row({.n = 2, .status = S::resolved})}, {todo(1)}}, C::button, {}},
        {"new closed row", {}, {{row({.n = 1, .status = S::expired, .closedBy = R::tarvik})}}, std::nullopt, {}},
        {"new row", {}, {{open1}}, std::nullopt, {Event::RowCreated{unlisted}}},
        {"new typed task listed",
         {},
         {{row({.n = 1, .typed = true})}, {todo(1)}},
         C::chat,
         {Event::RowCreated{listed}, Event::TypedTaskAdded{listed}, Event::RowAddedToTodo{C::chat, listed}}},
        {"typed task marked done and taken off the list",
         {{row({.n = 1, .typed = true})}, {todo(1, 3)}},
         {{row({.n = 1, .status = S::resolved, .closedBy = R::userMarkDone, .typed = true})}},
         C::button,
         {Event::TypedTaskClosed{O::done, B::userMarkDone, listed}, Event::RowMarkedDone{listed},
          Event::RowRemovedFromTodo{C::rowClosed, 3, unlisted}}},
        {"expired without a closer",
         {{open1}},
         {{row({.n = 1, .status = S::expired})}},
         std::nullopt,
         {Event::RowClosedByTarvik{O::stopped, unlisted}}},
        {"resolved by the application",
         {{open1}},
         {{row({.n = 1, .status = S::resolved, .closedBy = R::tarvik})}},
         std::nullopt,
         {Event::RowClosedByTarvik{O::done, unlisted}}},
        {"stopped two ways",
         {{open1, row({.n = 2, .status = S::postponed})}},
         {{row({.n = 1, .status = S::expired, .closedBy = R::userStopTracking}),
           row({.n = 2, .status = S::expired, .closedBy = R::userDoNotAskAgain})}},
         std::nullopt,
         {Event::RowStopped{AnalyticsRowStop::stopTracking, unlisted},
          Event::RowStopped{AnalyticsRowStop::doNotAskAgain, unlisted}}},
        {"typed task closed by the application",
         {{row({.n = 1, .typed = true})}},
         {{row({.n = 1, .status = S::expired, .closedBy = R::tarvik, .typed = true})}},
         std::nullopt,
         {Event::TypedTaskClosed{O::stopped, B::tarvik, unlisted}, Event::RowClosedByTarvik{O::stopped, unlisted}}},
        {"row deleted while listed",
         {{row({.n = 1, .ageHours = 5})}, {todo(1, 0.5)}},
         {},
         C::drag,
         {Event::RowRemovedFromTodo{C::rowClosed, 0.5, AnalyticsRow{5, false}}}},
        {"taken off the list, still open",
         {{open1}, {todo(1, 1.5)}},
         {{open1}},
         C::drag,
         {Event::RowRemovedFromTodo{C::drag, 1.5, unlisted}}},
        {"taken off the list, way not known",
         {{open1}, {todo(1, 1.5)}},
         {{open1}},
         std::nullopt,
         {Event::RowRemovedFromTodo{C::unknown, 1.5, unlisted}}},
        {"entry for a row missing before is not a removal", {{}, {todo(9)}}, {}, std::nullopt, {}},
        {"put on the list",
         {{open1}},
         {{open1}, {todo(1)}},
         std::nullopt,
         {Event::RowAddedToTodo{C::unknown, listed}}},
        {"entry for a missing row", {{open1}}, {{open1}, {todo(7)}}, C::chat, {}},
        {"two entries for one new id",
         {{open1}},
         {{open1}, {todo(1), todo(1)}},
         C::drag,
         {Event::RowAddedToTodo{C::drag, listed}, Event::RowAddedToTodo{C::drag, listed}}},
        {"postponed into the past", {{open1}}, {{row({.n = 1, .status = S::postponed, .postponedHours = -1})}}, std::nullopt, {}},
        {"postponed to the same time",
         {{row({.n = 1, .status = S::postponed, .postponedHours = 4, .dismissals = 1})}},
         {{row({.n = 1, .status = S::postponed, .postponedHours = 4, .dismissals = 1})}},
         std::nullopt,
         {}},
        {"postponed to a new time",
         {{row({.n = 1, .status = S::postponed, .postponedHours = 4, .dismissals = 1})}},
         {{row({.n = 1, .status = S::postponed, .postponedHours = 8, .dismissals = 2})}},
         std::nullopt,
         {Event::RowSavedForLater{2, unlisted}}},
        {"postponed for the first time",
         {{open1}, {todo(1)}},
         {{row({.n = 1, .status = S::postponed, .postponedHours = 1, .dismissals = 1})}, {todo(1)}},
         std::nullopt,
         {Event::RowSavedForLater{1, listed}}},
        {"put back with the button",
         {{row({.n = 1, .status = S::resolved, .closedBy = R::userMarkDone, .typed = true})}},
         {{row({.n = 1, .typed = true})}},
         C::button,
         {Event::RowReopened{O::done, B::userMarkDone, unlisted},
          Event::RowPutBack{O::done, B::userMarkDone, true, unlisted}}},
        {"reopened through the chat",
         {{row({.n = 1, .status = S::expired})}},
         {{open1}},
         C::chat,
         {Event::RowReopened{O::stopped, B::unknown, unlisted}}},
        {"reopened, way not known",
         {{row({.n = 1, .status = S::expired, .closedBy = R::userDoNotAskAgain})}},
         {{open1}},
         std::nullopt,
         {Event::RowReopened{O::stopped, B::userDoNotAskAgain, unlisted}}},
        {"closed stays closed",
         {{row({.n = 1, .status = S::resolved, .closedBy = R::tarvik})}},
         {{row({.n = 1, .status = S::expired, .closedBy = R::userStopTracking})}},
         std::nullopt,
         {}},
        {"detected in the future", {}, {{row({.n = 1, .ageHours = -3})}}, std::nullopt, {Event::RowCreated{AnalyticsRow{0, false}}}},
        {"first of repeated earlier rows wins",
         {{row({.n = 1, .status = S::resolved}), open1}},
         {{open1}},
         std::nullopt,
         {Event::RowReopened{O::done, B::unknown, unlisted}}},
        {"rows first, then additions, then removals",
         {{open1, row({.n = 2})}, {todo(2, 4)}},
         {{row({.n = 1, .status = S::resolved, .closedBy = R::userMarkDone}), row({.n = 2}), row({.n = 3})},
          {todo(1)}},
         C::drag,
         {Event::RowMarkedDone{listed}, Event::RowCreated{unlisted}, Event::RowAddedToTodo{C::drag, listed},
          Event::RowRemovedFromTodo{C::drag, 4, unlisted}}},
    };
}

TEST(RowAnalytics, EventsBetweenTwoStates) {
    for (const RowCase& c : rowCases()) {
        EXPECT_EQ(RowAnalytics::events(c.before.view(), c.after.view(), c.change, now), c.expected) << c.name;
    }
}

TEST(DailySnapshotTracker, CountsOnlyTheRowCloses) {
    DailySnapshotTracker tracker;
    tracker.note({Event::TypedTaskClosed{AnalyticsRowOutcome::done, AnalyticsClosedBy::userMarkDone, listed},
                  Event::RowMarkedDone{listed}, Event::RowStopped{AnalyticsRowStop::doNotAskAgain, listed},
                  Event::RowClosedByTarvik{AnalyticsRowOutcome::stopped, listed}, Event::RowCreated{listed},
                  Event::RowRemovedFromTodo{AnalyticsTodoChange::rowClosed, 1, unlisted}});
    EXPECT_EQ(tracker.closedByUser, 2);
    EXPECT_EQ(tracker.closedByTarvik, 1);
}

TEST(DailySnapshotTracker, SnapshotsOncePerLocalDay) {
    const std::string_view zone = "Europe/Berlin";  // now is 15:00 there
    State state{{row({.n = 1}), row({.n = 2, .status = ThreadStatus::postponed}),
                 row({.n = 3, .status = ThreadStatus::resolved})},
                {todo(3), todo(8)}};
    state.tracks.resize(3);
    state.tracks[1].status = TrackStatus::completed;

    DailySnapshotTracker tracker;
    tracker.closedByUser = 2;
    EXPECT_EQ(tracker.snapshotIfDue(state.view(), now, zone), std::nullopt);
    const Date berlinMidnight = Date{1'709'593'200};  // 2024-03-05T00:00:00+01:00
    EXPECT_EQ(tracker.lastSnapshotDay, berlinMidnight);
    EXPECT_EQ(tracker.closedByUser, 2);

    tracker.closedByTarvik = 1;
    EXPECT_EQ(tracker.snapshotIfDue(state.view(), now.addingSeconds(8 * hour + 59 * 60), zone), std::nullopt);

    const auto snapshot = tracker.snapshotIfDue(state.view(), now.addingSeconds(9 * hour), zone);
    EXPECT_EQ(snapshot, Event(Event::DailySnapshot{2, 2, 2, 2, 1}));
    EXPECT_EQ(tracker, (DailySnapshotTracker{berlinMidnight.addingSeconds(24 * hour), 0, 0}));
    EXPECT_EQ(tracker.snapshotIfDue(state.view(), now.addingSeconds(20 * hour), zone), std::nullopt);

    // A clock that went back changes nothing.
    tracker.closedByUser = 4;
    const DailySnapshotTracker before = tracker;
    EXPECT_EQ(tracker.snapshotIfDue(state.view(), now.addingSeconds(-48 * hour), zone), std::nullopt);
    EXPECT_EQ(tracker, before);
}

TEST(DailySnapshotTracker, StoredAsJsonWithDatesSince2001) {
    const JsonEncoder encoder(DateEncoding::secondsSince2001);
    const DailySnapshotTracker tracker{Date::fromSecondsSince2001(731'289'600), 3, 1};
    EXPECT_EQ(tracker.encode(encoder),
              Json::parse(R"({"lastSnapshotDay": 731289600.0, "closedByUser": 3, "closedByTarvik": 1})"));
    EXPECT_EQ(DailySnapshotTracker{}.encode(encoder), Json::parse(R"({"closedByUser": 0, "closedByTarvik": 0})"));

    testing::FakeSettings settings;
    tracker.save(settings);
    EXPECT_EQ(DailySnapshotTracker::load(settings), tracker);
}

TEST(DailySnapshotTracker, UnreadableStoredTrackersStartAgain) {
    const char* documents[] = {
        R"({"lastSnapshotDay": 731289600, "closedByTarvik": 1})",
        R"({"lastSnapshotDay": 731289600, "closedByUser": 2})",
        R"({"closedByUser": "2", "closedByTarvik": 1})",
        R"({"closedByUser": 2.5, "closedByTarvik": 1})",
        R"({"lastSnapshotDay": "2024-03-05", "closedByUser": 2, "closedByTarvik": 1})",
        R"([1, 2])",
        "not json",
        "",
    };
    for (const char* document : documents) {
        testing::FakeSettings settings;
        settings.values[std::string(DailySnapshotTracker::settingsKey)] = document;
        EXPECT_EQ(DailySnapshotTracker::load(settings), DailySnapshotTracker{}) << document;
    }
    testing::FakeSettings settings;
    settings.values[std::string(DailySnapshotTracker::settingsKey)] = R"({"closedByUser": 2, "closedByTarvik": 0})";
    EXPECT_EQ(DailySnapshotTracker::load(settings), (DailySnapshotTracker{std::nullopt, 2, 0}));
    EXPECT_EQ(DailySnapshotTracker::load(testing::FakeSettings{}), DailySnapshotTracker{});
}

TEST(RowAnalytics, RecordSaveSendsRowEventsThenTheDueSnapshot) {
    const std::string_view zone = "UTC";
    testing::FakeSettings settings;
    testing::RecordingAnalyticsSink sink;
    const State empty;
    const State created{{row({.n = 1})}};
    const State done{{row({.n = 1, .status = ThreadStatus::resolved, .closedBy = RowCloseSource::userMarkDone})}};

    // First save: the row event, and the tracker starts its day.
    RowAnalytics::recordSave(empty.view(), created.view(), std::nullopt, now, zone, sink, settings);
    EXPECT_EQ(sink.events, (Events{Event::RowCreated{unlisted}}));
    EXPECT_EQ(settings.writes, 1);

    // Nothing changed the same day: nothing is sent and the tracker is not rewritten.
    RowAnalytics::recordSave(created.view(), created.view(), std::nullopt, now.addingSeconds(60), zone, sink, settings);
    EXPECT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(settings.writes, 1);

    // A close is counted and kept.
    RowAnalytics::recordSave(created.view(), done.view(), std::nullopt, now.addingSeconds(120), zone, sink, settings);
    EXPECT_EQ(settings.writes, 2);
    EXPECT_EQ(DailySnapshotTracker::load(settings).closedByUser, 1);

    // The next day the snapshot follows the day's row events.
    sink.events.clear();
    const Date tomorrow = now.addingSeconds(24 * hour);
    RowAnalytics::recordSave(done.view(), created.view(), AnalyticsTodoChange::button, tomorrow, zone, sink, settings);
    const AnalyticsRow aDayOlder{26, false};
    EXPECT_EQ(sink.events, (Events{Event::RowReopened{AnalyticsRowOutcome::done, AnalyticsClosedBy::userMarkDone, aDayOlder},
                                   Event::RowPutBack{AnalyticsRowOutcome::done, AnalyticsClosedBy::userMarkDone, false, aDayOlder},
                                   Event::DailySnapshot{1, 0, 0, 1, 0}}));
    EXPECT_EQ(DailySnapshotTracker::load(settings), (DailySnapshotTracker{Date{1'709'683'200}, 0, 0}));
}

TEST(RowAnalytics, RecordSaveStartsANewTrackerOverUnreadableData) {
    testing::FakeSettings settings;
    settings.values[std::string(DailySnapshotTracker::settingsKey)] = R"({"closedByTarvik": 4})";
    testing::RecordingAnalyticsSink sink;
    const State state{{row({.n = 1})}};
    RowAnalytics::recordSave(state.view(), state.view(), std::nullopt, now, "UTC", sink, settings);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(DailySnapshotTracker::load(settings), (DailySnapshotTracker{Date{1'709'596'800}, 0, 0}));
}

}  // namespace
}  // namespace tarvik
