#pragma once

// The task window's sidebar as a list of entries: Home, one section per area with its tracks,
// the tracks in no area, and the Waiting, Kept for later and Logbook shelves, each with its
// count; which names can be edited in place and what an edit of a name does.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/workstream_map.hpp"
#include "presentation/tasks/task_shelf.hpp"
#include "presentation/tasks/tasks_selection.hpp"

namespace tarvik {

// The sidebar name being edited: an area by its id, or a track by its workstream id.
struct SidebarRename {
    enum class Kind { area, track };
    Kind kind = Kind::area;
    std::string id{};
    static SidebarRename area(std::string id) { return {Kind::area, std::move(id)}; }
    static SidebarRename track(std::string id) { return {Kind::track, std::move(id)}; }
    // "area:<id>" or "track:<id>", the form the views pass it in.
    std::string key() const;
    static std::optional<SidebarRename> fromKey(std::string_view key);
    auto operator<=>(const SidebarRename&) const = default;
};

struct SidebarEntry {
    enum class Kind { home, sectionHeader, areaHeader, track, shelf };
    Kind kind = Kind::home;
    // Unique within the list.
    std::string key{};
    std::string title{};
    // A badge; none on section headers and on open areas.
    std::optional<int64_t> count{};
    // The symbol of Home and the shelves.
    std::string symbol{};
    // A track's dot colour ("blue" … "purple", "neutral").
    std::string tint{};
    // Dimmed dot and name while the examples show.
    bool dimmed = false;
    // The page the entry selects; none on headers.
    std::optional<TasksSelection> selection{};
    // An area's disclosure.
    bool isOpen = true;
    // The name can be edited in place (areas, and workstream tracks outside the examples).
    std::optional<SidebarRename> rename{};
    // "Area name" or "Track name".
    std::string fieldLabel{};
    // A track named by the person, which "Use Tarvik's Name" gives back its written name.
    bool hasOwnName = false;
    bool operator==(const SidebarEntry&) const = default;
};

namespace TaskSidebar {

// A page in the form the views pass it in: "home", "waiting", "later", "logbook" or
// "track:<track id>"; none for any other text.
std::string selectionKey(const TasksSelection& selection);
std::optional<TasksSelection> selectionFromKey(std::string_view key);

// The user-defaults key of the collapsed areas, and their stored form: ids sorted in plain text
// order, joined by line feeds.
inline constexpr const char* closedAreasKey = "tasksSidebarClosedAreas";
std::set<std::string> closedAreaIDs(std::string_view lines);
std::string closedAreaLines(const std::set<std::string>& ids);

// "Other" for an area's other track, else the short name or the title.
std::string displayName(const TaskTrack& track);

// The sidebar over `shelf`, built from `shown` (the state on screen). `map` is the saved map the
// person's own names live in.
std::vector<SidebarEntry> entries(const TaskShelf& shelf, const TarvikState& shown, const WorkstreamMap& map,
                                  bool samplesShown, const std::set<std::string>& closedAreas);
// Home's count in entries: the open rows of the To-do list of `shown`. It is all of the sidebar
// that list decides, so a change of the list alone changes only this.
int64_t homeCount(const TarvikState& shown);

// The names the sidebar shows and could edit: every area, and the workstream tracks not hidden
// in a collapsed area.
std::set<SidebarRename> shownRenameTargets(const TaskShelf& shelf, const std::set<std::string>& closedAreas);

// The workstream track a rename from the keyboard or a double-click on `selection` refers to.
const TaskTrack* renamableTrack(const TasksSelection& selection, const TaskShelf& shelf, bool samplesShown);

// What ending an edit of a sidebar name does: close the editor (or keep it open after a refused
// Return) and whether to sound the alert. `rename` and `clear` are called only when the edit
// asks for them; `clear` is absent where a name cannot be cleared.
struct NameEditEnd {
    bool closes = true;
    bool beeps = false;
    bool operator==(const NameEditEnd&) const = default;
};
NameEditEnd endNameEdit(std::string_view name, const std::string& text, bool keepingOpen,
                        const std::function<bool(const std::string&)>& rename, const std::function<bool()>& clear);

}  // namespace TaskSidebar
}  // namespace tarvik
