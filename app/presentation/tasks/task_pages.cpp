#include "presentation/tasks/task_pages.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "foundation/calendar.hpp"
#include "foundation/text.hpp"
#include "onboarding/first_run_guide.hpp"
#include "presentation/tasks/dates.hpp"

namespace tarvik::TaskPages {
namespace {

constexpr size_t loggedLimit = 12;
constexpr size_t logbookDays = 14;
constexpr TaskItemState openStates[] = {TaskItemState::inMotion, TaskItemState::waiting, TaskItemState::later};

std::vector<TaskPair> paired(const std::vector<RowRef>& rows, const TaskTrack& track) {
    std::vector<TaskPair> pairs;
    pairs.reserve(rows.size());
    for (const RowRef& row : rows) pairs.push_back({track, row});
    return pairs;
}

std::vector<Uuid> idsOf(const std::vector<TaskPair>& pairs) {
    std::vector<Uuid> ids;
    ids.reserve(pairs.size());
    for (const TaskPair& pair : pairs) ids.push_back(pair.thread->id);
    return ids;
}

// The sections of the shown page with their rows, before closed rows are merged in.
std::optional<std::vector<std::pair<std::string, std::vector<TaskPair>>>> pageSections(
    const TasksSelection& selection, const TarvikState& state, const TaskShelf& shelf, Date now) {
    using Sections = std::vector<std::pair<std::string, std::vector<TaskPair>>>;
    if (selection.isHome()) {
        return Sections{{"todo", TasksPresentation::todoPairs(state, shelf)},
                        {"recents", TasksPresentation::homeRecentPairs(state, shelf, now)}};
    }
    if (std::holds_alternative<TasksSelection::Waiting>(selection.value)) {
        return Sections{{"waiting", shelf.items(TaskItemState::waiting)}};
    }
    if (std::holds_alternative<TasksSelection::Later>(selection.value)) {
        return Sections{{"later", shelf.items(TaskItemState::later)}};
    }
    if (const std::string* id = selection.trackID()) {
        const TaskTrack* track = shelf.track(*id);
        if (!track) return std::nullopt;
        Sections sections;
        for (const TaskItemState state : openStates) sections.push_back({sectionName(state), paired(track->items(state), *track)});
        return sections;
    }
    return std::nullopt;
}

}  // namespace

std::string sectionName(TaskItemState state) { return std::string(rawValue(state)); }

std::string sectionTitle(TaskItemState state) {
    switch (state) {
        case TaskItemState::inMotion: return "In motion";
        case TaskItemState::waiting: return "Waiting";
        case TaskItemState::later: return "Kept for later";
        case TaskItemState::logged: return "Logged";
        case TaskItemState::stopped: break;
    }
    return "Stopped";
}

std::string progressSentence(const TaskTrack& track) {
    if (!track.kind.isTrack()) return std::to_string(track.openItems.size()) + " open, not grouped into a track.";
    const size_t total = track.openItems.size() + track.settledItems.size();
    if (total == 0) return "Nothing tracked yet.";
    return std::to_string(track.settledItems.size()) + " of " + std::to_string(total) + " closed.";
}

TaskPage trackPage(const TaskTrack& track, const std::vector<ClosedRow>& closedRows) {
    TaskPage page;
    page.header = TaskPage::TrackHeader{track.title, track.situation, track.tint, progressSentence(track)};
    for (const TaskItemState state : openStates) {
        std::vector<RowEntry> entries = ClosedRows::entries(paired(track.items(state), track), sectionName(state), closedRows);
        if (entries.empty()) continue;
        page.sections.push_back({.title = sectionTitle(state), .name = sectionName(state), .entries = std::move(entries)});
    }
    if (track.openItems.empty()) {
        page.trailingLine = track.settledItems.empty() ? "Nothing tracked here yet."
                                                       : "Everything here is closed. Tarvik will add items as it sees them.";
    }
    if (!track.settledItems.empty()) {
        TaskPageSection logged{.title = "Logged"};
        const size_t count = std::min(track.settledItems.size(), loggedLimit);
        for (size_t i = 0; i < count; ++i) logged.settled.push_back({track.settledItems[i], std::nullopt});
        page.sections.push_back(std::move(logged));
    }
    return page;
}

TaskPage crossTrackPage(const TaskShelf& shelf, TaskItemState state, const std::vector<ClosedRow>& closedRows) {
    TaskPageSection section{.title = sectionTitle(state), .name = sectionName(state)};
    section.entries = ClosedRows::entries(shelf.items(state), sectionName(state), closedRows);
    if (section.entries.empty()) {
        section.emptyLine = state == TaskItemState::waiting ? "Nothing is waiting on anyone else."
                                                            : "Nothing is kept for later.";
    }
    return TaskPage{.sections = {std::move(section)}};
}

TaskPage logbookPage(const TaskShelf& shelf, std::string_view timeZone, std::string_view locale) {
    TaskPage page;
    if (shelf.logbook.empty()) {
        page.sections.push_back({.title = "Logbook", .emptyLine = "Closed work will collect here."});
        return page;
    }
    const std::string zone = resolvedTimeZone(timeZone);
    const size_t days = std::min(shelf.logbook.size(), logbookDays);
    for (size_t d = 0; d < days; ++d) {
        const WorkHistoryGroup& group = shelf.logbook[d];
        TaskPageSection section{.title = calendar::formatSkeleton(group.day, u"yMMMd", zone, locale)};
        for (const RowRef& row : group.threads) {
            const TaskTrack* track = shelf.track(row->id);
            section.settled.push_back({row, track ? std::optional<TaskTrack>(*track) : std::nullopt});
        }
        for (const Track& track : group.tracks) section.completedTracks.push_back(track.title);
        page.sections.push_back(std::move(section));
    }
    return page;
}

std::vector<RowEntry> todoEntries(std::vector<TaskPair> pairs, const std::vector<ClosedRow>& closedRows) {
    return ClosedRows::entries(std::move(pairs), "todo", closedRows);
}

std::optional<KeptEnds> todoEntriesAfter(const TarvikState& state, const TaskShelf& shelf, const std::vector<TodoEntry>& earlierList,
                                         std::vector<RowEntry>& entries, const std::vector<ClosedRow>& closedRows) {
    // Without closed rows in the section its entries are its pairs, one for one.
    if (std::any_of(closedRows.begin(), closedRows.end(), [](const ClosedRow& row) { return row.section == "todo"; })) return std::nullopt;
    std::vector<const TaskPair*> pairs;
    pairs.reserve(entries.size());
    for (const RowEntry& entry : entries) {
        const TaskPair* pair = entry.item();
        if (!pair) return std::nullopt;
        pairs.push_back(pair);
    }
    std::optional<TasksPresentation::TodoPairsChange> change = TasksPresentation::todoPairsChange(state, shelf, earlierList, pairs);
    if (!change) return std::nullopt;
    // The entries between take the places of those that left, so the entries at the back move
    // once, by the difference, rather than out and back in.
    const size_t left = entries.size() - change->front - change->back;
    const size_t replaced = std::min(left, change->between.size());
    const auto first = entries.begin() + static_cast<std::ptrdiff_t>(change->front);
    for (size_t index = 0; index < replaced; ++index) first[static_cast<std::ptrdiff_t>(index)] = {std::move(change->between[index])};
    const auto rest = first + static_cast<std::ptrdiff_t>(replaced);
    if (left > replaced) {
        entries.erase(rest, rest + static_cast<std::ptrdiff_t>(left - replaced));
    } else {
        std::vector<RowEntry> added;
        added.reserve(change->between.size() - replaced);
        for (size_t index = replaced; index < change->between.size(); ++index) added.push_back({std::move(change->between[index])});
        entries.insert(rest, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    }
    return KeptEnds{.front = change->front, .back = change->back};
}

TaskPage recentsPage(const TarvikState& state, const TaskShelf& shelf, Date now,
                     const std::vector<ClosedRow>& closedRows, std::optional<std::string> emptyLine) {
    return recentsPage(TasksPresentation::homeRecentPairs(state, shelf, now), closedRows, std::move(emptyLine));
}

TaskPage recentsPage(std::vector<TaskPair> recents, const std::vector<ClosedRow>& closedRows, std::optional<std::string> emptyLine) {
    TaskPageSection section{.title = "Recents", .name = "recents"};
    section.entries = ClosedRows::entries(std::move(recents), "recents", closedRows);
    if (section.entries.empty()) section.emptyLine = std::move(emptyLine);
    return TaskPage{.sections = {std::move(section)}};
}

std::vector<RecentlyClosedEntry> recentlyClosed(const TarvikState& state, const TaskShelf& shelf,
                                                const std::vector<ClosedRow>& closedRows) {
    std::unordered_set<Uuid> inPlace;
    for (const ClosedRow& row : closedRows) inPlace.insert(row.id);
    std::unordered_map<Uuid, const PendingThread*> rowsByID;
    for (const PendingThread& row : state.pendingThreads) rowsByID.try_emplace(row.id, &row);
    const TasksPresentation::RowTracks tracks(state, shelf);
    std::vector<RecentlyClosedEntry> out;
    for (const ClosedTodoEntry& entry : state.closedTodoEntries) {
        if (inPlace.contains(entry.threadID)) continue;
        const auto row = rowsByID.find(entry.threadID);
        if (row == rowsByID.end()) continue;
        out.push_back({RowRef::borrowing(*row->second), tracks(*row->second), entry.closedAt});
    }
    return out;
}

TasksPageKind pageKind(const TasksSelection& selection, const TaskShelf& shelf, const TarvikState& shown) {
    if (selection.isHome()) {
        return FirstRunGuide::showsGuide(shown.preferences, !shown.pendingThreads.empty()) ? TasksPageKind::firstRunHome
                                                                                          : TasksPageKind::home;
    }
    if (const std::string* id = selection.trackID()) {
        return shelf.track(*id) ? TasksPageKind::track : TasksPageKind::trackClosed;
    }
    if (std::holds_alternative<TasksSelection::Waiting>(selection.value)) return TasksPageKind::waiting;
    if (std::holds_alternative<TasksSelection::Later>(selection.value)) return TasksPageKind::later;
    return TasksPageKind::logbook;
}

std::optional<Position> position(const Uuid& id, const TasksSelection& selection, const TarvikState& state,
                                 const TaskShelf& shelf, Date now, const std::vector<ClosedRow>& closedRows) {
    const auto sections = pageSections(selection, state, shelf, now);
    if (!sections) return std::nullopt;
    for (const auto& [name, pairs] : *sections) {
        const std::vector<Uuid> ids = ClosedRows::mergedIDs(idsOf(pairs), name, closedRows);
        const auto found = std::find(ids.begin(), ids.end(), id);
        if (found != ids.end()) return Position{name, static_cast<size_t>(found - ids.begin())};
    }
    return std::nullopt;
}

}  // namespace tarvik::TaskPages

namespace tarvik {

std::string SettledRowEntry::statusText() const {
    return thread->status == ThreadStatus::resolved ? "Done" : "Stopped";
}

std::optional<std::string> RecentlyClosedEntry::trackLine() const {
    if (!track.kind.isTrack()) return std::nullopt;
    return text::uppercased(track.title);
}

std::string RecentlyClosedEntry::accessibilityLabel() const {
    return thread->title + ", " + (isDone() ? "Done" : "Stopped");
}

std::string RecentlyClosedEntry::putBackLabel() const { return "Put back " + thread->title; }

std::string RecentlyClosedEntry::closedTime(std::string_view timeZone, std::string_view locale) const {
    return calendar::formatSkeleton(closedAt, u"jmm", resolvedTimeZone(timeZone), locale);
}

std::string RecentlyClosedEntry::closedTimeHelp(std::string_view timeZone, std::string_view locale) const {
    return calendar::formatMediumDateShortTime(closedAt, resolvedTimeZone(timeZone), locale);
}

std::vector<std::string> RecentlyClosedEntry::detailLines() const {
    if (!thread->workPresentation) return {thread->context};
    std::vector<std::string> lines{thread->workPresentation->summary};
    if (thread->workPresentation->background) lines.push_back(*thread->workPresentation->background);
    return lines;
}

std::optional<std::string> SettledRowEntry::trackLine() const {
    if (!track || !track->kind.isTrack()) return std::nullopt;
    return track->title;
}

}  // namespace tarvik
