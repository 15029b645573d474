#include "presentation/settings/assistant_settings_presentation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "presentation/settings/settings_health_rows.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

namespace {

using Tone = AssistantStatusTone;
using Kind = AssistantKeyState::Kind;

std::string dollars(double amount) {
    char text[64];
    std::snprintf(text, sizeof text, "$%.2f", amount);
    return text;
}

AssistantStatusLine chatGPTLine(const AssistantSettingsInput& input) {
    const bool chosen = input.source == AssistantSource::chatGPT;
    const Tone problem = chosen ? Tone::attention : Tone::quiet;
    const AssistantStatusLine checking{"Checking Codex\u2026", Tone::quiet};
    const std::optional<CodexHealthState>& health =
        chosen ? std::optional(input.codexHealth) : input.status.unchosenChatGPTHealth;
    if (!health) return checking;
    const auto* recovering = std::get_if<CodexHealthState::Recovering>(&health->value);
    if (chosen && input.codexCallTrouble &&
        (health->is<CodexHealthState::Ready>() || (recovering && !recovering->line()))) {
        std::string line = input.codexCallTrouble->line();
        if (input.unusedCodexServiceSettings) line += " " + *input.unusedCodexServiceSettings;
        return {std::move(line), problem};
    }
    if (health->is<CodexHealthState::Ready>()) {
        std::string line = chosen && input.codexSignIn == CodexSignIn::apiKey
                               ? "Signed in with an API key. Uses your OpenAI API account."
                               : "Signed in. Uses your ChatGPT plan.";
        if (chosen && input.unusedCodexServiceSettings) line += " " + *input.unusedCodexServiceSettings;
        return {std::move(line), Tone::good};
    }
    if (const auto* limited = std::get_if<CodexHealthState::UsageLimited>(&health->value)) {
        return {AppViewModel::usageLimitedMessage(limited->resetsAt, input.timeZone), problem};
    }
    if (health->is<CodexHealthState::NotInstalled>() || health->is<CodexHealthState::SignedOut>() ||
        health->is<CodexHealthState::CodexOutdated>()) {
        return {*AppViewModel::actionableCodexMessage(*health), problem};
    }
    if (recovering) {
        if (std::optional<std::string> line = recovering->line()) return {std::move(*line), problem};
    }
    return checking;
}

std::optional<std::string> codexCommand(const AssistantSettingsInput& input) {
    const std::optional<CodexHealthState>& health = input.source == AssistantSource::chatGPT
                                                        ? std::optional(input.codexHealth)
                                                        : input.status.unchosenChatGPTHealth;
    if (!health) return std::nullopt;
    if (health->is<CodexHealthState::SignedOut>()) return std::string(AssistantSettingsCopy::codexLoginCommand);
    if (health->is<CodexHealthState::NotInstalled>() || health->is<CodexHealthState::CodexOutdated>()) {
        return std::string(AssistantSettingsCopy::codexInstallCommand);
    }
    return std::nullopt;
}

AssistantStatusLine keyLine(const AssistantKeyState& state, bool isChosen) {
    const Tone problem = isChosen ? Tone::attention : Tone::quiet;
    switch (state.kind) {
        case Kind::none: return {"No key added.", problem};
        case Kind::checking: return {"Checking the key\u2026", Tone::quiet};
        case Kind::works: return {"Key works.", Tone::good};
        case Kind::rejected: return {"This key does not work.", problem};
        case Kind::noCredit: return {"This key has no credit left.", problem};
        case Kind::unreachable: return {"Could not reach the service.", Tone::quiet};
        case Kind::modelUnavailable: return {state.problem ? state.problem->line() : std::string(), problem};
    }
    return {};
}

}  // namespace

std::optional<AssistantKeyUsage> AssistantKeyUsage::of(const std::optional<OpenRouterKeyStatus>& status) {
    if (!status || status->kind != OpenRouterKeyStatus::Case::works) return std::nullopt;
    if (!status->limit) return AssistantKeyUsage{Unlimited{dollars(status->usage)}};
    const double limit = *status->limit;
    double remaining = status->remaining ? *status->remaining : limit - status->usage;
    if (!(remaining >= 0)) remaining = 0;
    const double used = std::max(limit - remaining, 0.0);
    const double fraction = limit > 0 ? std::min(used / limit, 1.0) : 1.0;
    const bool near = fraction >= 0.9;
    std::string detail = dollars(remaining) + " left.";
    if (remaining > 0) {
        detail += near ? " Tarvik stops thinking when it runs out." : " The limit is set at OpenRouter.";
    }
    return AssistantKeyUsage{Limited{dollars(used) + " of " + dollars(limit), fraction, near, std::move(detail)}};
}

AssistantSettingsPresentation AssistantSettingsPresentation::of(const AssistantSettingsInput& input) {
    const AssistantSettingsStatus& status = input.status;
    const bool keyChosen = input.source == AssistantSource::key;
    const bool anthropicChosen = input.source == AssistantSource::anthropic;
    AssistantSettingsPresentation p;
    p.source = input.source;
    p.chatGPT = chatGPTLine(input);
    p.chatGPTCommand = codexCommand(input);

    p.anthropicState =
        AssistantKeyStates::anthropic(input.source, input.codexHealth, input.lastReadKeyStatus, status);
    const bool anthropicNone = p.anthropicState.kind == Kind::none;
    if (anthropicNone && input.source == AssistantSource::chatGPT && status.removedAnthropicKeyInUse) {
        p.anthropic = {"Key removed. Tarvik thinks with ChatGPT again.", Tone::quiet};
    } else {
        p.anthropic = keyLine(p.anthropicState, anthropicChosen);
    }
    if (!anthropicNone) p.maskedAnthropicKey = status.maskedAnthropicKey;

    p.keyState = AssistantKeyStates::openRouter(input.source, input.codexHealth, input.lastReadKeyStatus, status);
    if (status.testingModel) {
        p.key = {"Testing " + std::string(assistantModelName(*status.testingModel)) + "\u2026", Tone::quiet};
    } else if (status.modelSwitchFailure) {
        p.key = {status.modelSwitchFailure->line(), Tone::attention};
    } else {
        p.key = keyLine(p.keyState, keyChosen);
    }
    if (p.keyState.kind != Kind::none && status.maskedKey) {
        p.maskedKey = status.maskedKey;
        p.showsModelChoice = true;
        p.usage = AssistantKeyUsage::of(keyChosen ? input.lastReadKeyStatus : status.unchosenKeyStatus);
    }
    p.showsKeyNote = keyChosen;
    p.openRouterModel = input.openRouterModel;
    p.shownModel = status.testingModel.value_or(input.openRouterModel);
    p.modelIsUnavailable = p.keyState.kind == Kind::modelUnavailable;
    p.canChooseAnthropic = anthropicChosen || p.anthropicState.kind == Kind::works;
    p.showsAnthropicNote = anthropicChosen;
    return p;
}

AssistantSettingsInput AssistantSettingsCopy::input(const AppViewModel& model) {
    return {.source = model.savedSource(),
            .codexHealth = model.codexHealth(),
            .codexCallTrouble = model.codexCallTrouble(),
            .lastReadKeyStatus = model.lastReadKeyStatus(),
            .status = model.assistantSettingsStatus(),
            .unusedCodexServiceSettings = unusedCodexServiceSettings(model),
            .codexSignIn = codexSignIn(model),
            .openRouterModel = model.openRouterModel(),
            .timeZone = model.timeZone()};
}

}  // namespace tarvik
