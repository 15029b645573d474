#pragma once

// The task list as the task window shows it: areas, the tracks inside and outside them, an
// area's rows in no track, the loose rows and the logbook. Never stored; rebuilt from the state
// on every redraw.
//
// Rows are borrowed from the state the shelf was built from (RowRef): that state must outlive
// the shelf, its tracks and every pair taken from it, and stay unchanged meanwhile.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "foundation/hashed_index_set.hpp"
#include "model/tarvik_state.hpp"
#include "presentation/tasks/row_ref.hpp"
#include "presentation/tasks/work_item_presentation.hpp"

namespace tarvik {

enum class TaskItemState { inMotion, waiting, later, logged, stopped };
TARVIK_ENUM_NAMES(TaskItemState, {TaskItemState::inMotion, "inMotion"}, {TaskItemState::waiting, "waiting"},
                  {TaskItemState::later, "later"}, {TaskItemState::logged, "logged"},
                  {TaskItemState::stopped, "stopped"});

// The colour of a track's dot: a stored track's own colour, or neutral (grey).
struct TaskTrackTint {
    std::optional<TrackColor> color{};
    static TaskTrackTint track(TrackColor color) { return {color}; }
    static TaskTrackTint neutral() { return {}; }
    bool isNeutral() const { return !color; }
    bool operator==(const TaskTrackTint&) const = default;
};

struct TaskTrack {
    struct Kind {
        // A stored workstream track.
        struct Track {
            Uuid id{};
            bool operator==(const Track&) const = default;
        };
        // The rows of one area that sit in no open track.
        struct AreaOther {
            std::string areaID{};
            bool operator==(const AreaOther&) const = default;
        };
        // Rows in no open track and no shown area.
        struct Loose {
            bool operator==(const Loose&) const = default;
        };
        std::variant<Track, AreaOther, Loose> value{Loose{}};
        bool isTrack() const { return std::holds_alternative<Track>(value); }
        bool operator==(const Kind&) const = default;
    };

    Kind kind{};
    std::string title{};
    // Set only on tracks shown inside an area.
    std::optional<std::string> shortName{};
    // Present only when the workstream is on the map.
    std::optional<std::string> workstreamID{};
    std::string situation{};
    std::vector<RowRef> openItems{};
    std::vector<RowRef> settledItems{};
    Date startedAt{};
    TaskTrackTint tint{};

    // "track-" and the upper-case UUID, "area-" and the area id, or "loose". The key of a track
    // page.
    std::string id() const;
    // The open items (inMotion, waiting, later) or settled items (logged, stopped) in that state.
    std::vector<RowRef> items(TaskItemState state) const;
    // This track as a row's heading: everything but its items, which a row never shows.
    TaskTrack heading() const;
    bool operator==(const TaskTrack&) const = default;
};

struct TaskArea {
    std::string id{};
    std::string name{};
    std::vector<TaskTrack> tracks{};
    std::optional<TaskTrack> other{};

    // The latest `lastObservedAt` among the open items of its tracks; none without open items.
    std::optional<Date> lastSeenAt() const;
    bool operator==(const TaskArea&) const = default;
};

// A row and the track it is listed under.
struct TaskPair {
    TaskTrack track{};
    RowRef thread{};
    bool operator==(const TaskPair&) const = default;
};

struct TaskShelf {
    std::vector<TaskTrack> tracks{};
    std::vector<TaskArea> areas{};
    std::optional<TaskTrack> loose{};
    std::vector<WorkHistoryGroup> logbook{};

    // The sidebar's order: each area's tracks then its other track, the top-level tracks, loose.
    std::vector<const TaskTrack*> allTracks() const;
    // The first track of allTracks with the id; null when none. Points into this shelf.
    const TaskTrack* track(std::string_view id) const;
    // The first track of allTracks holding the row among its open, else its settled items.
    const TaskTrack* track(const Uuid& rowID) const;
    // Each open item in `state`, paired with its track, in allTracks order. Never any closed row.
    std::vector<TaskPair> items(TaskItemState state) const;
    // How many items() answers, without pairing each with a copy of its track.
    size_t itemCount(TaskItemState state) const;
    bool operator==(const TaskShelf&) const = default;
};

// The rows on the To-do list, each looked up in constant time: a page's rows are built against
// one made for the page, rather than each searching the list. One block, not a node an id: made
// at every publish of a long list.
class TodoMembership {
public:
    TodoMembership() = default;
    explicit TodoMembership(const std::vector<TodoEntry>& entries);
    bool contains(const Uuid& id) const;
    // How many distinct rows the list holds.
    size_t size() const { return ids_.size(); }

private:
    std::vector<Uuid> ids_;
    HashedIndexSet slots_;
};

// The shelf of a state, kept across changes that cannot alter it. A state whose rows (same ids,
// in the same order) agree on all the shelf is built from (open or closed, presentation state
// and placement, typed task, area, dates, the listed rows it places as current work, the tracks,
// the workstream map, the clock and the time zone) builds this very shelf: a row put on or
// taken off the To-do list that is already placed as current work keeps it; a change of a row's own text (title, summary,
// description) keeps it, and the shelf's rows read the new text. A shelf borrows its rows where
// they stand in the state: a row now kept elsewhere (a state's row changed while a copy of the
// state shared it) is borrowed from its new place.
class KeptShelf {
public:
    // The shelf of `state`: the kept one when `state` builds the same, else built afresh. It
    // borrows from `state`, which must stay alive and unchanged while the shelf is used.
    const TaskShelf& of(const TarvikState& state, Date now, std::string_view timeZone = {});
    // Whether the last call answered the shelf of the call before it.
    bool kept() const { return kept_; }
    // Whether the kept shelf now borrows some rows from new places: what else borrowed rows from
    // the shelf before must take them from it again.
    bool rowsMoved() const { return rowsMoved_; }

private:
    // What the shelf reads of one row, and where the row stands.
    struct RowShape {
        const PendingThread* place = nullptr;
        Uuid id{};
        ThreadStatus status{};
        bool typed = false;
        bool presented = false;
        WorkState workState{};
        WorkPlacement placement{};
        std::optional<std::string> areaID{};
        Date detectedAt{};
        Date lastObservedAt{};
    };
    static RowShape shape(const PendingThread& row);
    static bool sameShape(const RowShape& kept, const PendingThread& row);
    // Whether the kept shelf stands for `state`; `moved` gets the rows now kept elsewhere, by
    // their old place.
    void borrowMoved(const std::unordered_map<const PendingThread*, const PendingThread*>& moved);
    bool builds(const TarvikState& state, Date now, const std::string& zone,
                std::unordered_map<const PendingThread*, const PendingThread*>& moved) const;

    std::optional<TaskShelf> shelf_;
    std::vector<RowShape> rows_;
    // The rows last found to build the shelf, shared with that state: a row still shared with
    // it is unchanged, as a write gives the writer a row of its own.
    RowList seen_;
    std::vector<Uuid> todo_;
    std::vector<Track> tracks_;
    WorkstreamMap map_;
    // The listed rows the shelf places as current work, as they were when it was built (shared
    // with that state, not copied): a kept shelf must still be made from the same rows.
    RowList copied_;
    // The places of the rows the shelf copies when listed, which hold while every row keeps its
    // shape: a change of the list looks up only these.
    std::vector<size_t> copyable_;
    Date now_{};
    std::string zone_;
    bool kept_ = false;
    bool rowsMoved_ = false;
};

namespace TasksPresentation {

// A row is open work on the list when it has a presentation or is a typed task.
bool isVisibleOpenRow(const PendingThread& row);

// logged/stopped for closed rows; for open rows with a presentation waiting, else later by
// placement, else inMotion; without one, inMotion for a typed task, else later.
TaskItemState itemState(const PendingThread& row);

// The shelf of `state`; `now` only dates an empty area-other or loose track. The logbook's days
// are those of `timeZone` (the system's when empty).
TaskShelf shelf(const TarvikState& state, Date now, std::string_view timeZone = {});

// The track a row is drawn with: the shelf's first track holding it; else a copy of the first
// stored track listing it, with the row as its only settled item; else a loose track with the
// row as its only open item. `shelf` must be built from `state`.
TaskTrack rowTrack(const PendingThread& row, const TarvikState& state, const TaskShelf& shelf);

// rowTrack for many rows of one state and shelf, each found without walking the shelf again.
// Both must outlive it.
class RowTracks {
public:
    RowTracks(const TarvikState& state, const TaskShelf& shelf);
    TaskTrack operator()(const PendingThread& row) const;
    // The same track's own values without its items: what a row listed under it draws. A list of
    // any length then holds no copy of its tracks' item lists per row.
    TaskTrack heading(const PendingThread& row) const;

private:
    const TarvikState& state_;
    // The first shelf track holding each row, and the first stored track listing it.
    std::unordered_map<Uuid, const TaskTrack*> onShelf_;
    std::unordered_map<Uuid, const Track*> stored_;
};

// The person's To-do list as rows (as stored) with their tracks' headings (see RowTracks); missing
// and closed rows left out.
std::vector<TaskPair> todoPairs(const TarvikState& state, const TaskShelf& shelf);
// todoPairs of `state` from `earlierPairs`, the todoPairs of an earlier state whose To-do list was
// `earlierList`: that state held the same rows (the very objects, at the same places) and built
// the same shelf. Only the entries between the lists' unchanged ends are looked up, each alone;
// none when they are too many for that (build the pairs whole then).
std::optional<std::vector<TaskPair>> todoPairsAfter(const TarvikState& state, const TaskShelf& shelf,
                                                    const std::vector<TodoEntry>& earlierList,
                                                    std::vector<TaskPair> earlierPairs);
// The same change told as what it makes of `earlierPairs` (pointers to them, which must stay
// alive): its first `front` and last `back` pairs stay, and `between` replaces those between.
struct TodoPairsChange {
    size_t front = 0;
    size_t back = 0;
    std::vector<TaskPair> between{};
};
std::optional<TodoPairsChange> todoPairsChange(const TarvikState& state, const TaskShelf& shelf,
                                               const std::vector<TodoEntry>& earlierList,
                                               const std::vector<const TaskPair*>& earlierPairs);
// How many todoPairs answers, without finding the tracks.
size_t todoCount(const TarvikState& state);

// A row seen this long before now is still recent.
inline constexpr double recentsWindow = 259'200;
inline constexpr size_t recentsLimit = 10;

// Open items of the shelf seen in the last three days and not on the To-do list, latest first,
// equal times by id, at most ten. A row two tracks list comes once per track.
std::vector<TaskPair> homeRecentPairs(const TarvikState& state, const TaskShelf& shelf, Date now);
// The same in two steps: the shelf's open items seen in the last three days in that order, listed
// or not, which a change of the To-do list alone leaves as they are; then the first ten of them
// that `listed` leaves out. The candidates borrow the shelf's tracks and rows.
struct RecentCandidate {
    const TaskTrack* track = nullptr;
    RowRef row{};
};
std::vector<RecentCandidate> recentCandidates(const TaskShelf& shelf, Date now);
std::vector<TaskPair> homeRecentPairs(const std::vector<RecentCandidate>& candidates, const TodoMembership& listed);

}  // namespace TasksPresentation
}  // namespace tarvik
