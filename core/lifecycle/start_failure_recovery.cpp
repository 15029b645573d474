#include "lifecycle/start_failure_recovery.hpp"

namespace tarvik::StartFailureRecovery {

std::string buttonTitle(Action action) {
    switch (action) {
        case Action::quit: return "Quit";
        case Action::checkForUpdates: return "Check for Updates…";
        case Action::restore: return "Restore from a backup…";
    }
    return "Quit";
}

std::vector<Action> actions(bool updaterIsConfigured, const std::optional<TarvikPreferences>& preferences,
                            const std::optional<std::filesystem::path>& dataDirectory) {
    std::vector<Action> list{Action::quit};
    if (updaterIsConfigured && preferences && preferences->onboardingCompletedVersion) list.push_back(Action::checkForUpdates);
    if (dataDirectory) list.push_back(Action::restore);
    return list;
}

std::string restoreConfirmation(bool keepsTodaysSettings) {
    if (keepsTodaysSettings) {
        return "Your work data returns to the moment of this backup. Today's settings and privacy choices stay. The data "
               "from before the restore is kept for three days. Tarvik quits; open it again to finish the restore.";
    }
    return "Your work data and settings return to the moment of this backup. The data from before the restore is kept "
           "for three days. Tarvik quits; open it again to finish the restore.";
}

}  // namespace tarvik::StartFailureRecovery
