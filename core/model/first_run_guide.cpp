#include "model/first_run_guide.hpp"

namespace tarvik::FirstRunGuide {

bool showsGuide(const TarvikPreferences& preferences, bool hasRows) {
    return preferences.firstRunGuideStartedAt && !preferences.firstRealRowSeenAt && !hasRows;
}

bool showsExampleRows(const TarvikPreferences& preferences, bool hasRows) {
    return showsGuide(preferences, hasRows) && preferences.firstRunExampleRowsHidden != true;
}

void noteFirstRealRow(TarvikState& state, Date now) {
    TarvikPreferences& preferences = state.preferences;
    if (preferences.firstRunGuideStartedAt && !preferences.firstRealRowSeenAt && !state.pendingThreads.empty()) {
        preferences.firstRealRowSeenAt = now;
    }
}

}  // namespace tarvik::FirstRunGuide
