#pragma once

// What each page of the task window lists: its sections, their entries (open rows with closed
// rows in their old places), the settled rows and the line that stands where a section has
// nothing. The views only lay these out.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "presentation/tasks/closed_rows.hpp"
#include "presentation/tasks/task_shelf.hpp"
#include "presentation/tasks/tasks_selection.hpp"

namespace tarvik {

// A done or stopped row of a track page or the logbook.
struct SettledRowEntry {
    RowRef thread{};
    std::optional<TaskTrack> track{};
    // The row's id; a view keys its list by it.
    Uuid id() const { return thread->id; }
    // "Done" for a resolved row, else "Stopped".
    std::string statusText() const;
    // The track's title under the row's title, only for a workstream track.
    std::optional<std::string> trackLine() const;
    bool operator==(const SettledRowEntry&) const = default;
};

struct TaskPageSection {
    std::string title{};
    // The key closed rows are kept under; none for sections that keep none.
    std::optional<std::string> name{};
    std::vector<RowEntry> entries{};
    std::vector<SettledRowEntry> settled{};
    // Completed tracks of a logbook day, by title.
    std::vector<std::string> completedTracks{};
    // Stands where the section lists nothing.
    std::optional<std::string> emptyLine{};
    bool operator==(const TaskPageSection&) const = default;
};

struct TaskPage {
    // The page's header on a track page.
    struct TrackHeader {
        std::string title{};
        std::string situation{};
        TaskTrackTint tint{};
        std::string progress{};
        bool operator==(const TrackHeader&) const = default;
    };
    std::optional<TrackHeader> header{};
    std::vector<TaskPageSection> sections{};
    // A track page without open rows: the line after its open sections, before its settled rows.
    std::optional<std::string> trailingLine{};
    bool operator==(const TaskPage&) const = default;
};

// One entry of the home page's "Recently closed" list.
struct RecentlyClosedEntry {
    RowRef thread{};
    TaskTrack track{};
    Date closedAt{};
    Uuid id() const { return thread->id; }

    // Done for a resolved row, stopped otherwise.
    bool isDone() const { return thread->status == ThreadStatus::resolved; }
    // The track's title in capitals, only for a workstream track.
    std::optional<std::string> trackLine() const;
    // "<title>, Done" or "<title>, Stopped".
    std::string accessibilityLabel() const;
    // "Put back <title>".
    std::string putBackLabel() const;
    // The closing time alone in the short time style, and its help text with the date.
    std::string closedTime(std::string_view timeZone = {}, std::string_view locale = {}) const;
    std::string closedTimeHelp(std::string_view timeZone = {}, std::string_view locale = {}) const;
    // When expanded: the presentation's summary (the context without one), then its background
    // when it has one.
    std::vector<std::string> detailLines() const;
    bool operator==(const RecentlyClosedEntry&) const = default;
};

// Which page the task window shows for the selection.
enum class TasksPageKind { home, firstRunHome, track, trackClosed, waiting, later, logbook };

namespace TaskPages {

// The fixed section names and titles.
std::string sectionName(TaskItemState state);
std::string sectionTitle(TaskItemState state);

// "3 open, not grouped into a track." for area and loose tracks; "Nothing tracked yet." or
// "2 of 7 closed." for workstream tracks.
std::string progressSentence(const TaskTrack& track);

// The track's page: header, its in-motion, waiting and kept-for-later sections (each only with
// entries), the line for a track without open rows, and at most 12 settled rows under "Logged".
TaskPage trackPage(const TaskTrack& track, const std::vector<ClosedRow>& closedRows);

// The waiting or kept-for-later rows across all tracks, with its empty line.
TaskPage crossTrackPage(const TaskShelf& shelf, TaskItemState state, const std::vector<ClosedRow>& closedRows);

// At most 14 days of the logbook, each titled with its date; "Logbook" with its empty line when
// nothing is closed. Day titles are written for `locale` in `timeZone` (the system's when empty).
TaskPage logbookPage(const TaskShelf& shelf, std::string_view timeZone = {}, std::string_view locale = {});

// The home page's "todo" entries: `pairs`, the To-do list's (see todoPairs), with the section's
// closed rows in their places.
std::vector<RowEntry> todoEntries(std::vector<TaskPair> pairs, const std::vector<ClosedRow>& closedRows);
// Makes `entries`, the todoEntries of an earlier state whose To-do list was `earlierList`, those
// of `state`, which holds the same rows (the very objects, at the same places), builds the same
// shelf and has the same `closedRows`. Answers how many entries it kept as they were at the
// front and at the back; none, with `entries` untouched, when the section merges closed rows or
// the lists differ in too many entries (build the entries whole then).
struct KeptEnds {
    size_t front = 0;
    size_t back = 0;
};
std::optional<KeptEnds> todoEntriesAfter(const TarvikState& state, const TaskShelf& shelf, const std::vector<TodoEntry>& earlierList,
                                         std::vector<RowEntry>& entries, const std::vector<ClosedRow>& closedRows);
// The home page's Recents column; `emptyLine` is shown when it lists nothing.
TaskPage recentsPage(const TarvikState& state, const TaskShelf& shelf, Date now,
                     const std::vector<ClosedRow>& closedRows, std::optional<std::string> emptyLine);
// The same of Recents' pairs (see homeRecentPairs).
TaskPage recentsPage(std::vector<TaskPair> recents, const std::vector<ClosedRow>& closedRows, std::optional<std::string> emptyLine);
// Closed To-do entries whose row still exists and is not on screen as a closed row, in list
// order, each with the track it is drawn with.
std::vector<RecentlyClosedEntry> recentlyClosed(const TarvikState& state, const TaskShelf& shelf,
                                                const std::vector<ClosedRow>& closedRows);

// The page of `selection` over the shelf of `shown`: a track page whose track is gone shows
// "Track closed"; home shows the first-run page while the guide shows for the shown state.
TasksPageKind pageKind(const TasksSelection& selection, const TaskShelf& shelf, const TarvikState& shown);
// The placeholder of a track page whose track has left the shelf.
inline constexpr const char* trackClosedTitle = "Track closed";
inline constexpr const char* trackClosedSymbol = "books.vertical";

// Where a row stands on the shown page: the first section holding it and its place there,
// closed rows counted; none on the logbook, on a track page whose track is gone, or when no
// section holds it. Home sections come from `state`.
struct Position {
    std::string section{};
    size_t index = 0;
    bool operator==(const Position&) const = default;
};
std::optional<Position> position(const Uuid& id, const TasksSelection& selection, const TarvikState& state,
                                 const TaskShelf& shelf, Date now, const std::vector<ClosedRow>& closedRows);

}  // namespace TaskPages
}  // namespace tarvik
