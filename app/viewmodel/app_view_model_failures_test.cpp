// What failures of running model calls do: key and model problems shown at once, the back-off
// of background passes, the Codex recovery log, and the discovery retry of the capture loop.

#include <gtest/gtest.h>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "support/assistant_rig.hpp"
#include "support/log_lines.hpp"

namespace tarvik {
namespace {

using testing::AssistantRig;
using testing::finish;

// A view model that starts with a brain installed and the given health.
AppViewModel& withBrain(AssistantRig& rig, std::shared_ptr<BrainServing> brain, CodexHealthState health) {
    AppViewModel::Collaborators collaborators = rig.collaborators();
    collaborators.brain = std::move(brain);
    collaborators.initialCodexHealth = std::move(health);
    return rig.make(std::move(collaborators));
}

TEST(RuntimeFailureTest, KeyProblemsOfTheChosenSourceAreShownAndOthersIgnored) {
    struct Case {
        std::string name;
        std::string source;
        std::optional<std::string> model;
        std::function<bool(AppViewModel&)> handle;
        bool handled;
        CodexHealthState health;
        std::optional<std::string> status;
        bool retryScheduled;
    };
    const auto openRouter = [](OpenRouterError e) { return [e](AppViewModel& m) { return m.handleKeyRuntimeError(e); }; };
    const auto anthropic = [](AnthropicError e) { return [e](AppViewModel& m) { return m.handleAnthropicRuntimeError(e); }; };
    const CodexHealthState ready = CodexHealthState::Ready{};
    const std::vector<Case> cases = {
        {"openrouter key refused", "key", {}, openRouter(OpenRouterError::keyRejected()), true,
         CodexHealthState::KeyRejected{}, "The key does not work.", true},
        {"openrouter spent", "key", {}, openRouter(OpenRouterError::noCredit()), true, CodexHealthState::KeyNoCredit{},
         "The key has no credit left. Tarvik has stopped thinking.", true},
        {"model removed, none saved", "key", {}, openRouter(OpenRouterError::modelRemoved()), true,
         CodexHealthState::ModelUnavailable{OpenRouterModelProblem::removed(AssistantModel::luna)},
         "OpenRouter no longer offers GPT-6 Luna. Pick Claude Haiku 5.5.", false},
        {"haiku blocked", "key", "haiku", openRouter(OpenRouterError::modelBlocked()), true,
         CodexHealthState::ModelUnavailable{OpenRouterModelProblem::blocked(AssistantModel::haiku)},
         "OpenRouter blocks Claude Haiku 5.5 for this key. Pick GPT-6 Luna.", false},
        {"openrouter out of reach", "key", {}, openRouter(OpenRouterError::serviceUnreachable(120)), false, ready, {},
         false},
        {"openrouter error after a switch", "anthropic", {}, openRouter(OpenRouterError::keyRejected()), true, ready, {},
         false},
        {"anthropic key refused", "anthropic", {}, anthropic(AnthropicError::keyRejected()), true,
         CodexHealthState::KeyRejected{}, "The key does not work.", true},
        {"anthropic spent", "anthropic", {}, anthropic(AnthropicError::noCredit()), true, CodexHealthState::KeyNoCredit{},
         "The key has no credit left. Tarvik has stopped thinking.", true},
        {"anthropic rate limited", "anthropic", {}, anthropic(AnthropicError::rateLimited(5)), false, ready, {}, false},
        {"anthropic too large, any source", "chatgpt", {}, anthropic(AnthropicError::requestTooLarge(300000, 180000)),
         false, ready, {}, false},
        {"anthropic error after a switch", "key", {}, anthropic(AnthropicError::noCredit()), true, ready, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantRig rig;
        rig.initialState.preferences.assistantSourceRawValue = c.source;
        rig.initialState.preferences.openRouterModelRawValue = c.model;
        AppViewModel& model = withBrain(rig, rig.keyBrain, CodexHealthState::Ready{});

        EXPECT_EQ(c.handle(model), c.handled);
        EXPECT_EQ(model.codexHealth(), c.health);
        EXPECT_EQ(model.statusMessage(), c.status);
        EXPECT_EQ(model.isChatAvailable(), c.health == ready);
        EXPECT_EQ(model.nextCodexDiscoveryRetryAt().has_value(), c.retryScheduled);
    }
}

TEST(RuntimeFailureTest, BackgroundFailuresBackOffByTheTableOrTheServicesWait) {
    AssistantRig rig;
    AppViewModel& model = withBrain(rig, rig.codexBrain, CodexHealthState::Ready{});
    const Date now = rig.clock->now();
    const std::vector<double> waits = {30, 60, 120, 240, 480, 900, 900};
    for (size_t i = 0; i < waits.size(); ++i) {
        model.noteBackgroundReasoningFailed(now, std::nullopt);
        EXPECT_EQ(model.backgroundReasoningRetryAt(), Date{now.secondsSince1970 + waits[i]}) << i + 1;
        // The sixth failure turns a ready health to recovering but keeps the brain and the chat.
        EXPECT_EQ(model.codexHealth().is<CodexHealthState::Ready>(), i < 5);
        EXPECT_TRUE(model.isChatAvailable());
    }
    model.noteBackgroundReasoningSucceeded();
    EXPECT_EQ(model.backgroundReasoningRetryAt(), std::nullopt);
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::Ready{}});

    // A service's longer wait wins; a shorter one is ignored.
    model.noteBackgroundReasoningFailed(now, 1200);
    EXPECT_EQ(model.backgroundReasoningRetryAt(), Date{now.secondsSince1970 + 1200});
    model.noteBackgroundReasoningFailed(now, 10);
    EXPECT_EQ(model.backgroundReasoningRetryAt(), Date{now.secondsSince1970 + 60});

    // The recovery takes an unreachable OpenRouter with its wait.
    AssistantRig keyed;
    keyed.initialState.preferences.assistantSourceRawValue = "key";
    AppViewModel& keyModel = keyed.make();
    EXPECT_TRUE(finish(keyed.executor, keyModel.recoverCodexAfterBackgroundFailure(
                                           std::make_exception_ptr(OpenRouterError::serviceUnreachable(120)), now)));
    EXPECT_EQ(keyModel.backgroundReasoningRetryAt(), Date{now.secondsSince1970 + 120});
    EXPECT_FALSE(finish(keyed.executor, keyModel.recoverCodexAfterBackgroundFailure(
                                            std::make_exception_ptr(std::runtime_error("disk")), now)));
}

TEST(RuntimeFailureTest, CodexFailuresAreLoggedByKindAndLouderOnceTheyRepeat) {
    struct Case {
        CodexBrainError error;
        std::optional<std::string> quiet;
        std::optional<std::string> sustained;
    };
    const std::vector<Case> cases = {
        {CodexBrainError::commandFailed(2, "bad flag"), "Codex command failed with exit status 2: <private>",
         "Codex command failed with exit status 2: <private>"},
        {CodexBrainError::launchFailed("no exec"), "Codex launch failed: <private>",
         "Codex launch failed in 3 consecutive background requests: <private>"},
        {CodexBrainError::invalidResponse("bad json"), "Codex response decoding failed: <private>",
         "Codex response decoding failed in 3 consecutive background requests: <private>"},
        {CodexBrainError::promptTooLarge(500000, 400000),
         "Codex prompt of 500000 bytes exceeded the 400000 byte limit and was not sent",
         "Codex prompt of 500000 bytes exceeded the 400000 byte limit and was not sent"},
        {CodexBrainError::timedOut(), "Codex background request timed out; retrying on the next poll",
         "Codex background requests have timed out 3 consecutive times"},
        {CodexBrainError::missingResponse(), "Codex completed without a response file",
         "Codex completed without a response file in 3 consecutive background requests"},
        {CodexBrainError::executableNotFound(), std::nullopt, std::nullopt},
        {CodexBrainError::canceled(), std::nullopt, std::nullopt},
    };
    AssistantRig rig;
    AppViewModel& model = rig.make();
    for (int i = 0; i < 3; ++i) model.noteBackgroundReasoningFailed(rig.clock->now(), std::nullopt);
    testing::CategoryLogLines lines("CompanionRecovery");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.what());
        for (const bool sustained : {false, true}) {
            model.logCodexFailure(c.error, sustained);
            std::vector<std::string> messages;
            for (const auto& line : lines.take()) messages.push_back(line.message);
            const std::optional<std::string>& expected = sustained ? c.sustained : c.quiet;
            EXPECT_EQ(messages, expected ? std::vector<std::string>{*expected} : std::vector<std::string>{});
        }
    }
}

TEST(RuntimeFailureTest, CommandFailuresRediscoverAtMostOncePerWait) {
    AssistantRig rig;
    AppViewModel& model = withBrain(rig, rig.codexBrain, CodexHealthState::Ready{});
    rig.codexResult = BrainDiscoveryResult::TransientFailure{};
    const Date now = rig.clock->now();
    const auto failure = std::make_exception_ptr(CodexBrainError::commandFailed(1, "crash"));

    EXPECT_TRUE(finish(rig.executor, model.recoverCodexAfterBackgroundFailure(failure, now)));
    EXPECT_EQ(rig.codexDiscoveries, 1);
    // The passing failure kept the brain.
    EXPECT_EQ(model.brain(), rig.codexBrain);
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::Recovering{}});
    EXPECT_TRUE(finish(rig.executor, model.recoverCodexAfterBackgroundFailure(failure, Date{now.secondsSince1970 + 10})));
    EXPECT_EQ(rig.codexDiscoveries, 1);
    EXPECT_EQ(model.backgroundCodexFailureCount(), 2);
    EXPECT_TRUE(finish(rig.executor, model.recoverCodexAfterBackgroundFailure(failure, Date{now.secondsSince1970 + 30})));
    EXPECT_EQ(rig.codexDiscoveries, 2);
    // A cancelled request is neither counted nor reported.
    EXPECT_TRUE(finish(rig.executor, model.recoverCodexAfterBackgroundFailure(
                                         std::make_exception_ptr(CodexBrainError::canceled()), now)));
    EXPECT_EQ(model.backgroundCodexFailureCount(), 3);
}

TEST(RuntimeFailureTest, ARefusalOfTheServiceIsNamedAndNotRediscoveredAsReady) {
    struct Case {
        std::string name;
        CodexServiceRefusal refusal;
        CodexHealthState health;
        std::string status;
        bool retryScheduled;
    };
    const std::vector<Case> cases = {
        {"sign-in refused", CodexServiceRefusal::signInRejected, CodexHealthState::SignedOut{},
         "Codex is signed out. Run codex login and sign in.", false},
        {"limit reached", CodexServiceRefusal::limitReached, CodexHealthState::UsageLimited{},
         "Your ChatGPT usage limit is used up. Tarvik starts again when it resets.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantRig rig;
        AppViewModel& model = withBrain(rig, rig.codexBrain, CodexHealthState::Ready{});
        // An API-key sign-in passes discovery whatever the service thinks of the key.
        rig.codexResult = BrainDiscoveryResult::Ready{rig.codexBrain};
        const auto failure = std::make_exception_ptr(
            CodexBrainError::commandFailed(1, "unexpected status 401 Unauthorized", c.refusal));
        EXPECT_TRUE(finish(rig.executor, model.recoverCodexAfterBackgroundFailure(failure, rig.clock->now())));
        EXPECT_EQ(rig.codexDiscoveries, 0);
        EXPECT_EQ(model.brain(), nullptr);
        EXPECT_FALSE(model.isChatAvailable());
        EXPECT_EQ(model.codexHealth(), c.health);
        EXPECT_EQ(model.statusMessage(), c.status);
        EXPECT_EQ(model.nextCodexDiscoveryRetryAt().has_value(), c.retryScheduled);
    }
}

TEST(RuntimeFailureTest, AServiceOutOfReachIsCountedUntilTheHealthRecovers) {
    AssistantRig rig;
    AppViewModel& model = withBrain(rig, rig.codexBrain, CodexHealthState::Ready{});
    // Discovery would find the tool signed in and ready: it is the service that is out of reach.
    rig.codexResult = BrainDiscoveryResult::Ready{rig.codexBrain};
    const auto failure = std::make_exception_ptr(CodexBrainError::commandFailed(
        15, "Reconnecting... waiting for network (Connection failed: error sending request)",
        CodexServiceRefusal::unreachable));
    for (int failures = 1; failures <= 6; ++failures) {
        SCOPED_TRACE(failures);
        EXPECT_TRUE(finish(rig.executor, model.recoverCodexAfterBackgroundFailure(failure, rig.clock->now())));
        EXPECT_EQ(model.backgroundCodexFailureCount(), failures);
        EXPECT_EQ(model.codexHealth(), failures < 6 ? CodexHealthState{CodexHealthState::Ready{}}
                                                    : CodexHealthState{CodexHealthState::Recovering{}});
        rig.clock->advance(900);
    }
    EXPECT_EQ(rig.codexDiscoveries, 0);
    EXPECT_EQ(model.brain(), rig.codexBrain);
    EXPECT_TRUE(model.isChatAvailable());
}

TEST(RuntimeFailureTest, BackgroundErrorsReachThePerson) {
    AssistantRig rig;
    AppViewModel& model = withBrain(rig, rig.codexBrain, CodexHealthState::SignedOut{});
    model.reportBackgroundError(std::make_exception_ptr(CodexBrainError::executableNotFound()));
    EXPECT_FALSE(model.isChatAvailable());
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::SignedOut{}});
    EXPECT_EQ(model.statusMessage(), "Codex is signed out. Run codex login and sign in.");

    model.setCodexHealth(CodexHealthState::Recovering{});
    model.reportBackgroundError(std::make_exception_ptr(CodexBrainError::executableNotFound()));
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::NotInstalled{}});
    EXPECT_EQ(model.statusMessage(), "Codex isn't installed. Install it with npm install -g --prefix ~/.local @openai/codex to use Tarvik.");

    model.reportBackgroundError(std::make_exception_ptr(FileError("The disk is full.")));
    EXPECT_EQ(model.statusMessage(), "The disk is full.");
}

TEST(RuntimeFailureTest, TheCaptureLoopRetriesDiscoveryOnlyWhereAWaitCanHelp) {
    // ChatGPT that is not installed waits for the person.
    AssistantRig codex;
    AppViewModel& waiting = withBrain(codex, nullptr, CodexHealthState::NotInstalled{});
    finish(codex.executor, waiting.retryCodexDiscovery(codex.clock->now(), nullptr));
    EXPECT_EQ(waiting.nextCodexDiscoveryRetryAt(), std::nullopt);

    // A refused OpenRouter key is tried again once its wait has passed, through the hook the
    // capture loop calls from its worker.
    AssistantRig rig;
    rig.storeKeys();
    rig.initialState.preferences.assistantSourceRawValue = "key";
    rig.keyService.answer("GET", "/api/v1/key", {.status = 401});
    AppViewModel& model = rig.make();
    finish(rig.executor, model.recheckCodex());
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::KeyRejected{}});
    const Date due = *model.nextCodexDiscoveryRetryAt();
    model.retryCodexDiscoveryIfDue(Date{due.secondsSince1970 - 1}, [&] { return rig.clock->now(); });
    rig.executor.drain();
    EXPECT_EQ(rig.keyService.requests("/api/v1/key").size(), 1u);
    model.retryCodexDiscoveryIfDue(due, [&] { return rig.clock->now(); });
    rig.executor.drain();
    EXPECT_EQ(rig.keyService.requests("/api/v1/key").size(), 2u);
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::Ready{}});
    EXPECT_EQ(model.nextCodexDiscoveryRetryAt(), std::nullopt);
}

}  // namespace
}  // namespace tarvik
