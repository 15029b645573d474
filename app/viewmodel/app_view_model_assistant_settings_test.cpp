// The Assistant tab's operations on the view model: what a refresh learns about every source,
// choosing a source, removing the OpenRouter key and testing a model switch.

#include <gtest/gtest.h>

#include "support/assistant_rig.hpp"
#include "viewmodel/assistant_key_state.hpp"

namespace tarvik {
namespace {

using testing::AssistantRig;
using testing::finish;
using testing::HttpStandIn;
using Kind = AssistantKeyState::Kind;

Kind anthropicState(const AppViewModel& model) {
    return AssistantKeyStates::anthropic(model.savedSource(), model.codexHealth(), model.lastReadKeyStatus(),
                                         model.assistantSettingsStatus())
        .kind;
}

TEST(AssistantSettingsTest, ARefreshReadsBothKeysAndTheStandingOfTheSourcesNotChosen) {
    struct Case {
        std::string source;
        std::optional<CodexHealthState> chatGPT;
        std::optional<OpenRouterKeyStatus> openRouter;
        std::optional<AnthropicKeyStatus> anthropic;
    };
    const OpenRouterKeyStatus works = OpenRouterKeyStatus::works(std::nullopt, std::nullopt, 1.5);
    const std::vector<Case> cases = {
        {"chatgpt", std::nullopt, works, AnthropicKeyStatus::works},
        {"key", CodexHealthState::SignedOut{}, std::nullopt, AnthropicKeyStatus::works},
        {"anthropic", CodexHealthState::SignedOut{}, works, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        AssistantRig rig;
        rig.storeKeys();
        rig.codexResult = c.source == "chatgpt" ? BrainDiscoveryResult{BrainDiscoveryResult::Ready{rig.codexBrain}}
                                                : BrainDiscoveryResult{BrainDiscoveryResult::SignedOut{}};
        rig.initialState.preferences.assistantSourceRawValue = c.source;
        AppViewModel& model = rig.make();

        finish(rig.executor, model.refreshAssistantSettings());

        const AssistantSettingsStatus& status = model.assistantSettingsStatus();
        EXPECT_TRUE(status.hasReadKey);
        EXPECT_TRUE(status.hasReadAnthropicKey);
        EXPECT_EQ(status.maskedKey, "sk-or-v1-••••••••••••••••wxyz");
        EXPECT_EQ(status.maskedAnthropicKey, "sk-ant-api••••••••••••••••abcd");
        EXPECT_EQ(status.unchosenChatGPTHealth, c.chatGPT);
        EXPECT_EQ(status.unchosenKeyStatus, c.openRouter);
        EXPECT_EQ(status.unchosenAnthropicKeyStatus, c.anthropic);
        EXPECT_TRUE(model.codexHealth().is<CodexHealthState::Ready>());
    }
}

TEST(AssistantSettingsTest, AKeyringThatCannotBeReadLeavesTheKeysChecking) {
    AssistantRig rig;
    rig.storeKeys();
    AppViewModel& model = rig.make();
    rig.fakeKeyring->failWith(OpenRouterKeyStoreError::keychain(-1, "Locked."));
    finish(rig.executor, model.refreshAssistantSettings());
    EXPECT_FALSE(model.assistantSettingsStatus().hasReadKey);
    EXPECT_FALSE(model.assistantSettingsStatus().hasReadAnthropicKey);
    EXPECT_EQ(anthropicState(model), Kind::checking);
}

TEST(AssistantSettingsTest, ClaudeCanBeChosenOnlyOnceItsKeyIsKnownToWork) {
    AssistantRig rig;
    rig.storeKeys();
    rig.keyService.answer("GET", "/v1/models", {.status = 401});
    AppViewModel& model = rig.make();
    finish(rig.executor, model.refreshAssistantSettings());
    EXPECT_EQ(anthropicState(model), Kind::rejected);

    finish(rig.executor, model.chooseAssistantSource(AssistantSource::anthropic));
    EXPECT_EQ(model.savedSource(), AssistantSource::chatGPT);

    rig.keyService.answer("GET", "/v1/models", {.status = 200, .body = "{}"});
    finish(rig.executor, model.refreshAssistantSettings());
    finish(rig.executor, model.chooseAssistantSource(AssistantSource::anthropic));
    EXPECT_EQ(rig.saved().preferences.assistantSourceRawValue, "anthropic");
    EXPECT_EQ(model.brain(), rig.anthropicBrain);
    // What was known of Claude as an unchosen source is gone; ChatGPT and OpenRouter are read anew.
    EXPECT_EQ(model.assistantSettingsStatus().unchosenAnthropicKeyStatus, std::nullopt);
    EXPECT_EQ(model.assistantSettingsStatus().unchosenChatGPTHealth, CodexHealthState{CodexHealthState::Ready{}});
    EXPECT_EQ(model.assistantSettingsStatus().unchosenKeyStatus,
              OpenRouterKeyStatus::works(std::nullopt, std::nullopt, 1.5));
}

TEST(AssistantSettingsTest, RemovingTheOpenRouterKeyKeepsTheSourceAndAFailedRemovalChangesNothing) {
    AssistantRig rig;
    rig.storeKeys();
    rig.initialState.preferences.assistantSourceRawValue = "key";
    AppViewModel& model = rig.make();
    finish(rig.executor, model.refreshAssistantSettings());
    ASSERT_TRUE(model.codexHealth().is<CodexHealthState::Ready>());

    rig.fakeKeyring->failWith(OpenRouterKeyStoreError::keychain(-1, "Refused."));
    const AssistantSettingsStatus before = model.assistantSettingsStatus();
    EXPECT_FALSE(finish(rig.executor, model.removeSavedOpenRouterKey()));
    EXPECT_EQ(model.assistantSettingsStatus(), before);

    rig.fakeKeyring->failWith(std::nullopt);
    EXPECT_TRUE(finish(rig.executor, model.removeSavedOpenRouterKey()));
    EXPECT_EQ(model.savedSource(), AssistantSource::key);
    EXPECT_EQ(model.codexHealth(), CodexHealthState{CodexHealthState::KeyMissing{}});
    EXPECT_EQ(model.assistantSettingsStatus().maskedKey, std::nullopt);
    EXPECT_TRUE(model.assistantSettingsStatus().hasReadKey);
    EXPECT_EQ(model.lastReadKeyStatus(), std::nullopt);
}

TEST(AssistantSettingsTest, AModelSwitchIsTestedWhileItsModelIsPublishedAndAFailureIsKept) {
    AssistantRig rig;
    rig.storeKeys();
    rig.initialState.preferences.assistantSourceRawValue = "key";
    rig.modelErrors[AssistantModel::haiku] = testing::openRouterFailure(OpenRouterError::modelBlocked());
    AppViewModel& model = rig.make();
    finish(rig.executor, model.recheckCodex());

    std::vector<std::optional<AssistantModel>> testing;
    const uint64_t subscription = model.changed().connect([&](ViewModelField field) {
        if (field == ViewModelField::assistantSettingsStatus) testing.push_back(model.assistantSettingsStatus().testingModel);
    });
    model.chooseOpenRouterModelInSettings(AssistantModel::haiku).detach();
    // A second pick while the first is tested is ignored.
    finish(rig.executor, model.chooseOpenRouterModelInSettings(AssistantModel::haiku));
    rig.executor.drain();
    model.changed().disconnect(subscription);

    EXPECT_EQ(testing.front(), AssistantModel::haiku);
    EXPECT_EQ(model.assistantSettingsStatus().testingModel, std::nullopt);
    using Failure = OpenRouterModelSwitchFailure;
    EXPECT_EQ(model.assistantSettingsStatus().modelSwitchFailure,
              (Failure{Failure::Problem{OpenRouterModelProblem::blocked(AssistantModel::haiku)}}));
    EXPECT_EQ(model.openRouterModel(), AssistantModel::luna);
    EXPECT_EQ(rig.modelChecks, 2);

    // The next refresh clears the failure.
    finish(rig.executor, model.refreshAssistantSettings());
    EXPECT_EQ(model.assistantSettingsStatus().modelSwitchFailure, std::nullopt);

    rig.modelErrors.clear();
    finish(rig.executor, model.chooseOpenRouterModelInSettings(AssistantModel::haiku));
    EXPECT_EQ(model.openRouterModel(), AssistantModel::haiku);
    EXPECT_EQ(model.assistantSettingsStatus().modelSwitchFailure, std::nullopt);
}

}  // namespace
}  // namespace tarvik
