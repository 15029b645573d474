#include "viewmodel/assistant_key_state.hpp"

namespace tarvik {

namespace {

using Kind = AssistantKeyState::Kind;

bool isUnreachable(const std::optional<OpenRouterKeyStatus>& status) {
    return status && status->kind == OpenRouterKeyStatus::Case::unreachable;
}

// A chosen key's standing from the published health; `allowsModelProblem` only for OpenRouter.
AssistantKeyState fromHealth(const CodexHealthState& health, const std::optional<OpenRouterKeyStatus>& lastRead,
                             bool allowsModelProblem) {
    if (const auto* model = std::get_if<CodexHealthState::ModelUnavailable>(&health.value);
        model && allowsModelProblem) {
        return {Kind::modelUnavailable, model->problem};
    }
    if (health.is<CodexHealthState::Ready>()) return AssistantKeyState::of(Kind::works);
    if (health.is<CodexHealthState::KeyMissing>()) return AssistantKeyState::of(Kind::none);
    if (health.is<CodexHealthState::KeyRejected>()) return AssistantKeyState::of(Kind::rejected);
    if (health.is<CodexHealthState::KeyNoCredit>()) return AssistantKeyState::of(Kind::noCredit);
    return AssistantKeyState::of(isUnreachable(lastRead) ? Kind::unreachable : Kind::checking);
}

}  // namespace

AssistantKeyState AssistantKeyStates::openRouter(AssistantSource chosen, const CodexHealthState& health,
                                                 const std::optional<OpenRouterKeyStatus>& lastRead,
                                                 const AssistantSettingsStatus& status) {
    if (!status.hasReadKey) return AssistantKeyState::of(Kind::checking);
    if (!status.maskedKey) return AssistantKeyState::of(Kind::none);
    if (chosen == AssistantSource::key) return fromHealth(health, lastRead, true);
    const std::optional<OpenRouterKeyStatus>& checked = status.unchosenKeyStatus;
    if (!checked) return AssistantKeyState::of(Kind::checking);
    switch (checked->kind) {
        case OpenRouterKeyStatus::Case::rejected: return AssistantKeyState::of(Kind::rejected);
        case OpenRouterKeyStatus::Case::unreachable: return AssistantKeyState::of(Kind::unreachable);
        case OpenRouterKeyStatus::Case::works: break;
    }
    if (checked->remaining && *checked->remaining <= 0) return AssistantKeyState::of(Kind::noCredit);
    return AssistantKeyState::of(Kind::works);
}

AssistantKeyState AssistantKeyStates::anthropic(AssistantSource chosen, const CodexHealthState& health,
                                                const std::optional<OpenRouterKeyStatus>& lastRead,
                                                const AssistantSettingsStatus& status) {
    if (!status.hasReadAnthropicKey) return AssistantKeyState::of(Kind::checking);
    if (!status.maskedAnthropicKey) return AssistantKeyState::of(Kind::none);
    if (chosen != AssistantSource::anthropic) {
        if (!status.unchosenAnthropicKeyStatus) return AssistantKeyState::of(Kind::checking);
        switch (*status.unchosenAnthropicKeyStatus) {
            case AnthropicKeyStatus::works: return AssistantKeyState::of(Kind::works);
            case AnthropicKeyStatus::rejected: return AssistantKeyState::of(Kind::rejected);
            case AnthropicKeyStatus::unreachable: return AssistantKeyState::of(Kind::unreachable);
        }
    }
    return fromHealth(health, lastRead, false);
}

}  // namespace tarvik
