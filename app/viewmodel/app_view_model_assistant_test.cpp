// The assistant source, its keys and the health the view model publishes, over a real state
// file, a loopback stand-in for the key checks and a keyring (a real Secret Service in the last
// tests).

#include <gtest/gtest.h>

#include <cstdlib>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "platform/linux/secret_service_store.hpp"
#include "support/assistant_rig.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

using testing::AssistantRig;
using testing::finish;
using testing::HttpStandIn;

const std::string bothBlockedLine =
    "This key cannot use GPT-6 Luna or Claude Haiku 5.5. Change the key's rules at OpenRouter.";

TEST(AssistantSourceTest, SwitchingFindsTheBrainOfEachSourceAndPublishesItsHealth) {
    using Answer = HttpStandIn::Answer;
    struct Case {
        std::string name;
        AssistantSource source;
        bool keysStored = true;
        std::optional<Answer> keyAnswer{};
        std::map<AssistantModel, std::exception_ptr> modelErrors{};
        std::optional<std::string> model{};
        CodexHealthState health{};
        std::optional<std::string> status{};
        bool chat = false;
        bool retryScheduled = false;
    };
    const auto blocked = testing::openRouterFailure(OpenRouterError::modelBlocked());
    const auto removed = testing::openRouterFailure(OpenRouterError::modelRemoved());
    const auto unreachable = testing::openRouterFailure(OpenRouterError::serviceUnreachable(std::nullopt));
    const std::vector<Case> cases = {
        {"anthropic works", AssistantSource::anthropic, true, std::nullopt, {}, {}, CodexHealthState::Ready{}, {}, true},
        {"anthropic without a key", AssistantSource::anthropic, false, std::nullopt, {}, {}, CodexHealthState::KeyMissing{},
         "No key added.", false, true},
        {"anthropic refused", AssistantSource::anthropic, true, Answer{.status = 401}, {}, {},
         CodexHealthState::KeyRejected{}, "The key does not work.", false, true},
        {"anthropic out of reach", AssistantSource::anthropic, true, Answer{.status = 503}, {}, {},
         CodexHealthState::Recovering{}, std::nullopt, false, true},
        {"openrouter works", AssistantSource::key, true, std::nullopt, {}, {}, CodexHealthState::Ready{}, {}, true},
        {"openrouter spent", AssistantSource::key, true,
         Answer{.body = R"({"data":{"limit":5,"limit_remaining":0,"usage":5}})"}, {}, {}, CodexHealthState::KeyNoCredit{},
         "The key has no credit left. Tarvik has stopped thinking.", false, true},
        {"haiku blocked, luna usable", AssistantSource::key, true, std::nullopt, {{AssistantModel::haiku, blocked}},
         "haiku", CodexHealthState::ModelUnavailable{OpenRouterModelProblem::blocked(AssistantModel::haiku)},
         "OpenRouter blocks Claude Haiku 5.5 for this key. Pick GPT-6 Luna."},
        {"both blocked", AssistantSource::key, true, std::nullopt,
         {{AssistantModel::luna, blocked}, {AssistantModel::haiku, removed}}, {},
         CodexHealthState::ModelUnavailable{OpenRouterModelProblem::bothBlocked()}, bothBlockedLine},
        {"haiku removed, luna unknown", AssistantSource::key, true, std::nullopt,
         {{AssistantModel::haiku, removed}, {AssistantModel::luna, unreachable}}, "haiku",
         CodexHealthState::ModelUnavailable{OpenRouterModelProblem::removed(AssistantModel::haiku)},
         "OpenRouter no longer offers Claude Haiku 5.5. Pick GPT-6 Luna."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantRig rig;
        if (c.keysStored) rig.storeKeys();
        if (c.keyAnswer) {
            rig.keyService.answer("GET", c.source == AssistantSource::anthropic ? "/v1/models" : "/api/v1/key",
                                  *c.keyAnswer);
        }
        rig.modelErrors = c.modelErrors;
        rig.initialState.preferences.openRouterModelRawValue = c.model;
        AppViewModel& model = rig.make();

        finish(rig.executor, model.setAssistantSource(c.source));

        EXPECT_EQ(rig.saved().preferences.assistantSourceRawValue, rawValue(c.source));
        EXPECT_EQ(model.codexHealth(), c.health);
        EXPECT_EQ(model.statusMessage(), c.status);
        EXPECT_EQ(model.isChatAvailable(), c.chat);
        EXPECT_EQ(model.brain() != nullptr, c.chat);
        EXPECT_EQ(model.nextCodexDiscoveryRetryAt().has_value(), c.retryScheduled);
        EXPECT_TRUE(model.assistantSourceIsChosen());
        EXPECT_EQ(rig.codexDiscoveries, 0);
    }
}

TEST(AssistantSourceTest, TheSavedSourceIsNotCheckedAgainAndUnknownTextCountsAsChatGPT) {
    AssistantRig rig;
    rig.initialState.preferences.assistantSourceRawValue = "ChatGPT";
    AppViewModel& model = rig.make();
    finish(rig.executor, model.setAssistantSource(AssistantSource::chatGPT));
    EXPECT_EQ(rig.codexDiscoveries, 0);
    EXPECT_EQ(rig.saved().preferences.assistantSourceRawValue, "ChatGPT");
    EXPECT_TRUE(model.assistantSourceIsChosen());

    // A recheck of that text runs the Codex discovery.
    finish(rig.executor, model.recheckCodex());
    EXPECT_EQ(rig.codexDiscoveries, 1);
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::Ready{}});
    EXPECT_TRUE(model.isChatGPTRouteReady());
}

TEST(AssistantSourceTest, TwoChecksAtOnceShareOneDiscoveryAndALateResultIsDropped) {
    AssistantRig rig;
    AppViewModel& model = rig.make();
    int ended = 0;
    const auto run = [&ended](AppViewModel& m) -> MainTask<void> {
        co_await m.recheckCodex();
        ++ended;
    };
    run(model).detach();
    run(model).detach();
    rig.executor.drain();
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(rig.codexDiscoveries, 1);
    EXPECT_TRUE(model.isChatAvailable());

    // A ChatGPT check still running when the person switches to a key without one: its ready
    // brain must not come back.
    AssistantRig late;
    late.initialState.preferences.assistantSourceRawValue = "key";
    late.codexResult = BrainDiscoveryResult::Ready{late.codexBrain};
    AppViewModel& switching = late.make();
    switching.setState([&] {
        TarvikState s = switching.state();
        s.preferences.assistantSourceRawValue = "chatgpt";
        return s;
    }());
    switching.recheckCodex().detach();
    finish(late.executor, switching.setAssistantSource(AssistantSource::key));
    late.executor.drain();
    EXPECT_EQ(switching.codexHealth(), CodexHealthState{CodexHealthState::KeyMissing{}});
    EXPECT_FALSE(switching.isChatAvailable());
    EXPECT_EQ(switching.statusMessage(), "No key added.");
}

TEST(AssistantKeysTest, SavingChecksTheShapeAndStoresNothingElse) {
    AssistantRig rig;
    AppViewModel& model = rig.make();
    EXPECT_THROW(finish(rig.executor, model.saveOpenRouterKey(" sk-or-v1-padded-key-00000")), OpenRouterKeyInputError);
    EXPECT_THROW(finish(rig.executor, model.saveAnthropicKey("sk-or-v1-wrong-vendor-0000")), AnthropicKeyInputError);
    EXPECT_EQ(rig.fakeKeyring->itemCount(), 0u);
    EXPECT_TRUE(rig.keyService.requests().empty());

    finish(rig.executor, model.setAssistantSource(AssistantSource::key));
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::KeyMissing{}});
    finish(rig.executor, model.saveOpenRouterKey(AssistantRig::openRouterKey));
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::Ready{}});
    EXPECT_EQ(model.lastReadKeyStatus(), OpenRouterKeyStatus::works(std::nullopt, std::nullopt, 1.5));
    EXPECT_EQ(model.statusMessage(), std::nullopt);
    EXPECT_EQ(finish(rig.executor, model.maskedOpenRouterKey()), "sk-or-v1-••••••••••••••••wxyz");

    // A keyring that refuses: the error reaches the caller and the health stays.
    rig.fakeKeyring->failWith(OpenRouterKeyStoreError::keychain(OpenRouterKeyStoreError::notAvailable, "No keyring."));
    EXPECT_THROW(finish(rig.executor, model.saveOpenRouterKey(AssistantRig::openRouterKey)), OpenRouterKeyStoreError);
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::Ready{}});
    EXPECT_EQ(finish(rig.executor, model.maskedOpenRouterKey()), std::nullopt);
}

TEST(AssistantKeysTest, CheckingATypedAnthropicKeyStoresItOnlyWhenItWorks) {
    using Kind = AnthropicKeyEntryResult::Kind;
    struct Case {
        std::string typed;
        int status;
        bool keyringFails;
        Kind expected;
    };
    const std::string key = AssistantRig::anthropicKey;
    const std::vector<Case> cases = {
        {"  " + key + "\n", 200, false, Kind::saved},
        {"sk-ant-short", 200, false, Kind::notAKey},
        {key, 401, false, Kind::rejected},
        {key, 500, false, Kind::unreachable},
        {key, 200, true, Kind::notSaved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AssistantRig rig;
        rig.keyService.answer("GET", "/v1/models", {.status = c.status, .body = "{}"});
        AppViewModel& model = rig.make();
        if (c.keyringFails) rig.fakeKeyring->failWith(OpenRouterKeyStoreError::keychain(-1, "Refused."));

        const AnthropicKeyEntryResult result = finish(rig.executor, model.checkAndSaveAnthropicKey(c.typed));

        EXPECT_EQ(result.kind, c.expected);
        if (c.keyringFails) rig.fakeKeyring->failWith(std::nullopt);
        EXPECT_EQ(rig.fakeKeyring->itemCount(), c.expected == Kind::saved ? 1u : 0u);
        if (c.expected == Kind::saved) {
            EXPECT_EQ(result.maskedKey, "sk-ant-api••••••••••••••••abcd");
            EXPECT_EQ(model.assistantSettingsStatus(),
                      (AssistantSettingsStatus{.hasReadAnthropicKey = true, .maskedAnthropicKey = result.maskedKey, .unchosenAnthropicKeyStatus = AnthropicKeyStatus::works}));
        }
    }
}

TEST(AssistantKeysTest, RemovingTheKeyInUseGoesBackToChatGPT) {
    AssistantRig rig;
    rig.storeKeys();
    rig.initialState.preferences.assistantSourceRawValue = "anthropic";
    AppViewModel& model = rig.make();
    finish(rig.executor, model.recheckCodex());
    EXPECT_EQ(model.brain(), rig.anthropicBrain);

    EXPECT_TRUE(finish(rig.executor, model.removeSavedAnthropicKey()));

    EXPECT_EQ(rig.saved().preferences.assistantSourceRawValue, "chatgpt");
    EXPECT_EQ(model.brain(), rig.codexBrain);
    EXPECT_EQ(model.assistantSettingsStatus(), (AssistantSettingsStatus{.hasReadAnthropicKey = true, .removedAnthropicKeyInUse = true}));
    EXPECT_EQ(finish(rig.executor, model.maskedAnthropicKey()), std::nullopt);
    EXPECT_EQ(finish(rig.executor, model.maskedOpenRouterKey()).has_value(), true);

    rig.fakeKeyring->failWith(OpenRouterKeyStoreError::keychain(-1, "Refused."));
    EXPECT_FALSE(finish(rig.executor, model.removeSavedAnthropicKey()));
    EXPECT_TRUE(model.assistantSettingsStatus().removedAnthropicKeyInUse);
}

TEST(AssistantModelTest, SwitchingTheOpenRouterModelChecksTheKeyFirst) {
    using Failure = OpenRouterModelSwitchFailure;
    const auto blocked = testing::openRouterFailure(OpenRouterError::modelBlocked());
    struct Case {
        std::string name;
        bool keyStored;
        std::exception_ptr haikuError;
        CodexHealthState health;
        std::optional<Failure> expected;
        std::string savedModel;
        CodexHealthState healthAfter;
    };
    const CodexHealthState lunaBlocked = CodexHealthState::ModelUnavailable{OpenRouterModelProblem::blocked(AssistantModel::luna)};
    const std::vector<Case> cases = {
        {"no key: stored without a check", false, nullptr, CodexHealthState::KeyMissing{}, std::nullopt, "haiku",
         CodexHealthState::KeyMissing{}},
        {"usable", true, nullptr, lunaBlocked, std::nullopt, "haiku", CodexHealthState::Ready{}},
        {"network error", true, testing::openRouterFailure(OpenRouterError::serviceUnreachable(3)),
         CodexHealthState::Ready{}, Failure{Failure::Key{KeyEntryError::unreachable}}, "luna", CodexHealthState::Ready{}},
        {"blocked while the other is usable", true, blocked, CodexHealthState::Ready{},
         Failure{Failure::Problem{OpenRouterModelProblem::blocked(AssistantModel::haiku)}}, "luna",
         CodexHealthState::Ready{}},
        {"blocked while the chosen one is blocked too", true, blocked, lunaBlocked,
         Failure{Failure::Problem{OpenRouterModelProblem::bothBlocked()}}, "luna",
         CodexHealthState::ModelUnavailable{OpenRouterModelProblem::bothBlocked()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantRig rig;
        if (c.keyStored) rig.storeKeys();
        rig.initialState.preferences.assistantSourceRawValue = "key";
        rig.initialState.preferences.openRouterModelRawValue = "luna";
        AppViewModel& model = rig.make();
        model.setCodexHealth(c.health);
        if (c.haikuError) rig.modelErrors[AssistantModel::haiku] = c.haikuError;

        EXPECT_EQ(finish(rig.executor, model.chooseOpenRouterModel(AssistantModel::haiku)), c.expected);

        EXPECT_EQ(rig.saved().preferences.openRouterModelRawValue.value_or("luna"), c.savedModel);
        EXPECT_EQ(model.codexHealth(), c.healthAfter);
        EXPECT_EQ(rig.modelChecks > 0, c.keyStored);
        if (c.healthAfter == CodexHealthState{CodexHealthState::ModelUnavailable{OpenRouterModelProblem::bothBlocked()}}) {
            EXPECT_EQ(model.statusMessage(), bothBlockedLine);
        }
    }

    // The model already chosen: nothing is read or checked.
    AssistantRig rig;
    rig.storeKeys();
    AppViewModel& model = rig.make();
    rig.fakeKeyring->failWith(OpenRouterKeyStoreError::keychain(-1, "Refused."));
    EXPECT_EQ(finish(rig.executor, model.chooseOpenRouterModel(AssistantModel::luna)), std::nullopt);
    EXPECT_EQ(rig.modelChecks, 0);
}

TEST(AssistantHealthTest, DiscoveryResultsAreAppliedByTheirRules) {
    AssistantRig rig;
    rig.initialState.preferences.onboardingCompletedVersion = 4;
    rig.initialState.preferences.screenAwarenessConsented = true;
    AppViewModel& model = rig.make();
    auto brain = std::make_shared<testing::FakeBrain>();

    // A passing failure applied while keeping the brain keeps it and the chat.
    model.applyReadyBrain(brain, false);
    EXPECT_TRUE(rig.saved().preferences.assistantHasWorked);
    EXPECT_EQ(model.state().conversation.back().text, "i'm reading your screen now. ask me about it anytime.");
    model.setStatusMessage("No key added.");
    model.applyCodexDiscovery(BrainDiscoveryResult::TransientFailure{}, true);
    EXPECT_EQ(model.brain(), brain);
    EXPECT_TRUE(model.isChatAvailable());
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::Recovering{}});
    EXPECT_EQ(model.statusMessage(), std::nullopt);
    model.applyCodexDiscovery(BrainDiscoveryResult::TransientFailure{}, false);
    EXPECT_EQ(model.brain(), nullptr);
    // The tool's own word for it is kept for the person to read.
    model.applyCodexDiscovery(BrainDiscoveryResult::TransientFailure{"Error loading configuration: /c.toml:1:1: x"},
                              false);
    EXPECT_EQ(model.codexHealth(),
              CodexHealthState{CodexHealthState::Recovering{"Error loading configuration: /c.toml:1:1: x"}});

    // The same result twice is reported once; another result again.
    const size_t events = rig.analytics->events.size();
    model.applyCodexDiscovery(BrainDiscoveryResult::TransientFailure{}, false);
    EXPECT_EQ(rig.analytics->events.size(), events);
    model.applyCodexDiscovery(BrainDiscoveryResult::SignedOut{}, false);
    EXPECT_EQ(rig.analytics->events.size(), events + 1);
    EXPECT_EQ(model.statusMessage(), "Codex is signed out. Run codex login and sign in.");

    // Back-off kept: one to five failures show ready, six or more leave the health alone.
    for (int i = 0; i < 5; ++i) model.noteBackgroundReasoningFailed(rig.clock->now(), std::nullopt);
    model.applyCodexDiscovery(BrainDiscoveryResult::Ready{brain}, true);
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::Ready{}});
    EXPECT_EQ(model.backgroundCodexFailureCount(), 5);
    model.noteBackgroundReasoningFailed(rig.clock->now(), std::nullopt);
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::Recovering{}});
    EXPECT_EQ(model.brain(), brain);
    model.applyCodexDiscovery(BrainDiscoveryResult::Ready{brain}, true);
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::Recovering{}});
    EXPECT_TRUE(model.isChatAvailable());
    model.applyCodexDiscovery(BrainDiscoveryResult::Ready{brain}, false);
    EXPECT_EQ(model.backgroundCodexFailureCount(), 0);
    EXPECT_EQ(model.backgroundReasoningRetryAt(), std::nullopt);

    // Only the pet line once, however often the assistant is found working.
    int lines = 0;
    for (const ChatMessage& m : model.state().conversation) lines += m.text.starts_with("i'm reading your screen");
    EXPECT_EQ(lines, 1);
}

TEST(AssistantHealthTest, OnlyActionableLinesAreClearedAndUsageLimitOnlyWhileItIsTheOneShown) {
    AssistantRig rig;
    AppViewModel& model = rig.make();
    model.applyCodexDiscovery(BrainDiscoveryResult::UsageLimited{std::nullopt}, false);
    EXPECT_EQ(model.statusMessage(), "Your ChatGPT usage limit is used up. Tarvik starts again when it resets.");
    model.clearActionableCodexStatus();
    EXPECT_EQ(model.statusMessage(), std::nullopt);
    model.setStatusMessage("Your ChatGPT usage limit is used up. Tarvik starts again after Jan 1, 2030, 9:00 AM.");
    model.clearActionableCodexStatus();
    EXPECT_TRUE(model.statusMessage().has_value());
    model.setStatusMessage(AppViewModel::saveFailureText);
    model.clearActionableCodexStatus();
    EXPECT_EQ(model.statusMessage(), AppViewModel::saveFailureText);
}

TEST(AssistantHealthTest, RetryWaitsGrowToFifteenMinutes) {
    AssistantRig rig;
    AppViewModel& model = rig.make();
    const Date now = rig.clock->now();
    const std::vector<double> waits = {30, 60, 120, 240, 480, 900, 900, 900};
    for (double wait : waits) {
        model.scheduleDiscoveryRetry(now);
        EXPECT_EQ(model.nextCodexDiscoveryRetryAt(), Date{now.secondsSince1970 + wait});
    }
}

TEST(AssistantHealthTest, WithoutAnyKeyOrBrainTheAssistantWaitsForThePerson) {
    AssistantRig rig;
    rig.codexResult = BrainDiscoveryResult::NotInstalled{};
    AppViewModel& model = rig.make();
    finish(rig.executor, model.recheckCodex());
    EXPECT_EQ(model.statusMessage(), "Codex isn't installed. Install it with npm install -g --prefix ~/.local @openai/codex to use Tarvik.");
    EXPECT_EQ(model.nextCodexDiscoveryRetryAt(), std::nullopt);
    EXPECT_FALSE(model.isChatGPTRouteReady());
}

// Keys in a real Secret Service on a private session bus, then none at all.
TEST(AssistantKeysTest, KeysLiveInTheSecretServiceAndNowhereElse) {
    TARVIK_START_TEST_DESKTOP(desktop, (testing::TestDesktop::Options{.accessibility = false, .keyring = true}));
    AssistantRig rig;
    rig.keyring = std::make_shared<SecretServiceStore>();
    AppViewModel& model = rig.make();

    const AnthropicKeyEntryResult saved = finish(rig.executor, model.checkAndSaveAnthropicKey(AssistantRig::anthropicKey));
    EXPECT_EQ(saved.kind, AnthropicKeyEntryResult::Kind::saved);
    EXPECT_EQ(AnthropicKeyStore("api-key", rig.keyring).read(), AssistantRig::anthropicKey);
    finish(rig.executor, model.setAssistantSource(AssistantSource::anthropic));
    EXPECT_EQ(model.brain(), rig.anthropicBrain);
    EXPECT_TRUE(finish(rig.executor, model.removeSavedAnthropicKey()));
    EXPECT_EQ(AnthropicKeyStore("api-key", rig.keyring).read(), std::nullopt);
    EXPECT_EQ(rig.saved().preferences.assistantSourceRawValue, "chatgpt");

}

// No Secret Service at all (no session bus, so nothing can start one by activation): a visible
// refusal and the key kept nowhere. The keyring library keeps its bus for the process, so this
// runs before anything else here touches it (each test runs in its own process).
TEST(AssistantKeysTest, WithoutASecretServiceNoKeyIsKept) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string previous = bus ? bus : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-no-bus", 1);
    AssistantRig rig;
    rig.keyring = std::make_shared<SecretServiceStore>();
    AppViewModel& model = rig.make();

    const AnthropicKeyEntryResult unsaved =
        finish(rig.executor, model.checkAndSaveAnthropicKey(AssistantRig::anthropicKey));
    EXPECT_THROW(finish(rig.executor, model.saveOpenRouterKey(AssistantRig::openRouterKey)), OpenRouterKeyStoreError);

    EXPECT_EQ(unsaved.kind, AnthropicKeyEntryResult::Kind::notSaved);
    EXPECT_EQ(model.assistantSettingsStatus(), AssistantSettingsStatus{});
    EXPECT_EQ(readFile(rig.store->fileURL()).find("sk-"), std::string::npos);
    if (bus) {
        setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

}  // namespace
}  // namespace tarvik
