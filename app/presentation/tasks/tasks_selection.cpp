#include "presentation/tasks/tasks_selection.hpp"

#include <array>
#include <string_view>

namespace tarvik {
namespace {

constexpr std::array<std::string_view, 5> caseNames = {"home", "track", "waiting", "later", "logbook"};

}  // namespace

const std::string* TasksSelection::trackID() const {
    const auto* track = std::get_if<Track>(&value);
    return track ? &track->id : nullptr;
}

Json TasksSelection::encode() const {
    Json inner = Json::object();
    if (const std::string* id = trackID()) inner["_0"] = *id;
    return Json::object({{std::string(caseNames[value.index()]), std::move(inner)}});
}

TasksSelection TasksSelection::decode(const JsonReader& reader) {
    reader.expectObject();
    size_t found = caseNames.size();
    int names = 0;
    for (size_t i = 0; i < caseNames.size(); ++i) {
        if (!reader.contains(caseNames[i])) continue;
        found = i;
        ++names;
    }
    // Exactly one key names a case. Members that name none, and members beside the track's id,
    // are passed over rather than failed: a page saved by a build that adds to the form still
    // reads, and only a value that names no page, or two, or holds no object fails.
    if (names != 1) reader.fail("Invalid number of keys found, expected one.");
    const JsonReader inner = reader.at(caseNames[found]);
    inner.expectObject();
    switch (found) {
        case 0: return home();
        case 1: return track(inner.decode<std::string>("_0"));
        case 2: return waiting();
        case 3: return later();
        default: return logbook();
    }
}

}  // namespace tarvik
