#include "analytics/analytics_engine_outcome.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/openrouter_transport.hpp"

namespace tarvik {
namespace {

TEST(EngineOutcomeTest, EveryFailureHasItsOutcome) {
    using O = AnalyticsEngineOutcome;
    const std::vector<std::pair<std::exception_ptr, O>> cases = {
        {std::make_exception_ptr(CodexBrainError::launchFailed("x")), O::otherError},
        {std::make_exception_ptr(CodexBrainError::executableNotFound()), O::otherError},
        {std::make_exception_ptr(CodexBrainError::missingResponse()), O::invalidOutput},
        {std::make_exception_ptr(CodexBrainError::promptTooLarge(2, 1)), O::promptTooLarge},
        {std::make_exception_ptr(CodexBrainError::canceled()), O::cancelled},
        {std::make_exception_ptr(CodexBrainError::timedOut()), O::timeout},
        {std::make_exception_ptr(OpenRouterError::serviceUnreachable(std::nullopt)), O::unreachable},
        {std::make_exception_ptr(OpenRouterError::modelBlocked()), O::keyProblem},
        {std::make_exception_ptr(AnthropicError::rateLimited(1)), O::unreachable},
        {std::make_exception_ptr(AnthropicError::requestTooLarge(2, 1)), O::promptTooLarge},
        {std::make_exception_ptr(AnthropicError::noCredit()), O::keyProblem},
        {std::make_exception_ptr(std::runtime_error("other")), O::otherError},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(analyticsEngineOutcome(cases[i].first), cases[i].second) << i;
}

}  // namespace
}  // namespace tarvik
