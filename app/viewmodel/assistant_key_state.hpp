#pragma once

// The standing of each saved API key as the Assistant tab shows it, decided from the chosen
// source, the published health and what the view model learnt about the keys. The view model
// needs it too: a Claude key can be chosen only once it is known to work.

#include <optional>

#include "backends/api_key_checks.hpp"
#include "model/assistant_source.hpp"
#include "viewmodel/brain_discovery.hpp"
#include "viewmodel/codex_health_state.hpp"

namespace tarvik {

struct AssistantKeyState {
    enum class Kind { modelUnavailable, none, checking, works, rejected, noCredit, unreachable };
    Kind kind = Kind::checking;
    // For `modelUnavailable`.
    std::optional<OpenRouterModelProblem> problem{};

    static AssistantKeyState of(Kind kind) { return {kind, std::nullopt}; }
    bool operator==(const AssistantKeyState&) const = default;
};

namespace AssistantKeyStates {

// The OpenRouter key's standing: checking until the store was read, none without a saved key,
// else from the health while it is the chosen source and from its last check otherwise.
AssistantKeyState openRouter(AssistantSource chosen, const CodexHealthState& health,
                             const std::optional<OpenRouterKeyStatus>& lastReadKeyStatus,
                             const AssistantSettingsStatus& status);
// The Claude key's standing, by the same rules over its own fields.
AssistantKeyState anthropic(AssistantSource chosen, const CodexHealthState& health,
                            const std::optional<OpenRouterKeyStatus>& lastReadKeyStatus,
                            const AssistantSettingsStatus& status);

}  // namespace AssistantKeyStates

}  // namespace tarvik
