// Registering the global shortcut and its retries, over a desktop that refuses as scripted.

#include <gtest/gtest.h>

#include <deque>

#include "lifecycle/global_hot_key.hpp"
#include "support/log_lines.hpp"

namespace tarvik {
namespace {

using Status = HotKeyPlatform::Status;

// Answers each step from its script (success once the script runs out) and counts the calls.
class ScriptedPlatform final : public HotKeyPlatform {
public:
    std::deque<Status> handlerAnswers;
    std::deque<Status> registrationAnswers;
    int handlerCalls = 0;
    int registrationCalls = 0;

    Status installHandler() override {
        ++handlerCalls;
        return next(handlerAnswers);
    }
    Status registerHotKey() override {
        ++registrationCalls;
        return next(registrationAnswers);
    }

private:
    static Status next(std::deque<Status>& answers) {
        if (answers.empty()) return {};
        Status status = answers.front();
        answers.pop_front();
        return status;
    }
};

const std::string handlerFailed(GlobalHotKeyManager::handlerFailedSentence);
const std::string taken(GlobalHotKeyManager::registrationFailedSentence);
const std::string wayland(GlobalHotKeyManager::unsupportedSessionSentence);

TEST(GlobalHotKeyManagerTest, EachFailureGivesItsSentenceAndARetryRedoesOnlyTheStepThatFailed) {
    struct Case {
        const char* name;
        std::deque<Status> handler;
        std::deque<Status> registration;
        std::optional<std::string> firstError;
        // Calls of each step after the first registration and one retry.
        int handlerCalls;
        int registrationCalls;
    };
    const std::vector<Case> cases = {
        {"works at once", {}, {}, std::nullopt, 1, 1},
        {"no handler: the key is not tried", {{.code = 2}}, {}, handlerFailed, 2, 1},
        {"another program holds the key", {}, {{.code = 10}}, taken, 1, 2},
        {"a session without global keys", {{.unsupportedSession = true}}, {}, wayland, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto platform = std::make_shared<ScriptedPlatform>();
        platform->handlerAnswers = c.handler;
        platform->registrationAnswers = c.registration;
        GlobalHotKeyManager manager(platform);
        EXPECT_EQ(manager.retryRegistration(), c.firstError);
        EXPECT_EQ(manager.registrationError(), c.firstError);
        // The retry finds the desktop willing.
        EXPECT_EQ(manager.retryRegistration(), std::nullopt);
        EXPECT_TRUE(manager.isRegistered());
        EXPECT_EQ(platform->handlerCalls, c.handlerCalls);
        EXPECT_EQ(platform->registrationCalls, c.registrationCalls);
        // Once both steps worked nothing is asked of the desktop again.
        EXPECT_EQ(manager.retryRegistration(), std::nullopt);
        EXPECT_EQ(platform->registrationCalls, c.registrationCalls);
    }
}

TEST(GlobalHotKeyManagerTest, FailuresAreLoggedWithTheDesktopsCode) {
    testing::CategoryLogLines lines("CompanionRecovery");
    auto platform = std::make_shared<ScriptedPlatform>();
    platform->registrationAnswers = {{.code = 10}};
    GlobalHotKeyManager manager(platform);
    manager.retryRegistration();
    const auto logged = lines.take();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, LogLevel::error);
    EXPECT_EQ(logged[0].message, "Global hotkey registration failed with status 10");
}

TEST(HotKeyRecoveryCoordinatorTest, FiveFailedRetriesSpendTheBudgetAndASuccessRefillsIt) {
    int attempts = 0;
    bool keyFree = false;
    HotKeyRecoveryCoordinator recovery([&]() -> std::optional<std::string> {
        ++attempts;
        return keyFree ? std::nullopt : std::optional(taken);
    });
    // No error shown: activations and wakes try nothing.
    EXPECT_EQ(recovery.recover(std::nullopt), std::nullopt);
    EXPECT_EQ(attempts, 0);

    std::optional<std::string> shown = taken;
    for (int activation = 1; activation <= 6; ++activation) shown = recovery.recover(shown);
    EXPECT_EQ(attempts, 5) << "the sixth activation makes no retry";
    EXPECT_EQ(shown, taken) << "the last error stays published";

    // Only a fresh coordinator (a new launch) tries again; there a success clears the error.
    HotKeyRecoveryCoordinator relaunched([&]() -> std::optional<std::string> {
        ++attempts;
        return keyFree ? std::nullopt : std::optional(taken);
    });
    EXPECT_EQ(relaunched.recover(taken), taken);
    EXPECT_EQ(relaunched.failedRetryCount(), 1);
    keyFree = true;
    EXPECT_EQ(relaunched.recover(taken), std::nullopt);
    EXPECT_EQ(relaunched.failedRetryCount(), 0);
}

}  // namespace
}  // namespace tarvik
