#include "presentation/tasks/task_sidebar.hpp"

#include <sstream>

#include "foundation/text.hpp"
#include "presentation/tasks/task_pages.hpp"

namespace tarvik {

std::string SidebarRename::key() const { return (kind == Kind::area ? "area:" : "track:") + id; }

std::optional<SidebarRename> SidebarRename::fromKey(std::string_view key) {
    if (key.starts_with("area:")) return area(std::string(key.substr(5)));
    if (key.starts_with("track:")) return track(std::string(key.substr(6)));
    return std::nullopt;
}

namespace TaskSidebar {
namespace {

std::string tintName(const TaskTrackTint& tint) { return tint.color ? std::string(rawValue(*tint.color)) : "neutral"; }

const WorkstreamMap::Workstream* workstream(const WorkstreamMap& map, std::string_view id) {
    for (const WorkstreamMap::Workstream& candidate : map.workstreams) {
        if (candidate.id == id) return &candidate;
    }
    return nullptr;
}

SidebarEntry trackEntry(const TaskTrack& track, const WorkstreamMap& map, bool samplesShown) {
    SidebarEntry entry{.kind = SidebarEntry::Kind::track,
                       .key = "track:" + track.id(),
                       .title = displayName(track),
                       .count = static_cast<int64_t>(track.openItems.size()),
                       .tint = tintName(track.tint),
                       .dimmed = samplesShown,
                       .selection = TasksSelection::track(track.id())};
    if (track.workstreamID && !samplesShown) {
        entry.rename = SidebarRename::track(*track.workstreamID);
        entry.fieldLabel = "Track name";
        const WorkstreamMap::Workstream* stream = workstream(map, *track.workstreamID);
        entry.hasOwnName = stream && stream->userName.has_value();
    }
    return entry;
}

}  // namespace

std::string selectionKey(const TasksSelection& selection) {
    if (const std::string* id = selection.trackID()) return "track:" + *id;
    if (std::holds_alternative<TasksSelection::Waiting>(selection.value)) return "waiting";
    if (std::holds_alternative<TasksSelection::Later>(selection.value)) return "later";
    if (std::holds_alternative<TasksSelection::Logbook>(selection.value)) return "logbook";
    return "home";
}

std::optional<TasksSelection> selectionFromKey(std::string_view key) {
    if (key == "home") return TasksSelection::home();
    if (key == "waiting") return TasksSelection::waiting();
    if (key == "later") return TasksSelection::later();
    if (key == "logbook") return TasksSelection::logbook();
    if (key.starts_with("track:")) return TasksSelection::track(std::string(key.substr(6)));
    return std::nullopt;
}

std::set<std::string> closedAreaIDs(std::string_view lines) {
    std::set<std::string> ids;
    size_t start = 0;
    while (start <= lines.size()) {
        const size_t end = std::min(lines.find('\n', start), lines.size());
        if (end > start) ids.emplace(lines.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

std::string closedAreaLines(const std::set<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) {
        if (!out.empty()) out += '\n';
        out += id;
    }
    return out;
}

std::string displayName(const TaskTrack& track) {
    if (std::holds_alternative<TaskTrack::Kind::AreaOther>(track.kind.value)) return "Other";
    return track.shortName.value_or(track.title);
}

int64_t homeCount(const TarvikState& shown) { return static_cast<int64_t>(TasksPresentation::todoCount(shown)); }

std::vector<SidebarEntry> entries(const TaskShelf& shelf, const TarvikState& shown, const WorkstreamMap& map,
                                  bool samplesShown, const std::set<std::string>& closedAreas) {
    std::vector<SidebarEntry> list;
    list.push_back({.kind = SidebarEntry::Kind::home,
                    .key = "home",
                    .title = "Home",
                    .count = homeCount(shown),
                    .symbol = "house",
                    .tint = "blue",
                    .selection = TasksSelection::home()});
    for (const TaskArea& area : shelf.areas) {
        const bool open = !closedAreas.contains(area.id);
        SidebarEntry header{.kind = SidebarEntry::Kind::areaHeader,
                            .key = "area:" + area.id,
                            .title = area.name,
                            .isOpen = open,
                            .rename = SidebarRename::area(area.id),
                            .fieldLabel = "Area name"};
        if (!open) header.count = static_cast<int64_t>(area.tracks.size() + (area.other ? 1 : 0));
        list.push_back(std::move(header));
        if (!open) continue;
        for (const TaskTrack& track : area.tracks) list.push_back(trackEntry(track, map, samplesShown));
        if (area.other) list.push_back(trackEntry(*area.other, map, samplesShown));
    }
    // The tracks in no area are a section of their own: headed "Tracks" alone, and set apart from
    // the last area by an untitled header when there are areas, so they do not read as its tracks.
    list.push_back({.kind = SidebarEntry::Kind::sectionHeader,
                    .key = "section:tracks",
                    .title = shelf.areas.empty() ? "Tracks" : ""});
    for (const TaskTrack& track : shelf.tracks) list.push_back(trackEntry(track, map, samplesShown));
    if (shelf.loose) list.push_back(trackEntry(*shelf.loose, map, samplesShown));
    list.push_back({.kind = SidebarEntry::Kind::sectionHeader, .key = "section:elsewhere", .title = "Elsewhere"});
    int64_t logged = 0;
    for (const WorkHistoryGroup& day : shelf.logbook) logged += static_cast<int64_t>(day.tracks.size() + day.threads.size());
    const struct {
        const char* key;
        const char* title;
        const char* symbol;
        int64_t count;
        TasksSelection selection;
    } shelves[] = {
        {"waiting", "Waiting", "hourglass", static_cast<int64_t>(shelf.itemCount(TaskItemState::waiting)), TasksSelection::waiting()},
        {"later", "Kept for later", "tray", static_cast<int64_t>(shelf.itemCount(TaskItemState::later)), TasksSelection::later()},
        {"logbook", "Logbook", "checkmark.circle", logged, TasksSelection::logbook()},
    };
    for (const auto& item : shelves) {
        list.push_back({.kind = SidebarEntry::Kind::shelf,
                        .key = item.key,
                        .title = item.title,
                        .count = item.count,
                        .symbol = item.symbol,
                        .selection = item.selection});
    }
    return list;
}

std::set<SidebarRename> shownRenameTargets(const TaskShelf& shelf, const std::set<std::string>& closedAreas) {
    std::set<std::string> hidden;
    std::set<SidebarRename> targets;
    for (const TaskArea& area : shelf.areas) {
        targets.insert(SidebarRename::area(area.id));
        if (!closedAreas.contains(area.id)) continue;
        for (const TaskTrack& track : area.tracks) hidden.insert(track.id());
        if (area.other) hidden.insert(area.other->id());
    }
    for (const TaskTrack* track : shelf.allTracks()) {
        if (track->workstreamID && !hidden.contains(track->id())) targets.insert(SidebarRename::track(*track->workstreamID));
    }
    return targets;
}

const TaskTrack* renamableTrack(const TasksSelection& selection, const TaskShelf& shelf, bool samplesShown) {
    if (samplesShown) return nullptr;
    const std::string* id = selection.trackID();
    if (!id) return nullptr;
    const TaskTrack* track = shelf.track(*id);
    if (!track || !track->workstreamID) return nullptr;
    return track;
}

NameEditEnd endNameEdit(std::string_view name, const std::string& typed, bool keepingOpen,
                        const std::function<bool(const std::string&)>& rename, const std::function<bool()>& clear) {
    const std::string trimmed = text::trimmingWhiteSpaceAndNewlines(typed);
    if (trimmed == name) return {};
    if (trimmed.empty()) {
        if (clear) return {.closes = true, .beeps = !clear()};
        return {};
    }
    if (rename(typed)) return {};
    return {.closes = !keepingOpen, .beeps = true};
}

}  // namespace TaskSidebar
}  // namespace tarvik
