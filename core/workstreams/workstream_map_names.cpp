#include "workstreams/workstream_map.hpp"

#include <algorithm>

#include "foundation/text.hpp"

namespace tarvik {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) { return text::caseFolded(a) == text::caseFolded(b); }

// The trimmed name when a person may give it, else nothing.
std::optional<std::string> acceptedName(std::string_view name) {
    std::string trimmed = text::trimmingWhiteSpaceAndNewlines(name);
    if (trimmed.empty() || text::graphemeCount(trimmed) > WorkstreamMap::maximumNameLength ||
        WorkstreamMap::isReserved(trimmed)) {
        return std::nullopt;
    }
    return trimmed;
}

}  // namespace

const std::vector<std::string>& WorkstreamMap::reservedNames() {
    static const std::vector<std::string> names{"Home",    "Tracks",         "Elsewhere", "Other",
                                                "Loose items", "Waiting",    "Kept for later", "Logbook",
                                                "To-do",   "To-do list",     "Recents"};
    return names;
}

bool WorkstreamMap::isReserved(std::string_view name) {
    for (const std::string& reserved : reservedNames()) {
        if (equalIgnoringCase(name, reserved)) return true;
    }
    return false;
}

const std::string& WorkstreamMap::sidebarName(const Workstream& workstream) {
    if (workstream.userName) return *workstream.userName;
    if (workstream.shortName) return *workstream.shortName;
    return workstream.title;
}

std::optional<WorkstreamMap> WorkstreamMap::renamingArea(std::string_view id, std::string_view name) const {
    if (!area(id)) return std::nullopt;
    std::optional<std::string> accepted = acceptedName(name);
    if (!accepted) return std::nullopt;
    for (const Area& other : areas) {
        if (other.id != id && equalIgnoringCase(other.name, *accepted)) return std::nullopt;
    }
    WorkstreamMap renamed = *this;
    for (Area& area : renamed.areas) {
        if (area.id != id) continue;
        area.name = std::move(*accepted);
        break;
    }
    return renamed;
}

std::optional<WorkstreamMap> WorkstreamMap::renamingWorkstream(std::string_view id, std::string_view name,
                                                               const std::set<std::string>& shown) const {
    const Workstream* named = workstream(id);
    if (!named) return std::nullopt;
    std::optional<std::string> accepted = acceptedName(name);
    if (!accepted) return std::nullopt;
    for (const Workstream& other : workstreams) {
        if (other.id == id || other.areaID != named->areaID || !shown.contains(other.id)) continue;
        if (equalIgnoringCase(sidebarName(other), *accepted)) return std::nullopt;
    }
    WorkstreamMap renamed = *this;
    for (Workstream& workstream : renamed.workstreams) {
        if (workstream.id != id) continue;
        workstream.userName = std::move(*accepted);
        break;
    }
    return renamed;
}

std::optional<WorkstreamMap> WorkstreamMap::clearingWorkstreamName(std::string_view id) const {
    if (!workstream(id)) return std::nullopt;
    WorkstreamMap cleared = *this;
    for (Workstream& workstream : cleared.workstreams) {
        if (workstream.id != id) continue;
        workstream.userName = std::nullopt;
        break;
    }
    return cleared;
}

WorkstreamMap WorkstreamMap::keepingRenames(const WorkstreamMap& earlier) const {
    WorkstreamMap kept = *this;
    for (Area& area : kept.areas) {
        if (const Area* before = earlier.area(area.id)) area.name = before->name;
    }
    for (Workstream& workstream : kept.workstreams) {
        if (const Workstream* before = earlier.workstream(workstream.id)) workstream.userName = before->userName;
    }

    // A new area the brain named like another area in other letter case (most often one the
    // person renamed) folds into that area.
    const std::vector<Area> added = kept.areas;
    for (const Area& area : added) {
        if (earlier.area(area.id)) continue;
        auto other = std::find_if(kept.areas.begin(), kept.areas.end(), [&](const Area& candidate) {
            return candidate.id != area.id && equalIgnoringCase(candidate.name, area.name);
        });
        if (other == kept.areas.end()) continue;
        const std::string target = other->id;
        for (Workstream& workstream : kept.workstreams) {
            if (workstream.areaID == area.id) workstream.areaID = target;
        }
        std::erase_if(kept.areas, [&](const Area& candidate) { return candidate.id == area.id; });
    }
    return kept;
}

}  // namespace tarvik
