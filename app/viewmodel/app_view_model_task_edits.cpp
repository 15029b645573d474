// The person's own edits of the task list. Each computes the changed state with the model's
// rules, saves it, and puts the previous state (or, for an edit of one row, that row) back when
// the save fails.

#include <set>
#include <utility>

#include "model/row_action_manager.hpp"
#include "model/todo_list.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

bool AppViewModel::editRows(std::optional<TarvikState> changed, std::optional<AnalyticsTodoChange> cause) {
    if (!changed) return false;
    if (cause) pendingTodoChange_ = cause;
    // The state before the edit, kept without a copy for putting back.
    TarvikState remembered = std::exchange(state_, std::move(*changed));
    publish(ViewModelField::state);
    return saveEdit(std::move(remembered), cause.has_value());
}

bool AppViewModel::editRow(std::optional<PendingThread> before) {
    if (!before) return false;
    publish(ViewModelField::state);
    // Only the row is remembered: a copy of a large state would cost the main thread more than
    // the edit.
    return saveEdit(std::move(*before), false);
}

std::optional<Uuid> AppViewModel::addTypedTask(const std::string& title, Date now) {
    assertOnMain();
    if (SampleTasks::isShown(screenReadingHold(), state_.preferences)) return std::nullopt;
    std::optional<RowActionManager::AddedTypedTask> added = RowActionManager{}.addTypedTask(title, state_, now);
    if (!added) return std::nullopt;
    const Uuid id = added->id;
    if (!editRows(std::move(added->state), AnalyticsTodoChange::button)) return std::nullopt;
    return id;
}

bool AppViewModel::editTypedDescription(const Uuid& id, const std::string& description) {
    assertOnMain();
    return editRow(RowActionManager{}.editTypedDescriptionInPlace(id, description, state_));
}

bool AppViewModel::renameTypedTask(const Uuid& id, const std::string& title) {
    assertOnMain();
    return editRow(RowActionManager{}.renameTypedTaskInPlace(id, title, state_));
}

bool AppViewModel::putBackTask(const Uuid& id, Date now) {
    assertOnMain();
    return editRows(RowActionManager{}.putBack(id, state_, now), AnalyticsTodoChange::button);
}

bool AppViewModel::undoRowAction(const RowActionReversal& reversal, Date now) {
    assertOnMain();
    return editRows(RowActionManager{}.reversing(reversal, state_, now), AnalyticsTodoChange::undo);
}

void AppViewModel::insertTodo(const Uuid& id, int64_t position, Date now) {
    assertOnMain();
    TarvikState changed = state_;
    if (!TodoList::insert(id, position, changed, now)) return;
    editRows(std::move(changed), AnalyticsTodoChange::drag);
}

bool AppViewModel::undoTodoChange(const TodoListReversal& reversal) {
    assertOnMain();
    TarvikState changed = state_;
    if (!TodoList::reverse(reversal, changed, maintenanceNow())) return false;
    return editRows(std::move(changed), AnalyticsTodoChange::undo);
}

std::optional<RowActionReversal> AppViewModel::stopTrackingThread(const Uuid& id, Date now) {
    assertOnMain();
    const TarvikState remembered = state_;
    if (!editRows(RowActionManager{}.stopTracking({id}, state_, now), std::nullopt)) return std::nullopt;
    return RowActionManager{}.reversal(id, remembered, state_);
}

std::optional<RowActionReversal> AppViewModel::markThreadDone(const Uuid& id, Date now) {
    assertOnMain();
    const TarvikState remembered = state_;
    if (!editRows(RowActionManager{}.markDone({id}, state_, now), std::nullopt)) return std::nullopt;
    celebrate();
    return RowActionManager{}.reversal(id, remembered, state_);
}

std::optional<TodoListReversal> AppViewModel::setTodoMembership(const Uuid& id, bool listed, Date now) {
    assertOnMain();
    TarvikState changed = state_;
    std::optional<TodoListReversal> reversal = TodoList::setMembership(id, listed, changed, now);
    if (!reversal || !editRows(std::move(changed), AnalyticsTodoChange::button)) return std::nullopt;
    return reversal;
}

bool AppViewModel::renameArea(const std::string& id, const std::string& name) {
    assertOnMain();
    const std::optional<WorkstreamMap> renamed = state_.workstreamMap.renamingArea(id, name);
    return renamed && saveWorkstreamMap(*renamed);
}

bool AppViewModel::renameTrack(const std::string& workstreamID, const std::string& name) {
    assertOnMain();
    std::set<std::string> shown;
    for (const Track& track : state_.tracks) {
        if (track.status == TrackStatus::open && track.workstreamID) shown.insert(*track.workstreamID);
    }
    const std::optional<WorkstreamMap> renamed = state_.workstreamMap.renamingWorkstream(workstreamID, name, shown);
    return renamed && saveWorkstreamMap(*renamed);
}

bool AppViewModel::saveWorkstreamMap(const WorkstreamMap& map) {
    assertOnMain();
    if (map == state_.workstreamMap) return true;
    TarvikState changed = state_;
    changed.workstreamMap = map;
    return editRows(std::move(changed), std::nullopt);
}

void AppViewModel::celebrate() {
    assertOnMain();
    setMood(PetMood::celebrating);
    std::weak_ptr<bool> alive = alive_;
    MainExecutor* main = &main_;
    collaborators_.timer->schedule(4, [alive, main, this] {
        main->post([alive, this] {
            const std::shared_ptr<bool> living = alive.lock();
            if (!living || !*living) return;
            if (mood_ == PetMood::celebrating) setMood(PetMood::content);
        });
    });
}

}  // namespace tarvik
