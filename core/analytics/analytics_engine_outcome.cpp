#include "analytics/analytics_engine_outcome.hpp"

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/openrouter_transport.hpp"
#include "model/account.hpp"

namespace tarvik {

AnalyticsEngineOutcome analyticsEngineOutcome(const std::exception_ptr& error) {
    using O = AnalyticsEngineOutcome;
    if (!error) return O::otherError;
    try {
        std::rethrow_exception(error);
    } catch (const CodexBrainError& codex) {
        switch (codex.kind()) {
            case CodexBrainError::Case::invalidResponse:
            case CodexBrainError::Case::missingResponse: return O::invalidOutput;
            case CodexBrainError::Case::promptTooLarge: return O::promptTooLarge;
            case CodexBrainError::Case::canceled: return O::cancelled;
            case CodexBrainError::Case::timedOut: return O::timeout;
            default: return O::otherError;
        }
    } catch (const OpenRouterError& openRouter) {
        return openRouter.kind() == OpenRouterError::Case::serviceUnreachable ? O::unreachable : O::keyProblem;
    } catch (const AnthropicError& anthropic) {
        switch (anthropic.kind()) {
            case AnthropicError::Case::rateLimited:
            case AnthropicError::Case::serviceUnreachable: return O::unreachable;
            case AnthropicError::Case::requestTooLarge: return O::promptTooLarge;
            default: return O::keyProblem;
        }
    } catch (const AccountValidationError&) {
        return O::invalidOutput;
    } catch (...) {
        return O::otherError;
    }
}

}  // namespace tarvik
