// The eight change tools. Each checks what the agent may touch, builds the changed state with
// the task list's own rules, and hands it back with the row as agents will see it and the undo
// record; the bridge saves the change and its activity entry together, and a failed save puts
// everything back. An agent acts only on tasks it can see, and renames or describes only tasks
// the person typed.

#include <algorithm>

#include "agents/agent_task_view.hpp"
#include "foundation/text.hpp"
#include "model/row_action_manager.hpp"
#include "model/row_index.hpp"
#include "model/todo_list.hpp"
#include "taskpass/work_presentation_validator.hpp"
#include "viewmodel/agent_bridge.hpp"
#include "viewmodel/agent_bridge_arguments.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

namespace {

const char* const notChanged = "Tarvik could not make that change. Nothing was changed.";

using Refusal = AgentBridge::Refusal;

// With `rows` the index of the state's rows.
const PendingThread& openRow(const Uuid& id, const TarvikState& state, const RowIndex& rows) {
    if (const PendingThread* row = AgentTaskView::openRow(id, state, rows)) return *row;
    throw Refusal{"No open task has that id."};
}

bool listed(const Uuid& id, const TarvikState& state) {
    return std::any_of(state.todoEntries.begin(), state.todoEntries.end(),
                       [&](const TodoEntry& entry) { return entry.threadID == id; });
}

void requireTitle(const std::string& title) {
    if (!WorkPresentationValidator{}.validatedTitle(title)) throw Refusal{"The title must be a short line of text."};
}

// Counted in characters the person sees, on the text as sent.
void requireDescription(const std::string& description) {
    if (text::graphemeCount(description) > RowActionManager::maximumDescriptionCharacters) {
        throw Refusal{"The description must be 500 characters or fewer."};
    }
}

void requireTyped(const PendingThread& row) {
    if (!row.isTypedTask()) throw Refusal{"Only tasks you typed yourself can be renamed or described."};
}

TarvikState changedOrRefused(std::optional<TarvikState> changed) {
    if (!changed) throw Refusal{notChanged};
    return std::move(*changed);
}

// The row an agent will read once the change is saved; refused before anything is saved when
// the change would hide it.
AgentRow visibleRow(const Uuid& id, const TarvikState& changed, const RowIndex& rows) {
    std::optional<AgentRow> row = AgentTaskView::detail(id, changed, rows);
    if (!row) throw Refusal{"No task the agent can see has that id."};
    return std::move(*row);
}

}  // namespace

AgentBridge::Outcome AgentBridge::write(const Call& call) {
    namespace Arguments = AgentBridgeArguments;
    const TarvikState& state = model_.state();
    // Only read until the change is made: the changed state's rows are indexed after it.
    const RowIndex& rowsBefore = model_.keptRowIndex(state.pendingThreads);
    const Date at = now();
    const RowActionManager rows;
    Uuid id{};
    Outcome outcome;

    switch (call.tool) {
        case AgentTool::addTask: {
            const std::string title = Arguments::text(call.arguments, "title");
            const std::optional<std::string> description = Arguments::optionalText(call.arguments, "description");
            requireTitle(title);
            if (description) requireDescription(*description);
            std::optional<RowActionManager::AddedTypedTask> added = rows.addTypedTask(title, state, at);
            if (!added) throw Refusal{notChanged};
            id = added->id;
            // The task and its description are one change, so a retry never adds the task twice.
            outcome.changed = description ? changedOrRefused(rows.editTypedDescription(id, *description, added->state))
                                          : std::move(added->state);
            outcome.undo = AgentActivityUndo{AgentActivityUndo::RemoveFromTodo{id}};
            outcome.cause = AnalyticsTodoChange::button;
            break;
        }
        case AgentTool::markDone: {
            id = Arguments::id(call.arguments);
            openRow(id, state, rowsBefore);
            if (!listed(id, state)) throw Refusal{"That task is not on the to-do list. Add it with add_to_todo first."};
            TarvikState changed = rows.markDone({id}, state, at);
            TodoList::reconcile(changed, at);
            TodoList::nameCloser(call.caller.displayName, id, changed);
            if (!rows.reversal(id, state, changed)) throw Refusal{notChanged};
            outcome.changed = std::move(changed);
            outcome.undo = AgentActivityUndo{AgentActivityUndo::PutBack{id}};
            outcome.celebrates = true;
            break;
        }
        case AgentTool::putBack: {
            id = Arguments::id(call.arguments);
            const bool recentlyClosed =
                std::any_of(state.closedTodoEntries.begin(), state.closedTodoEntries.end(),
                            [&](const ClosedTodoEntry& entry) { return entry.threadID == id; });
            if (!recentlyClosed) throw Refusal{"No recently closed task has that id."};
            outcome.changed = changedOrRefused(rows.putBack(id, state, at));
            outcome.undo = AgentActivityUndo{AgentActivityUndo::MarkDone{id}};
            outcome.cause = AnalyticsTodoChange::button;
            break;
        }
        case AgentTool::addToTodo:
        case AgentTool::removeFromTodo: {
            id = Arguments::id(call.arguments);
            const bool adding = call.tool == AgentTool::addToTodo;
            const bool typed = openRow(id, state, rowsBefore).isTypedTask();
            if (adding && listed(id, state)) throw Refusal{"That task is already on the to-do list."};
            if (!adding && !listed(id, state)) throw Refusal{"That task is not on the to-do list."};
            TarvikState changed = state;
            if (!TodoList::setMembership(id, adding, changed, rowsBefore, at)) throw Refusal{notChanged};
            // Taking a typed task off the list closes it; the agent is named as its closer.
            if (!adding && typed) TodoList::nameCloser(call.caller.displayName, id, changed);
            outcome.changed = std::move(changed);
            if (adding) {
                outcome.undo = AgentActivityUndo{AgentActivityUndo::RemoveFromTodo{id}};
            } else if (typed) {
                outcome.undo = AgentActivityUndo{AgentActivityUndo::PutBack{id}};
            } else {
                outcome.undo = AgentActivityUndo{AgentActivityUndo::AddToTodo{id}};
            }
            outcome.cause = AnalyticsTodoChange::button;
            break;
        }
        case AgentTool::moveInTodo: {
            id = Arguments::id(call.arguments);
            const int64_t position = Arguments::integer(call.arguments, "position");
            const auto entry = std::find_if(state.todoEntries.begin(), state.todoEntries.end(),
                                            [&](const TodoEntry& listedEntry) { return listedEntry.threadID == id; });
            if (entry == state.todoEntries.end()) throw Refusal{"That task is not on the to-do list."};
            const auto count = static_cast<int64_t>(state.todoEntries.size());
            if (position < 1 || position > count) {
                throw Refusal{"The position must be from 1 to " + std::to_string(count) + "."};
            }
            const int64_t oldPosition = (entry - state.todoEntries.begin()) + 1;
            TarvikState changed = state;
            if (position != oldPosition) {
                // Counted in the list before the row is taken out.
                const int64_t index = oldPosition < position ? position : position - 1;
                if (!TodoList::insert(id, index, changed, at)) throw Refusal{notChanged};
                if (changed.todoEntries[static_cast<size_t>(position - 1)].threadID != id) throw Refusal{notChanged};
            }
            outcome.changed = std::move(changed);
            outcome.detail = std::to_string(position);
            outcome.undo = AgentActivityUndo{AgentActivityUndo::Move{id, oldPosition}};
            outcome.cause = AnalyticsTodoChange::drag;
            break;
        }
        case AgentTool::renameTask: {
            id = Arguments::id(call.arguments);
            const std::string title = Arguments::text(call.arguments, "title");
            const PendingThread& row = openRow(id, state, rowsBefore);
            requireTyped(row);
            const std::string oldTitle = row.title;
            requireTitle(title);
            outcome.changed = changedOrRefused(rows.renameTypedTask(id, title, state));
            outcome.detail = oldTitle;
            outcome.undo = AgentActivityUndo{AgentActivityUndo::Rename{id, oldTitle}};
            break;
        }
        case AgentTool::setDescription: {
            id = Arguments::id(call.arguments);
            const std::string description = Arguments::text(call.arguments, "description");
            requireTyped(openRow(id, state, rowsBefore));
            const std::optional<AgentRow> before = AgentTaskView::detail(id, state, rowsBefore);
            const std::string oldDescription = before ? before->description.value_or("") : "";
            requireDescription(description);
            outcome.changed = changedOrRefused(rows.editTypedDescription(id, description, state));
            outcome.undo = AgentActivityUndo{AgentActivityUndo::Describe{id, oldDescription}};
            break;
        }
        default: throw Refusal{"Tarvik could not answer: that tool changes nothing."};
    }

    // The index the save's maintenance then finds made, as the changed rows become the state's.
    const AgentRow row = visibleRow(id, *outcome.changed, model_.keptRowIndex(outcome.changed->pendingThreads));
    outcome.taskTitle = row.title;
    outcome.result = JsonEncoder().encode(row);
    return outcome;
}

}  // namespace tarvik
