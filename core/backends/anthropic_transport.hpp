#pragma once

// One model call in the Anthropic Messages format, to the Anthropic API or to OpenRouter's
// Anthropic-compatible path, always with the Claude Haiku model. The answer comes as structured
// output (or, for the task pass, as the input of one answer tool), is checked against the full
// response schema, and the broken top-level fields a call owns are asked for again in a bounded
// number of correction rounds. A chat answer is asked for in two field groups at once and its
// reply is rewritten once its actions are known. Synchronous; keeps nothing between calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/anthropic_answer_check.hpp"
#include "backends/codex_process_controller.hpp"
#include "backends/codex_usage_ledger.hpp"
#include "brain/brain_purpose.hpp"
#include "foundation/clock.hpp"
#include "foundation/error.hpp"
#include "foundation/http.hpp"
#include "foundation/json.hpp"
#include "foundation/uuid.hpp"

namespace tarvik {

class AnthropicError : public Error {
public:
    enum class Case { rateLimited, serviceUnreachable, requestTooLarge, keyRejected, noCredit };

    static AnthropicError rateLimited(std::optional<double> retryAfter) { return {Case::rateLimited, retryAfter}; }
    static AnthropicError serviceUnreachable(std::optional<double> retryAfter) {
        return {Case::serviceUnreachable, retryAfter};
    }
    static AnthropicError requestTooLarge(int64_t estimatedTokens, int64_t limit) {
        return {Case::requestTooLarge, std::nullopt, estimatedTokens, limit};
    }
    static AnthropicError keyRejected() { return {Case::keyRejected}; }
    static AnthropicError noCredit() { return {Case::noCredit}; }

    Case kind() const { return kind_; }
    // The wait of `rateLimited` and `serviceUnreachable`; nothing for the other cases.
    std::optional<double> retryAfter() const { return retryAfter_; }
    int64_t estimatedTokens() const { return estimatedTokens_; }
    int64_t limit() const { return limit_; }
    // The person-facing sentence; the same text as what().
    std::string errorDescription() const { return what(); }

    bool operator==(const AnthropicError& other) const {
        return kind_ == other.kind_ && retryAfter_ == other.retryAfter_ &&
               estimatedTokens_ == other.estimatedTokens_ && limit_ == other.limit_;
    }

private:
    AnthropicError(Case kind, std::optional<double> retryAfter = std::nullopt, int64_t estimatedTokens = 0,
                   int64_t limit = 0);

    Case kind_;
    std::optional<double> retryAfter_;
    int64_t estimatedTokens_;
    int64_t limit_;
};

namespace AnthropicTransport {

// The Anthropic API's origin; OpenRouter's is OpenRouterTransport::defaultOrigin. Transports take
// the origin as an argument (tests point it at loopback); nothing a person can set changes it.
inline constexpr std::string_view defaultOrigin = "https://api.anthropic.com";
inline constexpr std::string_view anthropicModelID = "claude-haiku-5-5";
inline constexpr std::string_view openRouterModelID = "anthropic/claude-haiku-5.5";
inline constexpr std::string_view answerToolName = "submit_evaluation_answer";
// The largest estimated request sent, in tokens (bytes / 2.15, rounded up).
inline constexpr int64_t chatInputLimit = 95000;
inline constexpr int64_t inputLimit = 80000;

struct Endpoint {
    enum class Service { anthropic, openRouter };

    Service service = Service::anthropic;
    std::string key;
    std::string origin;

    static Endpoint anthropic(std::string key, std::string origin = std::string(defaultOrigin));
    static Endpoint openRouter(std::string key, std::string origin);

    std::string url() const;
    std::string_view modelID() const;
    // Body members merged in last: OpenRouter's provider choice; none for Anthropic.
    Json extraFields() const;
};

struct Call {
    Endpoint endpoint;
    std::shared_ptr<HttpSession> session;
    std::string prompt;
    // The purpose's JSON Schema, as JSON text.
    std::string schema;
    // Absent for the watch check, the first result and the model check.
    std::optional<BrainPurpose> purpose;
    CodexCallKind kind = CodexCallKind::chat;
    // Receives each exchange's token usage; may be empty. Called from the calling thread.
    std::function<void(const CodexUsageRecord&)> usageObserver;
    std::shared_ptr<CodexProcessController> processController;
    Uuid requestID;
    // Seconds for the whole call, every exchange included.
    double requestTimeout = 300;
    std::shared_ptr<const WallClock> clock = std::make_shared<SystemWallClock>();
};

// Runs the call and answers the checked answer document. Throws CodexBrainError (invalidResponse,
// canceled, timedOut), AnthropicError, or, on the OpenRouter endpoint, OpenRouterError. Blocks for
// up to the time-out.
Json runForDocument(const Call& call);

// The top-level fields a call of the purpose answers for (the rest take their neutral values).
std::vector<std::string> ownedFields(std::optional<BrainPurpose> purpose);

// ceil(bytes / 2.15).
int64_t estimatedTokens(size_t bytes);

// JSON text with keys sorted and slashes not escaped.
std::string jsonText(const Json& value);

// "[" and the texts of the first 30 violations as JSON strings joined by ", ", then "]".
std::string listed(const std::vector<AnthropicAnswerCheck::Violation>& violations);

// "<type>: <message>" of an error body's "error" object (either part alone when the other is
// missing), cut to 300 characters; "" without either.
std::string failureDetails(const Json& body);

}  // namespace AnthropicTransport

}  // namespace tarvik
