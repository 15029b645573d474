#include "presentation/tasks/tasks_copy.hpp"

#include <cmath>

#include "foundation/text.hpp"

namespace tarvik::TasksCopy {

std::string relative(Date date, Date now) {
    const double age = now.secondsSince(date);
    if (age < 60) return "now";
    if (age < 3600) return std::to_string(static_cast<int64_t>(age / 60)) + "m";
    if (age < 86400) return std::to_string(static_cast<int64_t>(age / 3600)) + "h";
    const int64_t days = static_cast<int64_t>(age / 86400);
    if (days < 14) return std::to_string(days) + "d";
    return std::to_string(days / 7) + "w";
}

std::string parts(const std::vector<std::optional<std::string>>& texts) {
    std::string out;
    for (const std::optional<std::string>& text : texts) {
        if (!text) continue;
        const std::string trimmed = text::trimmingWhiteSpaceAndNewlines(*text);
        if (trimmed.empty()) continue;
        if (!out.empty()) out += "\n\n";
        out += trimmed;
    }
    return out;
}

std::string cardText(const PendingThread& row, Date now) {
    if (!row.isOpen()) return parts({row.title, row.status == ThreadStatus::resolved ? "Done" : "Stopped"});
    std::optional<std::string> description;
    if (row.isTypedTask()) description = row.personEntry->description;
    std::optional<std::string> background;
    if (row.workPresentation) background = row.workPresentation->background;
    std::optional<std::string> address;
    if (row.destination) address = row.destination->url;
    return parts({row.title, description, row.summaryText(now), background, address});
}

Route route(const std::optional<Uuid>& hoveredID, bool hasTextSelection) {
    if (hasTextSelection) return Route::selection;
    return hoveredID ? Route::row : Route::none;
}

std::string subtitle(const TasksSelection& selection, const TaskShelf& shelf) {
    if (std::holds_alternative<TasksSelection::Waiting>(selection.value)) {
        return std::to_string(shelf.items(TaskItemState::waiting).size()) + " waiting on someone else";
    }
    if (std::holds_alternative<TasksSelection::Later>(selection.value)) {
        return std::to_string(shelf.items(TaskItemState::later).size()) + " kept for later";
    }
    if (std::holds_alternative<TasksSelection::Logbook>(selection.value)) return "Closed work";
    if (const std::string* id = selection.trackID()) {
        const TaskTrack* track = shelf.track(*id);
        if (!track) return "";
        return track->title + " \u00B7 " + std::to_string(track->openItems.size()) + " open";
    }
    return "";
}

}  // namespace tarvik::TasksCopy
