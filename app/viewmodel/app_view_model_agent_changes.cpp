// The one way an agent's change reaches the saved state.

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

}  // namespace tarvik
