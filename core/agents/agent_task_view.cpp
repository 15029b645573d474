#include "agents/agent_task_view.hpp"

#include <algorithm>
#include <cstring>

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

std::string AgentRow::encodedText(const std::vector<AgentRow>& rows) {
    JsonTextWriter writer;
    // A listed row takes about 400 bytes; the reply line adds a few around the list.
    writer.reserve(rows.size() * 512 + 64);
    const auto putIfPresent = [&](std::string_view key, const std::optional<std::string>& value) {
        if (!value) return;
        writer.key(key);
        writer.string(*value);
    };
    writer.beginArray();
    for (const AgentRow& row : rows) {
        // In ascending key order, as the encoded object has them.
        writer.beginObject();
        putIfPresent("area", row.area);
        if (row.closedAt) putIfPresent("closedAt", formatIso8601(*row.closedAt));
        putIfPresent("closedBy", row.closedBy);
        putIfPresent("description", row.description);
        putIfPresent("detail", row.detail);
        writer.key("id");
        writer.string(row.id.text());
        writer.key("lastSeen");
        writer.string(formatIso8601(row.lastSeen));
        putIfPresent("line", row.line);
        writer.key("listed");
        writer.boolean(row.listed);
        writer.key("state");
        writer.string(rawValue(row.state));
        writer.key("title");
        writer.string(row.title);
        putIfPresent("track", row.track);
        writer.key("typed");
        writer.boolean(row.typed);
        writer.endObject();
    }
    writer.endArray();
    return writer.take();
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

// A row id as two words, to sort and search by: an answer names hundreds of rows at most, and a
// sorted list of their keys is built and searched faster than a hash table of nodes. The order
// is not the ids' text order, only some order.
struct IDKey {
    uint64_t high = 0;
    uint64_t low = 0;

    explicit IDKey(const Uuid& id) {
        std::memcpy(&high, id.bytes.data(), sizeof high);
        std::memcpy(&low, id.bytes.data() + sizeof high, sizeof low);
    }
    auto operator<=>(const IDKey&) const = default;
    // The same order as <, without a branch.
    static bool before(const IDKey& a, const IDKey& b) {
        return (a.high < b.high) | ((a.high == b.high) & (a.low < b.low));
    }
};

// The ids' keys sorted, each once.
std::vector<IDKey> sortedKeys(const std::vector<Uuid>& ids) {
    std::vector<IDKey> keys(ids.begin(), ids.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

bool containsID(const std::vector<IDKey>& sorted, const Uuid& id) {
    return std::binary_search(sorted.begin(), sorted.end(), IDKey(id));
}

// What an answer needs of the rows it names, by row id, found in one walk of the state's rows,
// To-do list and open tracks: an answer of N rows then costs N look-ups, not N walks, and nothing
// is kept of the rows it does not name.
class Index {
public:
    Index(const TarvikState& state, const std::vector<Uuid>& named) {
        const std::vector<IDKey> keys = sortedKeys(named);
        entries_.reserve(keys.size());
        for (const IDKey& key : keys) entries_.push_back({.key = key});
        for (const PendingThread& row : state.pendingThreads) {
            Entry* entry = find(row.id);
            if (!entry) continue;
            if (!entry->row) entry->row = &row;
            if (!entry->openRow && isOpen(row)) entry->openRow = &row;
        }
        for (const TodoEntry& listed : state.todoEntries) {
            if (Entry* entry = find(listed.threadID)) entry->listed = true;
        }
        for (const Track& track : state.tracks) {
            if (track.status != TrackStatus::open) continue;
            for (const Uuid& member : track.memberThreadIDs) {
                Entry* entry = find(member);
                if (entry && !entry->openTrack) entry->openTrack = &track;
            }
        }
    }

    // The first row with the named id (the first open one when `openOnly`), or null.
    const PendingThread* row(const Uuid& id, bool openOnly) const {
        const Entry* entry = find(id);
        if (!entry) return nullptr;
        return openOnly ? entry->openRow : entry->row;
    }
    bool isListed(const Uuid& id) const {
        const Entry* entry = find(id);
        return entry && entry->listed;
    }
    // The first open track, in the state's order, that lists the named row.
    const Track* openTrack(const Uuid& id) const {
        const Entry* entry = find(id);
        return entry ? entry->openTrack : nullptr;
    }

private:
    struct Entry {
        IDKey key;
        const PendingThread* row = nullptr;
        const PendingThread* openRow = nullptr;
        const Track* openTrack = nullptr;
        bool listed = false;
    };
    // A binary search whose steps choose without branching: each step's way is as good as random,
    // and a mispredicted branch per step cost more than the comparison.
    static auto* find(auto& entries, const Uuid& id) {
        if (entries.empty()) return decltype(entries.data())(nullptr);
        const IDKey key(id);
        auto* base = entries.data();
        for (size_t count = entries.size(); count > 1; count -= count / 2) {
            base = IDKey::before(base[count / 2].key, key) ? base + count / 2 : base;
        }
        if (IDKey::before(base->key, key)) ++base;
        return base != entries.data() + entries.size() && base->key == key ? base : nullptr;
    }
    Entry* find(const Uuid& id) { return find(entries_, id); }
    const Entry* find(const Uuid& id) const { return find(entries_, id); }

    // Sorted by key.
    std::vector<Entry> entries_;
};

std::vector<Uuid> todoIDs(const TarvikState& state) {
    std::vector<Uuid> ids;
    ids.reserve(state.todoEntries.size());
    for (const TodoEntry& entry : state.todoEntries) ids.push_back(entry.threadID);
    return ids;
}

std::vector<Uuid> closedIDs(const TarvikState& state) {
    std::vector<Uuid> ids;
    ids.reserve(state.closedTodoEntries.size() + 1);
    for (const ClosedTodoEntry& entry : state.closedTodoEntries) ids.push_back(entry.threadID);
    return ids;
}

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
    const std::vector<Uuid> listed = todoIDs(state);
    const Index index(state, listed);
    std::vector<AgentRow> rows;
    rows.reserve(listed.size());
    for (const Uuid& id : listed) {
        if (const PendingThread* thread = index.row(id, true)) rows.push_back(row(*thread, state, index));
    }
    return rows;
}

std::vector<AgentRow> unlisted(const TarvikState& state, const std::optional<std::string>& area, size_t limit) {
    const std::vector<IDKey> listed = sortedKeys(todoIDs(state));
    std::vector<const PendingThread*> open;
    open.reserve(state.pendingThreads.size());
    for (const PendingThread& thread : state.pendingThreads) {
        if (isOpen(thread) && !containsID(listed, thread.id)) open.push_back(&thread);
    }
    // Ties are rare: their ids' texts are made only for them.
    std::stable_sort(open.begin(), open.end(), [](const PendingThread* a, const PendingThread* b) {
        if (a->lastObservedAt != b->lastObservedAt) return a->lastObservedAt > b->lastObservedAt;
        return a->id.text() < b->id.text();
    });
    // Without an area the answer is the first rows; with one, any of them may be.
    if (!area && open.size() > limit) open.resize(limit);
    std::vector<Uuid> named;
    named.reserve(open.size());
    for (const PendingThread* thread : open) named.push_back(thread->id);
    const Index index(state, named);
    const std::optional<std::string> wanted = area ? std::optional(text::caseFolded(*area)) : std::nullopt;
    std::vector<AgentRow> rows;
    rows.reserve(std::min(limit, open.size()));
    for (const PendingThread* thread : open) {
        if (rows.size() >= limit) break;
        AgentRow built = row(*thread, state, index);
        if (wanted && (!built.area || text::caseFolded(*built.area) != *wanted)) continue;
        rows.push_back(std::move(built));
    }
    return rows;
}

std::vector<AgentRow> done(const TarvikState& state) { return done(state, Index(state, closedIDs(state))); }

std::optional<AgentRow> detail(const Uuid& id, const TarvikState& state) {
    std::vector<Uuid> named = closedIDs(state);
    named.push_back(id);
    const Index index(state, named);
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
