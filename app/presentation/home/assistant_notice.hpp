#pragma once

// The line the task window shows while an API key keeps the assistant from thinking, or while
// the list shows its sample rows because no key has been added. Recomputed on every draw.

#include <optional>
#include <string>
#include <variant>

#include "model/assistant_source.hpp"
#include "viewmodel/codex_health_state.hpp"

namespace tarvik {

class AppViewModel;

struct AssistantNotice {
    struct ModelUnavailable {
        OpenRouterModelProblem problem{};
        bool operator==(const ModelUnavailable&) const = default;
    };
    struct Samples { bool operator==(const Samples&) const = default; };
    struct KeyMissing { bool operator==(const KeyMissing&) const = default; };
    struct KeyRejected { bool operator==(const KeyRejected&) const = default; };
    struct KeyNoCredit { bool operator==(const KeyNoCredit&) const = default; };

    using Value = std::variant<ModelUnavailable, Samples, KeyMissing, KeyRejected, KeyNoCredit>;
    Value value = Samples{};

    // None with ChatGPT as the source (its problems are told elsewhere); the samples notice
    // whenever the sample rows show; else the key problem the health names.
    static std::optional<AssistantNotice> notice(AssistantSource source, const CodexHealthState& health, bool showsSamples);

    std::string sentence() const;
    // "Add Key…" for the samples notice, "Fix…" for the others.
    std::string buttonTitle() const;

    bool operator==(const AssistantNotice&) const = default;
};

// The notice for the view model's chosen source, health and sample list. Main thread only.
std::optional<AssistantNotice> assistantNotice(const AppViewModel& model);

}  // namespace tarvik
