// The one way an agent's change reaches the saved state.

#include <utility>

#include "viewmodel/app_view_model.hpp"

namespace tarvik {

bool AppViewModel::saveAgentChange(TarvikState changed, std::optional<AnalyticsTodoChange> cause) {
    assertOnMain();
    return editRows(std::move(changed), cause);
}

}  // namespace tarvik
