#include "task_row_builder.hpp"

#include "foundation/json.hpp"
#include "presentation/tasks/dates.hpp"
#include "presentation/tasks/tasks_copy.hpp"
#include "presentation/tasks/typed_task_ui.hpp"
#include "presentation/tasks/work_item_presentation.hpp"

namespace tarvik {

TaskRowValues taskRowValues(const PendingThread& row, const TaskTrack& track, const TaskRowExtras& inputs, Date now) {
    TaskRowValues values;
    values.id = row.id.text();
    values.title = row.title;
    values.isTypedTask = row.isTypedTask();
    values.summary = TypedTaskUI::preview(row, now);
    // A context of white space only is still a context: what was seen heads it.
    values.hasSeenWork = !row.context.empty() || (row.workPresentation && !row.workPresentation->summary.empty());
    values.hasBackground = row.workPresentation && row.workPresentation->background.has_value();
    if (values.hasBackground) values.background = *row.workPresentation->background;
    if (row.personEntry && row.personEntry->description) {
        values.hasDescription = true;
        values.description = *row.personEntry->description;
    }
    values.notSeenYet = values.isTypedTask && !row.personEntry->lastSeenAt;
    // The row's dates are the system zone's, found once: finding it reads the host's settings.
    const std::string zone = resolvedTimeZone(inputs.systemTimeZone);
    for (const EvidenceFact& fact : WorkItemPresentation::evidenceFacts(row, now, zone)) values.evidenceFacts.push_back({fact.label, fact.value});
    values.trackTitle = track.title;
    values.trackTint = track.tint.color ? std::string(rawValue(*track.tint.color)) : "neutral";
    values.trackIsWorkstream = track.kind.isTrack();
    values.showsTrack = inputs.showsTrack;
    values.hasOpenCapability = inputs.openTooltip.has_value();
    values.openTooltip = inputs.openTooltip.value_or("");
    values.isOpening = inputs.isOpening;
    values.openError = inputs.openError.value_or("");
    values.initiallyExpanded = inputs.initiallyExpanded;
    values.isOnTodoList = inputs.isOnTodoList;
    values.isSample = inputs.isSample;
    values.isCopied = inputs.isCopied;
    values.renameRequest = inputs.renameRequest;
    values.ageText = TasksCopy::relative(TypedTaskUI::date(row), now);
    values.ageTooltip = TypedTaskUI::ageTooltip(row, zone);
    values.sourceBundleIdentifier = row.sourceBundleIdentifier.value_or("");
    values.sourceApp = row.sourceApp.value_or("");
    if (row.destination) values.destinationURL = row.destination->url;
    return values;
}

TaskRowValues taskRowValues(const TaskRowInputs& inputs, std::string_view systemTimeZone) {
    TaskRowExtras extras{.showsTrack = inputs.showsTrack,
                         .isOpening = inputs.isOpening,
                         .openError = inputs.openError,
                         .initiallyExpanded = inputs.initiallyExpanded,
                         .isOnTodoList = inputs.isOnTodoList,
                         .isSample = inputs.isSample,
                         .isCopied = inputs.isCopied,
                         .renameRequest = inputs.renameRequest,
                         .systemTimeZone = systemTimeZone};
    if (inputs.openCapability) extras.openTooltip = inputs.openCapability->tooltip();
    return taskRowValues(*inputs.thread, inputs.track, extras, inputs.now);
}

}  // namespace tarvik
