#include "agents/agent_task_view.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/text.hpp"
#include "model/todo_list.hpp"

namespace tarvik {

namespace {

template <class T>
constexpr bool isOptional = false;
template <class T>
constexpr bool isOptional<std::optional<T>> = true;

// Every field of the row with its key, in ascending key order, as an encoded object has them;
// the one list both the value and the text are written from.
void eachField(const AgentRow& row, const auto& visit) {
    visit("area", row.area);
    visit("closedAt", row.closedAt);
    visit("closedBy", row.closedBy);
    visit("description", row.description);
    visit("detail", row.detail);
    visit("id", row.id);
    visit("lastSeen", row.lastSeen);
    visit("line", row.line);
    visit("listed", row.listed);
    visit("state", row.state);
    visit("title", row.title);
    visit("track", row.track);
    visit("typed", row.typed);
}

void write(JsonTextWriter& writer, const std::string& value) { writer.string(value); }
void write(JsonTextWriter& writer, bool value) { writer.boolean(value); }
void write(JsonTextWriter& writer, Date value) { writer.string(formatIso8601(value)); }
void write(JsonTextWriter& writer, AgentRow::State value) { writer.string(rawValue(value)); }
void write(JsonTextWriter& writer, const Uuid& value) {
    const std::array<char, 36> id = value.characters();
    writer.string(std::string_view(id.data(), id.size()));
}

}  // namespace

Json AgentRow::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    eachField(*this, [&]<class T>(std::string_view key, const T& value) {
        if constexpr (isOptional<T>) {
            encoder.putIfPresent(object, key, value);
        } else {
            encoder.put(object, key, value);
        }
    });
    return object;
}

std::string AgentRow::encodedText(const std::vector<AgentRow>& rows) {
    JsonTextWriter writer;
    // A listed row takes about 400 bytes; the reply line adds a few around the list.
    writer.reserve(rows.size() * 512 + 64);
    writer.beginArray();
    for (const AgentRow& row : rows) {
        writer.beginObject();
        eachField(row, [&]<class T>(std::string_view key, const T& value) {
            if constexpr (isOptional<T>) {
                if (!value) return;
                writer.key(key);
                write(writer, *value);
            } else {
                writer.key(key);
                write(writer, value);
            }
        });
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

// A row id as two words, to hash and compare by.
struct IDKey {
    uint64_t high = 0;
    uint64_t low = 0;

    explicit IDKey(const Uuid& id) {
        std::memcpy(&high, id.bytes.data(), sizeof high);
        std::memcpy(&low, id.bytes.data() + sizeof high, sizeof low);
    }
    bool operator==(const IDKey&) const = default;
};

// The named ids, each with a value, in one open-addressed block: an answer walks the state's
// thousands of rows and looks each one's id up, and a probe or two into a flat table costs less
// than the steps of a binary search or the nodes of a hash map.
template <class Value>
class IDTable {
public:
    explicit IDTable(const std::vector<Uuid>& ids) {
        // At most half full, so a probe ends at an empty slot soon.
        size_t bits = 4;
        while ((size_t{1} << bits) < ids.size() * 2) ++bits;
        shift_ = 64 - bits;
        slots_.resize(size_t{1} << bits);
        for (const Uuid& id : ids) {
            const IDKey key(id);
            Slot& slot = probe(key);
            slot.used = true;
            slot.key = key;
        }
    }

    // The named id's value, or null when the id was not named.
    Value* find(const Uuid& id) { return find(*this, id); }
    const Value* find(const Uuid& id) const { return find(*this, id); }
    bool contains(const Uuid& id) const { return find(id) != nullptr; }

private:
    struct Slot {
        IDKey key{Uuid{}};
        bool used = false;
        Value value{};
    };

    static auto* find(auto& table, const Uuid& id) {
        auto& slot = table.probe(IDKey(id));
        return slot.used ? &slot.value : nullptr;
    }
    // The key's slot, or the empty one where it would go. Ids made in sequence differ in a few
    // middle bits, so every bit is mixed into the high ones the slot is taken from.
    template <class Self>
    static auto& probe(Self& table, const IDKey& key) {
        const uint64_t mixed = ((key.high * 0x9E3779B97F4A7C15ULL) ^ key.low) * 0xBF58476D1CE4E5B9ULL;
        const size_t mask = table.slots_.size() - 1;
        for (size_t at = static_cast<size_t>(mixed >> table.shift_);; at = (at + 1) & mask) {
            auto& slot = table.slots_[at];
            if (!slot.used || slot.key == key) return slot;
        }
    }
    Slot& probe(const IDKey& key) { return probe(*this, key); }
    const Slot& probe(const IDKey& key) const { return probe(*this, key); }

    std::vector<Slot> slots_;
    unsigned shift_ = 0;
};

// What an answer needs of the rows it names, by row id, found in one walk of the state's rows,
// To-do list and open tracks: an answer of N rows then costs N look-ups, not N walks, and nothing
// is kept of the rows it does not name.
class Index {
public:
    // Without `findRows` the rows are not walked, and row() answers null: for an answer that
    // holds its rows already.
    Index(const TarvikState& state, const std::vector<Uuid>& named, bool findRows = true) : entries_(named) {
        if (findRows) {
            for (const PendingThread& row : state.pendingThreads) {
                Entry* entry = entries_.find(row.id);
                if (!entry) continue;
                if (!entry->row) entry->row = &row;
                if (!entry->openRow && isOpen(row)) entry->openRow = &row;
            }
        }
        for (const TodoEntry& listed : state.todoEntries) {
            if (Entry* entry = entries_.find(listed.threadID)) entry->listed = true;
        }
        for (const Track& track : state.tracks) {
            if (track.status != TrackStatus::open) continue;
            for (const Uuid& member : track.memberThreadIDs) {
                Entry* entry = entries_.find(member);
                if (entry && !entry->openTrack) entry->openTrack = &track;
            }
        }
    }

    // The rows found through the index of the state's rows rather than a walk of them. The index
    // holds the first row of an id; a later open one is walked for only with `findLaterOpen`.
    Index(const TarvikState& state, const std::vector<Uuid>& named, const RowIndex& rows, bool findLaterOpen)
        : Index(state, named, false) {
        for (const Uuid& id : named) {
            Entry* entry = entries_.find(id);
            entry->row = rows.find(id);
            if (findLaterOpen) entry->openRow = openRow(id, state, rows);
            else if (entry->row && isOpen(*entry->row)) entry->openRow = entry->row;
        }
    }

    // The first row with the named id (the first open one when `openOnly`), or null.
    const PendingThread* row(const Uuid& id, bool openOnly) const {
        const Entry* entry = entries_.find(id);
        if (!entry) return nullptr;
        return openOnly ? entry->openRow : entry->row;
    }
    bool isListed(const Uuid& id) const {
        const Entry* entry = entries_.find(id);
        return entry && entry->listed;
    }
    // The first open track, in the state's order, that lists the named row.
    const Track* openTrack(const Uuid& id) const {
        const Entry* entry = entries_.find(id);
        return entry ? entry->openTrack : nullptr;
    }

private:
    struct Entry {
        const PendingThread* row = nullptr;
        const PendingThread* openRow = nullptr;
        const Track* openTrack = nullptr;
        bool listed = false;
    };

    IDTable<Entry> entries_;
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

AgentRow closedRow(const ClosedTodoEntry& entry, const PendingThread& thread, const TarvikState& state,
                   const Index& index) {
    AgentRow built = row(thread, state, index);
    built.closedAt = entry.closedAt;
    if (entry.closedByApp) built.closedBy = entry.closedByApp;
    return built;
}

std::vector<AgentRow> done(const TarvikState& state, const Index& index) {
    std::vector<AgentRow> rows;
    for (const ClosedTodoEntry& entry : state.closedTodoEntries) {
        if (const PendingThread* thread = index.row(entry.threadID, false)) {
            rows.push_back(closedRow(entry, *thread, state, index));
        }
    }
    return rows;
}

const ClosedTodoEntry* firstClosed(const Uuid& id, const TarvikState& state) {
    const auto closed = std::find_if(state.closedTodoEntries.begin(), state.closedTodoEntries.end(),
                                     [&](const ClosedTodoEntry& entry) { return entry.threadID == id; });
    return closed != state.closedTodoEntries.end() ? &*closed : nullptr;
}

// With `index` naming `id` and `closed` its first closed entry or null: the row of that entry,
// else its open row.
std::optional<AgentRow> detail(const Uuid& id, const TarvikState& state, const ClosedTodoEntry* closed,
                               const Index& index) {
    const PendingThread* thread = index.row(id, false);
    if (!thread) return std::nullopt;
    if (closed) return withDetail(closedRow(*closed, *thread, state, index), index);
    if (const PendingThread* open = index.row(id, true)) return withDetail(row(*open, state, index), index);
    return std::nullopt;
}

}  // namespace

bool isOpen(const PendingThread& row) {
    return row.isOpen() && (row.workPresentation || row.isTypedTask());
}

const PendingThread* openRow(const Uuid& id, const TarvikState& state, const RowIndex& rows) {
    const PendingThread* first = rows.find(id);
    if (!first || isOpen(*first)) return first;
    const auto open = std::find_if(state.pendingThreads.begin(), state.pendingThreads.end(),
                                   [&](const PendingThread& row) { return row.id == id && isOpen(row); });
    return open != state.pendingThreads.end() ? &*open : nullptr;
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
    const IDTable<bool> listed(todoIDs(state));
    // Each candidate with what it is ordered by, so the sort reads no row.
    struct Candidate {
        double lastSeen;
        Uuid id;
        const PendingThread* row;
    };
    std::vector<Candidate> open;
    open.reserve(state.pendingThreads.size());
    for (const PendingThread& thread : state.pendingThreads) {
        if (isOpen(thread) && !listed.contains(thread.id)) {
            open.push_back({thread.lastObservedAt.secondsSince1970, thread.id, &thread});
        }
    }
    // The ids' bytes are in the order of their upper-case texts.
    std::stable_sort(open.begin(), open.end(), [](const Candidate& a, const Candidate& b) {
        if (a.lastSeen != b.lastSeen) return a.lastSeen > b.lastSeen;
        return a.id < b.id;
    });
    // Without an area the answer is the first rows; with one, any of them may be.
    if (!area && open.size() > limit) open.resize(limit);
    std::vector<Uuid> named;
    named.reserve(open.size());
    for (const Candidate& candidate : open) named.push_back(candidate.id);
    // None of them is listed, and each one's row is at hand.
    const Index index(state, named, false);
    const std::optional<std::string> wanted = area ? std::optional(text::caseFolded(*area)) : std::nullopt;
    std::vector<AgentRow> rows;
    rows.reserve(std::min(limit, open.size()));
    for (const Candidate& candidate : open) {
        if (rows.size() >= limit) break;
        AgentRow built = row(*candidate.row, state, index);
        if (wanted && (!built.area || text::caseFolded(*built.area) != *wanted)) continue;
        rows.push_back(std::move(built));
    }
    return rows;
}

std::vector<AgentRow> done(const TarvikState& state) { return done(state, Index(state, closedIDs(state))); }

std::optional<AgentRow> detail(const Uuid& id, const TarvikState& state) {
    return detail(id, state, firstClosed(id, state), Index(state, {id}));
}

// The open row is needed only when the id has no closed entry.
std::optional<AgentRow> detail(const Uuid& id, const TarvikState& state, const RowIndex& rows) {
    const ClosedTodoEntry* closed = firstClosed(id, state);
    return detail(id, state, closed, Index(state, {id}, rows, !closed));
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
