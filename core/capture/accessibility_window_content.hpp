#pragma once

// The result of reading one window through the accessibility interface.

#include <optional>
#include <string>
#include <vector>

#include "capture/browser_domain_capture_policy.hpp"
#include "capture/capture_diagnostics.hpp"
#include "capture/observation.hpp"
#include "sources/observation_source_metadata.hpp"

namespace tarvik {

struct AccessibilityWindowContent {
    // Set when the reader refused the window for its web address; such a result has no window
    // identifier, an empty title and no text.
    std::optional<BrowserDomainRejection::Case> domainRejection;
    // The window's identifier within its process.
    std::optional<std::string> windowIdentifier;
    std::string windowName;
    std::string text;
    std::optional<std::string> documentURL;
    std::vector<ObservationLink> links;
    bool linksTruncated = false;
    std::vector<ObservationTextBlock> textBlocks;
    bool textBlocksTruncated = false;
    std::optional<AccessibilityReadStatistics> readStatistics;
    CaptureRetryResult retryResult = CaptureRetryResult::notAttempted;
    std::optional<CaptureContext> captureContext;
    // Set for the window the foreground capture reads, in a read of all of a process's windows:
    // it is named and identified but not walked, so it has no text.
    bool ownedByForeground = false;

    bool operator==(const AccessibilityWindowContent&) const = default;
};

}  // namespace tarvik
