#pragma once

// The engine-pass outcome of a failed model call, from the error the call threw.

#include <exception>

#include "analytics/analytics_value.hpp"

namespace tarvik {

// Codex, OpenRouter and Anthropic errors by case, an account that failed its checks as
// `invalidOutput`, anything else (no error included) as `otherError`.
AnalyticsEngineOutcome analyticsEngineOutcome(const std::exception_ptr& error);

}  // namespace tarvik
