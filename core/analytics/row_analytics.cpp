#include "analytics/row_analytics.hpp"

#include <unordered_map>
#include <unordered_set>

#include "foundation/calendar.hpp"

namespace tarvik {
namespace {

using Event = AnalyticsEvent;

double hoursSince(Date start, Date now) {
    const double seconds = now.secondsSince(start);
    return seconds > 0 ? seconds / 3600.0 : 0.0;
}

AnalyticsRowOutcome outcome(const PendingThread& row) {
    return row.status == ThreadStatus::resolved ? AnalyticsRowOutcome::done : AnalyticsRowOutcome::stopped;
}

AnalyticsClosedBy closer(const PendingThread& row) {
    if (!row.closedBy) return AnalyticsClosedBy::unknown;
    switch (*row.closedBy) {
        case RowCloseSource::userMarkDone: return AnalyticsClosedBy::userMarkDone;
        case RowCloseSource::userStopTracking: return AnalyticsClosedBy::userStopTracking;
        case RowCloseSource::userDoNotAskAgain: return AnalyticsClosedBy::userDoNotAskAgain;
        case RowCloseSource::tarvik: return AnalyticsClosedBy::tarvik;
    }
    return AnalyticsClosedBy::unknown;
}

// When ids repeat, the first in list order wins.
std::unordered_map<Uuid, const PendingThread*> rowsByID(const RowList& rows) {
    std::unordered_map<Uuid, const PendingThread*> byID;
    for (const PendingThread& row : rows) byID.emplace(row.id, &row);
    return byID;
}

std::unordered_map<Uuid, const TodoEntry*> entriesByID(std::span<const TodoEntry> entries) {
    std::unordered_map<Uuid, const TodoEntry*> byID;
    for (const TodoEntry& entry : entries) byID.emplace(entry.threadID, &entry);
    return byID;
}

void appendClose(std::vector<Event>& events, const PendingThread& row, const AnalyticsRow& values) {
    if (row.isTypedTask()) events.push_back(Event::TypedTaskClosed{outcome(row), closer(row), values});
    const std::optional<RowCloseSource> by = row.closedBy;
    if (by == RowCloseSource::userMarkDone) {
        events.push_back(Event::RowMarkedDone{values});
    } else if (by == RowCloseSource::userStopTracking) {
        events.push_back(Event::RowStopped{AnalyticsRowStop::stopTracking, values});
    } else if (by == RowCloseSource::userDoNotAskAgain) {
        events.push_back(Event::RowStopped{AnalyticsRowStop::doNotAskAgain, values});
    } else {
        events.push_back(Event::RowClosedByTarvik{outcome(row), values});
    }
}

void appendReopen(std::vector<Event>& events, const PendingThread& earlier, const PendingThread& row,
                  const AnalyticsRow& values, std::optional<AnalyticsTodoChange> todoChange) {
    events.push_back(Event::RowReopened{outcome(earlier), closer(earlier), values});
    if (todoChange == AnalyticsTodoChange::button) {
        events.push_back(Event::RowPutBack{outcome(earlier), closer(earlier), row.isTypedTask(), values});
    }
}

}  // namespace

AnalyticsRow analyticsRow(const PendingThread& row, bool onTodo, Date now) {
    return AnalyticsRow{hoursSince(row.detectedAt, now), onTodo};
}

std::vector<AnalyticsEvent> RowAnalytics::events(const RowAnalyticsState& before, const RowAnalyticsState& after,
                                                 std::optional<AnalyticsTodoChange> todoChange, Date now) {
    const auto oldRows = rowsByID(before.pendingThreads);
    const auto oldEntries = entriesByID(before.todoEntries);
    std::unordered_set<Uuid> newTodoIDs;
    for (const TodoEntry& entry : after.todoEntries) newTodoIDs.insert(entry.threadID);

    std::vector<Event> events;

    // Rows: created, closed, reopened or put off.
    for (const PendingThread& row : after.pendingThreads) {
        // A row taken off the list in this same save still counts as on it.
        const bool onList = newTodoIDs.contains(row.id) || oldEntries.contains(row.id);
        const AnalyticsRow values = analyticsRow(row, onList, now);
        const auto found = oldRows.find(row.id);
        if (found == oldRows.end()) {
            if (!row.isOpen()) continue;
            events.push_back(Event::RowCreated{values});
            if (row.isTypedTask()) events.push_back(Event::TypedTaskAdded{values});
            continue;
        }
        const PendingThread& earlier = *found->second;
        if (earlier.isOpen() && !row.isOpen()) {
            appendClose(events, row, values);
        } else if (!earlier.isOpen() && row.isOpen()) {
            appendReopen(events, earlier, row, values, todoChange);
        } else if (earlier.isOpen() && row.isOpen()) {
            if (row.postponedUntil && row.postponedUntil != earlier.postponedUntil && *row.postponedUntil > now) {
                events.push_back(Event::RowSavedForLater{row.dismissalCount, values});
            }
        }
    }

    const AnalyticsTodoChange how = todoChange.value_or(AnalyticsTodoChange::unknown);
    const auto newRows = rowsByID(after.pendingThreads);
    std::unordered_set<Uuid> openIDs;
    for (const PendingThread& row : after.pendingThreads) {
        if (row.isOpen()) openIDs.insert(row.id);
    }

    // Added to the To-do list.
    for (const TodoEntry& entry : after.todoEntries) {
        if (oldEntries.contains(entry.threadID)) continue;
        const auto found = newRows.find(entry.threadID);
        if (found == newRows.end()) continue;
        events.push_back(Event::RowAddedToTodo{how, analyticsRow(*found->second, true, now)});
    }

    // Removed from it: by the save's own way while the row stays open, else because it closed or went.
    for (const TodoEntry& entry : before.todoEntries) {
        if (newTodoIDs.contains(entry.threadID)) continue;
        const auto found = oldRows.find(entry.threadID);
        if (found == oldRows.end()) continue;
        const AnalyticsTodoChange removal = openIDs.contains(entry.threadID) ? how : AnalyticsTodoChange::rowClosed;
        events.push_back(
            Event::RowRemovedFromTodo{removal, hoursSince(entry.addedAt, now), analyticsRow(*found->second, false, now)});
    }
    return events;
}

void DailySnapshotTracker::note(const std::vector<AnalyticsEvent>& events) {
    for (const AnalyticsEvent& event : events) {
        switch (event.kind()) {
            case Event::Kind::rowMarkedDone:
            case Event::Kind::rowStopped:
                ++closedByUser;
                break;
            case Event::Kind::rowClosedByTarvik:
                ++closedByTarvik;
                break;
            default:
                break;
        }
    }
}

std::optional<AnalyticsEvent> DailySnapshotTracker::snapshotIfDue(const RowAnalyticsState& state, Date now,
                                                                  std::string_view timeZone) {
    const Date today = calendar::startOfDay(now, timeZone);
    if (!lastSnapshotDay) {
        // Closes noted on the first day go into the first snapshot.
        lastSnapshotDay = today;
        return std::nullopt;
    }
    if (today <= *lastSnapshotDay) return std::nullopt;

    Event::DailySnapshot snapshot;
    for (const PendingThread& row : state.pendingThreads) {
        if (row.isOpen()) ++snapshot.openRows;
    }
    snapshot.todoRows = static_cast<int64_t>(state.todoEntries.size());
    for (const Track& track : state.tracks) {
        if (track.status == TrackStatus::open) ++snapshot.tracks;
    }
    snapshot.closedByUser = closedByUser;
    snapshot.closedByTarvik = closedByTarvik;

    lastSnapshotDay = today;
    closedByUser = 0;
    closedByTarvik = 0;
    return snapshot;
}

DailySnapshotTracker DailySnapshotTracker::load(const SettingsStoring& settings) {
    const std::optional<std::string> data = settings.data(settingsKey);
    if (!data) return {};
    try {
        const Json document = parseJson(*data);
        return JsonReader(document, DecodingContext{.dates = DateEncoding::secondsSince2001}).read<DailySnapshotTracker>();
    } catch (const DecodingError&) {
        return {};
    }
}

void DailySnapshotTracker::save(SettingsStoring& settings) const {
    settings.setData(settingsKey, dumpJson(encode(JsonEncoder(DateEncoding::secondsSince2001))));
}

DailySnapshotTracker DailySnapshotTracker::decode(const JsonReader& reader) {
    DailySnapshotTracker tracker;
    tracker.lastSnapshotDay = reader.decodeIfPresent<Date>("lastSnapshotDay");
    tracker.closedByUser = reader.decode<int64_t>("closedByUser");
    tracker.closedByTarvik = reader.decode<int64_t>("closedByTarvik");
    return tracker;
}

Json DailySnapshotTracker::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.putIfPresent(object, "lastSnapshotDay", lastSnapshotDay);
    encoder.put(object, "closedByUser", closedByUser);
    encoder.put(object, "closedByTarvik", closedByTarvik);
    return object;
}

void RowAnalytics::recordSave(const RowAnalyticsState& baseline, const RowAnalyticsState& saved,
                              std::optional<AnalyticsTodoChange> todoChange, Date now, std::string_view timeZone,
                              AnalyticsSink& sink, SettingsStoring& settings) {
    const std::vector<AnalyticsEvent> rowEvents = events(baseline, saved, todoChange, now);
    for (const AnalyticsEvent& event : rowEvents) sink.record(event);

    const DailySnapshotTracker stored = DailySnapshotTracker::load(settings);
    DailySnapshotTracker tracker = stored;
    tracker.note(rowEvents);
    if (const auto snapshot = tracker.snapshotIfDue(saved, now, timeZone)) sink.record(*snapshot);
    if (tracker != stored) tracker.save(settings);
}

}  // namespace tarvik
