// How an agent's change reaches the saved state: saved at once, or written by the state-file
// writer with the agent's reply waiting for the outcome.

#include <utility>

#include "viewmodel/app_view_model.hpp"

namespace tarvik {

bool AppViewModel::saveAgentChange(TarvikState changed, std::optional<AnalyticsTodoChange> cause) {
    assertOnMain();
    // An agent is told its change is made only once the change is on the disk: the direct save,
    // not an edit's background write, so a failed write reaches the reply and the change goes back.
    if (cause) pendingTodoChange_ = cause;
    TarvikState remembered = std::exchange(state_, std::move(changed));
    publish(ViewModelField::state);
    if (persist()) return true;
    putStateBack(std::move(remembered), cause.has_value());
    return false;
}

void AppViewModel::saveAgentChange(TarvikState changed, std::optional<AnalyticsTodoChange> cause,
                                   std::function<void(bool saved)> saved) {
    assertOnMain();
    // Written as the person's edits are, with the reply held until the write's outcome: a
    // failed write puts the change back and reaches the agent, and the main thread never waits
    // for the whole state's encoding.
    if (cause) pendingTodoChange_ = cause;
    TarvikState remembered = std::exchange(state_, std::move(changed));
    publish(ViewModelField::state);
    saveEdit(std::move(remembered), cause.has_value(), std::move(saved));
}

const RowIndex& AppViewModel::keptRowIndex(const RowList& rows) {
    assertOnMain();
    return maintainedRows_.of(rows);
}

}  // namespace tarvik
