// Agent connections, their rights, the agent activity log and the undo of one logged agent
// change, applied to the published state. The decisions belong to AgentAccess; this file saves
// what they change, and only when they change something.

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

#include "agents/agent_activity_log.hpp"
#include "agents/agent_task_view.hpp"
#include "model/row_action_manager.hpp"
#include "model/todo_list.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

namespace {

bool isOpenForAgents(const Uuid& id, const TarvikState& state) {
    return std::ranges::any_of(state.pendingThreads,
                               [&](const PendingThread& row) { return row.id == id && AgentTaskView::isOpen(row); });
}

bool isListed(const Uuid& id, const TarvikState& state) {
    return std::ranges::any_of(state.todoEntries, [&](const TodoEntry& entry) { return entry.threadID == id; });
}

std::optional<size_t> todoIndex(const Uuid& id, const TarvikState& state) {
    const auto found =
        std::ranges::find_if(state.todoEntries, [&](const TodoEntry& entry) { return entry.threadID == id; });
    if (found == state.todoEntries.end()) return std::nullopt;
    return static_cast<size_t>(found - state.todoEntries.begin());
}

}  // namespace

void AppViewModel::saveAgentConnectionsIfChanged(const std::optional<std::vector<AgentConnection>>& before) {
    if (state_.preferences.agentConnections == before) return;
    noteAgentBookkeeping();
}

void AppViewModel::noteAgentBookkeeping() {
    // A read storm would otherwise publish and save the whole state once per call on the main
    // thread; a change call's own save carries what waits.
    agentBookkeepingWaits_ = true;
    if (agentBookkeepingTimer_) return;
    if (!collaborators_.timer) return saveAgentBookkeeping();
    const std::weak_ptr<bool> alive = alive_;
    MainExecutor* main = &main_;
    agentBookkeepingTimer_ = collaborators_.timer->schedule(agentBookkeepingDelay, [this, alive, main] {
        main->post([this, alive] {
            if (alive.expired()) return;
            agentBookkeepingTimer_.reset();
            if (!shutDown_) saveAgentBookkeeping();
        });
    });
}

void AppViewModel::saveAgentBookkeeping() {
    if (!agentBookkeepingWaits_) return;
    publish(ViewModelField::state);
    // A failed save shows its own error; the callers' visits stay recorded in memory.
    persistWithoutWaiting();
}

void AppViewModel::recordAgentHello(const AgentAccess::Caller& caller, Date now) {
    assertOnMain();
    const auto before = state_.preferences.agentConnections;
    AgentAccess::recordHello(caller, state_, now);
    saveAgentConnectionsIfChanged(before);
}

AgentAccess::Decision AppViewModel::checkAgentCall(AgentTool tool, const AgentAccess::Caller& caller, Date now) {
    assertOnMain();
    const auto before = state_.preferences.agentConnections;
    AgentAccess::Decision decision = AgentAccess::check(tool, caller, state_, now);
    saveAgentConnectionsIfChanged(before);
    return decision;
}

std::optional<AgentConnection> AppViewModel::agentConnection(std::string_view identity) const {
    assertOnMain();
    const std::optional<size_t> index = AgentAccess::connectionIndex(identity, state_);
    if (!index) return std::nullopt;
    return (*state_.preferences.agentConnections)[*index];
}

void AppViewModel::recordAgentActivity(AgentActivityEntry entry) {
    assertOnMain();
    AgentActivityLog::record(std::move(entry), state_);
    noteAgentBookkeeping();
}

void AppViewModel::updateAgentConnection(std::string_view identity,
                                         const std::function<void(AgentConnection&)>& edit) {
    TarvikState changed = state_;
    AgentAccess::update(identity, changed, edit);
    if (changed.preferences.agentConnections == state_.preferences.agentConnections) return;
    // Rights the person could not save are put back, so what the pane shows is what holds
    // after a restart.
    editRows(std::move(changed), std::nullopt);
}

void AppViewModel::setAgentCanChangeTasks(std::string_view identity, bool value) {
    assertOnMain();
    updateAgentConnection(identity, [value](AgentConnection& connection) {
        connection.canChangeTasks = value;
        if (value) connection.noAccess = false;
    });
}

void AppViewModel::setAgentCanReadWorkLog(std::string_view identity, bool value) {
    assertOnMain();
    updateAgentConnection(identity, [value](AgentConnection& connection) {
        connection.canReadWorkLog = value;
        if (value) connection.noAccess = false;
    });
}

void AppViewModel::setAgentNoAccess(std::string_view identity, bool value) {
    assertOnMain();
    updateAgentConnection(identity, [value](AgentConnection& connection) { connection.noAccess = value; });
}

void AppViewModel::removeAgentConnection(std::string_view identity) {
    assertOnMain();
    TarvikState changed = state_;
    AgentAccess::remove(identity, changed);
    if (changed.preferences.agentConnections == state_.preferences.agentConnections) return;
    editRows(std::move(changed), std::nullopt);
}

bool AppViewModel::moveTodo(const Uuid& id, int64_t position) {
    assertOnMain();
    const std::optional<size_t> index = todoIndex(id, state_);
    if (!index) return false;
    if (position < 1 || position > static_cast<int64_t>(state_.todoEntries.size())) return false;
    // insertTodo counts places in the list before the row is taken out of it.
    const int64_t place = static_cast<int64_t>(*index) < position - 1 ? position : position - 1;
    insertTodo(id, place, maintenanceNow());
    const std::optional<size_t> after = todoIndex(id, state_);
    return after && static_cast<int64_t>(*after) + 1 == position;
}

bool AppViewModel::undoAgentActivity(const Uuid& id) {
    assertOnMain();
    const auto entry =
        std::ranges::find_if(std::as_const(state_.agentActivity), [&](const AgentActivityEntry& e) { return e.id == id; });
    if (entry == std::as_const(state_.agentActivity).end() || entry->undone || !entry->undo) return false;
    const AgentActivityUndo undo = *entry->undo;
    const Uuid rowID = undo.taskID();
    const bool open = isOpenForAgents(rowID, state_);
    const bool listed = isListed(rowID, state_);

    // Puts the row on the To-do list or takes it off; a failed save puts the state back.
    const auto setListed = [&](bool wanted) {
        TarvikState changed = state_;
        if (!TodoList::setMembership(rowID, wanted, changed, maintenanceNow())) return false;
        return editRows(std::move(changed), AnalyticsTodoChange::button);
    };

    const bool reversed = std::visit(
        [&]<typename Case>(const Case& value) {
            if constexpr (std::is_same_v<Case, AgentActivityUndo::RemoveFromTodo>) {
                return open && listed && setListed(false);
            } else if constexpr (std::is_same_v<Case, AgentActivityUndo::AddToTodo>) {
                return open && !listed && setListed(true);
            } else if constexpr (std::is_same_v<Case, AgentActivityUndo::PutBack>) {
                return putBackTask(rowID, maintenanceNow());
            } else if constexpr (std::is_same_v<Case, AgentActivityUndo::MarkDone>) {
                if (!open) return false;
                const TarvikState before = state_;
                TarvikState changed = RowActionManager{}.markDone({rowID}, state_, maintenanceNow());
                if (!editRows(std::move(changed), std::nullopt)) return false;
                celebrate();
                return RowActionManager{}.reversal(rowID, before, state_).has_value();
            } else if constexpr (std::is_same_v<Case, AgentActivityUndo::Move>) {
                return moveTodo(rowID, value.position);
            } else if constexpr (std::is_same_v<Case, AgentActivityUndo::Rename>) {
                return open && renameTypedTask(rowID, value.title);
            } else {
                static_assert(std::is_same_v<Case, AgentActivityUndo::Describe>);
                return open && editTypedDescription(rowID, value.description);
            }
        },
        undo.value);
    if (!reversed) return false;

    const AgentActivityList before = state_.agentActivity;
    AgentActivityLog::markUndone(id, state_);
    if (state_.agentActivity != before) {
        publish(ViewModelField::state);
        persist();
    }
    return true;
}

}  // namespace tarvik
