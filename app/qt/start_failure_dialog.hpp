#pragma once

// The dialogs of a start that cannot go on, shown before the application has any window: the
// start-failure dialog with its ways out, the restore from a backup (staged here, finished by
// the next launch) and the choice after an unreadable state file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lifecycle/start_failure_recovery.hpp"

namespace tarvik::StartFailureDialog {

// Shows "Tarvik couldn't start" with `message` and one button per action (the first is the
// default) and answers the chosen action; Restore runs the restore itself and answers quit once
// a restore is staged, or shows the dialog again.
StartFailureRecovery::Action present(const std::string& message, const std::vector<StartFailureRecovery::Action>& actions,
                                     const std::optional<std::filesystem::path>& dataDirectory, bool keepsTodaysSettings);

// Picks a backup, confirms and stages the restore; true when one is staged (the caller quits).
bool prepareRestore(const std::filesystem::path& dataDirectory, bool keepsTodaysSettings);

// "Tarvik couldn't read its saved settings": true for Start Fresh, false for Quit (or a staged
// restore, after which the application quits too).
bool confirmFreshStateAfterCorruption(const std::filesystem::path& backupPath, const std::string& reason,
                                      const std::filesystem::path& dataDirectory);

}  // namespace tarvik::StartFailureDialog
