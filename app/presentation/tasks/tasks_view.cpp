#include "presentation/tasks/tasks_view.hpp"

#include <algorithm>
#include <utility>

#include "presentation/tasks/sample_tasks.hpp"
#include "presentation/tasks/task_pages.hpp"
#include "presentation/tasks/tasks_copy.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

RowMenuItem item(RowMenuItem::Action action, std::string title, bool enabled = true, bool destructive = false) {
    return {action, std::move(title), enabled, destructive};
}

RowMenuItem divider() { return {}; }

}  // namespace

TasksView::TasksView(AppViewModel& model, Clipboard& clipboard, TasksSelection selection, Date now,
                     std::optional<Uuid> initiallyExpandedThreadID)
    : model_(model),
      clipboard_(clipboard),
      selection_(std::move(selection)),
      now_(now),
      initiallyExpandedThreadID_(initiallyExpandedThreadID),
      watchedRows_(model.state().pendingThreads),
      watchedBlocked_(model.state().preferences.blockedApplications) {
    model_.recordTasksPageShown(selection_.isHome(), model_.currentTime());
}

void TasksView::select(TasksSelection selection) {
    selection_ = std::move(selection);
    model_.recordTasksPageShown(selection_.isHome(), model_.currentTime());
    // Closed rows live only while one page stays shown.
    hoveredRowID_.reset();
    closedRows_.clear();
    todoInsertionIndex_.reset();
    todoDrag_.reset();
}

bool TasksView::samplesShown() const {
    return SampleTasks::isShown(model_.screenReadingHold(), model_.state().preferences);
}

const TarvikState& TasksView::shownState() { return tasksState(model_, now_, sampleTodoOrder_, sampleState_); }

TaskShelf TasksView::shelf() { return TasksPresentation::shelf(shownState(), now_, model_.timeZone()); }

int TasksView::renameRequest(const Uuid& id) const {
    const auto found = renameRequests_.find(id);
    return found == renameRequests_.end() ? 0 : found->second;
}

bool TasksView::isOnTodoList(const Uuid& id) const {
    const std::vector<TodoEntry>& entries = model_.state().todoEntries;
    return std::any_of(entries.begin(), entries.end(), [&id](const TodoEntry& entry) { return entry.threadID == id; });
}

TodoMembership TasksView::todoMembership() const { return TodoMembership(model_.state().todoEntries); }

TaskRowInputs TasksView::realRow(const RowRef& row, const TaskTrack& track, bool showsTrack) const {
    return realRow(row, track, showsTrack, todoMembership());
}

TaskRowInputs TasksView::realRow(const RowRef& row, const TaskTrack& track, bool showsTrack,
                                 const TodoMembership& listed) const {
    TaskRowInputs inputs{.thread = row, .track = track.heading(), .showsTrack = showsTrack, .now = now_};
    const Uuid& id = row->id;
    if (const auto found = model_.destinationCapabilities().find(id); found != model_.destinationCapabilities().end()) {
        inputs.openCapability = found->second;
    }
    inputs.isOpening = model_.openingDestinationThreadIDs().contains(id);
    if (const auto found = model_.destinationOpenErrors().find(id); found != model_.destinationOpenErrors().end()) {
        inputs.openError = found->second;
    }
    inputs.initiallyExpanded = initiallyExpandedThreadID_ == id;
    inputs.isOnTodoList = listed.contains(id);
    inputs.isCopied = copiedRowID_ == id;
    inputs.renameRequest = renameRequest(id);
    return inputs;
}

TaskRowInputs TasksView::sampleRow(const RowRef& row, const TaskTrack& track) const {
    return {.thread = row, .track = track.heading(), .now = now_, .isSample = true, .isCopied = copiedRowID_ == row->id};
}

std::vector<RowMenuItem> TasksView::rowMenu(const PendingThread& row, const TaskTrack* track) const {
    return rowMenu(row, track, todoMembership());
}

std::vector<RowMenuItem> TasksView::rowMenu(const PendingThread& row, const TaskTrack* track,
                                            const TodoMembership& listed) const {
    using Action = RowMenuItem::Action;
    std::vector<RowMenuItem> menu{item(Action::copy, "Copy")};
    if (row.isTypedTask()) menu.push_back(item(Action::rename, "Rename"));
    menu.push_back(divider());
    if (model_.destinationCapabilities().contains(row.id)) {
        menu.push_back(item(Action::open, "Open", !model_.openingDestinationThreadIDs().contains(row.id)));
        menu.push_back(divider());
    }
    const std::string* shownTrack = selection_.trackID();
    if (track && !(shownTrack && *shownTrack == track->id())) {
        menu.push_back(item(Action::showTrack, "Show " + track->title));
        menu.push_back(divider());
    }
    menu.push_back(item(Action::toggleTodo, listed.contains(row.id) ? "Remove from To-do list" : "Add to To-do list"));
    menu.push_back(divider());
    menu.push_back(item(Action::markDone, "Mark Done"));
    menu.push_back(item(Action::stopTracking, "Stop Tracking", true, true));
    return menu;
}

std::vector<RowMenuItem> TasksView::sampleRowMenu() const { return {item(RowMenuItem::Action::copy, "Copy")}; }

std::vector<RowMenuItem> TasksView::settledRowMenu(const std::optional<TaskTrack>& track) const {
    std::vector<RowMenuItem> menu{item(RowMenuItem::Action::copy, "Copy"), divider()};
    if (track) menu.push_back(item(RowMenuItem::Action::showTrack, "Show " + track->title));
    return menu;
}

bool TasksView::canDrag(const Uuid& id) const { return selection_.isHome() && !editingThreadIDs_.contains(id); }

std::optional<Uuid> TasksView::copyRow(const PendingThread& row) {
    if (!clipboard_.writeText(TasksCopy::cardText(row, now_))) return std::nullopt;
    if (const auto analytics = model_.analytics()) {
        analytics->record(AnalyticsEvent::SurfaceUsed{.surface = AnalyticsSurface::rowCopied});
    }
    copiedRowID_ = row.id;
    copyReceipt_ = Uuid::random();
    return copyReceipt_;
}

void TasksView::clearCopyMark(const Uuid& receipt) {
    if (receipt == copyReceipt_) copiedRowID_.reset();
}

std::optional<Uuid> TasksView::copyHoveredRow() {
    if (!hoveredRowID_) return std::nullopt;
    const TarvikState& state = shownState();
    const auto row = std::find_if(state.pendingThreads.begin(), state.pendingThreads.end(),
                                  [this](const PendingThread& candidate) { return candidate.id == *hoveredRowID_; });
    if (row == state.pendingThreads.end()) return std::nullopt;
    const PendingThread copied = *row;
    return copyRow(copied);
}

std::optional<TaskPages::Position> TasksView::shownPosition(const Uuid& id) {
    const TarvikState& shown = shownState();
    const TaskShelf shownShelf = TasksPresentation::shelf(shown, now_, model_.timeZone());
    return TaskPages::position(id, selection_, model_.state(), shownShelf, now_, closedRows_);
}

void TasksView::forgetClosedRows(const Uuid& id) {
    std::erase_if(closedRows_, [&id](const ClosedRow& row) { return row.id == id; });
}

void TasksView::toggleTodo(const PendingThread& row) {
    const Uuid id = row.id;
    const std::string title = row.title;
    const bool listed = isOnTodoList(id);
    const std::optional<TaskPages::Position> position = shownPosition(id);
    const std::optional<TodoListReversal> reversal = model_.setTodoMembership(id, !listed, model_.currentTime());
    if (!reversal) return;
    if (!listed) {
        forgetClosedRows(id);
        return;
    }
    if (hoveredRowID_ == id && position && position->section == "todo") hoveredRowID_.reset();
    if (selection_.isHome() && position && position->section == "todo") {
        closedRows_.push_back({.id = id,
                               .title = title,
                               .outcome = ClosedRow::Outcome::removed,
                               .section = position->section,
                               .index = position->index,
                               .reversal = *reversal});
    }
}

void TasksView::markDone(const PendingThread& row) { closeRow(row, ClosedRow::Outcome::done); }

void TasksView::stopTracking(const PendingThread& row) { closeRow(row, ClosedRow::Outcome::stopped); }

void TasksView::closeRow(const PendingThread& row, ClosedRow::Outcome outcome) {
    const Uuid id = row.id;
    const std::string title = row.title;
    const std::optional<TaskPages::Position> position = shownPosition(id);
    const Date now = model_.currentTime();
    const std::optional<RowActionReversal> reversal = outcome == ClosedRow::Outcome::done
                                                          ? model_.markThreadDone(id, now)
                                                          : model_.stopTrackingThread(id, now);
    if (!reversal) return;
    // The row leaves the list: Ctrl+C must not copy it from under a pointer that has not moved.
    if (hoveredRowID_ == id) hoveredRowID_.reset();
    if (!position) return;
    closedRows_.push_back({.id = id,
                           .title = title,
                           .outcome = outcome,
                           .section = position->section,
                           .index = position->index,
                           .reversal = *reversal});
}

void TasksView::undo(const Uuid& closedRowID) {
    const auto found = std::find_if(closedRows_.begin(), closedRows_.end(),
                                    [&closedRowID](const ClosedRow& row) { return row.id == closedRowID; });
    if (found == closedRows_.end()) return;
    bool undone = false;
    if (const auto* thread = std::get_if<RowActionReversal>(&found->reversal)) {
        undone = model_.undoRowAction(*thread, model_.currentTime());
    } else if (const auto* todo = std::get_if<TodoListReversal>(&found->reversal)) {
        undone = model_.undoTodoChange(*todo);
    } else {
        return;
    }
    // The view model may have changed the list meanwhile; find the row again.
    if (undone) {
        forgetClosedRows(closedRowID);
        return;
    }
    for (ClosedRow& row : closedRows_) {
        if (row.id != closedRowID) continue;
        row.undoRefused = true;
        break;
    }
}

bool TasksView::putBack(const Uuid& id) {
    if (!model_.putBackTask(id, model_.currentTime())) return false;
    forgetClosedRows(id);
    return true;
}

void TasksView::setHovered(const Uuid& id, bool hovering) {
    if (hovering) {
        hoveredRowID_ = id;
    } else if (hoveredRowID_ == id) {
        hoveredRowID_.reset();
    }
}

void TasksView::requestRename(const Uuid& id) { ++renameRequests_[id]; }

void TasksView::setEditing(const Uuid& id, bool editing) {
    if (editing) {
        editingThreadIDs_.insert(id);
    } else {
        editingThreadIDs_.erase(id);
    }
}

void TasksView::showTrack(const TaskTrack& track) { select(TasksSelection::track(track.id())); }

void TasksView::rowExpanded() {
    if (const auto analytics = model_.analytics()) {
        analytics->record(AnalyticsEvent::SurfaceUsed{.surface = AnalyticsSurface::rowExpanded});
    }
}

void TasksView::open(const Uuid& id) { model_.openDestination(id); }

bool TasksView::rename(const Uuid& id, const std::string& title) { return model_.renameTypedTask(id, title); }

bool TasksView::describe(const Uuid& id, const std::string& description) {
    return model_.editTypedDescription(id, description);
}

bool TasksView::requestAddTask() {
    if (samplesShown()) return false;
    if (!selection_.isHome()) select(TasksSelection::home());
    ++addFocusRequest_;
    return true;
}

void TasksView::appeared() {
    if (std::exchange(appeared_, true)) return;
    model_.refreshRowSources(true);
}

void TasksView::applicationActivated() { model_.refreshRowSources(false); }

void TasksView::checkRowSources() {
    const TarvikState& state = model_.state();
    const bool rowsChanged = !(state.pendingThreads == watchedRows_);
    const bool blockedChanged = state.preferences.blockedApplications != watchedBlocked_;
    if (!rowsChanged && !blockedChanged) return;
    if (rowsChanged) watchedRows_ = state.pendingThreads;
    if (blockedChanged) watchedBlocked_ = state.preferences.blockedApplications;
    model_.refreshRowSources(rowsChanged);
}

void TasksView::stateChanged(const TarvikState& before, const TarvikState& after) {
    if (!selection_.isHome() || samplesShown()) return;
    std::vector<ClosedRow> found = ClosedRow::tarvikClosures(before, after, closedRows_);
    closedRows_.insert(closedRows_.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

void TasksView::sampleListEnded() {
    sampleTodoOrder_.reset();
    todoInsertionIndex_.reset();
    todoDrag_.reset();
}

std::optional<int64_t> TasksView::todoInsertion(ViewPoint point) {
    std::vector<Uuid> ids;
    for (const TodoEntry& entry : shownState().todoEntries) ids.push_back(entry.threadID);
    return todoDragFrames_.insertion(point, ids);
}

void TasksView::updateTodoDrag(const Uuid& id, ViewRect source, ViewPoint location, ViewPoint translation) {
    if (!todoDrag_ || todoDrag_->id != id || todoDrag_->isLanding) todoDrag_ = TodoDragSession{.id = id, .source = source};
    todoDrag_->translation = translation;
    todoInsertionIndex_ = todoInsertion(location);
}

void TasksView::finishTodoDrag(const Uuid& id, ViewPoint location) {
    todoInsertionIndex_.reset();
    if (!todoDrag_ || todoDrag_->id != id) return;
    const ViewRect source = todoDrag_->source;
    const std::optional<int64_t> insertion = todoInsertion(location);
    std::vector<Uuid> ids;
    for (const TodoEntry& entry : shownState().todoEntries) ids.push_back(entry.threadID);
    std::optional<ViewPoint> target;
    if (insertion) target = todoDragFrames_.landing(id, *insertion, ids);
    if (!target) target = ViewPoint{source.x, source.y};
    if (insertion) {
        if (samplesShown()) {
            sampleTodoOrder_ = SampleTasks::todoOrder(id, *insertion, sampleTodoOrder_, now_);
        } else {
            model_.insertTodo(id, *insertion, model_.currentTime());
            forgetClosedRows(id);
        }
    }
    if (todoDrag_) {
        todoDrag_->translation = {target->x - source.x, target->y - source.y};
        todoDrag_->isLanding = true;
    }
}

void TasksView::todoLandingFinished(const Uuid& id) {
    if (todoDrag_ && todoDrag_->id == id && todoDrag_->isLanding) todoDrag_.reset();
}

void TasksView::cancelTodoDrag() {
    todoInsertionIndex_.reset();
    todoDrag_.reset();
}

}  // namespace tarvik
