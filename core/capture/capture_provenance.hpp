#pragma once

// The provenance kept with a capture: its document address, links (the window's own and those
// written in its text), process and window identity and text blocks. It also refuses a capture
// whose addresses or link labels would reveal what secret masking refuses: text and addresses
// harmless apart can still add up to a card number or a recovery phrase.

#include <optional>
#include <string_view>

#include "capture/accessibility_window_content.hpp"
#include "capture/frontmost_application_context.hpp"
#include "sources/observation_source_metadata.hpp"

namespace tarvik::CaptureProvenance {

// The metadata of a capture of `content` from `context`, whose masked text is `redactedText`,
// or nothing when the capture must not be kept. Addresses and labels that only fail a check are
// left out; only a drop reason from masking refuses the capture. `maskedFrom`, when given, is the
// text whose masking gave `redactedText` without a drop reason. Pure; never throws.
std::optional<ObservationSourceMetadata> safeSourceMetadata(const FrontmostApplicationContext& context,
                                                            const AccessibilityWindowContent& content,
                                                            std::string_view redactedText,
                                                            std::optional<std::string_view> maskedFrom = std::nullopt);

}  // namespace tarvik::CaptureProvenance
