#include "lifecycle/start_failure_recovery.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "backup/before_update_backup.hpp"
#include "lifecycle/data_folder_lock.hpp"
#include "memory/memory_store_error.hpp"
#include "support/small_disk.hpp"

namespace tarvik {
namespace {

using StartFailureRecovery::Action;

TEST(StartFailureRecoveryTest, ActionsFollowWhatStartUpKnew) {
    TarvikPreferences setUp;
    setUp.onboardingCompletedVersion = 4;
    const TarvikPreferences neverSetUp;
    const std::filesystem::path folder = "/data/Tarvik";
    const struct {
        const char* name;
        bool updater;
        std::optional<TarvikPreferences> preferences;
        std::optional<std::filesystem::path> folder;
        std::vector<Action> expected;
    } cases[] = {
        {"a lock failure", true, std::nullopt, std::nullopt, {Action::quit}},
        {"after the state loaded", true, setUp, folder, {Action::quit, Action::checkForUpdates, Action::restore}},
        {"before the state loaded", true, std::nullopt, folder, {Action::quit, Action::restore}},
        {"setup never completed", true, neverSetUp, folder, {Action::quit, Action::restore}},
        {"no update framework", false, setUp, folder, {Action::quit, Action::restore}},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(StartFailureRecovery::actions(entry.updater, entry.preferences, entry.folder), entry.expected) << entry.name;
    }
    // A restore needs room: on a full disk trying again, once room is made, is what helps.
    EXPECT_EQ(StartFailureRecovery::actions(true, setUp, folder, true),
              (std::vector<Action>{Action::quit, Action::checkForUpdates, Action::tryAgain}));
    EXPECT_EQ(StartFailureRecovery::actions(false, std::nullopt, std::nullopt, true),
              (std::vector<Action>{Action::quit, Action::tryAgain}));
    EXPECT_EQ(StartFailureRecovery::buttonTitle(Action::quit), "Quit");
    EXPECT_EQ(StartFailureRecovery::buttonTitle(Action::checkForUpdates), "Check for Updates\u2026");
    EXPECT_EQ(StartFailureRecovery::buttonTitle(Action::restore), "Restore from a backup\u2026");
    EXPECT_EQ(StartFailureRecovery::buttonTitle(Action::tryAgain), "Try Again");
}

TEST(StartFailureRecoveryTest, AFullDiskIsToldApartFromOtherFailures) {
    const auto fileError = [](int number) {
        return std::filesystem::filesystem_error("cannot create", "/data", std::error_code(number, std::generic_category()));
    };
    EXPECT_TRUE(StartFailureRecovery::isDiskFull(MemoryStoreError::diskFull("12 KB")));
    EXPECT_TRUE(StartFailureRecovery::isDiskFull(fileError(ENOSPC)));
    EXPECT_TRUE(StartFailureRecovery::isDiskFull(fileError(EDQUOT)));
    EXPECT_FALSE(StartFailureRecovery::isDiskFull(fileError(EACCES)));
    EXPECT_FALSE(StartFailureRecovery::isDiskFull(MemoryStoreError::cannotOpen("disk I/O error")));
    EXPECT_FALSE(StartFailureRecovery::isDiskFull(std::runtime_error("other")));
    EXPECT_TRUE(StartFailureRecovery::isDiskFull(DataFolderLockError(DataFolderLockError::Kind::writeFailed, ENOSPC)));
    EXPECT_TRUE(StartFailureRecovery::isDiskFull(DataFolderLockError(DataFolderLockError::Kind::openFailed, EDQUOT)));
    EXPECT_FALSE(StartFailureRecovery::isDiskFull(DataFolderLockError(DataFolderLockError::Kind::openFailed, EACCES)));
}

// Wherever the start met the full disk, the person reads the one sentence with the room they
// have now; other failures keep their own words.
TEST(StartFailureRecoveryTest, AFullDiskIsToldWithTheSpaceFreeNow) {
    TARVIK_MOUNT_SMALL_DISK(disk, 256 * 1024);
    disk.leaveFree(8 * 1024);
    // Not made yet: the disk it would be on is the one asked.
    const std::filesystem::path folder = disk / "parent" / "Tarvik";
    const auto fullSentence = [](const std::string& free) {
        return "Tarvik couldn't open its local memory because the disk is full (" + free +
               " free). Free up space on the disk that holds Tarvik's data folder, then open Tarvik again. Its memory "
               "files were left as they were.";
    };
    const DataFolderLockError lockFull(DataFolderLockError::Kind::writeFailed, ENOSPC);
    const DataFolderLockError lockRefused(DataFolderLockError::Kind::openFailed, EACCES);
    const std::filesystem::filesystem_error folderFull("cannot create", folder, std::make_error_code(std::errc::no_space_on_device));
    const std::filesystem::filesystem_error refused("cannot create", folder, std::make_error_code(std::errc::permission_denied));
    const MemoryStoreError memoryFull = MemoryStoreError::diskFull("12 KB");
    const BeforeUpdateBackupError copyFull = BeforeUpdateBackupError::cloneFailed("File clone failed with errno 28.", ENOSPC);
    const BeforeUpdateBackupError copyRefused =
        BeforeUpdateBackupError::cloneFailed("File clone failed with errno 95.", EOPNOTSUPP);
    const struct {
        const char* name;
        const std::exception& failure;
        std::string shown;
    } cases[] = {
        {"the lock", lockFull, fullSentence("8 KB")},
        {"a folder", folderFull, fullSentence("8 KB")},
        {"the memory, which measured it before the start took its own files away", memoryFull, fullSentence("8 KB")},
        {"the copy of the data before an update", copyFull, fullSentence("8 KB")},
        {"another copy failure", copyRefused, copyRefused.what()},
        {"another lock failure", lockRefused, "Tarvik couldn't lock its data folder: Permission denied."},
        {"another folder failure", refused, refused.what()},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(StartFailureRecovery::message(item.failure, folder), item.shown);
    }
}

}  // namespace
}  // namespace tarvik
