#pragma once

// The assistant's standing as the view model publishes it, and the OpenRouter model problem
// one of its cases carries.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "backends/assistant_model.hpp"
#include "foundation/date.hpp"

namespace tarvik {

// Why the chosen OpenRouter model cannot be used with the stored key.
struct OpenRouterModelProblem {
    enum class Kind { blocked, removed, bothBlocked };
    Kind kind = Kind::bothBlocked;
    // The model of `blocked` and `removed`; unused for `bothBlocked`.
    AssistantModel model = AssistantModel::luna;

    static OpenRouterModelProblem blocked(AssistantModel model) { return {Kind::blocked, model}; }
    static OpenRouterModelProblem removed(AssistantModel model) { return {Kind::removed, model}; }
    static OpenRouterModelProblem bothBlocked() { return {}; }

    // "OpenRouter blocks GPT-6 Luna for this key. Pick Claude Haiku 5.5.", and the like.
    std::string line() const;

    bool operator==(const OpenRouterModelProblem& other) const {
        return kind == other.kind && (kind == Kind::bothBlocked || model == other.model);
    }
};

// The person-facing name of a model: "GPT-6 Luna" or "Claude Haiku 5.5".
std::string_view assistantModelName(AssistantModel model);

struct CodexHealthState {
    struct UsageLimited {
        std::optional<Date> resetsAt{};
        bool operator==(const UsageLimited&) const = default;
    };
    struct ModelUnavailable {
        OpenRouterModelProblem problem{};
        bool operator==(const ModelUnavailable&) const = default;
    };
    struct Ready { bool operator==(const Ready&) const = default; };
    // Discovery did not complete; `problem` is the tool's own first line when it said why (a
    // configuration that does not parse, say).
    struct Recovering {
        std::optional<std::string> problem{};
        bool operator==(const Recovering&) const = default;
        // What the person reads about the problem and what to do: the file and line for a
        // configuration the tool cannot load. Absent without a problem.
        std::optional<std::string> line() const;
    };
    struct NotInstalled { bool operator==(const NotInstalled&) const = default; };
    struct SignedOut { bool operator==(const SignedOut&) const = default; };
    struct CodexOutdated { bool operator==(const CodexOutdated&) const = default; };
    struct KeyMissing { bool operator==(const KeyMissing&) const = default; };
    struct KeyRejected { bool operator==(const KeyRejected&) const = default; };
    struct KeyNoCredit { bool operator==(const KeyNoCredit&) const = default; };

    using Value = std::variant<UsageLimited, ModelUnavailable, Ready, Recovering, NotInstalled, SignedOut,
                               CodexOutdated, KeyMissing, KeyRejected, KeyNoCredit>;
    Value value = Ready{};

    template <class T>
        requires std::is_constructible_v<Value, T>
    CodexHealthState(T state) : value(std::move(state)) {}
    CodexHealthState() = default;

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }

    bool operator==(const CodexHealthState&) const = default;
};

// How a failed model call that never reached the assistant is headed, on setup's first look and
// wherever the person is told of one.
inline constexpr std::string_view couldNotReachAssistant = "Tarvik could not reach the assistant";

// What the last Codex call showed that discovery cannot see, so the assistant is not ready
// whatever discovery found; kept until a call gets an answer: the call could not reach the model
// service (its tool kept reconnecting, or waited for the network), or the service took the call
// and did not answer within its time limit.
struct CodexCallTrouble {
    enum class Kind { unreachable, timedOut };
    Kind kind = Kind::unreachable;
    // `unreachable`: why, the cause in plain words where the tool named a known one, then the
    // tool's own words ("Codex said: …"); none when it said nothing.
    std::optional<std::string> reason{};
    // `timedOut`: the seconds the call was given; 0 when unknown.
    double timeLimit = 0;

    static CodexCallTrouble unreachable(std::optional<std::string> reason) {
        return {Kind::unreachable, std::move(reason)};
    }
    static CodexCallTrouble timedOut(double seconds) { return {Kind::timedOut, std::nullopt, seconds}; }
    bool operator==(const CodexCallTrouble&) const = default;

    // "Tarvik could not reach the assistant — Codex said: …", ending as a sentence; "Codex did
    // not answer within 5 minutes."
    std::string line() const;
};

// The text ending as a sentence: a full stop added unless it ends in one, a question or
// exclamation mark, or the ellipsis of a reason cut short.
std::string endedAsSentence(std::string text);

// "30 seconds", "5 minutes", "1 minute 30 seconds": a time limit as the person reads it.
std::string spokenDuration(double seconds);

}  // namespace tarvik
