#pragma once

// The failures of every model call, whatever carried it, each with its person-facing sentence
// (what()) and the way a caller recovers from it.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace tarvik {

enum class CodexFailureRemedy {
    // Codex may be missing, signed out or broken: run discovery again before relying on the brain.
    rediscover,
    // This call failed; try again later under the caller's own back-off, without asking the person.
    quietRetry,
    // Stopped by a cancellation; not a failure to report.
    canceled,
};
TARVIK_ENUM_NAMES(CodexFailureRemedy, {CodexFailureRemedy::rediscover, "rediscover"},
                  {CodexFailureRemedy::quietRetry, "quietRetry"}, {CodexFailureRemedy::canceled, "canceled"});

// What the model service said when it turned a Codex call away, as the tool's last error line
// tells it: the sign-in was refused (401), or a usage limit or quota is spent (429); or that the
// tool could not reach the service at all, as its reconnect reports tell it.
enum class CodexServiceRefusal { signInRejected, limitReached, unreachable };

class CodexBrainError : public Error {
public:
    enum class Case {
        launchFailed,
        commandFailed,
        invalidResponse,
        promptTooLarge,
        executableNotFound,
        canceled,
        timedOut,
        missingResponse,
    };

    // The child process could not be started; `reason` says why.
    static CodexBrainError launchFailed(std::string reason) { return {Case::launchFailed, std::move(reason)}; }
    // Codex ended with a non-zero status; `details` is its diagnostic output, `refusal` what the
    // model service turned the call away for, when the tool's last error says so.
    static CodexBrainError commandFailed(int32_t exitCode, std::string details,
                                         std::optional<CodexServiceRefusal> refusal = std::nullopt) {
        CodexBrainError error{Case::commandFailed, std::move(details), exitCode};
        error.refusal_ = refusal;
        return error;
    }
    // An answer could not be decoded or checked; `problem` is a short lower-case text.
    static CodexBrainError invalidResponse(std::string problem) { return {Case::invalidResponse, std::move(problem)}; }
    static CodexBrainError promptTooLarge(int64_t bytes, int64_t limit) {
        return {Case::promptTooLarge, {}, 0, bytes, limit};
    }
    static CodexBrainError executableNotFound() { return {Case::executableNotFound}; }
    static CodexBrainError canceled() { return {Case::canceled}; }
    // `seconds`: the call's time limit, when the caller knows it (0 when not).
    static CodexBrainError timedOut(double seconds = 0) {
        CodexBrainError error{Case::timedOut};
        error.timeLimit_ = seconds;
        return error;
    }
    static CodexBrainError missingResponse() { return {Case::missingResponse}; }

    Case kind() const { return kind_; }
    // The text of `launchFailed` and `invalidResponse`, the details of `commandFailed`; else empty.
    const std::string& text() const { return text_; }
    int32_t exitCode() const { return exitCode_; }
    int64_t bytes() const { return bytes_; }
    int64_t limit() const { return limit_; }
    // For `commandFailed`: the service's refusal behind it, when recognised.
    const std::optional<CodexServiceRefusal>& refusal() const { return refusal_; }
    // For `timedOut`: the seconds the call was given; 0 when unknown. Not part of equality: the
    // case has no payload.
    double timeLimit() const { return timeLimit_; }

    // The person-facing sentence; the same text as what().
    std::string errorDescription() const { return what(); }
    CodexFailureRemedy remedy() const;

    // The same case with equal payloads.
    bool operator==(const CodexBrainError& other) const {
        return kind_ == other.kind_ && text_ == other.text_ && exitCode_ == other.exitCode_ &&
               bytes_ == other.bytes_ && limit_ == other.limit_ && refusal_ == other.refusal_;
    }

private:
    CodexBrainError(Case kind, std::string text = {}, int32_t exitCode = 0, int64_t bytes = 0, int64_t limit = 0);

    Case kind_;
    std::string text_;
    int32_t exitCode_;
    int64_t bytes_;
    int64_t limit_;
    std::optional<CodexServiceRefusal> refusal_{};
    double timeLimit_ = 0;
};

}  // namespace tarvik
