#include "lifecycle/start_failure_recovery.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "memory/memory_store_error.hpp"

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
}

}  // namespace
}  // namespace tarvik
