#include "agents/agent_task_view.hpp"

#include <algorithm>
#include <set>

#include "foundation/text.hpp"
#include "model/todo_list.hpp"

namespace tarvik {

Json AgentRow::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "title", title);
    encoder.putIfPresent(object, "line", line);
    encoder.put(object, "state", state);
    encoder.put(object, "typed", typed);
    encoder.putIfPresent(object, "area", area);
    encoder.putIfPresent(object, "track", track);
    encoder.put(object, "listed", listed);
    encoder.put(object, "lastSeen", lastSeen);
    encoder.putIfPresent(object, "closedAt", closedAt);
    encoder.putIfPresent(object, "closedBy", closedBy);
    encoder.putIfPresent(object, "detail", detail);
    encoder.putIfPresent(object, "description", description);
    return object;
}

AgentRow AgentRow::decode(const JsonReader& reader) {
    return {
        .id = reader.decode<Uuid>("id"),
        .title = reader.decode<std::string>("title"),
        .line = reader.decodeIfPresent<std::string>("line"),
        .state = reader.decode<State>("state"),
        .typed = reader.decode<bool>("typed"),
        .area = reader.decodeIfPresent<std::string>("area"),
        .track = reader.decodeIfPresent<std::string>("track"),
        .listed = reader.decode<bool>("listed"),
        .lastSeen = reader.decode<Date>("lastSeen"),
        .closedAt = reader.decodeIfPresent<Date>("closedAt"),
        .closedBy = reader.decodeIfPresent<std::string>("closedBy"),
        .detail = reader.decodeIfPresent<std::string>("detail"),
        .description = reader.decodeIfPresent<std::string>("description"),
    };
}

Json AgentArea::Workstream::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "title", title);
    encoder.put(object, "meaning", meaning);
    return object;
}

Json AgentArea::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "name", name);
    encoder.put(object, "workstreams", workstreams);
    return object;
}

namespace AgentTaskView {

namespace {

AgentRow::State rowState(const PendingThread& row, const TarvikState& state) {
    if (row.status == ThreadStatus::resolved) return AgentRow::State::done;
    if (row.status == ThreadStatus::expired) return AgentRow::State::stopped;
    if (!row.workPresentation) return row.isTypedTask() ? AgentRow::State::active : AgentRow::State::later;
    if (row.workPresentation->state == WorkState::waiting) return AgentRow::State::waiting;
    const WorkPlacement placement =
        TodoList::effectivePlacement(row, state).value_or(row.workPresentation->placement);
    return placement == WorkPlacement::later ? AgentRow::State::later : AgentRow::State::active;
}

const Track* openTrack(const Uuid& rowID, const TarvikState& state) {
    for (const Track& track : state.tracks) {
        if (track.status != TrackStatus::open) continue;
        if (std::find(track.memberThreadIDs.begin(), track.memberThreadIDs.end(), rowID) != track.memberThreadIDs.end()) {
            return &track;
        }
    }
    return nullptr;
}

// The area of the track's workstream when the map has that workstream, else the row's own.
std::optional<std::string> areaName(const PendingThread& row, const Track* track, const WorkstreamMap& map) {
    std::optional<std::string> areaID = row.areaID;
    if (track && track->workstreamID) {
        for (const WorkstreamMap::Workstream& workstream : map.workstreams) {
            if (workstream.id != *track->workstreamID) continue;
            const bool mapped = std::any_of(map.areas.begin(), map.areas.end(),
                                            [&](const WorkstreamMap::Area& area) { return area.id == workstream.areaID; });
            if (mapped) areaID = workstream.areaID;
            break;
        }
    }
    if (!areaID) return std::nullopt;
    for (const WorkstreamMap::Area& area : map.areas) {
        if (area.id == *areaID) return area.name;
    }
    return std::nullopt;
}

std::optional<std::string> closer(const std::optional<RowCloseSource>& source) {
    if (!source) return std::nullopt;
    return *source == RowCloseSource::tarvik ? "tarvik" : "person";
}

bool isListed(const Uuid& id, const TarvikState& state) {
    return std::any_of(state.todoEntries.begin(), state.todoEntries.end(),
                       [&](const TodoEntry& entry) { return entry.threadID == id; });
}

AgentRow row(const PendingThread& thread, const TarvikState& state) {
    const Track* track = openTrack(thread.id, state);
    AgentRow built;
    built.id = thread.id;
    built.title = thread.title;
    if (thread.workPresentation) built.line = thread.workPresentation->summary;
    built.state = rowState(thread, state);
    built.typed = thread.isTypedTask();
    built.area = areaName(thread, track, state.workstreamMap);
    if (track) built.track = state.workstreamMap.displayTitle(*track);
    built.listed = isListed(thread.id, state);
    built.lastSeen = thread.lastObservedAt;
    built.closedBy = closer(thread.closedBy);
    return built;
}

const PendingThread* firstRow(const Uuid& id, const TarvikState& state, bool openOnly) {
    for (const PendingThread& thread : state.pendingThreads) {
        if (thread.id == id && (!openOnly || isOpen(thread))) return &thread;
    }
    return nullptr;
}

AgentRow withDetail(AgentRow built, const TarvikState& state) {
    if (const PendingThread* thread = firstRow(built.id, state, false)) {
        if (thread->workPresentation) built.detail = thread->workPresentation->detail;
        if (thread->personEntry) built.description = thread->personEntry->description;
    }
    return built;
}

}  // namespace

bool isOpen(const PendingThread& row) {
    return row.isOpen() && (row.workPresentation || row.isTypedTask());
}

std::vector<AgentRow> todo(const TarvikState& state) {
    std::vector<AgentRow> rows;
    for (const TodoEntry& entry : state.todoEntries) {
        if (const PendingThread* thread = firstRow(entry.threadID, state, true)) rows.push_back(row(*thread, state));
    }
    return rows;
}

std::vector<AgentRow> unlisted(const TarvikState& state, const std::optional<std::string>& area) {
    std::set<Uuid> listed;
    for (const TodoEntry& entry : state.todoEntries) listed.insert(entry.threadID);
    std::vector<const PendingThread*> open;
    for (const PendingThread& thread : state.pendingThreads) {
        if (isOpen(thread) && !listed.contains(thread.id)) open.push_back(&thread);
    }
    std::stable_sort(open.begin(), open.end(), [](const PendingThread* a, const PendingThread* b) {
        if (a->lastObservedAt != b->lastObservedAt) return a->lastObservedAt > b->lastObservedAt;
        return a->id.text() < b->id.text();
    });
    const std::optional<std::string> wanted = area ? std::optional(text::caseFolded(*area)) : std::nullopt;
    std::vector<AgentRow> rows;
    for (const PendingThread* thread : open) {
        AgentRow built = row(*thread, state);
        if (wanted && (!built.area || text::caseFolded(*built.area) != *wanted)) continue;
        rows.push_back(std::move(built));
    }
    return rows;
}

std::vector<AgentRow> done(const TarvikState& state) {
    std::vector<AgentRow> rows;
    for (const ClosedTodoEntry& entry : state.closedTodoEntries) {
        const PendingThread* thread = firstRow(entry.threadID, state, false);
        if (!thread) continue;
        AgentRow built = row(*thread, state);
        built.closedAt = entry.closedAt;
        if (entry.closedByApp) built.closedBy = entry.closedByApp;
        rows.push_back(std::move(built));
    }
    return rows;
}

std::optional<AgentRow> detail(const Uuid& id, const TarvikState& state) {
    for (AgentRow& closed : done(state)) {
        if (closed.id == id) return withDetail(std::move(closed), state);
    }
    if (const PendingThread* thread = firstRow(id, state, true)) return withDetail(row(*thread, state), state);
    return std::nullopt;
}

std::vector<AgentArea> areas(const TarvikState& state) {
    const WorkstreamMap& map = state.workstreamMap;
    std::vector<AgentArea> result;
    for (const WorkstreamMap::Area& area : map.areas) {
        AgentArea shown{.name = area.name};
        for (const WorkstreamMap::Workstream& workstream : map.workstreams) {
            if (workstream.areaID != area.id) continue;
            shown.workstreams.push_back({.title = workstream.userName.value_or(workstream.title),
                                         .meaning = workstream.meaning});
        }
        result.push_back(std::move(shown));
    }
    return result;
}

}  // namespace AgentTaskView

}  // namespace tarvik
