// The six read tools, answered from one copy of the view model's state (or, for the work log,
// from the account store), and the one guard before the change tools: nothing changes while the
// task window shows sample tasks.

#include <algorithm>

#include "agents/agent_activity_log.hpp"
#include "agents/agent_task_view.hpp"
#include "viewmodel/agent_bridge.hpp"
#include "viewmodel/agent_bridge_arguments.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

namespace {

constexpr int64_t defaultListLimit = 50;
constexpr int64_t largestListLimit = 200;

Json encoded(const auto& value) { return JsonEncoder().encode(value); }

}  // namespace

AgentBridge::Outcome AgentBridge::run(const Call& call) {
    namespace Arguments = AgentBridgeArguments;
    const TarvikState& state = model_.state();
    switch (call.tool) {
        case AgentTool::listTodo: return {.resultText = AgentRow::encodedText(AgentTaskView::todo(state))};
        case AgentTool::listTasks: {
            const int64_t limit = Arguments::optionalInteger(call.arguments, "limit").value_or(defaultListLimit);
            const std::optional<std::string> area = Arguments::optionalText(call.arguments, "area");
            if (limit < 1 || limit > largestListLimit) {
                throw Refusal{"The limit must be from 1 to " + std::to_string(largestListLimit) + "."};
            }
            return {.resultText = AgentRow::encodedText(AgentTaskView::unlisted(state, area, static_cast<size_t>(limit)))};
        }
        case AgentTool::listDone: return {.resultText = AgentRow::encodedText(AgentTaskView::done(state))};
        case AgentTool::getTask: {
            const std::optional<AgentRow> row = AgentTaskView::detail(Arguments::id(call.arguments), state);
            if (!row) throw Refusal{"No task the agent can see has that id."};
            return {.result = encoded(*row), .taskTitle = row->title};
        }
        case AgentTool::listAreas: return {.result = encoded(AgentTaskView::areas(state))};
        case AgentTool::readWorkLog:
            // Answered with the store's entries by the caller; never reaches here.
            throw Refusal{"Tarvik could not answer: the work log was not read."};
        default: break;
    }
    if (SampleTasks::isShown(model_.screenReadingHold(), state.preferences)) {
        throw Refusal{"Tarvik is showing sample tasks until setup is done, so it changes nothing."};
    }
    return write(call);
}

AgentBridge::Outcome AgentBridge::readWorkLog(const AgentWorkLog::Query& query,
                                              std::vector<AgentWorkLog::Entry> entries) const {
    return {.result = encoded(entries), .detail = AgentActivityLog::workLogDetail(query)};
}

}  // namespace tarvik
