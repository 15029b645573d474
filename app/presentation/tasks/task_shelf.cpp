#include "presentation/tasks/task_shelf.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "model/row_index.hpp"
#include "model/todo_list.hpp"
#include "presentation/tasks/dates.hpp"

namespace tarvik {

std::string TaskTrack::id() const {
    if (const auto* track = std::get_if<Kind::Track>(&kind.value)) return "track-" + track->id.text();
    if (const auto* area = std::get_if<Kind::AreaOther>(&kind.value)) return "area-" + area->areaID;
    return "loose";
}

std::vector<RowRef> TaskTrack::items(TaskItemState state) const {
    const bool settled = state == TaskItemState::logged || state == TaskItemState::stopped;
    std::vector<RowRef> out;
    for (const RowRef& row : settled ? settledItems : openItems) {
        if (TasksPresentation::itemState(*row) == state) out.push_back(row);
    }
    return out;
}

TaskTrack TaskTrack::heading() const {
    return {.kind = kind,
            .title = title,
            .shortName = shortName,
            .workstreamID = workstreamID,
            .situation = situation,
            .startedAt = startedAt,
            .tint = tint};
}

std::optional<Date> TaskArea::lastSeenAt() const {
    std::optional<Date> latest;
    const auto note = [&latest](const TaskTrack& track) {
        for (const RowRef& row : track.openItems) {
            if (!latest || row->lastObservedAt > *latest) latest = row->lastObservedAt;
        }
    };
    for (const TaskTrack& track : tracks) note(track);
    if (other) note(*other);
    return latest;
}

std::vector<const TaskTrack*> TaskShelf::allTracks() const {
    std::vector<const TaskTrack*> out;
    for (const TaskArea& area : areas) {
        for (const TaskTrack& track : area.tracks) out.push_back(&track);
        if (area.other) out.push_back(&*area.other);
    }
    for (const TaskTrack& track : tracks) out.push_back(&track);
    if (loose) out.push_back(&*loose);
    return out;
}

const TaskTrack* TaskShelf::track(std::string_view id) const {
    for (const TaskTrack* track : allTracks()) {
        if (track->id() == id) return track;
    }
    return nullptr;
}

const TaskTrack* TaskShelf::track(const Uuid& rowID) const {
    const auto holds = [&rowID](const std::vector<RowRef>& rows) {
        return std::any_of(rows.begin(), rows.end(), [&rowID](const RowRef& row) { return row->id == rowID; });
    };
    for (const TaskTrack* track : allTracks()) {
        if (holds(track->openItems) || holds(track->settledItems)) return track;
    }
    return nullptr;
}

std::vector<TaskPair> TaskShelf::items(TaskItemState state) const {
    std::vector<TaskPair> out;
    for (const TaskTrack* track : allTracks()) {
        for (const RowRef& row : track->openItems) {
            if (TasksPresentation::itemState(*row) == state) out.push_back({*track, row});
        }
    }
    return out;
}

size_t TaskShelf::itemCount(TaskItemState state) const {
    size_t count = 0;
    for (const TaskTrack* track : allTracks()) {
        for (const RowRef& row : track->openItems) count += TasksPresentation::itemState(*row) == state;
    }
    return count;
}

TodoMembership::TodoMembership(const std::vector<TodoEntry>& entries) {
    ids_.reserve(entries.size());
    slots_.reserve(entries.size());
    for (const TodoEntry& entry : entries) {
        const auto [index, added] = slots_.insert(RowIndex::hashOf(entry.threadID), ids_.size(),
                                                  [&](size_t at) { return ids_[at] == entry.threadID; });
        if (added) ids_.push_back(entry.threadID);
    }
}

bool TodoMembership::contains(const Uuid& id) const {
    return slots_.find(RowIndex::hashOf(id), [&](size_t at) { return ids_[at] == id; }).has_value();
}

namespace {

// A listed open row with a presentation placed for later: the shelf holds a copy of it placed
// as current work.
bool shelfCopies(const PendingThread& row, bool listed) {
    return listed && row.workPresentation && row.isOpen() && row.workPresentation->placement != WorkPlacement::current;
}

// What the shelf reads of a track, compared as written (a kept shelf holds the titles' bytes).
bool sameShelfTrack(const Track& a, const Track& b) {
    return a.id == b.id && a.title == b.title && a.situation == b.situation && a.memberThreadIDs == b.memberThreadIDs &&
           a.color == b.color && a.createdAt == b.createdAt && a.completedAt == b.completedAt && a.status == b.status &&
           a.workstreamID == b.workstreamID;
}

}  // namespace

KeptShelf::RowShape KeptShelf::shape(const PendingThread& row) {
    return {.place = &row,
            .id = row.id,
            .status = row.status,
            .typed = row.isTypedTask(),
            .presented = row.workPresentation.has_value(),
            .workState = row.workPresentation ? row.workPresentation->state : WorkState{},
            .placement = row.workPresentation ? row.workPresentation->placement : WorkPlacement{},
            .areaID = row.areaID,
            .detectedAt = row.detectedAt,
            .lastObservedAt = row.lastObservedAt};
}

bool KeptShelf::sameShape(const RowShape& kept, const PendingThread& row) {
    if (kept.id != row.id || kept.status != row.status || kept.typed != row.isTypedTask() ||
        kept.presented != row.workPresentation.has_value() || kept.areaID != row.areaID ||
        kept.detectedAt != row.detectedAt || kept.lastObservedAt != row.lastObservedAt) {
        return false;
    }
    return !row.workPresentation ||
           (kept.workState == row.workPresentation->state && kept.placement == row.workPresentation->placement);
}

bool KeptShelf::builds(const TarvikState& state, Date now, const std::string& zone,
                       std::unordered_map<const PendingThread*, const PendingThread*>& moved) const {
    if (!shelf_ || now != now_ || zone != zone_ || state.pendingThreads.size() != rows_.size() ||
        state.tracks.size() != tracks_.size() || !(state.workstreamMap == map_)) {
        return false;
    }
    bool sameList = state.todoEntries.size() == todo_.size();
    for (size_t i = 0; sameList && i < todo_.size(); ++i) sameList = state.todoEntries[i].threadID == todo_[i];
    for (size_t i = 0; i < tracks_.size(); ++i) {
        if (!sameShelfTrack(state.tracks[i], tracks_[i])) return false;
    }
    // A row the state still shares with the rows last compared is that very row, unchanged:
    // only the rows written since are read.
    const bool shared = seen_.size() == rows_.size();
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (shared && state.pendingThreads.sharesAt(seen_, i)) continue;
        const PendingThread& row = state.pendingThreads[i];
        if (!sameShape(rows_[i], row)) return false;
        if (rows_[i].place != &row) moved.emplace(rows_[i].place, &row);
    }
    // The list reaches the shelf only through the listed rows it copies: another list that
    // copies the same rows builds the same shelf.
    if (sameList && copied_.empty()) return true;
    // Only a row the list could make the shelf copy is looked up on it: every row has its shape,
    // so those are the ones at the places found when the shelf was built.
    std::optional<TodoMembership> listed;
    size_t next = 0;
    for (const size_t place : copyable_) {
        const PendingThread& row = state.pendingThreads[place];
        if (!listed) listed.emplace(state.todoEntries);
        if (!listed->contains(row.id)) continue;
        if (next == copied_.size()) return false;
        // A row still shared with the copy is that very row.
        const PendingThread& copied = copied_[next++];
        if (&copied != &row && !(copied == row)) return false;
    }
    return next == copied_.size();
}

void KeptShelf::borrowMoved(const std::unordered_map<const PendingThread*, const PendingThread*>& moved) {
    // Only borrowed rows stand at a state's places: the shelf's own copies are elsewhere.
    const auto repoint = [&](std::vector<RowRef>& rows) {
        for (RowRef& row : rows) {
            if (const auto found = moved.find(&*row); found != moved.end()) row = RowRef::borrowing(*found->second);
        }
    };
    const auto repointTrack = [&](TaskTrack& track) {
        repoint(track.openItems);
        repoint(track.settledItems);
    };
    for (TaskTrack& track : shelf_->tracks) repointTrack(track);
    for (TaskArea& area : shelf_->areas) {
        for (TaskTrack& track : area.tracks) repointTrack(track);
        if (area.other) repointTrack(*area.other);
    }
    if (shelf_->loose) repointTrack(*shelf_->loose);
    for (WorkHistoryGroup& group : shelf_->logbook) repoint(group.threads);
    for (RowShape& row : rows_) {
        if (const auto found = moved.find(row.place); found != moved.end()) row.place = found->second;
    }
}

const TaskShelf& KeptShelf::of(const TarvikState& state, Date now, std::string_view timeZone) {
    std::string zone = resolvedTimeZone(timeZone);
    std::unordered_map<const PendingThread*, const PendingThread*> moved;
    kept_ = builds(state, now, zone, moved);
    rowsMoved_ = kept_ && !moved.empty();
    if (kept_) {
        if (!moved.empty()) borrowMoved(moved);
        seen_ = state.pendingThreads;
        todo_.clear();
        for (const TodoEntry& entry : state.todoEntries) todo_.push_back(entry.threadID);
        return *shelf_;
    }
    shelf_ = TasksPresentation::shelf(state, now, zone);
    rows_.clear();
    rows_.reserve(state.pendingThreads.size());
    copyable_.clear();
    for (const PendingThread& row : state.pendingThreads) {
        if (shelfCopies(row, true)) copyable_.push_back(rows_.size());
        rows_.push_back(shape(row));
    }
    seen_ = state.pendingThreads;
    todo_.clear();
    for (const TodoEntry& entry : state.todoEntries) todo_.push_back(entry.threadID);
    tracks_ = state.tracks;
    map_ = state.workstreamMap;
    // Shared with the state rather than copied: a row it changes later is a new one there.
    const TodoMembership listed(state.todoEntries);
    copied_ = state.pendingThreads;
    erase_if(copied_, [&listed](const PendingThread& row) { return !shelfCopies(row, listed.contains(row.id)); });
    now_ = now;
    zone_ = std::move(zone);
    return *shelf_;
}

namespace TasksPresentation {
namespace {

// The latest `lastObservedAt` of the open items; none without open items.
std::optional<Date> lastSeen(const TaskTrack& track) {
    std::optional<Date> latest;
    for (const RowRef& row : track.openItems) {
        if (!latest || row->lastObservedAt > *latest) latest = row->lastObservedAt;
    }
    return latest;
}

bool openItemPrecedes(const RowRef& a, const RowRef& b) {
    const TaskItemState stateA = itemState(*a);
    const TaskItemState stateB = itemState(*b);
    if (stateA != stateB) return stateA < stateB;
    if (a->lastObservedAt != b->lastObservedAt) return a->lastObservedAt > b->lastObservedAt;
    return a->id < b->id;
}

TaskTrack shelfTrack(TaskTrack::Kind kind, std::string title, std::string situation, const std::vector<RowRef>& members,
                     std::vector<RowRef> openMembers, Date startedAt, TaskTrackTint tint) {
    TaskTrack track{.kind = std::move(kind),
                    .title = std::move(title),
                    .situation = std::move(situation),
                    .openItems = std::move(openMembers),
                    .startedAt = startedAt,
                    .tint = tint};
    std::sort(track.openItems.begin(), track.openItems.end(), openItemPrecedes);
    for (const RowRef& row : members) {
        if (!row->isOpen()) track.settledItems.push_back(row);
    }
    std::stable_sort(track.settledItems.begin(), track.settledItems.end(),
                     [](const RowRef& a, const RowRef& b) { return a->lastObservedAt > b->lastObservedAt; });
    return track;
}

// Tracks with a later last sighting first, then those with more open items, then by title.
void sortByRecency(std::vector<TaskTrack>& tracks) {
    struct Keyed {
        std::optional<Date> lastSeen;
        TaskTrack track;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(tracks.size());
    for (TaskTrack& track : tracks) {
        const std::optional<Date> seen = lastSeen(track);
        keyed.push_back({seen, std::move(track)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.lastSeen && b.lastSeen && *a.lastSeen != *b.lastSeen) return *a.lastSeen > *b.lastSeen;
        if (a.lastSeen.has_value() != b.lastSeen.has_value()) return a.lastSeen.has_value();
        if (a.track.openItems.size() != b.track.openItems.size()) {
            return a.track.openItems.size() > b.track.openItems.size();
        }
        return localizedCaseInsensitiveCompare(a.track.title, b.track.title) < 0;
    });
    tracks.clear();
    for (Keyed& entry : keyed) tracks.push_back(std::move(entry.track));
}

Date earliestDetection(const std::vector<RowRef>& rows, Date fallback) {
    if (rows.empty()) return fallback;
    Date earliest = rows.front()->detectedAt;
    for (const RowRef& row : rows) earliest = std::min(earliest, row->detectedAt);
    return earliest;
}

// The state's rows as the list shows them: a row on the To-do list reads as current work.
std::vector<RowRef> workingRows(const TarvikState& state) {
    const TodoMembership listed(state.todoEntries);
    std::vector<RowRef> rows;
    rows.reserve(state.pendingThreads.size());
    for (const PendingThread& row : state.pendingThreads) {
        // TodoList::effectivePlacement's answer, without its search of the list for every row.
        if (shelfCopies(row, listed.contains(row.id))) {
            PendingThread placed = row;
            placed.workPresentation->placement = WorkPlacement::current;
            rows.push_back(RowRef::owning(std::move(placed)));
            continue;
        }
        rows.push_back(RowRef::borrowing(row));
    }
    return rows;
}

}  // namespace

bool isVisibleOpenRow(const PendingThread& row) {
    return row.isOpen() && (row.workPresentation || row.isTypedTask());
}

TaskItemState itemState(const PendingThread& row) {
    if (row.status == ThreadStatus::resolved) return TaskItemState::logged;
    if (row.status == ThreadStatus::expired) return TaskItemState::stopped;
    if (row.workPresentation) {
        if (row.workPresentation->state == WorkState::waiting) return TaskItemState::waiting;
        return row.workPresentation->placement == WorkPlacement::later ? TaskItemState::later
                                                                        : TaskItemState::inMotion;
    }
    return row.isTypedTask() ? TaskItemState::inMotion : TaskItemState::later;
}

TaskShelf shelf(const TarvikState& state, Date now, std::string_view timeZone) {
    const WorkstreamMap& map = state.workstreamMap;
    const std::vector<RowRef> rows = workingRows(state);
    std::unordered_set<std::string> areaIDs;
    for (const WorkstreamMap::Area& area : map.areas) areaIDs.insert(area.id);
    std::unordered_map<Uuid, const RowRef*> rowsByID;
    rowsByID.reserve(rows.size());
    std::unordered_set<Uuid> visibleIDs;
    visibleIDs.reserve(rows.size());
    bool filed = false;
    for (const RowRef& row : rows) {
        rowsByID.try_emplace(row->id, &row);
        if (!isVisibleOpenRow(*row)) continue;
        visibleIDs.insert(row->id);
        if (row->areaID && areaIDs.contains(*row->areaID)) filed = true;
    }

    // Each open stored track, and the area its workstream lies in when grouping is on.
    std::unordered_set<Uuid> claimed;
    claimed.reserve(visibleIDs.size());
    std::vector<TaskTrack> workstreamTracks;
    std::vector<std::optional<std::string>> trackAreas;
    for (const Track& stored : state.tracks) {
        if (stored.status != TrackStatus::open) continue;
        std::vector<RowRef> members;
        std::vector<RowRef> openMembers;
        for (const Uuid& id : stored.memberThreadIDs) {
            claimed.insert(id);
            const auto found = rowsByID.find(id);
            if (found == rowsByID.end()) continue;
            members.push_back(*found->second);
            if (visibleIDs.contains(id)) openMembers.push_back(*found->second);
        }
        TaskTrack track = shelfTrack(TaskTrack::Kind{TaskTrack::Kind::Track{stored.id}}, map.displayTitle(stored),
                                     stored.situation, members, std::move(openMembers), stored.createdAt,
                                     TaskTrackTint::track(stored.color));
        std::optional<std::string> areaID;
        if (stored.workstreamID) {
            const WorkstreamMap::Workstream* workstream = map.workstream(*stored.workstreamID);
            if (workstream) track.workstreamID = workstream->id;
            if (filed) {
                if (const WorkstreamMap::Area* area = map.areaOfWorkstream(*stored.workstreamID)) {
                    areaID = area->id;
                    if (workstream) track.shortName = workstream->userName ? workstream->userName : workstream->shortName;
                }
            }
        }
        workstreamTracks.push_back(std::move(track));
        trackAreas.push_back(std::move(areaID));
    }

    std::vector<RowRef> unclaimed;
    for (const RowRef& row : rows) {
        if (isVisibleOpenRow(*row) && !claimed.contains(row->id)) unclaimed.push_back(row);
    }

    TaskShelf shelf;
    std::vector<RowRef> looseRows;
    for (const RowRef& row : unclaimed) {
        if (!filed || !row->areaID || !areaIDs.contains(*row->areaID)) looseRows.push_back(row);
    }
    if (!looseRows.empty()) {
        shelf.loose = shelfTrack(TaskTrack::Kind{TaskTrack::Kind::Loose{}}, "Loose items",
                                 "Open work Tarvik has not grouped into a track yet.", looseRows, looseRows,
                                 earliestDetection(looseRows, now), TaskTrackTint::neutral());
    }

    std::unordered_set<std::string> shownAreas;
    if (filed) {
        struct KeptArea {
            Date lastSeen;
            TaskArea area;
        };
        std::vector<KeptArea> kept;
        for (const WorkstreamMap::Area& mapArea : map.areas) {
            TaskArea area{.id = mapArea.id, .name = mapArea.name};
            for (size_t i = 0; i < workstreamTracks.size(); ++i) {
                if (trackAreas[i] == mapArea.id) area.tracks.push_back(workstreamTracks[i]);
            }
            std::vector<RowRef> areaRows;
            for (const RowRef& row : unclaimed) {
                if (row->areaID == mapArea.id) areaRows.push_back(row);
            }
            if (!areaRows.empty()) {
                area.other = shelfTrack(TaskTrack::Kind{TaskTrack::Kind::AreaOther{mapArea.id}}, "Other in " + mapArea.name,
                                        "Open work in " + mapArea.name + " that is in no track.", areaRows, areaRows,
                                        earliestDetection(areaRows, now), TaskTrackTint::neutral());
            }
            sortByRecency(area.tracks);
            const std::optional<Date> seen = area.lastSeenAt();
            if (!seen) continue;
            shownAreas.insert(area.id);
            kept.push_back({*seen, std::move(area)});
        }
        std::stable_sort(kept.begin(), kept.end(), [](const KeptArea& a, const KeptArea& b) {
            if (a.lastSeen != b.lastSeen) return a.lastSeen > b.lastSeen;
            return localizedCaseInsensitiveCompare(a.area.name, b.area.name) < 0;
        });
        for (KeptArea& entry : kept) shelf.areas.push_back(std::move(entry.area));
    }

    for (size_t i = 0; i < workstreamTracks.size(); ++i) {
        if (trackAreas[i] && shownAreas.contains(*trackAreas[i])) continue;
        // Outside an area a track shows its full title.
        workstreamTracks[i].shortName.reset();
        shelf.tracks.push_back(std::move(workstreamTracks[i]));
    }
    sortByRecency(shelf.tracks);
    shelf.logbook = WorkItemPresentation::historyGroups(state, timeZone);
    return shelf;
}

RowTracks::RowTracks(const TarvikState& state, const TaskShelf& shelf) : state_(state) {
    // Sized once: grown a row at a time, the tables of a large shelf were made again and again.
    const std::vector<const TaskTrack*> tracks = shelf.allTracks();
    size_t items = 0;
    for (const TaskTrack* track : tracks) items += track->openItems.size() + track->settledItems.size();
    onShelf_.reserve(items);
    size_t members = 0;
    for (const Track& stored : state.tracks) members += stored.memberThreadIDs.size();
    stored_.reserve(members);
    for (const TaskTrack* track : tracks) {
        for (const RowRef& row : track->openItems) onShelf_.try_emplace(row->id, track);
        for (const RowRef& row : track->settledItems) onShelf_.try_emplace(row->id, track);
    }
    for (const Track& stored : state.tracks) {
        for (const Uuid& id : stored.memberThreadIDs) stored_.try_emplace(id, &stored);
    }
}

TaskTrack RowTracks::heading(const PendingThread& row) const {
    if (const auto found = onShelf_.find(row.id); found != onShelf_.end()) {
        return found->second->heading();
    }
    return (*this)(row).heading();
}

TaskTrack RowTracks::operator()(const PendingThread& row) const {
    if (const auto found = onShelf_.find(row.id); found != onShelf_.end()) return *found->second;
    if (const auto found = stored_.find(row.id); found != stored_.end()) {
        const Track& stored = *found->second;
        return TaskTrack{.kind = TaskTrack::Kind{TaskTrack::Kind::Track{stored.id}},
                         .title = state_.workstreamMap.displayTitle(stored),
                         .situation = stored.situation,
                         .settledItems = {RowRef::borrowing(row)},
                         .startedAt = stored.createdAt,
                         .tint = TaskTrackTint::track(stored.color)};
    }
    return TaskTrack{.kind = TaskTrack::Kind{TaskTrack::Kind::Loose{}},
                     .title = "Loose items",
                     .openItems = {RowRef::borrowing(row)},
                     .startedAt = row.detectedAt,
                     .tint = TaskTrackTint::neutral()};
}

TaskTrack rowTrack(const PendingThread& row, const TarvikState& state, const TaskShelf& shelf) {
    return RowTracks(state, shelf)(row);
}

namespace {

// RowTracks::heading for one row, without the tables: the first shelf track holding it, else
// the first stored track listing it, else a loose track.
TaskTrack rowHeading(const PendingThread& row, const TarvikState& state, const TaskShelf& shelf) {
    if (const TaskTrack* track = shelf.track(row.id)) return track->heading();
    return RowTracks(state, TaskShelf{}).heading(row);
}

// The first row of each entry's id, entry by entry, null where the state has none: one block as
// long as the list, not a node for each id.
std::vector<const PendingThread*> listedRows(const TarvikState& state) {
    const std::vector<TodoEntry>& entries = state.todoEntries;
    // Each entry's first entry of its id: the distinct ids the rows are looked up among.
    std::vector<size_t> first(entries.size());
    HashedIndexSet ids;
    ids.reserve(entries.size());
    for (size_t index = 0; index < entries.size(); ++index) {
        const Uuid& id = entries[index].threadID;
        first[index] = ids.insert(RowIndex::hashOf(id), index, [&](size_t at) { return entries[at].threadID == id; }).first;
    }
    std::vector<const PendingThread*> rows(entries.size(), nullptr);
    for (const PendingThread& row : state.pendingThreads) {
        const std::optional<size_t> at = ids.find(RowIndex::hashOf(row.id), [&](size_t index) { return entries[index].threadID == row.id; });
        if (at && !rows[*at]) rows[*at] = &row;
    }
    for (size_t index = 0; index < entries.size(); ++index) rows[index] = rows[first[index]];
    return rows;
}

}  // namespace

std::vector<TaskPair> todoPairs(const TarvikState& state, const TaskShelf& shelf) {
    const std::vector<const PendingThread*> rows = listedRows(state);
    const RowTracks tracks(state, shelf);
    std::vector<TaskPair> pairs;
    pairs.reserve(state.todoEntries.size());
    for (const PendingThread* row : rows) {
        if (!row || !row->isOpen()) continue;
        pairs.push_back({tracks.heading(*row), RowRef::borrowing(*row)});
    }
    return pairs;
}

std::optional<TodoPairsChange> todoPairsChange(const TarvikState& state, const TaskShelf& shelf,
                                               const std::vector<TodoEntry>& earlierList,
                                               const std::vector<const TaskPair*>& earlierPairs) {
    // Beyond this many entries between the lists' unchanged ends, finding each row alone costs
    // more than the tables of a whole build.
    constexpr size_t lookupLimit = 16;
    const std::vector<TodoEntry>& list = state.todoEntries;
    const size_t shorter = std::min(list.size(), earlierList.size());
    size_t front = 0;
    while (front < shorter && list[front].threadID == earlierList[front].threadID) ++front;
    size_t back = 0;
    while (front + back < shorter && list[list.size() - 1 - back].threadID == earlierList[earlierList.size() - 1 - back].threadID) ++back;
    if (list.size() - front - back > lookupLimit || earlierList.size() - front - back > lookupLimit) return std::nullopt;

    // The earlier pair of each earlier entry, none where it had none: an id listed with no open
    // row has no pair at any of its places.
    std::vector<std::optional<size_t>> earlier(earlierList.size());
    for (size_t entry = 0, pair = 0; entry < earlierList.size(); ++entry) {
        if (pair < earlierPairs.size() && earlierPairs[pair]->thread->id == earlierList[entry].threadID) earlier[entry] = pair++;
    }
    const auto found = [&](size_t index) -> std::optional<TaskPair> {
        const Uuid& id = list[index].threadID;
        for (size_t old = front; old < earlierList.size() - back; ++old) {
            if (earlierList[old].threadID != id) continue;
            return earlier[old] ? std::optional<TaskPair>(*earlierPairs[*earlier[old]]) : std::nullopt;
        }
        const auto row = std::find_if(state.pendingThreads.begin(), state.pendingThreads.end(),
                                      [&id](const PendingThread& each) { return each.id == id; });
        if (row == state.pendingThreads.end() || !row->isOpen()) return std::nullopt;
        return TaskPair{rowHeading(*row, state, shelf), RowRef::borrowing(*row)};
    };
    TodoPairsChange change;
    for (size_t index = 0; index < front; ++index) change.front += earlier[index].has_value();
    for (size_t index = earlierList.size() - back; index < earlierList.size(); ++index) change.back += earlier[index].has_value();
    for (size_t index = front; index < list.size() - back; ++index) {
        if (std::optional<TaskPair> pair = found(index)) change.between.push_back(std::move(*pair));
    }
    return change;
}

std::optional<std::vector<TaskPair>> todoPairsAfter(const TarvikState& state, const TaskShelf& shelf,
                                                    const std::vector<TodoEntry>& earlierList,
                                                    std::vector<TaskPair> earlierPairs) {
    std::vector<const TaskPair*> earlier;
    earlier.reserve(earlierPairs.size());
    for (const TaskPair& pair : earlierPairs) earlier.push_back(&pair);
    std::optional<TodoPairsChange> change = todoPairsChange(state, shelf, earlierList, earlier);
    if (!change) return std::nullopt;
    std::vector<TaskPair> pairs;
    pairs.reserve(change->front + change->between.size() + change->back);
    const auto kept = [&](size_t from, size_t to) {
        for (size_t index = from; index < to; ++index) pairs.push_back(std::move(earlierPairs[index]));
    };
    kept(0, change->front);
    for (TaskPair& pair : change->between) pairs.push_back(std::move(pair));
    kept(earlierPairs.size() - change->back, earlierPairs.size());
    return pairs;
}

size_t todoCount(const TarvikState& state) {
    const std::vector<const PendingThread*> rows = listedRows(state);
    return static_cast<size_t>(std::count_if(rows.begin(), rows.end(), [](const PendingThread* row) { return row && row->isOpen(); }));
}

std::vector<RecentCandidate> recentCandidates(const TaskShelf& shelf, Date now) {
    const Date cutoff = now.addingSeconds(-recentsWindow);
    std::vector<RecentCandidate> found;
    for (const TaskTrack* track : shelf.allTracks()) {
        for (const RowRef& row : track->openItems) {
            if (row->lastObservedAt >= cutoff) found.push_back({track, row});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const RecentCandidate& a, const RecentCandidate& b) {
        if (a.row->lastObservedAt != b.row->lastObservedAt) return a.row->lastObservedAt > b.row->lastObservedAt;
        return a.row->id < b.row->id;
    });
    return found;
}

std::vector<TaskPair> homeRecentPairs(const std::vector<RecentCandidate>& candidates, const TodoMembership& listed) {
    std::vector<TaskPair> pairs;
    for (const RecentCandidate& candidate : candidates) {
        if (pairs.size() == recentsLimit) break;
        if (!listed.contains(candidate.row->id)) pairs.push_back({*candidate.track, candidate.row});
    }
    return pairs;
}

std::vector<TaskPair> homeRecentPairs(const TarvikState& state, const TaskShelf& shelf, Date now) {
    return homeRecentPairs(recentCandidates(shelf, now), TodoMembership(state.todoEntries));
}

}  // namespace TasksPresentation
}  // namespace tarvik
