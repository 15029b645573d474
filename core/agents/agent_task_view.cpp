#include "agents/agent_task_view.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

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

// The state's rows, To-do list and open tracks by row id, read once for a whole answer: an answer
// of N rows then costs N look-ups, not N walks of the rows, the list and the tracks.
class Index {
public:
    explicit Index(const TarvikState& state) {
        rows_.reserve(state.pendingThreads.size());
        for (const PendingThread& row : state.pendingThreads) {
            rows_.try_emplace(row.id, &row);
            if (isOpen(row)) openRows_.try_emplace(row.id, &row);
        }
        listed_.reserve(state.todoEntries.size());
        for (const TodoEntry& entry : state.todoEntries) listed_.insert(entry.threadID);
        for (const Track& track : state.tracks) {
            if (track.status != TrackStatus::open) continue;
            for (const Uuid& member : track.memberThreadIDs) openTracks_.try_emplace(member, &track);
        }
    }

    // The first row with the id (the first open one when `openOnly`), or null.
    const PendingThread* row(const Uuid& id, bool openOnly) const {
        const auto& rows = openOnly ? openRows_ : rows_;
        const auto found = rows.find(id);
        return found == rows.end() ? nullptr : found->second;
    }
    bool isListed(const Uuid& id) const { return listed_.contains(id); }
    // The first open track, in the state's order, that lists the row.
    const Track* openTrack(const Uuid& id) const {
        const auto found = openTracks_.find(id);
        return found == openTracks_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<Uuid, const PendingThread*> rows_;
    std::unordered_map<Uuid, const PendingThread*> openRows_;
    std::unordered_set<Uuid> listed_;
    std::unordered_map<Uuid, const Track*> openTracks_;
};

// A listed open row counts as current work, as TodoList::effectivePlacement has it.
AgentRow::State rowState(const PendingThread& row, bool listed) {
    if (row.status == ThreadStatus::resolved) return AgentRow::State::done;
    if (row.status == ThreadStatus::expired) return AgentRow::State::stopped;
    if (!row.workPresentation) return row.isTypedTask() ? AgentRow::State::active : AgentRow::State::later;
    if (row.workPresentation->state == WorkState::waiting) return AgentRow::State::waiting;
    const WorkPlacement placement =
        row.isOpen() && listed ? WorkPlacement::current : row.workPresentation->placement;
    return placement == WorkPlacement::later ? AgentRow::State::later : AgentRow::State::active;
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

AgentRow row(const PendingThread& thread, const TarvikState& state, const Index& index) {
    const Track* track = index.openTrack(thread.id);
    const bool listed = index.isListed(thread.id);
    AgentRow built;
    built.id = thread.id;
    built.title = thread.title;
    if (thread.workPresentation) built.line = thread.workPresentation->summary;
    built.state = rowState(thread, listed);
    built.typed = thread.isTypedTask();
    built.area = areaName(thread, track, state.workstreamMap);
    if (track) built.track = state.workstreamMap.displayTitle(*track);
    built.listed = listed;
    built.lastSeen = thread.lastObservedAt;
    built.closedBy = closer(thread.closedBy);
    return built;
}

AgentRow withDetail(AgentRow built, const Index& index) {
    if (const PendingThread* thread = index.row(built.id, false)) {
        if (thread->workPresentation) built.detail = thread->workPresentation->detail;
        if (thread->personEntry) built.description = thread->personEntry->description;
    }
    return built;
}

std::vector<AgentRow> done(const TarvikState& state, const Index& index) {
    std::vector<AgentRow> rows;
    for (const ClosedTodoEntry& entry : state.closedTodoEntries) {
        const PendingThread* thread = index.row(entry.threadID, false);
        if (!thread) continue;
        AgentRow built = row(*thread, state, index);
        built.closedAt = entry.closedAt;
        if (entry.closedByApp) built.closedBy = entry.closedByApp;
        rows.push_back(std::move(built));
    }
    return rows;
}

}  // namespace

bool isOpen(const PendingThread& row) {
    return row.isOpen() && (row.workPresentation || row.isTypedTask());
}

std::vector<AgentRow> todo(const TarvikState& state) {
    const Index index(state);
    std::vector<AgentRow> rows;
    for (const TodoEntry& entry : state.todoEntries) {
        if (const PendingThread* thread = index.row(entry.threadID, true)) rows.push_back(row(*thread, state, index));
    }
    return rows;
}

std::vector<AgentRow> unlisted(const TarvikState& state, const std::optional<std::string>& area, size_t limit) {
    const Index index(state);
    std::vector<const PendingThread*> open;
    for (const PendingThread& thread : state.pendingThreads) {
        if (isOpen(thread) && !index.isListed(thread.id)) open.push_back(&thread);
    }
    // Ties are rare: their ids' texts are made only for them.
    std::stable_sort(open.begin(), open.end(), [](const PendingThread* a, const PendingThread* b) {
        if (a->lastObservedAt != b->lastObservedAt) return a->lastObservedAt > b->lastObservedAt;
        return a->id.text() < b->id.text();
    });
    const std::optional<std::string> wanted = area ? std::optional(text::caseFolded(*area)) : std::nullopt;
    std::vector<AgentRow> rows;
    for (const PendingThread* thread : open) {
        if (rows.size() >= limit) break;
        AgentRow built = row(*thread, state, index);
        if (wanted && (!built.area || text::caseFolded(*built.area) != *wanted)) continue;
        rows.push_back(std::move(built));
    }
    return rows;
}

std::vector<AgentRow> done(const TarvikState& state) { return done(state, Index(state)); }

std::optional<AgentRow> detail(const Uuid& id, const TarvikState& state) {
    const Index index(state);
    for (AgentRow& closed : done(state, index)) {
        if (closed.id == id) return withDetail(std::move(closed), index);
    }
    if (const PendingThread* thread = index.row(id, true)) return withDetail(row(*thread, state, index), index);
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
