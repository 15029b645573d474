// The Assistant tab's sentences and tones for each source, key standing and Codex standing, and
// the key-usage section's amounts.

#include <gtest/gtest.h>

#include "presentation/settings/assistant_settings_presentation.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

using Tone = AssistantStatusTone;
using Kind = AssistantKeyState::Kind;
using Line = AssistantStatusLine;

const std::string orMask = "sk-or-v1-••••••••••••••••wxyz";
const std::string antMask = "sk-ant-api••••••••••••••••abcd";

// Both keys read and saved, nothing else known.
AssistantSettingsStatus bothSaved() {
    return {.hasReadKey = true, .maskedKey = orMask, .hasReadAnthropicKey = true, .maskedAnthropicKey = antMask};
}

AssistantSettingsInput input(AssistantSource source, CodexHealthState health, AssistantSettingsStatus status,
                             std::optional<OpenRouterKeyStatus> lastRead = std::nullopt) {
    return {.source = source, .codexHealth = health, .lastReadKeyStatus = lastRead, .status = status,
            .openRouterModel = AssistantModel::luna, .timeZone = "UTC"};
}

TEST(AssistantSettingsPresentationTest, TheChatGPTRowSaysWhetherCodexWasFoundAndSignedIn) {
    struct Case {
        std::string name;
        AssistantSource source;
        std::optional<CodexHealthState> health;
        Line line;
        std::optional<std::string> command;
    };
    const auto limited = CodexHealthState::UsageLimited{Date{1'800'000'000}};
    // The reset time's wording belongs to the view model's message.
    const std::string limitedText = AppViewModel::usageLimitedMessage(Date{1'800'000'000}, "UTC");
    const std::vector<Case> cases = {
        {"ready", AssistantSource::chatGPT, CodexHealthState::Ready{}, {"Signed in. Uses your ChatGPT plan.", Tone::good}, {}},
        {"not installed", AssistantSource::chatGPT, CodexHealthState::NotInstalled{},
         {"Codex isn't installed. Install it with npm install -g --prefix ~/.local @openai/codex to use Tarvik.", Tone::attention},
         "npm install -g --prefix ~/.local @openai/codex"},
        {"signed out", AssistantSource::chatGPT, CodexHealthState::SignedOut{},
         {"Codex is signed out. Run codex login and sign in.", Tone::attention}, "codex login"},
        {"outdated", AssistantSource::chatGPT, CodexHealthState::CodexOutdated{},
         {"Codex is too old for Tarvik. Update it with npm install -g --prefix ~/.local @openai/codex.", Tone::attention},
         "npm install -g --prefix ~/.local @openai/codex"},
        {"usage limited", AssistantSource::chatGPT, limited, {limitedText, Tone::attention}, {}},
        {"usage limited, no reset", AssistantSource::chatGPT, CodexHealthState::UsageLimited{},
         {"Your ChatGPT usage limit is used up. Tarvik starts again when it resets.", Tone::attention}, {}},
        {"recovering", AssistantSource::chatGPT, CodexHealthState::Recovering{}, {"Checking Codex…", Tone::quiet}, {}},
        {"recovering from a configuration the tool cannot load", AssistantSource::chatGPT,
         CodexHealthState::Recovering{"Error loading configuration: /home/p/.codex/config.toml:1:9: invalid type: "
                                      "integer `5`, expected a string"},
         {"Codex cannot load its configuration: line 1 of /home/p/.codex/config.toml has a mistake (invalid type: "
          "integer `5`, expected a string). Fix or remove that line, then check again.",
          Tone::attention},
         {}},
        {"unchosen, signed out", AssistantSource::key, CodexHealthState::SignedOut{},
         {"Codex is signed out. Run codex login and sign in.", Tone::quiet}, "codex login"},
        {"unchosen, not installed", AssistantSource::anthropic, CodexHealthState::NotInstalled{},
         {"Codex isn't installed. Install it with npm install -g --prefix ~/.local @openai/codex to use Tarvik.", Tone::quiet},
         "npm install -g --prefix ~/.local @openai/codex"},
        {"unchosen, ready", AssistantSource::key, CodexHealthState::Ready{}, {"Signed in. Uses your ChatGPT plan.", Tone::good}, {}},
        {"unchosen, not yet checked", AssistantSource::key, std::nullopt, {"Checking Codex…", Tone::quiet}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantSettingsStatus status = bothSaved();
        CodexHealthState chosen = c.health.value_or(CodexHealthState::Recovering{});
        if (c.source != AssistantSource::chatGPT) {
            status.unchosenChatGPTHealth = c.health;
            chosen = CodexHealthState::Ready{};
        }
        const auto p = AssistantSettingsPresentation::of(input(c.source, chosen, status));
        EXPECT_EQ(p.chatGPT, c.line);
        EXPECT_EQ(p.chatGPTCommand, c.command);
    }
}

TEST(AssistantSettingsPresentationTest, TheChatGPTRowSaysWhenCallsCouldNotReachTheAssistant) {
    const CodexCallTrouble outOfReach = CodexCallTrouble::unreachable("The connection to the service was refused.");
    const Line said{"Tarvik could not reach the assistant \u2014 The connection to the service was refused.", Tone::attention};
    struct Case {
        std::string name;
        AssistantSource source;
        CodexHealthState health;
        Line line;
    };
    const std::vector<Case> cases = {
        {"ready by discovery", AssistantSource::chatGPT, CodexHealthState::Ready{}, said},
        {"recovering after repeated failures", AssistantSource::chatGPT, CodexHealthState::Recovering{}, said},
        // What the person has to fix first keeps its sentence.
        {"signed out", AssistantSource::chatGPT, CodexHealthState::SignedOut{},
         {"Codex is signed out. Run codex login and sign in.", Tone::attention}},
        {"ChatGPT not chosen", AssistantSource::key, CodexHealthState::Ready{},
         {"Signed in. Uses your ChatGPT plan.", Tone::good}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantSettingsStatus status = bothSaved();
        if (c.source != AssistantSource::chatGPT) status.unchosenChatGPTHealth = c.health;
        AssistantSettingsInput shown = input(c.source, c.health, status);
        shown.codexCallTrouble = outOfReach;
        EXPECT_EQ(AssistantSettingsPresentation::of(shown).chatGPT, c.line);
    }
    // The tool said nothing.
    AssistantSettingsInput silent = input(AssistantSource::chatGPT, CodexHealthState::Ready{}, bothSaved());
    silent.codexCallTrouble = CodexCallTrouble::unreachable(std::nullopt);
    EXPECT_EQ(AssistantSettingsPresentation::of(silent).chatGPT,
              (Line{"Tarvik could not reach the assistant.", Tone::attention}));
    // A call that was taken and never answered.
    AssistantSettingsInput unanswered = input(AssistantSource::chatGPT, CodexHealthState::Ready{}, bothSaved());
    unanswered.codexCallTrouble = CodexCallTrouble::timedOut(300);
    EXPECT_EQ(AssistantSettingsPresentation::of(unanswered).chatGPT,
              (Line{"Codex did not answer within 5 minutes.", Tone::attention}));
}

TEST(AssistantSettingsPresentationTest, TheChatGPTRowSaysWhichSignInTheToolHas) {
    const std::vector<std::pair<std::optional<CodexSignIn>, std::string>> cases = {
        {CodexSignIn::apiKey, "Signed in with an API key. Uses your OpenAI API account."},
        {CodexSignIn::chatGPT, "Signed in. Uses your ChatGPT plan."},
        {std::nullopt, "Signed in. Uses your ChatGPT plan."},
    };
    for (const auto& [signIn, line] : cases) {
        AssistantSettingsInput shown = input(AssistantSource::chatGPT, CodexHealthState::Ready{}, bothSaved());
        shown.codexSignIn = signIn;
        EXPECT_EQ(AssistantSettingsPresentation::of(shown).chatGPT, (Line{line, Tone::good}));
    }
}

TEST(AssistantSettingsPresentationTest, TheChatGPTRowSaysWhatOfThePersonsCodexSettingsIsNotUsed) {
    const std::string unused = "Tarvik does not use the model provider \"corp\" of your Codex config.toml: Tarvik "
                               "does not pass on its auth setting.";
    AssistantSettingsInput chosen = input(AssistantSource::chatGPT, CodexHealthState::Ready{}, bothSaved());
    chosen.unusedCodexServiceSettings = unused;
    EXPECT_EQ(AssistantSettingsPresentation::of(chosen).chatGPT,
              (Line{"Signed in. Uses your ChatGPT plan. " + unused, Tone::good}));
}

TEST(AssistantSettingsPresentationTest, EachKeyStandingHasItsSentenceInTheToneOfItsSource) {
    struct Case {
        std::string name;
        AssistantSource source;
        CodexHealthState health;
        AssistantSettingsStatus status;
        std::optional<OpenRouterKeyStatus> lastRead;
        Kind keyState;
        Line key;
        Kind anthropicState;
        Line anthropic;
    };
    const Line checking{"Checking the key…", Tone::quiet};
    const Line works{"Key works.", Tone::good};
    AssistantSettingsStatus unread;
    AssistantSettingsStatus none{.hasReadKey = true, .hasReadAnthropicKey = true};
    AssistantSettingsStatus unchosenChecked = bothSaved();
    unchosenChecked.unchosenKeyStatus = OpenRouterKeyStatus::works(10.0, 0.0, 10.0);
    unchosenChecked.unchosenAnthropicKeyStatus = AnthropicKeyStatus::rejected;
    AssistantSettingsStatus unchosenOut = bothSaved();
    unchosenOut.unchosenKeyStatus = OpenRouterKeyStatus::unreachable();
    unchosenOut.unchosenAnthropicKeyStatus = AnthropicKeyStatus::works;
    AssistantSettingsStatus removedInUse = none;
    removedInUse.removedAnthropicKeyInUse = true;
    const auto blocked = OpenRouterModelProblem::blocked(AssistantModel::luna);

    const std::vector<Case> cases = {
        {"nothing read yet", AssistantSource::chatGPT, CodexHealthState::Ready{}, unread, {}, Kind::checking, checking,
         Kind::checking, checking},
        {"no keys", AssistantSource::chatGPT, CodexHealthState::Ready{}, none, {}, Kind::none,
         {"No key added.", Tone::quiet}, Kind::none, {"No key added.", Tone::quiet}},
        {"claude removed while in use", AssistantSource::chatGPT, CodexHealthState::Ready{}, removedInUse, {}, Kind::none,
         {"No key added.", Tone::quiet}, Kind::none, {"Key removed. Tarvik thinks with ChatGPT again.", Tone::quiet}},
        {"openrouter chosen without a key", AssistantSource::key, CodexHealthState::KeyMissing{}, bothSaved(), {},
         Kind::none, {"No key added.", Tone::attention}, Kind::checking, checking},
        {"openrouter chosen, works", AssistantSource::key, CodexHealthState::Ready{}, bothSaved(), {}, Kind::works, works,
         Kind::checking, checking},
        {"openrouter refused", AssistantSource::key, CodexHealthState::KeyRejected{}, bothSaved(), {}, Kind::rejected,
         {"This key does not work.", Tone::attention}, Kind::checking, checking},
        {"openrouter out of credit", AssistantSource::key, CodexHealthState::KeyNoCredit{}, bothSaved(), {},
         Kind::noCredit, {"This key has no credit left.", Tone::attention}, Kind::checking, checking},
        {"openrouter out of reach", AssistantSource::key, CodexHealthState::Recovering{}, bothSaved(),
         OpenRouterKeyStatus::unreachable(), Kind::unreachable, {"Could not reach the service.", Tone::quiet},
         Kind::checking, checking},
        {"openrouter model blocked", AssistantSource::key, CodexHealthState::ModelUnavailable{blocked}, bothSaved(), {},
         Kind::modelUnavailable, {"OpenRouter blocks GPT-6 Luna for this key. Pick Claude Haiku 5.5.", Tone::attention},
         Kind::checking, checking},
        {"claude chosen, works", AssistantSource::anthropic, CodexHealthState::Ready{}, bothSaved(), {}, Kind::checking,
         checking, Kind::works, works},
        {"claude chosen, refused", AssistantSource::anthropic, CodexHealthState::KeyRejected{}, bothSaved(), {},
         Kind::checking, checking, Kind::rejected, {"This key does not work.", Tone::attention}},
        {"claude chosen, model problem counts as checking", AssistantSource::anthropic,
         CodexHealthState::ModelUnavailable{blocked}, bothSaved(), {}, Kind::checking, checking, Kind::checking, checking},
        {"unchosen: spent and refused", AssistantSource::chatGPT, CodexHealthState::Ready{}, unchosenChecked, {},
         Kind::noCredit, {"This key has no credit left.", Tone::quiet}, Kind::rejected,
         {"This key does not work.", Tone::quiet}},
        {"unchosen: out of reach and works", AssistantSource::chatGPT, CodexHealthState::Ready{}, unchosenOut, {},
         Kind::unreachable, {"Could not reach the service.", Tone::quiet}, Kind::works, works},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = AssistantSettingsPresentation::of(input(c.source, c.health, c.status, c.lastRead));
        EXPECT_EQ(p.keyState.kind, c.keyState);
        EXPECT_EQ(p.key, c.key);
        EXPECT_EQ(p.anthropicState.kind, c.anthropicState);
        EXPECT_EQ(p.anthropic, c.anthropic);
        EXPECT_EQ(p.maskedKey.has_value(), c.keyState != Kind::none && c.status.maskedKey.has_value());
        EXPECT_EQ(p.maskedAnthropicKey.has_value(),
                  c.anthropicState != Kind::none && c.status.maskedAnthropicKey.has_value());
        EXPECT_EQ(p.canChooseAnthropic, c.source == AssistantSource::anthropic || c.anthropicState == Kind::works);
        EXPECT_EQ(p.showsAnthropicNote, c.source == AssistantSource::anthropic);
        EXPECT_EQ(p.showsKeyNote, c.source == AssistantSource::key);
        EXPECT_EQ(p.modelIsUnavailable, c.keyState == Kind::modelUnavailable);
    }
}

TEST(AssistantSettingsPresentationTest, AMissingKeyHidesTheOldMaskTheModelRowAndTheUsage) {
    const auto p = AssistantSettingsPresentation::of(input(AssistantSource::key, CodexHealthState::KeyMissing{},
                                                           bothSaved(), OpenRouterKeyStatus::works(10.0, 5.0, 5.0)));
    EXPECT_EQ(p.maskedKey, std::nullopt);
    EXPECT_FALSE(p.showsModelChoice);
    EXPECT_EQ(p.usage, std::nullopt);

    const auto shown = AssistantSettingsPresentation::of(input(AssistantSource::key, CodexHealthState::Ready{},
                                                               bothSaved(), OpenRouterKeyStatus::works(10.0, 5.0, 5.0)));
    EXPECT_EQ(shown.maskedKey, orMask);
    EXPECT_TRUE(shown.showsModelChoice);
    EXPECT_TRUE(shown.usage.has_value());
}

TEST(AssistantSettingsPresentationTest, AModelUnderTestOrAFailedSwitchTakesTheOpenRouterLine) {
    AssistantSettingsStatus testing = bothSaved();
    testing.testingModel = AssistantModel::haiku;
    auto p = AssistantSettingsPresentation::of(input(AssistantSource::key, CodexHealthState::Ready{}, testing));
    EXPECT_EQ(p.key, (Line{"Testing Claude Haiku 5.5…", Tone::quiet}));
    EXPECT_EQ(p.shownModel, AssistantModel::haiku);
    EXPECT_EQ(p.openRouterModel, AssistantModel::luna);

    using Failure = OpenRouterModelSwitchFailure;
    AssistantSettingsStatus failed = bothSaved();
    failed.modelSwitchFailure = Failure{Failure::Problem{OpenRouterModelProblem::removed(AssistantModel::haiku)}};
    p = AssistantSettingsPresentation::of(input(AssistantSource::chatGPT, CodexHealthState::Ready{}, failed));
    EXPECT_EQ(p.key, (Line{"OpenRouter no longer offers Claude Haiku 5.5. Tarvik still uses GPT-6 Luna.", Tone::attention}));
    EXPECT_EQ(p.shownModel, AssistantModel::luna);
}

TEST(AssistantSettingsPresentationTest, KeyUsageIsWorkedOutFromTheLimitAndWhatRemains) {
    using Limited = AssistantKeyUsage::Limited;
    struct Case {
        std::string name;
        std::optional<OpenRouterKeyStatus> status;
        std::optional<AssistantKeyUsage> usage;
    };
    const std::vector<Case> cases = {
        {"none", std::nullopt, std::nullopt},
        {"refused", OpenRouterKeyStatus::rejected(), std::nullopt},
        {"out of reach", OpenRouterKeyStatus::unreachable(), std::nullopt},
        {"no limit", OpenRouterKeyStatus::works(std::nullopt, std::nullopt, 3),
         AssistantKeyUsage{AssistantKeyUsage::Unlimited{"$3.00"}}},
        {"remaining not reported", OpenRouterKeyStatus::works(10, std::nullopt, 4.5),
         AssistantKeyUsage{Limited{"$4.50 of $10.00", 0.45, false, "$5.50 left. The limit is set at OpenRouter."}}},
        {"near the limit", OpenRouterKeyStatus::works(10, 1, 9),
         AssistantKeyUsage{Limited{"$9.00 of $10.00", 0.9, true, "$1.00 left. Tarvik stops thinking when it runs out."}}},
        {"overspent", OpenRouterKeyStatus::works(10, -2, 12),
         AssistantKeyUsage{Limited{"$10.00 of $10.00", 1, true, "$0.00 left."}}},
        {"zero limit", OpenRouterKeyStatus::works(0, std::nullopt, 0),
         AssistantKeyUsage{Limited{"$0.00 of $0.00", 1, true, "$0.00 left."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AssistantKeyUsage> usage = AssistantKeyUsage::of(c.status);
        ASSERT_EQ(usage.has_value(), c.usage.has_value());
        if (!usage) continue;
        if (const auto* limited = std::get_if<Limited>(&usage->value)) {
            const auto& expected = std::get<Limited>(c.usage->value);
            EXPECT_EQ(limited->headline, expected.headline);
            EXPECT_NEAR(limited->fraction, expected.fraction, 1e-9);
            EXPECT_EQ(limited->isNearLimit, expected.isNearLimit);
            EXPECT_EQ(limited->detail, expected.detail);
        } else {
            EXPECT_EQ(usage, c.usage);
        }
    }
}

}  // namespace
}  // namespace tarvik
