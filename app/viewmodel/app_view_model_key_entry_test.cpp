// Typed keys: what counts as a key, the sentence of each refusal, and checking and saving a key
// against a loopback stand-in for the vendors and an in-memory keyring.

#include <gtest/gtest.h>

#include "support/assistant_rig.hpp"
#include "viewmodel/key_entry.hpp"

namespace tarvik {
namespace {

using testing::AssistantRig;
using testing::finish;
using testing::HttpStandIn;
using Vendor = TypedKey::Vendor;

std::string padded(std::string_view prefix, size_t length) {
    std::string key(prefix);
    key.resize(length, 'x');
    return key;
}

TEST(TypedKeyTest, ThePrefixAndLengthDecideTheVendorAndTheTextIsTrimmed) {
    struct Case {
        std::string name;
        std::string text;
        std::optional<TypedKey> expected;
    };
    const std::string openRouter = AssistantRig::openRouterKey;
    const std::vector<Case> cases = {
        {"openrouter", openRouter, TypedKey{Vendor::openRouter, openRouter}},
        {"space before, line break after", " " + openRouter + "\r\n", TypedKey{Vendor::openRouter, openRouter}},
        {"tab and quotes stay", "\"" + openRouter + "\"", std::nullopt},
        {"space inside", "sk-or-v1-first key-wxyz", std::nullopt},
        {"line break inside", "sk-or-v1-first\nkey-wxyz", std::nullopt},
        {"empty", "", std::nullopt},
        {"spaces only", "   ", std::nullopt},
        {"openrouter 19", padded("sk-or-", 19), std::nullopt},
        {"openrouter 20", padded("sk-or-", 20), TypedKey{Vendor::openRouter, padded("sk-or-", 20)}},
        {"openrouter 256", padded("sk-or-", 256), TypedKey{Vendor::openRouter, padded("sk-or-", 256)}},
        {"openrouter 257", padded("sk-or-", 257), std::nullopt},
        {"anthropic 19", padded("sk-ant-", 19), std::nullopt},
        {"anthropic 20", padded("sk-ant-", 20), TypedKey{Vendor::anthropic, padded("sk-ant-", 20)}},
        {"anthropic 512", padded("sk-ant-", 512), TypedKey{Vendor::anthropic, padded("sk-ant-", 512)}},
        {"anthropic 513", padded("sk-ant-", 513), std::nullopt},
        {"another vendor", "sk-proj-abcdefghijklmnopqrstuvwxyz", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypedKey::classify(c.text), c.expected);
    }
}

TEST(TypedKeyTest, EachRefusalHasItsSentence) {
    const std::vector<std::pair<KeyEntryError, std::string>> cases = {
        {KeyEntryError::notAKey, "That is not a key. A key starts with sk-ant- or sk-or-."},
        {KeyEntryError::rejected, "This key does not work."},
        {KeyEntryError::noCredit, "This key has no credit left."},
        {KeyEntryError::unreachable, "Could not reach the service."},
        {KeyEntryError::notSaved, "Tarvik could not save the key in the keyring."},
    };
    for (const auto& [error, sentence] : cases) EXPECT_EQ(KeyEntry::line(error), sentence);

    using Failure = OpenRouterModelSwitchFailure;
    const std::vector<std::pair<Failure, std::string>> switches = {
        {Failure{Failure::Problem{OpenRouterModelProblem::blocked(AssistantModel::haiku)}},
         "This key cannot use Claude Haiku 5.5. Tarvik still uses GPT-6 Luna."},
        {Failure{Failure::Problem{OpenRouterModelProblem::blocked(AssistantModel::luna)}},
         "This key cannot use GPT-6 Luna. Tarvik still uses Claude Haiku 5.5."},
        {Failure{Failure::Problem{OpenRouterModelProblem::removed(AssistantModel::haiku)}},
         "OpenRouter no longer offers Claude Haiku 5.5. Tarvik still uses GPT-6 Luna."},
        {Failure{Failure::Problem{OpenRouterModelProblem::removed(AssistantModel::luna)}},
         "OpenRouter no longer offers GPT-6 Luna. Tarvik still uses Claude Haiku 5.5."},
        {Failure{Failure::Problem{OpenRouterModelProblem::bothBlocked()}},
         "This key cannot use GPT-6 Luna or Claude Haiku 5.5. Change the key's rules at OpenRouter."},
        {Failure{Failure::Key{KeyEntryError::notSaved}}, "Tarvik could not save the key in the keyring."},
    };
    for (const auto& [failure, sentence] : switches) EXPECT_EQ(failure.line(), sentence);
}

const std::string previousKey = "sk-or-v1-earlier-key-0000";

TEST(KeyEntryTest, AnOpenRouterKeyIsSavedOnlyOnceTheServiceTookIt) {
    using Failure = AnalyticsAssistantFailure;
    struct Case {
        std::string name;
        std::string typed;
        std::optional<HttpStandIn::Answer> answer;
        bool keyringFails;
        std::variant<KeyEntryError, OpenRouterKeyStatus> expected;
        std::optional<Failure> recorded;
    };
    const std::string key = AssistantRig::openRouterKey;
    const std::vector<Case> cases = {
        {"no limit", " " + key + "\n", std::nullopt, false, OpenRouterKeyStatus::works(std::nullopt, std::nullopt, 1.5),
         std::nullopt},
        {"remaining not reported", key, HttpStandIn::Answer{.body = R"({"data":{"limit":10,"usage":4.5}})"}, false,
         OpenRouterKeyStatus::works(10.0, std::nullopt, 4.5), std::nullopt},
        {"not a key", "sk-or-short", std::nullopt, false, KeyEntryError::notAKey, Failure::keyWrongShape},
        {"claude key", AssistantRig::anthropicKey, std::nullopt, false, KeyEntryError::notAKey, Failure::keyWrongShape},
        {"refused", key, HttpStandIn::Answer{.status = 401}, false, KeyEntryError::rejected, Failure::keyRejected},
        {"out of reach", key, HttpStandIn::Answer{.status = 502}, false, KeyEntryError::unreachable, Failure::unreachable},
        {"spent", key, HttpStandIn::Answer{.body = R"({"data":{"limit":5,"limit_remaining":0,"usage":5}})"}, false,
         KeyEntryError::noCredit, Failure::keyNoCredit},
        {"keyring refuses", key, std::nullopt, true, KeyEntryError::notSaved, Failure::keychain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantRig rig;
        rig.keyring->save("com.vostrand.tarvik.openrouter", "api-key", previousKey);
        if (c.answer) rig.keyService.answer("GET", "/api/v1/key", *c.answer);
        AppViewModel& model = rig.make();
        // The check reads the key; the save writes it: only the write fails.
        if (c.keyringFails) {
            rig.keyService.respond("GET", "/api/v1/key", [&rig](const HttpStandIn::Request&) {
                rig.fakeKeyring->failWith(OpenRouterKeyStoreError::keychain(-1, "Refused."));
                return HttpStandIn::Answer{.body = R"({"data":{"limit":null,"usage":1.5}})"};
            });
        }

        const KeyEntryResult result = finish(rig.executor, model.checkAndSaveKey(c.typed));

        rig.fakeKeyring->failWith(std::nullopt);
        const std::optional<std::string> stored = rig.keyring->read("com.vostrand.tarvik.openrouter", "api-key");
        if (const auto* status = std::get_if<OpenRouterKeyStatus>(&c.expected)) {
            EXPECT_EQ(result, (KeyEntryResult{KeyEntryResult::Saved{"sk-or-v1-••••••••••••••••wxyz", *status}}));
            EXPECT_EQ(stored, key);
        } else {
            EXPECT_EQ(result, KeyEntryResult{std::get<KeyEntryError>(c.expected)});
            EXPECT_EQ(stored, previousKey);
        }
        // The refusals of an OpenRouter key; the recheck after a save reports the chosen source.
        std::vector<AnalyticsAssistantFailure> refusals;
        for (const AnalyticsEvent& event : rig.analytics->events) {
            const auto* result = std::get_if<AnalyticsEvent::AssistantSourceResult>(&event.payload);
            if (result && result->source == AnalyticsAssistantSource::key) refusals.push_back(result->failure);
        }
        EXPECT_EQ(refusals, c.recorded ? std::vector{*c.recorded} : std::vector<AnalyticsAssistantFailure>{});
        if (std::holds_alternative<KeyEntryError>(c.expected) &&
            std::get<KeyEntryError>(c.expected) == KeyEntryError::notAKey) {
            EXPECT_TRUE(rig.keyService.requests().empty());
        }
    }
}

TEST(KeyEntryTest, SetupMakesTheSavedKeysVendorTheSourceAndARefusalChangesNothing) {
    struct Case {
        std::string name;
        TypedKey key;
        int status;
        std::optional<KeyEntryError> expected;
        std::string source;
    };
    const std::vector<Case> cases = {
        {"openrouter saved", {Vendor::openRouter, AssistantRig::openRouterKey}, 200, std::nullopt, "key"},
        {"claude saved", {Vendor::anthropic, AssistantRig::anthropicKey}, 200, std::nullopt, "anthropic"},
        {"openrouter refused", {Vendor::openRouter, AssistantRig::openRouterKey}, 401, KeyEntryError::rejected, "chatgpt"},
        {"claude refused", {Vendor::anthropic, AssistantRig::anthropicKey}, 403, KeyEntryError::rejected, "chatgpt"},
        {"claude out of reach", {Vendor::anthropic, AssistantRig::anthropicKey}, 500, KeyEntryError::unreachable,
         "chatgpt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantRig rig;
        if (c.status != 200) {
            rig.keyService.answer("GET", c.key.vendor == Vendor::anthropic ? "/v1/models" : "/api/v1/key",
                                  {.status = c.status, .body = "{}"});
        }
        rig.initialState.preferences.assistantSourceRawValue = "chatgpt";
        AppViewModel& model = rig.make();

        EXPECT_EQ(finish(rig.executor, model.checkAndSaveSetupKey(c.key)), c.expected);
        EXPECT_EQ(model.state().preferences.assistantSourceRawValue, c.source);
        EXPECT_EQ(model.codexHealth().is<CodexHealthState::Ready>(), !c.expected.has_value());
    }
}

TEST(KeyEntryTest, TheSettingsPathGoesByThePrefixAndNeverChangesTheSource) {
    AssistantRig rig;
    AppViewModel& model = rig.make();
    finish(rig.executor, model.setAssistantSource(AssistantSource::chatGPT));

    EXPECT_EQ(finish(rig.executor, model.checkAndSaveSettingsKey("   ")), KeyEntryError::notAKey);
    EXPECT_EQ(finish(rig.executor, model.checkAndSaveSettingsKey("\n" + std::string(AssistantRig::anthropicKey) + " ")),
              std::nullopt);
    EXPECT_EQ(finish(rig.executor, model.checkAndSaveSettingsKey(AssistantRig::openRouterKey)), std::nullopt);

    EXPECT_EQ(model.state().preferences.assistantSourceRawValue, "chatgpt");
    const AssistantSettingsStatus& status = model.assistantSettingsStatus();
    EXPECT_EQ(status.maskedAnthropicKey, "sk-ant-api••••••••••••••••abcd");
    EXPECT_EQ(status.unchosenAnthropicKeyStatus, AnthropicKeyStatus::works);
    EXPECT_TRUE(status.hasReadKey);
    EXPECT_EQ(status.maskedKey, "sk-or-v1-••••••••••••••••wxyz");
    EXPECT_EQ(status.unchosenKeyStatus, OpenRouterKeyStatus::works(std::nullopt, std::nullopt, 1.5));
    EXPECT_EQ(rig.fakeKeyring->itemCount(), 2u);
}

}  // namespace
}  // namespace tarvik
