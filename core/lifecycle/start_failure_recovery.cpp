#include "lifecycle/start_failure_recovery.hpp"

#include <cerrno>

#include "backup/before_update_backup.hpp"
#include "lifecycle/data_folder_lock.hpp"
#include "memory/memory_store_error.hpp"

namespace tarvik::StartFailureRecovery {

std::string buttonTitle(Action action) {
    switch (action) {
        case Action::quit: return "Quit";
        case Action::checkForUpdates: return "Check for Updates…";
        case Action::restore: return "Restore from a backup…";
        case Action::tryAgain: return "Try Again";
    }
    return "Quit";
}

std::vector<Action> actions(bool updaterIsConfigured, const std::optional<TarvikPreferences>& preferences,
                            const std::optional<std::filesystem::path>& dataDirectory, bool diskIsFull) {
    std::vector<Action> list{Action::quit};
    if (updaterIsConfigured && preferences && preferences->onboardingCompletedVersion) list.push_back(Action::checkForUpdates);
    if (diskIsFull) {
        list.push_back(Action::tryAgain);
    } else if (dataDirectory) {
        list.push_back(Action::restore);
    }
    return list;
}

bool isDiskFull(const std::exception& failure) {
    if (const auto* memory = dynamic_cast<const MemoryStoreError*>(&failure)) {
        return memory->kind() == MemoryStoreError::Case::diskFull;
    }
    if (const auto* lock = dynamic_cast<const DataFolderLockError*>(&failure)) {
        return lock->errorNumber() == ENOSPC || lock->errorNumber() == EDQUOT;
    }
    if (const auto* copy = dynamic_cast<const BeforeUpdateBackupError*>(&failure)) {
        return copy->errorNumber() == ENOSPC || copy->errorNumber() == EDQUOT;
    }
    if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        return file->code() == std::errc::no_space_on_device || file->code() == std::error_code(EDQUOT, std::generic_category());
    }
    return false;
}

std::string message(const std::exception& failure, const std::filesystem::path& dataFolder) {
    // Measured now, not where the failure was met: what the start made has been taken away since.
    if (!isDiskFull(failure)) return failure.what();
    return MemoryStoreError::diskFullAt(dataFolder).what();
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
