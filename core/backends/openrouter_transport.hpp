#pragma once

// One model call through OpenRouter's chat completions with the GPT model: the whole prompt as
// one user message and the answer's JSON Schema as a strict structured-output format. Also what
// both OpenRouter routes share: OpenRouter's errors, its status map, and the model probe that
// tells a model the key blocks from one OpenRouter no longer offers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backends/codex_process_controller.hpp"
#include "backends/codex_usage_ledger.hpp"
#include "foundation/clock.hpp"
#include "foundation/error.hpp"
#include "foundation/http.hpp"
#include "foundation/json.hpp"
#include "foundation/uuid.hpp"

namespace tarvik {

class OpenRouterError : public Error {
public:
    enum class Case { serviceUnreachable, keyRejected, noCredit, modelBlocked, modelRemoved };

    // `retryAfter`: seconds the service asked to wait, when it did.
    static OpenRouterError serviceUnreachable(std::optional<double> retryAfter) {
        return {Case::serviceUnreachable, retryAfter};
    }
    static OpenRouterError keyRejected() { return {Case::keyRejected}; }
    static OpenRouterError noCredit() { return {Case::noCredit}; }
    static OpenRouterError modelBlocked() { return {Case::modelBlocked}; }
    static OpenRouterError modelRemoved() { return {Case::modelRemoved}; }

    Case kind() const { return kind_; }
    // The wait of `serviceUnreachable`; nothing for the other cases.
    std::optional<double> retryAfter() const { return retryAfter_; }
    // The person-facing sentence; the same text as what().
    std::string errorDescription() const { return what(); }

    bool operator==(const OpenRouterError& other) const {
        return kind_ == other.kind_ && retryAfter_ == other.retryAfter_;
    }

private:
    OpenRouterError(Case kind, std::optional<double> retryAfter = std::nullopt);

    Case kind_;
    std::optional<double> retryAfter_;
};

namespace OpenRouterTransport {

// OpenRouter's API origin. A transport takes its origin as an argument (so tests can point it
// at loopback); nothing a person can set changes it.
inline constexpr std::string_view defaultOrigin = "https://openrouter.ai";
inline constexpr std::string_view modelID = "openai/gpt-6-luna";

// The address of OpenRouter's public model list at that origin.
std::string modelsURL(std::string_view origin);

struct Call {
    std::string key;
    std::string origin = std::string(defaultOrigin);
    std::shared_ptr<HttpSession> session;
    std::string prompt;
    // The JSON Schema of the answer, as JSON text.
    std::string schema;
    CodexCallKind kind = CodexCallKind::chat;
    // "low" or "medium".
    std::string reasoningEffort;
    // Receives the call's token usage; may be empty. Called from the calling thread.
    std::function<void(const CodexUsageRecord&)> usageObserver;
    std::shared_ptr<CodexProcessController> processController;
    Uuid requestID;
    // Seconds for the whole call.
    double requestTimeout = 300;
    std::shared_ptr<const WallClock> clock = std::make_shared<SystemWallClock>();
};

// Sends the call and answers the model's answer document. Throws CodexBrainError (invalidResponse,
// canceled, timedOut) or OpenRouterError; blocks for up to the time-out.
Json runForDocument(const Call& call);

// Returns for 200; otherwise throws: 401 keyRejected, 402 noCredit, 429 and 500-599
// serviceUnreachable with the wait, and any other status CodexBrainError::invalidResponse("HTTP
// status <status>[ <details>]").
void throwFailure(int64_t status, std::optional<double> retryAfter, std::string_view details);

// After a 404 for the model: modelBlocked when OpenRouter's model list still offers it,
// modelRemoved when it does not, serviceUnreachable when the list cannot be read. Throws only
// CodexBrainError::canceled.
OpenRouterError missingModelError(std::string_view model, HttpSession& session, std::string_view origin,
                                  CodexProcessController& controller, const Uuid& requestID);

}  // namespace OpenRouterTransport

}  // namespace tarvik
