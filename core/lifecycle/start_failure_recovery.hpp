#pragma once

// The ways out of a start that failed: one dialog with Quit, Check for Updates… (only where the
// application can update itself and setup was completed once) and Restore from a backup… (only
// once the data folder is known). On a full disk a restore, which needs room, cannot help: the
// dialog offers Try Again, for once the person has made room, in its place.

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/tarvik_preferences.hpp"

namespace tarvik::StartFailureRecovery {

enum class Action { quit, checkForUpdates, restore, tryAgain };

inline constexpr std::string_view title = "Tarvik couldn't start";
inline constexpr std::string_view chooseBackupPrompt = "Choose a backup";
inline constexpr std::string_view backupExtension = "tarvikbackup";
// Why the saved settings could not be read, as the unreadable-state dialog tells the person.
inline constexpr std::string_view unreadableStateReason = "The data couldn\u2019t be read because it isn\u2019t in the correct format.";

// What an agent is told while the unreadable-state dialog waits for the person.
inline constexpr std::string_view agentsWaitForChoice =
    "Tarvik is waiting for a choice in its window: it couldn't read its saved settings. Ask the person to choose "
    "there, then try again.";

// "Quit", "Check for Updates…", "Restore from a backup…", "Try Again".
std::string buttonTitle(Action action);

// Always Quit first, then the others where they apply, in that order; on a full disk Try Again
// takes the place of the restore.
std::vector<Action> actions(bool updaterIsConfigured, const std::optional<TarvikPreferences>& preferences,
                            const std::optional<std::filesystem::path>& dataDirectory, bool diskIsFull = false);

// Whether the start failed for want of room on the disk (or in the person's quota there): at the
// data folder's lock, its folders, the copy of the data made before an update, or the memory.
bool isDiskFull(const std::exception& failure);

// What the start-failure dialog says about `failure`: a full disk, wherever the start met it, in
// the memory's disk-full sentence with the space free now on the disk of `dataFolder` (once the
// start has taken away what it made, which the memory's own measure came before); any other
// failure in its own words.
std::string message(const std::exception& failure, const std::filesystem::path& dataFolder);

// The confirmation's text, with or without today's settings kept.
std::string restoreConfirmation(bool keepsTodaysSettings);

}  // namespace tarvik::StartFailureRecovery
