#include "lifecycle/start_failure_recovery.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(StartFailureRecovery::buttonTitle(Action::quit), "Quit");
    EXPECT_EQ(StartFailureRecovery::buttonTitle(Action::checkForUpdates), "Check for Updates\u2026");
    EXPECT_EQ(StartFailureRecovery::buttonTitle(Action::restore), "Restore from a backup\u2026");
}

}  // namespace
}  // namespace tarvik
