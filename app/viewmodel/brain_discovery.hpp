#pragma once

// The outcome of one search for a working brain for the chosen assistant source, and the
// values the Assistant settings and the key pages read back from the view model's key
// operations.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "analytics/analytics_value.hpp"
#include "backends/api_key_checks.hpp"
#include "brain/brain_serving.hpp"
#include "foundation/date.hpp"
#include "foundation/error.hpp"
#include "viewmodel/codex_health_state.hpp"

namespace tarvik {

struct BrainDiscoveryResult {
    // ChatGPT through Codex is ready.
    struct Ready { std::shared_ptr<BrainServing> brain; };
    struct UsageLimited { std::optional<Date> resetsAt; };
    // The OpenRouter key works and can use the chosen model.
    struct KeyReady {
        std::shared_ptr<BrainServing> brain;
        OpenRouterKeyStatus status;
    };
    struct AnthropicReady { std::shared_ptr<BrainServing> brain; };
    struct KeyNoCredit { OpenRouterKeyStatus status; };
    struct KeyModelUnavailable {
        OpenRouterModelProblem problem;
        OpenRouterKeyStatus status;
    };
    struct NotInstalled {};
    struct SignedOut {};
    struct CodexOutdated {};
    // The check did not complete for a passing reason (network, keyring); `problem` is the Codex
    // tool's own first line when it said why.
    struct TransientFailure {
        std::optional<std::string> problem{};
    };
    struct KeyMissing {};
    struct KeyRejected {};

    using Value = std::variant<Ready, UsageLimited, KeyReady, AnthropicReady, KeyNoCredit, KeyModelUnavailable,
                               NotInstalled, SignedOut, CodexOutdated, TransientFailure, KeyMissing, KeyRejected>;
    Value value = TransientFailure{};

    template <class T>
        requires std::is_constructible_v<Value, T>
    BrainDiscoveryResult(T result) : value(std::move(result)) {}
    BrainDiscoveryResult() = default;

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }

    // The failure the assistant-result analytics event reports (`none` for the ready cases).
    AnalyticsAssistantFailure analyticsFailure() const;
};

// Typed text that does not have the shape of an OpenRouter key; the key pages word it.
class OpenRouterKeyInputError : public Error {
public:
    OpenRouterKeyInputError() : Error("The text does not have the shape of an OpenRouter key") {}
    bool operator==(const OpenRouterKeyInputError&) const { return true; }
};

// Typed text that does not have the shape of an Anthropic key; the key pages word it.
class AnthropicKeyInputError : public Error {
public:
    AnthropicKeyInputError() : Error("The text does not have the shape of an Anthropic key") {}
    bool operator==(const AnthropicKeyInputError&) const { return true; }
};

// The outcome of checking and saving a typed Anthropic key.
struct AnthropicKeyEntryResult {
    enum class Kind { saved, notAKey, rejected, unreachable, notSaved };
    Kind kind = Kind::notAKey;
    // For `saved`: the key in masked form.
    std::string maskedKey{};
    bool operator==(const AnthropicKeyEntryResult&) const = default;
};

// Why a typed key was not taken; each case has one sentence (KeyEntry::line).
enum class KeyEntryError { notAKey, rejected, noCredit, unreachable, notSaved };

// Why the OpenRouter model was not switched.
struct OpenRouterModelSwitchFailure {
    struct Problem {
        OpenRouterModelProblem problem;
        bool operator==(const Problem&) const = default;
    };
    struct Key {
        KeyEntryError error;
        bool operator==(const Key&) const = default;
    };
    std::variant<Problem, Key> value;
    // "This key cannot use Claude Haiku 5.5. Tarvik still uses GPT-6 Luna.", and the like.
    std::string line() const;
    bool operator==(const OpenRouterModelSwitchFailure&) const = default;
};

// What the view model has learnt about the saved keys and the sources that are not chosen, for
// the Assistant tab. Every flag false and every optional absent at start.
struct AssistantSettingsStatus {
    // The OpenRouter key store has been read at least once.
    bool hasReadKey = false;
    std::optional<std::string> maskedKey{};
    // The last check of the OpenRouter key while another source is chosen.
    std::optional<OpenRouterKeyStatus> unchosenKeyStatus{};
    // The last ChatGPT standing while another source is chosen.
    std::optional<CodexHealthState> unchosenChatGPTHealth{};
    bool hasReadAnthropicKey = false;
    std::optional<std::string> maskedAnthropicKey{};
    // The standing of a saved Anthropic key while another source is chosen.
    std::optional<AnthropicKeyStatus> unchosenAnthropicKeyStatus{};
    // The removed key was the one in use, so the assistant went back to ChatGPT.
    bool removedAnthropicKeyInUse = false;
    // A switch to this OpenRouter model is being tested.
    std::optional<AssistantModel> testingModel{};
    std::optional<OpenRouterModelSwitchFailure> modelSwitchFailure{};
    bool operator==(const AssistantSettingsStatus&) const = default;
};

}  // namespace tarvik
