#pragma once

// Row events derived from saved states rather than from every place that changes rows: after
// each successful save the view model compares the state it last reported on with the saved
// one. Once per calendar day a snapshot of the task list follows. Pure values; the caller
// passes the time and time zone and keeps the tracker in its settings.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analytics/analytics_event.hpp"
#include "analytics/settings_storing.hpp"
#include "foundation/date.hpp"
#include "foundation/json.hpp"
#include "model/pending_thread.hpp"
#include "model/todo_entry.hpp"
#include "model/track.hpp"

namespace tarvik {

// What row analytics read of a saved state: its rows and To-do list in list order, and its
// tracks. Views into the state, which must outlive this value.
//
// Adapter point: the root state's fields of the same names map one to one, so the view model
// builds this as {state.pendingThreads, state.todoEntries, state.tracks}.
struct RowAnalyticsState {
    const RowList& pendingThreads;
    std::span<const TodoEntry> todoEntries;
    std::span<const Track> tracks;
};

// The facts of a row at `now`: hours since its first detection (0 when not positive).
AnalyticsRow analyticsRow(const PendingThread& row, bool onTodo, Date now);

namespace RowAnalytics {

// The row events between two saved states, in a fixed order: per row of `after` its creation,
// close, reopening or postponement; then the To-do entries added; then those removed.
// `todoChange` is how this save changed the To-do list when the caller knows it.
std::vector<AnalyticsEvent> events(const RowAnalyticsState& before, const RowAnalyticsState& after,
                                   std::optional<AnalyticsTodoChange> todoChange, Date now);

}  // namespace RowAnalytics

// Counts closes between daily snapshots and says when the next snapshot is due.
struct DailySnapshotTracker {
    // The settings key the tracker is kept under, as JSON.
    static constexpr std::string_view settingsKey = "TarvikAnalyticsDailySnapshot";

    // Start of the calendar day of the last snapshot; absent before the first call.
    std::optional<Date> lastSnapshotDay;
    int64_t closedByUser = 0;    // rows the person marked done or stopped since then
    int64_t closedByTarvik = 0;  // rows the application closed since then

    // Counts the closes among `events`: done and stopped rows for the person, rows the
    // application closed for it. Typed-task closes are counted through their row events.
    void note(const std::vector<AnalyticsEvent>& events);

    // The first call only starts the day. On a later local day (in `timeZone`) it answers the
    // snapshot of `state` with the counts so far, then restarts them for the new day. The same
    // day, or a clock that went back, gives nothing and changes nothing.
    std::optional<AnalyticsEvent> snapshotIfDue(const RowAnalyticsState& state, Date now, std::string_view timeZone);

    // The tracker kept in `settings`, or a new one when none is kept or it does not read.
    static DailySnapshotTracker load(const SettingsStoring& settings);
    void save(SettingsStoring& settings) const;

    // {"lastSnapshotDay": seconds since 2001 (left out when absent), "closedByUser": n,
    // "closedByTarvik": n}; both counts are required. Use a reader and an encoder with
    // DateEncoding::secondsSince2001.
    static DailySnapshotTracker decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const DailySnapshotTracker&) const = default;
};

namespace RowAnalytics {

// What the view model does after each successful save while it has a sink: records the row
// events between `baseline` (the state it last reported on) and `saved`, in order; notes them
// in the tracker kept in `settings`; records the daily snapshot when one is due; and rewrites
// the tracker only when it changed. The caller then makes `saved` its baseline and forgets the
// noted To-do change.
void recordSave(const RowAnalyticsState& baseline, const RowAnalyticsState& saved,
                std::optional<AnalyticsTodoChange> todoChange, Date now, std::string_view timeZone,
                AnalyticsSink& sink, SettingsStoring& settings);

}  // namespace RowAnalytics
}  // namespace tarvik
