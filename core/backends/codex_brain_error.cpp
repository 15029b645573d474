#include "backends/codex_brain_error.hpp"

namespace tarvik {

namespace {

std::string description(CodexBrainError::Case kind, const std::string& text, int32_t exitCode, int64_t bytes,
                        int64_t limit) {
    using Case = CodexBrainError::Case;
    switch (kind) {
        case Case::launchFailed:
            return "Tarvik could not launch Codex: " + text;
        case Case::commandFailed:
            return "Codex exited with status " + std::to_string(exitCode) + ": " + text;
        case Case::invalidResponse:
            return "Codex returned a response Tarvik could not understand: " + text;
        case Case::promptTooLarge:
            return "Tarvik built a " + std::to_string(bytes) + "-byte prompt, past the " + std::to_string(limit) +
                   "-byte limit, and did not send it to Codex.";
        case Case::executableNotFound:
            return "Codex executable was not found.";
        case Case::canceled:
            return "canceled";
        case Case::timedOut:
            return "Codex took too long to respond. Tarvik stopped it so you can try again.";
        case Case::missingResponse:
            return "Codex finished without returning a response.";
    }
    return {};
}

}  // namespace

CodexBrainError::CodexBrainError(Case kind, std::string text, int32_t exitCode, int64_t bytes, int64_t limit)
    : Error(description(kind, text, exitCode, bytes, limit)),
      kind_(kind),
      text_(std::move(text)),
      exitCode_(exitCode),
      bytes_(bytes),
      limit_(limit) {}

CodexFailureRemedy CodexBrainError::remedy() const {
    switch (kind_) {
        case Case::commandFailed:
        case Case::executableNotFound:
            return CodexFailureRemedy::rediscover;
        case Case::canceled:
            return CodexFailureRemedy::canceled;
        case Case::launchFailed:
        case Case::invalidResponse:
        case Case::promptTooLarge:
        case Case::timedOut:
        case Case::missingResponse:
            return CodexFailureRemedy::quietRetry;
    }
    return CodexFailureRemedy::quietRetry;
}

}  // namespace tarvik
