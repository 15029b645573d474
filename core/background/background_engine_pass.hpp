#pragma once

// The analytics report of one background model pass, and the failure naming the background
// logs share.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "analytics/analytics_event.hpp"
#include "model/tarvik_preferences.hpp"

namespace tarvik {

// Hands one "engine_pass" event to `sink`, naming the model the person's assistant source and
// model choice send background requests to; nothing without a sink (analytics off).
void recordEnginePass(AnalyticsSink* sink, const TarvikPreferences& preferences, AnalyticsEnginePass pass,
                      double seconds, int64_t rows, AnalyticsEngineOutcome outcome,
                      std::optional<AnalyticsPromptSize> prompt = std::nullopt);

// The failure's type name: the background logs name failures without their (private) text.
std::string failureTypeName(const std::exception_ptr& error);

}  // namespace tarvik
